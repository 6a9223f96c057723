// Handing queries between copies: the receiving checks and decisions, the
// handshake, the offer over local sockets, and two real copies of the
// program.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "datastore/run_log.h"
#include "fake_peer.h"
#include "frame/start/ipc.h"
#include "frame/start/placeholder_window.h"
#include "platform/coding.h"
#include "platform/event_loops.h"
#include "start_fixtures.h"
#include "tests/support/local_sockets.h"

using start_test::FakePeer;
using start_test::SilentPeer;
using start_test::StartFolders;

namespace {

// The protocol state of a copy of group 15, tag 0x1200, started without a
// caller, serving drugs in the normal program type.
class Protocol : public ::testing::Test {
protected:
    void SetUp() override
    {
        start_test::EnsureApp();
        saved = Ipc();
        Ipc() = IpcState{};
        Ipc().OwnWindow = OwnWindowOfProcess();
        Ipc().InstanceGroup = 15;
        Ipc().InstanceTag = 0x1200;
        Ipc().InstanceState = kStateNoCaller;
        PublishProgramType(ProgramKind::Normal);
        PublishDataSet(DataSetCode::Drugs);
        SetBringToFrontHandler([this] { ++fronted; });
        SetStoredQueryHandler([this](const std::string& q) {
            served.push_back(q);
            servedIn.push_back(Ipc().StoredDataSet);
        });
        ClearRunLog();
    }
    void TearDown() override
    {
        SetBringToFrontHandler({});
        SetStoredQueryHandler({});
        PublishProgramType(0);
        PublishDataSet(DataSetCode::None);
        Ipc() = saved;
    }

    // Runs the event loop until `n` requests were served or 2 s passed.
    bool ServedWithin(size_t n)
    {
        QElapsedTimer clock;
        clock.start();
        while (served.size() < n && clock.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return served.size() >= n;
    }

    IpcState saved;
    int fronted = 0;
    std::vector<std::string> served;
    std::vector<DataSetCode> servedIn; // the data set each was served in
};

TEST_F(Protocol, SenderVerdicts)
{
    struct Case {
        const char* text;
        uint32_t verdict;
    };
    const Case cases[] = {
        {"|y=15|q=help|", 0},
        {"|q=help|", 0}, // no "y": never refused
        {"|y=0|q=help|", 0},
        {"|y=16|q=help|", QueryVerdict::GroupMismatch},
        {"|y=255|", QueryVerdict::GroupMismatch},
        {"|y=4623|", 0}, // 15 OR 0x1200
        {"|y=4624|", QueryVerdict::TagMismatch},
        {"|y=256|", QueryVerdict::TagMismatch},
        {"|y=16|q=_req|", QueryVerdict::Taken}, // "_req" is answered whatever "y" says
        {"|y=abc|", 0},
    };
    for (const Case& c : cases) {
        std::string query, rest;
        uint32_t result = 0;
        EXPECT_EQ(CheckQuerySender({1, c.text}, query, rest, result), c.verdict) << c.text;
        EXPECT_EQ(result, kStateNoCaller | 15u | 0x1200u);
    }
}

TEST_F(Protocol, SplitsAtTheFirstDoubleBar)
{
    std::string query, rest;
    SplitQuery("|y=15|q=help||1=Obsah_|", query, rest);
    EXPECT_EQ(query, "|y=15|q=help|");
    EXPECT_EQ(rest, "|1=Obsah_|");
    SplitQuery("|y=15|q=help|", query, rest);
    EXPECT_EQ(query, "|y=15|q=help|");
    EXPECT_EQ(rest, "");
    SplitQuery("|pfa||1=a||2=b|", query, rest);
    EXPECT_EQ(query, "|pfa|");
    EXPECT_EQ(rest, "|1=a||2=b|");
}

TEST_F(Protocol, HandleHash)
{
    // Bits 8-15 of 0x1234, 0x123456, 0x12345678 and 0x34567800: 12^34^56^78.
    EXPECT_EQ(HandleHash(0x12345678), 0x0800u);
    EXPECT_EQ(HandleHash(0x00010000), 0x0100u);
    EXPECT_EQ(HandleHash(0), 1u);
    EXPECT_EQ(HandleHash(0x0101), 1u); // 0x0100 ^ 0x0100
}

TEST_F(Protocol, ReceivingDecisionByTypeAndDataSet)
{
    struct Case {
        uint8_t type, dataSet;
        const char* text;
        bool taken;
        const char* stored;
        uint8_t servedIn; // the data set it is served in
    };
    const Case cases[] = {
        {3, 1, "|y=15||1=0012345|", true, "|1=0012345|", 1},
        // The list, the windows it may open and the command for them all
        // reach the copy.
        {3, 1, "|y=15|b=/srv/l.xml||1=x|", true, "|b=/srv/l.xml|1=x|", 1},
        {3, 1, "|y=15|b=/srv/l.xml|m=f3t||a=DAK|", true, "|b=/srv/l.xml|m=f3t|a=DAK|", 1},
        {3, 1, "|y=15|m=f2||1=0012345;0054321|", true, "|m=f2|1=0012345;0054321|", 1},
        {3, 1, "|y=15|b=/srv/l.xml||", true, "|b=/srv/l.xml|", 1},
        {3, 2, "|y=15||1=x|", false, nullptr, 0},            // a goods copy leaves drugs to a drug copy
        {3, 2, "|y=15|anyset||1=x|", true, "|1=x|", 1},      // ... unless none took them
        {3, 4, "|y=15|anyset|b=l||", true, "|b=l|", 1},      // served after a switch to the drugs
        {3, 7, "|y=15|anyset||1=x|", true, "|1=x|", 1},      // the same for all parts
        {3, 4, "|y=15|anyset|pfa||1=x|", false, nullptr, 0}, // another named data set: never
        {3, 2, "|y=15|pzt|pfa||1=x|", true, "|1=x|", 2},     // "pfa" wins
        {3, 4, "|y=15|pfa|pzt|", false, nullptr, 0},
        {3, 7, "|y=15|all|", true, "", 7},
        {3, 1, "|y=15|q=help||1=Obsah_|", false, nullptr, 0},
        {2, 1, "|y=15|q=help||1=Obsah_|", true, "|1=Obsah_|", 0},
        {2, 1, "|y=15|q=help|pfa|", true, "", 0}, // data sets only count in type 3
        {2, 1, "|y=15|q=help|anyset|", true, "", 0},
        {5, 1, "|y=15|q=dupl|b=list||1=x|", true, "|b=list|1=x|", 0},
        {0, 0, "|y=15||1=x|", false, nullptr, 0},        // not yet published
        {3, 0, "|y=15|anyset||1=x|", false, nullptr, 0}, // no data set at all
    };
    size_t taken = 0;
    std::vector<std::string> stored;
    std::vector<DataSetCode> storedIn;
    for (const Case& c : cases) {
        PublishProgramType(c.type);
        PublishDataSet(static_cast<DataSetCode>(c.dataSet));
        Ipc().StoredQuery = "unchanged";
        Ipc().StoredDataSet = DataSetCode::None;
        const ReceiveOutcome out = ReceiveQuery({1, c.text});
        const uint32_t base = kStateNoCaller | 15u | 0x1200u;
        EXPECT_EQ(out.reply, base | (c.taken ? QueryVerdict::Taken : QueryVerdict::OtherKind)) << c.text;
        EXPECT_FALSE(out.halt);
        EXPECT_EQ(Ipc().StoredQuery, c.stored ? c.stored : "unchanged") << c.text;
        EXPECT_EQ(Ipc().StoredDataSet, static_cast<DataSetCode>(c.servedIn)) << c.text;
        if (c.taken) {
            ++taken;
            stored.push_back(c.stored);
            storedIn.push_back(static_cast<DataSetCode>(c.servedIn));
        }
    }
    // Served later, from the event loop, once per taken request: each its
    // own, in its data set, in the order they came.
    EXPECT_TRUE(served.empty());
    EXPECT_TRUE(ServedWithin(taken));
    EXPECT_EQ(served, stored);
    EXPECT_EQ(servedIn, storedIn);
    EXPECT_EQ(fronted, static_cast<int>(taken));
}

TEST_F(Protocol, InstallerIsNotBroughtToTheFront)
{
    PublishProgramType(ProgramKind::Installer);
    EXPECT_TRUE(ReplyTaken(ReceiveQuery({1, "|y=15|q=inst|"}).reply));
    EXPECT_EQ(fronted, 0);
}

TEST_F(Protocol, HaltOnlyFromTheCallerOrThePrivilegedSender)
{
    Ipc().CallerWindow = 0x30001;
    Ipc().PrivilegedSender = 0x30002;
    EXPECT_TRUE(ReceiveQuery({0x30001, "|y=15|q=_hlt|"}).halt);
    EXPECT_TRUE(ReceiveQuery({0x30002, "|y=15|q=_hlt|"}).halt);
    // From a stranger it is an ordinary normal request, taken by a normal copy.
    ReceiveOutcome out = ReceiveQuery({0x30003, "|y=15|q=_hlt|"});
    EXPECT_FALSE(out.halt);
    EXPECT_TRUE(ReplyTaken(out.reply));
    // An unverified sender (0) is nobody, even when the caller is unknown.
    Ipc().CallerWindow = 0;
    Ipc().PrivilegedSender = 0;
    EXPECT_FALSE(ReceiveQuery({0, "|y=15|q=_hlt|"}).halt);
    // A refused "y" is refused before "_hlt" is looked at.
    Ipc().CallerWindow = 0x30001;
    out = ReceiveQuery({0x30001, "|y=16|q=_hlt|"});
    EXPECT_FALSE(out.halt);
    EXPECT_EQ(out.reply & 0xFF000000u, QueryVerdict::GroupMismatch);
}

TEST_F(Protocol, RunLogLines)
{
    PublishProgramType(ProgramKind::Help);
    ReceiveQuery({1, "|y=15|q=help||1=Obsah_|"});
    ReceiveQuery({1, "|y=16|q=help|"});
    EXPECT_EQ(RunLogText(), "|y=15|q=help||1=Obsah_|-00000000\r\n|y=16|q=help|-03000000\r\n");
}

// Any process of the user can send frames; what they make the run log keep
// must stay bounded, and the newest lines must survive.
TEST_F(Protocol, RequestsFromPeersCannotGrowTheRunLogWithoutBound)
{
    PublishProgramType(ProgramKind::Help);
    const std::string big = "|y=16|q=help|" + std::string(kMaxFrameBytes - 100, 'x') + "|";
    for (int i = 0; i < 100; ++i)
        ReceiveQuery({1, big});
    std::string log = RunLogText();
    EXPECT_LE(log.size(), 1u << 20) << "a hundred frames of 64 KiB";
    const std::string logged =
        big.substr(0, 1024) + "... (" + std::to_string(big.size()) + " bytes)-03000000\r\n";
    EXPECT_EQ(log.substr(log.size() - logged.size()), logged) << "a long request is logged cut short";

    for (int i = 0; i < 10000; ++i)
        ReceiveQuery({1, "|y=16|q=help||1=" + std::to_string(i) + "|"});
    log = RunLogText();
    EXPECT_LE(log.size(), 1u << 20);
    const std::string newest = "|y=16|q=help||1=9999|-03000000\r\n";
    EXPECT_EQ(log.substr(log.size() - newest.size()), newest) << "the newest line is kept";
    EXPECT_EQ(log.find("|y=16|q=help||1="), 0u) << "the log starts with a whole line";
}

TEST_F(Protocol, LaunchReplySlotTakesTheNextSender)
{
    uint32_t slot = 0;
    Ipc().LaunchReplySlot = &slot;
    ReceiveQuery({0x40000, "|y=99|"}); // refused, still the next message
    EXPECT_EQ(slot, 0x40000u);
    EXPECT_EQ(Ipc().LaunchReplySlot, nullptr);
}

// Serving a request closes the data windows, and a loop that runs inside the
// main one belongs to a caller that holds its window until the loop ends:
// requests taken meanwhile are answered at once and served after it, each
// its own, in their order.
TEST_F(Protocol, RequestsTakenWhileALoopRunsInsideTheMainOneWaitForItsEnd)
{
    using During = std::function<void()>;
    struct Case {
        const char* what;
        std::function<void(const During&)> run; // calls `during` inside the situation
    };
    const Case cases[] = {
        {"a dialog's own loop",
         [](const During& during) {
             QDialog dialog;
             QTimer::singleShot(0, &dialog, [&] {
                 during();
                 dialog.accept();
             });
             dialog.exec();
         }},
        // The answer hides the dialog; its loop still runs what is queued
        // before exec() returns to the caller.
        {"a dialog answered, its exec() not yet returned",
         [](const During& during) {
             QDialog dialog;
             QTimer::singleShot(0, &dialog, [&] {
                 dialog.accept();
                 during();
             });
             dialog.exec();
         }},
        {"a loop without a window",
         [](const During& during) {
             QEventLoop loop;
             QTimer::singleShot(0, &loop, [&] {
                 during();
                 loop.quit();
             });
             loop.exec();
         }},
        {"a modal window shown without a loop",
         [](const During& during) {
             QWidget modal;
             modal.setWindowModality(Qt::ApplicationModal);
             modal.show();
             during();
         }},
        {"a loop of ours that runs the events by hand",
         [](const During& during) {
             const OwnEventLoop own;
             during();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        served.clear();
        bool servedMeanwhile = true;
        c.run([&] {
            EXPECT_TRUE(ReplyTaken(ReceiveQuery({1, "|y=15||1=first|"}).reply));
            EXPECT_TRUE(ReplyTaken(ReceiveQuery({1, "|y=15|m=f2||1=second|"}).reply));
            QTest::qWait(3 * kServeRetryMs);
            servedMeanwhile = !served.empty();
        });
        EXPECT_FALSE(servedMeanwhile);
        EXPECT_TRUE(ServedWithin(2));
        EXPECT_EQ(served, (std::vector<std::string>{"|1=first|", "|m=f2|1=second|"}));
    }
}

// Any process of the user can send requests while a box is open: so many wait
// at most, the oldest going first.
TEST_F(Protocol, WaitingRequestsAreBoundedAndTheOldestGoes)
{
    {
        const OwnEventLoop own;
        for (size_t i = 0; i <= kWaitingRequestsMax; ++i)
            ReceiveQuery({1, "|y=15||1=" + std::to_string(i) + "|"});
    }
    EXPECT_TRUE(ServedWithin(kWaitingRequestsMax));
    QTest::qWait(3 * kServeRetryMs);
    ASSERT_EQ(served.size(), kWaitingRequestsMax);
    EXPECT_EQ(served.front(), "|1=1|");
    EXPECT_EQ(served.back(), "|1=" + std::to_string(kWaitingRequestsMax) + "|");
    EXPECT_NE(RunLogText().find("IPC: not served, too many waiting: |1=0|"), std::string::npos)
        << RunLogText();
}

// The program's main loop (QCoreApplication::exec) serves; a dialog inside
// it does not.
TEST_F(Protocol, TheProgramsMainLoopServesAndADialogInsideItWaits)
{
    // The dialog is the only window here: its end must not end the loop.
    const bool quitOnClose = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    std::vector<std::string> duringDialog;
    QTimer::singleShot(0, [] { ReceiveQuery({1, "|y=15||1=main|"}); });
    QTimer::singleShot(5 * kServeRetryMs, [&] {
        QDialog dialog;
        QTimer::singleShot(0, &dialog, [&] {
            ReceiveQuery({1, "|y=15||1=dialog|"});
            QTest::qWait(3 * kServeRetryMs);
            duringDialog = served;
            dialog.accept();
        });
        dialog.exec();
        QTimer::singleShot(5 * kServeRetryMs, [] { QCoreApplication::exit(0); });
    });
    EXPECT_EQ(RunMainEventLoop(), 0);
    QApplication::setQuitOnLastWindowClosed(quitOnClose);
    EXPECT_EQ(duringDialog, std::vector<std::string>{"|1=main|"});
    EXPECT_EQ(served, (std::vector<std::string>{"|1=main|", "|1=dialog|"}));
}

TEST(StartRequest, RequestTextOfEachType)
{
    const std::string pos = "|1=A|2=B|";
    EXPECT_EQ(StartRequestText(1, "|q=inst|", pos), "|q=inst|");
    EXPECT_EQ(StartRequestText(2, "|q=help|", pos), "|q=help||1=A|2=B|");
    EXPECT_EQ(StartRequestText(3, "|", pos), "||1=A|2=B|");
    EXPECT_EQ(StartRequestText(3, "|pzt|b=l.txt|", pos), "|pzt|b=l.txt||1=A|2=B|");
    EXPECT_EQ(StartRequestText(3, "|m=f3t|b=l.txt|", "|a=DAK|"), "|b=l.txt|m=f3t||a=DAK|");
    EXPECT_EQ(StartRequestText(3, "|all|pfa|", "|"), "|pfa||");
    EXPECT_EQ(StartRequestText(4, "|q=mkn|", pos), "|q=mkn||1=A|2=B|");
    EXPECT_EQ(StartRequestText(5, "|q=dupl|b=x|", pos), "|q=dupl|b=x||1=A|2=B|");
    EXPECT_EQ(StartRequestText(7, "|", pos), "|q=mkno||1=A|2=B|");
    EXPECT_EQ(StartRequestText(8, "|", pos), "|q=dopl||1=A|2=B|");
    EXPECT_EQ(StartRequestText(6, "|q=calc|", pos), "");
}

TEST(StartRequest, TheOwnStartRequestTakesTheWindowsOption)
{
    const std::string request = "|b=l.txt|q=____||a=DAK|";
    EXPECT_EQ(WithWindowsOption(request, "|b=l.txt|m=f3t|a=DAK|"), "|m=f3t|b=l.txt|q=____||a=DAK|");
    EXPECT_EQ(WithWindowsOption(request, "|b=l.txt|"), request) << "no m, nothing added";
    EXPECT_EQ(WithWindowsOption("|m=f2|q=____||1=x|", "|m=f3t|"), "|m=f2|q=____||1=x|") << "its own m stays";
    EXPECT_EQ(WithWindowsOption("|pfa|q=____||1=x|", "|m=f3|"), "|m=f3|pfa|q=____||1=x|");
}

TEST(StartRequest, OfferRule)
{
    struct Case {
        uint8_t type;
        const char* options;
        int positionals;
        uint8_t newWin;
        bool offers;
    };
    const Case cases[] = {
        {3, "|", 0, 0, true},     {3, "|", 0, 1, false}, {3, "|", 1, 1, true},
        {3, "|b=x|", 0, 1, true}, {3, "|", 1, 2, false}, {3, "|nw|", 1, 0, false},
        {3, "|nw|", 0, 0, false}, {5, "|", 2, 0, true},  {5, "|nw|b=x|", 0, 0, false},
        {2, "|nw|", 0, 2, true},  {1, "|", 0, 2, true},  {4, "|", 0, 9, true},
        {6, "|", 1, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShouldOffer(c.type, c.options, c.positionals, c.newWin), c.offers)
            << int(c.type) << c.options << c.positionals << int(c.newWin);
}

// --- Over real sockets, in this process ------------------------------------

// Sets a socket file's modification time (sockets cannot be opened as files).
void Touch(const std::string& path, int secondsAgo)
{
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= secondsAgo;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class Sockets : public Protocol {
protected:
    void SetUp() override
    {
        Protocol::SetUp();
        folder = tmp.path().toStdString() + "/sock/";
        QDir().mkpath(QString::fromStdString(folder));
        SetSocketFolderOverride(folder);
    }
    void TearDown() override
    {
        StopIpcServer();
        SetSocketFolderOverride("");
        SetReplyTimeoutMs(kReplyTimeoutMs);
        Protocol::TearDown();
    }
    std::string Peer(uint32_t window) const { return SocketPathOf(folder, window); }

    QTemporaryDir tmp;
    std::string folder;
};

TEST_F(Sockets, OfferGoesNewestFirstAndStopsAtTheTaker)
{
    FakePeer older(Peer(0x20001), QueryVerdict::Taken | 0x10000);
    FakePeer newer(Peer(0x20002), QueryVerdict::OtherKind | 0x10000);
    test_support::LeaveSocketFile(Peer(0x20003));
    Touch(Peer(0x20001), 30);
    Touch(Peer(0x20002), 20);
    Touch(Peer(0x20003), 10);
    const uint32_t reply = OfferQuery("||1=0012345|", false);
    EXPECT_TRUE(ReplyTaken(reply));
    ASSERT_EQ(newer.texts.size(), 1u);
    ASSERT_EQ(older.texts.size(), 1u);
    EXPECT_EQ(older.texts[0], "|y=15||1=0012345|");
    EXPECT_EQ(older.senders[0], Ipc().OwnWindow & 0xFFFFFF);
    // The stale socket was found refusing and removed.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Peer(0x20003))));
    EXPECT_NE(RunLogText().find("removed stale socket"), std::string::npos);
}

TEST_F(Sockets, OfferWithTagAndNoTaker)
{
    FakePeer peer(Peer(0x20001), QueryVerdict::OtherKind);
    EXPECT_EQ(OfferQuery("|q=help||1=X|", true), 0u);
    ASSERT_EQ(peer.texts.size(), 1u);
    EXPECT_EQ(peer.texts[0], "|y=4623|q=help||1=X|");
}

TEST_F(Sockets, SilentPeerDelaysTheOfferByTheTimeoutOnly)
{
    SetReplyTimeoutMs(300);
    FakePeer taker(Peer(0x20001), QueryVerdict::Taken);
    SilentPeer silent(Peer(0x20002));
    Touch(Peer(0x20001), 20);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(ReplyTaken(OfferQuery("||1=x|", false)));
    const qint64 ms = clock.elapsed();
    EXPECT_GE(ms, 290);
    EXPECT_LT(ms, 1000);
    EXPECT_EQ(taker.texts.size(), 1u);
}

// Runs the event loop until the server closes `fd`: the milliseconds that
// took (-1: not within `ms`) and what it answered meanwhile.
int64_t MsUntilClosed(int fd, int ms, std::string& answered)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        char buf[64];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0)
            return clock.elapsed();
        if (n > 0)
            answered.append(buf, static_cast<size_t>(n));
    }
    return -1;
}

std::string FrameBytes(uint32_t sender, uint32_t length, const std::string& body)
{
    std::string f(8, '\0');
    EncodeLE32(f.data(), sender);
    EncodeLE32(f.data() + 4, length);
    return f + body;
}

TEST_F(Sockets, ServerAnswersFramesAndDropsOversizedOnes)
{
    ASSERT_TRUE(StartIpcServer());
    // A plain request through the socket: the same decision as in process.
    uint32_t reply = 0;
    ASSERT_EQ(SendFrame(Peer(Ipc().OwnWindow), 0x20009, "|y=15||1=abc|", 2000, reply), SendStatus::Ok);
    EXPECT_TRUE(ReplyTaken(reply));
    EXPECT_EQ(Ipc().StoredQuery, "|1=abc|");

    // Frames the server drops unanswered, at once: over 64 KiB, or empty.
    for (const uint32_t length : {0x10000u, 0u}) {
        SCOPED_TRACE(length);
        const int fd = test_support::ConnectTo(Peer(Ipc().OwnWindow));
        const std::string bytes = FrameBytes(0x20009, length, std::string(1000, 'x'));
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        std::string answered;
        const int64_t ms = MsUntilClosed(fd, 2000, answered);
        EXPECT_GE(ms, 0);
        EXPECT_LT(ms, 1000);
        EXPECT_EQ(answered, "");
        close(fd);
    }
}

TEST_F(Sockets, AFrameInPiecesIsAnsweredAndAnUnfinishedOneDroppedInTime)
{
    SetReplyTimeoutMs(400);
    ASSERT_TRUE(StartIpcServer());
    const std::string text = "|y=15||1=pieces|";
    const std::string bytes = FrameBytes(0x20009, static_cast<uint32_t>(text.size() + 1), text + '\0');

    // Sent a few bytes at a time, with the event loop running between.
    const int fd = test_support::ConnectTo(Peer(Ipc().OwnWindow));
    for (size_t at = 0; at < bytes.size(); at += 5) {
        const std::string piece = bytes.substr(at, 5);
        ASSERT_EQ(write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    std::string answered;
    EXPECT_GE(MsUntilClosed(fd, 2000, answered), 0);
    ASSERT_EQ(answered.size(), 4u);
    EXPECT_TRUE(ReplyTaken(DecodeLE32(answered.data())));
    EXPECT_EQ(Ipc().StoredQuery, "|1=pieces|");
    close(fd);

    // Half a frame: dropped unanswered once the time is up, not before.
    const int half = test_support::ConnectTo(Peer(Ipc().OwnWindow));
    ASSERT_EQ(write(half, bytes.data(), 10), 10);
    answered.clear();
    EXPECT_GE(MsUntilClosed(half, 3000, answered), 350);
    EXPECT_EQ(answered, "");
    close(half);
}

TEST_F(Sockets, SenderFieldMustBeThePeersOwnWindow)
{
    ASSERT_TRUE(StartIpcServer());
    Ipc().CallerWindow = 0x7777;
    // A frame claiming to come from the caller, sent by this process: the
    // claim is not believed, so "_hlt" is an ordinary (taken) request.
    uint32_t slot = 1;
    Ipc().LaunchReplySlot = &slot;
    uint32_t reply = 0;
    ASSERT_EQ(SendFrame(Peer(Ipc().OwnWindow), 0x7777, "|q=_hlt|", 2000, reply), SendStatus::Ok);
    EXPECT_EQ(slot, 0u);
    EXPECT_TRUE(ReplyTaken(reply));
    // The true window is believed.
    Ipc().LaunchReplySlot = &slot;
    ASSERT_EQ(SendFrame(Peer(Ipc().OwnWindow), Ipc().OwnWindow, "|y=99|", 2000, reply), SendStatus::Ok);
    EXPECT_EQ(slot, Ipc().OwnWindow);
}

TEST_F(Sockets, HandshakeWithTheCaller)
{
    // A caller started without a caller of its own (bits 16-23 = 1).
    FakePeer caller(Peer(0x20001), QueryVerdict::Taken | kStateNoCaller | 0x3400 | 0x2A);
    InitCalls("|y=131073|");
    ASSERT_EQ(caller.texts.size(), 1u);
    EXPECT_EQ(caller.texts[0], "|q=_req|");
    EXPECT_EQ(Ipc().CallerWindow, 0x20001u);
    EXPECT_EQ(Ipc().InstanceGroup, 0x2Au);
    EXPECT_EQ(Ipc().InstanceTag, 0x3400u);
    EXPECT_EQ(Ipc().PrivilegedSender, 0x20001u);
    EXPECT_EQ(Ipc().InstanceState, kStateWithCaller);

    // A caller that was itself started by a caller is not privileged.
    FakePeer second(Peer(0x20002), QueryVerdict::Taken | kStateWithCaller | 0x3400 | 0x2A);
    InitCalls("|y=131074|");
    EXPECT_EQ(Ipc().PrivilegedSender, 0u);
    EXPECT_EQ(Ipc().InstanceState, kStateWithCaller);

    // A caller that is gone leaves group 15, tag 0, still "with caller".
    InitCalls("|y=131075|");
    EXPECT_EQ(Ipc().InstanceGroup, 15u);
    EXPECT_EQ(Ipc().InstanceTag, 0u);
    EXPECT_EQ(Ipc().InstanceState, kStateWithCaller);

    // Without a caller: the tag is the hash of the own window.
    InitCalls("|");
    EXPECT_EQ(Ipc().InstanceTag, HandleHash(Ipc().OwnWindow));
    EXPECT_EQ(Ipc().InstanceState, kStateNoCaller);
    EXPECT_EQ(Ipc().CallerWindow, 0u);
}

TEST_F(Sockets, SendToTheOwnWindowFromAWorker)
{
    PublishProgramType(ProgramKind::Normal);
    std::atomic<uint32_t> reply{0};
    std::thread worker([&] { reply = SendCopyData("|y=15||1=w|", Ipc().OwnWindow); });
    // The worker waits until the main thread runs the handler.
    QElapsedTimer clock;
    clock.start();
    while (reply == 0 && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(ReplyTaken(reply));
    EXPECT_EQ(Ipc().StoredQuery, "|1=w|");
}

TEST(SocketFolder, MustBePrivate)
{
    QTemporaryDir tmp;
    const std::string runtime = tmp.path().toStdString();
    EnvLookup env = [&](const char* n) { return std::string(n) == "XDG_RUNTIME_DIR" ? runtime : ""; };
    std::string problem;
    EXPECT_EQ(SocketFolder(env, &problem), runtime + "/qevw/");
    struct stat st {};
    ASSERT_EQ(stat((runtime + "/qevw").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    chmod((runtime + "/qevw").c_str(), 0755);
    EXPECT_EQ(SocketFolder(env, &problem), "");
    EXPECT_NE(problem.find("0700"), std::string::npos);

    // A symbolic link is not the folder itself.
    QDir().mkpath(tmp.path() + "/real");
    chmod((runtime + "/real").c_str(), 0700);
    QFile::remove(tmp.path() + "/qevw");
    rmdir((runtime + "/qevw").c_str());
    ASSERT_EQ(symlink((runtime + "/real").c_str(), (runtime + "/qevw").c_str()), 0);
    EXPECT_EQ(SocketFolder(env, &problem), "");
}

// --- Two real copies of the program ----------------------------------------

class TwoCopies : public ::testing::Test {
protected:
    void SetUp() override
    {
        start_test::EnsureApp();
        runtime = rt.path().toStdString();
        env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The start folders hold no country table, which the loader reports
        // in a box: as a line answered at once, so that no box stays open,
        // under which a request handed over would wait to be served.
        env.insert("QEVW_DEBUG", "1");
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        env.insert("NODALCFG", QString::fromStdString(f.root + "nodal.cfg"));
        sockets = runtime + "/qevw/";
    }
    void TearDown() override
    {
        for (auto& p : running) {
            p->kill();
            p->waitForFinished(3000);
        }
    }

    QProcess* Launch(QStringList args)
    {
        running.push_back(std::make_unique<QProcess>());
        QProcess* p = running.back().get();
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(QEVW_PROGRAM_DIR "/qevw"), args);
        EXPECT_TRUE(p->waitForStarted(5000));
        return p;
    }

    // Waits until the process printed `text` on standard output.
    static bool WaitForOutput(QProcess* p, std::string& out, const std::string& text, int ms = 8000)
    {
        QElapsedTimer clock;
        clock.start();
        while (out.find(text) == std::string::npos && clock.elapsed() < ms) {
            p->waitForReadyRead(50);
            out += p->readAllStandardOutput().toStdString();
            if (p->state() == QProcess::NotRunning) {
                out += p->readAllStandardOutput().toStdString();
                break;
            }
        }
        return out.find(text) != std::string::npos;
    }

    std::string SocketOf(QProcess* p) const
    {
        return SocketPathOf(sockets, static_cast<uint32_t>(p->processId()) + 0x10000u);
    }

    QProcess* StartFirst(std::string& out)
    {
        QProcess* first = Launch({QString::fromStdString("-d=" + f.dataA)});
        EXPECT_TRUE(WaitForOutput(first, out, "window: type 3, data set 1"));
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(SocketOf(first))));
        return first;
    }

    StartFolders f;
    QTemporaryDir rt;
    std::string runtime, sockets;
    QProcessEnvironment env;
    std::vector<std::unique_ptr<QProcess>> running;
};

TEST_F(TwoCopies, SecondStartHandsItsArgumentOver)
{
    std::string firstOut;
    QProcess* first = StartFirst(firstOut);
    QProcess* second = Launch({QString::fromStdString("-d=" + f.dataA), "0012345"});
    ASSERT_TRUE(second->waitForFinished(8000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(second->readAllStandardOutput().toStdString().find("window:"), std::string::npos);
    EXPECT_TRUE(WaitForOutput(first, firstOut, "served: |1=0012345|"));
}

TEST_F(TwoCopies, OtherDataSetNoHandOverOrOtherStampStartsItsOwnWindow)
{
    std::string firstOut;
    QProcess* first = StartFirst(firstOut);
    const QString a = QString::fromStdString("-d=" + f.dataA);
    const QString b = QString::fromStdString("-d=" + f.dataB);
    const QStringList starts[] = {{a, "/pfa", "x1"}, {a, "/nw", "x2"}, {b, "x3"}};
    const char* windows[] = {"window: type 3, data set 2", "window: type 3, data set 1",
                             "window: type 3, data set 1"};
    for (int i = 0; i < 3; ++i) {
        QProcess* second = Launch(starts[i]);
        std::string out;
        EXPECT_TRUE(WaitForOutput(second, out, windows[i])) << i << out;
        second->kill();
        second->waitForFinished(3000);
    }
    first->waitForReadyRead(200);
    firstOut += first->readAllStandardOutput().toStdString();
    EXPECT_EQ(firstOut.find("served:"), std::string::npos);
}

// Every data set a copy can show against every data-set switch of a second
// start with an argument: the copy takes the starts of its own data set; a
// start without a switch (the drugs) it takes whatever it shows, switching
// to the drugs, when no copy of the drugs is there to take it.
TEST_F(TwoCopies, EachDataSetTakesItsOwnStartsAndAStartWithoutASwitch)
{
    const struct {
        const char* name;
        QString option; // empty: no switch
        int dataSet;
    } sets[] = {{"drugs", "", 1}, {"goods", "/pfa", 2}, {"devices", "/pzt", 4}, {"all parts", "/all", 7}};
    const QString data = QString::fromStdString("-d=" + f.dataA);
    auto args = [&](const QString& option, const QString& argument) {
        QStringList a{data};
        if (!option.isEmpty())
            a << option;
        a << argument;
        return a;
    };
    int n = 0;
    for (const auto& first : sets) {
        SCOPED_TRACE(std::string("a copy of ") + first.name);
        std::string firstOut;
        QProcess* copy = Launch(first.option.isEmpty() ? QStringList{data} : QStringList{data, first.option});
        ASSERT_TRUE(
            WaitForOutput(copy, firstOut, "window: type 3, data set " + std::to_string(first.dataSet)))
            << firstOut;
        // The starts with a switch first, the one without last: it may switch
        // the copy to the drugs.
        for (int i : {1, 2, 3, 0}) {
            const auto& second = sets[i];
            SCOPED_TRACE(std::string("a start of ") + second.name);
            const QString item = QStringLiteral("x%1").arg(++n);
            QProcess* start = Launch(args(second.option, item));
            const bool takes = second.dataSet == first.dataSet || second.option.isEmpty();
            if (takes) {
                ASSERT_TRUE(start->waitForFinished(8000));
                EXPECT_EQ(start->exitCode(), 0);
                EXPECT_EQ(start->readAllStandardOutput().toStdString().find("window:"), std::string::npos);
                EXPECT_TRUE(WaitForOutput(copy, firstOut, "served: |1=" + item.toStdString() + "|"))
                    << firstOut;
            } else {
                std::string out;
                EXPECT_TRUE(
                    WaitForOutput(start, out, "window: type 3, data set " + std::to_string(second.dataSet)))
                    << out;
                start->kill();
                start->waitForFinished(3000);
            }
        }
        // A copy that took a start without a switch shows the drugs now: a
        // start of its former data set gets a window of its own.
        if (first.dataSet != 1) {
            std::string out;
            QProcess* again = Launch(args(first.option, QStringLiteral("again")));
            EXPECT_TRUE(
                WaitForOutput(again, out, "window: type 3, data set " + std::to_string(first.dataSet)))
                << out;
            again->kill();
            again->waitForFinished(3000);
        }
        copy->kill();
        copy->waitForFinished(3000);
    }
}

// A list handed over with the command for its products and the number of
// windows they may open: all three reach the copy that serves it, from a
// second start and from the copy's own command line, and the command's
// windows open (on the demo data).
TEST_F(TwoCopies, AListReachesTheCopyWithItsCommandAndWindows)
{
    const std::string list = f.root + "list.txt";
    start_test::WriteText(list, "0000113\r\n0000129\r\n");
    env.insert("QEVW_REPORT_WINDOWS", "1");
    const QStringList start{QStringLiteral("-d=" QEVW_DEMO_DATA_DIR), QString::fromStdString("-b=" + list),
                            "-a=DAK", "-m=f3t"};
    // "a" follows the arguments without a closing bar.
    const std::string served = "served: |b=" + list + "|m=f3t|a=DAK";

    std::string firstOut;
    QProcess* first = Launch({QStringLiteral("-d=" QEVW_DEMO_DATA_DIR)});
    ASSERT_TRUE(WaitForOutput(first, firstOut, "window: type 3, data set 1")) << firstOut;
    QProcess* second = Launch(start);
    ASSERT_TRUE(second->waitForFinished(8000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(WaitForOutput(first, firstOut, served)) << firstOut;
    EXPECT_TRUE(WaitForOutput(first, firstOut, "data window: dAK")) << "one window per product: " << firstOut;
    first->kill();
    first->waitForFinished(3000);

    std::string ownOut;
    QProcess* own = Launch(start);
    EXPECT_TRUE(WaitForOutput(own, ownOut, served)) << ownOut;
    EXPECT_TRUE(WaitForOutput(own, ownOut, "data window: dAK")) << ownOut;
}

TEST_F(TwoCopies, KilledCopyLeavesAStaleSocketThatTheNextStartRemoves)
{
    std::string firstOut;
    QProcess* first = StartFirst(firstOut);
    const std::string stale = SocketOf(first);
    first->kill(); // SIGKILL: no clean-up
    first->waitForFinished(3000);
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(stale)));
    QProcess* next = Launch({QString::fromStdString("-d=" + f.dataA), "0012345"});
    std::string out;
    EXPECT_TRUE(WaitForOutput(next, out, "window: type 3"));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(stale)));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(SocketOf(next))));
}

TEST(Placeholder, ScreenshotOfAServedRequest)
{
    start_test::EnsureApp();
    PlaceholderWindow w(ProgramKind::Normal, DataSetCode::Drugs);
    w.show();
    w.ShowServed("|1=0012345|");
    w.ShowServed("|b=/srv/lists/medikace.xml|");
    EXPECT_EQ(w.ServedCount(), 2);
    QDir().mkpath(QStringLiteral(QEVW_BINARY_DIR "/screenshots"));
    EXPECT_TRUE(w.grab().save(QStringLiteral(QEVW_BINARY_DIR "/screenshots/placeholder_served.png")));
}

} // namespace
