/*
 * Carries a save from a temporary file beside the target to a rename over it, with every file call
 * routed through FileSystemOps so that a subclass can fail any one of them. The constructor makes
 * missing folders, picks the mode, then creates and locks the temporary. Write appends through the
 * ops' Write. Commit flushes, closes, renames and syncs the folder, in that order. Fail keeps only
 * the first error and its step, so each later step checks HasError and skips. Discard closes the
 * temporary, removes it and drops the lock; it runs from Commit on failure and from the destructor
 * whenever no commit succeeded.
 */
#include "platform/file_saver.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.h"
#include "platform/temporaries.h"

int FileSystemOps::MakeFolders(const std::string& folder)
{
    // Nothing to make for an empty path or for a folder that is already there.
    if (folder.empty() || FolderExists(folder))
        return 0;
    std::string path;
    size_t pos = 0;
    // Makes each prefix in turn, so "a/b/c/" tries "a", "a/b", "a/b/c" and finally the whole
    // "a/b/c/" (the last piece after the trailing slash yields the full string again).
    while (pos <= folder.size()) {
        size_t next = folder.find('/', pos);
        if (next == std::string::npos)
            next = folder.size();
        path = folder.substr(0, next);
        pos = next + 1;
        // A leading slash gives an empty first prefix, which is skipped rather than passed to
        // mkdir.
        if (path.empty())
            continue;
        // EEXIST is expected for prefixes that already exist.
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    // EEXIST also comes back when a prefix is a plain file rather than a folder; this final check
    // turns that case into ENOTDIR.
    return FolderExists(folder) ? 0 : ENOTDIR;
}

int FileSystemOps::FileMode(const std::string& path, unsigned* mode)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return errno;
    *mode = st.st_mode & 07777;
    return 0;
}

int FileSystemOps::CreateTemp(const std::string& folder, const std::string& prefix, int* fd,
                              std::string* path)
{
    // mkostemp replaces the six X's in place with a unique suffix, so tmpl becomes the real path.
    // FileSaver passes a folder that ends in '/' or is empty, which means the current folder.
    std::string tmpl = folder + prefix + "XXXXXX";
    int f = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (f < 0)
        return errno;
    *fd = f;
    *path = tmpl;
    return 0;
}

int FileSystemOps::LockTemp(int fd, int* lockFd)
{
    *lockFd = -1;
    // The lock sits on a duplicate descriptor that shares the same open file description, so
    // closing fd alone leaves the flock held.
    const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (held < 0)
        return errno;
    // The temporary is new, so a lock held by someone else fails at once instead of waiting.
    if (::flock(held, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(held);
        return err;
    }
    *lockFd = held;
    return 0;
}

int FileSystemOps::SetMode(int fd, unsigned mode)
{
    return ::fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

namespace {

// Writes all `size` bytes through `step(done)`, which writes from byte `done`
// on and answers what write(2) answers; retries on EINTR, and a write of
// nothing means the disk is full.
template <class Step>
int WriteAll(size_t size, Step step)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t w = step(done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (w == 0)
            return ENOSPC;
        // A short write moves done forward and the next step resumes there: if 10 of 100 bytes are
        // written, the step then writes 90 bytes starting at byte 10.
        done += static_cast<size_t>(w);
    }
    return 0;
}

} // namespace

int FileSystemOps::Write(int fd, const char* data, size_t size)
{
    return WriteAll(size, [&](size_t done) { return ::write(fd, data + done, size - done); });
}

int FileSystemOps::Flush(int fd)
{
    return ::fsync(fd) == 0 ? 0 : errno;
}

int FileSystemOps::FlushData(int fd)
{
    return ::fdatasync(fd) == 0 ? 0 : errno;
}

int FileSystemOps::Close(int fd)
{
    return ::close(fd) == 0 ? 0 : errno;
}

int FileSystemOps::OpenForWrite(const std::string& path, bool append, int* fd)
{
    const int f = ::open(path.c_str(),
                         O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC), 0644);
    if (f < 0)
        return errno;
    *fd = f;
    return 0;
}

int FileSystemOps::RemoveFolder(const std::string& folder)
{
    return ::rmdir(folder.c_str()) == 0 ? 0 : errno;
}

int FileSystemOps::Rename(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int FileSystemOps::Remove(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int FileSystemOps::Link(const std::string& from, const std::string& to)
{
    if (::link(from.c_str(), to.c_str()) == 0)
        return 0;
    const int err = errno;
    // Only the errors a file system gives when it cannot make this link fall back to a copy;
    // EEXIST and the rest are returned unchanged.
    if (err != EPERM && err != EOPNOTSUPP && err != EXDEV && err != EMLINK)
        return err;
    std::string bytes;
    if (int r = ReadFile(from, bytes))
        return r;
    // O_EXCL keeps the promise that an existing `to` fails with EEXIST, for the copy as well as
    // for the link.
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    int r = Write(fd, bytes.data(), bytes.size());
    if (r == 0)
        r = Flush(fd);
    // The close runs even after a failed write; its error counts only when nothing failed before
    // it.
    if (int c = Close(fd); r == 0)
        r = c;
    // A failed copy is removed so that `to` never names incomplete content.
    if (r != 0)
        ::unlink(to.c_str());
    return r;
}

int FileSystemOps::SyncFolder(const std::string& folder)
{
    // An empty folder stands for the current one, which is what FileSaver has for a bare target
    // name.
    int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return errno;
    int r = ::fsync(dfd) == 0 ? 0 : errno;
    ::close(dfd);
    return r;
}

int FileSystemOps::ReadFile(const std::string& path, std::string& out)
{
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return err;
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return EISDIR;
    }
    // The size is only a hint. The loop reads until end of file, so a file that changes size
    // meanwhile is still read whole.
    out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            // On a read error the caller gets no partial content.
            out.clear();
            return err;
        }
        if (r == 0)
            break;
        out.append(buf, static_cast<size_t>(r));
    }
    ::close(fd);
    return 0;
}

int FileSystemOps::OpenForUpdate(const std::string& path, bool create, int* fd)
{
    const int f = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    if (f < 0)
        return errno;
    *fd = f;
    return 0;
}

int FileSystemOps::WriteAt(int fd, int64_t offset, const char* data, size_t size)
{
    return WriteAll(size, [&](size_t done) {
        // Each retry writes at offset plus the bytes already written, so a partial pwrite
        // continues at the right place.
        return ::pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
    });
}

int FileSystemOps::ReadAt(int fd, int64_t offset, char* data, size_t size, size_t* got)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t r = ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            *got = done;
            return errno;
        }
        // End of file stops early with success; *got then holds fewer than `size` bytes.
        if (r == 0)
            break;
        done += static_cast<size_t>(r);
    }
    *got = done;
    return 0;
}

int FileSystemOps::FileSize(int fd, int64_t* size)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return errno;
    *size = st.st_size;
    return 0;
}

FileSystemOps& RealFileSystem()
{
    // A function-local static is built once, on first use.
    static FileSystemOps real;
    return real;
}

std::string SystemErrorText(int err)
{
    char buf[256];
    // The GNU variant returns a pointer that may or may not be buf.
    const char* text = ::strerror_r(err, buf, sizeof buf);
    return text ? std::string(text) : std::string("error ") + std::to_string(err);
}

std::string SystemErrorName(int err)
{
    // The function returns null for an unknown value, which becomes an empty string.
    const char* name = ::strerrorname_np(err);
    return name ? std::string(name) : std::string();
}

unsigned CurrentUmask()
{
    // umask(2) can only be read by setting it, which races with other threads
    // creating files; the kernel reports it in the status file instead.
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 tests only whether the line starts with "Umask:".
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<unsigned>(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
    }
    // When the status file cannot be read or has no such line, the usual mask 022 is assumed.
    return 022;
}

FileSaver::FileSaver(std::string target, FileSystemOps& ops, SaveMode mode)
    : target_(std::move(target)), ops_(ops), durable_(mode.durable)
{
    // For "docs/a.txt" folder_ is "docs/" and name is "a.txt"; for a bare "a.txt" folder_ is
    // empty, so both the temporary and the folder sync use the current folder.
    size_t slash = target_.find_last_of('/');
    folder_ = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    if (!folder_.empty() && mode.makeFolders) {
        if (int err = ops_.MakeFolders(folder_)) {
            Fail(Step::Create, err);
            return;
        }
    }
    // The temporary file is created 0600; a replaced file's mode carries over.
    unsigned fileMode = mode.fileMode;
    // An explicit mode wins; otherwise the mode of an existing target is read. With no target,
    // FileMode fails and leaves fileMode untouched.
    bool setMode = fileMode != 0 || ops_.FileMode(target_, &fileMode) == 0;
    if (!setMode && mode.umaskMode) {
        // With a umask of 022 this gives 0644.
        fileMode = 0666 & ~CurrentUmask();
        setMode = true;
    }
    // The temporary is named with a leading dot, the target's name and the saver mark, beside the
    // target, so that the rename stays within one folder.
    if (int err = ops_.CreateTemp(folder_, "." + name + kSaverTemporaryMark, &fd_, &tempPath_)) {
        // fd_ is reset in case the ops wrote to it before failing, so that Discard closes nothing.
        fd_ = -1;
        Fail(Step::Create, err);
        return;
    }
    // The save works without the lock too; the cleanup then leaves the
    // temporary alone while it is young.
    ops_.LockTemp(fd_, &lockFd_);
    if (setMode) {
        // A failed chmod is recorded, so Write then refuses and Commit discards the temporary.
        if (int err = ops_.SetMode(fd_, fileMode))
            Fail(Step::Create, err);
    }
}

FileSaver::~FileSaver()
{
    if (!committed_)
        Discard();
}

// Only the first failure is kept. A zero err becomes EIO so that a failed save never reports error
// code 0.
void FileSaver::Fail(Step step, int err)
{
    if (step_ != Step::None)
        return;
    step_ = step;
    errno_ = err ? err : EIO;
}

void FileSaver::Discard()
{
    // Each resource is reset after release, so Discard can run again from the destructor without
    // closing or removing anything twice.
    if (fd_ >= 0) {
        ops_.Close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        ops_.Remove(tempPath_);
        tempPath_.clear();
    }
    ReleaseLock();
}

void FileSaver::ReleaseLock()
{
    if (lockFd_ >= 0) {
        ops_.Close(lockFd_);
        lockFd_ = -1;
    }
}

bool FileSaver::Write(std::string_view data)
{
    // done_ is set by Commit, so writes after it are refused.
    if (HasError() || done_)
        return false;
    if (data.empty())
        return true;
    if (int err = ops_.Write(fd_, data.data(), data.size())) {
        Fail(Step::Write, err);
        return false;
    }
    return true;
}

bool FileSaver::Commit()
{
    // A repeated Commit returns the first call's answer and does nothing else.
    if (done_)
        return committed_;
    done_ = true;
    if (HasError()) {
        Discard();
        return false;
    }
    if (int err = durable_ ? ops_.Flush(fd_) : 0)
        Fail(Step::Flush, err);
    // The close runs even after a failed flush, and fd_ is cleared so that Discard does not close
    // the descriptor again.
    int closeErr = ops_.Close(fd_);
    fd_ = -1;
    if (closeErr)
        Fail(Step::Flush, closeErr);
    if (!HasError()) {
        // The rename runs only when flush and close succeeded, so the target is never replaced by
        // a file that may be incomplete.
        if (int err = ops_.Rename(tempPath_, target_))
            Fail(Step::Rename, err);
    }
    if (HasError()) {
        Discard();
        return false;
    }
    // Clearing the path keeps any later Discard from removing what is now the target.
    tempPath_.clear();
    ReleaseLock();
    committed_ = true;
    // The rename is done; a folder that cannot be synced only weakens
    // durability after a power loss and is not worth failing the save.
    if (durable_)
        ops_.SyncFolder(folder_);
    return true;
}

int FileSaver::IoError() const
{
    // errno_ is turned into an IoResult code through IoResultFromErrno.
    return errno_ ? IoResultFromErrno(errno_) : 0;
}

int WriteFileAtomic(const std::string& path, std::string_view content)
{
    // No folders are made, the file always gets 0644, and the save is durable. The results of
    // Write and Commit are not checked because the saver records the first error for IoError.
    FileSaver saver(path, RealFileSystem(), SaveMode{.makeFolders = false, .fileMode = 0644});
    saver.Write(content);
    saver.Commit();
    return saver.IoError();
}
