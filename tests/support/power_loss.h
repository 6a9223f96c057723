#pragma once
// What a power loss may leave of a save.  PowerLossRecorder passes every
// call to the real file system and records, for one folder, the writes, the
// file syncs and the name changes (creations, renames, removals, links) with
// the folder syncs.  LayOut then writes into another folder a state the disk
// may hold after a loss that follows any recorded call: every write synced
// by a later file sync before the loss, a random choice of the writes since
// (in 256-byte pieces, as sectors reach the disk in any order; an extension
// may arrive as zeros), and the name changes up to the last folder sync plus
// a random run of the later ones in their order (a journalling file system
// keeps them in order; a plain POSIX one promises no more).
//
// A test runs a save through the recorder, then checks what the next start
// makes of each laid-out state: the protocol's every sync is needed exactly
// where the state it leaves without one would break a rule.

#include <QDir>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/file_saver.h"
#include "platform/fs.h"

namespace test_support {

class PowerLossRecorder : public FileSystemOps {
public:
    // Records the calls on files in `folder` (with "/"); its files now are the
    // state before the first call.
    void Start(const std::string& folder)
    {
        folder_ = folder;
        log_.clear();
        files_.clear();
        live_.clear();
        start_.clear();
        open_.clear();
        for (const std::string& name : NamesIn(folder)) {
            std::string bytes;
            ReadWholeFile(folder + name, bytes);
            const int id = NewFile(bytes);
            live_[name] = id;
            start_[name] = id;
        }
    }

    // The recorded calls: a loss may follow any of the first Moments() ones.
    size_t Moments() const { return log_.size(); }

    // Writes into `out` (an empty folder with "/") what the disk may hold
    // after a loss that follows the first `moment` calls.
    void LayOut(size_t moment, std::mt19937& rng, const std::string& out) const
    {
        std::uniform_int_distribution<int> coin(0, 99);
        static const int kKeep[] = {0, 30, 70, 100}; // one layout keeps few, the next most
        const int keep = kKeep[std::uniform_int_distribution<int>(0, 3)(rng)];
        std::vector<std::string> contents;
        for (const File& f : files_)
            contents.push_back(f.start);
        // Writes, newest sync first: a write is durable once its file is synced after it.
        std::vector<bool> durable(moment, false);
        std::vector<bool> fileSynced(files_.size(), false);
        bool folderSynced = false;
        for (size_t i = moment; i-- > 0;) {
            const Op& op = log_[i];
            if (op.kind == Op::Sync)
                fileSynced[static_cast<size_t>(op.file)] = true;
            else if (op.kind == Op::FolderSync)
                folderSynced = true;
            else if (op.kind == Op::Data || op.kind == Op::Truncate)
                durable[i] = fileSynced[static_cast<size_t>(op.file)];
            else
                durable[i] = folderSynced;
        }
        // The name changes that reach the disk: a run from the first one.
        size_t lastName = 0, unsyncedNames = 0;
        for (size_t i = 0; i < moment; ++i)
            if (IsNameChange(log_[i].kind)) {
                if (durable[i])
                    lastName = i + 1;
                else
                    ++unsyncedNames;
            }
        size_t extraNames = std::uniform_int_distribution<size_t>(0, unsyncedNames)(rng);
        std::map<std::string, int> names = start_;
        for (size_t i = 0; i < moment; ++i) {
            const Op& op = log_[i];
            switch (op.kind) {
            case Op::Data: {
                std::string& bytes = contents[static_cast<size_t>(op.file)];
                for (size_t at = 0; at < op.bytes.size();) {
                    // One piece: up to the next 256-byte boundary of the file.
                    const int64_t pos = op.offset + static_cast<int64_t>(at);
                    const size_t piece = std::min(op.bytes.size() - at, static_cast<size_t>(256 - pos % 256));
                    const bool kept = durable[i] || coin(rng) < keep;
                    const size_t end = static_cast<size_t>(pos) + piece;
                    if (kept || (end > bytes.size() && coin(rng) < 50)) {
                        if (bytes.size() < end)
                            bytes.resize(end, '\0');
                        if (kept)
                            bytes.replace(static_cast<size_t>(pos), piece, op.bytes, at, piece);
                    }
                    at += piece;
                }
                break;
            }
            case Op::Truncate:
                if (durable[i] || coin(rng) < keep)
                    contents[static_cast<size_t>(op.file)].clear();
                break;
            case Op::Link:
            case Op::Unlink:
            case Op::Rename:
                if (i < lastName || (extraNames > 0 && (--extraNames, true))) {
                    if (op.kind == Op::Link)
                        names[op.name] = op.file;
                    else if (op.kind == Op::Unlink)
                        names.erase(op.name);
                    else if (auto it = names.find(op.name); it != names.end()) {
                        const int id = it->second;
                        names.erase(it);
                        names[op.to] = id;
                    }
                }
                break;
            case Op::Sync:
            case Op::FolderSync: break;
            }
        }
        // Not synced: the laid-out folder is read at once and thrown away.
        for (const auto& [name, id] : names) {
            FileSaver f(out + name, RealFileSystem(), SaveMode{false, 0, false, false});
            f.Write(contents[static_cast<size_t>(id)]);
            f.Commit();
        }
    }

    int CreateTemp(const std::string& folder, const std::string& prefix, int* fd, std::string* path) override
    {
        const int r = FileSystemOps::CreateTemp(folder, prefix, fd, path);
        if (r == 0)
            Created(*path, *fd);
        return r;
    }
    int OpenForUpdate(const std::string& path, bool create, int* fd) override
    {
        const bool existed = FileExists(path);
        const int r = FileSystemOps::OpenForUpdate(path, create, fd);
        if (r == 0) {
            if (existed || !Ours(path))
                Opened(path, *fd);
            else
                Created(path, *fd);
        }
        return r;
    }
    int OpenForWrite(const std::string& path, bool append, int* fd) override
    {
        const bool existed = FileExists(path);
        const int r = FileSystemOps::OpenForWrite(path, append, fd);
        if (r == 0) {
            if (!existed && Ours(path)) {
                Created(path, *fd);
            } else {
                Opened(path, *fd);
                if (!append && open_.count(*fd))
                    Record(Op::Truncate, open_[*fd].file);
            }
        }
        return r;
    }
    int Write(int fd, const char* data, size_t size) override
    {
        const int r = FileSystemOps::Write(fd, data, size);
        if (r == 0 && open_.count(fd)) {
            OpenFd& o = open_[fd];
            Record(Op::Data, o.file, o.position, {}, {}, std::string(data, size));
            o.position += static_cast<int64_t>(size);
        }
        return r;
    }
    int WriteAt(int fd, int64_t offset, const char* data, size_t size) override
    {
        const int r = FileSystemOps::WriteAt(fd, offset, data, size);
        if (r == 0 && open_.count(fd))
            Record(Op::Data, open_[fd].file, offset, {}, {}, std::string(data, size));
        return r;
    }
    int Flush(int fd) override
    {
        const int r = FileSystemOps::Flush(fd);
        if (r == 0 && open_.count(fd))
            Record(Op::Sync, open_[fd].file);
        return r;
    }
    // As Flush: what it leaves out (the times) no reader of these files uses.
    int FlushData(int fd) override
    {
        const int r = FileSystemOps::FlushData(fd);
        if (r == 0 && open_.count(fd))
            Record(Op::Sync, open_[fd].file);
        return r;
    }
    int Close(int fd) override
    {
        open_.erase(fd);
        return FileSystemOps::Close(fd);
    }
    int Rename(const std::string& from, const std::string& to) override
    {
        const int r = FileSystemOps::Rename(from, to);
        if (r == 0 && Ours(from) && live_.count(Name(from))) {
            live_[Name(to)] = live_[Name(from)];
            live_.erase(Name(from));
            Record(Op::Rename, -1, 0, Name(from), Name(to));
        }
        return r;
    }
    int Remove(const std::string& path) override
    {
        const int r = FileSystemOps::Remove(path);
        if (r == 0 && Ours(path)) {
            live_.erase(Name(path));
            Record(Op::Unlink, -1, 0, Name(path));
        }
        return r;
    }
    int Link(const std::string& from, const std::string& to) override
    {
        const int r = FileSystemOps::Link(from, to);
        if (r == 0 && Ours(to) && live_.count(Name(from))) {
            live_[Name(to)] = live_[Name(from)];
            Record(Op::Link, live_[Name(from)], 0, Name(to));
        }
        return r;
    }
    int SyncFolder(const std::string& folder) override
    {
        const int r = FileSystemOps::SyncFolder(folder);
        if (r == 0 && (folder == folder_ || folder + "/" == folder_))
            Record(Op::FolderSync);
        return r;
    }

private:
    struct Op {
        enum Kind { Data, Truncate, Sync, Link, Unlink, Rename, FolderSync } kind;
        int file = -1;
        int64_t offset = 0;
        std::string name, to, bytes;
    };
    struct File {
        std::string start;
    };
    struct OpenFd {
        int file = -1;
        int64_t position = 0;
    };

    static bool IsNameChange(Op::Kind k) { return k == Op::Link || k == Op::Unlink || k == Op::Rename; }

    static std::vector<std::string> NamesIn(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const QString& n : QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden))
            names.push_back(n.toStdString());
        return names;
    }

    bool Ours(const std::string& path) const
    {
        return path.size() > folder_.size() && path.compare(0, folder_.size(), folder_) == 0 &&
               path.find('/', folder_.size()) == std::string::npos;
    }
    std::string Name(const std::string& path) const { return path.substr(folder_.size()); }
    int NewFile(const std::string& bytes)
    {
        files_.push_back({bytes});
        return static_cast<int>(files_.size()) - 1;
    }
    void Created(const std::string& path, int fd)
    {
        if (!Ours(path))
            return;
        const int id = NewFile({});
        live_[Name(path)] = id;
        open_[fd] = {id, 0};
        Record(Op::Link, id, 0, Name(path));
    }
    void Opened(const std::string& path, int fd)
    {
        if (Ours(path) && live_.count(Name(path)))
            open_[fd] = {live_[Name(path)], 0};
    }
    void Record(Op::Kind kind, int file = -1, int64_t offset = 0, std::string name = {}, std::string to = {},
                std::string bytes = {})
    {
        log_.push_back({kind, file, offset, std::move(name), std::move(to), std::move(bytes)});
    }

    std::string folder_;
    std::vector<Op> log_;
    std::vector<File> files_;
    std::map<std::string, int> live_, start_;
    std::map<int, OpenFd> open_;
};

} // namespace test_support
