#pragma once
// The blocks of ".NOT" and the entries of ".PNT" as the notes store, its
// journal and the notes import read and write them; not for other callers.
// The page: docs/formats/user-files.md.

#include <cstdint>
#include <string>
#include <vector>

#include "datastore/notes_store.h"
#include "platform/file_saver.h"

constexpr int64_t kNoteBlock = static_cast<int64_t>(kNoteBlockSize);

// Bytes 0-3 of a block that begins a note: 0, 0, "01" or 0, 0, "02".
inline bool NoteStartBytes(const char* b)
{
    return b[0] == 0 && b[1] == 0 && b[2] == '0' && (b[3] == '1' || b[3] == '2');
}
// Bytes 0-3 of an empty block: all zero.
inline bool EmptyStartBytes(const char* b)
{
    return b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0;
}
// The blocks a file of `size` bytes holds, a partial last one included.
inline int64_t BlocksIn(int64_t size)
{
    return (size + kNoteBlock - 1) / kNoteBlock;
}

// An open file that closes itself.
struct OpenFile {
    FileSystemOps& ops;
    int fd = -1;
    explicit OpenFile(FileSystemOps& o) : ops(o) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile()
    {
        if (fd >= 0)
            ops.Close(fd);
    }
};

// The most bytes of ".PNT" that are read: 2^24 records.
constexpr int64_t kMaxEntryBytes = int64_t{2} << 24;

// The entries of ".PNT", at least `count` of them (a short file reads as
// 0xFFFF past its end); a missing file is all 0xFFFF, a larger one than
// kMaxEntryBytes EFBIG.  *stored: the entries the file holds.
int ReadEntries(FileSystemOps& ops, const std::string& path, size_t count, std::vector<uint16_t>& entries,
                size_t* stored = nullptr);
std::string EntryBytes(const std::vector<uint16_t>& entries);

// `count` blocks from `first` (zeros past the end of the file).
int ReadBlocks(FileSystemOps& ops, int fd, int64_t first, int64_t count, std::string& out);
// Whether block `block` of a file of `size` bytes begins a note.
bool AtNoteStart(FileSystemOps& ops, int fd, int64_t size, int64_t block);
// A note's extent from its first block: the blocks up to the one holding its
// text's closing zero, then the wholly zero blocks after it, within the file;
// but never a block that begins a note or that an entry leads to: a note
// damaged so that its text runs on ends where the next one begins.
int NoteExtent(FileSystemOps& ops, int fd, int64_t size, int64_t first, const std::vector<uint16_t>& entries,
               int64_t* count);
// Zeroes the blocks [first, first + count) that lie within the file, the
// first block first, so that the note stops being one before its rest goes;
// then syncs the file.
int ZeroBlocks(FileSystemOps& ops, int fd, int64_t size, int64_t first, int64_t count);

// One ".PNT" entry a save changes in place.
struct EntryChange {
    int64_t record = 0;
    uint16_t before = kNoNoteEntry, after = kNoNoteEntry;
};
// Writes each change's `after` where the entry stands, then syncs ".PNT".
int WriteEntryChanges(FileSystemOps& ops, const std::string& pntPath,
                      const std::vector<EntryChange>& changes);
