#pragma once
// Starting programs and opening documents and web addresses.  Programs get
// their arguments as a list, never through a shell string.  Results follow
// the old shell convention callers test: above 32 means started, else an
// error code (2 not found, 5 access denied, 31 nothing to open it with).
//
// Tests install a recording fake through SetShell.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "platform/replaceable.h"
#include "platform/watched_start.h"

namespace ShellResult {
constexpr int Started = 33;
constexpr int NotFound = 2;
constexpr int AccessDenied = 5;
constexpr int NoAssociation = 31;
} // namespace ShellResult

class ShellOps {
public:
    virtual ~ShellOps() = default;
    // Opens an address or a document with the desktop's handler.
    virtual int OpenUrl(const QString& url);
    // Opens a web address ("http://", "https://") through the program the
    // desktop names for it (xdg-open, else $DEFAULT_BROWSER or $BROWSER),
    // watched for `watchMs`: such a launcher starts even where no browser
    // is, and only its early end with an error tells; `failed` then runs on
    // the main thread.  Without such a program, as OpenUrl (the toolkit's
    // own search, whose result alone tells).
    virtual int OpenWebAddress(const QString& url, int watchMs,
                               std::function<void(const ProcessEnd&)> failed);
    // Starts a program detached from this process.
    virtual int StartDetached(const QString& program, const QStringList& arguments);
    // The same, watched for `watchMs`: `failed` runs on the main thread when
    // it ends with an error in that time (platform/watched_start.h); its
    // standard error goes to `errorFile` when one is named.
    virtual int StartWatched(const QString& program, const QStringList& arguments, int watchMs,
                             const QString& errorFile, std::function<void(const ProcessEnd&)> failed);
};

// Records every call and answers with a preset result (Started by default).
class RecordingShell : public ShellOps {
public:
    struct Call {
        bool url = false;
        QString target; // the address, or the program
        QStringList arguments;
    };
    explicit RecordingShell(int answer = ShellResult::Started) : log_(answer) {}
    int OpenUrl(const QString& url) override { return log_.Record({true, url, {}}); }
    // Recorded as an address; nothing runs, so nothing fails.
    int OpenWebAddress(const QString& url, int, std::function<void(const ProcessEnd&)>) override
    {
        return log_.Record({true, url, {}});
    }
    int StartDetached(const QString& program, const QStringList& arguments) override
    {
        return log_.Record({false, program, arguments});
    }
    // Recorded as a start; nothing runs, so nothing fails.
    int StartWatched(const QString& program, const QStringList& arguments, int, const QString&,
                     std::function<void(const ProcessEnd&)>) override
    {
        return log_.Record({false, program, arguments});
    }
    std::vector<Call> Calls() const { return log_.Calls(); }
    void SetAnswer(int answer) { log_.SetAnswer(answer); }

private:
    CallLog<Call> log_;
};

// The shell in use (the real one until another is installed); returns the
// previous one (nullptr meant the real one).
ShellOps* SetShell(ShellOps* shell);
ShellOps& CurrentShell();

// Opens `target`: an address ("scheme://...", "mailto:") or a document with
// the desktop's handler, an executable file as a program with `arguments`.
// A web address is opened watched (OpenWebAddress): `lateFailure`, when
// given, runs when the browser's launcher ends with an error soon after it
// started (the result was already 33 then).
int ShellOpenTarget(const QString& target, const QStringList& arguments,
                    std::function<void(const ProcessEnd&)> lateFailure = {});

// How long a web address's launcher is watched.
constexpr int kWebLauncherWatchMs = 8000;

using ScopedShell = ScopedInstall<ShellOps, SetShell>;
