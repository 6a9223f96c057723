#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "datastore/kamenici.h"
#include "datastore/packed_text.h"
#include "datastore/packed_word_probe.h"
#include "tests/support/huffman_chain.h"
#include "writers/x6_writer.h"

// A probe may say "maybe" of any text, but never "no" of a text whose
// decoding holds the word: these tests hold it to that on sound, damaged
// and cut texts, and check that its two scans agree with a bit-by-bit
// search.

namespace {

bool Holds(std::string_view text, const std::string& word)
{
    const auto capital = UpperTable[static_cast<unsigned char>(word[0])];
    for (size_t p = 0; p + word.size() <= text.size(); ++p)
        if ((text[p] == word[0] || static_cast<unsigned char>(text[p]) == capital) &&
            text.substr(p + 1, word.size() - 1) == std::string_view(word).substr(1))
            return true;
    return false;
}

bool MayHold(const PackedWordProbe& probe, const std::string& packed, PackedWordProbe::Steps steps)
{
    return probe.MayHold(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), steps);
}

std::string SampleText(std::mt19937& rng, const std::vector<std::string>& samples, size_t length)
{
    std::string t;
    if (samples.empty()) {
        // For the chain: small bytes (short codes) and now and then an escape.
        for (size_t i = 0; i < length; ++i)
            t.push_back(static_cast<char>(rng() % 8 == 0 ? 113 + rng() % 143 : 1 + rng() % 12));
        return t;
    }
    while (t.size() < length) {
        const std::string& s = samples[rng() % samples.size()];
        t += s.substr(rng() % s.size(), 1 + rng() % 300);
    }
    t.resize(length);
    // Any byte now and then, so that the short and long escapes are met.
    for (char& c : t)
        if (rng() % 40 == 0)
            c = static_cast<char>(rng());
    for (char& c : t)
        if (c == 0)
            c = ' ';
    return t;
}

// A word cut from the text (or from nowhere), a capital first letter now
// and then in lower case.
std::string WordOf(std::mt19937& rng, const std::string& text)
{
    std::string w;
    const size_t n = 2 + rng() % 10;
    if (rng() % 4 == 0 || text.size() <= n) {
        w.resize(2 + rng() % 10);
        for (char& c : w)
            c = static_cast<char>('a' + rng() % 26);
        return w;
    }
    w = text.substr(rng() % (text.size() - n), n);
    // Typed in lower case, a capital in the text still counts.
    const bool lower = rng() % 2;
    for (int c = 0; c < 256 && lower; ++c)
        if (UpperTable[static_cast<size_t>(c)] == static_cast<unsigned char>(w[0]) && c != w[0]) {
            w[0] = static_cast<char>(c);
            break;
        }
    return w;
}

} // namespace

TEST(PackedWordProbe, NeverRulesOutATextWhoseDecodingHoldsTheWord)
{
    const std::vector<std::string> samples = LoadHuffmanSamples(QEVW_SOURCE_DIR "/tools/huffman_sample");
    ASSERT_FALSE(samples.empty());
    // The program's tables, and a chain whose codes run past 64 bits.
    const HuffTables chain = test_support::ChainTables();
    for (const HuffTables* tables : {&ProgramHuffTables(), &chain}) {
        const HuffEncoder encoder(*tables);
        std::mt19937 rng(31);
        int holding = 0, ruledOut = 0, usableAbsent = 0;
        for (int i = 0; i < 150; ++i) {
            const std::string text =
                SampleText(rng, tables == &chain ? std::vector<std::string>() : samples, 40 + rng() % 1500);
            std::string packed = encoder.Encode(text);
            // Sound, with bits flipped, or cut short: whatever the tree walk
            // gives is what the probe must not rule out.
            if (i % 3 == 1)
                for (int f = 0; f < 3; ++f)
                    packed[rng() % packed.size()] ^= static_cast<char>(1 << (rng() % 8));
            if (i % 3 == 2)
                packed.resize(packed.size() - rng() % (packed.size() / 2));
            std::string decoded;
            UnpackRecordTextByTreeWalk(packed, static_cast<uint32_t>(packed.size()),
                                       static_cast<uint32_t>(text.size()), decoded, *tables,
                                       UnpackLengths::AnyWithinSlack);
            for (int k = 0; k < 12; ++k) {
                const std::string word = WordOf(rng, i % 2 ? decoded + "  " : text);
                if (word.find('\0') != std::string::npos)
                    continue;
                const PackedWordProbe probe(word, UpperTable[static_cast<unsigned char>(word[0])], *tables);
                const bool best = MayHold(probe, packed, PackedWordProbe::Steps::Best);
                ASSERT_EQ(best, MayHold(probe, packed, PackedWordProbe::Steps::Portable)) << i << " " << word;
                if (Holds(decoded, word)) {
                    ++holding;
                    ASSERT_TRUE(best)
                        << "text " << i << ", word \"" << word << "\", " << probe.Bits() << " bits";
                } else if (probe.Usable()) {
                    ++usableAbsent;
                    ruledOut += !best;
                }
            }
        }
        // It finds something and rules most of the rest out.
        EXPECT_GT(holding, 300);
        EXPECT_GT(ruledOut, usableAbsent / 2);
    }
}

TEST(PackedWordProbe, ScansAgreeWithABitByBitSearch)
{
    const std::string word = "warfarin";
    const PackedWordProbe probe(word, 'W');
    ASSERT_TRUE(probe.Usable());
    const int bits = probe.Bits();
    ASSERT_GE(bits, PackedWordProbe::kMinBits);
    ASSERT_LE(bits, PackedWordProbe::kMaxBits);
    auto bitAt = [](const std::string& s, size_t b) {
        return (static_cast<unsigned char>(s[b / 8]) >> (b % 8)) & 1;
    };
    auto expected = [&](const std::string& s) {
        for (size_t o = 0; o + static_cast<size_t>(bits) <= s.size() * 8; ++o) {
            int j = 0;
            while (j < bits &&
                   bitAt(s, o + static_cast<size_t>(j)) == static_cast<int>((probe.Pattern() >> j) & 1))
                ++j;
            if (j == bits)
                return true;
        }
        return false;
    };
    std::mt19937 rng(8);
    int found = 0;
    // Sizes around the wide steps' 32 bytes and their look-ahead of two.
    for (size_t size : {size_t{0}, size_t{1}, size_t{3}, size_t{7}, size_t{8}, size_t{33}, size_t{34},
                        size_t{35}, size_t{65}, size_t{66}, size_t{67}, size_t{100}, size_t{300}}) {
        for (int round = 0; round < 60; ++round) {
            std::string s(size, '\0');
            for (char& c : s)
                c = static_cast<char>(rng());
            // The bits at a random offset, at the first or at the last possible one.
            const size_t room = size * 8;
            if (room >= static_cast<size_t>(bits) && round % 4 != 0) {
                const size_t last = room - static_cast<size_t>(bits);
                const size_t at = round % 4 == 1 ? 0 : round % 4 == 2 ? last : rng() % (last + 1);
                for (int j = 0; j < bits; ++j) {
                    const size_t b = at + static_cast<size_t>(j);
                    s[b / 8] = static_cast<char>((static_cast<unsigned char>(s[b / 8]) & ~(1u << (b % 8))) |
                                                 (((probe.Pattern() >> j) & 1) << (b % 8)));
                }
            } else if (round % 8 == 4 && room > 0) {
                // All but the last bit at the very end.
                const size_t at = room - static_cast<size_t>(bits) + 1;
                for (int j = 0; j + 1 < bits && at < room; ++j) {
                    const size_t b = at + static_cast<size_t>(j);
                    if (b < room)
                        s[b / 8] =
                            static_cast<char>((static_cast<unsigned char>(s[b / 8]) & ~(1u << (b % 8))) |
                                              (((probe.Pattern() >> j) & 1) << (b % 8)));
                }
            }
            const bool want = expected(s);
            found += want;
            EXPECT_EQ(MayHold(probe, s, PackedWordProbe::Steps::Best), want) << size << "/" << round;
            EXPECT_EQ(MayHold(probe, s, PackedWordProbe::Steps::Portable), want) << size << "/" << round;
        }
    }
    EXPECT_GT(found, 300);
}

TEST(PackedWordProbe, WordsItCannotTellApartRuleNothingOut)
{
    HuffTables broken = ProgramHuffTables();
    broken.trees[5] = broken.trees[7]; // a node reached twice: two paths to some leaves
    std::string twoTrees;              // a first letter whose capital takes another tree
    for (int c = 'a'; c <= 'z' && twoTrees.empty(); ++c)
        if (ProgramHuffTables().selector[static_cast<size_t>(c)] !=
            ProgramHuffTables().selector[UpperTable[static_cast<size_t>(c)]])
            twoTrees = std::string(1, static_cast<char>(c)) + "e";
    ASSERT_FALSE(twoTrees.empty());
    struct Case {
        const char* what;
        std::string word;
        const HuffTables& tables;
    } cases[] = {
        {"a zero byte", std::string("warf\0rin", 8), ProgramHuffTables()},
        {"one letter and its blank", "a ", ProgramHuffTables()},
        {"two letters, the capital in another tree", twoTrees, ProgramHuffTables()},
        {"a short common word", "mg", ProgramHuffTables()},
        {"tables that are not complete", "warfarin", broken},
        {"nothing", "", ProgramHuffTables()},
    };
    const std::string bytes(64, '\x55');
    for (const Case& c : cases) {
        const PackedWordProbe probe(
            c.word, c.word.empty() ? 0 : UpperTable[static_cast<unsigned char>(c.word[0])], c.tables);
        EXPECT_FALSE(probe.Usable()) << c.what;
        EXPECT_TRUE(MayHold(probe, bytes, PackedWordProbe::Steps::Best)) << c.what;
    }
}
