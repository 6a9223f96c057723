#pragma once
// What saves and downloads killed in their middle left behind, removed when
// the program starts: the abandoned temporaries (platform/temporaries.h)
// beside the program's own files only: the settings file, the usage
// statistics stores, the notes and sign-list files, the maximal-dose list,
// the launcher and the batch check's answer; and every abandoned temporary of
// the private download folder.  A user's other files, hidden or not, are
// never looked at.
//
// Threads: the main thread, once the main window is constructed (it loads
// the settings and takes the application-data folder, where the statistics
// live) and the user-file hooks are filled (the notes folder and names come
// from them).

#include <cstdint>

#include "platform/temporaries.h"

// The sweep of every place above; one run-log line when it removed or could
// not remove something.
TemporarySweep RemoveLeftoverTemporaries(int64_t minAgeNs = kAbandonedTemporaryAgeNs);
