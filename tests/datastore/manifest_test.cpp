/*
 * Tests the data-folder manifest: writing kalvo.kvo from the files present, checking a folder
 * against it, and listing size changes. The ManifestFolder fixture builds a small folder of
 * edition "H", then Run calls DataManifest with a fixed "today", so the stamp and date in the
 * header are known. Reported lines are collected through DataManifest's callback, and stored
 * values are read back from kalvo.kvo. Each check test first writes the manifest with Run(false),
 * then damages files and checks with Run(true). Free-standing tests cover edition masks, the
 * quarter stamp, the CRC and the demo folder.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <set>

#include "datastore/manifest.h"
#include "datastore/packed_text.h"
#include "platform/fs.h"
#include "writers/dat_writer.h"
#include "writers/sez_writer.h"
#include "writers/sgn_writer.h"
#include "writers/x6_writer.h"

namespace fs = std::filesystem;

namespace {

// Ignores every call; installed as ThreadDbErrorHook while damaged tables are opened, and set back
// to nullptr afterwards.
void QuietHook(const TFileId&, int32_t, uint16_t)
{}

// 2026-02-10, noon: a fixed "today".
std::time_t FixedNow()
{
    // Zero-initialised so unset fields are 0; tm_mon counts from 0, so 1 is February, and tm_isdst
    // -1 lets mktime decide daylight time. Noon keeps the local date away from midnight.
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 1;
    tm.tm_mday = 10;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// A small folder of the "H" edition: kl with two indexes, kl.sgn, letak.dat,
// the text tables, symbol.dat and a word list.  Every other file of the
// edition is missing.
class ManifestFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ThreadDbErrorHook = &QuietHook;
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString() + "/";
        const DatLayout kl({{"KOD", 0x96}, {"NAZ", 0x13}});
        // (i * 7) % 12 for i = 1..12 gives 7, 2, 9, 4, 11, 6, 1, 8, 3, 10, 5, 0, so the names take
        // each letter A..L once in an order unlike the codes 0010001..0010012. The two indexes
        // therefore sort the records differently.
        for (int i = 1; i <= 12; ++i) {
            std::string rec = kl.BlankRecord();
            kl.PutText(rec, "KOD", "00" + std::to_string(10000 + i));
            kl.PutText(rec, "NAZ", std::string("PRODUKT ") + char('A' + (i * 7) % 12));
            records.push_back(rec);
        }
        ASSERT_EQ(WriteDatFile(folder + "kl.dat", kl, records, 0x0123), 0);
        ASSERT_EQ(WriteSezFile(folder + "klkod.sez", records, {0, 7, 0, 7}), 0);
        ASSERT_EQ(WriteSezFile(folder + "klnaz.sez", records, {7, 20, 192, 10}), 0);
        TBits actual;
        BitsInitAll(actual, 12);
        // One "Actual" set with all 12 bits on, matching the 12 records;
        // DamagedTablesAndSignSetsAreNamed rewrites it with 11 to make it wrong.
        ASSERT_EQ(WriteSignSetFile(folder + "kl.sgn", {{"kl", "Actual", 12, actual, "", "", 1}}), 0);

        // Each Add returns the record's offset; letakOffsets keeps them so the damage test can
        // overwrite the second record's first byte.
        X6Writer letak;
        for (const char* t : {"{Leták A}", "Druhý leták s delším textem.", "Třetí"}) {
            X6Record r;
            r.text = t;
            r.items = {std::string("B\0\0\x07\0\0\0\0", 8), std::string("C\x01\x02\x03\x04xyz", 8)};
            letakOffsets.push_back(letak.Add(r));
        }
        ASSERT_EQ(letak.WriteTo(folder + "letak.dat"), 0);
        // These plain files are longer than four bytes. FileCrc skips the first four bytes and
        // treats a shorter file as missing.
        ASSERT_EQ(WriteFileAtomic(folder + "kalvo.ces", "M6\x01\x02 czech texts"), 0);
        ASSERT_EQ(WriteFileAtomic(folder + "kalvo.ang", "M6\x01\x02 english texts"), 0);
        ASSERT_EQ(WriteFileAtomic(folder + "symbol.dat", "D6xx symbols of limitations"), 0);
        ASSERT_EQ(WriteFileAtomic(folder + "klnaz.slw", "PRODUKT\nTABLETY\n"), 0);
    }
    void TearDown() override { ThreadDbErrorHook = nullptr; }

    // Stores DataManifest's return value in result; with the header dbf=6.41 it is 641 here, and
    // 625 when the manifest is missing or names no edition.
    std::vector<std::string> Run(bool check, const std::string& ware = "H")
    {
        std::vector<std::string> lines;
        result = DataManifest(
            folder, check, ware, [&](const std::string& l) { lines.push_back(l); }, FixedNow());
        return lines;
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    static std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& l : lines)
            if (l.compare(0, prefix.size(), prefix) == 0)
                out.push_back(l);
        return out;
    }
    // A missing kalvo.kvo fails the test through EXPECT_EQ and yields an empty text.
    std::string ManifestText() const
    {
        std::string t;
        EXPECT_EQ(ReadWholeFile(folder + "kalvo.kvo", t), 0);
        return t;
    }
    // The stored value of a name in the manifest.
    std::string Listed(const std::string& name) const
    {
        const std::string t = ManifestText();
        const size_t at = t.find("\r\n" + name + "=");
        if (at == std::string::npos)
            return "";
        const size_t from = at + 2 + name.size() + 1;
        return t.substr(from, t.find("\r\n", from) - from);
    }

    QTemporaryDir dir;
    std::string folder;
    std::vector<std::string> records;
    std::vector<uint32_t> letakOffsets;
    int result = 0;
};

} // namespace

// Each letter sets one bit and anything else gives 0, as "h x" does. The loop sorts the table's
// masks by whether they share H's bit. The count of Table entries and the names at both ends and
// at index 19 pin the table's length and order.
TEST(ManifestTable, EditionHTakesItsMasksOnly)
{
    EXPECT_EQ(WareMask("H"), 0x01);
    EXPECT_EQ(WareMask("HPT"), 0x07);
    EXPECT_EQ(WareMask("FV"), 0x0A);
    EXPECT_EQ(WareMask("C"), 0x80);
    EXPECT_EQ(WareMask("h x"), 0x00);
    std::set<int> in, out;
    for (const DataFileEntry& e : DataFileTable)
        ((e.mask & WareMask("H")) ? in : out).insert(e.mask);
    EXPECT_EQ(in, (std::set<int>{0x01, 0x09, 0x0F, 0xFF}));
    EXPECT_EQ(out, (std::set<int>{0x02, 0x04, 0x12}));
    EXPECT_EQ(std::count_if(DataFileTable.begin(), DataFileTable.end(),
                            [](const DataFileEntry& e) { return e.Kind() == DataFileKind::Table; }),
              33);
    EXPECT_EQ(DataFileTable.front().FileName(), "kalvo.ang");
    EXPECT_EQ(DataFileTable[19].FileName(), "kl.sgn");
    EXPECT_EQ(DataFileTable.back().FileName(), "qevif.json");
}

// Days before the first Monday of the quarter carry no letter. From that Monday each week gives
// two letters, one from Monday and one from Thursday. 10 February: Monday 9 February is 5 weeks
// after Monday 5 January, so it is half-week 10 from 'a', which is 'k'.
TEST(ManifestStamp, HalfWeeksOfTheQuarter)
{
    struct Case {
        int y, m, d;
        const char* stamp;
    } cases[] = {
        // 1 January 2026 is a Thursday: week one runs from Monday 29 December.
        {2026, 1, 1, "2026.1"},
        {2026, 1, 4, "2026.1"},
        {2026, 1, 5, "2026.1a"},
        {2026, 1, 7, "2026.1a"},
        {2026, 1, 8, "2026.1b"},
        {2026, 1, 11, "2026.1b"},
        {2026, 1, 12, "2026.1c"},
        {2026, 2, 10, "2026.1k"},
        {2026, 3, 31, "2026.1y"},
        // 1 April 2026 is a Wednesday.
        {2026, 4, 1, "2026.2"},
        {2026, 4, 5, "2026.2"},
        {2026, 4, 6, "2026.2a"},
        {2026, 4, 9, "2026.2b"},
        {2026, 12, 31, "2026.4z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuarterStamp(c.y, c.m, c.d), c.stamp) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(QuarterStamp(FixedNow()), "2026.1k");
}

// kManifestCrcStart lets calls be chained: splitting the 768 bytes at 100 gives the same CRC as
// one pass.
TEST(ManifestCrc, IsZlibCrc32WithoutTheFinalInversion)
{
    // Python: zlib.crc32(b"123456789") ^ 0xFFFFFFFF
    EXPECT_EQ(ManifestCrcUpdate(kManifestCrcStart, "123456789", 9), 0x340BC6D9u);
    std::string data;
    for (int k = 0; k < 3; ++k)
        for (int b = 0; b < 256; ++b)
            data.push_back(static_cast<char>(b));
    // Python: zlib.crc32(bytes(range(256)) * 3) ^ 0xFFFFFFFF
    uint32_t crc = ManifestCrcUpdate(kManifestCrcStart, data.data(), 100);
    crc = ManifestCrcUpdate(crc, data.data() + 100, data.size() - 100);
    EXPECT_EQ(crc, 0x4F3F20D5u);

    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/symbol.dat";
    ASSERT_EQ(WriteFileAtomic(path, "D6xx123456789"), 0);
    // FileCrc skips the first 4 bytes, so "D6xx123456789" gets the CRC of "123456789" and returns
    // the file size, 13.
    crc = kManifestCrcStart;
    EXPECT_EQ(FileCrc(path, 4, crc), 13);
    EXPECT_EQ(crc, 0x340BC6D9u);
    ASSERT_EQ(WriteFileAtomic(path, "D6xx"), 0);
    crc = kManifestCrcStart;
    EXPECT_EQ(FileCrc(path, 4, crc), 0) << "shorter than 5 bytes counts as missing";
    EXPECT_EQ(crc, kManifestCrcStart);
    EXPECT_EQ(FileSizeOf(path), 4);
    EXPECT_EQ(FileSizeOf(path + "x"), -1);
}

// The header is the stamp, the date as dd.mm.yyyy, dbf and ware. The files follow in table order,
// not by name: klnaz.sez comes before klkod.sez.
TEST_F(ManifestFolder, CreateWritesTheHeaderAndEveryPresentFile)
{
    EXPECT_TRUE(Starting(Run(false), "!! defect").empty());
    EXPECT_EQ(result, 641);
    const std::string text = ManifestText();
    EXPECT_EQ(text.substr(0, text.find("kalvo.ang=")),
              "ver=2026.1k\r\ndate=10.02.2026\r\ndbf=6.41\r\nware=H\r\n");
    // In table order: text tables, kl.dat with its first index, ...
    std::vector<std::string> names;
    // Skips the 8 characters of "ware=H\r\n"; every line ends in CRLF, so `at` reaches text.size()
    // after the last name.
    for (size_t at = text.find("ware=H\r\n") + 8; at < text.size();) {
        const size_t eq = text.find('=', at);
        names.push_back(text.substr(at, eq - at));
        at = text.find("\r\n", at) + 2;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"kalvo.ang", "kalvo.ces", "kl.dat", "klnaz.sez", "klkod.sez",
                                               "kl.sgn", "klnaz.slw", "letak.dat", "symbol.dat"}));
    // kl.dat's listed size is 13 * 27 = 351. klnaz.slw holds "PRODUKT\n" and "TABLETY\n", 16
    // bytes.
    EXPECT_EQ(Listed("kl.dat"), Listed("kl.dat").substr(0, 9) + std::to_string(13 * 27));
    EXPECT_EQ(Listed("klnaz.slw").substr(9), "16");
}

TEST_F(ManifestFolder, CheckOfAnUntouchedFolderJudgesEveryListedFileOk)
{
    Run(false);
    const auto lines = Run(true);
    EXPECT_EQ(result, 641);
    EXPECT_EQ(lines[0], "ver=2026.1k");
    EXPECT_EQ(lines[1], "date=10.02.2026");
    EXPECT_EQ(Starting(lines, "!! Bad CRC"), std::vector<std::string>{});
    EXPECT_EQ(Starting(lines, "!! defect"), std::vector<std::string>{});
    for (const char* name : {"kalvo.ang", "kalvo.ces", "kl.dat", "klnaz.sez", "klkod.sez", "kl.sgn",
                             "klnaz.slw", "letak.dat", "symbol.dat"})
        EXPECT_TRUE(Has(lines, std::string(name) + " OK")) << name;
    // The missing required tables are named, the missing optional ones are not.
    EXPECT_TRUE(Has(lines, "!! files kle#klekod 2"));
    EXPECT_TRUE(Has(lines, "!! files kl#klzed 2"));
    EXPECT_FALSE(Has(lines, "!! files nazvy#nazvynaz 2"));
    EXPECT_TRUE(Starting(lines, "!! files kl#kl.sgn").empty());

    // Starts non-empty to show that ManifestDiffs replaces its output rather than appending.
    std::string diffs = "x";
    EXPECT_EQ(ManifestDiffs(folder, diffs), 641);
    EXPECT_EQ(diffs, "");
}

TEST_F(ManifestFolder, EachDamageGivesItsLine)
{
    // Stored values are read before any damage, so the Bad CRC lines can be compared with them.
    Run(false);
    const std::string klListed = Listed("kl.dat");
    const std::string slwListed = Listed("klnaz.slw");
    const std::string symbolListed = Listed("symbol.dat");

    // A flipped record byte: same size, other CRC.
    std::string kl;
    ASSERT_EQ(ReadWholeFile(folder + "kl.dat", kl), 0);
    // Byte 145 lies inside the 351-byte file, so the size stays the same and only the CRC changes.
    kl[27 * 5 + 10] ^= 0x01;
    ASSERT_EQ(WriteFileAtomic(folder + "kl.dat", kl), 0);
    // A removed listed file.
    ASSERT_EQ(std::remove((folder + "klnaz.slw").c_str()), 0);
    // A broken record marker in the compressed texts.
    std::string letak;
    ASSERT_EQ(ReadWholeFile(folder + "letak.dat", letak), 0);
    letak[letakOffsets[1]] = 0x00;
    ASSERT_EQ(WriteFileAtomic(folder + "letak.dat", letak), 0);
    // A changed size.
    ASSERT_EQ(WriteFileAtomic(folder + "symbol.dat", "D6xx symbols of limitations, longer"), 0);

    const auto lines = Run(true);
    const auto bad = Starting(lines, "!! Bad CRC kl.dat: ");
    ASSERT_EQ(bad.size(), 1u);
    // A Bad CRC line is "!! Bad CRC name: stored # actual,size". 19 is the length of "!! Bad CRC
    // kl.dat: " and 3 that of " # ".
    EXPECT_EQ(bad[0].substr(0, 19 + klListed.size() + 3), "!! Bad CRC kl.dat: " + klListed + " # ");
    EXPECT_NE(bad[0].substr(19 + klListed.size() + 3, 8), klListed.substr(0, 8));
    EXPECT_EQ(bad[0].substr(bad[0].size() - 4), ",351");
    EXPECT_TRUE(Has(lines, "!! Bad CRC klnaz.slw: " + slwListed + " # FFFFFFFF,0"));
    EXPECT_TRUE(Has(lines, "!! defect letak.dat-" + std::to_string(letakOffsets[1])));
    EXPECT_TRUE(Has(lines, "klnaz.sez OK"));

    // ManifestDiffs lists only size changes, so kl.dat, whose size is unchanged, is absent. The
    // new symbol.dat text is 35 bytes, and a removed file shows as -1.
    std::string diffs;
    EXPECT_EQ(ManifestDiffs(folder, diffs), 641);
    const std::string symbolSize = symbolListed.substr(9);
    EXPECT_EQ(diffs, folder + "klnaz.slw: 16 x -1\r\n" + folder + "symbol.dat: " + symbolSize + " x 35\r\n");
}

TEST_F(ManifestFolder, DamagedTablesAndSignSetsAreNamed)
{
    Run(false);
    // An index that lacks a leaf (20005) and a sign set of the wrong size.
    std::vector<std::string> fewer(records.begin(), records.end() - 1);
    // Without the last record the name index lacks the leaf for record 12, reported with code
    // 20005. The 11-bit sign set is named with no code.
    ASSERT_EQ(WriteSezFile(folder + "klnaz.sez", fewer, {7, 20, 192, 10}), 0);
    TBits bits;
    BitsInitAll(bits, 11);
    ASSERT_EQ(WriteSignSetFile(folder + "kl.sgn", {{"kl", "Actual", 11, bits, "", "", 1}}), 0);
    const auto lines = Run(true);
    EXPECT_TRUE(Has(lines, "!! files kl#klnaz 20005"));
    EXPECT_TRUE(Has(lines, "!! files kl#kl.sgn"));
    EXPECT_TRUE(Has(lines, "kl.dat OK")) << "the record file goes with the next index that opens";
    EXPECT_TRUE(Has(lines, "klkod.sez OK"));

    // A sign-set file of another table is checked as a bare list.
    ASSERT_EQ(WriteSignSetFile(folder + "kl.sgn", {{"atc", "Actual", 12, bits, "", "", 1}}), 0);
    EXPECT_TRUE(Has(Run(true), "!! files kl#kl.sgn"));
}

TEST_F(ManifestFolder, MissingManifestOrEditionIsSaid)
{
    // Without kalvo.kvo, ManifestDiffs returns 0 and a single kvoErr line, and the check reports
    // only the missing manifest.
    std::string diffs;
    EXPECT_EQ(ManifestDiffs(folder, diffs), 0);
    EXPECT_EQ(diffs, "kvoErr kalvo.kvo\r\n");
    EXPECT_EQ(Run(true), std::vector<std::string>{"!! files kalvo.kvo 2"});
    EXPECT_EQ(result, 625);

    // Lines end in LF only and ware is empty. The check echoes ver and date, then stops at the
    // empty ware.
    ASSERT_EQ(WriteFileAtomic(folder + "kalvo.kvo", "ver=2026.1\ndate=01.01.2026\ndbf=x\nware=\n"), 0);
    EXPECT_EQ(Run(true),
              (std::vector<std::string>{"ver=2026.1", "date=01.01.2026", "!! files kalvo.kvo ware="}));
    EXPECT_EQ(result, 625);
}

TEST_F(ManifestFolder, ManifestWithLineFeedsAndCapitalNamesIsRead)
{
    Run(false);
    std::string text = ManifestText();
    // Dropping every CR and capitalising one listed name must still match symbol.dat.
    std::string changed;
    for (char c : text)
        if (c != '\r')
            changed.push_back(c);
    const size_t at = changed.find("symbol.dat=");
    changed.replace(at, 10, "SYMBOL.DAT");
    ASSERT_EQ(WriteFileAtomic(folder + "kalvo.kvo", changed), 0);
    const auto lines = Run(true);
    EXPECT_TRUE(Has(lines, "symbol.dat OK"));
    EXPECT_EQ(Starting(lines, "!! Bad CRC"), std::vector<std::string>{});

    // Lines ManifestDiffs cannot read.
    ASSERT_EQ(
        WriteFileAtomic(folder + "kalvo.kvo", "dbf=6.41\nkl.dat=ABCDEF01,x12\nnoequals,12\nkl.dat=0,0\n"), 0);
    std::string diffs;
    EXPECT_EQ(ManifestDiffs(folder, diffs), 641);
    EXPECT_EQ(diffs, "kvoErr kl.dat=ABCDEF01,x12\r\nkvoErr noequals,12\r\n");
}

TEST(ManifestDemo, CheckOfTheDemoFolderFindsNoBadCrcOrDefect)
{
    ThreadDbErrorHook = &QuietHook;
    // QEVW_DEMO_DATA_DIR is set at build time.
    const std::string demo = QEVW_DEMO_DATA_DIR;
    ASSERT_TRUE(FolderExists(demo)) << demo;
    // `unlisted` excuses files that are missing and not listed (judged with
    // an empty stored value): the copy below is listed by this test, not by
    // the builder, and the demo set may not have every file of the edition.
    auto judge = [](const std::string& folder, bool excuseUnlisted) {
        std::vector<std::string> lines;
        DataManifest(folder, true, "", [&](const std::string& l) { lines.push_back(l); });
        int ok = 0;
        for (const std::string& l : lines) {
            const bool unlisted =
                l.rfind("!! Bad CRC", 0) == 0 && l.find(":  # FFFFFFFF,0") != std::string::npos;
            if (!(excuseUnlisted && unlisted)) {
                EXPECT_NE(l.rfind("!! Bad CRC", 0), 0u) << l;
            }
            EXPECT_NE(l.rfind("!! defect", 0), 0u) << l;
            ok += l.size() > 3 && l.compare(l.size() - 3, 3, " OK") == 0;
        }
        return ok;
    };
    // The demo folder's own manifest is checked only when the folder has one, with no excuse for
    // unlisted files.
    if (FileExists(demo + "/kalvo.kvo")) {
        EXPECT_GT(judge(demo, false), 0) << "the builder's manifest";
    }
    // A manifest made now over a copy of the folder checks clean.
    QTemporaryDir dir;
    const std::string copy = dir.path().toStdString() + "/demo";
    fs::copy(demo, copy, fs::copy_options::recursive);
    // The copy is listed for editions H, P and T; the checks pass an empty edition.
    DataManifest(copy, false, "HPT", nullptr);
    EXPECT_GT(judge(copy, true), 0);
    ThreadDbErrorHook = nullptr;
}
