/*
 * Spawns a program in a session of its own, with standard input from /dev/null, standard error
 * optionally sent to a file, and a cleared signal mask. The child's pid then goes to a detached
 * thread that blocks in waitpid. If the child ends within watchMs with a nonzero exit or a signal,
 * that thread reads the last non-warning line of the error file and posts a ProcessEnd to the main
 * thread. StartWatched itself returns at once, with a code from its own checks or from
 * posix_spawnp's error.
 */
#include "platform/watched_start.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/ascii.h"
#include "platform/fs.h"
#include "platform/main_thread_call.h"

extern char** environ;

namespace {

// Results in the shell convention the header names.
constexpr int kStarted = 33;
constexpr int kNotFound = 2;
constexpr int kAccessDenied = 5;
constexpr size_t kLastLineBytes = 200;

// The last line of a file that says more than a warning (a suite warns of
// what it can do without before it fails), without its line end.
std::string LastLine(const std::string& path)
{
    std::string text;
    if (path.empty() || ReadWholeFile(path, text) != 0)
        return {};
    std::string last;
    // Trailing CR and spaces are stripped, so CRLF text works. Blank lines and "Warning:" lines
    // never replace the kept line; "error: x" then "Warning: y" gives "error: x".
    for (std::string line : TextLines(text)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty() && line.rfind("Warning:", 0) != 0)
            last = std::move(line);
    }
    if (last.size() > kLastLineBytes)
        last.resize(kLastLineBytes);
    return last;
}

// Waits for the child (the only one to reap it) and reports an early failure.
void Watch(pid_t pid, std::chrono::steady_clock::time_point started, int watchMs, std::string errorFile,
           std::function<void(const ProcessEnd&)> failed)
{
    int status = 0;
    pid_t got;
    // Only EINTR is retried. Any other failure, such as the child being reaped elsewhere, ends the
    // watch without a report.
    do {
        got = ::waitpid(pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    if (got != pid)
        return;
    ProcessEnd end;
    end.afterMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    // Timed from just before the spawn; a later end counts as success.
    if (end.afterMs > watchMs)
        return;
    if (WIFEXITED(status)) {
        end.exitCode = WEXITSTATUS(status);
        if (end.exitCode == 0)
            return;
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    } else {
        return;
    }
    end.lastErrorLine = LastLine(errorFile);
    if (failed)
        PostToMainThread([failed = std::move(failed), end] { failed(end); });
}

} // namespace

int StartWatched(const std::string& program, const std::vector<std::string>& arguments, int watchMs,
                 const std::string& errorFile, std::function<void(const ProcessEnd&)> failed)
{
    if (program.empty())
        return kNotFound;
    // Only a path is checked here; a bare name is left to posix_spawnp's PATH search. A missing
    // file gives 2, and a folder or a file without execute permission gives 5.
    if (program.find('/') != std::string::npos) {
        if (::access(program.c_str(), F_OK) != 0)
            return kNotFound;
        if (FolderExists(program) || ::access(program.c_str(), X_OK) != 0)
            return kAccessDenied;
    }
    std::vector<std::string> args;
    args.push_back(program);
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers point into args, which stays alive until posix_spawnp has copied them.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int errorFd = -1;
    if (!errorFile.empty()) {
        // O_NOFOLLOW refuses a link. If the open fails, the child writes to this process's
        // standard error.
        errorFd = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (errorFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, errorFd, 2);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Resetting these signals to their defaults stops this process's ignored SIGPIPE or SIGCHLD
    // from carrying into the child.
    for (const int sig : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const auto started = std::chrono::steady_clock::now();
    const int r = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The child already holds its own duplicate as descriptor 2.
    if (errorFd >= 0)
        ::close(errorFd);
    if (r != 0)
        return r == EACCES || r == EPERM || r == ENOEXEC ? kAccessDenied : kNotFound;
    // The thread gets its own copy of errorFile and owns failed. It is the only waiter for this
    // pid.
    std::thread(Watch, pid, started, watchMs, errorFile, std::move(failed)).detach();
    return kStarted;
}
