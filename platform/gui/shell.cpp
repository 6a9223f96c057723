/*
 * Sorts a target by its form and passes it to one of the shell operations: web addresses go to
 * OpenWebAddress, other addresses to OpenUrl, executable files to StartDetached, and other
 * existing paths to OpenUrl. Each operation is reached through CurrentShell, which returns the
 * shell installed with SetShell, or else a static real one built on first use. OpenWebAddress
 * looks up a launcher with WebLauncher and falls back to OpenUrl when none is found. StartWatched
 * converts its Qt strings to file-system bytes and hands them to the free StartWatched.
 */
#include "platform/gui/shell.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <atomic>

namespace {

// Null means the real shell. The pointer is never deleted here, so an installed shell must outlive
// its installation.
std::atomic<ShellOps*> g_shell{nullptr};

ShellOps& RealShell()
{
    static ShellOps shell;
    return shell;
}

// "://" may appear anywhere and "mailto:" is matched in any case. So "MAILTO:a@b" counts as an
// address, while "/home/a.txt" does not.
bool LooksLikeAddress(const QString& target)
{
    return target.contains(QStringLiteral("://")) ||
           target.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive);
}

bool IsWebAddress(const QString& target)
{
    return target.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
           target.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

// The program the desktop names for web addresses, searched as the toolkit
// searches first: xdg-open on PATH, else $DEFAULT_BROWSER, else $BROWSER
// (a name on PATH or a path).  Empty when none is there.
QString WebLauncher()
{
    QString found = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!found.isEmpty())
        return found;
    QString named = qEnvironmentVariable("DEFAULT_BROWSER");
    if (named.isEmpty())
        named = qEnvironmentVariable("BROWSER");
    if (named.isEmpty())
        return {};
    // A bare name is searched for on PATH. A value containing a slash is used as it stands, and
    // only if it is an executable file.
    if (!named.contains(QLatin1Char('/')))
        return QStandardPaths::findExecutable(named);
    const QFileInfo info(named);
    return info.isFile() && info.isExecutable() ? named : QString();
}

} // namespace

int ShellOps::OpenUrl(const QString& url)
{
    // A string that is not an address is turned into a file URL. An invalid result reports
    // NotFound (2), and a handler that refuses reports NoAssociation (31).
    const QUrl u = LooksLikeAddress(url) ? QUrl(url) : QUrl::fromLocalFile(url);
    if (!u.isValid())
        return ShellResult::NotFound;
    return QDesktopServices::openUrl(u) ? ShellResult::Started : ShellResult::NoAssociation;
}

int ShellOps::OpenWebAddress(const QString& url, int watchMs, std::function<void(const ProcessEnd&)> failed)
{
    const QString launcher = WebLauncher();
    if (launcher.isEmpty())
        return OpenUrl(url);
    // The address is checked before the launcher starts, so an invalid one gives NotFound rather
    // than a launcher error.
    if (!QUrl(url).isValid())
        return ShellResult::NotFound;
    const int r = StartWatched(launcher, {url}, watchMs, QString(), std::move(failed));
    // A launcher that cannot be started is as good as none.
    return r == ShellResult::Started ? r : ShellResult::NoAssociation;
}

int ShellOps::StartDetached(const QString& program, const QStringList& arguments)
{
    const QFileInfo info(program);
    // Only paths containing a slash are checked here. A bare name is left to QProcess's search,
    // and its failure reports NotFound. The isDir test is needed because a directory with search
    // permission counts as executable.
    if (program.contains(QLatin1Char('/'))) {
        if (!info.exists())
            return ShellResult::NotFound;
        if (!info.isExecutable() || info.isDir())
            return ShellResult::AccessDenied;
    }
    return QProcess::startDetached(program, arguments) ? ShellResult::Started : ShellResult::NotFound;
}

int ShellOps::StartWatched(const QString& program, const QStringList& arguments, int watchMs,
                           const QString& errorFile, std::function<void(const ProcessEnd&)> failed)
{
    std::vector<std::string> args;
    // encodeName gives the local file-system encoding of each argument.
    for (const QString& a : arguments)
        args.push_back(QFile::encodeName(a).toStdString());
    return ::StartWatched(QFile::encodeName(program).toStdString(), args, watchMs,
                          QFile::encodeName(errorFile).toStdString(), std::move(failed));
}

ShellOps* SetShell(ShellOps* shell)
{
    return g_shell.exchange(shell);
}

ShellOps& CurrentShell()
{
    ShellOps* s = g_shell.load();
    return s ? *s : RealShell();
}

int ShellOpenTarget(const QString& target, const QStringList& arguments,
                    std::function<void(const ProcessEnd&)> lateFailure)
{
    // The order matters: web addresses also contain "://", so they must be tested before
    // LooksLikeAddress.
    if (target.isEmpty())
        return ShellResult::NotFound;
    if (IsWebAddress(target))
        return CurrentShell().OpenWebAddress(target, kWebLauncherWatchMs, std::move(lateFailure));
    if (LooksLikeAddress(target))
        return CurrentShell().OpenUrl(target);
    const QFileInfo info(target);
    // Arguments are used only on this path; documents and addresses ignore them.
    if (info.isFile() && info.isExecutable())
        return CurrentShell().StartDetached(target, arguments);
    if (!info.exists())
        return ShellResult::NotFound;
    // An existing file that is not executable, or a directory, is opened with the desktop's
    // handler.
    return CurrentShell().OpenUrl(target);
}
