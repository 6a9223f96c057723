/*
 * Removes abandoned temporaries at each place of the program's own files. Each place is a folder
 * plus a predicate on a temporary's target name, passed to RemoveAbandonedTemporaries with the
 * minimum age. The sweeps are summed with Add, and the totals and every path that could not be
 * removed are written to the run log once at the end.
 */
#include "maintenance/leftovers.h"

#include <string>
#include <string_view>
#include <vector>

#include "datastore/db_table.h"
#include "datastore/run_log.h"
#include "datastore/user_files.h"
#include "frame/config/config_file.h"
#include "frame/start/prestart.h"
#include "frame/start/shared_helpers.h"
#include "maintenance/download_folder.h"
#include "maintenance/usage_stats.h"
#include "maintenance/version_folders.h"
#include "platform/ascii.h"
#include "platform/cp1250.h"
#include "platform/fs.h"

namespace {

// A file's folder ("/" ended) and name.
struct Place {
    std::string folder;
    std::string name;
};

// "/a/b.ini" gives {"/a/", "b.ini"}; a path with no slash gives the current folder "./".
Place PlaceOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {"./", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The temporaries of the named files of one folder.
TemporarySweep SweepBeside(const std::string& folder, std::vector<std::string> names, int64_t minAgeNs)
{
    // An empty folder gives an empty sweep without looking at any folder.
    if (folder.empty())
        return {};
    return RemoveAbandonedTemporaries(
        folder,
        [&names](std::string_view entry) {
            // The target must equal one of the names, ignoring ASCII case; an entry with no target
            // never matches.
            const std::string_view target = TemporaryTarget(entry);
            for (const std::string& n : names)
                if (!target.empty() && AsciiEqualsIgnoreCase(target, n))
                    return true;
            return false;
        },
        minAgeNs);
}

// The notes set and the sign list are files of one base name with several
// extensions (".NOT", ".PNT", the save journal, ".SGN", ".OTH" ...).
TemporarySweep SweepUserFiles(int64_t minAgeNs)
{
    const UserFileHooks hooks = CurrentUserFileHooks();
    std::string folder = hooks.notesFolder ? hooks.notesFolder() : std::string();
    // The notes folder from the hooks gets a trailing slash; without one, the data folder is used.
    folder = folder.empty() ? DataDir() : WithTrailingSlash(folder);
    if (folder.empty())
        return {};
    std::vector<std::string> bases;
    const std::string notes = hooks.notesName ? hooks.notesName() : std::string();
    // Names are converted from the display code page to UTF-8 for file-system matching. The
    // trailing "." together with the size check below matches "NOTES.NOT" but neither "NOTESX.NOT"
    // nor a bare "NOTES.".
    bases.push_back(Cp1250ToUtf8(notes.empty() ? std::string("NOTES") : notes) + ".");
    if (const std::string sign = hooks.signListName ? hooks.signListName() : std::string(); !sign.empty())
        bases.push_back(Cp1250ToUtf8(sign) + ".");
    TemporarySweep sweep = RemoveAbandonedTemporaries(
        folder,
        [&bases](std::string_view entry) {
            const std::string_view target = TemporaryTarget(entry);
            for (const std::string& b : bases)
                if (target.size() > b.size() && AsciiStartsWithIgnoreCase(target, b))
                    return true;
            return false;
        },
        minAgeNs);
    // The maximal-dose list: a path prefix + ".maxim.stx" and ".maxim.err".
    if (const std::string prefix = hooks.maximDir ? hooks.maximDir() : std::string(); !prefix.empty()) {
        // For the prefix "/d/x" the folder is "/d/" and the base is "x.maxim", so "x.maxim.stx"
        // and "x.maxim.err" are matched.
        const Place list = PlaceOf(prefix + ".maxim.stx");
        const std::string base = list.name.substr(0, list.name.size() - 4);
        sweep.Add(SweepBeside(list.folder, {base + ".stx", base + ".err"}, minAgeNs));
    }
    return sweep;
}

} // namespace

TemporarySweep RemoveLeftoverTemporaries(int64_t minAgeNs)
{
    TemporarySweep sweep;
    if (const std::string config = Config().ConfigPath(); !config.empty()) {
        const Place p = PlaceOf(config);
        sweep.Add(SweepBeside(p.folder, {p.name}, minAgeNs));
    }
    sweep.Add(SweepBeside(StatisticsFolder(), {kCounterStoreName, kProductStoreName}, minAgeNs));
    sweep.Add(SweepUserFiles(minAgeNs));
    if (const std::string base = InstallBase(); !base.empty())
        sweep.Add(SweepBeside(base, {kLauncherName}, minAgeNs));
    sweep.Add(SweepBeside(TempFolder(), {kBatchResultFile}, minAgeNs));
    // The download folder is swept as a whole, not only beside named files.
    sweep.Add(RemoveAbandonedDownloads(minAgeNs));
    if (sweep.removed > 0)
        AppendRunLog("Leftovers: " + std::to_string(sweep.removed) + " removed (" +
                     std::to_string(sweep.removedBytes) + " bytes)\r\n");
    for (const std::string& path : sweep.failed)
        AppendRunLog("Leftovers: cannot remove " + path + "\r\n");
    return sweep;
}
