#pragma once
// What an interrupted save or copy leaves behind: its temporary beside the
// target.  The program's writers name a temporary "." + the target's name +
// kSaverTemporaryMark + six letters or digits (FileSaver,
// platform/file_saver.h; older versions wrote "." + name + "." + six, a form
// a user's ".kalvo.ini.backup" has too) or kCopyTemporaryPrefix + six (the
// data update's copies), and hold an exclusive advisory lock (flock) on it
// from the moment it exists until it is renamed into place or removed
// (FileSystemOps::LockTemp).  A temporary that no process holds and that has
// not been written for kAbandonedTemporaryAgeNs (by its modification time)
// is abandoned: its writer was killed.  The age covers the instant between a
// temporary's creation and its lock, and the writers of older versions of
// the program, which took no lock but, while alive, never leave a temporary
// unwritten for long (a download gives up after 60 s without a byte).
//
// Only regular files of this user are removed; links, folders and other
// users' files are never touched, whatever their names.
//
// Threads: any.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int64_t kAbandonedTemporaryAgeNs = int64_t{120} * 1000000000;
inline constexpr const char* kSaverTemporaryMark = ".qevw-";
inline constexpr const char* kCopyTemporaryPrefix = ".qevw-copy-";

// The target name of a FileSaver temporary ("." + target +
// kSaverTemporaryMark + six letters or digits), empty for any other name.
std::string_view TemporaryTarget(std::string_view name);
// Whether `name` is a FileSaver temporary of `target`, the target's letter
// case aside (data and notes files are found in any letter case).
bool IsTemporaryOf(std::string_view name, std::string_view target);
// Any temporary of the program's naming: a FileSaver temporary or a copy's.
bool IsOwnTemporaryName(std::string_view name);
// The same, or a temporary of the older naming; only for folders that no
// one but the program writes (the private download folder, version folders).
bool IsOwnOrOlderTemporaryName(std::string_view name);

enum class TemporaryFate {
    Removed,
    Held,    // a live writer holds its lock
    Young,   // written within the age margin
    Foreign, // not a regular file of this user, or its lock cannot be tried
    Gone,    // no longer there, or replaced meanwhile
    Failed,  // abandoned, but the removal failed
};
// Removes the file when it is abandoned; `size` receives its size then.
TemporaryFate RemoveIfAbandoned(const std::string& path, int64_t minAgeNs = kAbandonedTemporaryAgeNs,
                                int64_t* size = nullptr);

struct TemporarySweep {
    int removed = 0;
    int64_t removedBytes = 0;
    int kept = 0;                    // held, young or foreign
    std::vector<std::string> failed; // abandoned, but still there
    void Add(const TemporarySweep& other);
};
// Every regular file of `folder` whose name `ours` accepts, removed when
// abandoned.  A folder that cannot be listed gives an empty sweep.
TemporarySweep RemoveAbandonedTemporaries(const std::string& folder,
                                          const std::function<bool(std::string_view name)>& ours,
                                          int64_t minAgeNs = kAbandonedTemporaryAgeNs);
