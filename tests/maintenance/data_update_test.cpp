// The data update and the program installation against a loopback server,
// with packages made by update_kit.

#include <gtest/gtest.h>

#include <functional>
#include <new>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "datastore/manifest.h"
#include "datastore/zip_file.h"
#include "maintenance/data_update.h"
#include "maintenance/update_lock.h"
#include "platform/cp1250.h"
#include "platform/gui/shell.h"
#include "platform/message_sink.h"
#include "platform/system.h"
#include "update_test_support.h"
#include "writers/zip_writer.h"

using namespace updatetest;

namespace {

// The packages of one test run, made once by update_kit: the demo data
// ("kalvo254o.zip") and a program package "win25.02.zip" whose program is a
// stub.
struct Kit {
    // The temporary folder lives as long as the Kit, and Packages never frees the Kit, so the
    // package files under out stay on disk for the whole test process. The three strings hold the
    // whole bytes of each file that update_kit wrote.
    QTemporaryDir dir;
    std::string out, dataPackage, programPackage, programIni;
};

// The Kit is built on the first call and returned by reference on every later call, so update_kit
// runs at most once per process however many tests ask for the packages.
const Kit& Packages()
{
    // A function-local static is initialised only once, even if two threads call at the same time.
    // The heap object is never deleted, so the Kit is not destroyed when the process exits.
    static Kit* kit = [] {
        auto* k = new Kit;
        // root ends in a slash, so every path below is made by plain concatenation.
        const std::string root = k->dir.path().toStdString() + "/";
        const std::string program = root + "program/";
        QDir().mkpath(QString::fromStdString(program));
        // The stub is written executable with mode 0755. The end-to-end tests expect that mode on
        // the program in the new folder.
        WriteBytes(program + "qevw", StubProgram(), 0755);
        // The real text tables sit beside the stub, so the program package carries texts that a
        // new folder can load with LoadTextTable.
        for (const char* t : {"qevw.ces", "qevw.ang"})
            WriteBytes(program + t, ReadBytes(std::string(QEVW_PROGRAM_DIR) + "/" + t));
        k->out = root + "out/";
        std::string output;
        // The output of update_kit is captured so that a failing run prints it with the failed
        // expectation.
        const int rc = Run(KitPath(),
                           {"packages", k->out, "--program", program, "--data", QEVW_DEMO_DATA_DIR,
                            "--version", "25.02", "--label", "Nová verze"},
                           &output);
        // EXPECT and not ASSERT, because an ASSERT macro cannot sit in a lambda that returns a
        // value. If no package bytes come back, the check on the data package in SetUp stops each
        // test.
        EXPECT_EQ(rc, 0) << output;
        k->dataPackage = ReadBytes(k->out + "kalvo254o.zip");
        k->programPackage = ReadBytes(k->out + "win25.02.zip");
        k->programIni = ReadBytes(k->out + "win25.02.ini");
        return k;
    }();
    return *kit;
}

// The entries of a package, with a change made to one.
std::string Repacked(const std::string& package, const std::string& entry,
                     const std::function<void(std::string&)>& change)
{
    // The name holds the process id, so two test processes never share the scratch file. Within
    // one process, every call reuses the same path and removes it again before returning.
    const std::string path =
        QDir::tempPath().toStdString() + "/repack-" + std::to_string(ProcessId()) + ".zip";
    WriteBytes(path, package);
    TZipFile zip;
    zip.Open(path);
    const std::string folder = path + ".d/";
    QDir().mkpath(QString::fromStdString(folder));
    std::vector<ZipWriterEntry> entries;
    // Each entry is extracted to disk and read back whole. Its name, bytes and mode then go into
    // the rebuilt archive, in the archive's own order.
    for (int i = 0; i < zip.Count(); ++i) {
        zip.Extract(i, folder);
        ZipWriterEntry e;
        e.name = zip.Name(i);
        e.data = ReadBytes(folder + e.name);
        // A zip entry made on Unix keeps its file mode in the high 16 bits of the external
        // attributes, and 0777 keeps only the permission bits. For example, 0x81ED0000 shifted
        // right by 16 gives 0x81ED (octal 100755), which masks to 0755.
        e.mode = (zip.At(i).externalAttributes >> 16) & 0777;
        // Only an entry whose name matches exactly is changed. If no entry matches, the rebuilt
        // package holds the same entries as before.
        if (e.name == entry)
            change(e.data);
        entries.push_back(e);
    }
    // The scratch folder and the scratch copy are removed before the archive is built, so nothing
    // is left behind for the next call to trip over.
    QDir(QString::fromStdString(folder)).removeRecursively();
    QFile::remove(QString::fromStdString(path));
    return BuildZip(entries);
}

} // namespace

// Each test starts from UpdateFixture's folders, loopback server and settings, with the user files
// below added to the running folder.
class DataUpdateTest : public UpdateFixture {
protected:
    void SetUp() override
    {
        // The base SetUp must run first, because it sets running, root, base and the server that
        // everything below uses.
        UpdateFixture::SetUp();
        // If update_kit failed, every test of this fixture stops here instead of failing later
        // with confusing messages.
        ASSERT_FALSE(Packages().dataPackage.empty());
        // The user's files beside the data, and a data file the package
        // brings in another version.
        WriteBytes(running + "MOJE.SGN", std::string("\x03\x00", 2));
        WriteBytes(running + "MOJE.TXT", "0001118\r\n");
        WriteBytes(running + "NOTES.NOT", std::string(256, 'n'));
        WriteBytes(running + "NOTES.PNT", std::string(8, '\xFF'));
        // kab.dat is made to differ from the package's copy. The end-to-end test can then show
        // that a file the package brings wins over the running folder's copy.
        WriteBytes(running + "kab.dat", ReadBytes(running + "kab.dat") + "old");
        // The sign list name matches the MOJE files written above, which the update must carry
        // into the new folder. The declined package is set so the end-to-end test can see it
        // cleared from both the settings and kalvo.ini.
        Config().Update([](ConfigValues& v) {
            v.SignListName = "MOJE";
            v.DeclinedPackage = "25.02|Nová verze";
        });
    }

    // Serves `bytes` under `name` and makes it the chosen package.
    void Offer(const std::string& name, const std::string& bytes, int64_t listed = -1)
    {
        // Each call replaces what the server publishes with this single file.
        Publish({{name, bytes}});
        // The listed size defaults to the length of the bytes served. A test passes a larger
        // listed size to serve a shorter body than the list announces, as in the "one byte short"
        // case.
        UpdateShared().SetChosenPackage(name, listed < 0 ? static_cast<int64_t>(bytes.size()) : listed);
    }

    // The message starts as "not run", so an update that returns without setting it can be told
    // apart from success, which leaves it empty.
    std::string Update(FileSystemOps& ops = RealFileSystem())
    {
        std::string message = "not run";
        updates::RunDataUpdate(message, ops);
        return message;
    }
};

// Runs a whole data update: download, unpacking, carrying the user's files and media, the manifest
// check, the launcher switch, and the cleanup of settings and leftovers.
TEST_F(DataUpdateTest, DataPackageEndToEnd)
{
    // What a download killed by an older version left in the download folder.
    ASSERT_EQ(MakePrivateFolder(download.substr(0, download.size() - 1)), 0);
    // A leading dot and a random suffix mark a part-file. Its age of 600 makes it old enough that
    // the update must remove it rather than treat it as a download still in progress.
    const std::string killed = download + ".kalvo263a.zip.Zq81Pw";
    WriteBytes(killed, Packages().dataPackage.substr(0, 4096));
    AgeFile(killed, 600);
    // The data folder's pictures and photos, which no package brings; the
    // shared pictures of the installation as a link.
    for (const char* media : {"photos", "pictures"})
        CopyTree(std::string(QEVW_DEMO_DATA_DIR) + "/" + media, running + media);
    // The link is relative. The check on its target further down shows that the carried link
    // reaches the same place from the new folder.
    ASSERT_EQ(::symlink("../../shared/pictures", (running + "pictures/shared").c_str()), 0);
    Offer("kalvo263a.zip", Packages().dataPackage);
    EXPECT_EQ(Update(), "");
    EXPECT_FALSE(FileExists(killed));
    // The new folder is named by the running folder plus a suffix from the package. The program
    // test shows the same rule: from KALVO_26.1b, the program package gives KALVO_26.1b02.
    const std::string folder = base + "KALVO_26.1c3a/";
    EXPECT_TRUE(IsCompleteVersionFolder(folder));
    EXPECT_EQ(ReadLauncherTarget(base + kLauncherName), "KALVO_26.1c3a/");
    // The installer log is left only in a folder that is unfinished, which is what the failure
    // test relies on, so a finished update must remove it.
    EXPECT_FALSE(FileExists(folder + kInstallerLogName));
    EXPECT_EQ(ReadBytes(download + "kalvo263a.zip"), Packages().dataPackage) << "the package is kept";
    // The user's files came along; the package's own data file stays.
    for (const char* f : {"MOJE.SGN", "MOJE.TXT", "NOTES.NOT", "NOTES.PNT"})
        EXPECT_EQ(ReadBytes(folder + f), ReadBytes(running + f)) << f;
    // The package's kab.dat replaced the one the fixture appended "old" to.
    EXPECT_EQ(ReadBytes(folder + "kab.dat"), ReadBytes(std::string(QEVW_DEMO_DATA_DIR) + "/kab.dat"));
    for (const char* media : {"photos/", "pictures/"}) {
        const auto carried = Snapshot(folder + media);
        EXPECT_FALSE(carried.empty()) << media;
        EXPECT_EQ(carried, Snapshot(running + media)) << media;
    }
    // The first file listed in a nested pictures folder must exist at the same path, so the
    // carrying goes deeper than one level.
    EXPECT_TRUE(
        FileExists(folder + "pictures/LET_PICT/a/" + ListFolder(running + "pictures/LET_PICT/a")[0].name));
    EXPECT_EQ(QFile::symLinkTarget(QString::fromStdString(folder + "pictures/shared")).toStdString(),
              QFile::symLinkTarget(QString::fromStdString(running + "pictures/shared")).toStdString());
    // A data package brings no program: the running one came along, runnable.
    EXPECT_EQ(ReadBytes(folder + "qevw"), StubProgram());
    unsigned mode = 0;
    // FileMode returns 0 on success and writes the file's mode through the pointer. Only the
    // permission bits are compared.
    ASSERT_EQ(RealFileSystem().FileMode(folder + "qevw", &mode), 0);
    EXPECT_EQ(mode & 0777, 0755u);
    std::string diffs;
    // ManifestDiffs appends one text per mismatch between the folder and its manifest, so an empty
    // string means the folder matches.
    ManifestDiffs(folder, diffs);
    EXPECT_EQ(diffs, "");
    // UPD= cleared and saved.
    EXPECT_EQ(Config().Read([](const ConfigValues& v) { return v.DeclinedPackage; }), "");
    // The settings are written back to kalvo.ini, so the UPD= key must be gone from the file too,
    // not only from memory.
    EXPECT_EQ(ReadBytes(root + "kalvo.ini").find("UPD="), std::string::npos);
    const std::string log = RunLogText();
    // Each of these run-log markers must appear at least once. Their order is not checked.
    for (const char* line : {"Update=", "UpdateStart", "UpdateWeb=", "UpdateZip=", "DatCopy: "})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(DataUpdateTest, ProgramPackageEndToEnd)
{
    // A program package brings the new program and its texts but no data.
    Offer("win25.02.zip", Packages().programPackage);
    EXPECT_EQ(Update(), "");
    // The suffix for this package is "02", placed after the running folder's name.
    const std::string folder = base + "KALVO_26.1c02/";
    EXPECT_TRUE(IsCompleteVersionFolder(folder));
    EXPECT_EQ(ReadLauncherTarget(base + kLauncherName), "KALVO_26.1c02/");
    // The text table must load from the new folder at least as well as FirstSuccess. The lookup
    // that follows then reads the version of the new program.
    ASSERT_GE(LoadTextTable(UiTexts, folder + "qevw.ces"), TextTableResult::FirstSuccess);
    EXPECT_EQ(LookupText(UiTexts, "Uvod", "Ver"), "25.02") << "the new program's texts";
    EXPECT_EQ(ReadBytes(folder + "kl.dat"), ReadBytes(running + "kl.dat"))
        << "the data came from the running folder";
    EXPECT_EQ(ReadBytes(folder + "MOJE.SGN"), ReadBytes(running + "MOJE.SGN"));

    // The launcher only goes forward: an update from an older folder keeps it.
    ProgramStart().ProgramFolder = base + "KALVO_26.1b/";
    // CopyFlat fills the older folder from the running folder so that it can act as a source.
    CopyFlat(running, base + "KALVO_26.1b/");
    const std::string before = ReadBytes(base + kLauncherName);
    EXPECT_EQ(Update(), "");
    EXPECT_TRUE(IsCompleteVersionFolder(base + "KALVO_26.1b02/"));
    // The update from KALVO_26.1b yields KALVO_26.1b02. That name is behind KALVO_26.1c02, so the
    // launcher bytes stay exactly as they were.
    EXPECT_EQ(ReadBytes(base + kLauncherName), before);
    EXPECT_NE(RunLogText().find("Launcher kept"), std::string::npos);
}

// Each case sets up one way to fail. It then checks the beginning and end of the message, that the
// launcher is untouched, and whether an unfinished folder with its log was left.
TEST_F(DataUpdateTest, EachFailureHasItsMessageAndLeavesTheLauncher)
{
    const std::string good = Packages().dataPackage;
    const std::string folder = base + "KALVO_26.1c3a/";
    // The address as built (the update server is then asked over plain http).
    const std::string url = "https://" + server.Address() + "/files/kalvo263a.zip";
    std::string flipped = good;
    // XOR with 0x5A always changes the byte, so the middle of the package is damaged while its
    // length stays the same.
    flipped[flipped.size() / 2] ^= 0x5A;
    // The manifest line for kl.dat gets a "1" inserted after the first comma that follows it, so a
    // field such as ",123" becomes ",1123". The archive stays valid, but the manifest no longer
    // matches the unpacked file.
    const std::string manifestDiff = Repacked(good, "kalvo.kvo", [](std::string& kvo) {
        const size_t at = kvo.find("\nkl.dat=");
        const size_t comma = kvo.find(',', at);
        kvo.insert(comma + 1, "1");
    });
    // The disk-full file system fails at the write step with ENOSPC once 4096 bytes have been
    // written, so the unpacking starts and then stops part-way.
    test_support::FailingFileSystem full;
    full.failAt = test_support::FailingFileSystem::Step::Write;
    full.error = ENOSPC;
    full.failAfterBytes = 4096;
    full.sync = false;

    // The unpacking runs out of memory where the disk above runs full.
    struct MemoryGone : test_support::FailingFileSystem {
        int Write(int fd, const char* data, size_t size) override
        {
            if (bytesWritten + size > failAfterBytes)
                throw std::bad_alloc();
            return FailingFileSystem::Write(fd, data, size);
        }
    } memory;
    memory.failAfterBytes = 4096;
    memory.sync = false;

    // A case with an empty reason always passes the end check, because every message ends with the
    // empty string. The ops default to the real file system.
    struct Case {
        std::string name;
        std::function<void()> prepare;
        std::string message; // the expected message's beginning
        bool folderWithLog;
        FileSystemOps* ops = &RealFileSystem();
        std::string reason = {}; // and its end: why, in the program's words
    };
    // The cases run in order and share the fixture. They depend on the reset at the top of the
    // loop, since several cases change the roots, the online state or the server.
    const std::vector<Case> cases = {
        {"offline",
         [this, &good] {
             Offer("kalvo263a.zip", good);
             // With online at 0, the update stops before anything is made, so no folder or log is
             // expected.
             online = 0;
         },
         Ui("Inst", "none"), false},
        {"404",
         [this, &good] {
             Offer("kalvo263a.zip", good);
             // The server answers 404 for the package path only. The message ends with the address
             // and that status.
             server.SetError("/files/kalvo263a.zip", 404);
         },
         Ui("Chyba", "WebCopy") + url + " 404", true},
        {"body cut",
         [this, &good] {
             Offer("kalvo263a.zip", good);
             // The server sends half the body and then cuts the connection. The message ends with
             // the code shown here.
             server.SetCut("/files/kalvo263a.zip", good, good.size() / 2);
         },
         Ui("Chyba", "WebCopy") + url + " 12030", true},
        {"one byte short",
         [this, &good] {
             // The list announces the full size but the server has one byte less. For a 1000-byte
             // package, the message ends "kalvo263a.zip 1000 999".
             Offer("kalvo263a.zip", good.substr(0, good.size() - 1), static_cast<int64_t>(good.size()));
         },
         Ui("Chyby", "WebSize") + "kalvo263a.zip " + std::to_string(good.size()) + " " +
             std::to_string(good.size() - 1),
         true},
        {"flipped byte", [this, &flipped] { Offer("kalvo263a.zip", flipped); }, Ui("Inst", "kvoDat") + ": ",
         true, &RealFileSystem(), Ui("Duvod", "ZipVadny")},
        {"manifest size", [this, &manifestDiff] { Offer("kalvo263a.zip", manifestDiff); },
         Ui("Inst", "kvoDat"), true},
        {"disk full", [this, &good] { Offer("kalvo263a.zip", good); }, Ui("Inst", "kvoDat") + ": ", true,
         &full, ": " + Ui("Duvod", "Plno")},
        {"out of memory", [this, &good] { Offer("kalvo263a.zip", good); }, Ui("Inst", "kvoDat") + ": ", true,
         &memory, " " + Ui("Duvod", "Pamet")},
        {"complete target, damaged",
         [this, &good, &folder] {
             // The target folder exists before the update and is shortened by one byte in kl.dat.
             // The update finds the folder, tests it, and must reject it.
             Offer("kalvo263a.zip", good);
             CopyFlat(running, folder);
             const std::string kl = ReadBytes(folder + "kl.dat");
             WriteBytes(folder + "kl.dat", kl.substr(0, kl.size() - 1));
         },
         Ui("Inst", "kvoDat"), true},
        {"no base",
         [this, &good] {
             Offer("kalvo263a.zip", good);
             // Without a shared root there is nowhere to make a version folder. The message names
             // the running folder.
             ProgramStart().SharedRoot.clear();
         },
         Ui("Chyby", "WrPath") + ": " + running, false},
        {"hostile name", [this, &good] { Offer("../kalvo263a.zip", good); },
         Ui("Chyby", "WrPath") + ": " + running, false},
        {"not a version folder",
         [this, &good] {
             Offer("kalvo263a.zip", good);
             // A program folder whose name is not a version folder name cannot be used as a
             // source. The message names that folder.
             ProgramStart().ProgramFolder = base + "Program/";
         },
         Ui("Chyby", "WrPath") + ": " + base + "Program/", false},
        // The message is display text: a path in it is in the letters the
        // box and the status line show.
        {"not a version folder, in letters",
         [this, &good] {
             Offer("kalvo263a.zip", good);
             // The folder name has non-ASCII letters. The expected message carries the path
             // converted to Cp1250, the same text the message box and status line show.
             ProgramStart().ProgramFolder = base + "Program \u00fa\u010dt\u00e1rny/";
         },
         Ui("Chyby", "WrPath") + ": " +
             QStringToCp1250(QString::fromStdString(base + "Program \u00fa\u010dt\u00e1rny/")),
         false},
    };
    // Every case starts from no target folder, no download folder, online 2 and the default roots.
    // The reset must come before prepare, because prepare changes some of these.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QString::fromStdString(folder)).removeRecursively();
        QDir(QString::fromStdString(download)).removeRecursively();
        online = 2;
        ProgramStart().SharedRoot = base;
        ProgramStart().ProgramFolder = running;
        c.prepare();
        const std::string message = Update(*c.ops);
        // rfind with position 0 only matches at the start, so this checks that the message begins
        // with the expected text.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        // The size check comes first, because without it the size_t subtraction below would wrap
        // around for a message shorter than the reason.
        EXPECT_TRUE(message.size() >= c.reason.size() &&
                    message.compare(message.size() - c.reason.size(), c.reason.size(), c.reason) == 0)
            << message;
        // launcherBytes is the fixture's launcher. No failure may rewrite it.
        EXPECT_EQ(ReadBytes(base + kLauncherName), launcherBytes);
        EXPECT_EQ(FileExists(folder + kInstallerLogName), c.folderWithLog);
        // The damaged folder is marked unfinished by its log, holding the test result, but its
        // files stay until the next try empties it.
        if (c.name == "complete target, damaged") {
            EXPECT_EQ(ReadBytes(folder + "kl.dat").size(), ReadBytes(running + "kl.dat").size() - 1)
                << "marked unfinished, emptied only by the next try";
            EXPECT_NE(ReadBytes(folder + kInstallerLogName).find("FastTest:"), std::string::npos);
        }
        if (c.folderWithLog) {
            EXPECT_NE(ReadBytes(folder + kInstallerLogName).find("start update"), std::string::npos);
        }
        if (c.name == "one byte short") {
            // The short body must not stay in the download folder as if it were a finished
            // package.
            EXPECT_FALSE(FileExists(download + "kalvo263a.zip")) << "a short download leaves no file";
        }
        // Whatever the failure, the target folder must not look complete, or a later update would
        // take it without downloading.
        EXPECT_FALSE(IsCompleteVersionFolder(folder));
    }
    // An unfinished try is emptied and done again.
    ProgramStart().ProgramFolder = running;
    Offer("kalvo263a.zip", good);
    EXPECT_EQ(Update(), "");
    EXPECT_TRUE(IsCompleteVersionFolder(folder));
}

// A folder that an interrupted update left complete is tested again, filled with user files that
// appeared since, and named by the launcher, without downloading again.
TEST_F(DataUpdateTest, AFolderLeftCompleteIsTestedAgainAndNamedOnlyForward)
{
    Offer("kalvo263a.zip", Packages().dataPackage);
    ASSERT_EQ(Update(), "");
    const std::string folder = base + "KALVO_26.1c3a/";
    // Counts only requests for the package itself, so requests for the list do not count as
    // downloads.
    const auto packageRequests = [this] {
        const std::vector<std::string> t = Targets();
        return std::count(t.begin(), t.end(), "/files/kalvo263a.zip");
    };
    // The count after the first, full update is the baseline for the next update.
    const auto requests = packageRequests();

    // Ended between the folder's log and the launcher; meanwhile the user
    // made a sign list and got a photo in the running folder.
    ASSERT_EQ(WriteLauncher(base, "KALVO_26.1c", QuickFileSystem()), 0);
    WriteBytes(running + "NOVY.SGN", std::string("\x05\x00", 2));
    WriteBytes(running + "photos/0000113.png", "a photo");
    // The run log is cleared, so the UpdateComplete line found later comes from this update only.
    ClearRunLog();
    EXPECT_EQ(Update(), "");
    EXPECT_EQ(ReadLauncherTarget(base + kLauncherName), "KALVO_26.1c3a/");
    EXPECT_EQ(ReadBytes(folder + "NOVY.SGN"), ReadBytes(running + "NOVY.SGN"));
    EXPECT_EQ(ReadBytes(folder + "photos/0000113.png"), "a photo");
    EXPECT_EQ(packageRequests(), requests) << "nothing downloaded again";
    EXPECT_NE(RunLogText().find("UpdateComplete=" + folder), std::string::npos);

    // A launcher that names a later folder stays.
    ASSERT_EQ(WriteLauncher(base, "KALVO_26.1d", QuickFileSystem()), 0);
    const std::string later = ReadBytes(base + kLauncherName);
    EXPECT_EQ(Update(), "");
    EXPECT_EQ(ReadBytes(base + kLauncherName), later);

    // The launcher's own folder, damaged: the failure is told, and the
    // folder the launcher names is never marked unfinished.
    ASSERT_EQ(WriteLauncher(base, "KALVO_26.1c3a", QuickFileSystem()), 0);
    const std::string kl = ReadBytes(folder + "kl.dat");
    WriteBytes(folder + "kl.dat", kl.substr(0, kl.size() - 1));
    EXPECT_EQ(Update(), Ui("Inst", "kvoDat"));
    EXPECT_FALSE(FileExists(folder + kInstallerLogName));
    EXPECT_EQ(ReadLauncherTarget(base + kLauncherName), "KALVO_26.1c3a/");
}

// Notes written in the old version after the update copied them reach the
// new version at its start, as long as its own copies are the update's;
// a note the new version's user changed is never overwritten.
TEST_F(DataUpdateTest, NotesWrittenAfterTheCopyReachTheNewVersionUnlessItChangedItsOwn)
{
    // These are the note texts the old version writes after the copy. The NOTES.PNT replacement is
    // 8 bytes, like the copied one.
    const std::string later(256, 'L'), laterPnt("\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF", 8);
    const std::string mine(256, 'M');
    // between runs after CopyDataFiles and before RefreshCarriedNotes. The other fields give the
    // expected NOTES.NOT and NOTES.PNT in the target, and whether the record file survives the
    // refresh.
    struct Case {
        const char* name;
        std::function<void(const std::string& target)> between; // after the copy, before the start
        std::string notAfter;                                   // the new folder's NOTES.NOT then
        std::string pntAfter;
        bool recordStays;
    };
    // These match the NOTES files that SetUp writes, which are what CopyDataFiles puts into the
    // target.
    const std::string copied(256, 'n'), copiedPnt(8, '\xFF');
    const Case cases[] = {
        {"the old version wrote a note",
         [&](const std::string&) {
             WriteBytes(running + "NOTES.NOT", later);
             WriteBytes(running + "NOTES.PNT", laterPnt);
         },
         later, laterPnt, true},
        {"the new version's user wrote one too",
         [&](const std::string& t) {
             WriteBytes(running + "NOTES.NOT", later);
             WriteBytes(t + "NOTES.NOT", mine);
         },
         mine, copiedPnt, false},
        {"a note is being saved in the old folder",
         [&](const std::string&) {
             WriteBytes(running + "NOTES.NOT", later);
             WriteBytes(running + "NOTES.SMF", "Edit is in progress");
         },
         copied, copiedPnt, true},
        {"an earlier refresh ended half-way",
         [&](const std::string& t) {
             WriteBytes(running + "NOTES.NOT", later);
             WriteBytes(running + "NOTES.PNT", laterPnt);
             WriteBytes(t + "NOTES.NOT", later);
         },
         later, laterPnt, true},
        {"nothing changed", [](const std::string&) {}, copied, copiedPnt, true},
    };
    // n numbers the targets new1, new2 and so on, so every case copies into a fresh folder. The
    // last check below relies on new1.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The running notes are reset every time, because cases overwrite them.
        WriteBytes(running + "NOTES.NOT", copied);
        WriteBytes(running + "NOTES.PNT", copiedPnt);
        QFile::remove(QString::fromStdString(running + "NOTES.SMF"));
        const std::string target = root + "new" + std::to_string(++n) + "/";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(target)));
        // CopyDataFiles returns an empty string on success and leaves the copied note in the
        // target. That note is what each refresh compares against.
        ASSERT_EQ(CopyDataFiles(running, target), "");
        ASSERT_EQ(ReadBytes(target + "NOTES.NOT"), copied);
        c.between(target);
        EXPECT_EQ(RefreshCarriedNotes(target), "");
        EXPECT_EQ(ReadBytes(target + "NOTES.NOT"), c.notAfter);
        EXPECT_EQ(ReadBytes(target + "NOTES.PNT"), c.pntAfter);
        EXPECT_EQ(FileExists(target + kCarriedNotesName), c.recordStays);
        // A later change in the old folder reaches a folder that still
        // holds the update's copies, and only such a one.
        QFile::remove(QString::fromStdString(running + "NOTES.SMF"));
        const std::string last(512, 'Z');
        WriteBytes(running + "NOTES.NOT", last);
        EXPECT_EQ(RefreshCarriedNotes(target), "");
        // A target whose record stayed takes the new 512-byte note. A target where the user
        // changed the note keeps what it had after the first refresh.
        EXPECT_EQ(ReadBytes(target + "NOTES.NOT"), c.recordStays ? last : c.notAfter);
    }
    QFile::remove(QString::fromStdString(running + "NOTES.SMF"));
    // The record speaks of its own folder: a program copy out of it leaves
    // it behind.
    const std::string next = root + "next/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(next)));
    ASSERT_TRUE(FileExists(root + "new1/" + kCarriedNotesName));
    EXPECT_EQ(CopyProgramFiles(root + "new1/", next), "");
    EXPECT_FALSE(FileExists(next + kCarriedNotesName));
}

// Media files from the running folder are added to the new folder without replacing a package
// file. A differently cased media folder in the target is used as it stands.
TEST_F(DataUpdateTest, PicturesAndPhotosComeAlongWithoutReplacingThePackages)
{
    const std::string target = root + "new/";
    WriteBytes(running + "photos/0000113.png", "old photo");
    WriteBytes(running + "photos/0000129.png", "second photo");
    WriteBytes(running + "pictures/LET_PICT/a/amlo1.png", "nested");
    // The relative link inside the pictures folder must arrive as a link, not as a copy of its
    // file.
    ASSERT_EQ(::symlink("amlo1.png", (running + "pictures/LET_PICT/a/same.png").c_str()), 0);
    // The new folder has its own photo, in a folder of another letter case,
    // and a file where the pictures folder would go.
    WriteBytes(target + "Photos/0000113.png", "the package's photo");
    struct Case {
        std::string path;
        // An empty string in bytes means the file must not exist at that path.
        std::string bytes; // empty: must not exist
    };
    EXPECT_EQ(CopyDataFiles(running, target), "");
    const Case cases[] = {
        {"Photos/0000113.png", "the package's photo"},
        {"Photos/0000129.png", "second photo"},
        {"photos/0000129.png", ""},
        {"pictures/LET_PICT/a/amlo1.png", "nested"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.bytes.empty())
            EXPECT_FALSE(FileExists(target + c.path));
        else
            EXPECT_EQ(ReadBytes(target + c.path), c.bytes);
    }
    EXPECT_TRUE(IsSymbolicLink(target + "pictures/LET_PICT/a/same.png"));
    // symLinkTarget gives an absolute path. A target inside the new folder shows that the relative
    // link now resolves to the carried amlo1.png.
    EXPECT_EQ(
        QFile::symLinkTarget(QString::fromStdString(target + "pictures/LET_PICT/a/same.png")).toStdString(),
        target + "pictures/LET_PICT/a/amlo1.png");

    // A file of the package where a media folder would go stays.
    const std::string other = root + "other/";
    // A plain file named like the pictures folder blocks only that folder. The photos still come
    // along.
    WriteBytes(other + "pictures", "a file");
    EXPECT_EQ(CopyDataFiles(running, other), "");
    EXPECT_EQ(ReadBytes(other + "pictures"), "a file");
    EXPECT_EQ(ReadBytes(other + "photos/0000113.png"), "old photo");
}

// Run as a child by the tests below: an update in this process, ended at a
// step, or slow.
TEST(UpdateChildProcess, RunsAnUpdate)
{
    // Without the environment that Child sets, this test skips, so a normal run of all tests does
    // nothing here.
    const char* base = std::getenv("QEVW_UPDATE_CHILD_BASE");
    if (!base)
        GTEST_SKIP() << "run by DataUpdateTest.InterruptedAtEachStep and TwoProgramsAtOnce";
    // stop is static because the captureless lambda and the local struct below cannot use an
    // automatic variable of this function.
    static std::string stop = std::getenv("QEVW_UPDATE_CHILD_STOP");
    ProgramStart().SharedRoot = base;
    // The child runs the update from KALVO_26.1c under the parent's base folder, the same folder
    // the parent's launcher is reset to.
    ProgramStart().ProgramFolder = std::string(base) + "KALVO_26.1c/";
    ASSERT_GE(LoadTextTable(UiTexts, std::string(QEVW_PROGRAM_DIR) + "/qevw.ces"),
              TextTableResult::FirstSuccess);
    const std::string server = std::getenv("QEVW_UPDATE_CHILD_SERVER");
    ReplaceEndpoints(Endpoints{server, server, server, "127.0.0.1", server, server});
    SetDownloadFolderOverride(std::getenv("QEVW_UPDATE_CHILD_DOWNLOAD"));
    // The settings file is kalvo.ini one level above base.
    Config().SetPaths(std::string(base) + "../kalvo.ini", "");
    UpdateServices hooks;
    hooks.isOnline = [] { return 2; };
    SetUpdateServices(hooks);
    // The listed size comes from the parent, which passes the data package's length.
    UpdateShared().SetChosenPackage("kalvo263a.zip", std::atoll(std::getenv("QEVW_UPDATE_CHILD_SIZE")));
    // Each named step calls this hook. At the chosen step, _Exit(9) ends the process at once,
    // without destructors or atexit handlers, much as a kill would.
    SetUpdateStepHook([](std::string_view step) {
        if (step == stop)
            std::_Exit(9);
    });
    // Killed between the launcher's temporary file and its rename.
    struct DyingRename : FileSystemOps {
        // Dies just before the rename whose destination ends in the launcher name, which leaves
        // the launcher's temporary file in place. Every other rename goes to the base
        // FileSystemOps.
        int Rename(const std::string& from, const std::string& to) override
        {
            if (stop == "rename" && to.size() >= 7 && to.substr(to.size() - 7) == kLauncherName)
                std::_Exit(9);
            return FileSystemOps::Rename(from, to);
        }
    } ops;
    std::string message;
    updates::RunDataUpdate(message, ops);
    // The parent looks for "message: " followed by an empty message, which is how a successful
    // update shows in the child's output.
    std::printf("message: %s\n", message.c_str());
    // Reaching this line with a real step name means the update never got to that step.
    EXPECT_TRUE(stop.empty() || stop == "none") << "not ended at " << stop;
}

class DataUpdateProcessTest : public DataUpdateTest {
protected:
    // Returns a started process that the caller owns. It runs this same test binary, filtered to
    // the child test, with the fixture's folders, the server address, the stop step and the
    // package size in its environment. MergedChannels puts the child's stderr and stdout into one
    // stream for readAll.
    QProcess* Child(const std::string& stop)
    {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QEVW_UPDATE_CHILD_BASE", QString::fromStdString(base));
        env.insert("QEVW_UPDATE_CHILD_STOP", QString::fromStdString(stop));
        env.insert("QEVW_UPDATE_CHILD_SERVER", QString::fromStdString(server.Address()));
        env.insert("QEVW_UPDATE_CHILD_DOWNLOAD", QString::fromStdString(download));
        env.insert("QEVW_UPDATE_CHILD_SIZE", QString::number(Packages().dataPackage.size()));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QString::fromStdString(ExecutablePath()),
                 {"--gtest_filter=UpdateChildProcess.RunsAnUpdate"});
        return p;
    }
};

// Kills a child update at each named step in turn. It then checks that the launcher still starts a
// complete folder and that one more update finishes the job.
TEST_F(DataUpdateProcessTest, InterruptedAtEachStep)
{
    Offer("kalvo263a.zip", Packages().dataPackage);
    const std::string folder = base + "KALVO_26.1c3a/";
    for (const std::string stop :
         {"folder", "log", "download", "unzip", "copy", "test", "done", "launcher", "rename"}) {
        SCOPED_TRACE(stop);
        // Each round starts from no target folder and a launcher naming KALVO_26.1c, so the rounds
        // do not see each other's results.
        QDir(QString::fromStdString(folder)).removeRecursively();
        ASSERT_EQ(WriteLauncher(base, "KALVO_26.1c", QuickFileSystem()), 0);
        std::unique_ptr<QProcess> child(Child(stop));
        ASSERT_TRUE(child->waitForFinished(60000));
        // Exit code 9 shows the child stopped at the step and did not run to the end.
        EXPECT_EQ(child->exitCode(), 9) << child->readAll().toStdString();
        // The launcher names a complete folder, and that folder starts.
        const std::string target = ReadLauncherTarget(base + kLauncherName);
        ASSERT_FALSE(target.empty());
        EXPECT_TRUE(IsCompleteVersionFolder(base + target));
        // The launcher itself is run with one argument and must exit with 0.
        EXPECT_EQ(updatetest::Run(base + kLauncherName, {"x"}), 0);
        // A folder left on the way is unfinished, or complete.
        if (FolderExists(folder)) {
            // A folder left behind must be unfinished, shown by its log, or complete, or empty. A
            // folder that is none of these would be taken for something it is not.
            EXPECT_TRUE(FileExists(folder + kInstallerLogName) || IsCompleteVersionFolder(folder) ||
                        ListFolder(folder).empty());
        }
        // The next try finishes the update; a folder left complete is
        // tested and named, not downloaded again.
        const bool complete = IsCompleteVersionFolder(folder);
        const auto downloads = [this] {
            const std::vector<std::string> t = Targets();
            return std::count(t.begin(), t.end(), "/files/kalvo263a.zip");
        };
        const auto before = downloads();
        EXPECT_EQ(Update(), "");
        EXPECT_EQ(ReadLauncherTarget(base + kLauncherName), "KALVO_26.1c3a/");
        EXPECT_TRUE(IsCompleteVersionFolder(folder));
        // A complete folder is tested and named with no download. Otherwise the package is fetched
        // exactly once.
        EXPECT_EQ(downloads() - before, complete ? 0 : 1);
    }
}

// A second update, started while one is running, gives up with the eWTime message. The first
// update still succeeds, first between two threads of this process, then between this process and
// a child.
TEST_F(DataUpdateProcessTest, TwoAtOnceOneRunsTheOtherWaits)
{
    // Two threads of one program.
    server.SetSlow("/files/kalvo263a.zip", Packages().dataPackage, 800);
    UpdateShared().SetChosenPackage("kalvo263a.zip", static_cast<int64_t>(Packages().dataPackage.size()));
    server.SetBody("/files/list.txt",
                   "kalvo263a.zip," + std::to_string(Packages().dataPackage.size()) + "\r\n");
    std::string first = "not run";
    std::thread a([&first] { updates::RunDataUpdate(first); });
    // Waits up to 1000 times 5 milliseconds for the first thread's first request, so the second
    // update surely starts after the first has begun.
    for (int i = 0; i < 1000 && Targets().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Update(), Ui("Chyby", "eWTime"));
    a.join();
    EXPECT_EQ(first, "");

    // Two programs.
    QDir(QString::fromStdString(base + "KALVO_26.1c3a")).removeRecursively();
    ASSERT_EQ(WriteLauncher(base, "KALVO_26.1c", QuickFileSystem()), 0);
    const size_t requests = Targets().size();
    std::unique_ptr<QProcess> child(Child("none"));
    // Waits up to 2000 times 5 milliseconds for the child to make its first request.
    for (int i = 0; i < 2000 && Targets().size() == requests; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Update(), Ui("Chyby", "eWTime"));
    ASSERT_TRUE(child->waitForFinished(60000));
    // The child printed an empty message, which means its update succeeded while this process's
    // update was refused.
    EXPECT_NE(child->readAll().toStdString().find("message: \n"), std::string::npos);
    EXPECT_TRUE(IsCompleteVersionFolder(base + "KALVO_26.1c3a/"));
}

// Run as a child: installer mode held until standard input ends.
TEST(InstallerChildProcess, HoldsInstallerMode)
{
    // Without the folder variable, the child test skips, as in a normal run.
    const char* folder = std::getenv("QEVW_INSTALLER_CHILD_FOLDER");
    if (!folder)
        GTEST_SKIP() << "run by DataUpdateProcessTest.SecondInstallerModeIsRefused";
    ProgramStart().SharedRoot = std::getenv("QEVW_INSTALLER_CHILD_BASE");
    ProgramStart().ProgramFolder = folder;
    ASSERT_GE(LoadTextTable(UiTexts, std::string(QEVW_PROGRAM_DIR) + "/qevw.ces"),
              TextTableResult::FirstSuccess);
    // Installer mode is taken here and held until the loop below ends.
    ASSERT_TRUE(updates::StartInstallerMode());
    // "held" is flushed at once, because stdout into a pipe is buffered and the parent waits for
    // this line.
    std::printf("held\n");
    std::fflush(stdout);
    char c;
    // Reads standard input until it ends. The parent ends it with closeWriteChannel.
    while (std::fread(&c, 1, 1, stdin) == 1) {
    }
}

TEST_F(DataUpdateProcessTest, SecondInstallerModeIsRefused)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QEVW_INSTALLER_CHILD_FOLDER", QString::fromStdString(running));
    env.insert("QEVW_INSTALLER_CHILD_BASE", QString::fromStdString(base));
    child.setProcessEnvironment(env);
    child.start(QString::fromStdString(ExecutablePath()),
                {"--gtest_filter=InstallerChildProcess.HoldsInstallerMode"});
    std::string out;
    // Reads the child's output until "held" appears. Each wait gives up after 30 seconds without
    // new output.
    while (out.find("held\n") == std::string::npos && child.waitForReadyRead(30000))
        out += child.readAll().toStdString();
    ASSERT_NE(out.find("held\n"), std::string::npos) << out;
    const std::string log = ReadBytes(running + kInstallerLogName);
    // The child's installer mode writes the installer log in the running folder, and the log must
    // begin with this header line.
    EXPECT_EQ(log.rfind(" =====  process instal\r\n", 0), 0u) << log;

    // The sink records the message that the refused second start shows, instead of displaying it.
    RecordingMessageSink sink;
    ScopedMessageSink scoped(&sink);
    EXPECT_FALSE(updates::StartInstallerMode());
    ASSERT_EQ(sink.Requests().size(), 1u);
    // The recorded text is converted back to Cp1250 to compare it with the text from the table.
    EXPECT_EQ(QStringToCp1250(sink.Requests()[0].text), Ui("Chyby", "InstLog"));
    // Ending the child's input ends its read loop, so the child exits and its installer mode ends.
    child.closeWriteChannel();
    ASSERT_TRUE(child.waitForFinished(30000));
    // A data update waits for no installer mode that has ended.
    UpdateLockHold hold;
    // With the holder gone, the update lock is taken at once with a wait of 0.
    EXPECT_TRUE(hold.Take(base, 0));
}

// Program starts go to a RecordingShell instead of running, and the previous shell is restored
// after each test. The server lists a 5-byte data package, which LoadServerList reads in.
class ProgramUpdateTest : public DataUpdateTest {
protected:
    void SetUp() override
    {
        DataUpdateTest::SetUp();
        previous_ = SetShell(&shell);
        UpdateShared().SetChosenPackage("kalvo263a.zip", 5);
        server.SetBody("/files/list.txt", "kalvo263a.zip,5\r\n");
        // LoadServerList must run after the list is set, or the update would not know the package.
        updates::LoadServerList();
    }
    void TearDown() override
    {
        SetShell(previous_);
        DataUpdateTest::TearDown();
    }

    RecordingShell shell;
    ShellOps* previous_ = nullptr;
};

TEST_F(ProgramUpdateTest, TheNewCopyStartsInInstallerMode)
{
    WriteBytes(running + "pictures/u/ursus1.png", "a picture");
    std::string message = "not run";
    // Installs a program copy into a new folder and starts it through the shell in installer mode.
    InstallProgramPackage(message);
    EXPECT_EQ(message, "");
    const std::string folder = base + "KALVO_26.3a/";
    EXPECT_EQ(ReadBytes(folder + "qevw"), StubProgram()) << "the running program, no package being newer";
    // No data files are copied. The installer run of the new copy brings them with the package.
    EXPECT_FALSE(FileExists(folder + "kl.dat")) << "the data come with the package, in installer mode";
    EXPECT_EQ(ReadBytes(folder + "pictures/u/ursus1.png"), "a picture") << "which brings no pictures";
    const std::string log = ReadBytes(folder + kInstallerLogName);
    // The log in the new folder starts with "start instal" and stays there for the new copy, which
    // names the folder on a Best= line.
    EXPECT_EQ(log.rfind("start instal\r\n", 0), 0u) << "the log stays for the new copy";
    EXPECT_NE(log.find("Best=" + folder), std::string::npos);
    EXPECT_EQ(UpdateStatusText().Get(), Ui("Inst", "staR"));
    // Exactly one start is recorded: the new folder's program, with a /y= argument and /q=inst.
    ASSERT_EQ(shell.Calls().size(), 1u);
    EXPECT_EQ(shell.Calls()[0].target.toStdString(), folder + "qevw");
    ASSERT_EQ(shell.Calls()[0].arguments.size(), 2);
    EXPECT_TRUE(shell.Calls()[0].arguments[0].startsWith("/y="));
    EXPECT_EQ(shell.Calls()[0].arguments[1], "/q=inst");
    // The launcher is not switched, since that waits for the installer run of the new copy.
    EXPECT_EQ(ReadBytes(base + kLauncherName), launcherBytes) << "the launcher waits for the installer";
}

TEST_F(ProgramUpdateTest, NewerProgramPackageAndFailures)
{
    // A newer program package comes down and unpacks into the new folder.
    Publish({{"kalvo263a.zip", "xxxxx"}, {"win25.02.zip", Packages().programPackage}});
    updates::LoadServerList();
    UpdateShared().SetChosenPackage("kalvo263a.zip", 5);
    std::string message = "not run";
    InstallProgramPackage(message);
    EXPECT_EQ(message, "");
    EXPECT_EQ(ReadBytes(base + "KALVO_26.3a/qevw"), StubProgram());
    EXPECT_TRUE(FileExists(base + "KALVO_26.3a/qevw.ces"));
    EXPECT_NE(RunLogText().find("UnZipExe "), std::string::npos);

    // The copy cannot start.
    QDir(QString::fromStdString(base + "KALVO_26.3a")).removeRecursively();
    // The shell now answers 5 for a start. The message then names the program path and that code,
    // and the log in the new folder records the same error.
    shell.SetAnswer(5);
    UpdateShared().SetChosenPackage("kalvo263a.zip", 5);
    InstallProgramPackage(message);
    EXPECT_EQ(message, Ui("Chyby", "Exec") + base + "KALVO_26.3a/qevw 5");
    EXPECT_NE(ReadBytes(base + "KALVO_26.3a/" + kInstallerLogName).find("error Exec 5\r\n"),
              std::string::npos);

    // The package of the running folder.
    ProgramStart().ProgramFolder = base + "KALVO_26.3a/";
    UpdateShared().SetChosenPackage("kalvo263a.zip", 5);
    InstallProgramPackage(message);
    EXPECT_EQ(message, "*** new = old -> stop ***");
}

TEST_F(ProgramUpdateTest, TheRealProgramStartsAsInstaller)
{
    // The running folder holds the real program and its texts.
    for (const char* f : {"qevw", "qevw_window.so", "qevw.ces", "qevw.ang"}) {
        QFile::remove(QString::fromStdString(running + f));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(std::string(QEVW_PROGRAM_DIR) + "/" + f),
                                QString::fromStdString(running + f)));
    }
    std::string message = "not run";
    InstallProgramPackage(message);
    ASSERT_EQ(message, "");
    ASSERT_EQ(shell.Calls().size(), 1u);
    const std::string folder = base + "KALVO_26.3a/";
    const size_t requests = Targets().size();

    // Started as the shell would start it.
    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("NODALCFG", QString::fromStdString(root + "copy.ini"));
    env.insert("QEVW_UPDATE_HOST", QString::fromStdString(server.Address()));
    env.insert("QEVW_UPDATE_FRAGMENT", "127.0.0.1");
    env.insert("TMPDIR", QString::fromStdString(root));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(root));
    copy.setProcessEnvironment(env);
    copy.start(shell.Calls()[0].target, shell.Calls()[0].arguments);
    std::string log;
    // Polls up to 300 times at 100 milliseconds for the installer header in the log and for a new
    // request at the server. The copy is then killed either way.
    for (int i = 0; i < 300; ++i) {
        log = ReadBytes(folder + kInstallerLogName);
        if (log.find(" =====  process instal") != std::string::npos && Targets().size() > requests)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    copy.kill();
    copy.waitForFinished(10000);
    EXPECT_NE(log.find(" =====  process instal\r\n"), std::string::npos) << log;
    ASSERT_GT(Targets().size(), requests);
    // The copy fetches the list first (its installer page then goes on to the
    // package).
    EXPECT_EQ(Targets()[requests], "/files/list.txt");
}

TEST_F(DataUpdateTest, StartPageNoticeOfADeclinedPackage)
{
    struct Case {
        const char* declined;
        const char* version;
        std::string status;
    };
    // A notice stays only when the declined version is newer than the running one. "25.02|x" under
    // 25.01 shows x. Under 25.02 the versions are equal, and under a later version the declined
    // one is older, so both clear it.
    const Case cases[] = {{"25.02|x", "25.01", "x"}, {"25.02|x", "25.02", ""}, {"25.01|x", "25.02", ""}};
    for (const Case& c : cases) {
        // The status text is cleared before each case, so a status left by the last case cannot
        // pass for this one.
        UpdateStatusText().Set("");
        UpdateShared().SetStartPageNotice(c.declined);
        // The main window's step 14, then the start page's notice.
        if (!NoticeIsNewer(c.declined, c.version))
            UpdateShared().SetStartPageNotice("");
        // Composes the status from whatever notice is left, as the start page would.
        ComposeStartPageNoticeNow();
        EXPECT_EQ(UpdateStatusText().Get(), c.status) << c.declined << " under " << c.version;
    }
}

// An unpacking the user stops names the entry it stopped at and says so in
// the program's words.
TEST_F(DataUpdateTest, AStoppedUnpackingSaysSoInTheProgramsWords)
{
    // The progress callback returns true to go on and false to stop. Returning index < 1 lets
    // entry 0 through and stops at entry 1.
    const std::string archive = base + "stop.zip";
    WriteBytes(archive, Packages().dataPackage);
    const std::string folder = base + "stopped/";
    QDir().mkpath(QString::fromStdString(folder));
    int calls = 0;
    const UnzipResult r =
        UnzipAll(archive, folder, RealFileSystem(), [&](int index, int, const std::string&) {
            ++calls;
            return index < 1;
        });
    // Two calls show the callback was asked again before the second entry and that the unpacking
    // stopped there. One written entry shows that only the first was unpacked.
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(r.Ok());
    EXPECT_FALSE(r.entry.empty());
    EXPECT_EQ(r.error, Ui("Duvod", "Zastavil"));
    // The stop reason must come from the text table. The assertion's message ties a text starting
    // with "!!" to a text that is not in the table.
    EXPECT_EQ(r.error.rfind("!!", 0), std::string::npos) << "the text is in the table";
    EXPECT_EQ(r.written.size(), 1u);
}
