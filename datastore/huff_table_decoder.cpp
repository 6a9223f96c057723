#include "datastore/huff_table_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "platform/coding.h"

namespace {

// The low `count` bits (count <= 7) taken lowest first, assembled most
// significant first.
int ReversedBits(uint64_t bits, int count)
{
    static constexpr auto kReversed = [] {
        std::array<uint8_t, 128> r{};
        for (int v = 0; v < 128; ++v)
            for (int k = 0; k < 7; ++k)
                r[static_cast<size_t>(v)] |= static_cast<uint8_t>(((v >> k) & 1) << (6 - k));
        return r;
    }();
    return kReversed[bits & 127] >> (7 - count);
}

// The four symbol bytes of a lookup, the first lowest, in one store.
inline void StoreSymbols(uint8_t* at, uint32_t symbols)
{
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(at, &symbols, 4);
    else
        EncodeLE32(at, symbols);
}

// What a lookup of the fast loops did.
constexpr int kSlow = 0;
constexpr int kTaken = 1;
constexpr int kOne = 2;
// The kinds of `single` entries the fast loops take themselves.
constexpr uint16_t kSingleSym = 0;
constexpr uint16_t kSingleEscape = 1;

// Every code of a tree up to `width` bits, lowest bit first: `visit(node,
// code, depth)` for each leaf reached and for each inner node at the width.
// Each entry is reached by exactly one path, and the width also ends any
// cycle of damaged tables.
template <class Visit>
void WalkCodes(const uint8_t* tree, int width, Visit visit)
{
    struct Pending {
        int node;
        uint32_t code;
        int depth;
    };
    std::vector<Pending> stack{{0, 0, 0}};
    while (!stack.empty()) {
        const Pending at = stack.back();
        stack.pop_back();
        for (uint32_t bit = 0; bit < 2; ++bit) {
            const int node = tree[2 * at.node + bit];
            const uint32_t code = at.code | (bit << at.depth);
            const int depth = at.depth + 1;
            if (node < kHuffTreeNodes && depth < width)
                stack.push_back({node, code, depth});
            else
                visit(node, code, depth);
        }
    }
}

} // namespace

HuffTableDecoder::HuffTableDecoder(const HuffTables& tables)
    : lookups_(std::make_unique<Lookups>()), selector_(tables.selector), trees_(tables.trees),
      map_(tables.map)
{
    static_assert(kSingleSym == Sym && kSingleEscape == Escape);
    lookups_->selector = selector_;
    lookups_->map = map_;
    // Filled path by path from each root.
    for (int t = 0; t < kHuffTrees; ++t) {
        uint16_t* out = lookups_->single.data() + (static_cast<size_t>(t) << kTableBits);
        WalkCodes(trees_.data() + t * kHuffTreeBytes, kTableBits, [&](int node, uint32_t code, int depth) {
            uint16_t kind;
            uint16_t value;
            if (node < kHuffTreeNodes) {
                kind = Long;
                value = static_cast<uint16_t>(node);
            } else if (node >= kHuffFirstSymbolLeaf) {
                kind = Sym;
                value = map_[static_cast<size_t>(node)];
            } else {
                kind = node == kHuffEscapeLeaf ? Escape : Stop;
                value = static_cast<uint16_t>(node);
            }
            const auto entry = static_cast<uint16_t>(value | (depth << 8) | (kind << 12));
            for (uint32_t high = 0; high < (1u << (kTableBits - depth)); ++high)
                out[code | (high << depth)] = entry;
        });
    }
    BuildMulti();
}

void HuffTableDecoder::BuildMulti()
{
    constexpr uint32_t kSize = 1u << kMultiBits;
    // The one direct leaf each tree's next kMultiBits bits start with: bits
    // 0-7 its byte, 8-12 its code length (0: an escape, a reserved leaf or a
    // code longer than the lookup).  Filled leaf by leaf from the trees, the
    // walk cut at the lookup's width (which also ends any cycle of damaged
    // tables).
    std::vector<uint16_t> single(static_cast<size_t>(kHuffTrees) * kSize, 0);
    for (int t = 0; t < kHuffTrees; ++t) {
        uint16_t* row = single.data() + static_cast<size_t>(t) * kSize;
        WalkCodes(trees_.data() + t * kHuffTreeBytes, kMultiBits, [&](int child, uint32_t code, int depth) {
            if (child < kHuffTreeNodes)
                return; // a code longer than the lookup
            if (child >= kHuffFirstSymbolLeaf) {
                const auto entry = static_cast<uint16_t>(map_[static_cast<size_t>(child)] | (depth << 8));
                for (uint32_t high = 0; high < (kSize >> depth); ++high)
                    row[code | (high << depth)] = entry;
            } else if (child == kHuffEscapeLeaf && depth + 4 <= kMultiBits) {
                // An escape with its four bits (first read the highest)
                // is one more code of the 15 bytes they name.
                const int length = depth + 4;
                for (uint32_t v = 0; v < 15; ++v) {
                    uint32_t full = code;
                    for (int j = 0; j < 4; ++j)
                        full |= ((v >> (3 - j)) & 1) << (depth + j);
                    const auto entry = static_cast<uint16_t>(map_[128 + v] | (length << 8));
                    for (uint32_t high = 0; high < (kSize >> length); ++high)
                        row[full | (high << length)] = entry;
                }
            }
        });
    }

    lookups_->steps.fill(0);
    lookups_->symbols.fill(0);
    for (int t = 0; t < kHuffTrees; ++t)
        for (uint32_t idx = 0; idx < kSize; ++idx) {
            uint32_t tree = static_cast<uint32_t>(t);
            int used = 0;
            int count = 0;
            uint64_t symbols = 0;
            uint8_t previous = 0;
            while (count < kMultiSymbols) {
                const uint16_t s = single[(static_cast<size_t>(tree) << kMultiBits) | (idx >> used)];
                const int length = s >> 8;
                if (length == 0 || used + length > kMultiBits)
                    break;
                const auto symbol = static_cast<uint8_t>(s);
                // A 0 after a 0 may start the next block: it takes the full
                // step.  The first symbol's context is unknown here, so a 0
                // in the tree that follows a 0 is never taken first.
                if (symbol == 0 && (count == 0 ? t == selector_[0] : previous == 0))
                    break;
                symbols |= static_cast<uint64_t>(symbol) << (8 * count);
                ++count;
                used += length;
                tree = selector_[symbol];
                previous = symbol;
            }
            if (count > 0) {
                const size_t at = (static_cast<size_t>(t) << kMultiBits) | idx;
                lookups_->steps[at] = static_cast<uint16_t>(used | (count << 6) | (tree << kMultiBits));
                lookups_->symbols[at] = static_cast<uint32_t>(symbols);
            }
        }
}

// One text's decoding between the calls of the fast loops and the full step.
struct HuffTableDecoder::Stream {
    const uint8_t* p = nullptr;
    int got = 0;
    int inputPos = 0;
    uint8_t* out = nullptr;
    int64_t totalBits = 0;
    int64_t fastLimit = -1; // up to here a 64-bit load stays inside the input
    int64_t bp = 0;         // bits taken
    int blockStart = 0;     // byte where the current block's count starts
    int blockBytes = 0;
    int n = 0; // bytes written

    Stream(const uint8_t* packed, int got_, int packedLength, int inputPos_, uint8_t* out_)
        : p(packed), got(got_), inputPos(inputPos_), out(out_), totalBits(int64_t{got_} * 8),
          fastLimit(got_ >= 8 ? int64_t{got_ - 8} * 8 : -1), blockBytes(packedLength)
    {}
    Stream() = default;

    uint8_t Context() const { return n > 0 ? out[n - 1] : 0; }
    uint64_t Peek(int64_t pos) const
    {
        if (pos <= fastLimit)
            return DecodeLE64(p + (pos >> 3)) >> (pos & 7);
        uint64_t w = 0;
        const int64_t first = pos >> 3;
        for (int k = 0; k < 8 && first + k < got; ++k)
            w |= static_cast<uint64_t>(p[first + k]) << (8 * k);
        return w >> (pos & 7);
    }
    int BitAt(int64_t pos) const { return (p[pos >> 3] >> (pos & 7)) & 1; }
};

namespace {

// Lookups per pass of a fast loop: a refilled bit buffer holds at least 56 bits.
constexpr int kPerLoad = 56 / HuffTableDecoder::kMultiBits;
constexpr uint64_t kMultiMask = (1u << HuffTableDecoder::kMultiBits) - 1;

// A stream in the fast loop: a bit buffer refilled whole bytes at a time, its
// load independent of the lookups; `in` is the byte the next load starts at,
// `avail` the bits held (bits taken = bytes up to `in` * 8 - avail), `o` the
// next output byte.  Few registers, so that two lanes fit in them at once.
struct Lane {
    const uint8_t* in;
    uint8_t* o;
    uint64_t bits;
    int avail;
    // The tree of the next lookup, shifted by kMultiBits, and its rows of the
    // step and symbol tables.  One lane alone reads the rows: the row's
    // address comes from the step entry beside the bits' shift, which keeps
    // an operation off the chain from one lookup to the next.  Two lanes in
    // turn read by `base`, which needs fewer registers.
    size_t base;
    const uint16_t* row;
    const uint32_t* symbolRow;
    const uint8_t* inLimit;
    // Far from the end of the input and of the output's room, one lookup
    // gives up to kMultiSymbols symbols.  The loads stay inside the input and
    // the output stays behind it by at least what one pass may write (as
    // offsets: o - out <= in - p + roomLimit); the room grows with every byte
    // taken, as the in-place decoding frees it.
    intptr_t roomLimit;

    // How many passes may follow for certain: a pass takes at most 7 input
    // bytes and writes at most kMultiSymbols * kPerLoad output bytes.
    int64_t Passes() const
    {
        const intptr_t room = roomLimit - static_cast<intptr_t>(reinterpret_cast<uintptr_t>(o) -
                                                                reinterpret_cast<uintptr_t>(in));
        if (in > inLimit || room < 0)
            return 0;
        return 1 + std::min<int64_t>((inLimit - in) / 7, room / (HuffTableDecoder::kMultiSymbols * kPerLoad));
    }
    void Refill()
    {
        if (avail < HuffTableDecoder::kMultiBits * kPerLoad) {
            const int whole = (63 - avail) >> 3;
            bits |= DecodeLE64(in) << avail;
            in += whole;
            avail += whole * 8;
        }
    }
    template <bool kRows, class Table>
    void SetTree(const Table& t, size_t tree)
    {
        if constexpr (kRows) {
            row = t.steps.data() + tree;
            symbolRow = t.symbols.data() + tree;
        } else {
            base = tree;
        }
    }
    // One lookup: kTaken, or kSlow when its symbol needs the full step, or
    // kOne when it took one symbol longer than the multi-symbol lookup (the
    // pass then ends, as that may take more bits than a pass holds for each
    // lookup).  The symbols are stored four at a time: bytes past the count
    // are overwritten by the next store or cut at the end.
    template <bool kRows, class Table>
    int Lookup(const Table& t, uint16_t treeMask)
    {
        const size_t at = bits & kMultiMask;
        const uint32_t e = kRows ? row[at] : t.steps[base | at];
        if (e == 0) [[unlikely]]
            return LookupOne<kRows>(t);
        StoreSymbols(o, kRows ? symbolRow[at] : t.symbols[base | at]);
        o += (e >> 6) & 7;
        bits >>= (e & 63);
        avail -= static_cast<int>(e & 63);
        SetTree<kRows>(t, e & treeMask);
        return kTaken;
    }
    // A code longer than the multi-symbol lookup, or an escape with its four
    // bits, within the bits held; anything else (a 0, which may change the
    // block, a long escape, a reserved leaf) is left to the full step.
    template <bool kRows, class Table>
    int LookupOne(const Table& t)
    {
        constexpr int kTableBits = HuffTableDecoder::kTableBits;
        const size_t tree =
            (kRows ? static_cast<size_t>(row - t.steps.data()) : base) >> HuffTableDecoder::kMultiBits;
        const uint16_t f = t.single[(tree << kTableBits) | (bits & ((1u << kTableBits) - 1))];
        int used = (f >> 8) & 15;
        uint8_t symbol;
        if ((f >> 12) == kSingleSym) {
            symbol = static_cast<uint8_t>(f);
        } else if ((f >> 12) == kSingleEscape) {
            const int v = ReversedBits(bits >> used, 4);
            if (v == 15)
                return kSlow;
            symbol = t.map[static_cast<size_t>(128 + v)];
            used += 4;
        } else {
            return kSlow;
        }
        if (symbol == 0 || used > avail)
            return kSlow;
        *o++ = symbol;
        bits >>= used;
        avail -= used;
        SetTree<kRows>(t, static_cast<size_t>(t.selector[symbol]) << HuffTableDecoder::kMultiBits);
        return kOne;
    }
};

} // namespace

bool HuffTableDecoder::Step(Stream& s) const
{
    // One symbol with every rule: the end of the input, escapes, long codes,
    // reserved leaves, the overrun of the in-place decoding and the block
    // change.  False when decoding ends.
    const uint8_t context = s.Context();
    const int64_t avail = s.totalBits - s.bp;
    const uint64_t w = s.Peek(s.bp);
    constexpr uint64_t kMask = (1u << kTableBits) - 1;
    const uint16_t e =
        lookups_->single[(static_cast<size_t>(selector_[context]) << kTableBits) | (w & kMask)];
    int used = (e >> 8) & 15;
    uint8_t symbol;
    if ((e >> 12) == Sym) {
        if (used > avail)
            return false;
        symbol = static_cast<uint8_t>(e);
    } else {
        int leaf = e & 0xFF;
        if ((e >> 12) == Long) {
            const uint8_t* tree = trees_.data() + selector_[context] * kHuffTreeBytes;
            int64_t pos = s.bp + used;
            while (leaf < kHuffTreeNodes) {
                if (pos >= s.totalBits)
                    return false;
                leaf = tree[2 * leaf + s.BitAt(pos++)];
            }
            used = static_cast<int>(pos - s.bp);
        } else if (used > avail) {
            return false;
        }
        if (leaf >= kHuffFirstSymbolLeaf) {
            symbol = map_[static_cast<size_t>(leaf)];
        } else if (leaf == kHuffEscapeLeaf) {
            if (used + 4 > avail)
                return false;
            const uint64_t rest = s.Peek(s.bp + used);
            const int v = ReversedBits(rest, 4);
            used += 4;
            if (v < 15) {
                symbol = map_[static_cast<size_t>(128 + v)];
            } else {
                if (used + 7 > avail)
                    return false;
                symbol = map_[static_cast<size_t>(ReversedBits(rest >> 4, 7))];
                used += 7;
            }
        } else {
            return false; // a reserved leaf
        }
    }
    s.bp += used;
    // In place, the output may not reach the first byte not yet taken.
    const int taken = static_cast<int>((s.bp + 7) >> 3);
    if (s.n >= s.inputPos + taken)
        return false;
    s.out[s.n++] = symbol;
    if (context == 0 && symbol == 0 && s.blockBytes - (taken - s.blockStart) < 5) {
        if (s.got - taken < 4)
            return false;
        s.blockBytes = DecodeLE16(s.p + taken) + 2;
        s.blockStart = taken + 4;
        s.bp = int64_t{s.blockStart} * 8;
    }
    return true;
}

namespace {

// The lane of a stream and how many passes of the fast loop it may take for
// certain (0: none, the stream needs the full step).
template <class Stream, class Table>
int64_t Enter(const Stream& s, const Table& t, Lane& l)
{
    if (s.bp > s.fastLimit)
        return 0;
    l.in = s.p + (s.bp >> 3) + 8;
    l.bits = DecodeLE64(s.p + (s.bp >> 3)) >> (s.bp & 7);
    l.avail = 64 - static_cast<int>(s.bp & 7);
    l.o = s.out + s.n;
    const size_t tree = static_cast<size_t>(t.selector[s.Context()]) << HuffTableDecoder::kMultiBits;
    l.SetTree<true>(t, tree);
    l.SetTree<false>(t, tree);
    l.inLimit = s.p + s.got - 8;
    l.roomLimit =
        static_cast<intptr_t>(reinterpret_cast<uintptr_t>(s.out) - reinterpret_cast<uintptr_t>(s.p)) +
        s.inputPos - 8 - HuffTableDecoder::kMultiSymbols * kPerLoad;
    return l.Passes();
}

template <class Stream>
void Leave(Stream& s, const Lane& l)
{
    s.n = static_cast<int>(l.o - s.out);
    s.bp = (l.in - s.p) * 8 - l.avail;
}

// Two lanes' lookups in turn, for as many passes as both may take: each
// waits on its own previous lookup, and the other's fill that wait.  The
// lanes' state is held in locals so that both fit in registers.  Which lane's
// lookup needs the full step, or -1; the passes taken (one begun counts) are
// taken off both lanes' `left`.
template <class Table>
[[gnu::always_inline]] inline int RunTwoLanes(Lane& la, Lane& lb, int64_t (&left)[2], const Table& t,
                                              uint16_t treeMask)
{
    Lane a = la;
    Lane b = lb;
    int slow = -1;
    const int64_t passes = std::min(left[0], left[1]);
    int64_t done = 0;
    while (done < passes) {
        ++done;
        a.Refill();
        b.Refill();
#pragma GCC unroll 8
        for (int k = 0; k < kPerLoad; ++k) {
            if (const int r = a.Lookup<false>(t, treeMask); r != kTaken) {
                slow = r == kSlow ? 0 : -1;
                break;
            }
            if (const int r = b.Lookup<false>(t, treeMask); r != kTaken) {
                slow = r == kSlow ? 1 : -1;
                break;
            }
        }
        if (slow >= 0)
            break;
    }
    la = a;
    lb = b;
    left[0] -= done;
    left[1] -= done;
    return slow;
}

// Four lanes' lookups in turn, as RunTwoLanes does two: each lookup waits
// on its own lane's last one, and three others fill the wait, where two
// left half of it unfilled.  The state of all four is held in locals, as
// few registers as the compiler can keep them in.
template <class Table>
[[gnu::always_inline]] inline int RunFourLanes(Lane (&lanes)[4], int64_t (&left)[4], const Table& t,
                                               uint16_t treeMask)
{
    Lane a = lanes[0];
    Lane b = lanes[1];
    Lane c = lanes[2];
    Lane d = lanes[3];
    int slow = -1;
    const int64_t passes = std::min(std::min(left[0], left[1]), std::min(left[2], left[3]));
    int64_t done = 0;
    // Which lane stopped a pass, and how: kSlow, or kOne (the pass ends).
    auto stopped = [&slow](int r, int lane) {
        if (r == kTaken)
            return false;
        slow = r == kSlow ? lane : -1;
        return true;
    };
    while (done < passes) {
        ++done;
        a.Refill();
        b.Refill();
        c.Refill();
        d.Refill();
#pragma GCC unroll 8
        for (int k = 0; k < kPerLoad; ++k) {
            if (stopped(a.Lookup<false>(t, treeMask), 0) || stopped(b.Lookup<false>(t, treeMask), 1) ||
                stopped(c.Lookup<false>(t, treeMask), 2) || stopped(d.Lookup<false>(t, treeMask), 3))
                break;
        }
        if (slow >= 0)
            break;
    }
    lanes[0] = a;
    lanes[1] = b;
    lanes[2] = c;
    lanes[3] = d;
    for (int64_t& l : left)
        l -= done;
    return slow;
}

} // namespace

int HuffTableDecoder::Finish(Stream& s) const
{
    const Lookups& t = *lookups_;
    for (;;) {
        Lane l;
        bool slow = false;
        for (int64_t passes; !slow && (passes = Enter(s, t, l)) > 0;) {
            for (int64_t left = passes; left > 0; --left) {
                l.Refill();
#pragma GCC unroll 8
                for (int k = 0; k < kPerLoad; ++k) {
                    if (const int r = l.Lookup<true>(t, kStepTree); r != kTaken) {
                        slow = r == kSlow;
                        break;
                    }
                }
                if (slow)
                    break;
            }
            Leave(s, l);
        }
        if (!Step(s))
            return s.n;
    }
}

int HuffTableDecoder::Decode(const uint8_t* p, int got, int packedLength, int inputPos, uint8_t* out) const
{
    Stream s(p, got, packedLength, inputPos, out);
    return Finish(s);
}

// Inlined into the portable and the BMI2 variant, each compiled for its
// processors.
[[gnu::always_inline]] inline void HuffTableDecoder::DecodeAllHere(Job* jobs, size_t count) const
{
    const Lookups& t = *lookups_;
    Stream s[4];
    Lane lane[4];
    int64_t left[4] = {};
    Job* job[4] = {};
    size_t next = 0;
    // Lanes set aside, ready for a pass, when fewer than four texts are left.
    struct Aside {
        Stream s;
        Lane lane;
        int64_t left;
        Job* job;
    };
    Aside aside[2];
    int asides = 0;
    auto end = [&](int k) {
        job[k]->count = s[k].n;
        job[k] = nullptr;
    };
    // Brings lane k to where it may take a pass: a lane set aside, or its
    // stream steps until it can, or ends and hands the lane to the next job.
    // False when no job is left for it.
    auto ready = [&](int k) {
        for (;;) {
            if (!job[k]) {
                if (asides > 0) {
                    const Aside& a = aside[--asides];
                    s[k] = a.s;
                    lane[k] = a.lane;
                    left[k] = a.left;
                    job[k] = a.job;
                    return true;
                }
                if (next == count)
                    return false;
                job[k] = &jobs[next++];
                s[k] =
                    Stream(job[k]->packed, job[k]->got, job[k]->packedLength, job[k]->inputPos, job[k]->out);
            }
            left[k] = Enter(s[k], t, lane[k]);
            if (left[k] > 0)
                return true;
            if (!Step(s[k]))
                end(k);
        }
    };
    // Only a lane that needs the full step or has used up its passes leaves
    // the fast loop; the others keep their state.
    bool live[4];
    auto after = [&](int slow, int k) {
        if (slow != k && left[k] > 0)
            return;
        Leave(s[k], lane[k]);
        if (slow == k && !Step(s[k]))
            end(k);
        live[k] = ready(k);
    };
    for (int k = 0; k < 4; ++k)
        live[k] = ready(k);
    while (live[0] && live[1] && live[2] && live[3]) {
        const int slow = RunFourLanes(lane, left, t, kStepTree);
        for (int k = 0; k < 4; ++k)
            after(slow, k);
    }
    // The last texts two at a time: lanes 2 and 3 are set aside for lanes 0
    // and 1 to take up.
    for (int k = 2; k < 4; ++k)
        if (live[k])
            aside[asides++] = {s[k], lane[k], left[k], job[k]};
    for (int k = 0; k < 2; ++k)
        if (!live[k])
            live[k] = ready(k);
    while (live[0] && live[1]) {
        int64_t two[2] = {left[0], left[1]};
        const int slow = RunTwoLanes(lane[0], lane[1], two, t, kStepTree);
        left[0] = two[0];
        left[1] = two[1];
        for (int k = 0; k < 2; ++k)
            after(slow, k);
    }
    for (int k = 0; k < 2; ++k) {
        if (!live[k])
            continue;
        Leave(s[k], lane[k]);
        job[k]->count = Finish(s[k]);
    }
}

void HuffTableDecoder::DecodeAllPortable(Job* jobs, size_t count) const
{
    DecodeAllHere(jobs, count);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("bmi2"))) void HuffTableDecoder::DecodeAllBmi2(Job* jobs, size_t count) const
{
    DecodeAllHere(jobs, count);
}

namespace {

bool HasBmi2()
{
    static const bool has = __builtin_cpu_supports("bmi2");
    return has;
}

} // namespace
#endif

void HuffTableDecoder::DecodeAll(Job* jobs, size_t count, Steps steps) const
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (steps == Steps::Best && HasBmi2())
        return DecodeAllBmi2(jobs, count);
#else
    (void)steps;
#endif
    DecodeAllPortable(jobs, count);
}

int HuffTableDecoder::Unpack(std::string_view packed, uint32_t packedLength, uint32_t textLength,
                             std::string& text, UnpackLengths lengths) const
{
    text.clear();
    if (!PackedLengthsDecodable(packedLength, textLength, lengths))
        return PackedTextStatus::BadRecord;
    const uint32_t got = std::min<uint32_t>(packedLength, static_cast<uint32_t>(packed.size()));
    const int start = static_cast<int>(textLength + kPackedSlack - packedLength);
    text.resize(static_cast<size_t>(start) + got);
    const int count = Decode(reinterpret_cast<const uint8_t*>(packed.data()), static_cast<int>(got),
                             static_cast<int>(packedLength), start, reinterpret_cast<uint8_t*>(text.data()));
    text.resize(static_cast<size_t>(count));
    return count == static_cast<int64_t>(textLength) + 2 ? 0 : PackedTextStatus::BadRecord;
}

bool HuffTableDecoder::BuiltFrom(const HuffTables& tables) const
{
    return selector_ == tables.selector && map_ == tables.map && trees_ == tables.trees;
}

const HuffTableDecoder& ProgramHuffTableDecoder()
{
    static const HuffTableDecoder decoder(ProgramHuffTables());
    return decoder;
}

const HuffTableDecoder& HuffTableDecoderFor(const HuffTables& tables)
{
    const HuffTableDecoder& program = ProgramHuffTableDecoder();
    if (&tables == &ProgramHuffTables() || program.BuiltFrom(tables))
        return program;
    thread_local std::unique_ptr<HuffTableDecoder> other;
    if (!other || !other->BuiltFrom(tables))
        other = std::make_unique<HuffTableDecoder>(tables);
    return *other;
}
