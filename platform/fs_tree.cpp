// Folder listings, removal of folder trees and the file systems below paths.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/fs.h"

namespace {

// Maps a stat mode to an entry kind; Link can only come back for an lstat-style result, since a
// followed link never reports S_ISLNK.
FolderEntry::Kind KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FolderEntry::Kind::File;
    if (S_ISDIR(mode))
        return FolderEntry::Kind::Folder;
    if (S_ISLNK(mode))
        return FolderEntry::Kind::Link;
    return FolderEntry::Kind::Other;
}

// Guards removeProbe, which SetRemoveFailureProbe may swap on one thread while a removal on
// another reads it.
std::mutex probeMutex;
RemoveFailureProbe removeProbe;

// An unlinkat that a test may make fail for a path.
int UnlinkAt(int dir, const std::string& name, int flags, const std::string& path)
{
    RemoveFailureProbe probe;
    {
        std::lock_guard lock(probeMutex);
        // The probe is copied under the lock and called outside it, so a probe that itself calls
        // SetRemoveFailureProbe does not deadlock.
        probe = removeProbe;
    }
    if (probe) {
        // A non-zero probe result is returned as the errno and the entry stays on disk.
        if (const int err = probe(path))
            return err;
    }
    return ::unlinkat(dir, name.c_str(), flags) == 0 ? 0 : errno;
}

// Keeps the first failure and its path.
void Note(int& first, std::string* failedPath, int err, const std::string& path)
{
    // Only the first non-zero err is kept, so the caller sees the earliest failure in walk order;
    // later ones are dropped.
    if (first != 0 || err == 0)
        return;
    first = err;
    if (failedPath)
        *failedPath = path;
}

// Removes the entries of the open folder `dir` (a descriptor it takes over);
// `path` is its path with a closing "/".
int EmptyFolderAt(int dir, dev_t device, const std::string& path, std::string* failedPath)
{
    // On success fdopendir owns the descriptor and closedir closes it; on failure it is closed
    // here so it never leaks.
    DIR* d = ::fdopendir(dir);
    if (!d) {
        const int err = errno;
        ::close(dir);
        if (failedPath)
            *failedPath = path;
        return err;
    }
    int first = 0;
    // All names are gathered before anything is removed, so unlinking does not disturb the readdir
    // stream being walked.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    for (const std::string& n : names) {
        const std::string entry = path + n;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW makes a link to a folder look like a link, which is unlinked and
        // never entered; a name already gone (ENOENT) is not a failure.
        if (::fstatat(dir, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                Note(first, failedPath, errno, entry);
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev != device) {
                // A mount below the folder: never emptied from here.
                Note(first, failedPath, EXDEV, entry);
                continue;
            }
            // O_NOFOLLOW: if the entry became a link after fstatat, the open fails instead of
            // entering what the link names.
            const int sub = ::openat(dir, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                Note(first, failedPath, errno, entry);
                continue;
            }
            // The subwalk gets failedPath only while nothing has failed yet, so a deeper failure
            // cannot overwrite the path already recorded.
            const int r = EmptyFolderAt(sub, device, entry + "/", first == 0 ? failedPath : nullptr);
            if (r != 0 && first == 0)
                first = r;
            // The subfolder's removal is tried even after emptying it failed; its error is then
            // dropped by Note because first is already set.
            Note(first, failedPath, UnlinkAt(dir, n, AT_REMOVEDIR, entry), entry);
        } else {
            Note(first, failedPath, UnlinkAt(dir, n, 0, entry), entry);
        }
    }
    ::closedir(d);
    return first;
}

// Three octal digits after a backslash become one byte: "\040" is octal 40, which is 32, a blank;
// any other text is copied unchanged.
std::string Unescape(const std::string& field)
{
    // mountinfo writes blanks, tabs, newlines and backslashes as \ooo.
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // i + 3 < size means the three characters after the backslash exist; a backslash near the
        // end is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string oct = field.substr(i + 1, 3);
            if (oct.size() == 3 &&
                std::all_of(oct.begin(), oct.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out.push_back(static_cast<char>(std::stoi(oct, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

} // namespace

std::vector<FolderEntry> ListFolder(const std::string& folder)
{
    std::vector<FolderEntry> out;
    const std::string dir = WithTrailingSlash(folder);
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return out;
    // Each name is examined relative to the open folder's descriptor rather than by rebuilding the
    // path text.
    const int fd = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        struct stat st {};
        FolderEntry entry;
        entry.name = n;
        // When fstatat fails, for example because the entry vanished after readdir, it is still
        // listed, as Other with size and mode 0.
        if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.kind = KindOf(st.st_mode);
            entry.size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
            // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
            // bits.
            entry.mode = st.st_mode & 07777;
        }
        out.push_back(std::move(entry));
    }
    ::closedir(d);
    // std::string comparison orders by unsigned byte value, so "Z" (0x5A) sorts before "a" (0x61).
    std::sort(out.begin(), out.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return out;
}

int MakeFolder(const std::string& folder, unsigned mode)
{
    std::string f = folder;
    // Trailing "/" are cut, but a lone "/" is kept.
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    return ::mkdir(f.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

bool MakeFolderPath(const std::string& folder, unsigned mode)
{
    if (folder.empty())
        return false;
    // Each prefix ending before a "/" is made in turn, from position 1 so the root is skipped:
    // "/a/b/c" tries "/a", "/a/b", then "/a/b/c". mkdir failures such as EEXIST are ignored; only
    // FolderExists decides the result.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        ::mkdir(folder.substr(0, slash).c_str(), static_cast<mode_t>(mode));
    ::mkdir(folder.c_str(), static_cast<mode_t>(mode));
    return FolderExists(folder);
}

int RemoveTree(const std::string& folder)
{
    return RemoveTreeReporting(folder, nullptr);
}

int RemoveTreeReporting(const std::string& folder, std::string* failedPath)
{
    std::string f = folder;
    // Cutting trailing "/" lets lstat see a link named "x/" as the link itself.
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    struct stat st {};
    // lstat rather than stat: a link to a folder is treated as a non-folder, so only the link is
    // unlinked.
    if (::lstat(f.c_str(), &st) != 0) {
        const int err = errno;
        if (failedPath)
            *failedPath = f;
        return err;
    }
    // A non-folder is unlinked relative to its opened parent, so it passes through the probe too:
    // "x" uses ".", "/x" uses "/", "/a/x" uses "/a"; with no "/" at all, slash + 1 wraps to 0 and
    // the whole name is unlinked.
    if (!S_ISDIR(st.st_mode)) {
        const size_t slash = f.rfind('/');
        const std::string folderOfFile = slash == std::string::npos
                                             ? std::string(".")
                                             : (slash == 0 ? std::string("/") : f.substr(0, slash));
        const int parent = ::open(folderOfFile.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int err = parent < 0 ? errno : UnlinkAt(parent, f.substr(slash + 1), 0, f);
        if (parent >= 0)
            ::close(parent);
        if (err != 0 && failedPath)
            *failedPath = f;
        return err;
    }
    // O_NOFOLLOW: a folder replaced by a link after the lstat makes the open fail instead of
    // emptying the link's target.
    const int dir = ::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        const int err = errno;
        if (failedPath)
            *failedPath = f;
        return err;
    }
    // The top folder's device fixes the file system; subfolders on any other device are left
    // alone.
    const int r = EmptyFolderAt(dir, st.st_dev, f + "/", failedPath);
    // The top folder's rmdir is tried even after a failed emptying; the emptying error is returned
    // ahead of the rmdir error that follows from it.
    if (::rmdir(f.c_str()) != 0) {
        if (r != 0)
            return r;
        const int err = errno;
        if (failedPath)
            *failedPath = f;
        return err;
    }
    return r;
}

RemoveFailureProbe SetRemoveFailureProbe(RemoveFailureProbe probe)
{
    std::lock_guard lock(probeMutex);
    // The new probe goes in and the old one comes out under a single lock.
    std::swap(probe, removeProbe);
    return probe;
}

bool IsSymbolicLink(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int64_t DiskFreeBytes(const std::string& path)
{
    struct statvfs s {};
    if (::statvfs(path.c_str(), &s) != 0)
        return -1;
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 bytes give 4096000.
    return static_cast<int64_t>(s.f_bavail) * static_cast<int64_t>(s.f_frsize);
}

std::string MountPointOf(const std::string& path)
{
    // realpath resolves links first, so the climb below follows the real chain of folders; a
    // missing path gives an empty result.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string p = real;
    ::free(real);
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return {};
    const dev_t device = st.st_dev;
    // Climbs one component at a time while the parent is on the same device: for "/home/u/x" with
    // "/home" on its own device, "/home/u" and "/home" match, "/" does not, and "/home/" is
    // returned.
    while (p != "/") {
        const size_t slash = p.rfind('/');
        // slash == 0 means the parent is the root, as for "/a".
        const std::string parent = slash == 0 ? std::string("/") : p.substr(0, slash);
        struct stat ps {};
        if (::stat(parent.c_str(), &ps) != 0 || ps.st_dev != device)
            break;
        p = parent;
    }
    return WithTrailingSlash(p);
}

std::string MountSourceOf(const std::string& mountPoint)
{
    std::string text;
    if (ReadWholeFile("/proc/self/mountinfo", text) != 0)
        return {};
    // mountinfo lists mount points without a trailing "/", apart from "/" itself.
    std::string want = mountPoint;
    while (want.size() > 1 && want.back() == '/')
        want.pop_back();
    std::string found;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        // id parent major:minor root mount-point options [optional...] - type source super
        std::vector<std::string> f;
        size_t p = 0;
        while (p < line.size()) {
            // Fields are split at single blanks; a blank inside a path is escaped as \040, so it
            // never splits a field.
            size_t q = line.find(' ', p);
            if (q == std::string::npos)
                q = line.size();
            f.push_back(line.substr(p, q - p));
            p = q + 1;
        }
        // The mount point is field 4; at least 7 fields must be present, because optional fields
        // start at index 6.
        if (f.size() < 7 || Unescape(f[4]) != want)
            continue;
        // A lone "-" ends the optional fields; the file system type follows it, and the source
        // comes second.
        const auto dash = std::find(f.begin() + 6, f.end(), "-");
        // No dash, or fewer than two fields after it, means the line has no source field.
        if (dash == f.end() || dash + 2 >= f.end())
            continue;
        found = Unescape(*(dash + 2)); // the last mount there wins
    }
    return found;
}
