// Installer mode's page and its workers: the rules of the page (line filter,
// sizes, estimate, buttons, tick cadence, commands by state), runs over fake
// services driven by ticks (every way a run can fail ends in step 7 with the
// launcher untouched), and a run with the real workers over a loopback
// server.  Pictures of every step go to build/screenshots.

#include <QDir>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "datastore/kamenici.h"
#include "datastore/run_log.h"
#include "datastore/service_hooks.h"
#include "frame/pages/hint_window.h"
#include "frame/pages/page_events.h"
#include "maintenance/folder_log.h"
#include "maintenance/http_client.h"
#include "maintenance/installer_page.h"
#include "maintenance/installer_workers.h"
#include "platform/cp1250.h"
#include "platform/gui/canvas.h"
#include "platform/gui/shell.h"
#include "platform/message_sink.h"
#include "tests/maintenance/update_test_support.h"
#include "tests/support/gui_app.h"
#include "writers/zip_writer.h"

using namespace updatetest;

namespace {

// Creates the screenshots folder under the build folder on each call and returns its path with a
// trailing slash, ready for a file name.
std::string ScreenshotFolder()
{
    const std::string dir = std::string(QEVW_BINARY_DIR) + "/screenshots/";
    QDir().mkpath(QString::fromStdString(dir));
    return dir;
}

TEST(InstallerRules, CheckLinesAreFilteredAndJudged)
{
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> kept;
        bool failed;
    } cases[] = {
        {{"ver=1", "date=2", "a.dat OK", "b.dat OK"}, {"ver=1", "date=2"}, false},
        {{"ver=1", "date=2", "a.dat OK", "!! Bad CRC b.dat: 1 # 2,3"},
         {"ver=1", "date=2", "!! Bad CRC b.dat: 1 # 2,3"},
         true},
        {{"ver=1", "date=2", "!! files x", " a note"}, {"ver=1", "date=2", "!! files x", " a note"}, false},
        {{"x OK", "y OK", "z OK"}, {"x OK", "y OK"}, false},
        {{}, {}, false},
    };
    // FilterCheckLines keeps the first two lines whatever they hold and drops later lines ending
    // in " OK", as the case with three OK lines shows. "!! Bad CRC" lines are kept and make
    // CheckLinesFailed true, while other "!!" lines and notes are kept without failing.
    for (const Case& c : cases) {
        const std::vector<std::string> kept = FilterCheckLines(c.lines);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(CheckLinesFailed(kept), c.failed);
    }
}

TEST(InstallerRules, SizesEstimateAndButtons)
{
    // 1048575 bytes, one short of a MiB, shows as 1. 400 KiB already shows as 1, while 300 KiB
    // shows as 0.
    EXPECT_EQ(PackageMegabytes(1048575), 1);
    EXPECT_EQ(PackageMegabytes(0), 0);
    EXPECT_EQ(PackageMegabytes(300 * 1024), 0);
    EXPECT_EQ(PackageMegabytes(400 * 1024), 1);

    // Times are in days, so one second is 1/86400.
    const double second = 1.0 / 86400;
    double start = 0;
    // The first call with 0 bytes only records now as start and returns an empty estimate.
    EXPECT_EQ(DownloadEstimate(start, 100.0, 0, 100), "");
    EXPECT_EQ(start, 100.0);
    EXPECT_EQ(DownloadEstimate(start, 100.0 + second, 1, 100), " oo") << "not a hundredth yet";
    // Half done after 10 s reads "11 sec". A tenth done after 1000 s leaves about 9000 s, which
    // reads "150 min".
    EXPECT_EQ(DownloadEstimate(start, 100.0 + 10 * second, 50, 100), "11 sec");
    EXPECT_EQ(DownloadEstimate(start, 100.0 + 1000 * second, 10, 100), "150 min");

    const std::vector<InstallerButton> buttons{{{10, 10, 50, 30}, 27}, {{60, 10, 100, 30}, 23}};
    struct Case {
        Point p;
        int32_t code;
    } cases[] = {{{30, 20}, 27}, {{80, 20}, 23}, {{10, 20}, 0},  {{50, 20}, 0}, {{30, 10}, 0},
                 {{30, 30}, 0},  {{55, 20}, 0},  {{11, 11}, 27}, {{99, 29}, 23}};
    // A hit has to be strictly inside a rectangle. Points on an edge, such as (10,20), (50,20),
    // (30,10) and (30,30), and the gap at (55,20) all give 0.
    for (const Case& c : cases)
        EXPECT_EQ(InstallerButtonAt(buttons, c.p), c.code) << c.p.x << "," << c.p.y;
    // Only a bare lowercase name ending in .zip is accepted: a path, another case, no extension or
    // an extra suffix all fail.
    EXPECT_TRUE(IsInstallablePackage("kalvo261c.zip"));
    for (const char* bad : {"", "kalvo261c", "../x.zip", "KALVO261C.ZIP", "kalvo261c.zip.part"})
        EXPECT_FALSE(IsInstallablePackage(bad)) << bad;
}

// A world for the page: the update fixture's base, the running folder
// KALVO_26.1c, its package on the loopback server, the installer log open
// as installer mode opens it.
class InstallerPage : public UpdateFixture {
protected:
    // The GUI application has to exist before the base fixture and the canvas. The real services
    // run unless a test replaces them, and the installer log opens under the running folder while
    // its mutex is held, as installer mode opens it.
    void SetUp() override
    {
        test_support::EnsureGuiApp();
        UpdateFixture::SetUp();
        canvas = std::make_unique<ImageCanvas>(900, 500);
        services = RealInstallerServices();
        InstallerLogHandle& h = InstallerLog();
        std::lock_guard lock(h.mutex);
        ASSERT_EQ(h.log.Open(running + kInstallerLogName), 0);
        UpdateShared().SetChosenPackage("kalvo261c.zip");
        // Builds the package bytes once per test; each test still publishes them through Offer or
        // the server.
        ProgramPackage();
    }
    // The page is destroyed first, then the installer log is closed under its mutex, and only then
    // is the base fixture torn down.
    void TearDown() override
    {
        page.reset();
        {
            InstallerLogHandle& h = InstallerLog();
            std::lock_guard lock(h.mutex);
            h.log.Close();
        }
        UpdateFixture::TearDown();
    }

    // The package: the running folder's manifest and one data file, as the
    // demo has them, so the data test passes.
    void ProgramPackage()
    {
        std::vector<ZipWriterEntry> entries;
        for (const char* name : {kManifestName, "qevw"}) {
            ZipWriterEntry e;
            e.name = name;
            // Each entry holds the running folder's own bytes, so the unpacked folder matches its
            // manifest.
            e.data = ReadBytes(running + name);
            entries.push_back(e);
        }
        package = BuildZip(entries);
    }
    void Offer(const std::string& name, const std::string& bytes)
    {
        // Publishes the bytes under name on the server's list and makes that name the chosen
        // package.
        Publish({{name, bytes}});
        UpdateShared().SetChosenPackage(name);
    }

    void MakePage()
    {
        // Replaces any earlier page. The callbacks only record what the page asked for: end codes
        // go to ended, questions raise asked and return answer, and the network settings always
        // report success.
        page = std::make_unique<TInstWin>(state, *canvas, 900, 500, nullptr, services);
        TInstWin::Calls& c = page->PageCalls();
        c.end = [this](int code) { ended.push_back(code); };
        c.ask = [this](std::string_view) {
            ++asked;
            return answer;
        };
        c.openAbout = [this] { ++abouts; };
        c.openNetSettings = [this] {
            ++networks;
            return true;
        };
    }
    // Ticks (40 ms apart in the program) until the condition holds.
    bool Drive(const std::function<bool()>& until, int ms = 20000)
    {
        // Ticks about every 2 ms instead of 40 ms and lets Qt handle its events between ticks. The
        // condition is checked once more at the deadline, so a state reached on the last tick
        // still counts.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            page->Tick();
            QCoreApplication::processEvents();
            if (until())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return until();
    }
    bool Finished()
    {
        // Both parts are needed, because the step can read Finished or Failed before the worker
        // has ended.
        const uint16_t s = page->Installer().step.load();
        return (s == InstallStep::Finished || s == InstallStep::Failed) && !page->InstallerRunning();
    }
    std::string Log() const { return ReadBytes(running + kInstallerLogName); }
    void Shot(const std::string& name, int w = 900, int h = 500)
    {
        // Paints into a temporary canvas of the given size and saves it as a PNG. Afterwards it
        // restores the fixture's canvas and the fixed 900 x 500 size, not whatever size the page
        // had before.
        ImageCanvas c(w, h);
        page->width = w;
        page->height = h;
        page->canvas = &c;
        page->Paint();
        EXPECT_TRUE(c.Image().save(QString::fromStdString(ScreenshotFolder() + name + ".png")));
        page->canvas = canvas.get();
        page->width = 900;
        page->height = 500;
    }

    PageState state;
    std::unique_ptr<ImageCanvas> canvas;
    InstallerServices services;
    std::unique_ptr<TInstWin> page;
    std::string package;
    std::vector<int> ended;
    // An answer of 6 lets a stop go ahead and 7 keeps the run going, as CommandsByState shows.
    int asked = 0, abouts = 0, networks = 0, answer = 6;
};

TEST_F(InstallerPage, RealWorkersInstallAndSwitchTheLauncher)
{
    // An installation of the old layout: the launcher names an older folder,
    // an old program folder lies beside, and a folder that only looks alike.
    ASSERT_EQ(WriteLauncher(base, "KALVO_25.4a", QuickFileSystem()), 0);
    QDir().mkpath(QString::fromStdString(base + "win7.1"));
    QDir().mkpath(QString::fromStdString(base + "winter"));
    WriteBytes(base + "win7.1/qevw.exe", "old");
    // The launcher only ever names a complete folder: at each switch the
    // new folder has already lost its log, so a kill between leaves at most
    // a complete folder the launcher does not name yet.
    std::vector<bool> logAtSwitch;
    // Wraps the real launcher writer and notes at each call whether the running folder still has
    // its installer log.
    services.writeLauncher = [this, &logAtSwitch, real = services.writeLauncher](const std::string& b,
                                                                                 const std::string& name) {
        logAtSwitch.push_back(FileExists(running + kInstallerLogName));
        return real(b, name);
    };
    Offer("kalvo261c.zip", package);
    MakePage();
    Shot("installer_step1_online");
    // The step is printed if the run does not finish in time.
    ASSERT_TRUE(Drive([this] { return Finished(); })) << page->Installer().step.load();
    EXPECT_EQ(page->Installer().step.load(), InstallStep::Finished) << page->Installer().Result(3);
    EXPECT_EQ(page->Installer().state.load(), InstallState::Installed);
    EXPECT_EQ(ReadLauncherTarget(base + kLauncherName), "KALVO_26.1c/");
    EXPECT_FALSE(FileExists(running + kInstallerLogName)) << "a complete folder";
    EXPECT_EQ(logAtSwitch, std::vector<bool>{false}) << "the launcher named an unfinished folder";
    // The lines of the switch, past the log's end, stay in the run log.
    const std::string runLog = RunLogText();
    for (const char* line : {"5d: 0", "5e: win7.1", "5g: 0", "E: "})
        EXPECT_NE(runLog.find(line), std::string::npos) << line << " in " << runLog;
    // The old program folder win7.1 is removed, while winter, which only looks alike, stays.
    EXPECT_FALSE(FolderExists(base + "win7.1"));
    EXPECT_TRUE(FolderExists(base + "winter"));
    EXPECT_EQ(ReadBytes(download + "kalvo261c.zip"), package) << "kept after success";
    Shot("installer_step6");
    Shot("installer_step6_narrow", 500, 800);

    RecordingShell shell;
    ScopedShell scoped(&shell);
    // Enter on the finished page starts the launcher exactly once and ends the page with 0.
    page->HandleEvent(13, PageShift::Typed);
    ASSERT_EQ(shell.Calls().size(), 1u);
    EXPECT_EQ(shell.Calls()[0].target.toStdString(), base + kLauncherName);
    // The copy that started the update still runs: without "/nw" the new
    // version would hand its start over to it and end at once.
    EXPECT_EQ(shell.Calls()[0].arguments, QStringList{"/nw"});
    EXPECT_EQ(ended, std::vector<int>{0});
}

TEST_F(InstallerPage, PackageOfTheRightSizeIsNotFetchedAgain)
{
    // One byte short of a MiB, so the detail reads 1 MB, as PackageMegabytes gives.
    const std::string big(1048575, 'x');
    Offer("kalvo261c.zip", big);
    // A file of the listed size already in the download folder is used as the package. Unpacking
    // and the data test are stubbed, so only the download step is judged.
    WriteBytes(download + "kalvo261c.zip", big);
    services.unzip = [](const std::string&, const std::string&, const UnzipProgress&) {
        return UnzipResult{};
    };
    services.checkData = [](const std::string&, const ManifestReport&) {};
    MakePage();
    ASSERT_TRUE(Drive([this] { return Finished(); }));
    EXPECT_EQ(page->Installer().Detail(InstallStep::Download), "kalvo261c.zip: 1 MB");
    for (const std::string& t : Targets())
        EXPECT_NE(t, "/files/kalvo261c.zip") << "downloaded again";
}

TEST_F(InstallerPage, EveryFailureEndsInStepSevenAndKeepsTheLauncher)
{
    const std::string launcher = ReadBytes(base + kLauncherName);
    std::string flipped = package;
    // Flipping one byte a third of the way in keeps the size, so the download passes and the
    // unpacking fails, as the crc case expects.
    flipped[flipped.size() / 3] ^= 0x5A;
    struct Case {
        const char* name;
        std::string served;
        std::function<void(InstallerServices&, int32_t& online)> change;
        int32_t state;
        std::string inResult;
        const char* inLog;
    } cases[] = {
        {"short",
         package.substr(0, package.size() - 10),
         {},
         InstallState::DownloadFailed,
         "size dif",
         "6 where:"},
        {"offline", package.substr(0, 5),
         [](InstallerServices& s, int32_t& online) {
             // Lets the real download run, then sets the fixture's online flag to 0 through the
             // reference, so the short body is seen while offline.
             auto real = s.download;
             s.download = [real, &online](const std::string& u, const std::string& t,
                                          const std::function<void(int64_t)>& p) {
                 const int rc = real(u, t, p);
                 online = 0;
                 return rc;
             };
         },
         InstallState::DownloadFailed, "", "6 where:"},
        {"crc", flipped, {}, InstallState::WorkerFailed, " error ", "E: "},
        {"data test", package,
         [](InstallerServices& s, int32_t&) {
             // Reports two header lines, one OK line and one bad CRC line, so the filtered lines
             // fail.
             s.checkData = [](const std::string&, const ManifestReport& report) {
                 for (const char* l :
                      {"ver=26.1c", "date=1.1.2026", "kalvo.kvo OK", "!! Bad CRC x.dat: 1 # 2,3"})
                     report(l);
             };
         },
         InstallState::DataTestFailed, "", "4: --KO"},
        // A library's exception: its English stays in the log, the page
        // says it in the program's words.
        {"exception", package,
         [](InstallerServices& s, int32_t&) {
             s.unzip = [](const std::string&, const std::string&, const UnzipProgress&) -> UnzipResult {
                 throw std::runtime_error("boom");
             };
         },
         InstallState::WorkerFailed, " error " + Ui("Duvod", "Vnitrni"), "E: boom"},
        {"out of memory", package,
         [](InstallerServices& s, int32_t&) {
             s.unzip = [](const std::string&, const std::string&, const UnzipProgress&) -> UnzipResult {
                 throw std::bad_alloc();
             };
         },
         InstallState::WorkerFailed, " error " + Ui("Duvod", "Pamet"), "E: std::bad_alloc"},
    };
    // Each case resets the online flag, the services, the downloaded package and the shared update
    // state, and it reopens the installer log, so no case sees the last one's leftovers.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        online = 2;
        services = RealInstallerServices();
        if (c.change)
            c.change(services, online);
        QFile::remove(QString::fromStdString(download + "kalvo261c.zip"));
        ResetUpdateState();
        // The list gives the package's real size, whatever is served.
        server.SetBody("/files/kalvo261c.zip", c.served);
        server.SetBody("/files/list.txt", "kalvo261c.zip," + std::to_string(package.size()) + "\r\n");
        UpdateShared().SetChosenPackage("kalvo261c.zip");
        {
            InstallerLogHandle& h = InstallerLog();
            std::lock_guard lock(h.mutex);
            ASSERT_EQ(h.log.Open(running + kInstallerLogName), 0);
        }
        MakePage();
        ASSERT_TRUE(Drive([this] { return Finished(); }));
        EXPECT_EQ(page->Installer().step.load(), InstallStep::Failed);
        EXPECT_EQ(page->Installer().stepCount.load(), 4);
        EXPECT_EQ(page->Installer().state.load(), c.state);
        // Results 2 to 4 have to contain the expected words yet never the text of the exception
        // itself.
        const std::string result =
            page->Installer().Result(2) + page->Installer().Result(3) + page->Installer().Result(4);
        EXPECT_NE(result.find(c.inResult), std::string::npos) << result;
        EXPECT_EQ(result.find("boom"), std::string::npos) << result;
        EXPECT_EQ(result.find("bad_alloc"), std::string::npos) << result;
        EXPECT_NE(Log().find(c.inLog), std::string::npos) << Log();
        EXPECT_EQ(ReadBytes(base + kLauncherName), launcher);
        EXPECT_FALSE(FileExists(download + "kalvo261c.zip")) << "a retry downloads anew";
        if (c.state == InstallState::DataTestFailed)
            EXPECT_NE(Log().find("!! Bad CRC x.dat"), std::string::npos);
        if (std::string(c.name) == "crc")
            Shot("installer_step7");
        // In step 7 Escape ends the page with 2 at once, without asking.
        page->HandleEvent(27, PageShift::Typed);
        EXPECT_EQ(ended.back(), 2);
        EXPECT_EQ(asked, 0) << "step 7 stops at once";
        page.reset();
    }
}

TEST_F(InstallerPage, CopierStartsTheCopyOnceOrFails)
{
    // The package of another version folder: the program copies itself there.
    const std::string launcher = ReadBytes(base + kLauncherName);
    struct Case {
        const char* name;
        std::string package;
        int shellAnswer;
        bool folderInTheWay;
        std::string copyFails;
        int32_t state;
        const char* errorKey; // of section "Chyby"
    } cases[] = {
        {"started", "kalvo262a.zip", ShellResult::Started, false, "", InstallState::CopyStarted, ""},
        {"not a version folder", "kalvo26.zip", ShellResult::Started, false, "", InstallState::WorkerFailed,
         "WrPath"},
        {"folder in the way", "kalvo262a.zip", ShellResult::Started, true, "", InstallState::WorkerFailed,
         "PathNew"},
        {"copy fails", "kalvo262a.zip", ShellResult::Started, false, "/x/qevw", InstallState::WorkerFailed,
         "FileSave"},
        {"start fails", "kalvo262a.zip", ShellResult::NotFound, false, "", InstallState::WorkerFailed,
         "Exec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the folder and a plain file of that name are removed, so each case starts with
        // neither.
        QDir(QString::fromStdString(base + "KALVO_26.2a")).removeRecursively();
        QFile::remove(QString::fromStdString(base + "KALVO_26.2a"));
        if (c.folderInTheWay)
            WriteBytes(base + "KALVO_26.2a", "a file");
        ResetUpdateState();
        Offer(c.package, package);
        services = RealInstallerServices();
        int starts = 0;
        // Counts the starts and checks that the copy is started with the single argument
        // "/q=inst".
        services.shellOpen = [&](const std::string&, const std::vector<std::string>& args) {
            ++starts;
            EXPECT_EQ(args, std::vector<std::string>{"/q=inst"});
            return c.shellAnswer;
        };
        if (!c.copyFails.empty())
            services.copyProgramFiles = [&](const std::string&, const std::string&) { return c.copyFails; };
        MakePage();
        // Waits for the expected state with no worker running and, when the copy started, also for
        // the page to have stopped.
        ASSERT_TRUE(Drive([&] {
            return page->Installer().state.load() == c.state && page->WaitWorkers(0) &&
                   (c.state != InstallState::CopyStarted || page->Stopped());
        }));
        // Fifty more ticks give the page every chance to start the copy again, and starts stays at
        // most 1.
        for (int i = 0; i < 50; ++i)
            page->Tick();
        EXPECT_LE(starts, 1);
        // The expected error is the table text from section "Chyby" converted for display,
        // followed by the failing path when the copy fails.
        const std::string text = KamToWin(ProgramText("Chyby", c.errorKey)) + c.copyFails;
        if (c.state == InstallState::CopyStarted) {
            EXPECT_EQ(ended, std::vector<int>{0});
            EXPECT_TRUE(FileExists(base + "KALVO_26.2a/qevw"));
            EXPECT_EQ(PublishedProgramType(), 0) << "takes no request any more";
        } else {
            EXPECT_EQ(page->Installer().step.load(), InstallStep::Failed);
            const std::string r = page->Installer().Result(2);
            EXPECT_NE(r.find(" error " + text), std::string::npos) << r;
        }
        // When the start fails, the new folder's installer log holds one error line.
        if (std::string(c.name) == "start fails")
            EXPECT_EQ(ReadBytes(base + "KALVO_26.2a/" + kInstallerLogName), "error Exec 2\r\n");
        EXPECT_EQ(ReadBytes(base + kLauncherName), launcher);
        page.reset();
        ended.clear();
    }
}

TEST_F(InstallerPage, CommandsByState)
{
    MakePage();
    Shot("installer_step1_offline_wide", 1200, 500);
    struct Case {
        int32_t state;
        uint16_t step;
        int32_t code;
        uint8_t shift;
        int answer;
        int abouts, networks, asked;
        bool stopped;
    } cases[] = {
        {InstallState::Ready, 1, 15, PageShift::None, 6, 0, 0, 0, false}, // the wheel
        {InstallState::Ready, 1, 15, PageShift::Typed, 6, 1, 0, 0, false},
        {InstallState::Ready, 1, 23, PageShift::Typed, 6, 0, 1, 0, false},
        {InstallState::Ready, 1, 23, PageShift::Ctrl, 6, 0, 0, 0, false},
        {InstallState::Downloading, 2, 27, PageShift::Typed, 7, 0, 0, 1, false},
        {InstallState::Unpacking, 3, 27, PageShift::Typed, 6, 0, 0, 1, true},
        {InstallState::Ready, 1, 27, PageShift::Typed, 6, 0, 0, 0, true},
        {InstallState::NoPackage, 1, 13, PageShift::Typed, 6, 0, 0, 0, false},
    };
    // Each case gets a fresh page with state and step set directly, so no worker runs and the
    // event alone decides which callbacks fire.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.code));
        MakePage();
        page->Installer().state = c.state;
        page->Installer().step = c.step;
        answer = c.answer;
        abouts = networks = asked = 0;
        ended.clear();
        page->HandleEvent(c.code, c.shift);
        EXPECT_EQ(abouts, c.abouts);
        EXPECT_EQ(networks, c.networks);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(page->Stopped(), c.stopped);
        if (c.stopped)
            EXPECT_EQ(ended, std::vector<int>{2});
        // No command in these states starts the installer.
        EXPECT_FALSE(page->InstallerRunning());
    }
}

TEST_F(InstallerPage, StopQuestionShowsTheTableTextOnce)
{
    // The page's own question box, not the fixture's stand-in: the text is
    // converted for display by the box alone.
    page = std::make_unique<TInstWin>(state, *canvas, 900, 500, nullptr, services);
    page->PageCalls().end = [this](int code) { ended.push_back(code); };
    page->Installer().state = InstallState::Downloading;
    page->Installer().step = InstallStep::Download;
    // The sink answers No, so the run has to go on and the page does not end.
    RecordingMessageSink sink(MessageAnswer::No);
    ScopedMessageSink scoped(&sink);
    page->HandleEvent(27, PageShift::Typed);
    ASSERT_EQ(sink.Requests().size(), 1u);
    EXPECT_EQ(sink.Requests()[0].text, KamToQString(LookupText(UiTexts, "Inst", "qStop")));
    // Also compared with the UTF-8 text, so a second conversion of the table text would show.
    EXPECT_EQ(sink.Requests()[0].text, QString::fromUtf8("P\u0159eru\u0161it instalaci?"));
    EXPECT_TRUE(ended.empty()) << "No keeps the installation going";
}

TEST_F(InstallerPage, NoPackageWaitsForTheNetworkSettings)
{
    // Only another package is listed, so the chosen one cannot be found.
    Publish({{"kalvo999z.zip", "x"}});
    MakePage();
    ASSERT_TRUE(Drive([this] { return page->Installer().state.load() == InstallState::NoPackage; }));
    EXPECT_EQ(page->Installer().step.load(), InstallStep::Waiting);
    page->Paint();
    ASSERT_EQ(page->Buttons().size(), 2u) << "stop and network";
    Shot("installer_no_package");
    // Enter does nothing while no package is found. The network command brings the state back to
    // Ready because openNetSettings returns true.
    page->HandleEvent(13, PageShift::Typed);
    EXPECT_FALSE(page->InstallerRunning());
    page->HandleEvent(23, PageShift::Typed);
    EXPECT_EQ(page->Installer().state.load(), InstallState::Ready);
}

TEST_F(InstallerPage, TickCadence)
{
    MakePage();
    int fetches = 0;
    // Counts list fetches instead of starting a real one.
    page->PageCalls().startGetList = [&] { ++fetches; };
    online = 2;
    std::vector<int> seen;
    for (int n = 1; n <= 12; ++n) {
        // Cleared before each tick so every tick starts from the same paint state.
        page->repaint = false;
        page->Tick();
        seen.push_back(fetches);
    }
    // The work runs at ticks 1, 6 and 11.
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3}));
    EXPECT_EQ(page->Installer().state.load(), InstallState::Ready);
    // progress holds the online value 2 set above.
    EXPECT_EQ(page->Installer().progress.load(), 2) << "step 1 shows the online state";
}

TEST_F(InstallerPage, EscapeDuringAStalledDownloadEndsTheRun)
{
    // Default timeouts, so the stalled download does not end on its own during the test.
    SetHttpTimeouts(HttpTimeouts{});
    server.SetStall("/files/kalvo261c.zip", package.size());
    server.SetBody("/files/list.txt", "kalvo261c.zip," + std::to_string(package.size()) + "\r\n");
    MakePage();
    ASSERT_TRUE(Drive([this] { return page->Installer().state.load() == InstallState::Downloading; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Shot("installer_step2");
    const auto began = std::chrono::steady_clock::now();
    // Escape asks once, the answer 6 stops the run, and the page ends with 2 within 5 s although
    // the transfer is stalled.
    page->HandleEvent(27, PageShift::Typed);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ended, std::vector<int>{2});
    EXPECT_LT(seconds, 5.0);
    EXPECT_NE(Log().find("where:"), std::string::npos);
    page.reset();
    // Resumed so later tests can use the network again.
    ResumeNetwork();
}

// The texts a paint wrote, and where.
class RecordingCanvas : public ImageCanvas {
public:
    using ImageCanvas::ImageCanvas;
    struct Text {
        int x;
        std::string text;
    };
    std::vector<Text> texts;
    // Records each text with its x before drawing it, so a test can check the right edge and find
    // the shortened line.
    void TextOut(int x, int y, std::string_view text) override
    {
        texts.push_back({x, std::string(text)});
        ImageCanvas::TextOut(x, y, text);
    }
};

TEST_F(InstallerPage, ALongTextIsCutInItsMiddleAndShownWholeInTheHint)
{
    MakePage();
    // Grown past 300 bytes so the path cannot fit on a 900-pixel page and has to be cut.
    std::string deep = "/home/uzivatel";
    while (deep.size() < 300)
        deep += "/slozka-s-dlouhym-nazvem";
    const std::string path = deep + "/qevw-1000/kalvo261c.zip";
    const std::string error = "Server odmitl spojeni: " + std::string(300, 'e') + " (kod 12029)";
    struct Case {
        const char* name;
        uint16_t step;
        std::function<void(InstallerSnapshot&, InstallerPageInput&)> set;
        std::string whole; // the text cut, empty when nothing is
    } cases[] = {
        {"the download path of step 2", InstallStep::Download,
         [&](InstallerSnapshot& s, InstallerPageInput&) { s.details[2] = path; }, path},
        {"the unpacked folder under circle 3", InstallStep::DataTest,
         [&](InstallerSnapshot& s, InstallerPageInput&) { s.results[3] = deep + "/"; }, deep + "/"},
        {"the list's error in step 1", InstallStep::Waiting,
         [&](InstallerSnapshot&, InstallerPageInput& in) { in.serverListError = error; }, error},
        {"a short path stays whole", InstallStep::Download,
         [&](InstallerSnapshot& s, InstallerPageInput&) { s.details[2] = "/tmp/qevw-1000/kalvo261c.zip"; },
         ""},
    };
    const int width = 900, height = 500;
    // Each case draws one snapshot on a fresh recording canvas. Every text has to end left of
    // width - h, with h as DrawInstallerPage reports it, and only a long text is cut, exactly
    // once.
    for (const Case& c : cases) {
        InstallerSnapshot s;
        s.step = c.step;
        InstallerPageInput in;
        in.chosenPackage = "kalvo261c.zip";
        in.online = true;
        in.font = state.pageFont;
        in.text = page->PageCalls().text;
        c.set(s, in);
        RecordingCanvas canvas(width, height);
        int h = 0;
        const InstallerPageDrawn drawn = DrawInstallerPage(canvas, width, height, s, in, h);
        for (const RecordingCanvas::Text& t : canvas.texts)
            EXPECT_LE(t.x + canvas.TextWidth(t.text), width - h) << c.name << ": " << t.text;
        if (c.whole.empty()) {
            EXPECT_TRUE(drawn.cut.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(drawn.cut.size(), 1u) << c.name;
        EXPECT_EQ(drawn.cut[0].text, c.whole) << c.name;
        // Its beginning and its end stay, around the ellipsis.
        const std::string tail = c.whole.substr(c.whole.size() - 10);
        // The shortened line is the one holding the CP1250 ellipsis byte 0x85.
        const auto shown = std::find_if(canvas.texts.begin(), canvas.texts.end(), [&](const auto& t) {
            return t.text.find('\x85') != std::string::npos;
        });
        ASSERT_NE(shown, canvas.texts.end()) << c.name;
        EXPECT_NE(shown->text.find(c.whole.substr(0, 10)), std::string::npos)
            << c.name << ": " << shown->text;
        EXPECT_EQ(shown->text.substr(shown->text.size() - tail.size()), tail) << c.name;
    }

    // The page: the mouse resting on the cut line shows the whole path.
    TMyHintWindow hint;
    state.hintWindow = &hint;
    InstallerState& st = page->Installer();
    st.state = InstallState::Downloading;
    st.step = InstallStep::Download;
    st.SetDetail(InstallStep::Download, path);
    page->Paint();
    ASSERT_EQ(page->CutTexts().size(), 1u);
    const Rect r = page->CutTexts()[0].rect;
    // The mouse rests in the middle of the cut line's rectangle, so the hint request finds it.
    state.mousePoint = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    page->HandleEvent(PageEvent::HintRequest, 0);
    EXPECT_EQ(hint.Text(), QString::fromStdString(path));
    Shot("installer_step2_long_path");
    state.hintWindow = nullptr;
}

// Paths of the system are UTF-8; the page, its hint and the results under
// the circles show their letters, not their bytes read as the display code
// page.
TEST_F(InstallerPage, PathsWithAccentedLettersAreShownInThem)
{
    const std::string accented = root + "\u00fa\u010det/";
    std::string folder = accented;
    while (folder.size() < 300)
        folder += "slo\u017eka s dlouh\u00fdm n\u00e1zvem/";
    folder += "KALVO_26.1c/";
    const std::string downloads = accented + "sta\u017een\u00e9/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    // Downloads go to an accented folder, and the program folder is the long accented one.
    SetDownloadFolderOverride(downloads);
    ProgramStart().ProgramFolder = folder;
    // A display text as the page shows it, in UTF-8 like the paths.
    const auto shown = [](const std::string& text) { return Cp1250ToQString(text).toStdString(); };

    services.unzip = [](const std::string&, const std::string&, const UnzipProgress&) {
        return UnzipResult{};
    };
    services.checkData = [](const std::string&, const ManifestReport&) {};
    std::string downloading;
    // Takes the download detail during the transfer and converts it from the display code page; it
    // has to equal the UTF-8 path.
    services.download = [&, real = services.download](const std::string& url, const std::string& target,
                                                      const std::function<void(int64_t)>& progress) {
        downloading = shown(page->Installer().Detail(InstallStep::Download));
        return real(url, target, progress);
    };
    Offer("kalvo261c.zip", package);
    MakePage();
    ASSERT_TRUE(Drive([this] { return Finished(); }));
    ASSERT_EQ(page->Installer().step.load(), InstallStep::Finished) << page->Installer().Result(2);
    EXPECT_EQ(downloading, downloads + "kalvo261c.zip");
    EXPECT_EQ(shown(page->Installer().Result(InstallStep::Unpack)), folder);

    // The folder under circle 3 is cut on the page and whole in the hint.
    RecordingCanvas recorded(900, 500);
    // Paints into the recording canvas, then restores the fixture's canvas for later paints.
    page->canvas = &recorded;
    page->Paint();
    page->canvas = canvas.get();
    ASSERT_EQ(page->CutTexts().size(), 1u);
    EXPECT_EQ(shown(page->CutTexts()[0].text), folder);
    const auto beginning = std::find_if(recorded.texts.begin(), recorded.texts.end(),
                                        [&](const auto& t) { return shown(t.text).rfind(accented, 0) == 0; });
    EXPECT_NE(beginning, recorded.texts.end()) << "the folder's beginning in its letters";
    TMyHintWindow hint;
    state.hintWindow = &hint;
    const Rect r = page->CutTexts()[0].rect;
    state.mousePoint = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    page->HandleEvent(PageEvent::HintRequest, 0);
    EXPECT_EQ(hint.Text().toStdString(), folder);
    state.hintWindow = nullptr;
    Shot("installer_step6_accented_folder");

    // A folder that cannot be written is named in its letters too.
    InstallerState failed;
    InstallerServices broken = services;
    // A download folder that answers 13 makes RunInstaller fail on this thread. The result has to
    // name the folder in its letters, followed by 13.
    broken.downloadFolder = [&](std::string& f) {
        f = downloads;
        return 13;
    };
    std::atomic<bool> stop{false};
    RunInstaller(failed, broken, InstallerPlace{folder, base, "kalvo261c.zip", 1}, page->PageCalls().text,
                 stop);
    EXPECT_EQ(failed.step.load(), InstallStep::Failed);
    EXPECT_NE(shown(failed.Result(InstallStep::Download)).find(downloads + " 13"), std::string::npos)
        << shown(failed.Result(InstallStep::Download));
}

TEST_F(InstallerPage, PicturesOfTheSteps)
{
    MakePage();
    // The states are set directly and no worker runs, so each shot shows exactly one step.
    InstallerState& s = page->Installer();
    s.state = InstallState::Unpacking;
    s.step = InstallStep::Unpack;
    s.SetResult(2, "kalvo261c.zip");
    s.SetDetail(3, running);
    s.total = 40;
    s.progress = 13;
    s.AddMessage("kalvo.dat");
    Shot("installer_step3");
    Shot("installer_step3_narrow", 480, 800);
    s.state = InstallState::Testing;
    s.step = InstallStep::DataTest;
    s.SetResult(3, running);
    s.AddMessage("ver=26.1c");
    Shot("installer_step4");
    // Offline and ready, step 1 offers the network button beside stop.
    online = 0;
    s.state = InstallState::Ready;
    s.step = InstallStep::Waiting;
    s.progress = 0;
    page->Paint();
    EXPECT_EQ(page->Buttons().size(), 2u) << "offline: the network button";
    Shot("installer_step1_offline");
}

} // namespace
