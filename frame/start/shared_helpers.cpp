/*
 * Builds the data folder option passed to child command lines and finds a temporary folder that is
 * computed once per process.
 */
#include "frame/start/shared_helpers.h"

#include <mutex>

#include "datastore/db_table.h"
#include "platform/fs.h"

std::string DataFolderOption()
{
    const std::string data = DataDir();
    // The option is added only when the data folder differs from the program folder; its leading
    // space lets it be appended straight to a command line.
    return data != ProgramStart().ProgramFolder ? " /d=" + data : std::string();
}

std::vector<std::string> DataFolderArguments()
{
    const std::string data = DataDir();
    if (data == ProgramStart().ProgramFolder)
        return {};
    return {"/d=" + data};
}

// The first of TEMP, TMP and TMPDIR that is set and whose folder can be made wins, with a trailing
// slash; if none qualifies, "/tmp/" is used.
std::string TempFolderFrom(const EnvLookup& env)
{
    for (const char* name : {"TEMP", "TMP", "TMPDIR"}) {
        const std::string v = env(name);
        if (v.empty())
            continue;
        if (MakeFolderPath(v))
            return WithTrailingSlash(v);
    }
    return "/tmp/";
}

std::string TempFolder()
{
    static std::once_flag once;
    static std::string folder;
    // call_once makes the lookup happen once, so later changes to the environment are not seen.
    std::call_once(once, [] { folder = TempFolderFrom(RealEnvironment); });
    return folder;
}
