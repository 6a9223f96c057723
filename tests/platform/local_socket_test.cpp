// Local sockets on plain POSIX calls: a listener driven by the event loop,
// and the client exchange with its statuses and its deadline, from the main
// thread (the event loop runs meanwhile) and from a worker.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <list>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/local_socket.h"
#include "tests/support/gui_app.h"
#include "tests/support/local_sockets.h"

namespace {

class LocalSockets : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::EnsureGuiApp();
        ASSERT_TRUE(dir.isValid());
    }
    std::string Path(const char* name) const { return dir.path().toStdString() + "/" + name; }

    // A listener that answers each whole message of `size` bytes with the
    // message reversed, and keeps its connections.
    void Echo(LocalListener& listener, const std::string& path, size_t size)
    {
        ASSERT_TRUE(listener.Listen(path, [this, size](std::unique_ptr<LocalConnection> c) {
            held.push_back(std::move(c));
            LocalConnection* connection = held.back().get();
            auto got = std::make_shared<std::string>();
            connection->OnReadable([connection, got, size] {
                connection->ReadAvailable(*got, size);
                if (got->size() < size)
                    return;
                connection->WriteAll(std::string(got->rbegin(), got->rend()), 1000);
                connection->OnReadable({});
            });
        }));
    }

    QTemporaryDir dir;
    std::list<std::unique_ptr<LocalConnection>> held;
};

TEST_F(LocalSockets, AnExchangeWithTheOwnListenerOnTheMainThread)
{
    LocalListener listener;
    Echo(listener, Path("echo"), 6);
    struct stat st {};
    ASSERT_EQ(lstat(Path("echo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the owner's only";
    std::string reply;
    // The listener answers from the event loop that the exchange runs while
    // it waits.
    EXPECT_EQ(LocalExchange(Path("echo"), "abcdef", 6, 2000, reply), LocalExchangeStatus::Ok);
    EXPECT_EQ(reply, "fedcba");
    listener.Close();
    EXPECT_NE(lstat(Path("echo").c_str(), &st), 0) << "the socket file goes with the listener";
}

TEST_F(LocalSockets, AWorkerWaitsWithoutTheEventLoop)
{
    LocalListener listener;
    Echo(listener, Path("echo"), 3);
    std::atomic<int> status{-1};
    std::string reply;
    std::thread worker(
        [&] { status = static_cast<int>(LocalExchange(Path("echo"), "xyz", 3, 2000, reply)); });
    QElapsedTimer clock;
    clock.start();
    while (status < 0 && clock.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(status, static_cast<int>(LocalExchangeStatus::Ok));
    EXPECT_EQ(reply, "zyx");
}

TEST_F(LocalSockets, StatusesOfAnExchangeThatGetsNoReply)
{
    // A socket file that nobody listens at: what a process that died leaves.
    const std::string stale = Path("stale");
    test_support::LeaveSocketFile(stale);
    // A listener that takes connections and never answers.
    LocalListener silent;
    ASSERT_TRUE(silent.Listen(Path("silent"),
                              [this](std::unique_ptr<LocalConnection> c) { held.push_back(std::move(c)); }));
    // One that closes before its reply is whole.
    LocalListener curt;
    ASSERT_TRUE(
        curt.Listen(Path("curt"), [this](std::unique_ptr<LocalConnection> c) { c->WriteAll("ab", 100); }));

    const struct {
        const char* name;
        std::string path;
        LocalExchangeStatus status;
        int atLeastMs, belowMs;
    } cases[] = {
        {"no such socket", Path("missing"), LocalExchangeStatus::NotFound, 0, 200},
        {"nobody listens", stale, LocalExchangeStatus::Refused, 0, 200},
        {"never answers", Path("silent"), LocalExchangeStatus::TimedOut, 280, 1500},
        {"closes half way", Path("curt"), LocalExchangeStatus::Failed, 0, 200},
        {"a path too long for a socket", Path(std::string(120, 'x').c_str()), LocalExchangeStatus::Failed, 0,
         200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reply;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(LocalExchange(c.path, "hello", 4, 300, reply), c.status);
        EXPECT_GE(clock.elapsed(), c.atLeastMs);
        EXPECT_LT(clock.elapsed(), c.belowMs);
    }
    EXPECT_TRUE(RemoveStaleLocalSocket(stale));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(stale)));
}

TEST_F(LocalSockets, AListenerReplacesALeftSocketAndRemovesOnlySockets)
{
    const std::string path = Path("left");
    // Left behind as by a crash: the file stays, nobody listens.
    test_support::LeaveSocketFile(path);
    LocalListener listener;
    std::string error;
    EXPECT_TRUE(listener.Listen(
        path, [this](std::unique_ptr<LocalConnection> c) { held.push_back(std::move(c)); }, &error))
        << error;
    std::string reply;
    EXPECT_EQ(LocalExchange(path, "x", 1, 200, reply), LocalExchangeStatus::TimedOut) << "listened to again";

    const std::string plain = Path("plain.txt");
    FILE* f = std::fopen(plain.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_FALSE(RemoveStaleLocalSocket(plain)) << "not a socket";
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(plain)));
}

} // namespace
