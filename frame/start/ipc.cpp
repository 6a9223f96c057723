/*
 * Hands a start request from one running copy of the program to another over local sockets. Each
 * socket is named after its copy's window number and sits in a private folder. A starting copy
 * listens first, then OfferQuery sends its request, prefixed with its instance group, to each peer
 * socket, newest first, until one replies Taken. The receiving IpcServer reads one length-prefixed
 * frame per connection. ReceiveQuery checks the group or tag and takes a matching request into
 * IpcState; WaitingServe holds it until only the main event loop runs, then passes it to the
 * stored query handler.
 */
#include "frame/start/ipc.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <mutex>

#include "datastore/db_table.h"
#include "datastore/run_log.h"
#include "frame/report_hook.h"
#include "platform/coding.h"
#include "platform/cp1250.h"
#include "platform/event_loops.h"
#include "platform/fs.h"
#include "platform/gui/shell.h"
#include "platform/local_socket.h"
#include "platform/main_thread_call.h"
#include "platform/system.h"

namespace {

constexpr const char* kSocketPrefix = "TMainForm.";

StoredQueryHandler& QueryHandler()
{
    // Function-local statics: each accessor builds its object on first use, whatever order the
    // statics of other files start in.
    static StoredQueryHandler h;
    return h;
}

std::function<void()>& FrontHandler()
{
    static std::function<void()> h;
    return h;
}

std::mutex& FolderMutex()
{
    static std::mutex m;
    return m;
}

// Guarded by FolderMutex.
std::string& FolderOverride()
{
    static std::string f;
    return f;
}

// Read by the server's deadlines and by every send; SetReplyTimeoutMs may change it from any
// thread.
std::atomic<int> g_replyTimeoutMs{kReplyTimeoutMs};

std::string Hex8(uint32_t v)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    // Eight upper-case hex digits, zero padded: 0x1F gives "0000001F".
    std::string s(8, '0');
    for (int i = 7; i >= 0; --i, v >>= 4)
        s[static_cast<size_t>(i)] = digits[v & 15];
    return s;
}

void PutU32(std::string& out, uint32_t v)
{
    char le[4];
    EncodeLE32(le, v);
    out.append(le, 4);
}

void Log(const std::string& line)
{
    AppendRunLog(line + "\r\n");
}

// A request as the run log shows it.  Requests are short option lists; a long
// one keeps its head and says how long it was, so that no sender fills the
// log with one frame.
std::string LoggedRequest(const std::string& text)
{
    if (text.size() <= kLoggedRequestMax)
        return text;
    return text.substr(0, kLoggedRequestMax) + "... (" + std::to_string(text.size()) + " bytes)";
}

// The listening side: one listener, any number of short connections, each
// carrying one frame and getting one reply.
class IpcServer {
public:
    bool Listen(const std::string& path)
    {
        std::string error;
        if (!listener_.Listen(
                path, [this](std::unique_ptr<LocalConnection> c) { Accept(std::move(c)); }, &error)) {
            Log("IPC: cannot listen on " + path + ": " + error);
            return false;
        }
        return true;
    }

private:
    struct Pending {
        std::unique_ptr<LocalConnection> connection;
        std::string buffer;
        QTimer deadline;
    };

    void Accept(std::unique_ptr<LocalConnection> c)
    {
        // The list owns each Pending; the timer and read callbacks find it again through the raw
        // pointer they capture.
        pending_.push_back(std::make_unique<Pending>());
        Pending* p = pending_.back().get();
        p->connection = std::move(c);
        // A frame not whole in time is dropped unanswered.
        p->deadline.setSingleShot(true);
        QObject::connect(&p->deadline, &QTimer::timeout, &context_, [this, p] { Drop(p); });
        p->deadline.start(ReplyTimeoutMs());
        p->connection->OnReadable([this, p] { Read(p); });
        Read(p); // what came with the connection
    }

    void Read(Pending* p)
    {
        const bool open = p->connection->ReadAvailable(p->buffer, kMaxFrameBytes);
        // A frame is the sender's window number and the body length, four bytes little-endian
        // each, then the body; the text "|q=help|" gives length 9 with its NUL and a 17-byte
        // frame.
        if (p->buffer.size() >= 8) {
            const uint32_t length = DecodeLE32(p->buffer.data() + 4);
            // A length of 0, or one that cannot fit in kMaxFrameBytes, is dropped at once instead
            // of waiting for the rest.
            if (length == 0 || length > kMaxFrameBytes - 8) {
                Drop(p); // dropped unanswered
                return;
            }
            if (p->buffer.size() >= 8 + length) {
                Answer(p, length);
                return;
            }
        }
        // Only a frame still incomplete when the peer closes is dropped here; while the connection
        // is open it waits for more bytes or for the deadline.
        if (!open)
            Drop(p);
    }

    void Answer(Pending* p, uint32_t length)
    {
        CopyDataMessage m;
        const uint32_t claimed = DecodeLE32(p->buffer.data());
        // A sender field that is not the peer's own window is not believed:
        // "_hlt" must come from the real caller.
        const uint32_t pid = p->connection->PeerProcessId();
        // OwnWindowOfProcess is the process id plus 0x10000, so the claim is kept only when it
        // equals the peer's process id plus that; otherwise the sender is 0, which ReceiveQuery
        // never treats as the caller.
        m.sender = pid != 0 && claimed == pid + 0x10000u ? claimed : 0;
        const std::string_view body(p->buffer.data() + 8, length);
        // The body ends at its first NUL, so the sender's terminator is not part of the text.
        m.text.assign(body.substr(0, body.find('\0')));
        const ReceiveOutcome out = ReceiveQuery(m);
        std::string reply;
        PutU32(reply, out.reply);
        p->connection->WriteAll(reply, ReplyTimeoutMs());
        Drop(p);
        // Quitting is queued, so the handler that answered the halt finishes before the loop is
        // asked to end.
        if (out.halt)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    }

    // Closes a connection once the event that is running has ended.
    void Drop(Pending* p)
    {
        p->deadline.stop();
        // Drop can run inside a callback of the connection or of the deadline timer, both owned by
        // the Pending, so here they are only unhooked; the Pending is erased by a queued call
        // after that callback returns.
        p->connection->OnReadable({});
        QMetaObject::invokeMethod(
            &context_,
            [this, p] {
                // Erasing by pointer makes a second Drop of the same Pending harmless, because the
                // later queued call finds nothing.
                pending_.remove_if([p](const std::unique_ptr<Pending>& q) { return q.get() == p; });
            },
            Qt::QueuedConnection);
    }

    QObject context_; // queued work dies with the server
    std::list<std::unique_ptr<Pending>> pending_;
    LocalListener listener_;
};

std::unique_ptr<IpcServer>& Server()
{
    static std::unique_ptr<IpcServer> s;
    return s;
}

std::string BuildFrame(uint32_t sender, const std::string& text)
{
    std::string frame;
    frame.reserve(text.size() + 9);
    PutU32(frame, sender);
    // The length counts the NUL that follows the text.
    PutU32(frame, static_cast<uint32_t>(text.size() + 1));
    frame += text;
    frame += '\0';
    return frame;
}

SendStatus StatusOf(LocalExchangeStatus s)
{
    switch (s) {
    case LocalExchangeStatus::Ok: return SendStatus::Ok;
    case LocalExchangeStatus::Refused: return SendStatus::Refused;
    case LocalExchangeStatus::NotFound: return SendStatus::NotFound;
    case LocalExchangeStatus::TimedOut: return SendStatus::TimedOut;
    default: return SendStatus::Failed;
    }
}

// Notes when the main thread's event loop ends, so that a worker waiting
// for it gives up instead of waiting forever.
void WatchShutdown()
{
    static std::mutex m;
    static QPointer<QCoreApplication> watched;
    std::lock_guard lock(m);
    QCoreApplication* app = QCoreApplication::instance();
    // The QPointer clears when the application object is destroyed, so a later application gets
    // its own connection, and each application is connected once.
    if (app && watched != app) {
        watched = app;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { ReleaseMainThreadCalls(); });
    }
}

// What a taken request leaves to be served: its arguments, after the list it
// hands over ("b") and the number of windows it allows ("m").
std::string StoredRequest(const std::string& query, const std::string& rest)
{
    std::string head;
    // With query "|b=list|m=2|q=dupl|" and rest "|1=x|" this gives "|b=list|m=2|1=x|"; without "b"
    // and "m" the rest comes back unchanged.
    for (const char* key : {"b", "m"})
        if (HasOption(key, query))
            head += std::string(key) + "=" + GetOption(key, query) + "|";
    if (head.empty())
        return rest;
    return "|" + head + (rest.size() > 1 ? rest.substr(1) : std::string());
}

// Serving a request closes every data window.  A box or dialog that is
// open, or any loop running inside the main one, belongs to a caller that
// still holds its window and reads it once the loop ends; so taken requests
// wait, in their order, until the main loop runs alone, and are served from
// it one at a time.
class WaitingServe {
public:
    void Add(TakenRequest request)
    {
        std::deque<TakenRequest>& waiting = Ipc().WaitingRequests;
        // The queue holds at most kWaitingRequestsMax requests; the oldest one is logged and
        // dropped to make room.
        if (waiting.size() >= kWaitingRequestsMax) {
            Log("IPC: not served, too many waiting: " + LoggedRequest(waiting.front().query));
            waiting.pop_front();
        }
        waiting.push_back(std::move(request));
        Arm(0);
    }

private:
    static bool MayServeNow()
    {
        // A nested loop, a modal window or an active modal widget means some caller still waits;
        // the casts let an application without a GUI pass on the loop test alone.
        if (!OnlyMainEventLoopRuns())
            return false;
        // A modal window shown without a loop of its own has a caller that
        // waits for its answer too.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
            QGuiApplication::modalWindow() != nullptr)
            return false;
        return qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr ||
               QApplication::activeModalWidget() == nullptr;
    }

    // The next try: at once from the event loop, or after a pause while the
    // requests wait (no loop ends with a signal to wait for).
    void Arm(int ms)
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr)
            return;
        // The timer is made once, as a child of the application; the QPointer lets it be made
        // again if the application and its children are gone.
        if (!timer_) {
            timer_ = new QTimer(app);
            timer_->setSingleShot(true);
            QObject::connect(timer_, &QTimer::timeout, app, [this] { ServeNext(); });
        }
        // A running timer is restarted only for a sooner try, so Add's immediate try replaces a
        // pending retry pause, while a retry never delays an immediate try.
        if (!timer_->isActive() || ms < timer_->remainingTime())
            timer_->start(ms);
    }

    void ServeNext()
    {
        IpcState& s = Ipc();
        if (s.WaitingRequests.empty())
            return;
        if (!MayServeNow()) {
            Arm(kServeRetryMs);
            return;
        }
        TakenRequest next = std::move(s.WaitingRequests.front());
        s.WaitingRequests.pop_front();
        // One at a time: what this one closes is gone before the next.
        if (!s.WaitingRequests.empty())
            Arm(0);
        // StoredQuery and StoredDataSet are set to the request being served before the handler
        // gets its query.
        s.StoredQuery = next.query;
        s.StoredDataSet = next.dataSet;
        if (auto& h = QueryHandler())
            h(next.query);
    }

    QPointer<QTimer> timer_;
};

WaitingServe& Serving()
{
    static WaitingServe w;
    return w;
}

} // namespace

int ReplyTimeoutMs()
{
    return g_replyTimeoutMs.load();
}
void SetReplyTimeoutMs(int ms)
{
    // Zero or a negative value restores kReplyTimeoutMs.
    g_replyTimeoutMs = ms > 0 ? ms : kReplyTimeoutMs;
}

IpcState& Ipc()
{
    static IpcState state;
    return state;
}

uint32_t OwnWindowOfProcess()
{
    // The server checks a frame's sender field against this same sum for the peer's process.
    return ProcessId() + 0x10000u;
}

uint32_t HandleHash(uint32_t h)
{
    // Only bits 8 to 15 survive: for 0x10001234, the second bytes of h>>16, h>>8, h and h<<8 are
    // 0x10, 0x00, 0x12 and 0x34, and their XOR gives 0x3600. A zero result becomes 1, so the tag
    // is never 0.
    const uint32_t v = ((h >> 16) ^ (h >> 8) ^ h ^ (h << 8)) & 0xFF00u;
    return v == 0 ? 1 : v;
}

void InitCalls(const std::string& options)
{
    IpcState& s = Ipc();
    s.InstanceState = kStateNoCaller;
    s.OwnWindow = OwnWindowOfProcess();
    if (s.OwnExeName.empty())
        s.OwnExeName = ProgramStart().OwnExecutable;
    s.InstanceGroup = 15;
    s.InstanceTag = 0;
    s.CallerWindow = 0;
    s.PrivilegedSender = 0;
    bool withCaller = false;
    // A "y" value from 32 up to the 32-bit maximum names the caller's window, and this copy asks
    // that window for its instance values with "_req".
    const int64_t h = GetOptionNumber("y", options);
    if (h >= 32 && h <= 0xFFFFFFFFll) {
        s.CallerWindow = static_cast<uint32_t>(h);
        withCaller = true;
        const uint32_t r = SendCopyData("|q=_req|", s.CallerWindow);
        // A positive reply carries the group in its low byte and the tag in its second byte; a 1
        // in its third byte makes the caller a privileged sender for "_hlt".
        if (static_cast<int32_t>(r) > 0) {
            s.InstanceGroup = r & 0xFF;
            s.InstanceTag = r & 0xFF00;
            if (((r >> 16) & 0xFF) == 1)
                s.PrivilegedSender = s.CallerWindow;
        }
    }
    if (!withCaller)
        s.InstanceTag = HandleHash(s.OwnWindow);
    s.InstanceState = withCaller ? kStateWithCaller : kStateNoCaller;
}

void SplitQuery(std::string_view text, std::string& query, std::string& rest)
{
    // Splits at the first "||": "|q=help||1=x|" gives query "|q=help|" and rest "|1=x|"; without
    // "||" the whole text is the query.
    const size_t p = text.find("||");
    if (p == std::string_view::npos) {
        query.assign(text);
        rest.clear();
        return;
    }
    query.assign(text.substr(0, p + 1));
    rest.assign(text.substr(p + 1));
}

uint32_t CheckQuerySender(const CopyDataMessage& message, std::string& query, std::string& rest,
                          uint32_t& result)
{
    IpcState& s = Ipc();
    // The first message after a handshake launch writes its sender into the slot the launcher
    // gave, and the slot is then released, so only that one message is recorded.
    if (s.LaunchReplySlot) {
        *s.LaunchReplySlot = message.sender;
        s.LaunchReplySlot = nullptr;
    }
    SplitQuery(message.text, query, rest);
    // The reply always carries this copy's state, group and tag, whatever verdict is added to it.
    result = s.InstanceState | s.InstanceGroup | s.InstanceTag;
    if (GetOption("q", query) == "_req")
        return QueryVerdict::Taken;
    const int64_t y = GetOptionNumber("y", query);
    const uint64_t groupTag = s.InstanceGroup | s.InstanceTag;
    // With group 15 and tag 0x3600, a "y" of 13839 (0x360F) or of 15 passes, 16 is a group
    // mismatch, and a missing "y" or a "y" of 0 is not checked.
    if (y > 255 && static_cast<uint64_t>(y) != groupTag)
        return QueryVerdict::TagMismatch;
    if (y >= 1 && y <= 255 && static_cast<uint64_t>(y) != s.InstanceGroup)
        return QueryVerdict::GroupMismatch;
    return 0;
}

ReceiveOutcome ReceiveQuery(const CopyDataMessage& message)
{
    IpcState& s = Ipc();
    ReceiveOutcome out;
    std::string query, rest;
    uint32_t result = 0;
    const uint32_t v = CheckQuerySender(message, query, rest, result);
    Log(LoggedRequest(query + rest) + "-" + Hex8(v));
    // A refused sender gets its verdict added to the reply, and nothing is stored.
    if (v != 0) {
        out.reply = result | v;
        return out;
    }
    const std::string q = GetOption("q", query);
    // "_hlt" stops this copy only with a believed sender that is its caller or its privileged
    // sender; from anyone else it goes on as an ordinary request.
    if (q == "_hlt" && message.sender != 0 &&
        (message.sender == s.CallerWindow || message.sender == s.PrivilegedSender)) {
        out.reply = result;
        out.halt = true;
        return out;
    }
    const uint8_t t = QueryTypeCode(q);
    const bool normal = t == ProgramKind::Normal;
    const DataSetCode d = normal ? DataSetOfOptions(query) : DataSetCode::Drugs;
    const DataSetCode own = PublishedDataSet();
    const bool sameKind = t == PublishedProgramType();
    // A drug-set request that no copy of the drugs took: a copy of another
    // data set switches to the drugs for it.
    const bool switching = normal && sameKind && d == DataSetCode::Drugs && own != DataSetCode::None &&
                           HasOption(kAnyDataSetKey, query);
    // A copy takes the request only if it has the same program type and the same data set, or
    // through the switch; StartHandOver's second offer adds kAnyDataSetKey for that.
    if (sameKind && (d == own || switching)) {
        if (t != ProgramKind::Installer) {
            if (auto& front = FrontHandler())
                front();
        }
        s.StoredQuery = StoredRequest(query, rest);
        s.StoredDataSet = normal ? d : DataSetCode::None;
        // Queues the stored request on this copy's own serve queue; the Taken reply goes out at
        // once, before the request is served.
        PostSelfQuery(s.OwnWindow);
        out.reply = result | QueryVerdict::Taken;
    } else {
        out.reply = result | QueryVerdict::OtherKind;
    }
    return out;
}

void ReleaseHandOffs()
{
    ReleaseMainThreadCalls();
}
void ResumeHandOffs()
{
    ResumeMainThreadCalls();
}

void SetStoredQueryHandler(StoredQueryHandler handler)
{
    QueryHandler() = std::move(handler);
}

void SetBringToFrontHandler(std::function<void()> handler)
{
    FrontHandler() = std::move(handler);
}

void PostSelfQuery(uint32_t window)
{
    // Only this copy's own window number is served; any other number does nothing.
    if (window != Ipc().OwnWindow)
        return;
    Serving().Add({Ipc().StoredQuery, Ipc().StoredDataSet});
}

uint32_t SendCopyData(const std::string& text, uint32_t window)
{
    IpcState& s = Ipc();
    if (window != 0 && window == s.OwnWindow) {
        CopyDataMessage m{s.OwnWindow, text};
        if (OnMainThread())
            return ReceiveQuery(m).reply;
        WatchShutdown();
        // Once the application is closing, no main-thread call could run, so the answer is 0 at
        // once.
        if (QCoreApplication::closingDown())
            return 0;
        // Handled on the main thread while this thread waits; the shut-down
        // releases the wait with 0.
        return static_cast<uint32_t>(
            CallOnMainThread([m] { return static_cast<int>(ReceiveQuery(m).reply); }));
    }
    const std::string folder = CurrentSocketFolder();
    // Without a socket folder or a window number nothing is sent, and the reply is 0.
    if (folder.empty() || window == 0)
        return 0;
    uint32_t reply = 0;
    SendFrame(SocketPathOf(folder, window), s.OwnWindow, text, ReplyTimeoutMs(), reply);
    return reply;
}

uint32_t OfferQuery(const std::string& query, bool withTag)
{
    IpcState& s = Ipc();
    const std::string folder = CurrentSocketFolder();
    if (folder.empty())
        return 0;
    const uint32_t code = withTag ? (s.InstanceGroup | s.InstanceTag) : s.InstanceGroup;
    // The request already starts with "|", so group 15 and "|q=help|" give "|y=15|q=help|".
    const std::string text = "|y=" + std::to_string(code) + query;
    // Peers are tried newest first; the first Taken reply is returned, and 0 means no copy took
    // the request.
    for (const std::string& path : PeerSockets(folder, s.OwnWindow)) {
        uint32_t reply = 0;
        const SendStatus st = SendFrame(path, s.OwnWindow, text, ReplyTimeoutMs(), reply);
        if (st == SendStatus::Refused) {
            // Left behind by a copy that died: nobody listens there any more.
            if (RemoveStaleLocalSocket(path))
                Log("IPC: removed stale socket " + path);
            continue;
        }
        if (st == SendStatus::TimedOut)
            Log("IPC: no answer from " + path);
        if (st == SendStatus::Ok && ReplyTaken(reply))
            return reply;
    }
    return 0;
}

int ShellOpen(const std::string& file, const std::vector<std::string>& arguments, bool,
              std::function<void(const ProcessEnd&)> lateFailure)
{
    QStringList args;
    for (const std::string& a : arguments)
        args << QString::fromStdString(a);
    return ShellOpenTarget(QString::fromStdString(file), args, std::move(lateFailure));
}

int LaunchWithHandshake(const std::string& program, const std::vector<std::string>& arguments,
                        uint32_t* replySlot, bool noActivate)
{
    IpcState& s = Ipc();
    std::vector<std::string> args;
    // The child gets "/y=" with this copy's window number, so its InitCalls asks this copy back
    // with "_req".
    args.push_back("/y=" + std::to_string(s.OwnWindow));
    args.insert(args.end(), arguments.begin(), arguments.end());
    const int r = ShellOpen(program.empty() ? s.OwnExeName : program, args, noActivate);
    // A result above 32 counts as started, the same test RequestHelp uses; only then is the reply
    // slot armed for the child's first message.
    if (r > 32)
        s.LaunchReplySlot = replySlot;
    return r;
}

bool ShouldOffer(uint8_t programType, std::string_view options, int positionalCount, uint8_t newWindowOption)
{
    switch (programType) {
    case ProgramKind::Normal:
    case ProgramKind::Duplicity:
        // "nw" never offers. New-window option 0 always offers, option 1 offers only with
        // positionals or a "b" list, and option 2 or more never offers.
        if (HasOption("nw", options))
            return false;
        if (newWindowOption == 0 && positionalCount == 0)
            return true;
        return newWindowOption < 2 && (positionalCount > 0 || HasOption("b", options));
    case ProgramKind::Calc: return false;
    default: return true;
    }
}

std::string StartRequestText(uint8_t programType, std::string_view options, std::string_view positionals)
{
    const std::string pos(positionals);
    const std::string b = HasOption("b", options) ? "b=" + GetOption("b", options) + "|" : "";
    const std::string m = HasOption("m", options) ? "m=" + GetOption("m", options) + "|" : "";
    switch (programType) {
    case ProgramKind::Installer: return "|q=inst|";
    case ProgramKind::Help: return "|q=help|" + pos;
    case ProgramKind::Diagnoses: return "|q=mkn|" + pos;
    // For example, "b=list.txt" and positionals "1=x|" give "|q=dupl|b=list.txt|1=x|".
    case ProgramKind::Duplicity: return "|q=dupl|" + b + pos;
    case ProgramKind::Diagnoses2: return "|q=mkno|" + pos;
    case ProgramKind::Help2: return "|q=dopl|" + pos;
    case ProgramKind::Calc: return {};
    // A normal run starts with its data-set tag, such as "|pzt|" for devices or a bare "|" for
    // drugs, followed by "b", "m" and the positionals.
    default: return DataSetTag(DataSetOfOptions(options)) + b + m + pos;
    }
}

std::string WithWindowsOption(const std::string& request, std::string_view options)
{
    std::string query, rest;
    SplitQuery(request, query, rest);
    // Only a request that starts with "|" and has no "m" of its own gets the option's "m": "|1=x|"
    // with "m=2" becomes "|m=2|1=x|".
    if (!HasOption("m", options) || HasOption("m", query) || request.empty() || request[0] != '|')
        return request;
    return "|m=" + GetOption("m", options) + request;
}

uint32_t InstanceGroupOfDataDir(const std::string& dataDir)
{
    // Takes bits 4 to 11 of the stamp: 0x1234 gives 0x23.
    return (ReadDatStamp(dataDir + "kl") >> 4) & 0xFF;
}

std::string WithAbsoluteListPath(const std::string& options, const std::string& currentFolder)
{
    if (!HasOption("b", options))
        return options;
    const std::string b = GetOption("b", options);
    const bool path = b.find('/') != std::string::npos || b.find('\\') != std::string::npos;
    // A bare file name or an absolute path is kept; only a relative path that contains a slash
    // gets the folder in front.
    if (!path || b[0] == '/' || b[0] == '\\')
        return options;
    const std::string old = "|b=" + b + "|";
    const size_t at = options.find(old);
    if (at == std::string::npos)
        return options;
    std::string out = options;
    // For example, "b=lists/a.txt" in the folder "/home/u" becomes "b=/home/u/lists/a.txt"; a
    // result longer than kOptionListMax keeps the original options.
    out.replace(at, old.size(), "|b=" + WithTrailingSlash(currentFolder) + b + "|");
    return out.size() <= kOptionListMax ? out : options;
}

HandOverResult StartHandOver(const StartValues& start, uint8_t newWindowOption)
{
    HandOverResult r;
    if (Ipc().OwnExeName.empty())
        Ipc().OwnExeName = start.OwnExecutable;
    InitCalls(start.Options);
    // The group read from the data folder's stamp replaces the one InitCalls set.
    Ipc().InstanceGroup = InstanceGroupOfDataDir(DataDir());
    r.dataSet =
        start.ProgramType == ProgramKind::Normal ? DataSetOfOptions(start.Options) : DataSetCode::Drugs;
    // Listen first: while this copy waits for others it answers them, so two
    // copies starting together never wait on each other.
    r.listening = StartIpcServer();
    if (!r.listening)
        return r;
    if (!ShouldOffer(start.ProgramType, start.Options, start.PositionalCount, newWindowOption))
        return r;
    // The copy that serves the request has another working folder.
    const std::string options = WithAbsoluteListPath(start.Options, QStringToCp1250(QDir::currentPath()));
    const std::string request = StartRequestText(start.ProgramType, options, start.Positionals);
    if (request.empty())
        return r;
    r.reply = OfferQuery(request, false);
    r.taken = ReplyTaken(r.reply);
    const bool somethingToShow = start.PositionalCount > 0 || HasOption("b", options);
    // A drug-set request that no copy took is offered once more with kAnyDataSetKey, which lets a
    // copy showing another data set switch to the drugs.
    if (!r.taken && start.ProgramType == ProgramKind::Normal && r.dataSet == DataSetCode::Drugs &&
        somethingToShow) {
        r.reply = OfferQuery("|" + std::string(kAnyDataSetKey) + request, false);
        r.taken = ReplyTaken(r.reply);
    }
    return r;
}

std::string SocketFolder(const EnvLookup& env, std::string* problem)
{
    const std::string runtime = env("XDG_RUNTIME_DIR");
    // With XDG_RUNTIME_DIR set to "/run/user/1000" the folder is "/run/user/1000/qevw/"; without
    // it, the folder is "/tmp/qevw-" plus the user id. MakePrivateFolder gets the path without its
    // trailing slash.
    std::string folder = !runtime.empty() ? WithTrailingSlash(runtime) + "qevw/"
                                          : "/tmp/qevw-" + std::to_string(UserId()) + "/";
    const std::string bare = folder.substr(0, folder.size() - 1);
    // Another user could plant sockets or read requests in a folder that is
    // not private.
    const int err = MakePrivateFolder(bare);
    if (err != 0) {
        if (problem)
            *problem = bare + (err == NotPrivateFolder ? ": not a folder of mode 0700 owned by this user"
                                                       : ": " + std::string(std::strerror(err)));
        return {};
    }
    return folder;
}

std::string SocketPathOf(const std::string& folder, uint32_t window)
{
    return folder + kSocketPrefix + std::to_string(window);
}

std::vector<std::string> PeerSockets(const std::string& folder, uint32_t ownWindow)
{
    const QString own = QString::fromStdString(kSocketPrefix + std::to_string(ownWindow));
    QDir dir(QString::fromStdString(folder));
    const QFileInfoList entries = dir.entryInfoList({QString::fromLatin1(kSocketPrefix) + "*"},
                                                    QDir::System | QDir::Files, QDir::NoSort);
    std::vector<QFileInfo> found;
    for (const QFileInfo& e : entries) {
        if (e.fileName() == own)
            continue;
        bool ok = false;
        // Only names whose part after the prefix is a number count, and this copy's own socket is
        // left out.
        e.fileName().mid(static_cast<qsizetype>(std::strlen(kSocketPrefix))).toUInt(&ok);
        if (ok)
            found.push_back(e);
    }
    // The most recently modified sockets come first; the stable sort keeps directory order among
    // equal times.
    std::stable_sort(found.begin(), found.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.lastModified() > b.lastModified();
    });
    std::vector<std::string> paths;
    for (const QFileInfo& e : found)
        paths.push_back(e.absoluteFilePath().toStdString());
    return paths;
}

SendStatus SendFrame(const std::string& socketPath, uint32_t sender, const std::string& text, int timeoutMs,
                     uint32_t& reply)
{
    reply = 0;
    const std::string frame = BuildFrame(sender, text);
    if (frame.size() > kMaxFrameBytes)
        return SendStatus::Failed;
    std::string in;
    // Exactly four reply bytes are awaited, and the reply stays 0 unless the exchange succeeded.
    const SendStatus status = StatusOf(LocalExchange(socketPath, frame, 4, timeoutMs, in));
    if (status == SendStatus::Ok)
        reply = DecodeLE32(in.data());
    return status;
}

bool StartIpcServer()
{
    // A running server is kept and reported as listening, so a second call does nothing.
    if (Server())
        return true;
    WatchShutdown();
    const std::string folder = CurrentSocketFolder();
    if (folder.empty())
        return false;
    // The socket name needs the window number even when InitCalls has not run.
    if (Ipc().OwnWindow == 0)
        Ipc().OwnWindow = OwnWindowOfProcess();
    auto server = std::make_unique<IpcServer>();
    if (!server->Listen(SocketPathOf(folder, Ipc().OwnWindow)))
        return false;
    // The server is kept only once listening works; a failed attempt leaves none, so a later call
    // tries again.
    Server() = std::move(server);
    return true;
}

void StopIpcServer()
{
    Server().reset();
}

void SetSocketFolderOverride(std::string folder)
{
    std::lock_guard lock(FolderMutex());
    FolderOverride() = std::move(folder);
}

std::string CurrentSocketFolder()
{
    std::lock_guard lock(FolderMutex());
    if (!FolderOverride().empty())
        return WithTrailingSlash(FolderOverride());
    std::string problem;
    std::string folder = SocketFolder(RealEnvironment, &problem);
    if (folder.empty()) {
        // Once per distinct problem, not once per offer.
        static std::string reported;
        if (reported != problem) {
            Log("IPC: no hand-over: " + problem);
            reported = problem;
        }
    }
    return folder;
}
