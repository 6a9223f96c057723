/*
 * Tells whether a word's Huffman-coded bit pattern can occur anywhere in a packed stream, at any
 * bit offset. The constructor codes the word with the tree that each previous byte selects and
 * keeps the bits as `pattern_`. It also builds filters for every bit shift 0–7: a 64K-bit map over
 * the first two bytes, and nibble tables over three bytes. MayHold runs the AVX2 scan where it can
 * and the portable scan over the rest, and checks each candidate exactly with At. A true answer
 * only says the bits occur somewhere, not necessarily on a symbol boundary.
 */
#include "datastore/packed_word_probe.h"

#include <algorithm>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/coding.h"

namespace {

// A path of a tree, the first bit in bit 0; only the first 64 bits are kept
// (a probe never needs more).
struct Path {
    uint64_t bits = 0;
    // Counts every bit of the path, even past the 64 that `bits` keeps.
    int length = 0;
};

// The path to every leaf (index = leaf) of tree t.  Each leaf has one path
// when the tables pass CheckHuffTables.
std::array<Path, 256> LeafPaths(const HuffTables& tables, int t)
{
    std::array<Path, 256> paths{};
    const uint8_t* tree = tables.trees.data() + t * kHuffTreeBytes;
    struct Pending {
        int node;
        Path path;
    };
    // Depth-first walk from the root, node 0, carrying the path taken so far.
    std::vector<Pending> stack{{0, {}}};
    while (!stack.empty()) {
        const Pending at = stack.back();
        stack.pop_back();
        for (int bit = 0; bit < 2; ++bit) {
            Path p = at.path;
            if (p.length < 64)
                p.bits |= static_cast<uint64_t>(bit) << p.length;
            ++p.length;
            // A child below kHuffTreeNodes is another node; any other value is the leaf itself and
            // indexes `paths`.
            const int child = tree[2 * at.node + bit];
            if (child < kHuffTreeNodes)
                stack.push_back({child, p});
            else
                paths[static_cast<size_t>(child)] = p;
        }
    }
    return paths;
}

// The bits of a little-endian stream from byte q on, without reading past
// `size` (missing bytes read as 0).
uint64_t Load64(const uint8_t* p, size_t size, size_t q)
{
    // Near the end only the bytes that exist are read: with q = size − 3, three bytes fill bits
    // 0–23 and the rest stay 0.
    if (q + 8 <= size)
        return DecodeLE64(p + q);
    uint64_t w = 0;
    for (size_t k = 0; q + k < size; ++k)
        w |= static_cast<uint64_t>(p[q + k]) << (8 * k);
    return w;
}

#if defined(__x86_64__) && defined(__GNUC__)
bool HasAvx2()
{
    // Asked once; later calls return the cached answer.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

} // namespace

PackedWordProbe::PackedWordProbe(std::string_view word, uint8_t capital, const HuffTables& tables)
{
    // With a word under two bytes, a zero byte or tables that fail the check, `length_` stays 0
    // and the probe stays unusable.
    if (word.size() < 2 || !CheckHuffTables(tables))
        return;
    for (char c : word)
        if (c == 0)
            return;
    const auto* w = reinterpret_cast<const uint8_t*>(word.data());
    // The first byte whose tree is known: the second, unless the first and
    // its capital choose different trees.
    size_t from = tables.selector[w[0]] == tables.selector[capital] ? 1 : 2;
    // Inverts the map, so each byte finds the leaf that codes it.
    std::array<uint8_t, 256> leafOf{}; // byte -> its entry of the map
    for (int i = 0; i < 256; ++i)
        leafOf[tables.map[static_cast<size_t>(i)]] = static_cast<uint8_t>(i);
    std::array<std::array<Path, 256>, kHuffTrees> paths{};
    std::array<bool, kHuffTrees> made{};
    auto put = [&](uint64_t bits, int count) {
        for (int k = 0; k < count && length_ < kMaxBits; ++k)
            pattern_ |= ((bits >> k) & 1) << length_++;
    };
    auto putMsbFirst = [&](uint32_t value, int count) {
        for (int k = count - 1; k >= 0 && length_ < kMaxBits; --k)
            pattern_ |= static_cast<uint64_t>((value >> k) & 1) << length_++;
    };
    // Byte i is coded with the tree its predecessor selects, so the first byte itself never adds
    // bits.
    for (size_t i = from; i < word.size() && length_ < kMaxBits; ++i) {
        const int t = tables.selector[w[i - 1]];
        if (!made[static_cast<size_t>(t)]) {
            paths[static_cast<size_t>(t)] = LeafPaths(tables, t);
            made[static_cast<size_t>(t)] = true;
        }
        const int leaf = leafOf[w[i]];
        // Leaves from kHuffFirstSymbolLeaf on are coded by their path; lower ones take the escape
        // path and then a literal.
        if (leaf >= kHuffFirstSymbolLeaf) {
            const Path& p = paths[static_cast<size_t>(t)][static_cast<size_t>(leaf)];
            put(p.bits, p.length);
        } else {
            const Path& p = paths[static_cast<size_t>(t)][kHuffEscapeLeaf];
            put(p.bits, p.length);
            // Escapes for leaves 128 and up add 4 bits (leaf − 128); lower leaves add 15 in 4 bits
            // and then 7 bits, both most significant bit first.
            if (leaf >= 128) {
                putMsbFirst(static_cast<uint32_t>(leaf - 128), 4);
            } else {
                putMsbFirst(15, 4);
                putMsbFirst(static_cast<uint32_t>(leaf), 7);
            }
        }
    }
    // When Usable() refuses the pattern, no tables are built and MayHold answers true.
    if (!Usable())
        return;

    const uint64_t mask = (uint64_t{1} << length_) - 1;
    pairs_.assign(65536 / 64, 0);
    for (int s = 0; s < 8; ++s) {
        const uint64_t expect = pattern_ << s;
        const uint64_t known = mask << s;
        // Per byte k and nibble x, bit s is set when x agrees with the known bits of the shifted
        // pattern. For length 10 and s = 3, `known` is 0x1FF8: byte 0 checks mask 0xF8, byte 1
        // checks 0x1F, and byte 2 checks nothing, so every nibble of byte 2 passes.
        for (int k = 0; k < 3; ++k) {
            const auto e = static_cast<uint8_t>(expect >> (8 * k));
            const auto m = static_cast<uint8_t>(known >> (8 * k));
            for (int x = 0; x < 16; ++x) {
                if (((x ^ e) & m & 0x0F) == 0)
                    lo_[static_cast<size_t>(k)][static_cast<size_t>(x)] |= static_cast<uint8_t>(1u << s);
                if ((((x << 4) ^ e) & m & 0xF0) == 0)
                    hi_[static_cast<size_t>(k)][static_cast<size_t>(x)] |= static_cast<uint8_t>(1u << s);
            }
        }
        // Every 16-bit value with the known bits of the first two bytes.
        const auto e16 = static_cast<uint32_t>(expect & 0xFFFF);
        const auto free = static_cast<uint32_t>(~known & 0xFFFF);
        // Walks every submask of the free bits down to 0. In the same example, free = 0xE007 has 6
        // bits, so 64 values are marked.
        for (uint32_t sub = free;; sub = (sub - 1) & free) {
            const uint32_t v = e16 | sub;
            pairs_[v >> 6] |= uint64_t{1} << (v & 63);
            if (sub == 0)
                break;
        }
    }
}

bool PackedWordProbe::At(const uint8_t* packed, size_t size, uint64_t bit) const
{
    // A pattern that would run past the stream's last bit never matches.
    if (bit + static_cast<uint64_t>(length_) > uint64_t{size} * 8)
        return false;
    const uint64_t mask = (uint64_t{1} << length_) - 1;
    // Bit 13 reads from byte 1 shifted right by 5, then compares the low `length_` bits.
    return ((Load64(packed, size, static_cast<size_t>(bit >> 3)) >> (bit & 7)) & mask) == pattern_;
}

bool PackedWordProbe::Verify(const uint8_t* packed, size_t size, size_t q, unsigned shifts) const
{
    // Tries each shift set in `shifts`, lowest first, and stops at the first exact match.
    for (; shifts != 0; shifts &= shifts - 1)
        if (At(packed, size, uint64_t{q} * 8 + static_cast<unsigned>(__builtin_ctz(shifts))))
            return true;
    return false;
}

bool PackedWordProbe::ScanPortable(const uint8_t* packed, size_t size, size_t from) const
{
    // A start needs kMinBits bits, so at least one byte after its own.
    for (size_t q = from; q + 1 < size; ++q) {
        // The two bytes are taken little-endian, as the `pairs_` map was built.
        const uint32_t v = packed[q] | static_cast<uint32_t>(packed[q + 1]) << 8;
        // Only a pair that some shift allows goes on to the exact check.
        if ((pairs_[v >> 6] >> (v & 63)) & 1) [[unlikely]]
            if (Verify(packed, size, q, 0xFF))
                return true;
    }
    return false;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The starts in 32 bytes at a time: three bytes looked up by their nibbles
// in the tables of each shift (a shuffle each) and the shifts that all three
// agree with kept.  Where it stopped; `found` when a start was verified.
__attribute__((target("avx2"))) size_t PackedWordProbe::ScanAvx2(const uint8_t* packed, size_t size,
                                                                 bool& found) const
{
    found = false;
    // Each block reads 32 bytes at offsets q, q+1 and q+2, so it needs 34 bytes. Shorter streams
    // are left whole to the portable scan.
    if (size < 34)
        return 0;
    __m256i lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        // Copies each table into both 128-bit halves, because the byte shuffle looks up only
        // within its own half.
        lo[k] = _mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i*>(lo_[static_cast<size_t>(k)].data())));
        hi[k] = _mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i*>(hi_[static_cast<size_t>(k)].data())));
    }
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i zero = _mm256_setzero_si256();
    size_t q = 0;
    // Each pass covers the starts q to q+31; bytes past the last full block are left to
    // ScanPortable.
    for (; q + 34 <= size; q += 32) {
        __m256i m = _mm256_set1_epi8(-1);
        for (int k = 0; k < 3; ++k) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(packed + q + k));
            const __m256i l = _mm256_shuffle_epi8(lo[k], _mm256_and_si256(v, nibble));
            const __m256i h = _mm256_shuffle_epi8(hi[k], _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
            m = _mm256_and_si256(m, _mm256_and_si256(l, h));
        }
        // Has a bit for each lane where some shift passed all three bytes.
        auto any = static_cast<uint32_t>(~_mm256_movemask_epi8(_mm256_cmpeq_epi8(m, zero)));
        if (any == 0) [[likely]]
            continue;
        alignas(32) uint8_t lanes[32];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), m);
        for (; any != 0; any &= any - 1) {
            const auto j = static_cast<size_t>(__builtin_ctz(any));
            // Checks the lane's surviving shifts exactly; on a match the block's start is returned
            // with `found` set.
            if (Verify(packed, size, q + j, lanes[j])) {
                found = true;
                return q;
            }
        }
    }
    // From this byte on, nothing has been scanned yet.
    return q;
}
#endif

bool PackedWordProbe::MayHold(const uint8_t* packed, size_t size, Steps steps) const
{
    // No usable pattern rules nothing out.
    if (!Usable())
        return true;
    size_t from = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (steps == Steps::Best && HasAvx2()) {
        bool found = false;
        from = ScanAvx2(packed, size, found);
        if (found)
            return true;
    }
#else
    (void)steps;
#endif
    // Scans what the AVX2 pass left, or the whole stream.
    return ScanPortable(packed, size, from);
}
