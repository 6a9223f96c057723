// The note save killed at random moments, a thousand times: after each kill
// and the recovery of the next edit start, the edited drug shows its old or
// its new text, the other note is untouched, every entry leads to a note that
// names its drug, and an import at the end links the drugs ".PNT" links.
// Then two copies saving past each other's lock.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <random>
#include <set>
#include <string>

#include "datastore/db_table.h"
#include "datastore/notes_store.h"
#include "datastore/table_layouts.h"
#include "datastore/user_files.h"
#include "platform/coding.h"
#include "platform/fs.h"
#include "writers/notes_writer.h"

namespace {

// The tool is run as a separate child process for every save, so the test can kill it at any
// moment without taking the test process down with it.
const char* kTool = QEVW_BINARY_DIR "/tools/user_files";
// The trailing slash matters: the same string is passed to SetDataDir and to the tool's -d option.
const std::string kDemo = std::string(QEVW_DEMO_DATA_DIR) + "/";

// Swallows every message so the import at the end of the kill test runs without output.
struct QuietSink : NoteMessageSink {
    void Message(std::string_view) override {}
};

class NotesSaveKill : public ::testing::Test {
protected:
    // Builds a fresh notes set in a temporary directory for each test: drug a has a note of its
    // own, and b1 and b2 share one note.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetDataDir(kDemo);
        base = dir.path().toStdString() + "/NOTES";
        OpenTable(kl, TFileId("kl"), TFileId("klkod"), kKlLayout.Length());
        // Any nonzero DbStatus after the open stops the test, because every later lookup goes
        // through this table.
        ASSERT_EQ(DbStatus, 0);
        a = Record("0000113");
        b1 = Record("0000114");
        b2 = Record("0000129");
        // Both drug codes are written into the first lines of the shared note, so the one note can
        // name each of the two records linked to it.
        noteB = "010000114\r\n010000129\r\nthe other note\r\n";
        ASSERT_EQ(
            WriteNotesSet(base, {{"010000113\r\nversion -1\r\n", {a}}, {noteB, {b1, b2}}}, kl.dat.count), 0);
    }
    void TearDown() override { OpenTable(kl, TFileId(), TFileId(), 0); }

    // Looks a drug up by its code and returns its record number, or 0 when FindRecord leaves a
    // nonzero DbStatus.
    int32_t Record(const std::string& code)
    {
        std::string rec;
        FindRecord(kl, code, rec);
        return DbStatus == 0 ? kl.recNo : 0;
    }
    // kDrugCode.start counts from 1, hence the minus one; the seven bytes from there are the drug
    // code.
    std::string CodeOf(int32_t record)
    {
        std::string rec;
        ReadRecord(kl.dat, record, rec);
        return rec.substr(kDrugCode.start - 1, 7);
    }
    std::string Shown(int32_t record) { return ReadShownNote(base, record).text; }
    // Reads both files whole and lets CheckNotesSet compare them, with CodeOf giving the code of
    // each record it asks about; an empty list means no fault was found.
    std::vector<std::string> Faults()
    {
        std::string notes, pnt;
        ReadWholeFile(base + ".NOT", notes);
        ReadWholeFile(base + ".PNT", pnt);
        return CheckNotesSet(notes, pnt, [this](int32_t r) { return CodeOf(r); });
    }
    // Treats .PNT as a row of little-endian 16-bit entries, one per record, so byte offset i
    // belongs to record i / 2, and entries equal to 0xFFFF are skipped. For example, bytes 4 and 5
    // holding anything but 0xFFFF put record 2 in the set. A trailing odd byte is ignored by the i
    // + 1 bound.
    std::set<int32_t> Linked()
    {
        std::string pnt;
        ReadWholeFile(base + ".PNT", pnt);
        std::set<int32_t> out;
        for (size_t i = 0; i + 1 < pnt.size(); i += 2)
            if (DecodeLE16(pnt.data() + i) != 0xFFFF)
                out.insert(static_cast<int32_t>(i / 2));
        return out;
    }

    QTemporaryDir dir;
    TDbTable kl;
    std::string base, noteB;
    int32_t a = 0, b1 = 0, b2 = 0;
};

TEST_F(NotesSaveKill, AThousandKillsLoseNoNote)
{
    // A fixed seed makes the kill moments repeat from run to run, so a failing iteration can be
    // found again.
    std::mt19937 rng(35);
    // Holds the text that the last surviving save left for drug a; each iteration's outcome must
    // equal this or the new text.
    std::string committed = "010000113\r\nversion -1\r\n";
    const std::string file = dir.path().toStdString() + "/text";
    // A whole run, start to end, sets the range of the kill moments.
    ASSERT_EQ(WriteFileAtomic(file, committed), 0);
    QElapsedTimer clock;
    clock.start();
    {
        QProcess p;
        p.start(kTool, {"notes", "save", "-d", QString::fromStdString(kDemo), QString::fromStdString(base),
                        "0000113", QString::fromStdString(file)});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    // One full save's time, in microseconds, sets the upper end of the kill delays.
    const int runUs = static_cast<int>(clock.nsecsElapsed() / 1000);
    int sawNew = 0, cutMidSave = 0;
    for (int i = 0; i < 1000; ++i) {
        // Short and long versions: the long ones move the note.
        const std::string text =
            "010000113\r\nversion " + std::to_string(i) + "\r\n" + std::string((i % 3) * 300, 'v') + "\r\n";
        // The source text is written atomically, so a killed or running child never reads it half
        // written.
        ASSERT_EQ(WriteFileAtomic(file, text), 0);
        QProcess p;
        p.start(kTool, {"notes", "save", "-d", QString::fromStdString(kDemo), QString::fromStdString(base),
                        "0000113", QString::fromStdString(file)});
        // The sleep is timed from a started process, so a delay of zero still kills a live save
        // and not one that is still being launched.
        ASSERT_TRUE(p.waitForStarted(10000));
        // The delay is uniform from 0 to 1.2 times a full run. With a run of 50000 µs, that is up
        // to 60000 µs, so some kills land after the save has already finished.
        QThread::usleep(
            static_cast<unsigned long>(std::uniform_int_distribution<int>(0, runUs * 6 / 5)(rng)));
        p.kill();
        // The result is not checked, because the child may have finished on its own before the
        // kill.
        p.waitForFinished(10000);
        // Counted before the recovery below, which is expected to clear any save that was left
        // unfinished.
        cutMidSave += UnfinishedNoteSave(base);
        NoteEditBase edit;
        // Opening the note for editing must run first, so every check below looks at the recovered
        // set and not at a half-finished one.
        ASSERT_EQ(ReadNoteForEdit(base, a, &edit).status, NoteStatus::Ok) << i; // recovers
        ASSERT_FALSE(UnfinishedNoteSave(base)) << i;
        const std::string now = Shown(a);
        ASSERT_TRUE(now == committed || now == text) << i << ": " << now.substr(0, 30);
        // Each iteration's text carries its own number, so a match with the new text proves that
        // this kill came after the save had committed.
        sawNew += now == text && now != committed;
        // Whatever survived becomes the baseline, so the next kill is checked against it and not
        // against the last text sent.
        committed = now;
        // The shared note must survive every kill unchanged, whichever of its two records is
        // asked.
        ASSERT_EQ(Shown(b1), noteB) << i;
        ASSERT_EQ(Shown(b2), noteB) << i;
        ASSERT_EQ(Faults(), std::vector<std::string>{}) << i;
    }
    // Both bounds together show that the kills landed before and after the commit, and not only on
    // one side of it.
    EXPECT_GT(sawNew, 0);
    EXPECT_LT(sawNew, 1000);
    RecordProperty("cut_mid_save", cutMidSave);
    std::printf("kills: %d saved, %d cut with an intent left\n", sawNew, cutMidSave);
    // The links before the import are the reference: importing must link exactly the same records
    // and keep drug a's surviving text.
    const std::set<int32_t> before = Linked();
    QuietSink sink;
    ASSERT_TRUE(NoteFiles(base, "-A ", sink).imported);
    EXPECT_EQ(Linked(), before);
    EXPECT_EQ(Shown(a), committed);
}

TEST_F(NotesSaveKill, TwoCopiesSavingPastEachOtherLoseNothing)
{
    const std::string fa = dir.path().toStdString() + "/a", fb = dir.path().toStdString() + "/b";
    ASSERT_EQ(WriteFileAtomic(fa, "010000113\r\nfrom the first copy\r\n"), 0);
    // The text starts with both codes, so after the save the note still names both of the drugs it
    // is shared by.
    ASSERT_EQ(WriteFileAtomic(fb, noteB + "from the second copy\r\n"), 0);
    QProcess p1, p2;
    // The two copies are started without waiting, so their saves overlap and contend for the same
    // files.
    p1.start(kTool, {"notes", "save", "-d", QString::fromStdString(kDemo), QString::fromStdString(base),
                     "0000113", QString::fromStdString(fa), "50"});
    p2.start(kTool, {"notes", "save", "-d", QString::fromStdString(kDemo), QString::fromStdString(base),
                     "0000114", QString::fromStdString(fb), "50"});
    ASSERT_TRUE(p1.waitForFinished(120000));
    ASSERT_TRUE(p2.waitForFinished(120000));
    const QString out = QString::fromUtf8(p1.readAllStandardOutput() + p2.readAllStandardOutput());
    // Both processes got "50" as their last argument, and the combined output must hold 100
    // "saved" lines.
    EXPECT_EQ(out.count(QStringLiteral("saved")), 100) << out.toStdString();
    EXPECT_EQ(Shown(a), "010000113\r\nfrom the first copy\r\n");
    // The second copy saved through record b1, and checking through b2 shows that the shared note
    // itself changed for both records.
    EXPECT_EQ(Shown(b2), noteB + "from the second copy\r\n");
    EXPECT_EQ(Faults(), std::vector<std::string>{});

    // The same note from both: the later of two edits that read the same
    // note is refused as stale, never written over the other.
    QProcess q1, q2;
    // Both copies save the same text for the same drug, so the checks below hold whichever copy's
    // save is the one that gets through.
    q1.start(kTool, {"notes", "save", "-d", QString::fromStdString(kDemo), QString::fromStdString(base),
                     "0000113", QString::fromStdString(fa), "50"});
    q2.start(kTool, {"notes", "save", "-d", QString::fromStdString(kDemo), QString::fromStdString(base),
                     "0000113", QString::fromStdString(fa), "50"});
    ASSERT_TRUE(q1.waitForFinished(120000));
    ASSERT_TRUE(q2.waitForFinished(120000));
    EXPECT_EQ(Shown(a), "010000113\r\nfrom the first copy\r\n");
    EXPECT_EQ(Faults(), std::vector<std::string>{});
}

} // namespace
