// What killed saves and downloads left: removed at the start and before a
// download, beside the program's own files only.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>

#include "datastore/user_files.h"
#include "maintenance/http_client.h"
#include "maintenance/leftovers.h"
#include "maintenance/usage_stats.h"
#include "platform/file_saver.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "platform/temporaries.h"
#include "update_test_support.h"

using namespace updatetest;

namespace {

// A file whose last write lies `ageSeconds` back.
void Plant(const std::string& path, const std::string& bytes, int ageSeconds)
{
    QDir().mkpath(QString::fromStdString(path.substr(0, path.rfind('/'))));
    WriteBytes(path, bytes, 0600);
    AgeFile(path, ageSeconds);
}

constexpr int kOld = 600; // ten minutes: abandoned unless held
constexpr int kYoung = 0; // just written: its writer may be about to lock it

struct Planted {
    std::string path;
    int age;
    bool removed;
};

} // namespace

class LeftoverTest : public UpdateFixture {
protected:
    void SetUp() override
    {
        UpdateFixture::SetUp();
        appData = root + "appdata/";
        notes = root + "notes/";
        QDir().mkpath(QString::fromStdString(appData));
        SetStatisticsFolderOverride(appData);
        // As the program makes it: only a private folder is swept whole.
        ASSERT_EQ(MakePrivateFolder(download.substr(0, download.size() - 1)), 0);
        UserFileHooks hooks;
        hooks.notesFolder = [this] { return notes; };
        hooks.notesName = [] { return std::string("NOTES"); };
        hooks.signListName = [] { return std::string("MOJE"); };
        hooks.maximDir = [this] { return root + "maxim/skupina"; };
        savedHooks_ = SetUserFileHooks(hooks);
    }
    void TearDown() override
    {
        SetUserFileHooks(savedHooks_);
        SetStatisticsFolderOverride("");
        UpdateFixture::TearDown();
    }

    std::string appData, notes;

private:
    UserFileHooks savedHooks_;
};

TEST_F(LeftoverTest, TheStartRemovesOnlyAbandonedTemporariesOfTheProgramsFiles)
{
    const std::string megabyte(1 << 20, 'z');
    const std::vector<Planted> files = {
        // The settings file.
        {root + ".kalvo.ini.qevw-Ab12Cd", kOld, true},
        {root + ".kalvo.ini.qevw-Yy00Yy", kYoung, false},
        {root + ".kalvo.ini.backup", kOld, false},      // a user's file of the older form
        {root + ".other.ini.qevw-Ab12Cd", kOld, false}, // not the program's file
        // The usage statistics.
        {appData + ".dalmorex.sgn.qevw-Ab12Cd", kOld, true},
        {appData + ".dalmoreg.sgn.qevw-Ab12Cd", kOld, true},
        // The notes, in any letter case, and the sign list.
        {notes + ".NOTES.PNT.qevw-Ab12Cd", kOld, true},
        {notes + ".notes.NJ$.qevw-Cd34Ef", kOld, true},
        {notes + ".MOJE.SGN.qevw-Ab12Cd", kOld, true},
        {notes + ".NOTESX.PNT.qevw-Ab12Cd", kOld, false},
        {notes + ".bashrc", kOld, false},
        // The maximal-dose list, the launcher.
        {root + "maxim/.skupina.maxim.stx.qevw-Ab12Cd", kOld, true},
        {base + ".qevw.sh.qevw-Ab12Cd", kOld, true},
        {running + ".kl.dat.qevw-Ab12Cd", kOld, false}, // no file the program writes
        // The download folder holds nothing but the program's.
        {download + ".kalvo263a.zip.Ab12Cd", kOld, true}, // older naming
        {download + ".news.xml.qevw-Ab12Cd", kOld, true},
        {download + ".list.txt.qevw-Ab12Cd", kYoung, false},
        {download + "kalvo263a.zip", kOld, false},
    };
    int removed = 0;
    int64_t bytes = 0;
    for (const Planted& f : files) {
        const bool big = f.path == download + ".kalvo263a.zip.Ab12Cd";
        Plant(f.path, big ? megabyte : "half", f.age);
        if (f.removed) {
            ++removed;
            bytes += big ? static_cast<int64_t>(megabyte.size()) : 4;
        }
    }
    const TemporarySweep sweep = RemoveLeftoverTemporaries();
    for (const Planted& f : files)
        EXPECT_EQ(FileExists(f.path), !f.removed) << f.path;
    EXPECT_EQ(sweep.removed, removed);
    EXPECT_EQ(sweep.removedBytes, bytes);
    EXPECT_TRUE(sweep.failed.empty());
    const std::string line =
        "Leftovers: " + std::to_string(removed) + " removed (" + std::to_string(bytes) + " bytes)";
    EXPECT_NE(RunLogText().find(line), std::string::npos) << RunLogText();
}

TEST_F(LeftoverTest, ADownloadRemovesWhatAKilledDownloadOfTheSameFileLeft)
{
    const std::string package(300000, 'p');
    server.SetBody("/files/pkg.zip", package);
    Plant(download + ".pkg.zip.qevw-Ab12Cd", std::string(200000, 'p'), kOld);
    Plant(download + ".pkg.zip.qevw-Yy00Yy", "running", kYoung);
    Plant(download + ".other.zip.qevw-Ab12Cd", "another file's", kOld);
    ASSERT_EQ(HttpDownloadToFile(server.Url("/files/pkg.zip"), download + "pkg.zip"), 0);
    EXPECT_EQ(ReadBytes(download + "pkg.zip"), package);
    EXPECT_FALSE(FileExists(download + ".pkg.zip.qevw-Ab12Cd"));
    EXPECT_TRUE(FileExists(download + ".pkg.zip.qevw-Yy00Yy"));
    EXPECT_TRUE(FileExists(download + ".other.zip.qevw-Ab12Cd"));
}

// The whole program as it starts: every place the sweep covers is known by
// the time it runs, the usage statistics' folder among them.
TEST_F(LeftoverTest, TheProgramsStartSweeps)
{
    const QString program = QStringLiteral(QEVW_PROGRAM_DIR "/qevw");
    if (!QFile::exists(program))
        GTEST_SKIP() << "the program is not built";
    const std::string cfg = root + "cfg/", tmp = root + "tmp/", run = root + "run/";
    // The statistics live in the settings folder of the desktop when no
    // APPDATA is set, which is how the program runs here.
    const std::string stats = root + "home/.config/", userNotes = root + "usernotes/";
    const std::string downloads = tmp + "qevw-" + std::to_string(UserId()) + "/";
    QDir().mkpath(QString::fromStdString(run));
    ASSERT_EQ(::chmod(run.c_str(), 0700), 0);
    QDir().mkpath(QString::fromStdString(downloads));
    ASSERT_EQ(::chmod(downloads.c_str(), 0700), 0);
    QDir().mkpath(QString::fromStdString(root + "maxim"));
    Plant(cfg + "kalvo.ini",
          "[QEV other]\r\nSIGN=MOJE\r\n[.jipka]\r\nmax=" + root +
              "maxim/skupina\r\n[.chir]\r\nmaxim=" + root + "editor\r\n",
          kYoung);
    const std::vector<Planted> files = {
        {cfg + ".kalvo.ini.qevw-Ab12Cd", kOld, true},
        {cfg + ".kalvo.ini.backup", kOld, false},
        {stats + ".dalmorex.sgn.qevw-Ab12Cd", kOld, true},
        {stats + ".dalmoreg.sgn.qevw-Ab12Cd", kOld, true},
        {stats + ".dalmorex.sgn.qevw-Yy00Yy", kYoung, false},
        {stats + ".other.sgn.qevw-Ab12Cd", kOld, false}, // another program's file
        {userNotes + ".NOTES.PNT.qevw-Ab12Cd", kOld, true},
        {userNotes + ".MOJE.SGN.qevw-Ab12Cd", kOld, true},
        {root + "maxim/.skupina.maxim.stx.qevw-Ab12Cd", kOld, true},
        {tmp + ".qevw_rez.txt.qevw-Ab12Cd", kOld, true},
        {downloads + ".kalvo263a.zip.Ab12Cd", kOld, true},
    };
    int removed = 0;
    for (const Planted& f : files) {
        Plant(f.path, "half", f.age);
        removed += f.removed ? 1 : 0;
    }
    // A running copy in the middle of a long save of its statistics: its
    // temporary is old but held.
    FileSaver running(stats + kProductStoreName);
    ASSERT_TRUE(running.Write("still writing"));
    std::string held;
    for (const FolderEntry& entry : ListFolder(stats))
        if (IsTemporaryOf(entry.name, kProductStoreName) && entry.name != ".dalmoreg.sgn.qevw-Ab12Cd")
            held = stats + entry.name;
    ASSERT_FALSE(held.empty());
    AgeFile(held, kOld);

    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("NODALCFG", QString::fromStdString(cfg + "kalvo.ini"));
    e.insert("TMPDIR", QString::fromStdString(tmp));
    e.remove("TEMP");
    e.remove("TMP");
    e.remove("APPDATA");
    e.insert("HOME", QString::fromStdString(root + "home"));
    e.insert("XDG_CONFIG_HOME", QString::fromStdString(root + "home/.config"));
    e.insert("XDG_RUNTIME_DIR", QString::fromStdString(run));
    e.insert("QEVNOTES", QString::fromStdString(userNotes));
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.insert("QEVW_GRAB", QString::fromStdString(root + "grab.png"));
    e.insert("QEVW_GRAB_QUIT", "1");
    e.insert("QEVW_DEBUG", "1");
    p.setProcessEnvironment(e);
    p.start(program, {QStringLiteral("-d=" QEVW_DEMO_DATA_DIR "/")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const std::string err = p.readAllStandardError().toStdString();
    ASSERT_EQ(p.exitCode(), 0) << err;
    for (const Planted& f : files)
        EXPECT_EQ(FileExists(f.path), !f.removed) << f.path;
    EXPECT_TRUE(FileExists(held));
    EXPECT_TRUE(running.Commit());
    const std::string line =
        "Leftovers: " + std::to_string(removed) + " removed (" + std::to_string(4 * removed) + " bytes)";
    EXPECT_NE(err.find(line), std::string::npos) << err;
}
