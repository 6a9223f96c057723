// The program entry.  The batch duplicity check ("/q=dupl /z") runs here on
// the data store and the check alone, so that its process loads no window
// toolkit and no network library: the whole run costs about what starting
// the system's smallest programs does.  Every other run hands over to the
// window part, qevw_window.so beside this program (app/qevw_window_main.cpp),
// loaded only then.
//
// This file links the subsystem libraries by file, without the toolkit they
// name (CMakeLists.txt): code of the batch path that reaches for Qt fails the
// link instead of slowing the check down.
//
// Developer switches: app/qevw_window_main.cpp; of them QEVW_DEBUG also
// mirrors the batch run's log to standard error at its end.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "datastore/db_status.h"
#include "datastore/run_log.h"
#include "frame/db_errors.h"
#include "frame/hooks.h"
#include "frame/start/batch_run.h"
#include "frame/start/command_line.h"
#include "platform/shared_library.h"
#include "platform/system.h"
#include "viewers/duplicity_check.h"

namespace {

constexpr const char* kWindowPartName = "qevw_window.so";
constexpr const char* kWindowEntryName = "QevwWindowMain";
using WindowEntry = int (*)(int argc, char** argv, int64_t beganNs);

int RunBatch(const ParsedCommandLine& line)
{
    DbErrorHook.store(&ReportDbErrorToStderr);
    // The check is the one service the run needs.
    ViewerServices viewers;
    AddDuplicityServices(viewers);
    SetViewerServices(std::move(viewers));

    PreStartInput input;
    input.commandLine = line;
    input.executablePath = ExecutablePath();
    const int rc = RunBatchStart(input);
    if (EnvironmentSwitch("QEVW_DEBUG")) {
        const std::string log = RunLogText();
        std::fwrite(log.data(), 1, log.size(), stderr);
        std::fflush(stderr);
    }
    return rc;
}

int RunWindowPart(int argc, char** argv, std::chrono::steady_clock::time_point began)
{
    std::string error;
    const auto entry =
        reinterpret_cast<WindowEntry>(PartBesideProgram(kWindowPartName, kWindowEntryName, error));
    if (entry == nullptr) {
        std::fprintf(stderr, "Fatal Error:  Cannot load the program's window part:  %s\n", error.c_str());
        return ExitCode::Refused;
    }
    return entry(argc, argv,
                 std::chrono::duration_cast<std::chrono::nanoseconds>(began.time_since_epoch()).count());
}

} // namespace

int main(int argc, char** argv)
{
    const auto began = std::chrono::steady_clock::now();
    const ParsedCommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (line.batchRun)
        return RunBatch(line);
    return RunWindowPart(argc, argv, began);
}
