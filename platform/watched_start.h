#pragma once
// Starting a program that must show that it started: it runs detached from
// this process (a session of its own, standard input from /dev/null), so
// that neither a terminal's signals nor this program's end reach it, and
// its first seconds are watched from a thread of its own that waits for it.
// An end with an error within them is reported on the main thread; an end
// later, or an exit with code 0 (a program that hands its work to a copy
// already running and leaves), is success and reported nowhere.
//
// What cannot be told: a program that runs on without doing its work (no
// window, hung) looks like a started one.  Where this process reaps every
// child itself (SIGCHLD ignored), an end is not seen at all.
//
// Threads: any; the report runs on the main thread (platform/main_thread_call.h).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ProcessEnd {
    int exitCode = 0; // when it exited
    int signal = 0;   // when a signal ended it
    int64_t afterMs = 0;
    std::string lastErrorLine; // its last line on standard error but warnings, when kept
};

// Starts `program` (a path, or a name looked up in PATH) with `arguments`.
// Its standard error goes to `errorFile` when one is named (made 0600,
// emptied), else to this process's.  `failed` runs when it ends with an
// error within `watchMs`.  The old shell convention's result: 33 started,
// 2 not found, 5 not executable or access denied.
int StartWatched(const std::string& program, const std::vector<std::string>& arguments, int watchMs,
                 const std::string& errorFile, std::function<void(const ProcessEnd&)> failed);
