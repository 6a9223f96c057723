// A key search reads the upper and middle levels decoded once per handle
// (through buckets when they are sorted) and the leaves and records in place
// in the mapped files.  An index out of order is searched probe by probe, and
// an index that cannot be mapped through the leaf window.  These tests hold
// the fast ways to the slow ones, and a handle to the files it opened.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "datastore/db_table.h"
#include "datastore/kamenici.h"
#include "platform/coding.h"
#include "platform/fs.h"
#include "writers/dat_writer.h"
#include "writers/sez_writer.h"

namespace {

using index_detail::KeyPrefix;
using index_detail::SBinS;
using index_detail::SBinSKeys;

struct HookCall {
    int32_t status;
    int32_t position;
    uint16_t code;
    bool operator==(const HookCall&) const = default;
};
thread_local std::vector<HookCall>* tCalls = nullptr;
void RecordingHook(const TFileId&, int32_t position, uint16_t code)
{
    if (tCalls)
        tCalls->push_back({DbStatus, position, code});
}

// Hook calls recorded (or just kept from the default hook, which exits) for
// the scope.
class HookScope {
public:
    explicit HookScope(std::vector<HookCall>* calls = nullptr)
    {
        tCalls = calls;
        ThreadDbErrorHook = &RecordingHook;
    }
    ~HookScope()
    {
        ThreadDbErrorHook = nullptr;
        tCalls = nullptr;
    }
};

// ---------------------------------------------------------------------------
// The pieces

TEST(SBinSKeys, ProbesAsSBinSDoesOnSortedAndUnsortedWindows)
{
    std::mt19937 rng(41);
    const char extremes[] = "\x00\x01\x7F\x80\xFE\xFF"; // ties and extremes
    for (int n = 1; n <= 8; ++n) {
        const int E = n + 2;
        for (int round = 0; round < 40; ++round) {
            const int count = 1 + static_cast<int>(rng() % 60);
            std::vector<std::string> entries;
            for (int i = 0; i < count; ++i) {
                std::string e(static_cast<size_t>(E), '\0');
                for (char& b : e)
                    b = extremes[rng() % 6];
                entries.push_back(e);
            }
            if (round % 2 == 0) // sorted by key bytes
                std::sort(entries.begin(), entries.end(), [&](const std::string& a, const std::string& b) {
                    return std::memcmp(a.data(), b.data(), static_cast<size_t>(n)) < 0;
                });
            std::string window;
            std::vector<uint64_t> keys;
            for (const std::string& e : entries) {
                window += e;
                keys.push_back(KeyPrefix(reinterpret_cast<const uint8_t*>(e.data()), n));
            }
            const auto* bytes = reinterpret_cast<const uint8_t*>(window.data());
            for (int q = 0; q < 12; ++q) {
                uint8_t key[8];
                for (uint8_t& b : key)
                    b = static_cast<uint8_t>(extremes[rng() % 6]);
                const uint64_t k = KeyPrefix(key, n);
                for (int first = 0; first < count; ++first)
                    for (int last = std::max(0, first - 1); last < count; ++last)
                        ASSERT_EQ(SBinSKeys(keys.data(), k, last, first),
                                  SBinS(bytes, E, n, key, last, first))
                            << "n " << n << " round " << round << " " << first << ".." << last;
            }
        }
    }
}

TEST(MakeKey, OnePassSixBitKeysPackAsPackKeyDoesThePaddedFoldedText)
{
    std::mt19937 rng(7);
    for (int type : {64, 192})
        for (int k = 1; k <= 10; ++k)
            for (int round = 0; round < 60; ++round) {
                std::string text(rng() % 14, ' ');
                for (char& c : text) // letters, blanks, diacritics and bytes outside 32..95
                    c = static_cast<char>(round % 3 == 0 ? rng() % 256
                                                         : "AbZ _-\x87\xA0\x01\x7F"[rng() % 10]);
                const auto t = static_cast<uint8_t>(type + k);
                std::string reference = text.substr(0, std::min<size_t>(text.size(), 16));
                reference.resize(16, ' ');
                if (type == 192)
                    for (int i = 0; i < k; ++i)
                        reference[static_cast<size_t>(i)] = static_cast<char>(
                            KamUpper[static_cast<uint8_t>(reference[static_cast<size_t>(i)])]);
                DbStatus = 0;
                TPackedKey want{};
                PackKey(reference, want, t);
                const int32_t wantStatus = DbStatus;
                DbStatus = 0;
                TPackedKey got{};
                got.fill(0xAA);
                ASSERT_TRUE(MakeKey(got, text, t));
                ASSERT_EQ(got, want) << type << "+" << k << " '" << text << "'";
                ASSERT_EQ(DbStatus, wantStatus) << type << "+" << k << " '" << text << "'";
            }
}

// ---------------------------------------------------------------------------
// One index searched three ways

struct Seek {
    int32_t recNo;
    int32_t position;
    int32_t status;
    std::vector<HookCall> calls;
    bool operator==(const Seek&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seek& s)
{
    os << "record " << s.recNo << " at " << s.position << " status " << s.status;
    for (const HookCall& c : s.calls)
        os << " hook " << c.code << "@" << c.position;
    return os;
}

// The index as opened (mapped, buckets on sorted levels), probe by probe on
// its decoded levels, and through the leaf window of an unmapped file.
struct ThreeWays {
    TSezFile fast, probed, windowed;

    ThreeWays(const std::string& folder, const std::string& id)
    {
        for (TSezFile* s : {&fast, &probed, &windowed}) {
            s->id = id.c_str();
            OpenSezFile(*s, folder);
        }
        probed.win.levelsSorted = false;
        windowed.win.levelsSorted = false;
        EXPECT_EQ(windowed.file.Open(ResolveInFolder(folder, id + ".sez"), /*mapped=*/false), 0);
    }
    bool Open() const { return fast.IsOpen() && probed.IsOpen() && windowed.IsOpen(); }

    static Seek SeekIn(TSezFile& s, const std::string& text)
    {
        Seek out{-7, 0, 0, {}};
        HookScope hooks(&out.calls);
        SeekKey(s, out.recNo, text);
        out.position = s.curPos;
        out.status = DbStatus;
        return out;
    }
    // Every way finds what the window reader finds.
    void ExpectSame(const std::string& text, const std::string& what)
    {
        const Seek want = SeekIn(windowed, text);
        ASSERT_EQ(SeekIn(probed, text), want) << what << " '" << text << "'";
        ASSERT_EQ(SeekIn(fast, text), want) << what << " '" << text << "'";
    }
    // Every stored key, the key just above it and its first half, and the
    // extremes.
    void ExpectSameOverEveryKey(const std::string& what)
    {
        TSezFile keys;
        keys.id = fast.id;
        OpenSezFile(keys, fast.folder);
        for (const std::string& q : {std::string(), std::string(1, '\0'), std::string(16, '\xFF'),
                                     std::string(" "), std::string(16, '_'), std::string(16, '~')})
            ExpectSame(q, what);
        std::string key;
        for (int32_t pos = 0; pos < keys.LeafCount(); ++pos) {
            IndexEntryKey(keys, key, pos);
            ExpectSame(key, what);
            if (!key.empty()) {
                std::string above = key;
                above.back() = static_cast<char>(above.back() + 1);
                ExpectSame(above, what);
                ExpectSame(key.substr(0, key.size() / 2), what);
            }
        }
    }
};

TEST(KeySearchPaths, EveryIndexOfTheDemoSetAnswersAlikeAllThreeWays)
{
    int indexes = 0;
    int withMiddle = 0;
    for (const FolderEntry& e : ListFolder(QEVW_DEMO_DATA_DIR)) {
        if (e.name.size() < 5 || e.name.compare(e.name.size() - 4, 4, ".sez") != 0)
            continue;
        ThreeWays ways(QEVW_DEMO_DATA_DIR, e.name.substr(0, e.name.size() - 4));
        ASSERT_TRUE(ways.Open()) << e.name;
        ways.ExpectSameOverEveryKey(e.name);
        if (HasFatalFailure())
            return;
        ++indexes;
        withMiddle += ways.fast.MiddleCount() > 0;
    }
    EXPECT_GE(indexes, 50);
    EXPECT_GE(withMiddle, 1);
}

// Names built to sit on the edges: the lowest and highest 6-bit characters,
// long runs of one stored key across middle and upper entries, bytes that
// fold, keys equal but for their end; a raw key holds bytes 0 and 255.
std::vector<std::string> EdgeRecords(int count)
{
    std::mt19937 rng(2024);
    const std::vector<std::string> stems = {"        ",
                                            "________",
                                            "AAAAAAAA",
                                            "PARALEN ",
                                            "PARA-LEN",
                                            "\x87"
                                            "aj",
                                            "ZZZZZZZZ",
                                            "IBU",
                                            "A",
                                            "0000"};
    std::vector<std::string> recs;
    for (int i = 0; i < count; ++i) {
        std::string name = stems[rng() % stems.size()];
        const int extra = static_cast<int>(rng() % 6);
        for (int j = 0; j < extra; ++j)
            name += " _AZaz09-\x87\x9B"[rng() % 11];
        if (i % 97 == 0)
            name = std::string(1, static_cast<char>(i % 2 ? '\xFF' : '\0')) + name;
        name.resize(16, ' ');
        char digits[12];
        std::snprintf(digits, sizeof digits, "%07u", static_cast<unsigned>(rng() % (i % 3 ? 100 : 10000000)));
        const int32_t num = i % 5 == 0 ? 0 : i % 7 == 0 ? -1 : static_cast<int32_t>(rng() % 50);
        std::string rec(4, '\0');
        std::memcpy(rec.data(), &num, 4);
        recs.push_back(rec + name + digits);
    }
    return recs;
}

TEST(KeySearchPaths, EdgeKeysOfEveryKeyTypeAnswerAlikeAllThreeWays)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    const std::vector<std::string> recs = EdgeRecords(12000); // with an upper level
    const struct {
        const char* id;
        SezKeySpec spec;
    } indexes[] = {
        {"folded", {4, 16, 192, 10}}, {"sixbit", {4, 16, 64, 10}}, {"raw", {4, 16, 0, 8}},
        {"digits", {20, 7, 32, 7}},   {"number", {0, 4, 160, 4}},
    };
    for (const auto& index : indexes) {
        ASSERT_EQ(WriteSezFile(d + "/" + index.id + ".sez", recs, index.spec), 0);
        ThreeWays ways(d, index.id);
        ASSERT_TRUE(ways.Open()) << index.id;
        ASSERT_TRUE(ways.fast.win.levelsSorted) << index.id;
        if (index.spec.type == 192) {
            EXPECT_TRUE(ways.fast.HasUpper());
        }
        ways.ExpectSameOverEveryKey(index.id);
        if (HasFatalFailure())
            return;
    }
}

// A middle level whose first entry names a leaf range exactly one window
// wide, or one entry wider (a damaged index: reported, not searched).
TEST(KeySearchPaths, ALeafRangeOneEntryTooWideIsReportedAllThreeWays)
{
    const int W = 640 / 9;
    const int N = 3 * W;
    auto key = [](int i) {
        char k[8];
        std::snprintf(k, sizeof k, "K%04d  ", i);
        return std::string(k, 7);
    };
    auto entry = [](const std::string& k, int ptr) {
        return k + static_cast<char>(ptr & 0xFF) + static_cast<char>(ptr >> 8);
    };
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    for (int width : {W - 1, W}) { // b - a of the first range
        std::string sez = {'S', '6', 0, 7, 3, 0, 0x07, 0x02, 0};
        sez += entry(key(width), width) + entry(key(N - 1), N - 1);
        for (int i = 0; i < N; ++i)
            sez += entry(key(i), i + 1);
        const std::string id = "wide" + std::to_string(width);
        ASSERT_EQ(WriteFileAtomic(d + "/" + id + ".sez", sez), 0);
        ThreeWays ways(d, id);
        ASSERT_TRUE(ways.Open());
        ways.ExpectSameOverEveryKey(id);
        const Seek seek = ThreeWays::SeekIn(ways.fast, key(5));
        EXPECT_EQ(seek.status, width == W ? 20003 : 0) << width;
    }
}

// ---------------------------------------------------------------------------
// Damaged indexes: the fast ways report what the window reader reports

// What a table call left: status, record, position, buffer and hook calls.
struct Outcome {
    int32_t status;
    int32_t recNo;
    int32_t position;
    std::string buf;
    std::vector<HookCall> calls;
    bool operator==(const Outcome&) const = default;
};

template <typename Call>
Outcome RunCall(TDbTable& t, std::string& buf, Call call)
{
    std::vector<HookCall> calls;
    HookScope hooks(&calls);
    call(t, buf);
    return {DbStatus, t.recNo, t.Position(), buf, calls};
}

TEST(KeySearchPaths, DamagedIndexesAreReportedAsTheWindowReaderReportsThem)
{
    std::mt19937 rng(17);
    std::vector<std::string> recs;
    for (int i = 0; i < 6000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%c%c%cNAME %05u", 'A' + int(rng() % 26), 'A' + int(rng() % 26),
                      'A' + int(rng() % 26), unsigned(rng() % 100000));
        std::string rec = name;
        rec.resize(20, ' ');
        recs.push_back(rec);
    }
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    ASSERT_EQ(WriteDatFile(d + "/t.dat", DatLayout({{"NAZ", 0x13}}), recs), 0);
    const std::string good = BuildSezFile(recs, {0, 20, 192, 10});
    const size_t levelsEnd = static_cast<size_t>(((good[4] & 0xFF) | ((good[5] & 0x3F) << 8)) * 9);

    HookScope hooks;
    int sortedRounds = 0;
    for (int round = 0; round < 120; ++round) {
        std::string bad = good;
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f) // the levels, where pointers steer the search, or anywhere
            bad[round % 2 ? rng() % levelsEnd : 8 + rng() % (bad.size() - 8)] = static_cast<char>(rng());
        std::ofstream(d + "/tnaz.sez", std::ios::binary | std::ios::trunc) << bad; // no fsync: fast
        TDbTable fast;
        TDbTable windowed;
        OpenTableIn(fast, d, "t", "tnaz", 20);
        OpenTableIn(windowed, d, "t", "tnaz", 20);
        if (!fast.sez.IsOpen())
            continue;
        sortedRounds += fast.sez.win.levelsSorted;
        windowed.sez.win.levelsSorted = false;
        ASSERT_EQ(windowed.sez.file.Open(d + "/tnaz.sez", false), 0);
        ASSERT_EQ(windowed.dat.file.Open(d + "/t.dat", false), 0);
        std::string fastBuf(20, '?');
        std::string windowBuf(20, '?');
        for (int q = 0; q < 40; ++q) {
            const std::string text = recs[rng() % recs.size()].substr(0, 1 + rng() % 14);
            auto find = [&](TDbTable& t, std::string& buf) { FindRecord(t, text, buf); };
            ASSERT_EQ(RunCall(fast, fastBuf, find), RunCall(windowed, windowBuf, find))
                << round << " '" << text << "'";
            const auto pos = static_cast<int32_t>(rng() % 6100) - 50;
            for (int32_t p : {pos, pos + 1}) { // a jump and a step
                auto read = [&](TDbTable& t, std::string& buf) { ReadByOrder(t, p, buf); };
                ASSERT_EQ(RunCall(fast, fastBuf, read), RunCall(windowed, windowBuf, read))
                    << round << " at " << p;
            }
        }
    }
    EXPECT_GT(sortedRounds, 20); // damage in the leaves: the buckets were used
}

// The step past a cut key lands on a leaf naming no record: reported, and the
// buffer keeps the record read before it, as a read into it always left it.
TEST(KeySearchPaths, AStepOntoADamagedLeafLeavesTheRecordBeforeIt)
{
    std::vector<std::string> recs;
    for (int i = 0; i < 200; ++i) {
        char name[24];
        if (i < 3)
            std::snprintf(name, sizeof name, "SAMENAMEXYZ%d", i);
        else
            std::snprintf(name, sizeof name, "N%05dOTHER", i);
        recs.push_back(name);
        recs.back().resize(20, ' ');
    }
    std::string sez = BuildSezFile(recs, {0, 20, 192, 10});
    const int F = (sez[4] & 0xFF) | ((sez[5] & 0x3F) << 8);
    const int E = (sez[6] & 7) + 2;
    ASSERT_EQ(sez[7] & 3, 2); // two pointer bytes
    auto pointerAt = [&](int leaf) { return static_cast<size_t>((F + leaf) * E + (E - 2)); };
    // The SAMENAME leaves tie on their stored key; the one of record 2
    // ("SAMENAMEXYZ1") now names record 0, the header.
    int leaf = -1;
    for (int i = 0; i < 200; ++i)
        if (DecodeLE16(sez.data() + pointerAt(i)) == 2)
            leaf = i;
    ASSERT_GT(leaf, 0);
    ASSERT_EQ(DecodeLE16(sez.data() + pointerAt(leaf - 1)), 1u); // "SAMENAMEXYZ0" before it
    sez[pointerAt(leaf)] = 0;

    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    ASSERT_EQ(WriteDatFile(d + "/t.dat", DatLayout({{"NAZ", 0x13}}), recs), 0);
    ASSERT_EQ(WriteFileAtomic(d + "/tnaz.sez", sez), 0);
    for (bool mapped : {true, false}) {
        TDbTable t;
        OpenTableIn(t, d, "t", "tnaz", 20);
        ASSERT_EQ(DbStatus, 0);
        if (!mapped) {
            ASSERT_EQ(t.sez.file.Open(d + "/tnaz.sez", false), 0);
            ASSERT_EQ(t.dat.file.Open(d + "/t.dat", false), 0);
        }
        std::string buf(20, '?');
        std::vector<HookCall> calls;
        {
            HookScope hooks(&calls);
            FindRecord(t, "SAMENAMEXYZ1", buf);
        }
        EXPECT_EQ(DbStatus, 20003) << mapped;
        EXPECT_EQ(buf, recs[0]) << mapped;
        ASSERT_EQ(calls.size(), 1u) << mapped;
        EXPECT_EQ(calls[0].code, 133) << mapped;
        EXPECT_EQ(calls[0].position, F + leaf) << mapped;
    }
}

// ---------------------------------------------------------------------------
// A handle and the files it opened

TEST(KeySearchPaths, AReplacedIndexIsSearchedOnlyOnceReopenedAndNeverMixed)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    auto names = [](char first, int count) {
        std::vector<std::string> recs;
        for (int i = 0; i < count; ++i) {
            char name[24];
            std::snprintf(name, sizeof name, "%c%06d NAME", first, (i * 7919) % count);
            recs.push_back(name);
            recs.back().resize(20, ' ');
        }
        return recs;
    };
    const std::vector<std::string> before = names('B', 9000);
    const std::vector<std::string> after = names('A', 9000); // other keys, same record count
    const DatLayout layout({{"NAZ", 0x13}});
    ASSERT_EQ(WriteDatFile(d + "/t.dat", layout, before), 0);
    ASSERT_EQ(WriteSezFile(d + "/tnaz.sez", before, {0, 12, 192, 10}), 0);

    TDbTable t;
    OpenTableIn(t, d, "t", "tnaz", 0);
    ASSERT_EQ(DbStatus, 0);
    std::string buf;
    FindRecord(t, "B000123", buf);
    ASSERT_EQ(DbStatus, 0);
    EXPECT_EQ(buf.substr(0, 7), "B000123");

    // A data update puts new files in place by rename.
    ASSERT_EQ(WriteDatFile(d + "/t.dat", layout, after), 0);
    ASSERT_EQ(WriteSezFile(d + "/tnaz.sez", after, {0, 12, 192, 10}), 0);

    // The handle still open reads the files it opened, levels, leaves and
    // records alike: every old name is found where the old index has it.
    for (int i = 0; i < 9000; i += 37) {
        FindRecord(t, before[static_cast<size_t>(i)].substr(0, 7), buf);
        ASSERT_EQ(DbStatus, 0) << i;
        ASSERT_EQ(buf.substr(0, 12), before[static_cast<size_t>(i)].substr(0, 12)) << i;
    }
    // Reopened, it searches the new files only.
    CloseSezFile(t.sez);
    t.dat.file.Close();
    t.dat.header.fill(0);
    OpenTableIn(t, d, "t", "tnaz", 0);
    ASSERT_EQ(DbStatus, 0);
    for (int i = 0; i < 9000; i += 37) {
        FindRecord(t, after[static_cast<size_t>(i)].substr(0, 7), buf);
        ASSERT_EQ(DbStatus, 0) << i;
        ASSERT_EQ(buf.substr(0, 12), after[static_cast<size_t>(i)].substr(0, 12)) << i;
    }
    FindRecord(t, "B000123", buf);
    EXPECT_EQ(DbStatus, -20001); // no old key is left: everything is below "B"
}

} // namespace
