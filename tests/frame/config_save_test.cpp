// Saving the configuration: failures of every step, backups, unreadable
// files, file modes, messages, and saves from several threads.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <thread>

#include "datastore/kamenici.h"
#include "datastore/text_table.h"
#include "frame/report_hook.h"
#include "platform/file_saver.h"
#include "tests/frame/config_test_support.h"
#include "tests/support/failing_file_system.h"
#include "writers/text_table_writer.h"

using namespace configtest;

namespace {

using FailAt = test_support::FailingFileSystem::Step;

// Lists the folder's regular files, hidden ones included and "." and ".." left out, sorted by
// name. The tests compare the list with exactly the expected names, so a temporary or backup file
// left beside the configuration shows up even if its name starts with a dot.
QStringList Entries(const std::string& folder)
{
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

std::string TableOf(const char* source)
{
    // If compiling fails, the test is marked failed with the compiler's message, but the table
    // string is still returned, so the caller's own load assertion then reports the failure as
    // well.
    std::string table;
    textsrc::Error err;
    EXPECT_TRUE(textsrc::CompileSource(source, "test.txt", textsrc::kDefaultStamp, table, err))
        << err.Message();
    return table;
}

class ConfigSave : public ::testing::Test {
protected:
    // Every test gets a fresh temporary folder, so the files each test writes never meet another
    // test's files.
    void SetUp() override
    {
        folder = dir.path().toStdString();
        path = folder + "/kalvo.ini";
        // All of the ConfigFile's file access goes through this file system, which is what lets a
        // test make a chosen step fail.
        config.SetFileSystem(&fs);
        config.SetTextTables(&ui, &data);
        // The empty second path gives no fallback file, so these tests read and write only
        // kalvo.ini.
        config.SetPaths(path, "");
    }

    void UseMessages()
    {
        TextTablePtr t;
        // The \x20 ends each message with a blank, so the path that the save appends is separated
        // from the text.
        ASSERT_GE(LoadTextTableFromBytes(t, TableOf("[Chyby]\nFileSave=Soubor nelze uložit:\\x20\n"
                                                    "FileRen=Soubor nelze přejmenovat:\\x20\n"
                                                    "[Duvod]\nJinyDisk=jiný disk\n")),
                  256);
        ui.Set(t);
    }

    // Members are destroyed in reverse order, so config goes first, before the file system and the
    // text-table slots it points to, and the temporary folder is removed last.
    QTemporaryDir dir;
    std::string folder;
    std::string path;
    test_support::FailingFileSystem fs;
    TextTableSlot ui;
    TextTableSlot data;
    ConfigFile config;
};

// The file has a section the program does not own, followed by its own [QEV other] section. The
// tests compare whole bytes against it to show that a failed save changed nothing.
const std::string kOldFile = CrLf({"[Mine]", "keep=1", "[QEV other]", "NOTES=OLD", "SIGN=X"});

} // namespace

TEST_F(ConfigSave, AFailedStepLeavesTheOldFileAndNoTemporaryFile)
{
    UseMessages();
    const std::string saveText = LookupText(ui, "Chyby", "FileSave");
    const std::string renText = LookupText(ui, "Chyby", "FileRen");
    ASSERT_EQ(saveText.substr(0, 6), "Soubor");
    struct Case {
        FailAt step;
        std::string message;
    };
    // Create, Write and Flush failures all give the FileSave text followed by the path. A rename
    // failure gives the FileRen text, the path, and the reason looked up for the error code set
    // below.
    const Case cases[] = {
        {FailAt::Create, saveText + path},
        {FailAt::Write, saveText + path},
        {FailAt::Flush, saveText + path},
        // The reason in the program's words.
        {FailAt::Rename, renText + path + QStringToKam(QString::fromUtf8(" (jiný disk)"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        // Each round restores the same old file, reloads it and makes one pending change, so every
        // case starts from an identical state.
        WriteBytes(path, kOldFile);
        config.Load(TestInput());
        config.Update([](ConfigValues& v) { v.NotesName = "NEW"; });
        fs.failAt = c.step;
        // EXDEV is the error whose reason the Rename message carries. ENOSPC, used for the other
        // steps, adds no reason to their expected messages.
        fs.error = c.step == FailAt::Rename ? EXDEV : ENOSPC;
        fs.failAfterBytes = 10; // a part reaches the temporary file
        ScopedErrorRecorder recorder;
        EXPECT_FALSE(config.Save(true));
        EXPECT_EQ(ReadBytes(path), kOldFile);
        // The listing holds only kalvo.ini, so the partly written temporary file was removed after
        // the failure.
        EXPECT_EQ(Entries(folder), QStringList{"kalvo.ini"});
        EXPECT_EQ(recorder.Texts(), std::vector<std::string>{c.message});

        recorder.Clear();
        EXPECT_FALSE(config.Save(false)); // messages off: the same result, silently
        EXPECT_TRUE(recorder.Texts().empty());
        EXPECT_EQ(ReadBytes(path), kOldFile);

        fs.failAt = FailAt::Nothing; // and the next save succeeds
        EXPECT_TRUE(config.Save(true));
        EXPECT_TRUE(recorder.Texts().empty());
        // The change made before the failed saves is still pending and is what the successful save
        // writes.
        EXPECT_NE(ReadBytes(path).find("NOTES=NEW\r\n"), std::string::npos);
        EXPECT_EQ(Entries(folder), QStringList{"kalvo.ini"});
    }
}

TEST_F(ConfigSave, WithoutTextTablesTheMessageNamesItsKey)
{
    // UseMessages is not called, so the ui slot holds no table and the message is built from "!! "
    // and the section and key, with the path following directly.
    WriteBytes(path, kOldFile);
    config.Load(TestInput());
    fs.failAt = FailAt::Create;
    ScopedErrorRecorder recorder;
    EXPECT_FALSE(config.Save(true));
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"!! Chyby.FileSave" + path});
}

TEST_F(ConfigSave, ALeftoverBackupIsReadCarriedAndThenRemoved)
{
    const std::string bak = folder + "/kalvo.BAK";
    // Only the backup exists. Load reads it, the save writes kalvo.ini, and the backup is then
    // deleted.
    WriteBytes(bak, CrLf({"; before", "[Station]", "id=7", "[QEV other]", "NOTES=FROMBAK"}));
    config.Load(TestInput());
    EXPECT_EQ(config.LoadedPath(), bak);
    EXPECT_EQ(config.Snapshot().NotesName, "FROMBAK");
    ASSERT_TRUE(config.Save(true));
    const std::string saved = ReadBytes(path);
    // Everything before [QEV language] in the saved text is exactly the backup's own lines. The
    // lines the program does not own come first, and the program's sections follow them.
    EXPECT_EQ(saved.substr(0, saved.find("[QEV language]")), CrLf({"; before", "[Station]", "id=7"}));
    EXPECT_NE(saved.find("NOTES=FROMBAK\r\n"), std::string::npos);
    EXPECT_EQ(Entries(folder), QStringList{"kalvo.ini"});
}

TEST_F(ConfigSave, ABackupBesideAnExistingFileIsNotReadButRemovedAfterSuccess)
{
    const std::string bak = folder + "/kalvo.BAK";
    WriteBytes(path, kOldFile);
    // When kalvo.ini exists, the backup beside it is neither read nor written back. The NotesName
    // check and the later "[Stale]" check show that both values came from kalvo.ini.
    WriteBytes(bak, CrLf({"[Stale]", "x=1"}));
    config.Load(TestInput());
    EXPECT_EQ(config.Snapshot().NotesName, "OLD");
    fs.failAt = FailAt::Rename;
    EXPECT_FALSE(config.Save(false));
    EXPECT_EQ(Entries(folder), (QStringList{"kalvo.BAK", "kalvo.ini"})); // kept until a save succeeds
    fs.failAt = FailAt::Nothing;
    ASSERT_TRUE(config.Save(false));
    EXPECT_EQ(ReadBytes(path).find("[Stale]"), std::string::npos);
    EXPECT_EQ(ReadBytes(path).substr(0, 15), "[Mine]\r\nkeep=1\r");
    EXPECT_EQ(Entries(folder), QStringList{"kalvo.ini"});
}

TEST_F(ConfigSave, AFileThatCannotBeReadIsNeverReplaced)
{
    UseMessages();
    WriteBytes(path, kOldFile);
    // The file can no longer be read, so Load falls back to defaults and marks the load as failed.
    // Any save in this run would otherwise replace the user's real settings with defaults, so it
    // is refused and reported with the ordinary FileSave message.
    fs.unreadable = path;
    config.Load(TestInput());
    EXPECT_TRUE(config.LoadFailed());
    EXPECT_EQ(config.Snapshot().NotesName, "NOTES"); // defaults for this run
    ScopedErrorRecorder recorder;
    EXPECT_FALSE(config.Save(true));
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{LookupText(ui, "Chyby", "FileSave") + path});
    fs.unreadable.clear(); // even once it could be read again: this run's values are defaults
    EXPECT_FALSE(config.Save(false));
    EXPECT_EQ(ReadBytes(path), kOldFile);

    // Read at load time, unreadable when saving: the save cannot carry its
    // sections, so it does not write.
    ConfigFile second;
    second.SetFileSystem(&fs);
    second.SetTextTables(&ui, &data);
    second.SetPaths(path, "");
    second.Load(TestInput());
    EXPECT_FALSE(second.LoadFailed());
    // This ConfigFile loaded correctly, but a save must reread the file to carry its sections. The
    // read fails, so nothing is written and no temporary file remains.
    fs.unreadable = path;
    EXPECT_FALSE(second.Save(false));
    EXPECT_EQ(ReadBytes(path), kOldFile);
    EXPECT_EQ(Entries(folder), QStringList{"kalvo.ini"});
}

TEST_F(ConfigSave, TheFirstSaveOfANewFileKeepsTheFallbackSections)
{
    const std::string program = folder + "/program/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(program)));
    const std::string fallback = program + "NODAL.CFG";
    const std::string installation = CrLf({"[.chir]", "maxim=/opt/editor", "[.jipka]", "max=/x/y", "[Site]",
                                           "a=b", "[QEV other]", "NOTES=SITE"});
    WriteBytes(fallback, installation);
    const std::string user = folder + "/home/.config/kalvo.ini";
    // The lookup answers only HOME and returns an empty string for any other name, as if it were
    // unset. The user file is therefore placed under HOME/.config.
    config.Locate(program, [&](const char* n) {
        std::string v = n;
        return v == "HOME" ? folder + "/home" : std::string();
    });
    EXPECT_EQ(config.ConfigPath(), user);
    EXPECT_EQ(config.FallbackConfigPath(), fallback); // found in any letter case
    config.Load(TestInput());
    // The user file does not exist yet, so Load reads the fallback in the program folder.
    EXPECT_EQ(config.Snapshot().NotesName, "SITE");
    ASSERT_TRUE(config.Save(true)); // creates the missing folders
    const std::string saved = ReadBytes(user);
    EXPECT_EQ(saved.substr(0, saved.find("[QEV language]")),
              CrLf({"[.chir]", "maxim=/opt/editor", "[.jipka]", "max=/x/y", "[Site]", "a=b"}));
    EXPECT_NE(saved.find("NOTES=SITE\r\n"), std::string::npos);
    EXPECT_EQ(ReadBytes(fallback), installation);
}

TEST_F(ConfigSave, ANewFileIsPrivateAndAReplacedOneKeepsItsMode)
{
    // No Load and no file exist, so this is the save that creates kalvo.ini. It is made readable
    // and writable by the owner only.
    ASSERT_TRUE(config.Save(false));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // When a save replaces a file, the new file takes the old file's permission bits. Here 0640
    // survives where a new file would get 0600.
    ASSERT_TRUE(config.Save(false));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(ConfigSave, NoPathNothingWritten)
{
    // With no path, Save fails quietly: it shows no message and creates no file in the folder.
    config.SetPaths("", "");
    ScopedErrorRecorder recorder;
    EXPECT_FALSE(config.Save(true));
    EXPECT_TRUE(recorder.Texts().empty());
    EXPECT_TRUE(Entries(folder).isEmpty());
}

TEST_F(ConfigSave, ReimbursementLettersUseTheLoadedDataTexts)
{
    WriteBytes(path, CrLf({"[QEV filter]", "VZPCR=ABCDEF"}));
    config.Load(TestInput());
    ASSERT_TRUE(config.Save(false));
    // The data slot is still empty, so the writer has no Uhr.Init letters and writes the held
    // value unchanged.
    EXPECT_NE(ReadBytes(path).find("VZPCR=ABCDEF\r\n"), std::string::npos); // no data texts yet
    TextTablePtr t;
    ASSERT_GE(LoadTextTableFromBytes(t, TableOf("[Uhr]\nInit=ABCDEFGH\n")), 256);
    data.Set(t);
    ASSERT_TRUE(config.Save(false));
    // The data texts are looked up at save time, not load time. With Init ABCDEFGH and held
    // letters ABCDEF, the save writes a dash and the two missing letters, GH.
    EXPECT_NE(ReadBytes(path).find("VZPCR=-GH\r\n"), std::string::npos);
}

TEST_F(ConfigSave, MessagesFromAnotherThreadAreShownOnTheMainThread)
{
    // Qt requires argc and argv to stay valid for as long as the QCoreApplication exists, so they
    // are locals of this test.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    WriteBytes(path, kOldFile);
    config.Load(TestInput());
    fs.failAt = FailAt::Create;

    std::vector<std::thread::id> shownOn;
    // The hook records which thread each message is shown on. The previous hook is kept so it can
    // be restored.
    ErrorReportHook previous =
        SetErrorReportHook([&](const std::string&) { shownOn.push_back(std::this_thread::get_id()); });
    bool result = true;
    std::thread worker([&] { result = config.Save(true); });
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_TRUE(shownOn.empty()); // queued, not shown from the worker
    // The message queued by the worker is delivered only here, when the main thread processes its
    // events.
    QCoreApplication::processEvents();
    // The hook is restored before the assertions, so a failing ASSERT cannot leave a hook that
    // refers to this test's local vector.
    SetErrorReportHook(std::move(previous));
    ASSERT_EQ(shownOn.size(), 1u);
    EXPECT_EQ(shownOn[0], std::this_thread::get_id());
}

// Two threads save while a third changes two values together under the
// lock: every file written holds the values of one moment.
TEST_F(ConfigSave, ConcurrentSavesWriteConsistentFiles)
{
    fs.sync = false; // durability is not what this checks; keep the test fast
    // Both dates start equal and non-empty, so even a save made before the setter's first update
    // counts as a good file.
    config.Update([](ConfigValues& v) {
        v.newsDate = "0";
        v.NextCheckDate = "0";
    });
    std::atomic<bool> stop{false};
    std::atomic<int> badFiles{0};
    std::atomic<int> failedSaves{0};
    std::thread setter([&] {
        // Each Update changes both dates together. A file in which they differ would show a save
        // taken between the two assignments.
        for (int n = 1; !stop.load(); ++n) {
            config.Update([n](ConfigValues& v) {
                v.newsDate = std::to_string(n);
                v.NextCheckDate = std::to_string(n);
            });
        }
    });
    auto saver = [&] {
        for (int i = 0; i < 200; ++i) {
            if (!config.Save(false))
                ++failedSaves;
            std::string text;
            // The check reads through the real file system, not the test file system, to see the
            // bytes that actually reached the disk.
            if (RealFileSystem().ReadFile(path, text) != 0) {
                ++badFiles;
                continue;
            }
            const ConfigValues v = ReadConfigText(text, TestInput());
            // A file counts as bad if it is missing, has unequal or empty dates, or lacks the [QEV
            // news] section, which would mean that part of the file was lost.
            if (v.newsDate.empty() || v.newsDate != v.NextCheckDate ||
                text.find("[QEV news]") == std::string::npos)
                ++badFiles;
        }
    };
    std::thread a(saver), b(saver);
    a.join();
    b.join();
    // The setter stops only after both savers have finished, so updates keep running through every
    // save.
    stop = true;
    setter.join();
    EXPECT_EQ(failedSaves.load(), 0);
    EXPECT_EQ(badFiles.load(), 0);
    EXPECT_EQ(Entries(folder), QStringList{"kalvo.ini"});
}

TEST(ConfigFileSaver, KeepsTheFirstErrorAndCommitsOnce)
{
    QTemporaryDir dir;
    // The folders sub/dir do not exist yet. The successful save further down lists f.txt in them,
    // which shows that FileSaver creates them.
    const std::string target = dir.path().toStdString() + "/sub/dir/f.txt";
    test_support::FailingFileSystem fs;
    {
        FileSaver saver(target, fs);
        EXPECT_TRUE(saver.Write("abc"));
        fs.failAt = FailAt::Write;
        fs.error = ENOSPC;
        EXPECT_FALSE(saver.Write("def"));
        fs.failAt = FailAt::Nothing;
        // After the first error, Write returns false without reaching the file system. The counts
        // below confirm this: two writes, "abc" and the failing "def", and no flush or rename.
        EXPECT_FALSE(saver.Write("ghi")); // nothing more after the first error
        EXPECT_FALSE(saver.Commit());
        EXPECT_EQ(saver.FailedStep(), FileSaver::Step::Write);
        EXPECT_EQ(saver.ErrorCode(), ENOSPC);
        EXPECT_EQ(saver.IoError(), IoResult::ShortWrite);
        EXPECT_EQ(fs.writes, 2);
        EXPECT_EQ(fs.flushes, 0);
        EXPECT_EQ(fs.renames, 0);
    }
    // Leaving the scope without a successful commit removes the temporary file.
    EXPECT_TRUE(Entries(dir.path().toStdString() + "/sub/dir").isEmpty());

    FileSaver saver(target, fs);
    EXPECT_TRUE(saver.Write("one "));
    EXPECT_TRUE(saver.Write("two"));
    EXPECT_TRUE(saver.Commit());
    // A second Commit succeeds again without renaming a second time, and any Write after a commit
    // is refused.
    EXPECT_TRUE(saver.Commit());
    EXPECT_FALSE(saver.Write("late"));
    EXPECT_EQ(fs.renames, 1);
    EXPECT_EQ(ReadBytes(target), "one two");
    EXPECT_EQ(Entries(dir.path().toStdString() + "/sub/dir"), QStringList{"f.txt"});
}

TEST(ConfigFileSaver, AnAbandonedSaveLeavesNothing)
{
    QTemporaryDir dir;
    const std::string target = dir.path().toStdString() + "/f.txt";
    WriteBytes(target, "old");
    {
        // This constructor uses the default file system, not the failing one.
        FileSaver saver(target);
        saver.Write("new");
    }
    // The saver is destroyed without Commit, so the old content stays and no temporary file is
    // left.
    EXPECT_EQ(ReadBytes(target), "old");
    EXPECT_EQ(Entries(dir.path().toStdString()), QStringList{"f.txt"});
}

TEST_F(ConfigSave, AnEmptyFileStandsWhereNoneIs)
{
    // What a first save killed after making the file to lock it leaves.
    const std::string fallback = folder + "/nodal.cfg";
    WriteBytes(fallback, CrLf({"[Site]", "a=b", "[QEV other]", "NOTES=SITE"}));
    WriteBytes(path, "");
    // NODALCFG is answered with the test's kalvo.ini path, and the save below writes there. The
    // empty file at that path is not treated as the configuration: the lower-case nodal.cfg in the
    // folder is loaded instead.
    config.Locate(folder + "/",
                  [&](const char* n) { return std::string(n) == "NODALCFG" ? path : std::string(); });
    EXPECT_EQ(config.FallbackConfigPath(), fallback);
    config.Load(TestInput());
    EXPECT_EQ(config.LoadedPath(), fallback);
    EXPECT_EQ(config.Snapshot().NotesName, "SITE");
    ASSERT_TRUE(config.Save(false));
    const std::string saved = ReadBytes(path);
    EXPECT_EQ(saved.substr(0, saved.find("[QEV language]")), CrLf({"[Site]", "a=b"}));
    EXPECT_NE(saved.find("NOTES=SITE\r\n"), std::string::npos);
}

TEST_F(ConfigSave, ASaveWaitsForAnotherCopysLockAndKeepsItsChange)
{
    WriteBytes(path, kOldFile);
    config.Load(TestInput());
    config.Update([](ConfigValues& v) { v.NotesName = "MINE"; });
    FileLock other;
    // A second FileLock stands in for another running copy of the program that holds the file.
    ASSERT_EQ(other.Take(path, true, 0), 0);
    std::atomic<bool> done{false};
    std::thread saving([&] {
        EXPECT_TRUE(config.Save(false));
        done = true;
    });
    // The pause gives the saving thread time to reach the lock. That done is still false
    // afterwards shows the save waits instead of writing.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(done.load()) << "saved while another copy held the file";
    // The other copy's save, which this one must not undo.
    WriteBytes(path, kOldFile + CrLf({"[QEVW win]", "TIPDATA=Y"}));
    other.Release();
    saving.join();
    // After the lock is released, the save rereads the file. It keeps the other copy's TIPDATA=Y
    // and adds its own NotesName.
    const ConfigValues v = ReadConfigText(ReadBytes(path), TestInput());
    EXPECT_EQ(v.NotesName, "MINE");
    EXPECT_TRUE(v.tipData);
}
