// The sign list, note marks, maximal-dose marks and word files, over a small
// drug table written by the data-set writers.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "datastore/db_table.h"
#include "datastore/kamenici.h"
#include "datastore/table_layouts.h"
#include "datastore/text_table.h"
#include "datastore/user_files.h"
#include "platform/coding.h"
#include "platform/file_saver.h"
#include "platform/fs.h"
#include "support/drug_codes.h"
#include "support/failing_file_system.h"
#include "support/text_tables.h"
#include "writers/dat_writer.h"
#include "writers/notes_writer.h"
#include "writers/sez_writer.h"

namespace {

// Drug i (1-based record number) has code 0000100 + i.
constexpr int kDrugs = 40; // n = 41 records with the header, 3 sign words
// Returns the seven-digit code of drug `record` as written into the test table, so codes in the
// sign, maxim and note files match real records; for example, Code(1) is 0000101.
std::string Code(int record)
{
    return test_support::DrugCode(record);
}

// Returns a file's whole content, or the text <missing> when ReadWholeFile does not return 0, so
// an absent file compares as a plain string in expectations.
std::string Read(const std::string& path)
{
    std::string s;
    return ReadWholeFile(path, s) == 0 ? s : std::string("<missing>");
}

// Builds the byte form of a word list with AppendLE16, which is how the tests compare .SGN and
// .PNT contents.
std::string Words(std::vector<uint16_t> words)
{
    std::string s;
    for (uint16_t w : words)
        AppendLE16(s, w);
    return s;
}

// Collects what the hooks would have shown: error-box and message-box texts in order, and how many
// times the sign-list setting was cleared.
struct Boxes {
    std::vector<std::string> errors, messages;
    int cleared = 0;
};

// Each test gets a temporary folder with a data subfolder holding the drug table and a notes
// subfolder for user files. SetUp points the data folder and the user-file hooks at them, and
// TearDown restores the previous folder and hooks. FreeUserFileState runs at both ends, so lists
// and marks loaded in one test are not seen by the next.
class UserFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        data = dir.path().toStdString() + "/data/";
        notes = dir.path().toStdString() + "/notes/";
        QDir().mkpath(QString::fromStdString(data));
        QDir().mkpath(QString::fromStdString(notes));
        WriteDrugs(data);
        oldDataDir = DataDir();
        SetDataDir(data);
        // SetUserFileHooks returns the hooks it replaced, which TearDown puts back.
        oldHooks = SetUserFileHooks(Hooks());
        FreeUserFileState();
    }
    void TearDown() override
    {
        FreeUserFileState();
        SetUserFileHooks(oldHooks);
        SetDataDir(oldDataDir);
    }

    static void WriteDrugs(const std::string& folder) { test_support::WriteDrugCodes(folder, kDrugs); }

    // The lambdas capture this, so the code under test reads sign and notes and writes boxes live.
    // Because clearSignList empties sign, a test can check whether the SIGN= setting was cleared.
    UserFileHooks Hooks()
    {
        UserFileHooks h;
        h.signListName = [this] { return sign; };
        h.notesName = [] { return std::string("NOTES"); };
        h.notesFolder = [this] { return notes; };
        // The maxim list is looked up in the notes folder as well, which is why .maxim.stx is
        // written there.
        h.maximDir = [this] { return notes; };
        h.clearSignList = [this] {
            ++boxes.cleared;
            sign.clear();
        };
        h.showError = [this](const std::string& t) { boxes.errors.push_back(t); };
        h.showMessage = [this](const std::string& t) { boxes.messages.push_back(t); };
        return h;
    }

    // A fatal assertion inside a helper returns only from the helper, so a failed write is
    // reported but the calling test keeps running.
    void Put(const std::string& path, const std::string& bytes)
    {
        ASSERT_EQ(WriteFileAtomic(path, bytes), 0);
    }
    // Lists file names including hidden ones, so dot-named work files show up. Comparing two
    // listings shows whether a file was created or left behind.
    std::vector<std::string> Listing(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const QString& n : QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden))
            names.push_back(n.toStdString());
        return names;
    }

    QTemporaryDir dir;
    std::string data, notes, oldDataDir;
    std::string sign;
    Boxes boxes;
    UserFileHooks oldHooks;
    // Installs, for the fixture's lifetime, the text table the code builds its messages from. The
    // \\x20 escapes give the leading and trailing blanks that the compared messages depend on; for
    // example, SSrc yields "ENo source " before the path.
    test_support::ScopedTextTable ui{
        UiTexts,
        test_support::CompileTable(
            "[NotUp]\nSDN=Nenalezeno:\nSSrc=ENo source\\x20\nNeVytv=ECannot write\\x20\n"
            // As in the program's table: the texts a path follows end without a blank.
            "BylNal=EBusy\\x20\nZakPr=\\x20locked\nNeSmaz=ENo delete.\nSouNez=EForeign.\n"
            "NeVytD=ECannot make.\nNePrej=ECannot rename.\nNePrip=EToo large.\n"
            "MUpd=MUpdated\nOKP=:\\x20\nPozP=\\x20notes,\\x20\nNepP=\\x20alone,\\x20\nLekP=\\x20drugs\n"
            "[NotUpNot]\nObs=Twice\\x20\nNezar=Alone\nOK=Ok\n[Chyby]\nFileNo=Not "
            "found:\\x20\nFileBad=Damaged:\\x20\nFileSave=Not saved:\\x20\n"
            "[Hlasky]\nSgnOK=Marked:\\x20\nNoSgn=\\x20missing\nUpdate=Notes outdated\nPznEdt=\\x20in use\n"
            "[Duvod]\nZarizeni=device failed\n")};
};

using SignListTest = UserFilesTest;
using NotesTest = UserFilesTest;

// Keeps every message in order instead of showing it, so tests can compare the exact texts.
struct RecordingSink : NoteMessageSink {
    void Message(std::string_view m) override { log.emplace_back(m); }
    std::vector<std::string> log;
};

// Only 0000101 (after the BOM and before ;x), 0000117 and 0000140 count. The 8-digit, 6-digit and
// non-numeric lines are skipped, and the repeated 0000101 counts once. 9999999 has seven digits
// but names no drug, so it goes to .OTH. The expected words put record r in bit r mod 16 of word r
// div 16: record 17 is bit 1 of word 1 (0x0002), and record 40 is bit 8 of word 2 (0x0100).
TEST_F(SignListTest, ImportCountsExactlySevenDigitLinesOnceAndReportsMissingCodes)
{
    // BOM, CR LF, a code followed by ";", an 8- and a 6-digit line, a
    // duplicate and a code not in the table.
    Put(notes + "L.TXT", "\xEF\xBB\xBF" + Code(1) + ";x\r\n12345678\r\n123456\n" + Code(17) + "\n" + Code(1) +
                             "\n9999999\nnothing\n" + Code(40));
    // SignWordCount is given the 41 records, header included, and yields the 3 words.
    std::vector<uint16_t> words(SignWordCount(kDrugs + 1));
    RecordingSink sink;
    EXPECT_EQ(ImportSignList(notes + "L", sink, words), 3);
    EXPECT_EQ(words, (std::vector<uint16_t>{0x0002, 0x0002, 0x0100}));
    EXPECT_EQ(Read(notes + "L.SGN"), Words(words));
    EXPECT_EQ(Read(notes + "L.OTH"), "Nenalezeno:\r\n9999999");
    EXPECT_TRUE(sink.log.empty());
}

// The import returns -2 when neither .TXT nor .CSV exists, sending one message and keeping the old
// files. It returns 0 when the source has no valid code, and both old files are deleted. Otherwise
// it returns the count and saves the words as .SGN, and .OTH is absent when every code was found.
TEST_F(SignListTest, ImportSourcesAndOutcomes)
{
    struct Case {
        const char* what;
        const char* txt; // nullptr: none
        const char* csv;
        int expected;
        const char* sgnAfter; // "<missing>" or "old"
        const char* othAfter;
    };
    const std::string one = Code(2) + "\n";
    const Case cases[] = {
        {"CSV read when there is no TXT", nullptr, "0000102;a\n", 1, "new", "<missing>"},
        {"TXT preferred over CSV", "0000103\n", "0000102\n", 1, "new", "<missing>"},
        {"no source touches nothing", nullptr, nullptr, -2, "old", "old"},
        {"no valid code deletes the list", "abc\n1234\n", nullptr, 0, "<missing>", "<missing>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the sources left by the previous case, since each case lays down its own.
        for (const char* ext : {".TXT", ".CSV"})
            QFile::remove(QString::fromStdString(notes + "S" + ext));
        Put(notes + "S.SGN", "old");
        Put(notes + "S.OTH", "old");
        if (c.txt)
            Put(notes + "S.TXT", c.txt);
        if (c.csv)
            Put(notes + "S.CSV", c.csv);
        std::vector<uint16_t> words(SignWordCount(kDrugs + 1), 0xFFFF);
        RecordingSink sink;
        EXPECT_EQ(ImportSignList(notes + "S", sink, words), c.expected);
        const std::string sgn = Read(notes + "S.SGN");
        if (std::string(c.sgnAfter) == "new")
            EXPECT_EQ(sgn, Words(words));
        else
            EXPECT_EQ(sgn, c.sgnAfter);
        EXPECT_EQ(Read(notes + "S.OTH"), c.othAfter);
        // Only the no-source case sends a message.
        EXPECT_EQ(sink.log.size(), c.expected == -2 ? 1u : 0u);
    }
}

// A path (UTF-8) in a message keeps its letters: messages are in the data
// code page, as the box shows them.
TEST_F(SignListTest, AMessageNamesAPathInItsLetters)
{
    // Letters whose bytes differ between the two code pages among them.
    const std::string folder = notes + "\u017dlu\u0165ou\u010dk\u00fd k\u016f\u0148/";
    // No source exists in this non-ASCII folder, so the import returns -2. Its single message must
    // name the path in the same letters once it is converted back with KamToQString.
    QDir().mkpath(QString::fromStdString(folder));
    std::vector<uint16_t> words(SignWordCount(kDrugs + 1), 0xFFFF);
    RecordingSink sink;
    EXPECT_EQ(ImportSignList(folder + "Seznam", sink, words), -2);
    ASSERT_EQ(sink.log.size(), 1u);
    EXPECT_EQ(KamToQString(sink.log[0]).toStdString(), "ENo source " + folder + "Seznam");
}

// For each step of the save that FailingFileSystem can fail, the import returns -3 with a Cannot
// write message. Both old files keep their content, and the unchanged listing shows that no
// temporary file is left.
TEST_F(SignListTest, AFailedSaveLeavesTheOldFilesAndNoTemporaryFile)
{
    using Step = test_support::FailingFileSystem::Step;
    Put(notes + "F.TXT", Code(5) + "\n7777777\n");
    for (Step step : {Step::Create, Step::Write, Step::Flush, Step::Rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        Put(notes + "F.SGN", "old sgn");
        Put(notes + "F.OTH", "old oth");
        const auto before = Listing(notes);
        test_support::FailingFileSystem fs;
        fs.failAt = step;
        std::vector<uint16_t> words(SignWordCount(kDrugs + 1));
        RecordingSink sink;
        EXPECT_EQ(ImportSignList(notes + "F", sink, words, fs), -3);
        EXPECT_EQ(Read(notes + "F.SGN"), "old sgn");
        EXPECT_EQ(Read(notes + "F.OTH"), "old oth");
        EXPECT_EQ(Listing(notes), before);
        ASSERT_EQ(sink.log.size(), 1u);
        EXPECT_EQ(sink.log[0].rfind("ECannot write ", 0), 0u) << sink.log[0];
    }
}

TEST_F(SignListTest, NewListFilesAreReadableByTheGroupAsTheUmaskAllows)
{
    Put(notes + "G.TXT", Code(5) + "\n7777777\n");
    std::vector<uint16_t> words(SignWordCount(kDrugs + 1));
    RecordingSink sink;
    ASSERT_EQ(ImportSignList(notes + "G", sink, words), 1);
    unsigned mode = 0;
    ASSERT_EQ(RealFileSystem().FileMode(notes + "G.SGN", &mode), 0);
    // A new .SGN gets mode 0666 less the current umask; for example, umask 022 gives 0644.
    EXPECT_EQ(mode & 0777, 0666 & ~CurrentUmask());
}

// The names kl, Atc, KK and vidud, in the spellings shown, are refused with -3 and no .SGN is
// made. A name containing either slash is also refused, while KLX, which only starts like a
// reserved name, is allowed.
TEST_F(SignListTest, ReservedNamesAreNeverWritten)
{
    for (const char* name : {"kl", "Atc", "KK", "vidud"}) {
        Put(notes + name + std::string(".TXT"), Code(1) + "\n");
        std::vector<uint16_t> words(SignWordCount(kDrugs + 1));
        RecordingSink sink;
        EXPECT_EQ(ImportSignList(notes + name, sink, words), -3) << name;
        EXPECT_FALSE(FileExists(notes + name + ".SGN")) << name;
    }
    EXPECT_FALSE(SignListNameWritable("a/b"));
    EXPECT_FALSE(SignListNameWritable("a\\b"));
    EXPECT_TRUE(SignListNameWritable("KLX"));
}

// A .SGN of exactly 3 words is used as it is. 0x0004 is bit 2 of word 0, so record 2 is marked and
// record 3 is not.
TEST_F(SignListTest, LoadReadsAFittingListAndRebuildsOneOfTheWrongSize)
{
    sign = "Mine";
    Put(notes + "Mine.SGN", Words({0x0004, 0, 0}));
    LoadSignList();
    auto list = SignListSnapshot();
    EXPECT_TRUE(list->active);
    EXPECT_TRUE(SignListHas(*list, 2));
    EXPECT_FALSE(SignListHas(*list, 3));

    // One word short: rebuilt from the source, reported with its count.
    Put(notes + "Mine.SGN", Words({0x0004, 0}));
    Put(notes + "mine.txt", Code(3) + "\n" + Code(33) + "\n");
    LoadSignList();
    list = SignListSnapshot();
    EXPECT_TRUE(SignListHas(*list, 3));
    EXPECT_TRUE(SignListHas(*list, 33));
    EXPECT_FALSE(SignListHas(*list, 2));
    EXPECT_EQ(Read(notes + "Mine.SGN"), Words({0x0008, 0, 0x0002}));
    EXPECT_EQ(boxes.messages, std::vector<std::string>{"Marked: 2"});
    EXPECT_EQ(boxes.cleared, 0);
}

// A missing .SGN gives an error box and clears SIGN=. A shipped VIDUD list of the wrong size is
// switched off and cleared, with nothing written in notes and its file left as it was. A missing
// kl.dat switches the list off for this run only, keeping SIGN= and the cleared count.
TEST_F(SignListTest, LoadSwitchesTheListOffWhenItCannotBeUsed)
{
    // Missing file: error box, SIGN= cleared.
    sign = "Gone";
    LoadSignList();
    EXPECT_FALSE(SignListSnapshot()->active);
    EXPECT_EQ(boxes.errors, std::vector<std::string>{"Gone.SGN missing"});
    EXPECT_EQ(boxes.cleared, 1);

    // A shipped VIDUD of the wrong size is not rebuilt elsewhere.
    sign = "VIDUD";
    Put(data + "vidud.sgn", "xx");
    Put(notes + "VIDUD.TXT", Code(1) + "\n");
    const auto before = Listing(notes);
    LoadSignList();
    EXPECT_FALSE(SignListSnapshot()->active);
    EXPECT_EQ(boxes.cleared, 2);
    EXPECT_EQ(Listing(notes), before);
    EXPECT_EQ(Read(data + "vidud.sgn"), "xx");

    // No drug table: off for this run, SIGN= kept.
    sign = "Mine";
    Put(notes + "Mine.SGN", Words({1, 0, 0}));
    // Removing kl.dat leaves no drug table for the list to be checked against.
    QFile::remove(QString::fromStdString(data + "kl.dat"));
    LoadSignList();
    EXPECT_FALSE(SignListSnapshot()->active);
    EXPECT_EQ(sign, "Mine");
    EXPECT_EQ(boxes.cleared, 2);
}

std::string Pointers(std::vector<uint16_t> values)
{
    return Words(std::move(values));
}

// NOTES.PNT holds one word per record, 41 here. 0xFFFF means no note, and every other value, 0
// included, marks the record. The marks hold one bit per record in 41 div 16 + 1 = 3 words.
TEST_F(NotesTest, NoteMarksFollowThePointerFile)
{
    std::vector<uint16_t> p(kDrugs + 1, 0xFFFF);
    p[1] = 0;
    p[17] = 4;
    Put(notes + "NOTES.PNT", Pointers(p));
    RequestNoteMarksReload();
    LoadNoteMarks();
    EXPECT_TRUE(NoteMarksOn());
    auto marks = NoteMarksSnapshot();
    EXPECT_TRUE(NoteMarksHas(*marks, 1));
    EXPECT_TRUE(NoteMarksHas(*marks, 17));
    EXPECT_FALSE(NoteMarksHas(*marks, 2));
    EXPECT_EQ(marks->words.size(), static_cast<size_t>((kDrugs + 1) / 16 + 1));

    // Rewritten at once with the same size: the new content is read.
    p[17] = 0xFFFF;
    p[5] = 9;
    Put(notes + "NOTES.PNT", Pointers(p));
    // No reload was requested here, yet the rewritten file of the same size is read.
    LoadNoteMarks();
    marks = NoteMarksSnapshot();
    EXPECT_FALSE(NoteMarksHas(*marks, 17));
    EXPECT_TRUE(NoteMarksHas(*marks, 5));
    EXPECT_TRUE(boxes.errors.empty());

    // A lock file: notes off, marks left alone.
    Put(notes + "notes.smf", "x");
    LoadNoteMarks();
    EXPECT_FALSE(NotesEnabled());
    QFile::remove(QString::fromStdString(notes + "notes.smf"));
    LoadNoteMarks();
    EXPECT_TRUE(NotesEnabled());
}

// One byte short, one word short or one word over: each gives empty marks, marks switched off, and
// the outdated message.
TEST_F(NotesTest, APointerFileOfTheWrongSizeGivesNoMarks)
{
    const std::string full = Pointers(std::vector<uint16_t>(kDrugs + 1, 0));
    for (const std::string& bytes :
         {full.substr(0, full.size() - 1), full.substr(0, full.size() - 2), full + "\xFF\xFF"}) {
        boxes.errors.clear();
        Put(notes + "NOTES.PNT", bytes);
        RequestNoteMarksReload();
        LoadNoteMarks();
        EXPECT_TRUE(NoteMarksSnapshot()->words.empty());
        EXPECT_FALSE(NoteMarksOn());
        EXPECT_EQ(boxes.errors, std::vector<std::string>{"Notes outdated"});
    }
}

// A line whose first seven characters are a drug code sets bit r - 1 for that record, even with
// text after the code. The short line and 9999999 set nothing. For 40 drugs the bytes number (40 +
// 2) div 8 + 1 = 6.
TEST_F(NotesTest, MaximMarksSetExactlyTheListedDrugs)
{
    Put(notes + ".maxim.stx", Code(1) + " first\r\n" + Code(16) + "\nshort\n9999999\n" + Code(40));
    EXPECT_EQ(LoadMaximList(), 0);
    auto marks = MaximMarksSnapshot();
    EXPECT_EQ(marks->size(), static_cast<size_t>((kDrugs + 2) / 8 + 1));
    std::vector<int> set;
    for (int r = 1; r <= kDrugs; ++r)
        if (BitTest(*marks, r - 1))
            set.push_back(r);
    EXPECT_EQ(set, (std::vector<int>{1, 16, 40}));

    // With the file gone, the load returns NotFound and the published marks stay the same
    // snapshot.
    QFile::remove(QString::fromStdString(notes + ".maxim.stx"));
    EXPECT_EQ(LoadMaximList(), IoResult::NotFound);
    EXPECT_EQ(MaximMarksSnapshot(), marks);
}

// KLNAZ.slw finds klnaz.slw in the data folder. Its bytes, zero included, come back with a line
// feed before and a zero after, and a missing file gives an empty string.
TEST_F(NotesTest, WordFilesComeFramedByLineFeedAndZero)
{
    Put(data + "klnaz.slw", std::string("ab\0c", 4));
    std::string out;
    LoadWordFile(out, "KLNAZ.slw");
    EXPECT_EQ(out, std::string("\nab\0c\0", 6));
    LoadWordFile(out, "none.slw");
    EXPECT_EQ(out, "");
}

// The first character picks the box and is replaced by a blank: E and W go to errors, M goes to
// messages. p and x show nothing, and a text starting with !! is shown whole as an error.
TEST_F(NotesTest, TheSinkRoutesByItsFirstCharacter)
{
    NotesMessageSink sink;
    for (const char* m : {"Ebad", "Wwarn", "Mdone", "p", "x", "!! NotUp.X"})
        sink.Message(m);
    EXPECT_EQ(boxes.errors, (std::vector<std::string>{" bad", " warn", "!! NotUp.X"}));
    EXPECT_EQ(boxes.messages, std::vector<std::string>{" done"});
}

} // namespace

namespace {

// Fails every rename whose target ends in `suffix`.
struct FailRenameTo : FileSystemOps {
    // Matched against the end of the target path, so a suffix of .NOT fails only renames onto the
    // notes file. EIO is the error returned, which the messages render as "device failed".
    std::string suffix;
    int Rename(const std::string& from, const std::string& to) override
    {
        if (to.size() >= suffix.size() && to.compare(to.size() - suffix.size(), suffix.size(), suffix) == 0)
            return EIO;
        // Every other rename goes to the base implementation.
        return FileSystemOps::Rename(from, to);
    }
};

// Lays down a hand-made set NOTES.NOT, padded to 256-byte blocks with an empty block after A, for
// NoteFiles to reindex. .PNT and .BAK hold placeholder text so a test can see whether they were
// replaced.
class NotesImportTest : public UserFilesTest {
protected:
    void SetUp() override
    {
        UserFilesTest::SetUp();
        base = notes + "NOTES";
        // A: two drugs; B: drug 1 again and a 5-digit code of drug 3; C: no
        // drug; D: three blocks; E: 55 bytes; F: 56 bytes.
        a = NoteBytes("01" + Code(1) + "\r\n01" + Code(2) + "\r\n02head\r\nText A");
        b = NoteBytes("01" + Code(1) + "\r\n0100103\r\nB");
        bFixed = NoteBytes("01" + Code(1) + "\r\n01" + Code(3) + "\r\nB");
        c = NoteBytes("02only a header\r\nC");
        // NoteBytes gives 13 bytes for one header line, so D is 612 bytes in all, E 55 and F 56.
        d = NoteBytes("01" + Code(10) + "\r\n") + std::string(612 - 13, 'x');
        e = NoteBytes("01" + Code(11) + "\r\n") + std::string(55 - 13, 'e');
        f = NoteBytes("01" + Code(12) + "\r\n") + std::string(56 - 13, 'f');
        old = PadBlocks(a, 1) + PadBlocks("", 1) + PadBlocks(b, 1) + PadBlocks(c, 1) + PadBlocks(d, 3) +
              PadBlocks(e, 1) + PadBlocks(f, 1);
        Put(base + ".NOT", old);
        Put(base + ".PNT", "old pnt");
        Put(base + ".BAK", "old bak");
    }

    // Lists what an import may leave behind: names containing $, names starting with a dot, and
    // lock files containing SMF.
    std::vector<std::string> Work()
    {
        std::vector<std::string> found;
        for (const std::string& n : Listing(notes))
            if (n.find('$') != std::string::npos || n[0] == '.' || n.find("SMF") != std::string::npos)
                found.push_back(n);
        return found;
    }
    void ExpectUntouched()
    {
        EXPECT_TRUE(Read(base + ".NOT") == old); // no dump of a large set
        EXPECT_EQ(Read(base + ".PNT"), "old pnt");
        EXPECT_EQ(Read(base + ".BAK"), "old bak");
    }

    std::string base, a, b, bFixed, c, d, e, f, old;
};

// The import writes 6 notes (the empty block is dropped), finds 1 note without a drug (C), and
// links 6 drugs. B's 00103 gains two zeros and links drug 3. B's drug 1 is reported as Twice and
// keeps A's pointer 0. A note takes (length + 200) div 256 + 1 blocks, so E (55 bytes) takes 1 and
// F (56) takes 2, and the pointers are A 0, B 1, D 3, E 7, F 8.
TEST_F(NotesImportTest, AHandLaidSetIsReindexed)
{
    RecordingSink sink;
    const NoteImportResult r = NoteFiles(base, "-A ", sink);
    EXPECT_TRUE(r.imported);
    EXPECT_EQ(r.written, 6);
    EXPECT_EQ(r.withoutDrug, 1);
    EXPECT_EQ(r.linked, 6);
    // D: (612 + 200) div 256 + 1 = 4 blocks; E one block, F two.
    EXPECT_EQ(Read(base + ".NOT"), PadBlocks(a, 1) + PadBlocks(bFixed, 1) + PadBlocks(c, 1) +
                                       PadBlocks(d, 4) + PadBlocks(e, 1) + PadBlocks(f, 2));
    std::vector<uint16_t> p(kDrugs + 1, 0xFFFF);
    p[1] = 0, p[2] = 0, p[3] = 1, p[10] = 3, p[11] = 7, p[12] = 8;
    EXPECT_EQ(Read(base + ".PNT"), Words(p));
    // The old .NOT becomes the new .BAK, replacing the placeholder.
    EXPECT_EQ(Read(base + ".BAK"), old);
    // Each note with a drug is listed after Ok without its two leading bytes. A drug already
    // linked is listed as Twice with its code, and a note with no drug is listed as Alone.
    EXPECT_EQ(Read(base + ".OTH"), "Nenalezeno:\r\nOk\r\n" + a.substr(2) + "\r\nTwice " + Code(1) +
                                       "\r\n\r\nOk\r\n" + bFixed.substr(2) + "\r\nAlone\r\n\r\nOk\r\n" +
                                       d.substr(2) + "\r\nOk\r\n" + e.substr(2) + "\r\nOk\r\n" + f.substr(2));
    EXPECT_TRUE(Work().empty());
    ASSERT_FALSE(sink.log.empty());
    EXPECT_EQ(sink.log.back(), "MUpdated " + base + ": 6 notes, 1 alone, 6 drugs");

    // Every pointer leads to a note start whose "01" lines name its record.
    const std::string notesNow = Read(base + ".NOT");
    for (int rec = 0; rec <= kDrugs; ++rec) {
        if (p[rec] == 0xFFFF)
            continue;
        // Pointers count 256-byte blocks, and a note's header starts after its two leading bytes.
        const std::string note = notesNow.substr(p[rec] * 256u, 256);
        EXPECT_EQ(note[2], '0');
        EXPECT_NE(note.find("01" + Code(rec) + "\r"), std::string::npos) << rec;
    }
}

TEST_F(NotesImportTest, EveryHeaderLineAfterAShortCodeLinksInOneImport)
{
    // The short code gains its two zeros in the note; the lines after it
    // must still be read, so a second import finds nothing new to do.
    const std::string g = NoteBytes("0100104\r\n01" + Code(5) + "\r\n01" + Code(6) + "\r\n02head\r\nG");
    const std::string gFixed =
        NoteBytes("01" + Code(4) + "\r\n01" + Code(5) + "\r\n01" + Code(6) + "\r\n02head\r\nG");
    Put(base + ".NOT", PadBlocks(g, 1));
    std::vector<uint16_t> p(kDrugs + 1, 0xFFFF);
    p[4] = p[5] = p[6] = 0;
    // The second round over the fixed set must leave the same files, which shows the first round
    // linked all three drugs.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        RecordingSink sink;
        const NoteImportResult r = NoteFiles(base, "-A ", sink);
        EXPECT_TRUE(r.imported);
        EXPECT_EQ(r.linked, 3);
        EXPECT_EQ(Read(base + ".NOT"), PadBlocks(gFixed, 1));
        EXPECT_EQ(Read(base + ".PNT"), Words(p));
    }
}

TEST_F(NotesImportTest, ANoteWithoutItsClosingZeroEndsWhereTheNextNoteBegins)
{
    // A's text fills its block to the last byte; B begins in the next one.
    std::string full = NoteBytes("01" + Code(1) + "\r\n");
    full.resize(256, 'a');
    const std::string next = NoteBytes("01" + Code(5) + "\r\nB");
    Put(base + ".NOT", full + PadBlocks(next, 1));
    RecordingSink sink;
    const NoteImportResult r = NoteFiles(base, "-A ", sink);
    EXPECT_TRUE(r.imported);
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(r.linked, 2);
    std::vector<uint16_t> p(kDrugs + 1, 0xFFFF);
    p[1] = 0, p[5] = 2; // A takes (254 + 200) div 256 + 1 blocks
    EXPECT_EQ(Read(base + ".PNT"), Words(p));
    // A's length is the 256-byte block less its two leading bytes, 254, and (254 + 200) div 256 +
    // 1 = 2 blocks, so B starts at block 2.
    EXPECT_TRUE(Read(base + ".NOT") == PadBlocks(full, 2) + PadBlocks(next, 1));
}

// A zero byte inside a note's header ends the note for the notes window, so
// the lines after it link no drug on import either: their records would be
// shown a note that does not name them.
TEST_F(NotesImportTest, AZeroByteEndsTheHeaderAsItEndsTheShownNote)
{
    // The zero follows the first code, so only drug 1 is linked and drug 2 gets no pointer.
    const std::string cut = NoteBytes("01" + Code(1) + std::string(1, '\0') + "\r\n01" + Code(2) + "\r\nZ");
    old = PadBlocks(cut, 1);
    Put(base + ".NOT", old);
    RecordingSink sink;
    const NoteImportResult r = NoteFiles(base, "-A ", sink);
    EXPECT_TRUE(r.imported);
    EXPECT_EQ(r.linked, 1);
    std::vector<uint16_t> p(kDrugs + 1, 0xFFFF);
    p[1] = 0;
    EXPECT_EQ(Read(base + ".PNT"), Words(p));
}

// A journal that does not fit is renamed .NJX and reported as damaged, and the set stays
// untouched. With no .NJ$ left, the next import goes ahead.
TEST_F(NotesImportTest, ASaveJournalThatDoesNotFitStopsTheImportOnce)
{
    // It would write the entry of a record far past the end of ".PNT".
    Put(base + ".NJ$", "NJ2 -1 0 9 1 1 1000 7 9\r\n");
    RecordingSink sink;
    EXPECT_FALSE(NoteFiles(base, "-A ", sink).imported);
    ExpectUntouched();
    EXPECT_EQ(sink.log, std::vector<std::string>{"EDamaged: " + base + ".NJX"});
    EXPECT_EQ(Read(base + ".NJX"), "NJ2 -1 0 9 1 1 1000 7 9\r\n");
    EXPECT_TRUE(Work().empty());
    sink.log.clear();
    EXPECT_TRUE(NoteFiles(base, "-A ", sink).imported);
    EXPECT_EQ(Read(base + ".BAK"), old);
}

// A save journal that fits the set but cannot be finished (the disk fails)
// stops the import with the file that could not be written, not with the
// lock message of another user's edit.
TEST_F(NotesImportTest, ASaveJournalThatCannotBeFinishedStopsTheImportAsAWriteFailure)
{
    // It zeroes block 1 (empty already) and replaces ".PNT" whole.
    const std::string journal = "NJ1 1 1 -1 0\r\n";
    Put(base + ".NJ$", journal);
    // This filesystem fails the journal's write, so the import stops with "Not saved" and the
    // journal stays for the next import.
    test_support::FailingFileSystem fs;
    fs.sync = false;
    fs.failCall = 1;
    RecordingSink sink;
    EXPECT_FALSE(NoteFiles(base, "-A ", sink, fs).imported);
    ExpectUntouched();
    ASSERT_EQ(sink.log.size(), 1u);
    EXPECT_EQ(sink.log[0].rfind("ENot saved: " + base + ".", 0), 0u) << sink.log[0];
    EXPECT_EQ(Read(base + ".NJ$"), journal) << "kept for the next try";
    // The next import finishes it and goes on.
    sink.log.clear();
    // Without the failing filesystem, the journal is finished and removed, and the import goes on
    // to back up the old set.
    EXPECT_TRUE(NoteFiles(base, "-A ", sink).imported);
    EXPECT_FALSE(FileExists(base + ".NJ$"));
    EXPECT_EQ(Read(base + ".BAK"), old);
}

// A foreign notes.smf lock stops the import with Busy and is left in place. A .NOT that starts
// with either of the shown first blocks is refused as Foreign, with no work file left.
TEST_F(NotesImportTest, ASetInUseOrOfAnotherFormIsLeftAlone)
{
    Put(notes + "notes.smf", "theirs");
    RecordingSink sink;
    EXPECT_FALSE(NoteFiles(base, "-A ", sink).imported);
    ExpectUntouched();
    EXPECT_EQ(Read(notes + "notes.smf"), "theirs");
    ASSERT_EQ(sink.log.size(), 1u);
    EXPECT_EQ(sink.log[0].rfind("EBusy ", 0), 0u);
    QFile::remove(QString::fromStdString(notes + "notes.smf"));

    for (const std::string& first : {std::string("\x95packed", 7), std::string("plain text")}) {
        old = PadBlocks(first, 2);
        Put(base + ".NOT", old);
        sink.log.clear();
        EXPECT_FALSE(NoteFiles(base, "-A ", sink).imported);
        ExpectUntouched();
        EXPECT_TRUE(Work().empty());
        ASSERT_EQ(sink.log.size(), 1u);
        EXPECT_EQ(sink.log[0], "EForeign. " + base + ".NOT");
    }
}

// A failed rename onto .NO$ or .BAK leaves the old set and removes the lock and work files. Onto
// .NOT, it keeps the old notes but leaves the lock. Onto .PNT, the new .NOT is in place beside the
// old .PNT and the lock stays. .NO$ is reported with "Cannot make", the others with "Cannot
// rename".
TEST_F(NotesImportTest, AFailedRenameKeepsAConsistentPairOrTheLock)
{
    struct Case {
        const char* target;
        bool notReplaced;
        bool lockStays;
        const char* message; // + the target's path
    };
    for (const Case& k :
         {Case{".NO$", false, false, "ECannot make. "}, Case{".BAK", false, false, "ECannot rename. "},
          Case{".NOT", false, true, "ECannot rename. "}, Case{".PNT", true, true, "ECannot rename. "}}) {
        SCOPED_TRACE(k.target);
        // Each case starts again from freshly written files, after removing any work or lock file
        // the previous case left behind.
        SetUp();
        for (const std::string& n : Work())
            QFile::remove(QString::fromStdString(notes + n));
        FailRenameTo fs;
        fs.suffix = k.target;
        RecordingSink sink;
        EXPECT_FALSE(NoteFiles(base, "-A ", sink, fs).imported);
        // The system's reason follows in the program's words, as the notes
        // window gives it.
        EXPECT_EQ(sink.log.back(), k.message + base + k.target + " (device failed)");
        EXPECT_EQ(Read(base + ".PNT"), "old pnt");
        if (k.notReplaced)
            EXPECT_NE(Read(base + ".NOT"), old);
        else
            EXPECT_EQ(Read(base + ".NOT"), old);
        EXPECT_EQ(FileExists(base + ".SMF"), k.lockStays);
        if (!k.lockStays) {
            EXPECT_TRUE(Work().empty());
            EXPECT_EQ(Read(base + ".BAK"), "old bak");
        }
    }
}

// A stop after a call the system refused names the system's reason, after
// the file, as the notes window's messages do.
TEST_F(NotesImportTest, AStopAfterAFailedCallGivesTheSystemsReason)
{
    // An unreadable .NOT and an unfinished journal both end their message with the system's reason
    // after the file.
    const std::string reason = " (device failed)"; // EIO in the program's words
    struct Case {
        const char* name;
        std::function<void(test_support::FailingFileSystem&)> setUp;
        const char* start; // of the message, before the path
    };
    const Case cases[] = {
        {"the notes cannot be read", [&](auto& fs) { fs.unreadable = base + ".NOT"; }, "EForeign. "},
        {"a save journal cannot be finished",
         [&](auto& fs) {
             Put(base + ".NJ$", "NJ1 1 1 -1 0\r\n");
             fs.sync = false;
             fs.failCall = 1;
         },
         "ENot saved: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::FailingFileSystem fs;
        c.setUp(fs);
        RecordingSink sink;
        EXPECT_FALSE(NoteFiles(base, "-A ", sink, fs).imported);
        ASSERT_EQ(sink.log.size(), 1u);
        const std::string& m = sink.log[0];
        EXPECT_EQ(m.rfind(c.start + base + ".", 0), 0u) << m;
        EXPECT_TRUE(m.size() > reason.size() &&
                    m.compare(m.size() - reason.size(), reason.size(), reason) == 0)
            << m;
        ExpectUntouched();
        // Removes the journal the second case writes, so it does not reach a later case.
        QFile::remove(QString::fromStdString(base + ".NJ$"));
    }
}

TEST_F(NotesImportTest, AMissingNotesFileIsReportedAsMissing)
{
    QFile::remove(QString::fromStdString(base + ".NOT"));
    RecordingSink sink;
    EXPECT_FALSE(NoteFiles(base, "-A ", sink).imported);
    EXPECT_EQ(sink.log, std::vector<std::string>{"ENot found: " + base + ".NOT"});
    EXPECT_EQ(Read(base + ".PNT"), "old pnt");
    EXPECT_EQ(Read(base + ".BAK"), "old bak");
    // A missing .NOT is reported as "Not found", with .PNT and .BAK kept.
    EXPECT_TRUE(Work().empty()); // the lock is gone too
}

TEST_F(NotesImportTest, ANoteBeyondThePointerRangeStopsTheImport)
{
    // A first note that fills blocks 0..65534 of the new set.
    std::string big = NoteBytes("01" + Code(1) + "\r\n");
    // A's length is this size less its two leading bytes, and (65534 * 256 - 2 + 200) div 256 + 1
    // = 65535 blocks, so the next note would need pointer 65535, the 0xFFFF that means no note.
    // The import stops with "Too large" on .NO$.
    big.resize(65534 * 256 - 1, 'x');
    big.push_back('\0');
    old = big + PadBlocks(NoteBytes("01" + Code(2) + "\r\nlate"), 1);
    Put(base + ".NOT", old);
    RecordingSink sink;
    EXPECT_FALSE(NoteFiles(base, "-A ", sink).imported);
    ExpectUntouched();
    EXPECT_TRUE(Work().empty());
    EXPECT_EQ(sink.log.back(), "EToo large. " + base + ".NO$");
}

TEST_F(NotesImportTest, ImportNotesMarksTheLinkedDrugs)
{
    // Runs the import on the fixture's set and marks records 1, 2, 3, 10, 11 and 12 from the new
    // pointers, showing one message box. A NOTES.SMF lock makes a later run show "NOTES in use".
    ImportNotes();
    EXPECT_TRUE(NoteMarksOn());
    auto marks = NoteMarksSnapshot();
    std::vector<int> marked;
    for (int r = 0; r <= kDrugs; ++r)
        if (NoteMarksHas(*marks, r))
            marked.push_back(r);
    EXPECT_EQ(marked, (std::vector<int>{1, 2, 3, 10, 11, 12}));
    EXPECT_EQ(boxes.messages.size(), 1u);

    Put(base + ".SMF", "x");
    ImportNotes();
    EXPECT_EQ(boxes.errors.back(), "NOTES in use");
}

} // namespace

namespace {

// The loader's thread reloads while this one reads every published state.
TEST_F(NotesTest, ReadersSeeWholeStatesWhileAWorkerReloads)
{
    // Every published snapshot must be whole. The sign words 0x0006 give records 1 and 2, pointer
    // 0 marks record 3, and the maxim line for drug 4 sets bit 3.
    sign = "Mine";
    Put(notes + "Mine.SGN", Words({0x0006, 0, 0}));
    std::vector<uint16_t> p(kDrugs + 1, 0xFFFF);
    p[3] = 0;
    Put(notes + "NOTES.PNT", Words(p));
    Put(notes + ".maxim.stx", Code(4) + "\n");
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            LoadSignList();
            RequestNoteMarksReload();
            LoadNoteMarks();
            LoadMaximList();
        }
        done = true;
    });
    int seen = 0;
    while (!done) {
        const auto list = SignListSnapshot();
        // A published list is either the empty start or the whole file.
        if (list->active) {
            EXPECT_TRUE(SignListHas(*list, 1) && SignListHas(*list, 2));
            ++seen;
        }
        const auto marks = NoteMarksSnapshot();
        // Either no marks have been published yet or the full set has, never a part.
        EXPECT_TRUE(marks->words.empty() || NoteMarksHas(*marks, 3));
        const auto maxim = MaximMarksSnapshot();
        EXPECT_TRUE(maxim->empty() || BitTest(*maxim, 3));
    }
    worker.join();
    // Once the worker is done, the list is active and no error box was shown.
    EXPECT_TRUE(SignListSnapshot()->active);
    EXPECT_TRUE(boxes.errors.empty());
    (void)seen;
}

} // namespace
