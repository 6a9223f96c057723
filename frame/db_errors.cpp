/*
 * Builds the data-store error line, keeps one process-wide failure count in an atomic, and gives
 * runs without boxes a handler that counts each failure and prints the line to standard error.
 */
#include "frame/db_errors.h"

#include <atomic>
#include <cstdio>

#include "datastore/db_status.h"
#include "datastore/kamenici.h"
#include "platform/cp1250.h"

namespace {

std::atomic<int> g_dbFailures{0};

} // namespace

std::string DbErrorLine(const TFileId& id, int32_t status, int32_t position, uint16_t code)
{
    return "DB Error: " + std::to_string(status) + " (loc." + std::to_string(code) + ")  File \"" +
           FileIdToStr(id) + "\":  record " + std::to_string(position);
}

int DbFailureCount()
{
    return g_dbFailures.load();
}

void CountDbFailure(int32_t status)
{
    if (status > 0)
        g_dbFailures.fetch_add(1);
}

void ReportDbErrorToStderr(const TFileId& id, int32_t position, uint16_t code)
{
    // DbStatus is read once, so the count and the printed line use the same status.
    const int32_t status = DbStatus;
    CountDbFailure(status);
    const std::string line = Cp1250ToUtf8(KamToWin(DbErrorLine(id, status, position, code)));
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}
