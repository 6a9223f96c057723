#pragma once
// A table-driven decoder of packed texts that gives exactly HuffDecode's
// output, only faster: instead of walking a code tree bit by bit it looks up
// the next kTableBits bits of the stream in a table per tree, which names the
// symbol and its code length at once.  Codes longer than the table, escapes
// and reserved leaves take a slower path; the block rule, the stop at the end
// of the input and the overrun of the in-place decoding are reproduced, so a
// damaged text comes out as HuffDecode leaves it.
//
// The tables are built once from HuffTables and never change: one decoder may
// serve any number of threads at once.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datastore/packed_text.h"

class HuffTableDecoder {
public:
    static constexpr int kTableBits = 12;
    // Bits of the lookup that gives up to kMultiSymbols symbols at once.
    static constexpr int kMultiBits = 10;
    static constexpr int kMultiSymbols = 4;

    explicit HuffTableDecoder(const HuffTables& tables);

    // Whether this decoder was built from `tables`.
    bool BuiltFrom(const HuffTables& tables) const;

    // As UnpackRecordText with the same arguments and result.
    int Unpack(std::string_view packed, uint32_t packedLength, uint32_t textLength, std::string& text,
               UnpackLengths lengths = UnpackLengths::PackedWithinText) const;

    // The decoding itself, as HuffDecode over a buffer whose packed bytes
    // start at `inputPos` (got bytes of a block of packedLength) and whose
    // output starts at 0 with context 0.  Writes to out (at least inputPos +
    // got bytes) and returns the output count.
    int Decode(const uint8_t* packed, int got, int packedLength, int inputPos, uint8_t* out) const;

    // One text of DecodeAll: Decode's arguments and, afterwards, its result.
    struct Job {
        const uint8_t* packed = nullptr;
        int got = 0;
        int packedLength = 0;
        int inputPos = 0;
        uint8_t* out = nullptr;
        int count = 0;
    };
    // Decode of every job, four texts at a time (the last ones two at a
    // time): the lookups of one text wait on each other, and the other
    // texts' lookups fill that wait.  Each job gets exactly what Decode gives
    // it.  Where the processor has BMI2 its shifts take part (fewer
    // instructions per lookup); `steps` Portable keeps to those of every
    // x86-64 processor, so that their path is tested on every machine.
    enum class Steps { Best, Portable };
    void DecodeAll(Job* jobs, size_t count, Steps steps = Steps::Best) const;

private:
    // An entry of `single`: bits 0-7 the symbol (Sym), the leaf (Escape,
    // Stop) or the node reached after kTableBits bits (Long); bits 8-11 the
    // bits taken; bits 12-13 the kind.
    enum Kind : uint16_t { Sym = 0, Escape = 1, Long = 2, Stop = 3 };
    void BuildMulti();
    struct Stream;
    // The full step of one symbol; false when decoding ends.
    bool Step(Stream& s) const;
    // The rest of a stream's decoding; its output count.
    int Finish(Stream& s) const;
    // DecodeAll's work, compiled into each of the two below.
    void DecodeAllHere(Job* jobs, size_t count) const;
    void DecodeAllPortable(Job* jobs, size_t count) const;
    void DecodeAllBmi2(Job* jobs, size_t count) const;

    // The lookup tables, in one block so that one register addresses them
    // all.  Per tree and kMultiBits bits, two tables read with the same index:
    // the step, which alone decides the next lookup and so is kept small
    // enough to stay in the first-level cache (bits 0-3 the bits the symbols
    // take, 6-8 how many, 0: none, see `single`; 10-13 the tree after them,
    // so that the entry masked by kStepTree is the next lookup's base), and
    // the symbols, first lowest.  Per tree and kTableBits bits, the one
    // symbol (see Kind) of the full step and of codes longer than the
    // multi-symbol lookup.
    static constexpr uint16_t kStepTree = 0xF << kMultiBits;
    struct Lookups {
        std::array<uint16_t, (kHuffTrees << kMultiBits)> steps;
        std::array<uint32_t, (kHuffTrees << kMultiBits)> symbols;
        std::array<uint16_t, (kHuffTrees << kTableBits)> single;
        std::array<uint8_t, 256> selector;
        std::array<uint8_t, 256> map;
    };
    std::unique_ptr<Lookups> lookups_;
    std::array<uint8_t, 256> selector_{};
    std::array<uint8_t, kHuffTrees * kHuffTreeBytes> trees_{};
    std::array<uint8_t, 256> map_{};
};

// The decoder of the program's tables.
const HuffTableDecoder& ProgramHuffTableDecoder();

// The decoder of `tables`: the program's for the program's tables, else one
// built for them and kept per thread until other tables are asked for (only
// tests and the table maker use other tables).  Valid until the thread's
// next call.
const HuffTableDecoder& HuffTableDecoderFor(const HuffTables& tables);
