#pragma once
// Local (AF_UNIX stream) sockets between processes of one user, on plain
// POSIX calls: a listener that the event loop drives, the connections it
// accepts, and a client exchange that connects, sends one message and reads
// one reply within a deadline.  Every descriptor is non-blocking and closed
// on exec.
//
// Threads: the listener and its connections belong to the main thread (their
// notifiers run from its event loop).  The client exchange runs on any
// thread; on the main thread it waits in the event loop, so that this
// process's own listener goes on answering meanwhile (two copies that ask
// each other at the same moment never wait for each other), without user
// input, as a loop of its own (platform/event_loops.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QSocketNotifier;

// One accepted connection.  Closed when destroyed.
class LocalConnection {
public:
    explicit LocalConnection(int fd);
    ~LocalConnection();
    LocalConnection(const LocalConnection&) = delete;
    LocalConnection& operator=(const LocalConnection&) = delete;

    // The process at the other end; 0 when the system will not tell.
    uint32_t PeerProcessId() const;
    // Appends what can be read now, at most up to `limit` bytes in `into`;
    // false once the peer has closed its end or the connection failed.
    bool ReadAvailable(std::string& into, size_t limit);
    // Writes every byte, waiting at most `timeoutMs` for room; false when
    // that failed.
    bool WriteAll(std::string_view bytes, int timeoutMs);
    // `ready` runs from the event loop whenever there is something to read
    // or the peer closed; empty stops it (also from inside `ready`; the
    // connection itself must not be destroyed there).
    void OnReadable(std::function<void()> ready);

private:
    int fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> ready_;
};

class LocalListener {
public:
    using Accepted = std::function<void(std::unique_ptr<LocalConnection>)>;

    LocalListener();
    ~LocalListener();
    LocalListener(const LocalListener&) = delete;
    LocalListener& operator=(const LocalListener&) = delete;

    // Listens at `path` (a file left there is removed first; the socket file
    // is readable and writable by its owner only).  `accepted` gets each new
    // connection from the event loop.  False, with the system's reason in
    // `error`, when it cannot.
    bool Listen(const std::string& path, Accepted accepted, std::string* error = nullptr);
    // Stops listening and removes the socket file.
    void Close();
    bool IsListening() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

private:
    void AcceptPending();

    int fd_ = -1;
    std::string path_;
    Accepted accepted_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

enum class LocalExchangeStatus {
    Ok,
    Refused,  // nobody listens at the path (a socket left by a process that died)
    NotFound, // no such socket
    TimedOut, // no whole reply within the time
    Failed,   // anything else, also a peer that closed before its reply was whole
};

// Connects to `path`, sends `message` and reads until `replySize` bytes came,
// all within `timeoutMs`.  `reply` holds what came (whole only with Ok).
LocalExchangeStatus LocalExchange(const std::string& path, std::string_view message, size_t replySize,
                                  int timeoutMs, std::string& reply);

// Removes a socket file that nobody listens at any more; a file of another
// kind at the path stays.  False when nothing was removed.
bool RemoveStaleLocalSocket(const std::string& path);
