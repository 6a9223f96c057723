// The temporaries a killed save leaves, told from those of a save still
// running in another process.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

#include "platform/file_saver.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "platform/temporaries.h"

namespace {

// The files of the folder named as temporaries.
std::vector<std::string> Temporaries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const FolderEntry& e : ListFolder(folder))
        if (e.kind == FolderEntry::Kind::File && IsOwnTemporaryName(e.name))
            names.push_back(e.name);
    return names;
}

std::string Read(const std::string& path)
{
    std::string bytes;
    ReadWholeFile(path, bytes);
    return bytes;
}

// A save in a child process (SaveChild.Saves below): "die" ends the process
// in the middle of the save, "hold" waits for a line on standard input
// before it commits.
class SaveChild {
public:
    SaveChild(const std::string& target, const char* mode)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QEVW_SAVE_CHILD_TARGET", QString::fromStdString(target));
        env.insert("QEVW_SAVE_CHILD_MODE", mode);
        process.setProcessEnvironment(env);
        process.start(QString::fromStdString(ExecutablePath()), {"--gtest_filter=SaveChild.Saves"});
    }
    bool WaitFor(const std::string& word)
    {
        while (output.find(word) == std::string::npos && process.waitForReadyRead(30000))
            output += process.readAll().toStdString();
        return output.find(word) != std::string::npos;
    }
    QProcess process;
    std::string output;
};

} // namespace

TEST(SaveChild, Saves)
{
    const char* target = std::getenv("QEVW_SAVE_CHILD_TARGET");
    if (!target)
        GTEST_SKIP() << "run by the cleanup tests";
    const std::string mode = std::getenv("QEVW_SAVE_CHILD_MODE");
    FileSaver saver(target);
    ASSERT_TRUE(saver.Write("the new settings\r\n"));
    if (mode == "die")
        std::_Exit(9);
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    const bool committed = saver.Commit();
    std::printf(committed ? "committed\n" : "failed: %s\n", saver.ErrorText().c_str());
    std::fflush(stdout);
    std::_Exit(committed ? 0 : 1);
}

TEST(TemporaryNames, OnlyTheProgramsOwnPatternCounts)
{
    struct Case {
        const char* name;
        const char* target; // TemporaryTarget's answer
        bool own;
        bool ownOrOlder;
    };
    const Case cases[] = {
        {".kalvo.ini.qevw-Ab12Cd", "kalvo.ini", true, true},
        {".NOTES.PNT.qevw-zz9900", "NOTES.PNT", true, true},
        {".qevw-copy-Ab12Cd", "", true, true},
        {".kalvo263a.zip.Ab12Cd", "", false, true},    // the older naming
        {".kalvo.ini.backup", "", false, true},        // which a user's file can have
        {".kalvo.ini.qevw-Ab12C", "", false, false},   // five characters
        {".kalvo.ini.qevw-Ab12Cde", "", false, false}, // seven
        {".kalvo.ini.qevw-Ab-2Cd", "", false, false},  // not a letter or digit
        {"kalvo.ini.qevw-Ab12Cd", "", false, false},   // not hidden
        {"..qevw-Ab12Cd", "", false, false},           // no target
        {".kalvo.ini.qevw_Ab12Cd", "", false, false},
        {".qevw-copy-Ab12C", "", false, false},
        {".bashrc", "", false, false},
        {".config", "", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TemporaryTarget(c.name), c.target) << c.name;
        EXPECT_EQ(IsOwnTemporaryName(c.name), c.own) << c.name;
        EXPECT_EQ(IsOwnOrOlderTemporaryName(c.name), c.ownOrOlder) << c.name;
    }
    EXPECT_TRUE(IsTemporaryOf(".Notes.pnt.qevw-Ab12Cd", "NOTES.PNT"));
    EXPECT_FALSE(IsTemporaryOf(".kalvo.ini.qevw-Ab12Cd", "kalvo.in"));

    // A save's temporary is of the program's own naming.
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString() + "/";
    FileSaver saver(d + "kalvo.ini");
    const std::vector<FolderEntry> entries = ListFolder(d);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(IsTemporaryOf(entries[0].name, "kalvo.ini")) << entries[0].name;
}

TEST(AbandonedTemporaries, AKilledSaveIsSweptAndARunningOneIsNot)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString() + "/";

    SaveChild killed(d + "kalvo.ini", "die");
    ASSERT_TRUE(killed.process.waitForFinished(30000));
    ASSERT_EQ(killed.process.exitCode(), 9) << killed.output;
    ASSERT_EQ(Temporaries(d).size(), 1u) << "the killed save left its temporary";

    SaveChild running(d + "NOTES.PNT", "hold");
    ASSERT_TRUE(running.WaitFor("ready\n")) << running.output;
    ASSERT_EQ(Temporaries(d).size(), 2u);

    // What is not a temporary of ours stays, however it is named.
    ASSERT_EQ(WriteFileAtomic(d + ".kalvo.ini.backup", "the user's"), 0);
    ASSERT_EQ(WriteFileAtomic(d + "elsewhere", "x"), 0);
    ASSERT_EQ(::symlink((d + "elsewhere").c_str(), (d + ".kalvo.ini.qevw-Ln00Ln").c_str()), 0);
    ASSERT_EQ(MakeFolder(d + ".kalvo.ini.qevw-Dd11Dd", 0700), 0);

    // Without the age margin only the lock tells the two apart.
    const TemporarySweep sweep = RemoveAbandonedTemporaries(d, IsOwnTemporaryName, 0);
    EXPECT_EQ(sweep.removed, 1);
    EXPECT_EQ(sweep.removedBytes, 18);
    EXPECT_EQ(sweep.kept, 1);
    EXPECT_TRUE(sweep.failed.empty());
    const std::vector<std::string> left = Temporaries(d);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(TemporaryTarget(left[0]), "NOTES.PNT");
    EXPECT_EQ(Read(d + ".kalvo.ini.backup"), "the user's");
    EXPECT_TRUE(IsSymbolicLink(d + ".kalvo.ini.qevw-Ln00Ln"));
    EXPECT_TRUE(FolderExists(d + ".kalvo.ini.qevw-Dd11Dd"));

    // The running save still commits.
    running.process.write("\n");
    ASSERT_TRUE(running.process.waitForFinished(30000));
    running.output += running.process.readAll().toStdString();
    EXPECT_EQ(running.process.exitCode(), 0) << running.output;
    EXPECT_EQ(Read(d + "NOTES.PNT"), "the new settings\r\n");
    EXPECT_FALSE(FileExists(d + "kalvo.ini"));
}

TEST(AbandonedTemporaries, TheAgeMarginAndTheOwnerKeepAFile)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString() + "/";
    const std::string fresh = d + ".kalvo.ini.qevw-Ab12Cd";
    ASSERT_EQ(WriteFileAtomic(fresh, "half"), 0);
    // Made an instant ago and not locked: a writer may be about to lock it.
    EXPECT_EQ(RemoveIfAbandoned(fresh), TemporaryFate::Young);
    int64_t size = 0;
    EXPECT_EQ(RemoveIfAbandoned(fresh, 0, &size), TemporaryFate::Removed);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(RemoveIfAbandoned(fresh, 0), TemporaryFate::Gone);

    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's file needs root to make";
    const std::string theirs = d + ".kalvo.ini.qevw-Xy34Zw";
    ASSERT_EQ(WriteFileAtomic(theirs, "theirs"), 0);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_EQ(RemoveIfAbandoned(theirs, 0), TemporaryFate::Foreign);
    EXPECT_TRUE(FileExists(theirs));
}
