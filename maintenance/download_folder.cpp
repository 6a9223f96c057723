/*
 * Builds the per-user download folder path from a test override kept in a guarded static, or else
 * from the temporary folder and the user id, and sweeps abandoned temporaries out of it. Each call
 * builds the path afresh.
 */
#include "maintenance/download_folder.h"

#include "frame/start/shared_helpers.h"
#include "platform/fs.h"
#include "platform/guarded_value.h"
#include "platform/system.h"

namespace {

GuardedValue<std::string>& Override()
{
    static GuardedValue<std::string> o;
    return o;
}

} // namespace

int PrivateDownloadFolder(std::string& folder)
{
    const std::string forced = Override().Get();
    folder =
        !forced.empty() ? WithTrailingSlash(forced) : TempFolder() + "qevw-" + std::to_string(UserId()) + "/";
    // The trailing slash is cut, so MakePrivateFolder gets the bare folder path.
    return MakePrivateFolder(folder.substr(0, folder.size() - 1));
}

void SetDownloadFolderOverride(std::string folder)
{
    Override().Exchange(std::move(folder));
}

TemporarySweep RemoveAbandonedDownloads(int64_t minAgeNs)
{
    std::string folder;
    if (PrivateDownloadFolder(folder) != 0)
        return {};
    return RemoveAbandonedTemporaries(folder, IsOwnOrOlderTemporaryName, minAgeNs);
}
