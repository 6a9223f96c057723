/*
 * Reads and makes symbolic links with readlink and symlink, keeping the link text exactly;
 * trailing "/" is cut before reading, so the link itself is examined and not the folder it names.
 */
#include "platform/fs_links.h"

#include <cerrno>
#include <unistd.h>

bool ReadSymbolicLink(const std::string& path, std::string* text)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    std::string buf(4096, '\0');
    const ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
    if (n < 0 || static_cast<size_t>(n) >= buf.size())
        return false;
    buf.resize(static_cast<size_t>(n));
    *text = std::move(buf);
    return true;
}

int MakeSymbolicLink(const std::string& text, const std::string& path)
{
    return ::symlink(text.c_str(), path.c_str()) == 0 ? 0 : errno;
}
