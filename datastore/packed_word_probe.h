#pragma once
// Whether a packed text (datastore/packed_text.h) can hold a word, read from
// its packed bytes without decoding them.
//
// The code is order-1: once the word's first byte is decoded, the trees of
// the bytes after it are fixed, and with a complete code (each byte one path
// per tree) so are their bits.  Any decoding that gives the word therefore
// takes those bits, one after another, somewhere in the packed bytes, at any
// bit offset: where they are found nowhere the text cannot hold the word,
// damaged or not.  Where they are found the text may hold it, and only a
// decoding tells.  A block change comes only after two zero bytes, so a word
// with a zero byte has no probe; nor does a word whose bits are too few to
// tell texts apart, nor tables that are not complete.
//
// The first byte may also be its capital (the search's rule): its bits are
// left out, and so are the second byte's when the two take different trees.
// At most kMaxBits bits are kept (a prefix of what must be there is still
// there).
//
// Any thread: a probe never changes after it is made.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "datastore/packed_text.h"

class PackedWordProbe {
public:
    static constexpr int kMaxBits = 56;
    // Fewer bits are found by chance in most texts of a few kilobytes.
    static constexpr int kMinBits = 16;

    // `capital` is the byte the first one may also be (itself when none).
    PackedWordProbe(std::string_view word, uint8_t capital, const HuffTables& tables = ProgramHuffTables());

    // Whether the probe tells anything; MayHold is true everywhere when not.
    bool Usable() const { return length_ >= kMinBits; }
    // The bits looked for, the first in bit 0, and how many.
    uint64_t Pattern() const { return pattern_; }
    int Bits() const { return length_; }

    // False only when no decoding of packed[0, size) gives the word.
    // `steps` Portable keeps to the byte-wise steps even where the processor
    // has AVX2, so that the path of processors without it is tested on every
    // machine.
    enum class Steps { Best, Portable };
    bool MayHold(const uint8_t* packed, size_t size, Steps steps = Steps::Best) const;

    // Whether the bits start at bit offset `bit` of packed[0, size).
    bool At(const uint8_t* packed, size_t size, uint64_t bit) const;

private:
    // Whether the bits start in byte q at any of the shifts in `shifts`.
    bool Verify(const uint8_t* packed, size_t size, size_t q, unsigned shifts) const;
    bool ScanPortable(const uint8_t* packed, size_t size, size_t from) const;
#if defined(__x86_64__) && defined(__GNUC__)
    size_t ScanAvx2(const uint8_t* packed, size_t size, bool& found) const;
#endif

    uint64_t pattern_ = 0;
    int length_ = 0;
    // Per byte k (0..2) of a start byte: bit s of lo[k][x] (hi[k][x]) is set
    // when a low (high) nibble x agrees with the bits a start at shift s
    // puts there.
    alignas(32) std::array<std::array<uint8_t, 16>, 3> lo_{};
    alignas(32) std::array<std::array<uint8_t, 16>, 3> hi_{};
    // The 16-bit values of a start byte and the next that agree with a start
    // at some shift, as a set of 65,536 bits.
    std::vector<uint64_t> pairs_;
};
