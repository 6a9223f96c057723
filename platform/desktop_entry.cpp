/*
 * Writes XDG desktop entry files that start a program. DesktopExecArgument and DesktopStringValue
 * escape values in two layers, and DesktopEntryText assembles them into the file. CreateShellLink
 * saves that text through FileSaver, creating folders and setting mode 0755. CreateStartMenuLink
 * and CreateDesktopLink ask QStandardPaths for the folder first; when the system names none, they
 * return ENOENT with the bare "<name>.desktop" as the path.
 */
#include "platform/desktop_entry.h"

#include <QStandardPaths>

#include <cerrno>

#include "platform/fs.h"

namespace {

// Menus and file managers start an entry only when its file is executable.
constexpr unsigned kEntryMode = 0755;

std::string Folder(QStandardPaths::StandardLocation location)
{
    // QStandardPaths returns an empty string for a location it does not know, and the callers test
    // for that.
    return QStandardPaths::writableLocation(location).toStdString();
}

DesktopEntryResult Missing(const std::string& name)
{
    DesktopEntryResult r;
    // There is no folder to put before the name, so the path is only the file name.
    r.path = name + ".desktop";
    r.error = ENOENT;
    return r;
}

} // namespace

std::string DesktopExecArgument(std::string_view argument)
{
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : quoted) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

std::string DesktopStringValue(std::string_view value)
{
    std::string out;
    for (char c : value) {
        // Control characters other than these three are passed through unchanged.
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string DesktopEntryText(const ShellLink& link)
{
    std::string exec = DesktopExecArgument(link.target);
    // The arguments become a single quoted argument, so spaces inside them do not split them.
    if (!link.arguments.empty())
        exec += " " + DesktopExecArgument(link.arguments);
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    // The description names the entry; a Comment= of the same text would
    // only repeat it (the validator warns of that).
    text += "Name=" + DesktopStringValue(link.description) + "\n";
    // The Exec value is escaped again as a string value, so the backslash in "a\"b%%" is written
    // doubled in the file.
    text += "Exec=" + DesktopStringValue(exec) + "\n";
    if (!link.workingFolder.empty())
        text += "Path=" + DesktopStringValue(link.workingFolder) + "\n";
    if (!link.icon.empty())
        text += "Icon=" + DesktopStringValue(link.icon) + "\n";
    // A minimised start has no counterpart; no terminal is the nearest.
    text += "Terminal=false\n";
    return text;
}

DesktopEntryResult CreateShellLink(const std::string& linkPath, const ShellLink& link, FileSystemOps& ops)
{
    DesktopEntryResult r;
    // The path is set before saving, so a failure still names the entry, and error is filled only
    // when Commit fails.
    r.path = linkPath;
    SaveMode mode;
    mode.makeFolders = true;
    mode.fileMode = kEntryMode;
    FileSaver saver(linkPath, ops, mode);
    saver.Write(DesktopEntryText(link));
    r.ok = saver.Commit();
    if (!r.ok)
        r.error = saver.ErrorCode();
    return r;
}

DesktopEntryResult CreateStartMenuLink(const ShellLink& link, const std::string& name,
                                       const std::string& subfolder, FileSystemOps& ops)
{
    std::string folder = ApplicationsFolder();
    if (folder.empty())
        return Missing(name);
    folder = WithTrailingSlash(folder);
    // The subfolder is appended as given; the makeFolders mode of CreateShellLink creates it when
    // it is missing.
    if (!subfolder.empty())
        folder = WithTrailingSlash(folder + subfolder);
    return CreateShellLink(folder + name + ".desktop", link, ops);
}

DesktopEntryResult CreateDesktopLink(const ShellLink& link, const std::string& name, FileSystemOps& ops)
{
    const std::string folder = DesktopFolder();
    if (folder.empty())
        return Missing(name);
    return CreateShellLink(WithTrailingSlash(folder) + name + ".desktop", link, ops);
}

std::string ApplicationsFolder()
{
    return Folder(QStandardPaths::ApplicationsLocation);
}

std::string DesktopFolder()
{
    return Folder(QStandardPaths::DesktopLocation);
}
