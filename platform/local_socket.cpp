/*
 * Implements the listener, its connections and the client exchange over non-blocking AF_UNIX
 * stream sockets. LocalListener binds a path and watches it with a QSocketNotifier that calls
 * AcceptPending. AcceptPending wraps each accepted descriptor in a LocalConnection and hands it to
 * the callback; the connection's own notifier then calls the function set by OnReadable.
 * LocalExchange connects, sends with SendAll and reads a reply of fixed size, all against one
 * deadline. Whenever a call would block it waits in WaitFor, which either polls or, on the main
 * thread, runs the event loop.
 */
#include "platform/local_socket.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/event_loops.h"
#include "platform/system.h"

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero: a deadline already passed gives 0, and WaitFor then returns false at once.
int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The address is zeroed first. The path must leave room for its terminating NUL, which the memcpy
// copies along (size + 1 bytes).
bool AddressOf(const std::string& path, sockaddr_un& address)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int NewSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// True only with an application and on its thread, since only there can processEvents serve that
// application's notifiers.
bool OnMainThreadWithLoop()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

// Waits until `fd` is ready for `events` or `ms` passed; true when ready (or
// when it may be: the caller tries again).  With `serveEvents` on the main
// thread the event loop runs meanwhile, without user input.
bool WaitFor(int fd, short events, int ms, bool serveEvents)
{
    if (ms <= 0)
        return false;
    // The poll call is restarted on EINTR. Any revents, including POLLERR or POLLHUP, count as
    // ready; the caller's next send or read then reports the actual error.
    if (!serveEvents || !OnMainThreadWithLoop()) {
        pollfd p{fd, events, 0};
        int r;
        do
            r = ::poll(&p, 1, ms);
        while (r < 0 && errno == EINTR);
        return r > 0;
    }
    bool ready = false;
    bool timedOut = false;
    // POLLOUT selects a Write notifier and anything else selects Read. The lambdas capture locals
    // by reference, which works because the notifier and timer are destroyed before those locals
    // when the function returns.
    QSocketNotifier notifier(fd, (events & POLLOUT) != 0 ? QSocketNotifier::Write : QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &notifier, [&] { ready = true; });
    // The wait ends on the timer's own event: a coarse timer may fire a
    // little early, and waiting for more events after it would never end.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    QObject::connect(&wake, &QTimer::timeout, &wake, [&] { timedOut = true; });
    wake.start(ms);
    // The caller waits in this loop: what it serves meanwhile must leave the
    // caller's windows alone.
    const OwnEventLoop own;
    // WaitForMoreEvents blocks until some event arrives. User input stays queued until the loop
    // ends, whichever flag ends it.
    while (!ready && !timedOut)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    return ready;
}

// Sends every byte by the deadline, waiting for room as WaitFor does.
LocalExchangeStatus SendAll(int fd, std::string_view bytes, Clock::time_point deadline, bool serveEvents)
{
    while (!bytes.empty()) {
        // With MSG_NOSIGNAL, a peer that has closed yields EPIPE instead of raising SIGPIPE. A
        // partial send only shortens the view: of 10000 bytes, if 6000 are sent, the next send
        // starts at byte 6000.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (WaitFor(fd, POLLOUT, MillisecondsLeft(deadline), serveEvents))
                continue;
            // A false WaitFor with time left (a poll error) is reported as Failed rather than
            // TimedOut.
            return MillisecondsLeft(deadline) <= 0 ? LocalExchangeStatus::TimedOut
                                                   : LocalExchangeStatus::Failed;
        }
        return LocalExchangeStatus::Failed;
    }
    return LocalExchangeStatus::Ok;
}

} // namespace

// ----------------------------------------------------------- LocalConnection

LocalConnection::LocalConnection(int fd) : fd_(fd)
{
    // Accepted descriptors already arrive non-blocking; this call makes any descriptor passed in
    // non-blocking too.
    if (fd_ >= 0)
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

LocalConnection::~LocalConnection()
{
    // The notifier is destroyed before the close, so it never watches a descriptor that is already
    // closed.
    notifier_.reset();
    if (fd_ >= 0)
        ::close(fd_);
}

uint32_t LocalConnection::PeerProcessId() const
{
    return SocketPeerProcessId(fd_);
}

// Reads in chunks that never go past `limit`. For example, with limit 10000 and 9000 bytes already
// held, at most 1000 are asked for. Returns true when the limit is reached or when nothing more
// can be read now (EAGAIN), and false on end of file or any other error. Bytes beyond the limit
// stay in the socket.
bool LocalConnection::ReadAvailable(std::string& into, size_t limit)
{
    char buf[4096];
    while (into.size() < limit) {
        const size_t want = std::min(sizeof buf, limit - into.size());
        const ssize_t n = ::read(fd_, buf, want);
        if (n > 0) {
            into.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    return true;
}

// The deadline is computed once, so `timeoutMs` bounds the whole write rather than each wait.
bool LocalConnection::WriteAll(std::string_view bytes, int timeoutMs)
{
    // The listener's side never runs the event loop inside its own handler.
    return SendAll(fd_, bytes, Clock::now() + std::chrono::milliseconds(timeoutMs), false) ==
           LocalExchangeStatus::Ok;
}

void LocalConnection::OnReadable(std::function<void()> ready)
{
    // An empty function only disables the notifier, which is kept to be re-enabled by a later
    // call.
    ready_ = std::move(ready);
    if (!ready_) {
        if (notifier_)
            notifier_->setEnabled(false);
        return;
    }
    if (notifier_) {
        notifier_->setEnabled(true);
    } else {
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
            // The call may destroy this connection: hold the function.
            const std::function<void()> call = ready_;
            if (call)
                call();
        });
    }
}

// ------------------------------------------------------------- LocalListener

LocalListener::LocalListener() = default;

LocalListener::~LocalListener()
{
    Close();
}

bool LocalListener::Listen(const std::string& path, Accepted accepted, std::string* error)
{
    // Any earlier socket is closed first, so calling Listen again moves the listener to the new
    // path.
    Close();
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    sockaddr_un address;
    if (!AddressOf(path, address))
        return fail("socket path too long or empty");
    const int fd = NewSocket();
    if (fd < 0)
        return fail(std::strerror(errno));
    // A socket file left by a copy that died would make the bind fail.
    ::unlink(path.c_str());
    // The calls short-circuit, so errno belongs to the first one that failed. Once bind has
    // succeeded the file exists, which is why the failure path removes it.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        // errno is saved before close and unlink can change it.
        const std::string why = std::strerror(errno);
        ::close(fd);
        ::unlink(path.c_str());
        return fail(why);
    }
    // State is set only after every step has succeeded, so a failed Listen leaves the listener
    // closed.
    fd_ = fd;
    path_ = path;
    accepted_ = std::move(accepted);
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { AcceptPending(); });
    return true;
}

void LocalListener::AcceptPending()
{
    // One activation may cover several pending clients, so the loop drains them all. fd_ is
    // checked again on each turn because the callback may call Close.
    while (fd_ >= 0) {
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c < 0) {
            // ECONNABORTED means a client left before it was taken; the loop moves on to the next
            // one.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // EAGAIN: all taken; anything else: the next event tries again
        }
        auto connection = std::make_unique<LocalConnection>(c);
        // Without a callback the connection is destroyed at once, which closes its descriptor.
        if (accepted_)
            accepted_(std::move(connection));
    }
}

void LocalListener::Close()
{
    notifier_.reset();
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(path_.c_str());
    path_.clear();
}

// ------------------------------------------------------------------- Client

LocalExchangeStatus LocalExchange(const std::string& path, std::string_view message, size_t replySize,
                                  int timeoutMs, std::string& reply)
{
    reply.clear();
    // A single deadline covers connecting, sending and reading.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    sockaddr_un address;
    if (!AddressOf(path, address))
        return LocalExchangeStatus::Failed;
    const int fd = NewSocket();
    if (fd < 0)
        return LocalExchangeStatus::Failed;
    // Closes the descriptor on every return path.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    // A listener with a full backlog answers EAGAIN: try again until the
    // deadline.
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == ECONNREFUSED)
            return LocalExchangeStatus::Refused;
        if (errno == ENOENT)
            return LocalExchangeStatus::NotFound;
        // EAGAIN with time left means sleeping 2 ms and retrying. Otherwise the loop ends: EAGAIN
        // gives TimedOut and any other errno gives Failed.
        if (errno != EAGAIN || MillisecondsLeft(deadline) <= 0)
            return errno == EAGAIN ? LocalExchangeStatus::TimedOut : LocalExchangeStatus::Failed;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    // serveEvents is true: on the main thread this process's own listener keeps being served while
    // the send waits.
    if (const LocalExchangeStatus sent = SendAll(fd, message, deadline, true);
        sent != LocalExchangeStatus::Ok)
        return sent;

    char buf[256];
    // Never reads past `replySize`. For example, with replySize 4 and 3 bytes already held, the
    // next read asks for 1; later bytes stay unread.
    while (reply.size() < replySize) {
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, replySize - reply.size()));
        if (n > 0) {
            reply.append(buf, static_cast<size_t>(n));
            continue;
        }
        // End of file before the reply is whole gives Failed, and `reply` keeps the partial bytes.
        if (n == 0)
            return LocalExchangeStatus::Failed;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return LocalExchangeStatus::Failed;
        // Only a false WaitFor with the deadline already passed ends as TimedOut; otherwise the
        // read is tried again.
        if (!WaitFor(fd, POLLIN, MillisecondsLeft(deadline), true) && MillisecondsLeft(deadline) <= 0)
            return LocalExchangeStatus::TimedOut;
    }
    return LocalExchangeStatus::Ok;
}

bool RemoveStaleLocalSocket(const std::string& path)
{
    // lstat does not follow links, so a symbolic link to a socket is not taken for a socket and
    // stays.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return false;
    return ::unlink(path.c_str()) == 0;
}
