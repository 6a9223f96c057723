// The notes store: reading, the copy-on-write save, its recovery after a
// failure at any step, and the edit lock, over sets laid out by the notes writer.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "datastore/db_table.h"
#include "datastore/notes_store.h"
#include "datastore/run_log.h"
#include "datastore/table_layouts.h"
#include "datastore/user_files.h"
#include "platform/coding.h"
#include "platform/fs.h"
#include "support/failing_file_system.h"
#include "support/power_loss.h"
#include "writers/dat_writer.h"
#include "writers/notes_writer.h"
#include "writers/sez_writer.h"
#include "writers/x6_writer.h"

namespace {

constexpr int kDrugs = 70; // n = 71 records with the header

std::string Code(int record)
{
    return std::to_string(10000000 + 100 + record).substr(1);
}

std::string Read(const std::string& path)
{
    std::string s;
    return ReadWholeFile(path, s) == 0 ? s : std::string("<missing>");
}

uint16_t EntryOf(const std::string& pnt, int record)
{
    const size_t at = static_cast<size_t>(record) * 2;
    return at + 1 < pnt.size() ? DecodeLE16(pnt.data() + at) : kNoNoteEntry;
}

class NotesStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        data = dir.path().toStdString() + "/data/";
        QDir().mkpath(QString::fromStdString(data));
        const DatLayout kl(kKlLayout);
        std::vector<std::string> records;
        for (int r = 1; r <= kDrugs; ++r) {
            std::string rec = kl.BlankRecord();
            kl.PutText(rec, "KOD", Code(r));
            records.push_back(rec);
        }
        ASSERT_EQ(WriteDatFile(data + "kl.dat", kl, records), 0);
        ASSERT_EQ(WriteSezFile(data + "klkod.sez", records, SezKeySpec{0, 7, 32, 7}), 0);
        oldDataDir = DataDir();
        SetDataDir(data);
        base = data + "NOTES";
    }
    void TearDown() override { SetDataDir(oldDataDir); }

    void Lay(const std::vector<NoteSpec>& notes) { ASSERT_EQ(WriteNotesSet(base, notes, kDrugs + 1), 0); }
    // A set laid by hand: ".NOT" as given, the entries of the records named.
    void LayBytes(const std::string& notes, const std::vector<std::pair<int, uint16_t>>& entries)
    {
        std::vector<uint16_t> all(kDrugs + 1, kNoNoteEntry);
        for (const auto& [record, entry] : entries)
            all[static_cast<size_t>(record)] = entry;
        std::string pnt;
        for (uint16_t e : all)
            AppendLE16(pnt, e);
        ASSERT_EQ(WriteFileAtomic(base + ".NOT", notes), 0);
        ASSERT_EQ(WriteFileAtomic(base + ".PNT", pnt), 0);
    }

    // What a record shows now ("" for no note).
    std::string Shown(int record) { return ShownIn(base, record); }
    static std::string ShownIn(const std::string& set, int record)
    {
        const ShownNote s = ReadShownNote(set, record);
        return s.state == ShownNote::State::Text ? s.text : std::string();
    }

    NoteResult Edit(int record, const std::string& text, FileSystemOps& ops = RealFileSystem())
    {
        NoteEditBase e;
        const NoteResult r = ReadNoteForEdit(base, record, &e);
        EXPECT_EQ(r.status, NoteStatus::Ok);
        return SaveNoteText(base, e, text, ops);
    }

    std::vector<std::string> Faults() { return FaultsIn(base); }
    static std::vector<std::string> FaultsIn(const std::string& set)
    {
        return CheckNotesSet(Read(set + ".NOT"), Read(set + ".PNT"), Code);
    }

    QTemporaryDir dir;
    std::string data, base, oldDataDir;
};

std::string Lines(std::vector<int> records, const std::string& rest)
{
    std::string t;
    for (int r : records)
        t += "01" + Code(r) + "\r\n";
    return t + rest;
}

// The header lines of a note as every reader of notes takes them: the run of
// "01"/"02" lines from its start, each ended by CR (an LF after it skipped);
// a zero byte ends the note and with it the run.
TEST(NoteHeader, TheRunOfHeaderLinesAndTheCodesItGives)
{
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {"seven digits", "011234567 Name\r\nfree", {"1234567"}},
        {"five digits and a non-digit", "0112345 Name\r\n", {"0012345"}},
        {"five digits at the line's end", "0112345\r\n0100001", {"0012345", "0000001"}},
        {"six or eight digits give none", "01123456\r\n0112345678\r\n011234567", {"1234567"}},
        {"an 02 line is passed over", "02head\r\n011234567\r\n", {"1234567"}},
        {"a line of another kind ends the run", "011234567\r\nfree\r\n017654321\r\n", {"1234567"}},
        {"CR alone ends a line", "011234567\r017654321", {"1234567", "7654321"}},
        {"LF alone does not", "011234567\n017654321\r\n", {"1234567"}},
        {"a zero byte ends the note", "011234567\0\r\n017654321\r\n"s, {"1234567"}},
        {"digits cut by a zero byte",
         "0112345\0"
         "67\r\n"s,
         {"0012345"}},
        {"no header", "free text", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> codes;
        for (const NoteHeaderCode& h : ParseNoteHeader(c.text)) {
            EXPECT_EQ(c.text.substr(h.at, h.digits), h.code.substr(7 - h.digits));
            codes.push_back(h.code);
        }
        EXPECT_EQ(codes, c.codes);
    }
    // From an offset: a note as stored, after its two zero bytes.
    const std::string stored = "\0\0"s + "011234567\r\n";
    ASSERT_EQ(ParseNoteHeader(stored, 2).size(), 1u);
    EXPECT_EQ(ParseNoteHeader(stored, 2)[0].at, 4u);
    EXPECT_TRUE(ParseNoteHeader(stored).empty());
}

TEST_F(NotesStoreTest, ReadingShowsTheNoteOfEachLinkedRecord)
{
    const std::string a = Lines({1, 2}, "\r\nfree text\r\n");
    Lay({{a, {1, 2}}, {Lines({3}, "x\r\n"), {3}, 3}});
    EXPECT_EQ(Shown(1), a);
    EXPECT_EQ(Shown(2), a);
    EXPECT_EQ(Shown(3), Lines({3}, "x\r\n"));
    EXPECT_EQ(Shown(4), "");
    EXPECT_EQ(Shown(kDrugs + 5), ""); // past the end of ".PNT"

    // A ".NOT" locked by a save past the wait shows the set as busy.
    FileLock held;
    ASSERT_EQ(held.Take(base + ".NOT", true, 0), 0);
    EXPECT_EQ(ReadShownNote(base, 1).state, ShownNote::State::Busy);
}

// One save each, from a laid-out set: what the changed records show and
// what must stay byte-identical.
TEST_F(NotesStoreTest, SavesWriteTheNoteAndKeepEveryOtherByte)
{
    const std::string a = Lines({1, 2}, "note A\r\n");
    const std::string b = Lines({5}, "note B\r\n");
    // 2 + 254 bytes fill the block: a zero block follows.
    const std::string full = Lines({7}, std::string(254 - 11 - 2, 'f') + "\r\n");
    struct Case {
        const char* name;
        int record;
        std::string text;
        std::vector<std::pair<int, std::string>> shows; // record → its note now
        size_t notBlocks;                               // ".NOT" size afterwards
    };
    const std::vector<Case> cases = {
        {"new note", 9, Lines({9}, "new\r\n"), {{9, Lines({9}, "new\r\n")}, {1, a}, {5, b}}, 4},
        {"all 01 lines deleted", 1, "just text\r\n", {{1, ""}, {2, ""}, {5, b}}, 3},
        {"growth moves it",
         1,
         Lines({1, 2}, std::string(600, 'g') + "\r\n"),
         {{1, Lines({1, 2}, std::string(600, 'g') + "\r\n")}, {5, b}},
         3 + 3},
        {"exact block fill", 7, full, {{7, full}}, 3 + 2},
        {"02 lines, 5-digit code, one record dropped",
         1,
         "02heading\r\n01" + Code(1) + "\r\n01" + Code(11).substr(2) + ";\r\nbody\r\n",
         {{1, "02heading\r\n01" + Code(1) + "\r\n01" + Code(11).substr(2) + ";\r\nbody\r\n"},
          {11, "02heading\r\n01" + Code(1) + "\r\n01" + Code(11).substr(2) + ";\r\nbody\r\n"},
          {2, ""}},
         4},
        {"no line break at the end", 1, Lines({1}, "end"), {{1, Lines({1}, "end\r\n")}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lay({{a, {1, 2}}, {b, {5}, 2}});
        const std::string bBlocks = Read(base + ".NOT").substr(256, 512);
        FileStamp before, after;
        ASSERT_TRUE(GetFileStamp(base + ".PNT", &before));
        const NoteResult r = Edit(c.record, c.text);
        EXPECT_EQ(r.status, NoteStatus::Ok);
        // A whole index takes the changed entries where they stand.
        ASSERT_TRUE(GetFileStamp(base + ".PNT", &after));
        EXPECT_EQ(after.inode, before.inode);
        for (const auto& [record, text] : c.shows)
            EXPECT_EQ(Shown(record), text) << record;
        const std::string now = Read(base + ".NOT");
        EXPECT_EQ(now.size(), c.notBlocks * 256);
        EXPECT_EQ(now.substr(256, 512), bBlocks); // the neighbour
        EXPECT_EQ(Faults(), std::vector<std::string>{});
        EXPECT_FALSE(UnfinishedNoteSave(base));
        // The old note is gone from the file, so no import brings it back.
        if (c.record == 1) {
            EXPECT_EQ(now.substr(0, 256), std::string(256, '\0'));
        }
    }
}

TEST_F(NotesStoreTest, SixtyRecordsAndAShortIndexAreLinked)
{
    std::vector<int> all;
    for (int r = 1; r <= 60; ++r)
        all.push_back(r);
    Lay({{Lines({1}, "x\r\n"), {1}}});
    // A ".PNT" cut short reads as no note past its end, and is extended.
    ASSERT_EQ(WriteFileAtomic(base + ".PNT", Read(base + ".PNT").substr(0, 10)), 0);
    const NoteResult r = Edit(60, Lines(all, "many\r\n"));
    EXPECT_EQ(r.status, NoteStatus::Ok);
    // Drug 1 keeps the note it has; the other 59 get the new one.
    EXPECT_EQ(r.kept, std::vector<std::string>{Code(1)});
    const std::string pnt = Read(base + ".PNT");
    EXPECT_EQ(pnt.size(), (kDrugs + 1) * 2u);
    EXPECT_EQ(Shown(1), Lines({1}, "x\r\n"));
    for (int rec = 2; rec <= 60; ++rec)
        EXPECT_EQ(Shown(rec), Lines(all, "many\r\n")) << rec;
    EXPECT_EQ(EntryOf(pnt, 61), kNoNoteEntry);
    EXPECT_EQ(Faults(), std::vector<std::string>{});
}

// A note whose text runs to the end of its block without a closing zero,
// right before the next note or a block another entry leads to: its save
// must end it there and leave that block as it is.
TEST_F(NotesStoreTest, ANoteWithoutItsClosingZeroEndsWhereAnotherEntryLeads)
{
    const std::string a = Lines({1}, std::string(254 - 11 - 2, 'a') + "\r\n");
    ASSERT_EQ(NoteBytes(a).size(), 256u);
    struct Case {
        const char* name;
        std::string next; // block 1, which record 6 leads to
    };
    for (const Case& c : {Case{"the next note", PadBlocks(NoteBytes(Lines({6}, "B\r\n")), 1)},
                          Case{"a block that is no note", PadBlocks(std::string(2, '\0') + "xy z", 1)}}) {
        SCOPED_TRACE(c.name);
        LayBytes(NoteBytes(a) + c.next, {{1, 0}, {6, 1}});
        const std::vector<std::string> faults = Faults();
        NoteEditBase e;
        ASSERT_EQ(ReadNoteForEdit(base, 1, &e).status, NoteStatus::Ok);
        EXPECT_EQ(e.text, a);
        EXPECT_EQ(e.blockCount, 1);
        EXPECT_EQ(SaveNoteText(base, e, Lines({1}, "short\r\n")).status, NoteStatus::Ok);
        EXPECT_EQ(Shown(1), Lines({1}, "short\r\n"));
        EXPECT_TRUE(Read(base + ".NOT").substr(256, 256) == c.next);
        EXPECT_EQ(Faults(), faults);
    }
}

// An entry past the end of ".NOT" leads to no note, and must not come to
// lead to the note a save appends there.
TEST_F(NotesStoreTest, AnEntryPastTheEndDoesNotTakeTheNextNoteAppended)
{
    const std::string a = Lines({1}, "A\r\n");
    LayBytes(PadBlocks(NoteBytes(a), 1), {{1, 0}, {9, 1}, {10, 3}});
    EXPECT_EQ(Edit(3, Lines({3}, std::string(300, 'c') + "\r\n")).status, NoteStatus::Ok);
    EXPECT_EQ(Shown(9), "");
    EXPECT_EQ(Shown(10), "");
    EXPECT_EQ(Shown(1), a);
    EXPECT_EQ(Faults(), std::vector<std::string>{});
}

// An index far larger than any drug table (here grown sparse to 64 MiB) is
// refused, not read into memory whole.
TEST_F(NotesStoreTest, AnIndexLargerThanAnyTableIsNotReadWhole)
{
    Lay({{Lines({1}, "A\r\n"), {1}}});
    QFile pnt(QString::fromStdString(base + ".PNT"));
    ASSERT_TRUE(pnt.resize(int64_t{64} << 20));
    NoteEditBase e;
    const NoteResult r = ReadNoteForEdit(base, 1, &e);
    EXPECT_EQ(r.status, NoteStatus::IoError);
    EXPECT_EQ(r.path, base + ".PNT");
    EXPECT_EQ(r.error, EFBIG);
}

TEST_F(NotesStoreTest, ADrugWithAnotherNoteKeepsIt)
{
    const std::string b = Lines({5}, "B\r\n");
    Lay({{Lines({1}, "A\r\n"), {1}}, {b, {5}}});
    NoteResult r = Edit(1, Lines({1, 5}, "A2\r\n"));
    EXPECT_EQ(r.status, NoteStatus::Ok);
    EXPECT_EQ(r.kept, std::vector<std::string>{Code(5)});
    EXPECT_EQ(Shown(5), b);
    EXPECT_EQ(Shown(1), Lines({1, 5}, "A2\r\n"));

    // Linking only drugs of other notes writes nothing.
    const std::string before = Read(base + ".NOT") + Read(base + ".PNT");
    r = Edit(1, Lines({5}, "steal\r\n"));
    EXPECT_EQ(r.status, NoteStatus::NoLink);
    EXPECT_EQ(Read(base + ".NOT") + Read(base + ".PNT"), before);
}

TEST_F(NotesStoreTest, AStaleEditWritesNothing)
{
    Lay({{Lines({1, 2}, "A\r\n"), {1, 2}}});
    NoteEditBase first, second;
    ASSERT_EQ(ReadNoteForEdit(base, 1, &first).status, NoteStatus::Ok);
    ASSERT_EQ(ReadNoteForEdit(base, 2, &second).status, NoteStatus::Ok);
    EXPECT_EQ(first.text, Lines({1, 2}, "A\r\n"));
    EXPECT_EQ(SaveNoteText(base, first, Lines({1, 2}, "first\r\n")).status, NoteStatus::Ok);
    const std::string before = Read(base + ".NOT") + Read(base + ".PNT");
    EXPECT_EQ(SaveNoteText(base, second, Lines({1, 2}, "second\r\n")).status, NoteStatus::Stale);
    EXPECT_EQ(Read(base + ".NOT") + Read(base + ".PNT"), before);
    EXPECT_EQ(Shown(2), Lines({1, 2}, "first\r\n"));
}

TEST_F(NotesStoreTest, APackedSetIsShownButNeverWritten)
{
    std::string text = Lines({1}, "");
    for (int i = 0; i < 8; ++i)
        text += "the note on this drug is a short text in words and lines\r\n";
    const std::string packed = HuffEncoder().Encode(text);
    ASSERT_LE(packed.size(), text.size());
    std::string notes(256, '\0');
    notes[0] = '\x95';
    std::string note(2, '\0');
    AppendLE16(note, static_cast<uint16_t>(packed.size()));
    AppendLE16(note, static_cast<uint16_t>(text.size() - packed.size()));
    notes += PadBlocks(note + packed, (note.size() + packed.size()) / 256 + 1);
    std::vector<uint16_t> entries(kDrugs + 1, kNoNoteEntry);
    entries[1] = 1;
    std::string pnt;
    for (uint16_t e : entries)
        AppendLE16(pnt, e);
    ASSERT_EQ(WriteFileAtomic(base + ".NOT", notes), 0);
    ASSERT_EQ(WriteFileAtomic(base + ".PNT", pnt), 0);

    ShownNote s = ReadShownNote(base, 1);
    EXPECT_TRUE(s.packed);
    EXPECT_FALSE(s.badLength);
    EXPECT_EQ(s.text, text);
    NoteEditBase e;
    EXPECT_EQ(ReadNoteForEdit(base, 1, &e).status, NoteStatus::Packed);

    // A growth that does not fit the decoded bytes: the decoded part and the flag.
    notes[256 + 4] = static_cast<char>(notes[256 + 4] + 1);
    ASSERT_EQ(WriteFileAtomic(base + ".NOT", notes), 0);
    s = ReadShownNote(base, 1);
    EXPECT_TRUE(s.badLength);
    EXPECT_EQ(s.text.substr(0, 20), text.substr(0, 20));
}

TEST_F(NotesStoreTest, ANoteThatWouldStartPastTheLastBlockIsRefused)
{
    Lay({{Lines({1}, "A\r\n"), {1}, 0, 0xFFFF - 1}});
    const std::string before = Read(base + ".NOT") + Read(base + ".PNT");
    EXPECT_EQ(Edit(2, Lines({2}, "B\r\n")).status, NoteStatus::TooLarge);
    EXPECT_EQ(Read(base + ".NOT") + Read(base + ".PNT"), before);
}

// A journal record as a save writes it in place: tag, CRC-32, intent text.
std::string JournalRecord(const std::string& intent)
{
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08lx",
                  crc32(0L, reinterpret_cast<const Bytef*>(intent.data()), static_cast<uInt>(intent.size())));
    return "NJ3 " + std::string(crc) + " " + intent + "   ";
}

// A journal an interrupted save left that does not fit the set, in the
// earlier form (the intent alone) and as a record: nothing of it is applied,
// it is kept aside and reported once, and the next edit start goes on.
TEST_F(NotesStoreTest, AJournalThatDoesNotFitTheSetIsSetAsideOnce)
{
    struct Case {
        const char* name;
        std::string journal;
        bool unlinkE = false; // record 8's entry no longer leads to E
    };
    const std::vector<Case> cases = {
        // Not committed (A is linked): it would zero E's block.
        {"the new block is another linked note's", "NJ1 0 2 4 1\r\n"},
        // No entry changes: it would zero blocks 2 to 22, three other notes.
        {"an in-place journal without entries", "NJ2 0 10 2 21 0\r\n"},
        {"an entry that holds a third value", "NJ2 -1 0 5 1 1 6 65535 5\r\n"},
        // ".PNT" would grow to the record, past the table's count.
        {"a record past the end of the index", "NJ2 -1 0 5 1 1 1000 7 5\r\n"},
        {"a record whose place overflows", "NJ2 -1 0 5 1 1 4611686018427387904 7 5\r\n"},
        {"an old note past the end of the file", "NJ2 4 3 -1 0 1 8 4 65535\r\n", true},
        {"a committed entry that leads to no note", "NJ2 -1 0 5 1 1 9 65535 5\r\n"},
        {"not a journal", "NJ2 garbage\r\n"},
        {"a journal cut short", "NJ1 0 1 5"},
    };
    // A record whose text does not match its CRC: torn or damaged.
    std::string torn = JournalRecord("NJ2 -1 0 5 1 1 3 65535 5\r\n");
    torn[20] = '7';
    for (const auto& [c, journal] :
         std::vector<std::pair<Case, std::string>>{{cases[0], cases[0].journal},
                                                   {cases[1], cases[1].journal},
                                                   {cases[2], cases[2].journal},
                                                   {cases[3], cases[3].journal},
                                                   {cases[4], cases[4].journal},
                                                   {cases[5], cases[5].journal},
                                                   {cases[6], cases[6].journal},
                                                   {cases[7], cases[7].journal},
                                                   {cases[8], cases[8].journal},
                                                   {cases[0], JournalRecord(cases[0].journal)},
                                                   {cases[2], JournalRecord(cases[2].journal)},
                                                   {cases[3], JournalRecord(cases[3].journal)},
                                                   {cases[5], JournalRecord(cases[5].journal)},
                                                   {cases[7], JournalRecord(cases[7].journal)},
                                                   {{"a torn record", ""}, torn}}) {
        SCOPED_TRACE(c.name + std::string(journal.compare(0, 4, "NJ3 ") == 0 ? " (record)" : ""));
        Lay({{Lines({1, 2}, "A\r\n"), {1, 2}},
             {Lines({5}, "B\r\n"), {5}},
             {Lines({6}, "C\r\n"), {6}},
             {Lines({7}, "D\r\n"), {7}},
             {Lines({8}, "E\r\n"), {c.unlinkE ? std::vector<int32_t>{} : std::vector<int32_t>{8}}}});
        if (c.name == std::string("a committed entry that leads to no note")) {
            std::string pnt = Read(base + ".PNT");
            pnt[9 * 2] = 5, pnt[9 * 2 + 1] = 0; // written, but block 5 is past the end
            ASSERT_EQ(WriteFileAtomic(base + ".PNT", pnt), 0);
        }
        ASSERT_EQ(WriteFileAtomic(base + ".NJ$", journal), 0);
        const std::string before = Read(base + ".NOT") + Read(base + ".PNT");
        ClearRunLog();
        NoteEditBase e;
        const NoteResult r = ReadNoteForEdit(base, 3, &e);
        EXPECT_EQ(r.status, NoteStatus::Damaged);
        EXPECT_EQ(r.path, base + ".NJX");
        EXPECT_EQ(Read(base + ".NJX"), journal);
        EXPECT_FALSE(FileExists(base + ".NJ$"));
        EXPECT_NE(RunLogText().find(base + ".NJX"), std::string::npos);
        EXPECT_TRUE(Read(base + ".NOT") + Read(base + ".PNT") == before);
        // Once: the next edit start and a save go on over the set as it is.
        EXPECT_EQ(ReadNoteForEdit(base, 3, &e).status, NoteStatus::Ok);
        EXPECT_EQ(SaveNoteText(base, e, Lines({3}, "new\r\n")).status, NoteStatus::Ok);
        for (int record : {1, 2, 5, 6, 7})
            EXPECT_NE(Shown(record), "") << record;
        EXPECT_EQ(Shown(3), Lines({3}, "new\r\n"));
        EXPECT_EQ(Read(base + ".PNT").size(), (kDrugs + 1) * 2u);
        EXPECT_EQ(Faults(), std::vector<std::string>{});
        QFile::remove(QString::fromStdString(base + ".NJX"));
    }
}

// Every write, sync and rename of a save made to fail in turn, over sound
// sets and damaged ones: after the failure and the recovery the next edit
// start runs, the edited records show the old or the new text, every other
// block is byte-identical and every entry leads to a note naming its record.
TEST_F(NotesStoreTest, AFailureAtAnyStepLosesNothing)
{
    const std::string a = Lines({1, 2}, "old A\r\n");
    const std::string b = Lines({5}, "B stays\r\n");
    const std::string unended = Lines({1, 2}, std::string(254 - 22 - 2, 'u') + "\r\n");
    ASSERT_EQ(NoteBytes(unended).size(), 256u);
    const std::string sound = PadBlocks(NoteBytes(a), 1) + PadBlocks(NoteBytes(b), 1);
    struct Case {
        const char* name;
        std::string notes;   // ".NOT": A (records 1, 2) from block 0, B (record 5) at block 1
        std::string old;     // what records 1 and 2 show before
        std::string journal; // an intent left beside the set
    };
    const std::vector<Case> cases = {
        {"a sound set", sound, a, ""},
        {"a note without its closing zero before the next", NoteBytes(unended) + PadBlocks(NoteBytes(b), 1),
         unended, ""},
        {"a journal that would zero the next note", sound, a, "NJ1 0 1 1 1\r\n"},
        {"a journal that would write far past the index", sound, a, "NJ2 -1 0 2 1 1 1000 7 2\r\n"},
    };
    const std::string grown = Lines({1, 2}, std::string(700, 'n') + "\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int steps = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            LayBytes(c.notes, {{1, 0}, {2, 0}, {5, 1}});
            QFile::remove(QString::fromStdString(base + ".NJX"));
            if (!c.journal.empty()) {
                ASSERT_EQ(WriteFileAtomic(base + ".NJ$", c.journal), 0);
            }
            const std::string before = Read(base + ".NOT");
            const std::string pntBefore = Read(base + ".PNT");
            test_support::FailingFileSystem fs;
            fs.sync = false;
            fs.failCall = n;
            // The edit start finds the journal; a damaged one is reported once.
            NoteEditBase e;
            NoteResult r = ReadNoteForEdit(base, 1, &e, fs);
            if (r.status == NoteStatus::Damaged)
                r = ReadNoteForEdit(base, 1, &e, fs);
            if (r.status == NoteStatus::Ok)
                r = SaveNoteText(base, e, grown, fs);
            NoteEditBase again;
            NoteResult recovered = ReadNoteForEdit(base, 3, &again);
            if (recovered.status == NoteStatus::Damaged) // the failure came before it was set aside
                recovered = ReadNoteForEdit(base, 3, &again);
            ASSERT_EQ(recovered.status, NoteStatus::Ok);
            EXPECT_FALSE(UnfinishedNoteSave(base));
            if (!c.journal.empty()) {
                EXPECT_EQ(Read(base + ".NJX"), c.journal);
            }
            const std::string one = Shown(1);
            EXPECT_TRUE(one == c.old || one == grown) << one.substr(0, 40);
            EXPECT_EQ(Shown(2), one);
            if (one == c.old) {
                EXPECT_TRUE(Read(base + ".PNT") == pntBefore);
            }
            // Every block but the edited note's old one as it was.
            const std::string notes = Read(base + ".NOT");
            EXPECT_TRUE(notes.compare(256, before.size() - 256, before, 256) == 0);
            EXPECT_EQ(Faults(), std::vector<std::string>{});
            // Exactly one copy of the edited note's header is left in the file.
            size_t copies = 0;
            for (size_t at = 0; at + 4 <= notes.size(); at += 256)
                copies += notes.compare(at + 2, 9, "01" + Code(1)) == 0;
            EXPECT_EQ(copies, 1u);
            if (fs.calls < n) { // nothing left to fail: the save went through
                EXPECT_EQ(r.status, NoteStatus::Ok);
                EXPECT_EQ(one, grown);
                steps = n - 1;
                break;
            }
        }
        EXPECT_GE(steps, 6); // intent write, sync, rename; note; entries; zeroing
    }
}

// A power loss at any moment of a save, with any of the writes and name
// changes since the last syncs lost: each record shows its old or its new
// note before the next start recovers anything and after it, the other note
// stays, no copy of an old text is left for an import to bring back, and
// once the save has returned it holds.
TEST_F(NotesStoreTest, APowerLossAtAnyMomentLosesNothing)
{
    const std::string a = Lines({1, 2}, "old A\r\n");
    const std::string b = Lines({5}, "B stays\r\n");
    const std::string grown = Lines({1, 2}, std::string(700, 'n') + "\r\n");
    struct Case {
        const char* name;
        int record;
        std::string text, old, now; // the saved text; what record and partner show before and after
        int partner;                // a record linked to the same note (0: none)
    };
    // Thirty drugs: a journal record longer than a sector, which may tear.
    std::vector<int> many;
    for (int r = 30; r < 60; ++r)
        many.push_back(r);
    const std::vector<Case> cases = {
        {"a note grows and moves", 1, grown, a, grown, 2},
        {"a new note", 9, Lines({9}, "new\r\n"), "", Lines({9}, "new\r\n"), 0},
        {"a note removed", 1, "no header\r\n", a, "", 2},
        {"a new note of thirty drugs", 30, Lines(many, "many\r\n"), "", Lines(many, "many\r\n"), 59},
    };
    std::mt19937 rng(50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lay({{a, {1, 2}}, {b, {5}}});
        // A save before: the journal is rewritten where it stands.
        ASSERT_EQ(Edit(7, Lines({7}, "earlier\r\n")).status, NoteStatus::Ok);
        test_support::PowerLossRecorder disk;
        disk.Start(data);
        NoteEditBase e;
        ASSERT_EQ(ReadNoteForEdit(base, c.record, &e, disk).status, NoteStatus::Ok);
        ASSERT_EQ(SaveNoteText(base, e, c.text, disk).status, NoteStatus::Ok);
        for (size_t moment = 0; moment <= disk.Moments(); ++moment) {
            for (int draw = 0; draw < 8; ++draw) {
                SCOPED_TRACE(std::to_string(moment) + "/" + std::to_string(draw));
                QTemporaryDir after;
                const std::string lost = after.path().toStdString() + "/NOTES";
                disk.LayOut(moment, rng, after.path().toStdString() + "/");
                const std::vector<int> records =
                    c.partner ? std::vector<int>{c.record, c.partner} : std::vector<int>{c.record};
                for (int r : records) {
                    const std::string seen = ShownIn(lost, r);
                    ASSERT_TRUE(seen == c.old || seen == c.now) << r << ": " << seen.substr(0, 30);
                }
                ASSERT_EQ(ShownIn(lost, 5), b);
                NoteEditBase again;
                const NoteResult recovery = ReadNoteForEdit(lost, 3, &again);
                if (recovery.status == NoteStatus::Damaged) {
                    // A journal torn on its way to the disk: the save never began.
                    ASSERT_EQ(ShownIn(lost, c.record), c.old);
                    ASSERT_EQ(ReadNoteForEdit(lost, 3, &again).status, NoteStatus::Ok);
                } else {
                    ASSERT_EQ(recovery.status, NoteStatus::Ok);
                }
                const std::string now = ShownIn(lost, c.record);
                ASSERT_TRUE(now == c.old || now == c.now);
                if (c.partner) {
                    ASSERT_EQ(ShownIn(lost, c.partner), now);
                }
                if (moment == disk.Moments()) { // the save returned
                    ASSERT_EQ(now, c.now);
                }
                ASSERT_EQ(ShownIn(lost, 5), b);
                ASSERT_EQ(ShownIn(lost, 7), Lines({7}, "earlier\r\n"));
                ASSERT_EQ(FaultsIn(lost), std::vector<std::string>{});
                ASSERT_FALSE(UnfinishedNoteSave(lost));
                // Only the text shown is left in the file.
                const std::string notes = Read(lost + ".NOT");
                size_t copies = 0;
                for (size_t at = 0; at + 11 <= notes.size(); at += 256)
                    copies += notes.compare(at, 11, std::string(2, '\0') + "01" + Code(c.record)) == 0;
                ASSERT_EQ(copies, now.empty() ? 0u : 1u);
            }
        }
    }
}

TEST_F(NotesStoreTest, TheEditLockIsRemovedOnlyByItsMaker)
{
    {
        NoteEditLock mine;
        EXPECT_EQ(mine.Take(base), NoteEditLock::Result::Taken);
        EXPECT_EQ(Read(base + ".SMF"), "Edit is in progress\r\n");
        NoteEditLock other;
        EXPECT_EQ(other.Take(base), NoteEditLock::Result::Foreign);
        other.Drop();
        EXPECT_TRUE(FileExists(base + ".SMF"));
    }
    EXPECT_FALSE(FileExists(base + ".SMF"));

    // A lock replaced by another's after ours is theirs.
    NoteEditLock mine;
    ASSERT_EQ(mine.Take(base), NoteEditLock::Result::Taken);
    ASSERT_EQ(WriteFileAtomic(base + ".SMF", "theirs"), 0);
    mine.Drop();
    EXPECT_EQ(Read(base + ".SMF"), "theirs");
}

TEST_F(NotesStoreTest, AFolderWithoutRoomForAFileStopsTheEdit)
{
    Lay({{Lines({1}, "A\r\n"), {1}}});
    EXPECT_EQ(UnwritableNotesFile(base), "");
    test_support::FailingFileSystem fs;
    fs.failAt = test_support::FailingFileSystem::Step::Create;
    EXPECT_EQ(UnwritableNotesFile(base, fs), base + ".PNT");
}

} // namespace
