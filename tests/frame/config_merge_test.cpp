// Several copies of the program save one settings file: each writes only
// what it changed itself, into the file as it stands when it saves.  The
// merge rules as a table; two copies in one process; two processes saving
// at the same time.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "tests/frame/config_test_support.h"

using namespace configtest;

namespace {

bool HasLine(const std::string& text, const std::string& line)
{
    return ("\r\n" + text).find("\r\n" + line + "\r\n") != std::string::npos;
}

ConfigValues Read(const std::string& text)
{
    return ReadConfigText(text, TestInput());
}

std::string Merge(const ConfigValues& mine, const ConfigValues& base, const std::string& disk)
{
    ConfigWriteContext context;
    context.scrambleKey = ScrambleKeyFor(TestInput().executableName, TestInput().programFolder);
    return MergeConfigText(mine, base, disk, TestInput(), context);
}

struct MergeCase {
    const char* name;
    std::string read;                          // the file when this copy read it
    std::function<void(ConfigValues&)> change; // what this copy changed since
    std::string disk;                          // the file when it saves
    std::vector<std::string> lines;            // whole lines the result holds
    std::vector<std::string> absent = {};      // lines it must not hold
    std::function<void(const ConfigValues&)> check = {};
};

std::vector<MergeCase> Cases()
{
    const std::string plain = CrLf({"[QEV other]", "NOTES=NOTES", "SIGN="});
    std::vector<MergeCase> v;
    v.push_back({"another copy's change stays when this one changed nothing",
                 plain,
                 [](ConfigValues&) {},
                 CrLf({"[QEVW win]", "TIPDATA=Y"}),
                 {"TIPDATA=Y"}});
    v.push_back({"this copy's change and another copy's change of another key both stay",
                 plain,
                 [](ConfigValues& c) { c.NotesName = "MINE"; },
                 CrLf({"[QEV other]", "NOTES=NOTES", "SIGN=OTHER", "[QEVW win]", "TIPDATA=Y"}),
                 {"NOTES=MINE", "SIGN=OTHER", "TIPDATA=Y"}});
    v.push_back({"a key both changed: this copy's value, the later save",
                 plain,
                 [](ConfigValues& c) { c.NotesName = "MINE"; },
                 CrLf({"[QEV other]", "NOTES=THEIRS"}),
                 {"NOTES=MINE"},
                 {"NOTES=THEIRS"}});
    v.push_back({"a key this copy switched off goes, though the file has it",
                 CrLf({"[QEVW win]", "TIPDATA=Y"}),
                 [](ConfigValues& c) { c.tipData = false; },
                 CrLf({"[QEVW win]", "TIPDATA=Y", "MAXIMIZE=YES"}),
                 {"MAXIMIZE=YES"},
                 {"TIPDATA=Y"}});
    v.push_back({"a key this copy switched on comes, though the file lacks it",
                 plain,
                 [](ConfigValues& c) { c.maximize = true; },
                 CrLf({"[QEV news]", "BDATE=2026/01/02"}),
                 {"MAXIMIZE=YES", "BDATE=2026/01/02"}});
    v.push_back({"a placement scheme is one setting: this copy's scheme whole, the other's kept",
                 plain,
                 [](ConfigValues& c) { c.schemes.shiftRight[0] = 7; },
                 [] {
                     ConfigValues other = Read("");
                     other.schemes.shiftDown[1] = 9;
                     other.schemes.shiftDown[0] = 5;
                     return WriteConfigText(other, "", ConfigWriteContext{});
                 }(),
                 {},
                 {},
                 [](const ConfigValues& c) {
                     EXPECT_EQ(c.schemes.shiftRight[0], 7);
                     EXPECT_EQ(c.schemes.shiftDown[0], 0) << "scheme 1 is this copy's, whole";
                     EXPECT_EQ(c.schemes.shiftDown[1], 9) << "scheme 2 is the other's";
                 }});
    v.push_back({"lines the program does not own come from the file as it stands",
                 CrLf({"[Mine]", "keep=1", "[QEV other]", "NOTES=NOTES"}),
                 [](ConfigValues& c) { c.SignListName = "S"; },
                 CrLf({"; note", "[Mine]", "keep=2", "[QEV inst /opt/kalvo/]", "VARIANT=t", "[QEV other]",
                       "NOTES=NOTES"}),
                 {"; note", "keep=2", "VARIANT=t", "SIGN=S"},
                 {"keep=1"}});
    v.push_back({"a proxy set by this copy writes its connection keys; the other's flags stay",
                 plain,
                 [](ConfigValues& c) { c.ProxyAddress = "proxy:3128"; },
                 CrLf({"[QEV news]", "IFL=16"}),
                 {"IFL=16"},
                 {},
                 [](const ConfigValues& c) {
                     EXPECT_EQ(c.ProxyAddress, "proxy:3128");
                     EXPECT_EQ(c.ConnectionFlags, 16);
                 }});
    return v;
}

} // namespace

TEST(ConfigMerge, EachCopyWritesOnlyWhatItChanged)
{
    for (const MergeCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const ConfigValues base = Read(c.read);
        ConfigValues mine = base;
        c.change(mine);
        const std::string merged = Merge(mine, base, c.disk);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(HasLine(merged, line)) << line << "\n---\n" << merged;
        for (const std::string& line : c.absent)
            EXPECT_FALSE(HasLine(merged, line)) << line << "\n---\n" << merged;
        const ConfigValues result = Read(merged);
        if (c.check)
            c.check(result);
        // Every program section is written, as any save writes them, and a
        // save of what was read writes the same bytes again.
        for (const char* header :
             {"[QEV language]", "[QEV filter]", "[QEVW win]", "[QEVW sch3]", "[QEV news]"})
            EXPECT_TRUE(HasLine(merged, header)) << header;
        EXPECT_EQ(Merge(result, result, merged), merged);
    }
}

// The story of a help copy started from the program: the program saves a
// setting while the help copy runs; the help copy ends later and saves too.
TEST(ConfigMerge, ASecondCopyEndingLaterKeepsTheFirstCopysSettings)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/kalvo.ini";
    WriteBytes(path, CrLf({"[Mine]", "keep=1", "[QEV other]", "NOTES=NOTES"}));
    ConfigFile program, help;
    for (ConfigFile* copy : {&program, &help}) {
        copy->SetPaths(path, "");
        copy->Load(TestInput());
    }
    program.Update([](ConfigValues& v) { v.tipData = true; });
    ASSERT_TRUE(program.Save(false));
    ASSERT_TRUE(help.Save(false)); // changed nothing
    EXPECT_TRUE(Read(ReadBytes(path)).tipData) << ReadBytes(path);

    help.Update([](ConfigValues& v) { v.NotesName = "HELP"; });
    ASSERT_TRUE(help.Save(false));
    program.Update([](ConfigValues& v) { v.SignListName = "LIST"; });
    ASSERT_TRUE(program.Save(false));
    const ConfigValues now = Read(ReadBytes(path));
    EXPECT_TRUE(now.tipData);
    EXPECT_EQ(now.NotesName, "HELP");
    EXPECT_EQ(now.SignListName, "LIST");
    EXPECT_NE(ReadBytes(path).find("[Mine]\r\nkeep=1\r\n"), std::string::npos);

    // A copy that changes back what it had changed writes that too.
    program.Update([](ConfigValues& v) { v.tipData = false; });
    ASSERT_TRUE(program.Save(false));
    EXPECT_FALSE(Read(ReadBytes(path)).tipData);
    EXPECT_EQ(Read(ReadBytes(path)).NotesName, "HELP");
}

// Two processes that each save their own key in a tight loop, at the same
// time: at the end the file holds the last value of both.
TEST(ConfigMerge, TwoProcessesSavingAtOnceLoseNeithersChange)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/kalvo.ini";
    WriteBytes(path, CrLf({"[Mine]", "keep=1"}));
    constexpr int kSaves = 300;
    const auto copy = [&](bool first) {
        ConfigFile config;
        config.SetPaths(path, "");
        config.Load(TestInput());
        for (int k = 1; k <= kSaves; ++k) {
            config.Update([&](ConfigValues& v) {
                (first ? v.newsNotice : v.newsRead) = std::to_string(k) + std::string(k % 13, 'x');
            });
            if (!config.Save(false))
                return 1;
        }
        return 0;
    };
    std::fflush(nullptr);
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0)
            _exit(copy(i == 0));
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed, status " << status;
    }
    const std::string text = ReadBytes(path);
    const ConfigValues v = Read(text);
    EXPECT_EQ(v.newsNotice, std::to_string(kSaves) + std::string(kSaves % 13, 'x')) << text;
    EXPECT_EQ(v.newsRead, std::to_string(kSaves) + std::string(kSaves % 13, 'x')) << text;
    EXPECT_NE(text.find("[Mine]\r\nkeep=1\r\n"), std::string::npos);
}
