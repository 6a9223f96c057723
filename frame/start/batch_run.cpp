/*
 * Runs the batch duplicity check without any window. RunBatchStart fills the start values, then
 * locates and loads the configuration and picks the version folder. RunBatch then removes any
 * earlier result file, checks that a list was given and that the data folder opens, runs the check
 * and turns its outcome into an exit code. Data-store errors go to standard error through a hook
 * that is restored when the run ends, and any data-store failure counted during the run refuses
 * it. Only a Findings or NoFindings outcome writes the JSON answer line to the result file.
 */
#include "frame/start/batch_run.h"

#include <cerrno>
#include <cstdio>

#include "datastore/db_table.h"
#include "datastore/kamenici.h"
#include "datastore/service_hooks.h"
#include "datastore/table_layouts.h"
#include "frame/config/config_file.h"
#include "frame/db_errors.h"
#include "frame/hooks.h"
#include "frame/start/shared_helpers.h"
#include "platform/cp1250.h"
#include "platform/file_saver.h"
#include "platform/fs.h"

namespace {

void ToStderr(const std::string& utf8)
{
    std::fprintf(stderr, "%s\n", utf8.c_str());
    std::fflush(stderr);
}

std::string FolderOf(const std::string& path)
{
    // Keeps the trailing slash: "/opt/k/kalvo" gives "/opt/k/", and a path with no slash gives
    // "./".
    const size_t p = path.rfind('/');
    return p == std::string::npos ? std::string("./") : path.substr(0, p + 1);
}

// Restores the data-store error hook it replaced.
class ScopedDbErrorHook {
public:
    // The exchange installs the new hook and keeps the old one in one atomic step; the destructor
    // stores it back however the run ends.
    explicit ScopedDbErrorHook(TDbErrorHook hook) : previous_(DbErrorHook.exchange(hook)) {}
    ~ScopedDbErrorHook() { DbErrorHook.store(previous_); }

private:
    TDbErrorHook previous_;
};

// The data folder holds the drug table: the run can check.
bool DataTablesOpen(const std::string& dataDir)
{
    TDbTable kl;
    // The test reads DbStatus after the open, so it starts the open from 0.
    DbStatus = 0;
    OpenTableIn(kl, dataDir, "kl", "klkod", kKlLayout.Length());
    return DbStatus == 0;
}

// The check's outcome as the exit code, its answer in the result file.
int FinishBatch(const BatchDuplicityResult& outcome, const std::string& result, FileSystemOps& fs)
{
    switch (outcome.kind) {
    case BatchDuplicityResult::NoList:
        if (!outcome.reason.empty())
            ToStderr(outcome.reason);
        return ExitCode::NoList;
    case BatchDuplicityResult::Failed:
        ToStderr(outcome.reason.empty() ? std::string("duplicity check failed") : outcome.reason);
        return ExitCode::Refused;
    case BatchDuplicityResult::Findings:
    case BatchDuplicityResult::NoFindings: break;
    }
    const bool findings = outcome.kind == BatchDuplicityResult::Findings;
    const std::string line = findings ? "{ \"alert\":true }\n" : "{ \"alert\":false }\n";
    // The caller reads the answer as soon as the run ends; a power loss
    // makes it worthless anyway, so it is not flushed to disk.
    FileSaver saver(result, fs, SaveMode{.durable = false});
    saver.Write(line);
    if (!saver.Commit()) {
        ToStderr("Cannot write \"" + result + "\": " + saver.ErrorText());
        return ExitCode::Refused;
    }
    return findings ? ExitCode::Findings : ExitCode::Normal;
}

int RunBatch(const StartValues& s, const EnvLookup& env, FileSystemOps& fs)
{
    // Data-store errors as standard-error lines; the run goes on to its end.
    ScopedDbErrorHook scopedHook(&ReportDbErrorToStderr);

    // An answer of an earlier run must never pass for this run's.
    const std::string result = TempFolderFrom(env) + kBatchResultFile;
    // ENOENT only means there was no earlier answer; any other failure leaves an old file that
    // could be read as this run's, so the run is refused.
    if (const int e = fs.Remove(result); e != 0 && e != ENOENT) {
        ToStderr("Cannot remove \"" + result + "\": " + SystemErrorText(e));
        return ExitCode::Refused;
    }
    // The list comes from the "b" option or from the first positional item; both empty leaves
    // nothing to check.
    if (GetOption("b", s.Options).empty() && GetOption("1", s.Positionals).empty()) {
        ToStderr(HasOption("b", s.Options)
                     ? "No list: the option /b= names no file or block"
                     : "No list: give /b=FILE-OR-BLOCK or the product codes joined by \",\"");
        return ExitCode::NoList;
    }

    const std::string dataDir = DataDir();
    if (!FolderExists(dataDir)) {
        ToStderr(MissingFolderText(dataDir));
        return ExitCode::Refused;
    }
    // Counted before the tables open; a different count after the check means a data-store error
    // was reported during the run, and the run is refused instead of answering.
    const int failuresBefore = DbFailureCount();
    if (!DataTablesOpen(dataDir)) {
        ToStderr(NotDataFolderText(dataDir));
        return ExitCode::Refused;
    }
    const std::optional<BatchDuplicityResult> outcome =
        HasBatchDuplicityCheck() ? RunBatchDuplicityCheck({s.Options, s.Positionals}) : std::nullopt;
    if (!outcome) {
        ToStderr("duplicity check not available");
        return ExitCode::Refused;
    }
    if (DbFailureCount() != failuresBefore)
        return ExitCode::Refused; // the data-store message is already out
    return FinishBatch(*outcome, result, fs);
}

} // namespace

std::string MissingFolderText(const std::string& dataDir)
{
    return "Fatal Error:  Folder  " + dataDir + "  doesn't exist";
}

std::string NotDataFolderText(const std::string& dataDir)
{
    return "Fatal Error:  " + dataDir + "  isn't folder with data for KALVO";
}

bool FillStartValues(const PreStartInput& input, std::string& fatalText)
{
    const EnvLookup env = input.environment ? input.environment : EnvLookup(RealEnvironment);
    StartValues& s = ProgramStart();
    // Every start value is reset first, so nothing from an earlier fill survives a refused line.
    s = StartValues{};

    // 1-2: the two lists.
    ParsedCommandLine p = input.commandLine;
    if (p.unusable) {
        fatalText = "Fatal Error:  Unusable command line:  " + p.badArgument;
        return false;
    }
    WinToKamS(p.positionals);
    // The "a" option also joins the positional list as "a=value", but only while the list stays
    // within kOptionListMax; otherwise the whole line is refused.
    if (HasOption("a", p.options)) {
        const std::string a = "a=" + GetOption("a", p.options);
        if (p.positionals.size() + a.size() > kOptionListMax) {
            fatalText = "Fatal Error:  Unusable command line:  -" + Cp1250ToUtf8(a);
            return false;
        }
        p.positionals += a;
    }
    s.Options = p.options;
    s.Positionals = p.positionals;
    s.PositionalCount = p.positionalCount;

    // 3: the folders.
    s.OwnExecutable = input.executablePath;
    s.ProgramFolder = FolderOf(input.executablePath);
    const std::string d = GetOption("d", s.Options);
    // Without "d" the data folder is the program's own folder; with it, the value becomes an
    // absolute path with a trailing slash.
    SetDataDir(d.empty() ? s.ProgramFolder : DataFolderFromOption(Cp1250ToUtf8(d)));
    const std::string dataDir = DataDir();

    // 4-5: the machine, the user and the installation base.
    s.WorkstationName = WorkstationNameFrom(env, CompiledCustomerDomain());
    s.WindowsUserName = UserNameFrom(env);
    s.SharedRoot = SharedRootOf(dataDir);
    s.LogFolder = s.SharedRoot.empty() ? std::string() : s.SharedRoot + "Logs/";
    return true;
}

ConfigLoadInput StartConfigInput(const StartValues& s, const EnvLookup& env)
{
    ConfigLoadInput in;
    in.programFolder = s.ProgramFolder;
    in.installBase = InstallBaseOf(s.SharedRoot, s.ProgramFolder);
    in.dataFolder = DataDir();
    // Set only when "l" is present; a bare "l" gives an empty value.
    if (HasOption("l", s.Options))
        in.languageOption = GetOption("l", s.Options);
    in.environment = env;
    return in;
}

int RunBatchStart(const PreStartInput& input)
{
    std::string fatal;
    if (!FillStartValues(input, fatal)) {
        ToStderr(fatal);
        return ExitCode::Refused;
    }
    // As in FillStartValues, an unset environment lookup falls back to the real process
    // environment.
    const EnvLookup env = input.environment ? input.environment : EnvLookup(RealEnvironment);
    StartValues& s = ProgramStart();
    // 7: the program type, the configuration and the check.
    s.ProgramType =
        HasOption("q", s.Options) ? QueryTypeCode(GetOption("q", s.Options)) : ProgramKind::Normal;
    Config().Locate(s.ProgramFolder, env);
    Config().Load(StartConfigInput(s, env));
    FindBestVersionFolder();
    // A file system passed in the input is used; otherwise the real one is.
    return RunBatch(s, env, input.fileSystem ? *input.fileSystem : RealFileSystem());
}
