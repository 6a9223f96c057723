#pragma once
// The folder updates download into: the temporary folder + "qevw-" + the
// user's id + "/", mode 0700 and owned by this user.  In a temporary folder
// that every user shares, another user could otherwise plant a package
// description or a package under the name the program fetches next.
//
// Threads: any.

#include <cstdint>
#include <string>

#include "platform/temporaries.h"

// 0 with `folder` set ("/" ended), else the error of MakePrivateFolder
// (platform/fs.h) with `folder` set to the path it tried.
int PrivateDownloadFolder(std::string& folder);
// Tests put their own folder in force (empty: the temporary folder again).
void SetDownloadFolderOverride(std::string folder);
// Removes what killed downloads left in the download folder: each
// abandoned temporary (platform/temporaries.h), of the older naming too, as
// no one else writes there.  Called before a package is downloaded.
TemporarySweep RemoveAbandonedDownloads(int64_t minAgeNs = kAbandonedTemporaryAgeNs);
