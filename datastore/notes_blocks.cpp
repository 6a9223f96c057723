// Block and entry I/O of the notes set.

#include "datastore/notes_blocks.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/coding.h"
#include "platform/fs.h"

int ReadEntries(FileSystemOps& ops, const std::string& path, size_t count, std::vector<uint16_t>& entries,
                size_t* stored)
{
    // An index of more records than any drug table holds is none: it is not
    // read into memory whole.
    if (FileSize(path) > kMaxEntryBytes)
        return EFBIG;
    std::string bytes;
    const int r = ops.ReadFile(path, bytes);
    if (r != 0 && r != ENOENT)
        return r;
    const size_t n = bytes.size() / 2;
    if (stored)
        *stored = n;
    entries.resize(std::max(count, n));
    std::fill(entries.begin() + static_cast<std::ptrdiff_t>(n), entries.end(), kNoNoteEntry);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(entries.data(), bytes.data(), n * 2);
    } else {
        for (size_t i = 0; i < n; ++i)
            entries[i] = DecodeLE16(bytes.data() + 2 * i);
    }
    return 0;
}

std::string EntryBytes(const std::vector<uint16_t>& entries)
{
    std::string s;
    s.reserve(entries.size() * 2);
    for (uint16_t e : entries)
        AppendLE16(s, e);
    return s;
}

int ReadBlocks(FileSystemOps& ops, int fd, int64_t first, int64_t count, std::string& out)
{
    out.assign(static_cast<size_t>(count) * kNoteBlockSize, '\0');
    size_t got = 0;
    return ops.ReadAt(fd, first * kNoteBlock, out.data(), out.size(), &got);
}

bool AtNoteStart(FileSystemOps& ops, int fd, int64_t size, int64_t block)
{
    if (block < 0 || block * kNoteBlock + 4 > size)
        return false;
    char head[4] = {1, 1, 1, 1};
    size_t got = 0;
    return ops.ReadAt(fd, block * kNoteBlock, head, 4, &got) == 0 && got == 4 && NoteStartBytes(head);
}

namespace {

// Whether a block belongs to the note whose blocks before it were read:
// up to the block holding the text's closing zero (*ended), then wholly zero
// blocks; never another note's first block.
bool InNote(const char* blk, bool isFirst, bool* ended)
{
    if (!isFirst && NoteStartBytes(blk))
        return false;
    if (!*ended) {
        const size_t from = isFirst ? 2 : 0;
        *ended = std::memchr(blk + from, 0, kNoteBlockSize - from) != nullptr;
        return true;
    }
    for (size_t k = 0; k < kNoteBlockSize; ++k)
        if (blk[k] != 0)
            return false;
    return true;
}

} // namespace

int NoteExtent(FileSystemOps& ops, int fd, int64_t size, int64_t first, const std::vector<uint16_t>& entries,
               int64_t* count)
{
    const int64_t blocks = BlocksIn(size);
    constexpr int64_t kChunk = 64;
    bool ended = false;
    int64_t b = first;
    std::string chunk;
    while (b < blocks) {
        const int64_t n = std::min(kChunk, blocks - b);
        if (int r = ReadBlocks(ops, fd, b, n, chunk))
            return r;
        int64_t i = 0;
        while (i < n && InNote(chunk.data() + i * kNoteBlock, b == first, &ended))
            ++i, ++b;
        if (i < n)
            break;
    }
    // No further than the first block after `first` that an entry leads to
    // (most notes take one block: nothing to look for).
    if (b - first > 1) {
        uint32_t led = static_cast<uint32_t>(b);
        for (const uint16_t e : entries) {
            const uint32_t v = e > first ? e : kNoNoteEntry;
            led = v < led ? v : led;
        }
        b = led;
    }
    *count = b - first;
    return 0;
}

int ZeroBlocks(FileSystemOps& ops, int fd, int64_t size, int64_t first, int64_t count)
{
    count = std::min(count, BlocksIn(size) - first);
    if (first < 0 || count <= 0)
        return 0;
    const std::string zeros(kNoteBlockSize, '\0');
    if (int r = ops.WriteAt(fd, first * kNoteBlock, zeros.data(), kNoteBlockSize))
        return r;
    if (count > 1) {
        const std::string rest(static_cast<size_t>(count - 1) * kNoteBlockSize, '\0');
        if (int r = ops.WriteAt(fd, (first + 1) * kNoteBlock, rest.data(), rest.size()))
            return r;
    }
    return ops.FlushData(fd);
}

int WriteEntryChanges(FileSystemOps& ops, const std::string& pntPath, const std::vector<EntryChange>& changes)
{
    OpenFile f(ops);
    if (int r = ops.OpenForUpdate(pntPath, false, &f.fd))
        return r;
    for (const EntryChange& c : changes) {
        std::string word;
        AppendLE16(word, c.after);
        if (int r = ops.WriteAt(f.fd, c.record * 2, word.data(), word.size()))
            return r;
    }
    return ops.FlushData(f.fd);
}
