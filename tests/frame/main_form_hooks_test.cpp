// The main window's calls out: served requests by program type, speed
// buttons, the maximal-dose timer, and the shut-down with its usage counters
// and the background loader.

#include "main_form_test_support.h"

#include <QTimer>
#include <QToolButton>

#include <fcntl.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "frame/commands/dispatcher.h"
#include "frame/commands/kind_code.h"
#include "frame/commands/toolbar.h"
#include "frame/config/placement_scheme.h"

using namespace main_test;

namespace {

class MainFormHooksTest : public MainFormFixture {};

// Each case publishes a program type before serving one query, then compares the page-hook calls
// with the expected list and counts openRequestedItem calls.
TEST_F(MainFormHooksTest, ServedRequestsByProgramType)
{
    PageLog log;
    SetPageHooks(RecordingHooks(log));
    std::vector<std::string> requested;
    ViewerServices v;
    v.openRequestedItem = [&requested](const std::string& q) { requested.push_back(q); };
    SetViewerServices(v);
    auto w = MakeStarted();
    ASSERT_NE(w->Page(), nullptr);

    struct Case {
        uint8_t type;
        const char* query;
        std::vector<std::string> calls;
        bool requestedItem;
    };
    // Type 3 routes by key: a "b=" query goes to OpenPassedList, an "a=" query to the
    // requested-item service. Type 6 produces no call at all.
    const std::vector<Case> cases = {
        {2, "|1=Obsah_|", {"GoToTopic Obsah_"}, false},
        {3, "|b=/tmp/list.txt|", {"OpenPassedList |b=/tmp/list.txt|"}, false},
        {3, "|a=0012345|", {}, true},
        {4, "|1=A01|", {"GoToCode A01"}, false},
        {5, "|b=shm1|", {"LoadListFromSource shm1"}, false},
        {5, "|1=0012345,0054321|", {"LoadListFromText |1=0012345,0054321|"}, false},
        {6, "|1=x|", {}, false},
        {7, "|1=B02|", {"GoToCode B02"}, false},
        {8, "|1=Uvod_|", {"GoToTopic Uvod_"}, false},
    };
    for (const Case& c : cases) {
        // Both logs are cleared per case, so each expectation covers only that case's calls.
        log.calls.clear();
        requested.clear();
        PublishProgramType(c.type);
        w->ServeStoredQuery(c.query);
        // The type is streamed as int because a uint8_t would print as a character.
        EXPECT_EQ(log.calls, c.calls) << int(c.type) << c.query;
        EXPECT_EQ(requested.size(), c.requestedItem ? 1u : 0u) << int(c.type) << c.query;
    }
}

TEST_F(MainFormHooksTest, EmptyHooksLeaveOneRunLogLineEach)
{
    auto w = MakeStarted();
    // Cleared after the start, so only lines written while serving these two queries are searched.
    ClearRunLog();
    PublishProgramType(2);
    w->ServeStoredQuery("|1=x|");
    PublishProgramType(3);
    w->ServeStoredQuery("|a=1|");
    const std::string log = RunLogText();
    EXPECT_NE(log.find("GoToTopic: nothing registered"), std::string::npos) << log;
    EXPECT_NE(log.find("OpenRequestedItem: nothing registered"), std::string::npos) << log;
}

TEST_F(MainFormHooksTest, SpeedButtonsRunTheirCommands)
{
    std::vector<uint16_t> counted;
    UpdateServices u;
    u.statCount = [&counted](uint16_t key) { counted.push_back(key); };
    SetUpdateServices(u);
    std::vector<uint16_t> commands;
    MainEntryPoints e;
    e.executeCommand = [&commands](TDataForm*, uint16_t code, int32_t value) {
        EXPECT_EQ(value, 0);
        commands.push_back(code);
    };
    SetMainEntryPoints(e);
    auto w = MakeStarted();

    struct Case {
        uint8_t dataSet;
        uint32_t tag;
        int expected; // -1 none
    };
    const uint16_t dMA = StatCodeOfText("dMA"), dAK = StatCodeOfText("dAK"), sPW = StatCodeOfText("sPW");
    // With data set 2, dMA and dAK are answered by pMA and pAR, while sPW and the other data sets
    // run the tag as given. Tag 255 runs nothing. 0x10000 + dMA matches dMA only in its low 16
    // bits and must also run nothing.
    const Case cases[] = {
        {1, dMA, dMA},
        {2, dMA, StatCodeOfText("pMA")},
        {2, dAK, StatCodeOfText("pAR")},
        {4, dAK, dAK},
        {2, sPW, sPW},
        {1, 255, -1},
        {1, 0x10000 + dMA, -1},
    };
    for (const Case& c : cases) {
        commands.clear();
        counted.clear();
        w->DataSet = static_cast<DataSetCode>(c.dataSet);
        // The tag is read from the button's dynamic property "tag"; a fresh button per case keeps
        // tags apart.
        QToolButton b;
        b.setProperty("tag", c.tag);
        SpeedButtonClick(w.get(), &b);
        // Every speed-button click counts oOU exactly once, whether or not a command runs.
        EXPECT_EQ(counted, std::vector<uint16_t>{StatCodeOfText("oOU")}) << c.tag;
        if (c.expected < 0)
            EXPECT_TRUE(commands.empty()) << c.tag;
        else
            EXPECT_EQ(commands, std::vector<uint16_t>{static_cast<uint16_t>(c.expected)}) << c.tag;
    }
    counted.clear();
    // A null sender is not a speed button and counts nothing.
    SpeedButtonClick(w.get(), nullptr);
    EXPECT_TRUE(counted.empty()) << "only speed buttons";
}

void SetAge(const std::string& path, int seconds)
{
    struct timespec t[2];
    // Access and modification times are both set from one fixed point plus the offset, so the ages
    // compare predictably: 10 is older than 20, and 20 older than 30.
    t[0].tv_sec = t[1].tv_sec = 1700000000 + seconds;
    t[0].tv_nsec = t[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
}

TEST_F(MainFormHooksTest, MaximalDoseTimerReloadsNewerLists)
{
    int loads = 0, refreshes = 0;
    bool loadOk = true;
    MainEntryPoints e;
    e.loadMaximList = [&] {
        ++loads;
        return loadOk;
    };
    e.refreshListMarks = [&] { ++refreshes; };
    SetMainEntryPoints(e);
    auto w = MakeStarted();
    const std::string dir = root + "maxim/";
    const std::string file = dir + "doses.maxim.stx";
    // Stores the path prefix in the configuration; the file is only found once the prefix ends in
    // the base name "doses".
    auto prefix = [](std::string p) { Config().Update([p](ConfigValues& v) { v.MaximDir = p; }); };

    struct Step {
        const char* name;
        std::function<void()> before;
        int loads, refreshes;
    };
    // Counts are cumulative and checked after one timer tick per step. The failed load at age 30
    // still counts a load but no refresh, and the next tick loads the same file again because no
    // age was kept.
    const std::vector<Step> steps = {
        {"no folder", [&] { prefix(root + "missing/doses"); }, 0, 0},
        {"no base name",
         [&] {
             WriteText(file, "x");
             SetAge(file, 10);
             prefix(dir);
         },
         0, 0},
        {"first sight", [&] { prefix(dir + "doses"); }, 1, 1},
        {"same age", [] {}, 1, 1},
        {"newer", [&] { SetAge(file, 20); }, 2, 2},
        {"failed reload forgets the age",
         [&] {
             SetAge(file, 30);
             loadOk = false;
         },
         3, 2},
        {"so the same file loads again", [&] { loadOk = true; }, 4, 3},
    };
    for (const Step& s : steps) {
        s.before();
        w->TimerMaxTimer();
        EXPECT_EQ(loads, s.loads) << s.name;
        EXPECT_EQ(refreshes, s.refreshes) << s.name;
    }
    // After the last, successful load the window holds a positive age.
    EXPECT_GT(w->MaximAge(), 0);
}

TEST_F(MainFormHooksTest, TimerMaxCanBeEnabledFromAnotherThread)
{
    auto w = MakeStarted();
    EXPECT_FALSE(w->TimerMax()->isActive());
    // The thread is joined before the tick, so its request is in place when TimerTikTimer runs on
    // this thread; the test checks the timer only after that tick.
    std::thread([&w] { w->RequestTimerMax(); }).join();
    w->TimerTikTimer();
    EXPECT_TRUE(w->TimerMax()->isActive());
    w->TimerMax()->stop();
    // The free function has the same effect through the next tick, with no window passed in.
    std::thread([] { EnableMaximTimer(); }).join();
    w->TimerTikTimer();
    EXPECT_TRUE(w->TimerMax()->isActive()) << "also without the window at hand";
}

// One vector per statistics call, each kept in call order.
struct StatRecord {
    std::vector<std::pair<uint16_t, int64_t>> log4, log2;
    std::vector<uint16_t> counts;
    std::vector<std::pair<uint16_t, double>> durations;
    std::vector<std::string> saves;
};

// The lambdas hold r by reference, so r must outlive every use of the returned services. Both save
// kinds go into one tagged vector, which keeps their relative order.
UpdateServices RecordingStats(StatRecord& r)
{
    UpdateServices u;
    u.statAddLog4 = [&r](uint16_t k, int64_t v) { r.log4.emplace_back(k, v); };
    u.statCountLog2 = [&r](uint16_t k, int64_t v) { r.log2.emplace_back(k, v); };
    u.statCount = [&r](uint16_t k) { r.counts.push_back(k); };
    u.statCountDuration = [&r](uint16_t k, double d) { r.durations.emplace_back(k, d); };
    u.statSaveCounters = [&r](const std::string& f) { r.saves.push_back("counters " + f); };
    u.statSaveProducts = [&r](const std::string& f) { r.saves.push_back("products " + f); };
    return u;
}

TEST_F(MainFormHooksTest, ShutDownRecordsTheUsageCounters)
{
    StatRecord r;
    SetUpdateServices(RecordingStats(r));
    auto w = MakeStarted();
    ListCounters().wheelKeys = 7;
    ListCounters().navigationKeys = 11;
    ListCounters().scrollMoves = 3;
    PeakDataWindows = 40;
    DataWindowsCreated = 5;
    w.reset();
    using P = std::pair<uint16_t, int64_t>;
    EXPECT_EQ(r.log4,
              (std::vector<P>{
                  {StatCodeOfText("oRM"), 7}, {StatCodeOfText("oRK"), 11}, {StatCodeOfText("oRB"), 3}}));
    EXPECT_EQ(r.counts, std::vector<uint16_t>{static_cast<uint16_t>(StatCodeOfText("oT ") + 27)});
    EXPECT_EQ(r.log2, (std::vector<P>{{StatCodeOfText("oU "), 5}}));
    ASSERT_EQ(r.durations.size(), 1u);
    EXPECT_EQ(r.durations[0].first, StatCodeOfText("iA "));
    EXPECT_GE(r.durations[0].second, 0.0);
    // The duration is compared in days: 60/86400 is one minute.
    EXPECT_LT(r.durations[0].second, 60.0 / 86400.0);
    EXPECT_EQ(r.saves, (std::vector<std::string>{"counters " + program, "products " + program}));
    PeakDataWindows = 0;
    DataWindowsCreated = 0;
}

// However a normal run ends, its counts are saved, once.
TEST_F(MainFormHooksTest, EveryEndOfANormalRunSavesTheCountsOnce)
{
    // Only the frame's own commands are registered, so "sOX" reaches the frame handler; the
    // previous handlers are restored at the end.
    const CommandHandlers savedHandlers = SetCommandHandlers({});
    RegisterFrameCommands();
    const struct {
        const char* name;
        std::function<void(TMainForm&)> end;
    } ways[] = {
        {"the window destroyed (a signal, the log-out)", [](TMainForm&) {}},
        {"its close button", [](TMainForm& w) { w.close(); }},
        {"Soubor > Konec (Ctrl+Q)", [](TMainForm& w) { DispatchCommand(&w, KindOf("sOX"), 0); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        StatRecord r;
        SetUpdateServices(RecordingStats(r));
        // exitCalls is cleared for each way, so the check after the loop sees only the last way,
        // Konec.
        exitCalls.clear();
        auto w = MakeStarted();
        way.end(*w);
        // The close button and Konec run before the destruction, so a second save at that point
        // would show up as duplicate entries.
        w.reset();
        EXPECT_EQ(r.saves, (std::vector<std::string>{"counters " + program, "products " + program}));
        EXPECT_EQ(r.durations.size(), 1u);
    }
    EXPECT_EQ(exitCalls, std::vector<int>{0}) << "Konec ended the event loop with 0";
    SetCommandHandlers(savedHandlers);
}

TEST_F(MainFormHooksTest, OtherTypesAndHandedOverStartsRecordNothing)
{
    StatRecord r;
    SetUpdateServices(RecordingStats(r));
    ProgramStart().ProgramType = ProgramKind::Help;
    MakeStarted().reset();
    // The type is put back to Normal, so the second start differs only by the broken qevw.ces
    // file.
    ProgramStart().ProgramType = ProgramKind::Normal;
    WriteText(program + "qevw.ces", "broken");
    MakeStarted().reset();
    EXPECT_TRUE(r.saves.empty());
    EXPECT_TRUE(r.counts.empty());
}

// A loader thread the tests control.
struct FakeLoader {
    std::thread thread;
    std::atomic<bool> stopAsked{false};
    std::atomic<bool> ended{false};
    std::mutex m;
    std::condition_variable cv;
    // Starts nonzero, so a 0 can only come from the send returning.
    std::atomic<uint32_t> reply{12345};

    // The lambdas capture this, so the loader must outlive the window that calls them.
    MainEntryPoints Calls(std::function<void(FakeLoader&)> body, int& frees)
    {
        MainEntryPoints e;
        e.startLoader = [this, body] {
            thread = std::thread([this, body] {
                body(*this);
                // ended is set under the mutex, so a waitLoaderEnd that has checked its predicate
                // cannot miss the notify.
                std::lock_guard l(m);
                ended = true;
                cv.notify_all();
            });
        };
        e.requestLoaderStop = [this] { stopAsked = true; };
        e.waitLoaderEnd = [this](int ms) {
            std::unique_lock l(m);
            // True once the body has ended; false when the wait runs out first.
            return cv.wait_for(l, std::chrono::milliseconds(ms), [this] { return ended.load(); });
        };
        e.freeRunTables = [&frees] { ++frees; };
        return e;
    }
    // Joins a body that outlived the window, such as the long sleep in the last test.
    ~FakeLoader()
    {
        if (thread.joinable())
            thread.join();
    }
};

TEST_F(MainFormHooksTest, LoaderWaitingForTheMainThreadIsReleased)
{
    // Pointing OwnWindow at this process makes the loader's send go to the main form, which has to
    // answer it on the main thread.
    Ipc().OwnWindow = OwnWindowOfProcess();
    FakeLoader loader;
    int frees = 0;
    std::atomic<bool> waiting{false};
    SetMainEntryPoints(loader.Calls(
        [&waiting](FakeLoader& self) {
            waiting = true;
            self.reply = SendCopyData("|q=_req|", Ipc().OwnWindow);
        },
        frees));
    // The bound is 1500 ms, yet the close must finish under 1000 ms: destruction has to release
    // the waiting loader instead of sitting out the bound.
    TMainForm::SetLoaderStopBoundMs(1500);
    auto w = MakeStarted();
    while (!waiting)
        std::this_thread::yield();
    // The extra 20 ms gives the send time to be under way before the window is destroyed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto t0 = std::chrono::steady_clock::now();
    w.reset();
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(took, std::chrono::milliseconds(1000)) << "no deadlock, no full wait";
    EXPECT_TRUE(loader.stopAsked);
    EXPECT_TRUE(loader.ended);
    EXPECT_EQ(loader.reply, 0u) << "the hand-off answers 0";
    EXPECT_EQ(frees, 1) << "its tables are freed once it has ended";
    EXPECT_FALSE(DataTexts) << "the data texts too";
    // The bound and the hand-offs are restored so later tests start with the defaults.
    TMainForm::SetLoaderStopBoundMs(0);
    ResumeHandOffs();
}

TEST_F(MainFormHooksTest, LoaderInALongCallKeepsItsTables)
{
    FakeLoader loader;
    int frees = 0;
    SetMainEntryPoints(loader.Calls(
        [](FakeLoader&) { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }, frees));
    TMainForm::SetLoaderStopBoundMs(60);
    auto w = MakeStarted();
    const auto t0 = std::chrono::steady_clock::now();
    w.reset();
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(took, std::chrono::milliseconds(250)) << "closes within the bound";
    EXPECT_FALSE(loader.ended);
    EXPECT_EQ(frees, 0) << "nothing freed under a running loader";
    EXPECT_TRUE(DataTexts) << "the data texts stay for the loader";
    // Giving up is recorded in the run log.
    EXPECT_NE(RunLogText().find("still running"), std::string::npos);
    TMainForm::SetLoaderStopBoundMs(0);
    ResumeHandOffs();
}

} // namespace
