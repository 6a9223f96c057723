// The start-up check: folder checks and their messages, the values it fixes,
// the one-shot web checks and the batch duplicity run with its exit codes and
// result file.

#include <gtest/gtest.h>

#include <QProcessEnvironment>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "datastore/db_table.h"
#include "datastore/kamenici.h"
#include "datastore/text_table.h"
#include "frame/hooks.h"
#include "frame/message_box.h"
#include "frame/start/prestart.h"
#include "platform/file_saver.h"
#include "platform/fs.h"
#include "platform/gui/shell.h"
#include "platform/message_sink.h"
#include "start_fixtures.h"
#include "tests/support/failing_file_system.h"
#include "tests/support/process_run.h"

using start_test::ReadText;
using start_test::StartFolders;
using start_test::WriteText;

namespace {

// The fixture gives each test a fresh folder tree, an environment read from vars, a sink that
// records every message request and, unless a test sets fs, a null file-system pointer; Run hands
// all of these to PreStartCheck.
class PreStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        start_test::EnsureApp();
        // NODALCFG and TEMP both point inside the temporary root, so the batch result file
        // qevw_rez.txt lands in root/temp and is removed with the tree.
        vars["NODALCFG"] = f.root + "nodal.cfg";
        vars["TEMP"] = f.root + "temp";
        // Given in lower case on purpose: FixesTheStartValues expects WorkstationName to come back
        // upper-cased as "ORDINACE".
        vars["COMPUTERNAME"] = "ordinace";
    }
    void TearDown() override
    {
        // Clearing the viewer services keeps a batch check registered by one test from answering
        // in the next, and the UI text table the start-up loaded is freed so the next test reads
        // it again.
        SetViewerServices({});
        FreeTextTable(UiTexts);
    }

    // The executable path is a folder plus "qevw", e.g. base/prog/qevw by default; passing program
    // lets a test start from another program folder.
    PreStartResult Run(std::vector<std::string> args, std::string program = {})
    {
        PreStartInput in;
        in.commandLine = ParseCommandLine(args);
        in.executablePath = (program.empty() ? f.program : program) + "qevw";
        // A name missing from vars reads as an empty string.
        in.environment = [this](const char* n) {
            auto it = vars.find(n);
            return it == vars.end() ? std::string() : it->second;
        };
        in.sink = &sink;
        // Stays null except in BatchResultThatCannotBeWrittenIsAFailure, which points it at a
        // FailingFileSystem before calling Run.
        in.fileSystem = fs;
        return PreStartCheck(in);
    }

    // The sink is never cleared between Runs in one test, so messages accumulate: the second Run's
    // message is Texts()[1], the third's Texts()[2].
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> t;
        for (const MessageRequest& r : sink.Requests())
            t.push_back(r.text.toStdString());
        return t;
    }

    // Uses vars.at, so TEMP must be set, which SetUp does.
    std::string ResultFile() const { return vars.at("TEMP") + "/qevw_rez.txt"; }

    StartFolders f;
    std::map<std::string, std::string> vars;
    RecordingMessageSink sink;
    FileSystemOps* fs = nullptr;
};

TEST_F(PreStart, FolderChecksRefuseWithTheirMessages)
{
    // The data folder does not exist.
    PreStartResult r = Run({"-d=" + f.root + "none"});
    EXPECT_FALSE(r.start);
    EXPECT_EQ(r.exitCode, ExitCode::Refused);
    ASSERT_EQ(Texts().size(), 1u);
    // The folder is reported with a slash appended to the "none" given on the command line.
    EXPECT_EQ(Texts()[0], "Fatal Error:  Folder  " + f.root + "none/  doesn't exist");

    // A folder without "kalvo.ces" and no launcher above it.
    const std::string bare = f.base + "bare/";
    // The slash form "/d=" is accepted like "-d="; the folder has kl.dat but no kalvo.ces.
    WriteText(bare + "kl.dat", "x");
    r = Run({"/d=" + bare});
    EXPECT_EQ(r.exitCode, ExitCode::Refused);
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[1], "Fatal Error:  " + bare + "  isn't folder with data for KALVO");

    // A program folder without "qevw.ces".
    const std::string prog = f.root + "prog2/";
    WriteText(prog + "readme", "");
    // With prog passed, the executable path is prog2/qevw, whose folder holds only a readme.
    r = Run({"-d=" + f.dataA}, prog);
    EXPECT_EQ(r.exitCode, ExitCode::Refused);
    ASSERT_EQ(Texts().size(), 3u);
    EXPECT_EQ(Texts()[2], "Fatal Error:  Missing qevw.ces in folder  " + prog);
    // This refusal is shown without an icon, unlike the error box of a one-shot check.
    EXPECT_EQ(sink.Requests()[2].icon, MessageIcon::None);
}

TEST_F(PreStart, LauncherAboveTheDataFolderReplacesTheTextTableTest)
{
    const std::string bare = f.base + "KALVO_26.1/";
    WriteText(bare + "kl.dat", "x");
    // The launcher in base/ names the data folder in its exec line; with it the folder is accepted
    // without kalvo.ces, and SharedRoot and LogFolder are taken from base/.
    WriteText(f.base + "Qevw.sh", "exec ./KALVO_26.1/qevw \"$@\"\n");
    const PreStartResult r = Run({"-d=" + bare});
    EXPECT_TRUE(r.start);
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(ProgramStart().SharedRoot, f.base);
    EXPECT_EQ(ProgramStart().LogFolder, f.base + "Logs/");
}

TEST_F(PreStart, FixesTheStartValues)
{
    // Upper-case "/D=" and a path without its trailing slash; DataDir() below gets the slash back.
    // "/Q=mkn" selects ProgramKind::Diagnoses.
    const PreStartResult r = Run({"/D=" + f.dataA.substr(0, f.dataA.size() - 1),
                                  "P\xC5\x99\xC3\xAD"
                                  "bram",
                                  "-a=0012345", "/Q=mkn"});
    ASSERT_TRUE(r.start);
    const StartValues& s = ProgramStart();
    EXPECT_EQ(DataDir(), f.dataA);
    EXPECT_EQ(s.ProgramFolder, f.program);
    EXPECT_EQ(s.SharedRoot, ""); // no launcher in base/
    EXPECT_EQ(s.ProgramType, ProgramKind::Diagnoses);
    // Only the plain argument counts as a positional; "-a=0012345" goes into Positionals as an
    // "a=" entry but not into the count.
    EXPECT_EQ(s.PositionalCount, 1);
    // Plain arguments in the data code page, then "a=" without a bar.
    EXPECT_EQ(s.Positionals, "|1=P\xA9\xA1"
                             "bram|a=0012345");
    // KamToWin converts the stored text from the data code page back to the Windows code page.
    EXPECT_EQ(KamToWin(GetOption("1", s.Positionals)), "P\xF8\xED"
                                                       "bram");
    EXPECT_EQ(s.WorkstationName, "ORDINACE");
}

TEST_F(PreStart, WithoutOptionDTheProgramFolderHoldsTheData)
{
    // Stamp 0x0100 makes the program folder a data folder; with no -d it is used as the data
    // folder, and with no /Q the kind is Normal.
    StartFolders::MakeDataFolder(f.program, 0x0100);
    const PreStartResult r = Run({});
    EXPECT_TRUE(r.start);
    EXPECT_EQ(DataDir(), f.program);
    EXPECT_EQ(ProgramStart().ProgramType, ProgramKind::Normal);
}

TEST_F(PreStart, UnusableCommandLineIsRefused)
{
    // A 256-character argument makes the whole command line unusable.
    const std::string arg(256, 'x');
    const PreStartResult r = Run({"-d=" + f.dataA, arg});
    EXPECT_EQ(r.exitCode, ExitCode::Refused);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], "Fatal Error:  Unusable command line:  " + arg);
}

TEST_F(PreStart, OneShotOpensTheCheckPageWithTheValue)
{
    // The recording shell collects open requests in place of launching anything, and ScopedShell
    // keeps it installed for this test only.
    RecordingShell shell;
    ScopedShell scoped(&shell);
    // The value is shown as display text and percent-encoded as UTF-8.
    const PreStartResult r = Run({"/q=idup", "0012345,P\xC5\x99\xC3\xAD"
                                             "bram"});
    EXPECT_FALSE(r.start);
    // A one-shot check never starts the program; a successful open ends with ExitCode::Normal.
    EXPECT_EQ(r.exitCode, ExitCode::Normal);
    ASSERT_EQ(shell.Calls().size(), 1u);
    EXPECT_TRUE(shell.Calls()[0].url);
    EXPECT_EQ(shell.Calls()[0].target.toStdString(),
              "https://check.example/dup/?list=0012345%2CP%C5%99%C3%ADbram");
    EXPECT_TRUE(Texts().empty());

    // "kik" has a bare address: its "!" second text adds no query.
    Run({"/q=ikik", "x"});
    ASSERT_EQ(shell.Calls().size(), 2u);
    // The value is appended straight to the address, with nothing added between.
    EXPECT_EQ(shell.Calls()[1].target.toStdString(), "https://check.example/kik/x");
}

TEST_F(PreStart, OneShotWithoutAnAddressOrABrowserFails)
{
    RecordingShell shell;
    ScopedShell scoped(&shell);
    // "kid" has no address: its "!! " text is never opened.
    PreStartResult r = Run({"/q=ikid", "x"});
    EXPECT_EQ(r.exitCode, ExitCode::Refused);
    EXPECT_TRUE(shell.Calls().empty());
    ASSERT_EQ(Texts().size(), 1u);
    // The trailing space comes from the \x20 that ends the NoBrowser text in the fixture's UI
    // source.
    EXPECT_EQ(Texts()[0], "Stránku nelze otevřít, chyba ");
    EXPECT_EQ(sink.Requests()[0].icon, MessageIcon::Error);

    // The first Run made no shell call, so this Run's refused open is the only call recorded.
    shell.SetAnswer(ShellResult::NoAssociation);
    r = Run({"/q=idup", "x"});
    EXPECT_EQ(r.exitCode, ExitCode::Refused);
    EXPECT_EQ(shell.Calls().size(), 1u);
}

TEST_F(PreStart, OneShotWithAnUnreadableTextTable)
{
    RecordingShell shell;
    ScopedShell scoped(&shell);
    // Overwriting qevw.ces with two bytes makes the UI text table unreadable before any address is
    // looked up.
    WriteText(f.program + "qevw.ces", "M6"); // shorter than a header
    const PreStartResult r = Run({"/q=idup", "x"});
    EXPECT_EQ(r.exitCode, ExitCode::Refused);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], "Unable to read \"" + f.program + "qevw.ces\":3");
    EXPECT_TRUE(shell.Calls().empty());
}

// --- The batch run, in process with registered checks ----------------------

struct BatchCase {
    // The outcome the registered check returns, the exit code the run must give and the exact
    // result file text expected.
    BatchDuplicityResult::Kind kind;
    int exitCode;
    const char* file; // nullptr: no file
};

TEST_F(PreStart, BatchOutcomesGiveTheirExitCodeAndFile)
{
    // Findings gives 1 with alert true, NoFindings 0 with alert false; NoList (200) and Failed (2)
    // leave no result file.
    const BatchCase cases[] = {
        {BatchDuplicityResult::Findings, 1, "{ \"alert\":true }\n"},
        {BatchDuplicityResult::NoFindings, 0, "{ \"alert\":false }\n"},
        {BatchDuplicityResult::NoList, 200, nullptr},
        {BatchDuplicityResult::Failed, 2, nullptr},
    };
    for (const BatchCase& c : cases) {
        BatchDuplicityRequest seen;
        ViewerServices v;
        v.runBatchDuplicityCheck = [&](const BatchDuplicityRequest& req) {
            seen = req;
            return BatchDuplicityResult{c.kind, "list unreadable"};
        };
        SetViewerServices(v);
        // A stale answer is written before each run, so a missing file proves the run removed it
        // and a matching file proves it was rewritten.
        WriteText(ResultFile(), "{ \"alert\":true }\n"); // an earlier run's answer
        // "/q=dupl" with "/z" makes the batch run; the "/b=" list path must reach the check in the
        // request options.
        const PreStartResult r = Run({"/q=dupl", "/z", "-d=" + f.dataA, "/b=/srv/list.xml"});
        EXPECT_FALSE(r.start);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(GetOption("b", seen.options), "/srv/list.xml");
        if (c.file)
            EXPECT_EQ(ReadText(ResultFile()), c.file);
        else
            EXPECT_FALSE(FileExists(ResultFile()));
        // The sink accumulates across all four cases and must still be empty at the end.
        EXPECT_TRUE(Texts().empty()); // no boxes in a batch run
    }
}

TEST_F(PreStart, BatchRefusesWithoutListFolderOrCheck)
{
    int calls = 0;
    ViewerServices v;
    v.runBatchDuplicityCheck = [&](const BatchDuplicityRequest&) {
        ++calls;
        return BatchDuplicityResult{BatchDuplicityResult::NoFindings, {}};
    };
    SetViewerServices(v);
    WriteText(ResultFile(), "{ \"alert\":false }\n");
    // With neither a list argument nor "/b=" the run exits with NoList and removes the old result
    // without calling the check.
    EXPECT_EQ(Run({"/q=dupl", "/z", "-d=" + f.dataA}).exitCode, ExitCode::NoList);
    EXPECT_FALSE(FileExists(ResultFile()));

    WriteText(ResultFile(), "{ \"alert\":false }\n");
    EXPECT_EQ(Run({"/q=dupl", "/z", "-d=" + f.root + "none", "1,2"}).exitCode, ExitCode::Refused);
    EXPECT_FALSE(FileExists(ResultFile()));

    // A folder whose drug table has another record length is no data folder.
    const std::string other = f.base + "other/";
    QDir().mkpath(QString::fromStdString(other));
    // Record length 300 in place of the expected 346.
    start_test::WriteDrugTable(other, 0x0100, 300);
    EXPECT_EQ(Run({"/q=dupl", "/z", "-d=" + other, "1,2"}).exitCode, ExitCode::Refused);
    // None of the three refusals above reached the registered check.
    EXPECT_EQ(calls, 0);

    // With no check registered, the batch run is refused and still shows no box.
    SetViewerServices({});
    EXPECT_EQ(Run({"/q=dupl", "/z", "-d=" + f.dataA, "1,2"}).exitCode, ExitCode::Refused);
    EXPECT_FALSE(FileExists(ResultFile()));
    EXPECT_TRUE(Texts().empty());
}

TEST_F(PreStart, BatchDataStoreErrorOutweighsTheAnswer)
{
    ViewerServices v;
    v.runBatchDuplicityCheck = [](const BatchDuplicityRequest&) {
        // A data-store error reported through the hook during the check makes the run refused,
        // although the check answers NoFindings.
        DbStatus = DbCode::BadFormat;
        CallDbErrorHook(TFileId("klc"), 0, 3);
        return BatchDuplicityResult{BatchDuplicityResult::NoFindings, {}};
    };
    SetViewerServices(v);
    EXPECT_EQ(Run({"/q=dupl", "/z", "-d=" + f.dataA, "1,2"}).exitCode, ExitCode::Refused);
    EXPECT_FALSE(FileExists(ResultFile()));
}

TEST_F(PreStart, BatchResultThatCannotBeWrittenIsAFailure)
{
    ViewerServices v;
    v.runBatchDuplicityCheck = [](const BatchDuplicityRequest&) {
        return BatchDuplicityResult{BatchDuplicityResult::Findings, {}};
    };
    SetViewerServices(v);
    // Every file operation of the result write fails after the old file is gone.
    test_support::FailingFileSystem failing;
    // The result write fails at file creation with EACCES; the run must be refused and leave no
    // file behind.
    failing.failAt = test_support::FailingFileSystem::Step::Create;
    failing.error = EACCES;
    fs = &failing;
    WriteText(ResultFile(), "{ \"alert\":false }\n");
    EXPECT_EQ(Run({"/q=dupl", "/z", "-d=" + f.dataA, "1,2"}).exitCode, ExitCode::Refused);
    EXPECT_FALSE(FileExists(ResultFile()));
}

// --- The batch run as a real process without a display ---------------------

test_support::ProcessOutcome RunQevw(const QStringList& args, const QProcessEnvironment& env)
{
    // Starts the built qevw from QEVW_PROGRAM_DIR with the given arguments and environment and a
    // limit of 10000 passed to RunProcess.
    return test_support::RunProcess(QStringLiteral(QEVW_PROGRAM_DIR "/qevw"), args, env, 10000);
}

TEST(BatchProcess, RunsWithoutADisplay)
{
    StartFolders f;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without a display a GUI application could not even start.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    const std::string temp = f.root + "temp";
    env.insert("TEMP", QString::fromStdString(temp));
    env.insert("NODALCFG", QString::fromStdString(f.root + "nodal.cfg"));
    const std::string result = temp + "/qevw_rez.txt";

    WriteText(result, "{ \"alert\":true }\n");
    test_support::ProcessOutcome r = RunQevw({"/q=dupl", "/z", QString::fromStdString("-d=" + f.dataA)}, env);
    // In a real process a batch run with no list exits with 200, the NoList code.
    EXPECT_EQ(r.code, 200);
    EXPECT_FALSE(FileExists(result));

    WriteText(result, "{ \"alert\":true }\n");
    r = RunQevw({"/q=dupl", "/z", QString::fromStdString("-d=" + f.root + "none"), "0012345,0054321"}, env);
    EXPECT_EQ(r.code, 2);
    // Without a display the refusal goes to standard error, ending in a newline, and the exit code
    // is 2.
    EXPECT_EQ(r.err, "Fatal Error:  Folder  " + f.root + "none/  doesn't exist\n");
    EXPECT_FALSE(FileExists(result));

    // The program's check refuses a folder without the tables it reads.
    r = RunQevw({"/q=dupl", "/z", QString::fromStdString("-d=" + f.dataA), "0012345,0054321"}, env);
    EXPECT_EQ(r.code, 2);
    // Here dataA passes the start-up check but the program's own check cannot open a table it
    // reads.
    EXPECT_NE(r.err.find("Cannot open the data table"), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists(result));

    // An unusable line of a batch caller: standard error only, no box.
    r = RunQevw({"/q=dupl", "/z", "a|b"}, env);
    EXPECT_EQ(r.code, 2);
    // The argument "a|b" is refused as unusable, reported only on standard error.
    EXPECT_EQ(r.err, "Fatal Error:  Unusable command line:  a|b\n");
}

} // namespace
