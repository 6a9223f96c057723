/*
 * Wraps POSIX calls into the program's file helpers and turns errno values into IoResult codes
 * through IoResultFromErrno. The path helpers clean and resolve names: AbsoluteCleanPath works on
 * text alone, and ResolveInFolder falls back to a case-insensitive match inside the folder.
 * Stat-based queries answer existence, size and change stamps. FileLock holds an flock on a
 * descriptor it owns and polls until a deadline; TakeCurrent retries until the locked file is the
 * one the path names now. ReadOnlyFile lets its copies share one descriptor and an optional
 * read-only map through a shared Opened record, and only the last holder closes it.
 */
#include "platform/fs.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

int IoResultFromErrno(int err)
{
    // Several errno values share one result, e.g. EACCES and EROFS both become AccessDenied. Any
    // unlisted value maps to ErrnoBase plus the errno, so the errno can be recovered by
    // subtracting ErrnoBase.
    switch (err) {
    case 0: return IoResult::Ok;
    case ENOENT: return IoResult::NotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return IoResult::PathNotFound;
    case EMFILE:
    case ENFILE: return IoResult::TooManyOpen;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return IoResult::AccessDenied;
    case EBUSY:
    case ETXTBSY: return IoResult::SharingViolation;
    case ENOSPC: return IoResult::ShortWrite;
    default: return IoResult::ErrnoBase + err;
    }
}

std::string WithTrailingSlash(std::string_view folder)
{
    std::string f(folder);
    // Strips every trailing '/' or '\\' and adds a single '/': "a//" gives "a/", and an empty
    // string gives "/".
    while (!f.empty() && (f.back() == '/' || f.back() == '\\'))
        f.pop_back();
    f.push_back('/');
    return f;
}

std::string AbsoluteCleanPath(std::string_view path)
{
    std::string full;
    if (path.empty() || path.front() != '/') {
        std::vector<char> buffer(4096);
        // The buffer doubles while getcwd reports that the working folder's path does not fit.
        while (::getcwd(buffer.data(), buffer.size()) == nullptr && errno == ERANGE)
            buffer.resize(buffer.size() * 2);
        full = buffer.data();
        full.push_back('/');
    }
    full.append(path);
    std::vector<std::string_view> parts;
    const std::string_view text(full);
    // Using <= runs the loop once more for the part after the last slash. "/a/./b/../c" gives the
    // parts "a" and "c", and so "/a/c". Links are not resolved.
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('/', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view part = text.substr(at, end - at);
        if (part == "..") {
            // Above the root a ".." stays, as it has nothing to cancel.
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out;
    for (const std::string_view part : parts) {
        out.push_back('/');
        out.append(part);
    }
    // A path that cancels down to nothing, such as "/a/..", is the root.
    return out.empty() ? std::string("/") : out;
}

static bool PathExists(const std::string& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

std::string ResolveInFolder(std::string_view folder, std::string_view name)
{
    // An empty folder means the current one, written as "./" so that the result can be opened.
    std::string dir = folder.empty() ? std::string("./") : WithTrailingSlash(folder);
    std::string exact = dir + std::string(name);
    if (PathExists(exact))
        return exact;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return exact;
    std::string found;
    std::string want(name);
    while (dirent* e = ::readdir(d)) {
        // The first entry that matches without regard to case is taken. When several names differ
        // only in case, which one comes first depends on readdir order.
        if (::strcasecmp(e->d_name, want.c_str()) == 0) {
            found = dir + e->d_name;
            break;
        }
    }
    ::closedir(d);
    // With no match the exact path is returned, so the caller's open then fails in the usual way.
    return found.empty() ? exact : found;
}

std::string ResolvePath(std::string_view path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos)
        return ResolveInFolder("./", path).substr(2);
    return ResolveInFolder(path.substr(0, slash + 1), path.substr(slash + 1));
}

bool FileWritable(const std::string& path)
{
    return ::access(path.c_str(), W_OK) == 0;
}

bool SameFolder(const std::string& a, const std::string& b)
{
    struct stat sa {};
    struct stat sb {};
    const bool aThere = ::stat(a.c_str(), &sa) == 0 && S_ISDIR(sa.st_mode);
    const bool bThere = ::stat(b.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
    // When both folders exist, device and inode decide, so two spellings of one folder (through
    // "..", or through a link) compare equal.
    if (aThere && bThere)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (aThere || bThere)
        return false;
    // When neither exists, only their cleaned absolute texts can be compared.
    return AbsoluteCleanPath(a) == AbsoluteCleanPath(b);
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t FileSize(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

bool ModifiedTime(const std::string& path, int64_t* nanoseconds)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    *nanoseconds = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool GetFileStamp(const std::string& path, FileStamp* stamp)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    stamp->modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp->size = static_cast<int64_t>(st.st_size);
    stamp->inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

FileLock::~FileLock()
{
    Release();
}

void FileLock::Release()
{
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

int FileLock::Take(const std::string& path, bool exclusive, int waitMs)
{
    // Any lock already held is dropped first, so the object never holds two.
    Release();
    // A shared lock needs only read access; an exclusive one opens the file for reading and
    // writing.
    const int fd = ::open(path.c_str(), (exclusive ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return IoResultFromErrno(errno);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // Each try is non-blocking, and tries repeat every 20 ms until waitMs runs out. With
        // waitMs 0 there is exactly one try.
        if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
            fd_ = fd;
            return 0;
        }
        const int err = errno;
        if (err != EWOULDBLOCK && err != EINTR) {
            ::close(fd);
            return IoResultFromErrno(err);
        }
        if (std::chrono::steady_clock::now() >= until) {
            ::close(fd);
            return IoResult::SharingViolation;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int FileLock::TakeCurrent(const std::string& path, bool exclusive, int waitMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // Each attempt gets only the time that is left, and never a negative wait.
        if (int r = Take(path, exclusive, static_cast<int>(std::max<int64_t>(0, left.count()))))
            return r;
        struct stat held, named;
        // The path may have been replaced (renamed over) between the open and the lock. A lock on
        // the old inode guards nothing, so it is dropped and the lock is taken again.
        if (::fstat(fd_, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev)
            return 0;
        Release();
        if (std::chrono::steady_clock::now() >= until)
            return IoResult::SharingViolation;
    }
}

int CreateExclusiveFile(const std::string& path, std::string_view bytes, uint64_t* inode, bool* existed)
{
    *existed = false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        *existed = errno == EEXIST;
        // An existing file is reported as AccessDenied, with *existed set so that the caller can
        // tell this case from a real denial.
        return *existed ? IoResult::AccessDenied : IoResultFromErrno(errno);
    }
    struct stat st {};
    int result = ::fstat(fd, &st) == 0 ? 0 : IoResultFromErrno(errno);
    *inode = static_cast<uint64_t>(st.st_ino);
    size_t done = 0;
    while (result == 0 && done < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write of nothing, or ENOSPC, counts as a short write.
        if (w <= 0)
            result = w < 0 && errno != ENOSPC ? IoResultFromErrno(errno) : IoResult::ShortWrite;
        else
            done += static_cast<size_t>(w);
    }
    ::close(fd);
    if (result != 0)
        ::unlink(path.c_str());
    return result;
}

int MakePrivateFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    struct stat st {};
    // lstat does not follow links, so a link to a folder fails the S_ISDIR check.
    if (::lstat(folder.c_str(), &st) != 0)
        return errno;
    // Another user could plant files in, or read from, anything else.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0777) != 0700)
        return NotPrivateFolder;
    return 0;
}

// The record that owns the descriptor and the map; every ReadOnlyFile copy made by Share points at
// the same one.
struct ReadOnlyFile::Opened {
    int fd = -1;
    const char* map = nullptr;
    size_t mapSize = 0;
    FileStamp stamp;

    Opened() = default;
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    ~Opened() { Close(); }
    int Close()
    {
        // The map is released before the descriptor is closed.
        if (map)
            ::munmap(const_cast<char*>(map), mapSize);
        map = nullptr;
        mapSize = 0;
        if (fd < 0)
            return 0;
        const int r = ::close(fd) == 0 ? 0 : IoResultFromErrno(errno);
        fd = -1;
        return r;
    }
};

ReadOnlyFile::~ReadOnlyFile()
{
    Close();
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : opened_(std::move(other.opened_)), fd_(other.fd_), size_(other.size_), map_(other.map_),
      mapSize_(other.mapSize_)
{
    // The source is emptied so that its destructor releases nothing.
    other.Forget();
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept
{
    // A self-move would otherwise close the file and then copy back emptied fields.
    if (this != &other) {
        Close();
        opened_ = std::move(other.opened_);
        fd_ = other.fd_;
        size_ = other.size_;
        map_ = other.map_;
        mapSize_ = other.mapSize_;
        other.Forget();
    }
    return *this;
}

void ReadOnlyFile::Forget()
{
    opened_.reset();
    fd_ = -1;
    size_ = 0;
    map_ = nullptr;
    mapSize_ = 0;
}

int ReadOnlyFile::Open(const std::string& path, bool mapped)
{
    // Whatever was open before is let go first.
    Close();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return IoResultFromErrno(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        int r = IoResultFromErrno(errno);
        ::close(fd);
        return r;
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return IoResult::AccessDenied;
    }
    auto opened = std::make_shared<Opened>();
    opened->fd = fd;
    opened->stamp.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    opened->stamp.size = static_cast<int64_t>(st.st_size);
    opened->stamp.inode = static_cast<uint64_t>(st.st_ino);
    // An empty file is never mapped. If the map fails, reads silently use pread instead.
    if (mapped && st.st_size > 0) {
        void* m = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (m != MAP_FAILED) {
            opened->map = static_cast<const char*>(m);
            opened->mapSize = static_cast<size_t>(st.st_size);
        }
    }
    // The descriptor, size and map are also kept in the object itself, so reads do not need to go
    // through opened_.
    fd_ = fd;
    size_ = st.st_size;
    map_ = opened->map;
    mapSize_ = opened->mapSize;
    opened_ = std::move(opened);
    return 0;
}

ReadOnlyFile ReadOnlyFile::Share() const
{
    ReadOnlyFile copy;
    // The copy shares the Opened record, raising its use count, so the descriptor stays open until
    // the last copy lets go.
    copy.opened_ = opened_;
    copy.fd_ = fd_;
    copy.size_ = size_;
    copy.map_ = map_;
    copy.mapSize_ = mapSize_;
    return copy;
}

int ReadOnlyFile::Close()
{
    if (!opened_)
        return 0;
    // Only the last holder closes, and only it can report a failed close;
    // a holder that races another's going lets the descriptor close silently.
    const int r = opened_.use_count() == 1 ? opened_->Close() : 0;
    Forget();
    return r;
}

FileStamp ReadOnlyFile::Stamp() const
{
    return opened_ ? opened_->stamp : FileStamp{};
}

int ReadOnlyFile::ReadAt(int64_t offset, void* buf, size_t n, size_t* got) const
{
    size_t done = 0;
    if (got)
        *got = 0;
    if (fd_ < 0)
        return IoResult::ErrnoBase + EBADF;
    // A negative offset reads nothing and counts as a short read.
    if (offset < 0)
        return IoResult::ShortRead;
    char* p = static_cast<char*>(buf);
    if (map_) {
        // Reads never pass the size the file had when it was mapped.
        const uint64_t off = static_cast<uint64_t>(offset);
        // With mapSize_ 100, offset 90 and n 20, ten bytes are copied and the result is ShortRead
        // with *got 10.
        done = off >= mapSize_ ? 0 : std::min<uint64_t>(n, mapSize_ - off);
        if (done)
            std::memcpy(p, map_ + off, done);
        if (got)
            *got = done;
        return done == n ? 0 : IoResult::ShortRead;
    }
    while (done < n) {
        ssize_t r = ::pread(fd_, p + done, n - done, offset + static_cast<int64_t>(done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            if (got)
                *got = done;
            return IoResultFromErrno(errno);
        }
        if (r == 0)
            break;
        done += static_cast<size_t>(r);
    }
    if (got)
        *got = done;
    // Reaching end of file before n bytes gives ShortRead, with *got holding what was read.
    return done == n ? 0 : IoResult::ShortRead;
}

int ReadWholeFile(const std::string& path, std::string& out)
{
    out.clear();
    ReadOnlyFile f;
    if (int r = f.Open(path))
        return r;
    // The buffer is sized by the size at open time. A file that grew since is read only up to that
    // size; one that shrank gives ShortRead, and out is trimmed to the bytes read.
    out.resize(static_cast<size_t>(f.Size()));
    size_t got = 0;
    int r = f.ReadAt(0, out.data(), out.size(), &got);
    out.resize(got);
    return r;
}
