// Menu and desktop entries: Exec= quoted so that a desktop splits it back
// into the target, files the validator accepts, the user's XDG folders, and
// a failed write that leaves the old entry.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <optional>
#include <sys/stat.h>

#include "platform/desktop_entry.h"
#include "platform/fs.h"
#include "tests/support/desktop_validator.h"
#include "tests/support/failing_file_system.h"
#include "tests/support/user_folders.h"

namespace {

// The value of a key of an entry's text, its string escapes undone.
std::string Value(const std::string& text, const std::string& key)
{
    // The match needs a newline before the key, so "Exec" never matches inside "TryExec=". A key
    // on the text's first line is never found. The first occurrence wins.
    const size_t at = text.find("\n" + key + "=");
    // The marker lets a test tell a missing key from an empty value, as the Path check in the
    // second test does.
    if (at == std::string::npos)
        return "<none>";
    // Skips the newline, the key and the '='. For key "Icon" found at 40, the value starts at 46.
    const size_t start = at + key.size() + 2;
    // On the last line with no newline, find gives npos and substr takes the rest of the text.
    const std::string raw = text.substr(start, text.find('\n', start) - start);
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        // A lone backslash at the end of the value is kept as is.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        const char c = raw[++i];
        // Any other escaped character stands for itself, so two backslashes give one.
        out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

// Exec= split into arguments as the Desktop Entry Specification reads it.
std::vector<std::string> SplitExec(const std::string& exec)
{
    std::vector<std::string> args;
    // An optional rather than a plain string, so that "" still yields an empty argument while a
    // run of spaces yields none.
    std::optional<std::string> cur;
    bool quoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '\\' && i + 1 < exec.size()) {
                *cur += exec[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                *cur += c;
            }
        } else if (c == ' ') {
            // An unquoted space ends the argument in progress. Further spaces find cur empty and
            // add nothing.
            if (cur)
                args.push_back(*cur);
            cur.reset();
        } else {
            if (!cur)
                cur.emplace();
            // A quote may open partway through an argument, so a"b c" reads as the single argument
            // ab c.
            if (c == '"')
                quoted = true;
            else
                *cur += c;
        }
    }
    if (cur)
        args.push_back(*cur);
    // Only "%%" is undone, after splitting: "/tmp/100%%/qevw" gives "/tmp/100%/qevw". Any other %
    // sequence stays as written.
    for (std::string& a : args) {
        std::string plain;
        for (size_t i = 0; i < a.size(); ++i) {
            plain += a[i];
            if (a[i] == '%' && i + 1 < a.size() && a[i + 1] == '%')
                ++i;
        }
        a = plain;
    }
    return args;
}

std::string Read(const std::string& path)
{
    std::string s;
    // The read status is dropped; the tests check the returned content instead.
    ReadWholeFile(path, s);
    return s;
}

} // namespace

TEST(DesktopEntry, ExecSplitsBackIntoTheTargetAndTheValidatorAccepts)
{
    QTemporaryDir tmp;
    // Each target carries one character that Exec quoting must survive: a space, $, %, a double
    // quote, a backslash or a backtick, plus one plain path.
    const std::string targets[] = {
        "/opt/kalvo app/qevw.sh", "/tmp/a$HOME/qevw",  "/tmp/100%/qevw", "/tmp/say \"hi\"/qevw",
        "/tmp/back\\slash/qevw",  "/tmp/tick`x`/qevw", "/usr/bin/qevw",
    };
    int n = 0;
    for (const std::string& target : targets) {
        ShellLink link;
        link.target = target;
        // The working folder is the target's parent, e.g. "/opt/kalvo app".
        link.workingFolder = target.substr(0, target.rfind('/'));
        link.icon = link.workingFolder + "/qev.ico";
        link.description = "KALVO Win";
        const std::string path = tmp.path().toStdString() + "/entry" + std::to_string(n++) + ".desktop";
        const DesktopEntryResult r = CreateShellLink(path, link);
        ASSERT_TRUE(r.ok) << SystemErrorText(r.error);
        const std::string text = Read(path);
        // The round trip must give back exactly one argument, equal to the target.
        EXPECT_EQ(SplitExec(Value(text, "Exec")), std::vector<std::string>{target}) << text;
        EXPECT_EQ(Value(text, "Path"), link.workingFolder);
        EXPECT_EQ(Value(text, "Icon"), link.icon);
        EXPECT_EQ(Value(text, "Name"), "KALVO Win");
        EXPECT_EQ(Value(text, "Type"), "Application");
        EXPECT_EQ(test_support::DesktopValidatorComplaints(path, false), "") << text;
    }
}

TEST(DesktopEntry, EntriesGoToTheUsersMenuAndDesktopAsExecutableFiles)
{
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    // Points the user's folders at root: menu entries land under root/data/applications and
    // desktop ones under root/home/Desktop.
    test_support::ScopedUserFolders folders(root);
    ShellLink link;
    link.target = "/opt/kalvo/qevw";
    link.description = "KALVO Win";

    // The third argument names a submenu folder. An empty one places the entry directly in
    // applications, as the next call shows.
    const DesktopEntryResult menu = CreateStartMenuLink(link, "KALVO Win", "KALVO");
    ASSERT_TRUE(menu.ok) << SystemErrorText(menu.error);
    EXPECT_EQ(menu.path, root + "/data/applications/KALVO/KALVO Win.desktop");
    const DesktopEntryResult top = CreateStartMenuLink(link, "Corvana", "");
    EXPECT_EQ(top.path, root + "/data/applications/Corvana.desktop");
    const DesktopEntryResult desk = CreateDesktopLink(link, "KALVO Win");
    ASSERT_TRUE(desk.ok) << SystemErrorText(desk.error);
    EXPECT_EQ(desk.path, root + "/home/Desktop/KALVO Win.desktop");
    for (const std::string& p : {menu.path, top.path, desk.path}) {
        struct stat st {};
        ASSERT_EQ(stat(p.c_str(), &st), 0) << p;
        // Each of the three files must come out executable, with exactly mode 0755.
        EXPECT_EQ(st.st_mode & 0777, 0755u) << p;
        EXPECT_EQ(Value(Read(p), "Path"), "<none>") << "no working folder given";
        EXPECT_EQ(test_support::DesktopValidatorComplaints(p, false), "");
    }
}

TEST(DesktopEntry, AFailedWriteLeavesTheOldEntryAndNoTemporaryFile)
{
    QTemporaryDir tmp;
    const std::string path = tmp.path().toStdString() + "/KALVO Win.desktop";
    ShellLink link;
    link.target = "/old/qevw";
    link.description = "KALVO Win";
    // The old entry is first written with the real file system, so each failure below has
    // something to preserve.
    ASSERT_TRUE(CreateShellLink(path, link).ok);
    const std::string before = Read(path);
    // Each step of the replacement fails in turn: making the temporary, writing it, and renaming
    // it over the entry.
    for (auto step :
         {test_support::FailingFileSystem::Step::Create, test_support::FailingFileSystem::Step::Write,
          test_support::FailingFileSystem::Step::Rename}) {
        test_support::FailingFileSystem fs;
        fs.failAt = step;
        fs.error = ENOSPC;
        link.target = "/new/qevw";
        const DesktopEntryResult r = CreateShellLink(path, link, fs);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.path, path);
        EXPECT_EQ(r.error, ENOSPC);
        EXPECT_EQ(Read(path), before);
        // Hidden files are listed too, so a leftover temporary would show up beside the entry.
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("KALVO Win.desktop")});
    }
}
