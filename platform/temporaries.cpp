#include "platform/temporaries.h"

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ascii.h"
#include "platform/fs.h"

namespace {

// mkostemp's six characters.
constexpr size_t kUniqueLength = 6;

bool IsUniquePart(std::string_view part)
{
    if (part.size() != kUniqueLength)
        return false;
    for (const char c : part) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum)
            return false;
    }
    return true;
}

int64_t Nanoseconds(const struct timespec& t)
{
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// The target of "." + target + `mark` + six, empty for any other name.
std::string_view TargetBefore(std::string_view name, std::string_view mark)
{
    if (name.size() < 1 + 1 + mark.size() + kUniqueLength || name.front() != '.')
        return {};
    const size_t at = name.size() - kUniqueLength - mark.size();
    if (name.substr(at, mark.size()) != mark || !IsUniquePart(name.substr(at + mark.size())))
        return {};
    return name.substr(1, at - 1);
}

} // namespace

std::string_view TemporaryTarget(std::string_view name)
{
    return TargetBefore(name, kSaverTemporaryMark);
}

bool IsTemporaryOf(std::string_view name, std::string_view target)
{
    const std::string_view of = TemporaryTarget(name);
    return !of.empty() && AsciiEqualsIgnoreCase(of, target);
}

bool IsOwnTemporaryName(std::string_view name)
{
    const std::string_view copy = kCopyTemporaryPrefix;
    if (name.size() == copy.size() + kUniqueLength && name.substr(0, copy.size()) == copy)
        return IsUniquePart(name.substr(copy.size()));
    return !TemporaryTarget(name).empty();
}

bool IsOwnOrOlderTemporaryName(std::string_view name)
{
    return IsOwnTemporaryName(name) || !TargetBefore(name, ".").empty();
}

TemporaryFate RemoveIfAbandoned(const std::string& path, int64_t minAgeNs, int64_t* size)
{
    // Read-write: NFS emulates flock with fcntl locks, whose exclusive kind
    // needs a writable descriptor.  A link is never followed.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? TemporaryFate::Gone : TemporaryFate::Foreign;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return TemporaryFate::Foreign;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Written last (or made) within the margin: its writer may be alive.
    if (Nanoseconds(now) - Nanoseconds(st.st_mtim) < minAgeNs)
        return TemporaryFate::Young;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? TemporaryFate::Held : TemporaryFate::Foreign;
    // The name must still be the file locked: a writer that renamed it into
    // place meanwhile has let the lock go on what is now its target.
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || named.st_ino != st.st_ino || named.st_dev != st.st_dev)
        return TemporaryFate::Gone;
    if (::unlink(path.c_str()) != 0)
        return errno == ENOENT ? TemporaryFate::Gone : TemporaryFate::Failed;
    if (size)
        *size = st.st_size;
    return TemporaryFate::Removed;
}

void TemporarySweep::Add(const TemporarySweep& other)
{
    removed += other.removed;
    removedBytes += other.removedBytes;
    kept += other.kept;
    failed.insert(failed.end(), other.failed.begin(), other.failed.end());
}

TemporarySweep RemoveAbandonedTemporaries(const std::string& folder,
                                          const std::function<bool(std::string_view name)>& ours,
                                          int64_t minAgeNs)
{
    TemporarySweep sweep;
    if (folder.empty())
        return sweep;
    const std::string dir = WithTrailingSlash(folder);
    // Names first: a shared temporary folder may hold thousands of entries,
    // and only the few of our naming are worth a look.
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            if ((e->d_type == DT_REG || e->d_type == DT_UNKNOWN) && ours(e->d_name))
                names.emplace_back(e->d_name);
        }
        ::closedir(d);
    }
    for (const std::string& name : names) {
        int64_t size = 0;
        switch (RemoveIfAbandoned(dir + name, minAgeNs, &size)) {
        case TemporaryFate::Removed:
            ++sweep.removed;
            sweep.removedBytes += size;
            break;
        case TemporaryFate::Failed: sweep.failed.push_back(dir + name); break;
        case TemporaryFate::Gone: break;
        default: ++sweep.kept; break;
        }
    }
    return sweep;
}
