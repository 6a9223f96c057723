/*
 * Packs search keys by key type, opens a static index file, and answers lower-bound searches over
 * it. OpenSezFile checks the 8-byte header, derives the entry geometry (M, F, E, P, W), and
 * decodes the upper and middle levels once into 64-bit key prefixes with pointers, which handles
 * share. SeekKey packs the text with MakeKey, narrows to a leaf range through SearchLevels on
 * those decoded levels, then runs SearchLeaves over the mapped file or the 640-byte leaf window.
 * Results go out through DbStatus and CallDbErrorHook, and the position reached is kept in curPos.
 * On a closed handle LeafCount is 0, so the searches end with OutOfRange.
 */
#include "datastore/key_index.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "datastore/kamenici.h"
#include "datastore/table_cache.h"
#include "platform/ascii.h"
#include "platform/coding.h"

using namespace index_detail;

// The top three bits select the type, and k is capped by it: 16 for decimal digits (32) and 4 for
// integers (160). The 6-bit types and the three invalid values all get 10. OpenSezFile clips the
// header's k with this cap.
int KeyTypeCap(uint8_t type)
{
    switch (type & 0xE0) {
    case 0: return 8;
    case 32: return 16;
    case 160: return 4;
    default: // 64, 192 and the invalid 96, 128, 224
        return 10;
    }
}

// ---------------------------------------------------------------------------
// Building blocks

namespace index_detail {

// A zero or negative n compares as equal, so memcmp never receives a negative count turned into a
// huge size_t.
int CompareKeyBytes(const uint8_t* a, const uint8_t* b, int32_t n)
{
    return n > 0 ? std::memcmp(a, b, static_cast<size_t>(n)) : 0;
}

namespace {

// The one probe sequence of every search: the first of first..last whose
// entry is not below the key (below(i): entry i sorts below it), or last.
template <typename Below>
int32_t LowerBoundBy(int32_t last, int32_t first, Below below)
{
    // An empty or inverted range answers last without probing.
    if (last <= first)
        return last;
    int32_t lo = first;
    int32_t hi = last;
    // The loop can stop one entry short, because hi skips past a probe that is not below the key.
    // The checks after the loop step lo over it. Trace on keys 1,3,5 (first 0, last 2), key 3: mid
    // 1 is not below, so hi becomes 0. The loop ends at lo 0, which is below, so lo becomes 1. Key
    // 6 ends at 2, which is last.
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (below(mid))
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    if (below(lo) && lo < last)
        ++lo;
    // If lo is still below the key after the step, a diagnostic is printed on stdout and the
    // answer is unchanged.
    if (below(lo) && lo < last)
        std::fputs("Internal SBinS\n", stdout);
    return std::min(last, lo);
}

// What KeyPrefix keeps of 8 loaded bytes for n key bytes.
inline uint64_t KeyMask(int32_t n)
{
    // This masks a big-endian 8-byte load down to the n key bytes, so it equals KeyPrefix. For n =
    // 3 the mask is 0xFFFFFF0000000000.
    return n >= 8 ? ~uint64_t{0} : n <= 0 ? 0 : ~(~uint64_t{0} >> (8 * n));
}

// MakeKey's common case, a 6-bit key of 1 to 10 characters (every 6-bit key
// an index has): padded, folded (the first `fold` characters) and packed in
// one pass, in one register.
void MakeShortSixBitKey(std::string_view text, int count, int fold, TPackedKey& out)
{
    // This holds at most 10 six-bit codes, which is 60 bits, so one register suffices.
    uint64_t acc = 0;
    bool bad = false;
    auto put = [&](uint8_t c) {
        // Subtracting 32 wraps bytes below 32 to 224 and up, so any byte outside 32..95 gives v >=
        // 64 and is flagged. It is still stored through its low 6 bits.
        const auto v = static_cast<uint8_t>(c - 32u);
        bad |= v >= 64;
        acc = (acc << 6) | (v & 0x3F);
    };
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const int given = std::min(count, static_cast<int>(text.size()));
    const int foldedGiven = std::min(given, fold);
    int i = 0;
    for (; i < foldedGiven; ++i)
        put(KamUpper[p[i]]);
    for (; i < given; ++i)
        put(p[i]);
    // Blanks inside the first `fold` positions are folded too, as MakeKey's general path folds
    // padded[0..fold).
    for (; i < count; ++i) // the padding blanks
        put(i < fold ? KamUpper[' '] : ' ');
    if (bad)
        DbStatus = DbCode::BadKeyChar;
    // This left-aligns the codes so the first character occupies the top 6 bits. For count 3, the
    // 18 bits move up by 46.
    acc <<= 64 - 6 * count;
    // The bytes are stored most significant first, so memory order matches PackKey's packing of
    // the same key.
    if constexpr (std::endian::native == std::endian::little)
        acc = __builtin_bswap64(acc);
    const uint64_t zero = 0;
    std::memcpy(out.data(), &acc, 8);
    // Bytes 8..15 are zeroed, as PackKey's fill(0) leaves them.
    std::memcpy(out.data() + 8, &zero, 8);
}

} // namespace

uint64_t KeyPrefix(const uint8_t* p, int32_t n)
{
    // Bytes past n read as zero. For n = 2 with bytes AB CD, the result is 0xABCD000000000000.
    uint64_t v = 0;
    for (int32_t i = 0; i < 8; ++i)
        v = (v << 8) | (i < n ? p[i] : 0);
    return v;
}

// Entry i sits at window + i * E, and its first n bytes are compared with key.
int32_t SBinS(const uint8_t* window, int32_t E, int32_t n, const uint8_t* key, int32_t last, int32_t first)
{
    return LowerBoundBy(last, first, [&](int32_t i) {
        return CompareKeyBytes(window + static_cast<size_t>(i) * E, key, n) < 0;
    });
}

// This uses the same probe sequence as SBinS, over already-decoded prefixes.
int32_t SBinSKeys(const uint64_t* keys, uint64_t key, int32_t last, int32_t first)
{
    return LowerBoundBy(last, first, [&](int32_t i) { return keys[i] < key; });
}

void TKeyBuckets::Build(const uint64_t* keys, int32_t count)
{
    // The bucket count grows with the key count, from 2 to 4096 buckets. For 100 keys, bit_width
    // is 7, giving 128 buckets. uint16_t holds every index, since a level has fewer than 16,384
    // entries.
    bits = std::clamp(static_cast<int>(std::bit_width(static_cast<uint32_t>(count))), 1, 12);
    const size_t buckets = size_t{1} << bits;
    start.assign(buckets + 1, static_cast<uint16_t>(count));
    // Walking downward leaves, in each bucket, the lowest index whose top bits select it.
    for (int32_t i = count - 1; i >= 0; --i)
        start[keys[i] >> (64 - bits)] = static_cast<uint16_t>(i);
    // Empty buckets take the next bucket's start, so start[b]..start[b + 1] brackets exactly the
    // sorted keys of bucket b.
    for (size_t b = buckets; b-- > 0;)
        start[b] = std::min(start[b], start[b + 1]);
}

int32_t TKeyBuckets::LowerBound(const uint64_t* keys, uint64_t key) const
{
    // Only bucket b is searched. A key above all of bucket b's keys gets start[b + 1], the first
    // key of a later bucket, which is still the lower bound.
    const size_t b = key >> (64 - bits);
    return static_cast<int32_t>(std::lower_bound(keys + start[b], keys + start[b + 1], key) - keys);
}

} // namespace index_detail

void PackKey(std::string_view text, TPackedKey& out, uint8_t t)
{
    out.fill(0);
    int mode;
    int count;
    // For t >= 64, 64 and 192 both give mode 0x40 and a 6-bit count; 160 gives mode 0. Below 64,
    // 32 gives 0x20 (decimal) and 0 gives raw, with a 5-bit count. For example, t = 0x45 gives
    // 6-bit mode with 5 characters.
    if (t >= 64) {
        mode = (t & 0xC0) & 0x70;
        count = t & 0x3F;
    } else {
        mode = (t & 0xE0) & 0x70;
        count = t & 0x1F;
    }
    auto ch = [&](int i) -> uint8_t {
        // Positions past the text pack as blanks.
        return i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : uint8_t(' ');
    };
    const int outBytes = static_cast<int>(out.size());
    if (mode == 0x20) {
        // Two digits go in each byte, using each character's low nibble ('7' gives 7), for at most
        // 32 digits. With an odd count the last low nibble stays 0.
        count = std::min(count, outBytes * 2);
        for (int i = 0; i < count; i += 2) {
            uint8_t v = static_cast<uint8_t>((ch(i) & 0x0F) << 4);
            if (i + 1 < count)
                v |= ch(i + 1) & 0x0F;
            out[static_cast<size_t>(i / 2)] = v;
        }
    } else if (mode == 0x40) {
        // At most 21 characters fit the 16 bytes.
        count = std::min(count, outBytes * 8 / 6);
        uint32_t acc = 0;
        int bits = 0;
        size_t o = 0;
        for (int i = 0; i < count; ++i) {
            const uint8_t c = ch(i);
            if (c < 32 || c >= 96)
                DbStatus = DbCode::BadKeyChar;
            acc = (acc << 6) | ((c - 32u) & 0x3F);
            bits += 6;
            // Whole bytes are flushed most significant first. "AB" gives codes 33 and 34: the
            // first byte is 0x86, and the remaining 4 bits 0010 become the 0x20 written below.
            while (bits >= 8) {
                bits -= 8;
                out[o++] = static_cast<uint8_t>(acc >> bits);
            }
        }
        if (bits > 0)
            out[o] = static_cast<uint8_t>(acc << (8 - bits));
    } else {
        // Raw bytes are copied, at most 16.
        count = std::min(count, outBytes);
        for (int i = 0; i < count; ++i)
            out[static_cast<size_t>(i)] = ch(i);
    }
}

bool MakeKey(TPackedKey& out, std::string_view text, uint8_t t, const TFileId& id)
{
    const int type = t & 0xE0;
    const int sixBitCount = t & 0x3F;
    // For type 192 this takes the low four bits, which equal k for k <= 10, so every key character
    // is folded.
    const int fold = type == 192 ? std::min(t & 0x0F, 16) : 0;
    // A 6-bit key of 1 to 10 characters is packed in one pass. Other counts are padded and go
    // through PackKey.
    if ((type == 64 || type == 192) && sixBitCount >= 1 && sixBitCount <= 10) {
        MakeShortSixBitKey(text, sixBitCount, fold, out);
        return true;
    }
    // Text beyond 16 characters is cut, and shorter text is padded with blanks.
    char padded[16];
    auto pad = [&] {
        const size_t n = std::min(text.size(), sizeof padded);
        std::memcpy(padded, text.data(), n);
        std::memset(padded + n, ' ', sizeof padded - n);
    };
    switch (type) {
    case 0:
    case 32:
    case 64:
        pad();
        PackKey(std::string_view(padded, sizeof padded), out, t);
        break;
    case 160:
        // The text's first 4 bytes are reversed into big-endian order, with missing bytes as 0.
        // Text bytes 01 00 00 00 become 00 00 00 01.
        for (int i = 0; i < 4; ++i)
            out[static_cast<size_t>(i)] =
                3 - i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[3 - i]) : 0;
        break;
    case 192: {
        pad();
        for (int i = 0; i < fold; ++i)
            padded[i] = static_cast<char>(KamUpper[static_cast<uint8_t>(padded[i])]);
        PackKey(std::string_view(padded, sizeof padded), out, t);
        break;
    }
    default:
        // No index is built with such a type: its header is damaged.
        DbStatus = DbCode::BadFormat;
        CallDbErrorHook(id, 0, 104);
        return false;
    }
    return true;
}

bool UnpackKey(const uint8_t* bytes, int32_t n, uint8_t t, std::string& out)
{
    switch (t & 0xE0) {
    // Raw keys come back byte for byte.
    case 0: out.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n)); return true;
    case 32:
        out.clear();
        for (int32_t i = 0; i < n; ++i) {
            // Each byte gives two characters, '0' plus each nibble.
            out.push_back(static_cast<char>('0' + (bytes[i] >> 4)));
            out.push_back(static_cast<char>('0' + (bytes[i] & 0x0F)));
        }
        return true;
    case 160:
        out.assign(4, '\0');
        // The byte order is reversed back to the text's order, and positions with no stored byte
        // stay 0.
        for (int32_t i = 0; i < 4 && i < n; ++i)
            out[static_cast<size_t>(3 - i)] = static_cast<char>(bytes[i]);
        return true;
    case 64:
    case 192: {
        out.clear();
        auto six = [&](uint32_t v) { out.push_back(static_cast<char>((v & 0x3F) + 32)); };
        int32_t i = 0;
        // Each 3 bytes give 4 characters. A trailing single byte gives 1 character and a trailing
        // pair gives 2, so 5 bytes yield 6 characters. Type 192 comes back folded.
        for (; i + 3 <= n; i += 3) {
            const uint32_t g = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
            six(g >> 18);
            six(g >> 12);
            six(g >> 6);
            six(g);
        }
        if (n - i == 1) {
            six(bytes[i] >> 2);
        } else if (n - i == 2) {
            const uint32_t g = (uint32_t(bytes[i]) << 8) | bytes[i + 1];
            six(g >> 10);
            six(g >> 4);
        }
        return true;
    }
    default: return false;
    }
}

// ---------------------------------------------------------------------------
// Opening and window reads

namespace {

void ResetWindows(TSezFile& s)
{
    TIndexWindows& w = s.win;
    // Dropping the levels releases this handle's share. middleStart -1 and leafStart 0x7FFFFFFF
    // make InWindow false for any range.
    w.levels.reset();
    w.levelsSorted = false;
    w.upperBlock = 0;
    w.middleStart = -1;
    w.middleLoaded = 0;
    w.leafStart = 0x7FFFFFFF;
    w.leafLoaded = 0;
    s.curPos = 0;
}

void FailOpen(TSezFile& s, int32_t status, uint16_t code)
{
    s.file.Close();
    // With the header cleared, IsOpen is false, so LeafCount is 0.
    s.header.fill(0);
    ResetWindows(s);
    DbStatus = status;
    CallDbErrorHook(s.id, 0, code);
}

bool InWindow(int32_t a, int32_t b, int32_t start, int32_t loaded)
{
    // The sum is widened so the "none" start 0x7FFFFFFF cannot overflow. A start of 10 with 5
    // loaded holds 10..14.
    return start >= 0 && a >= start && static_cast<int64_t>(b) < static_cast<int64_t>(start) + loaded;
}

// Where a window of `width` entries holding entry `first` starts: at `first`,
// moved back as far as needed to stay within `count` entries.
int32_t WindowStart(int32_t first, int32_t width, int32_t count)
{
    // For first 95, width 20 and count 100, the window starts at 80. A count below the width
    // starts it at 0.
    return first + width > count ? std::max(0, count - width) : first;
}

// The search range does not fit a window: the index is damaged.
void ReportWindowOverflow(const TSezFile& s, int32_t position, uint16_t code)
{
    DbStatus = DbCode::WindowOverflow;
    CallDbErrorHook(s.id, position, code);
}

// A leaf names one of the records 1 .. leaf count, which an open table has
// checked to be its records 1 .. count - 1; anything else (record 0 is the
// record file's header) means the index is damaged.
bool LeafPointerSound(const TSezFile& s, uint32_t recNo, int32_t pos)
{
    // Record 0 and anything above the leaf count are rejected. The position is reported as F +
    // pos, the entry number in the file.
    if (recNo >= 1 && recNo <= static_cast<uint32_t>(s.LeafCount()))
        return true;
    ReportWindowOverflow(s, s.win.F + pos, 133);
    return false;
}

// Reads and decodes `count` entries from entry `first` onto the levels;
// false with DbStatus and the hook (111) when the read failed.
bool DecodeLevel(const TSezFile& s, int32_t first, int32_t count, TIndexLevels& levels)
{
    const TIndexWindows& w = s.win;
    // A count of 0 makes the buffer empty and returns true without a read.
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * w.E);
    if (bytes.empty())
        return true;
    if (int r = s.file.ReadAt(static_cast<int64_t>(first) * w.E, bytes.data(), bytes.size())) {
        DbStatus = r;
        CallDbErrorHook(s.id, first, 111);
        return false;
    }
    const int32_t n = s.keyBytes;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = bytes.data() + static_cast<size_t>(i) * w.E;
        // Values are appended, so the upper entries and then the middle entries land in one pair
        // of vectors.
        levels.keys.push_back(KeyPrefix(e, n));
        levels.pointers.push_back(static_cast<int32_t>(EntryPointer(bytes.data(), w.E, w.P, i)));
    }
    return true;
}

// The leaf entries of a mapped index (entry p at leaves + p * E), or null.
struct MappedLeafLevel {
    const uint8_t* leaves = nullptr;
    const uint8_t* end = nullptr; // end of the mapping
};
MappedLeafLevel MappedLeaves(const TSezFile& s)
{
    // An unmapped file gives null leaves, and callers fall back to the leaf window.
    const std::string_view m = s.file.Mapped();
    if (m.empty())
        return {};
    const auto* base = reinterpret_cast<const uint8_t*>(m.data());
    return {base + static_cast<size_t>(s.win.F) * s.win.E, base + m.size()};
}

// The bytes of leaf pos, which the mapping or the loaded leaf window holds.
const uint8_t* LeafEntry(const TSezFile& s, int32_t pos)
{
    if (const MappedLeafLevel m = MappedLeaves(s); m.leaves)
        return m.leaves + static_cast<size_t>(pos) * s.win.E;
    // This is valid only when the leaf window holds pos, which PositionLeaf or SearchLeaves has
    // ensured first.
    return s.win.leaf.data() + static_cast<size_t>(pos - s.win.leafStart) * s.win.E;
}

} // namespace

int32_t index_detail::ReadIndexWindow(TSezFile& s, int32_t first, uint8_t* window, int32_t count)
{
    TIndexWindows& w = s.win;
    // The count is limited by the 640-byte buffer and by the entries left after first. A negative
    // first or nothing to read returns 0 with DbStatus untouched.
    const int32_t capacity = w.E > 0 ? IndexWindowBytes / w.E : 0;
    int32_t n = std::min(count, capacity);
    n = std::min(n, s.entryCount - first);
    if (first < 0 || n <= 0)
        return 0;
    const int r = s.file.ReadAt(static_cast<int64_t>(first) * w.E, window, static_cast<size_t>(n) * w.E);
    // A successful read sets DbStatus to 0, which is the value SearchLeaves and PositionLeaf test
    // afterwards.
    DbStatus = r;
    if (r != 0) {
        CallDbErrorHook(s.id, first, 111);
        return 0;
    }
    return n;
}

void OpenSezFile(TSezFile& s, std::string_view folder)
{
    TIndexWindows& w = s.win;
    // Everything is reset first, so any early return leaves a closed handle.
    s.file.Close();
    s.header.fill(0);
    ResetWindows(s);
    s.entryCount = 0;
    s.folder.assign(folder);
    // An empty identity returns before DbStatus is touched.
    if (s.id.IsEmpty())
        return;
    DbStatus = 0;
    const std::string name = FileIdToStr(s.id) + ".sez";
    if (table_cache::TakeSez(folder, name, s))
        return;
    const std::string path = ResolveInFolder(folder, name);
    if (int r = s.file.Open(path, /*mapped=*/true)) {
        DbStatus = r;
        // Open results 1..5 fail silently; higher ones go to the hook.
        if (r > 5)
            CallDbErrorHook(s.id, 0, 101);
        return;
    }
    std::array<uint8_t, 8> h{};
    if (int r = s.file.ReadAt(0, h.data(), h.size())) {
        FailOpen(s, r, 102);
        return;
    }
    if (h[0] != 'S' || h[1] != '6') {
        FailOpen(s, DbCode::BadFormat, 103);
        return;
    }
    // F uses 14 bits, so it stays below 16384.
    w.F = DecodeLE16(h.data() + 4) & 0x3FFF;
    // E ranges over 2..9, and P over 0..3.
    w.E = (h[6] & 7) + 2;
    const uint8_t type = h[6] & 0xE0;
    const int k = std::min<int>(h[3], KeyTypeCap(type));
    s.keyType = static_cast<uint8_t>(type + k);
    w.P = h[7] & 3;
    if (w.P >= w.E) { // no room for a key: not an index we can search
        FailOpen(s, DbCode::BadFormat, 103);
        return;
    }
    // For example, E = 7 with P = 3 leaves 4 key bytes.
    s.keyBytes = static_cast<uint8_t>(w.E - w.P);
    // With E = 2 the window is 160 entries (320 bytes); otherwise it is 640 / E, so E = 7 gives
    // 91.
    w.W = w.E < 3 ? 160 : IndexWindowBytes / w.E;
    s.entryCount = static_cast<int32_t>(std::min<int64_t>(s.file.Size() / w.E, INT32_MAX));
    // This is ceil(8 / E), the entries the 8-byte header occupies: E = 2 gives 4 and E = 9 gives
    // 1.
    w.M = 7 / w.E + 1;
    int32_t upperEntries = 0;
    if (h[7] & 0x04) {
        // The upper level follows the header entries, with one block of W entries or two blocks of
        // 2W - 1 entries sharing their middle entry.
        upperEntries = (h[7] & 0x08) ? 2 * w.W - 1 : w.W;
        if (w.M + upperEntries > s.entryCount || w.M + upperEntries > w.F) {
            FailOpen(s, DbCode::BadFormat, 103);
            return;
        }
        w.M += upperEntries;
    }
    // The levels must nest as M <= F <= entry count, or the index is rejected.
    if (w.M > w.F || w.F > s.entryCount) {
        FailOpen(s, DbCode::BadFormat, 103);
        return;
    }
    // Both levels are small (F < 16384): decoded once, so that a search
    // reads only leaves and compares integers on the way down.
    auto levels = std::make_shared<TIndexLevels>();
    levels->upperEntries = upperEntries;
    const int32_t levelStart = w.M - upperEntries;
    levels->keys.reserve(static_cast<size_t>(w.F - levelStart));
    levels->pointers.reserve(static_cast<size_t>(w.F - levelStart));
    // DecodeLevel has already set DbStatus and called the hook. The header stays zero, so the
    // handle stays closed.
    if (!DecodeLevel(s, levelStart, upperEntries, *levels) || !DecodeLevel(s, w.M, w.F - w.M, *levels)) {
        ResetWindows(s);
        s.file.Close();
        return;
    }
    const uint64_t* keys = levels->keys.data();
    const int32_t middleCount = w.F - w.M;
    // Each level is checked on its own, and only then are the buckets built, since they need
    // sorted keys.
    levels->sorted = std::is_sorted(keys, keys + upperEntries) &&
                     std::is_sorted(keys + upperEntries, keys + upperEntries + middleCount);
    if (levels->sorted) {
        levels->upperBuckets.Build(keys, upperEntries);
        levels->middleBuckets.Build(keys + upperEntries, middleCount);
    }
    w.levelsSorted = levels->sorted;
    w.levels = std::move(levels);
    // The header is set last, and its 'O' marks the handle open only after every step has
    // succeeded.
    s.header = h;
    s.header[1] = 'O';
    table_cache::KeepSez(folder, name, path, s);
}

int CloseSezFile(TSezFile& s)
{
    s.header.fill(0);
    ResetWindows(s);
    return s.file.Close();
}

void ShareSezFile(const TSezFile& from, TSezFile& to)
{
    // Only the file, the geometry and the shared levels are copied. The windows and curPos start
    // empty, so the two handles never disturb each other's position.
    to.file = from.file.Share();
    to.id = from.id;
    to.folder = from.folder;
    to.header = from.header;
    to.keyType = from.keyType;
    to.keyBytes = from.keyBytes;
    to.entryCount = from.entryCount;
    ResetWindows(to);
    TIndexWindows& w = to.win;
    w.M = from.win.M;
    w.F = from.win.F;
    w.E = from.win.E;
    w.P = from.win.P;
    w.W = from.win.W;
    w.levels = from.win.levels;
    // This is false when `from` holds no levels.
    w.levelsSorted = w.levels && w.levels->sorted;
}

// ---------------------------------------------------------------------------
// Search

namespace {

// The upper and middle levels: the leaf range [a, b] to search, or with
// `done` the search answered (a middle level naming leaves one to one) or
// failed.  Works on the decoded levels only.
struct LevelRange {
    int32_t a = 0;
    int32_t b = 0;
    bool done = false;
};
LevelRange SearchLevels(TSezFile& s, uint64_t key, int32_t& recNo)
{
    TIndexWindows& w = s.win;
    const int32_t W = w.W;
    const int32_t midCount = s.MiddleCount();
    const TIndexLevels& levels = *w.levels;
    const uint64_t* upperKeys = levels.keys.data();
    const int32_t* upperPointers = levels.pointers.data();
    int32_t ma = 0;
    int32_t mb = midCount - 1;
    if (s.HasUpper()) {
        // Of two blocks, the second starts at the first one's last entry.
        w.upperBlock = s.HasTwoUpperBlocks() && upperKeys[W - 1] < key ? W - 1 : 0;
        const int32_t c =
            w.levelsSorted
                ? std::clamp(levels.upperBuckets.LowerBound(upperKeys, key) - w.upperBlock, 0, W - 1)
                : SBinSKeys(upperKeys + w.upperBlock, key, W - 1, 0);
        // Upper entry c bounds the middle range: from the previous entry's pointer (0 when c is 0)
        // to its own.
        ma = c > 0 ? upperPointers[w.upperBlock + c - 1] : 0;
        mb = upperPointers[w.upperBlock + c];
    }
    // An inverted range, or one past the middle level, means the index is damaged.
    if (ma > mb || mb >= midCount) {
        ReportWindowOverflow(s, w.M + std::min(ma, midCount), 131);
        return {0, 0, true};
    }
    // A middle range wider than W entries cannot lie within the repositioned bounds, so the check
    // after it reports it.
    if (!InWindow(ma, mb, w.middleStart, w.middleLoaded)) {
        w.middleStart = WindowStart(ma, W, midCount);
        w.middleLoaded = std::min(W, midCount - w.middleStart);
    }
    if (!InWindow(ma, mb, w.middleStart, w.middleLoaded)) {
        ReportWindowOverflow(s, w.middleStart + w.M, 131);
        return {0, 0, true};
    }
    const uint64_t* middleKeys = upperKeys + levels.upperEntries;
    const int32_t* middlePointers = upperPointers + levels.upperEntries;
    // The bucket answer is clamped to ma..mb, so a key above the range gives mb, as SBinSKeys
    // gives last.
    const int32_t d = w.levelsSorted ? std::clamp(levels.middleBuckets.LowerBound(middleKeys, key), ma, mb)
                                     : SBinSKeys(middleKeys, key, mb, ma);
    // Here the middle pointer is itself a leaf position, so the record is read directly.
    if (s.MiddleMapsLeaves()) {
        IndexEntryRecNo(s, recNo, middlePointers[d]);
        return {0, 0, true};
    }
    // The leaf range runs from the previous middle pointer (0 at the window's first entry) to this
    // one.
    return {d > w.middleStart ? middlePointers[d - 1] : 0, middlePointers[d], false};
}

// The leaf search over a..b (checked to lie within the leaves): the position
// of the first entry not below the key, or b; -1 with DbStatus set when the
// range does not fit a window or its read failed.
int32_t SearchLeaves(TSezFile& s, const TPackedKey& key, uint64_t prefix, int32_t a, int32_t b)
{
    TIndexWindows& w = s.win;
    const int32_t E = w.E;
    const int32_t n = s.keyBytes;
    const uint8_t* entries;
    const uint8_t* end;
    int32_t start;
    if (const MappedLeafLevel m = MappedLeaves(s); m.leaves) {
        // A range no window could hold was never searched.
        if (b - a >= w.W) {
            ReportWindowOverflow(s, a + w.F, 132);
            return -1;
        }
        entries = m.leaves;
        end = m.end;
        start = 0;
    } else {
        if (!InWindow(a, b, w.leafStart, w.leafLoaded)) {
            const int32_t first = WindowStart(a, w.W, s.LeafCount());
            const int32_t got =
                ReadIndexWindow(s, w.F + first, w.leaf.data(), std::min(w.W, s.LeafCount() - first));
            // ReadIndexWindow has set DbStatus and called the hook. Marking the window empty keeps
            // a partial read from being used.
            if (DbStatus > 0) {
                w.leafStart = 0x7FFFFFFF;
                w.leafLoaded = 0;
                return -1;
            }
            w.leafStart = first;
            w.leafLoaded = got;
        }
        if (!InWindow(a, b, w.leafStart, w.leafLoaded)) {
            ReportWindowOverflow(s, w.leafStart + w.F, 132);
            return -1;
        }
        entries = w.leaf.data();
        end = w.leaf.data() + w.leaf.size();
        start = w.leafStart;
    }
    auto entry = [&](int32_t pos) { return entries + static_cast<size_t>(pos - start) * E; };
    // Keys longer than 8 bytes are compared byte by byte.
    if (n > 8)
        return LowerBoundBy(b, a, [&](int32_t i) { return CompareKeyBytes(entry(i), key.data(), n) < 0; });
    // Fewer than 8 bytes after entry b means an 8-byte load there would pass the mapping or window
    // end, so the bytes are assembled one by one.
    if (end - entry(b) < 8) // the last entries of the file: no 8-byte loads
        return LowerBoundBy(b, a, [&](int32_t i) { return KeyPrefix(entry(i), n) < prefix; });
    const uint64_t mask = KeyMask(n);
    // The masked load drops the pointer bytes and the following entry, so it equals KeyPrefix.
    return LowerBoundBy(b, a, [&](int32_t i) { return (DecodeBE64(entry(i)) & mask) < prefix; });
}

} // namespace

void SeekKey(TSezFile& s, int32_t& recNo, std::string_view text)
{
    TIndexWindows& w = s.win;
    // If MakeKey fails, recNo stays 1.
    recNo = 1;
    TPackedKey key{};
    if (!MakeKey(key, text, s.keyType, s.id))
        return;
    // The packed key is 16 bytes, so this load stays inside it.
    const uint64_t prefix = DecodeBE64(key.data()) & KeyMask(s.keyBytes); // KeyPrefix
    const int32_t leafCount = s.LeafCount();
    if (leafCount <= 0) {
        recNo = 0;
        DbStatus = DbCode::OutOfRange;
        return;
    }
    int32_t a = 0;
    int32_t b = leafCount - 1;
    if (s.MiddleCount() > 0) {
        const LevelRange r = SearchLevels(s, prefix, recNo);
        if (r.done)
            return;
        a = r.a;
        b = r.b;
    }
    // A damaged middle level can name a range beyond the leaves.
    if (a > b || b >= leafCount) {
        ReportWindowOverflow(s, w.F + std::min(a, leafCount), 132);
        return;
    }
    const int32_t g = SearchLeaves(s, key, prefix, a, b);
    if (g < 0)
        return;
    // Position g is readable through LeafEntry, because SearchLeaves has mapped or loaded it.
    const uint32_t pointer = EntryPointer(LeafEntry(s, g), w.E, w.P, 0);
    if (!LeafPointerSound(s, pointer, g))
        return;
    recNo = static_cast<int32_t>(pointer);
    // curPos and DbStatus 0 are set only when a sound pointer was found.
    s.curPos = g;
    DbStatus = 0;
}

// Positions on leaf pos (clamped) and makes it readable through LeafEntry;
// false with DbStatus set when there is no such leaf or the read failed.
static bool PositionLeaf(TSezFile& s, int32_t& pos)
{
    TIndexWindows& w = s.win;
    DbStatus = 0;
    const int32_t leafCount = s.LeafCount();
    if (leafCount <= 0 || pos < 0) {
        DbStatus = DbCode::OutOfRange;
        return false;
    }
    if (pos >= leafCount)
        pos = leafCount - 1;
    s.curPos = pos;
    if (MappedLeaves(s).leaves || InWindow(pos, pos, w.leafStart, w.leafLoaded))
        return true;
    // The window is centred on pos, then moved to stay within the leaves. For W 91, pos 1000 and
    // 1020 leaves, the start is 954, pulled back to 929.
    int32_t start = pos - w.W / 2;
    if (start + w.W > leafCount)
        start = leafCount - w.W;
    if (start < 0)
        start = 0;
    const int32_t got = ReadIndexWindow(s, start + w.F, w.leaf.data(), std::min(w.W, leafCount - start));
    if (DbStatus > 0) {
        w.leafStart = 0x7FFFFFFF;
        w.leafLoaded = 0;
        CallDbErrorHook(s.id, start + w.F, 121);
        return false;
    }
    w.leafStart = start;
    w.leafLoaded = got;
    // Fewer entries came back than asked for, so pos lies outside them.
    if (!InWindow(pos, pos, w.leafStart, w.leafLoaded)) { // the file shrank under us
        w.leafStart = 0x7FFFFFFF;
        w.leafLoaded = 0;
        DbStatus = IoResult::ShortRead;
        CallDbErrorHook(s.id, start + w.F, 121);
        return false;
    }
    return true;
}

void IndexEntryRecNo(TSezFile& s, int32_t& recNo, int32_t pos)
{
    // What PositionLeaf and LeafEntry do, without a call, for the mapped
    // index every walk in key order reads.
    const int32_t leafCount = s.LeafCount();
    // A negative pos or an empty leaf level falls through to PositionLeaf, which reports
    // OutOfRange.
    if (const MappedLeafLevel m = MappedLeaves(s); m.leaves && pos >= 0 && leafCount > 0) {
        pos = std::min(pos, leafCount - 1);
        DbStatus = 0;
        s.curPos = pos;
        const uint32_t pointer =
            EntryPointer(m.leaves + static_cast<size_t>(pos) * s.win.E, s.win.E, s.win.P, 0);
        if (LeafPointerSound(s, pointer, pos))
            recNo = static_cast<int32_t>(pointer);
        return;
    }
    if (!PositionLeaf(s, pos))
        return;
    const uint32_t pointer = EntryPointer(LeafEntry(s, pos), s.win.E, s.win.P, 0);
    if (LeafPointerSound(s, pointer, pos))
        recNo = static_cast<int32_t>(pointer);
}

void IndexEntryKey(TSezFile& s, std::string& out, int32_t pos)
{
    if (!PositionLeaf(s, pos))
        return;
    // For a type with no unpacking, out stays unchanged and the failure is not reported.
    UnpackKey(LeafEntry(s, pos), s.keyBytes, s.keyType, out);
}

int32_t PeekLeafRecNo(const TSezFile& s, int32_t pos)
{
    const TIndexWindows& w = s.win;
    if (pos < 0 || pos >= s.LeafCount())
        return 0;
    // Nothing is read here, so an unloaded position answers 0, the same as a position out of
    // range. A sound leaf never names record 0.
    if (!MappedLeaves(s).leaves && !InWindow(pos, pos, w.leafStart, w.leafLoaded))
        return 0;
    return static_cast<int32_t>(EntryPointer(LeafEntry(s, pos), w.E, w.P, 0));
}
