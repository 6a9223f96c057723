// The notes window on the demo drugs with a notes set of the writer,
// offscreen: showing, the missing-note pictures, selecting and copying,
// editing with its locks and boxes, and closing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "datastore/db_table.h"
#include "datastore/drug_helpers.h"
#include "datastore/kamenici.h"
#include "datastore/system_reasons.h"
#include "datastore/table_layouts.h"
#include "datastore/text_table.h"
#include "datastore/user_files.h"
#include "frame/windows/data_form.h"
#include "frame/windows/style.h"
#include "platform/fs.h"
#include "platform/gui/canvas.h"
#include "platform/message_sink.h"
#include "support/failing_file_system.h"
#include "tests/support/gui_app.h"
#include "viewers/notes_viewer.h"
#include "writers/notes_writer.h"

namespace {

std::string DemoDir()
{
    // Returns the demo data directory from the build-time macro with a trailing slash, so callers
    // can append a file name directly, as in DemoDir() + "kalvo.ces".
    return std::string(QEVW_DEMO_DATA_DIR) + "/";
}

std::string Read(const std::string& path)
{
    // A failed read yields "<missing>" instead of the partial buffer, so a lost file fails the
    // content comparisons below with a readable value.
    std::string s;
    return ReadWholeFile(path, s) == 0 ? s : std::string("<missing>");
}

// Each test gets a fresh temporary directory holding a notes set for records 1 and 2, and a sink
// that records every message box and answers Yes until a test changes the answer.
class NotesViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The GUI application has to exist before any widget is created, and both text tables must
        // load first; ASSERT_GE accepts any result from FirstSuccess upward.
        test_support::EnsureGuiApp();
        SetDataDir(DemoDir());
        ASSERT_GE(LoadTextTable(DataTexts, DemoDir() + "kalvo.ces"), TextTableResult::FirstSuccess);
        ASSERT_GE(LoadTextTable(UiTexts, std::string(QEVW_PROGRAM_DIR) + "/qevw.ces"),
                  TextTableResult::FirstSuccess);
        ASSERT_TRUE(dir.isValid());
        // base is the notes set's path without an extension; the tests append ".SMF", ".PNT",
        // ".NJ$" and ".NJX" to it to reach the set's other files.
        base = dir.path().toStdString() + "/NOTES";
        TDbTable kl;
        OpenTable(kl, TFileId("kl"), TFileId(""), kKlLayout.Length());
        ASSERT_EQ(DbStatus, 0);
        // The record count is kept because WriteNotesSet takes it along with the notes.
        records = kl.dat.count;
        // lines[i] holds the formatted line of record i + 1, so lines[2] belongs to record 3.
        for (int32_t r : {1, 2, 3}) {
            std::string rec;
            ReadRecord(kl.dat, r, rec);
            lines.push_back(FormatDrugLine(rec));
        }
        OpenTable(kl, TFileId(), TFileId(), 0);
        // Five lines: two record lines, each prefixed "01", then "first free line", an empty line
        // and "after a break". The scroll tests rely on that count.
        note = "01" + lines[0] + "\r\n01" + lines[1] + "\r\nfirst free line\r\n\r\nafter a break\r\n";
        // The one note is attached to records 1 and 2, so record 3 starts without a note.
        ASSERT_EQ(WriteNotesSet(base, {{note, {1, 2}}}, records), 0);
    }

    TProhlizec* Open(int32_t record, int height = 360)
    {
        auto* w = new TProhlizec;
        // SetNotesBase comes before ResetData, so the first record is looked up in the temporary
        // notes set.
        w->SetNotesBase(base);
        w->resize(520, height);
        w->show();
        w->ResetData(record);
        return w;
    }
    // A window of that many text rows above its buttons, whatever the font.
    TProhlizec* OpenRows(int32_t record, int rows)
    {
        // A throwaway window used only to measure the button and line heights; it is destroyed on
        // return, before the real window opens.
        TProhlizec probe;
        return Open(record, RowsHeight(probe, rows));
    }
    static int RowsHeight(TProhlizec& w, int rows)
    {
        // Height is the FnSlave button plus rows times LineHeight; a 24 px button and 16 px lines
        // give 24 + 3 × 16 = 72 for three rows.
        return w.Button("FnSlave")->height() + rows * w.LineHeight();
    }

    QTemporaryDir dir;
    std::string base, note;
    std::vector<std::string> lines;
    int32_t records = 0;
    RecordingMessageSink boxes{MessageAnswer::Yes};
    // Declared after boxes, so it is constructed after the sink it installs and destroyed before
    // it.
    ScopedMessageSink installed{&boxes};
};

TEST_F(NotesViewerTest, ANoteShowsItsRecordLinesAndScrollsToTheFreeText)
{
    // Three rows: the five lines scroll.
    TProhlizec* w = OpenRows(2, 3);
    // Record 2 carries the note, so the window is not empty and the first picture stays hidden.
    EXPECT_FALSE(w->IsEmpty());
    EXPECT_FALSE(w->Picture(1)->isVisible());
    EXPECT_TRUE(w->Button("FnSlave")->isVisible());
    ASSERT_GE(w->Lines().size(), 5u);
    const std::string& text = w->Display().text;
    // Lines() gives start offsets into Display().text; comparing seven characters at each offset
    // checks the record lines come first without depending on the rest of their layout.
    EXPECT_EQ(text.compare(w->Lines()[0], 7, lines[0].substr(0, 7)), 0);
    EXPECT_EQ(text.compare(w->Lines()[1], 7, lines[1].substr(0, 7)), 0);
    // Scrolled down as far as the free text needs: its first line shows.
    size_t first = 0;
    // Finds the row that starts with "first". With five lines in three rows the view must have
    // scrolled, but not past that row.
    while (first < w->Lines().size() && text.compare(w->Lines()[first], 5, "first") != 0)
        ++first;
    ASSERT_LT(first, w->Lines().size());
    EXPECT_GT(w->TopLine(), 0);
    EXPECT_LE(static_cast<size_t>(w->TopLine()), first);

    // Another drug without a note: the two pictures.
    w->ResetData(3);
    // Record 3 has no note of its own.
    EXPECT_TRUE(w->IsEmpty());
    EXPECT_TRUE(w->Picture(1)->isVisible());
    EXPECT_TRUE(w->Picture(2)->isVisible());
    EXPECT_FALSE(w->Button("FnSlave")->isVisible()) << "nothing to follow past";
    EXPECT_TRUE(w->Following()) << "hidden, it still follows";
    // Each shows its picture: drawn, not a blank square.
    for (int which : {1, 2}) {
        const QImage image = w->Picture(which)->pixmap().toImage();
        ASSERT_FALSE(image.isNull()) << which;
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                colours.insert(image.pixel(x, y));
        // At least three distinct colours rules out an empty pixmap filled with one or two
        // colours.
        EXPECT_GE(colours.size(), 3) << which;
    }
    w->close();
}

// The scroll bar shows only while the note is longer than the window: a
// note that fits has nothing to scroll, by the bar or by the wheel.
TEST_F(NotesViewerTest, TheScrollBarShowsOnlyWhenTheNoteDoesNotFit)
{
    TProhlizec* w = OpenRows(1, 8);
    const auto* bar = w->findChild<QScrollBar*>("ScrollBar1");
    ASSERT_NE(bar, nullptr);
    // One wheel notch downward (delta -120) with no scroll phase.
    const auto wheelDown = [w] {
        QWheelEvent e(QPointF(40, 40), QPointF(w->mapToGlobal(QPoint(40, 40))), QPoint(0, 0), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    };
    // The note has five lines.
    struct Step {
        int rows;
        bool shown;
    } steps[] = {{8, false}, {5, false}, {3, true}, {8, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.rows);
        w->resize(520, RowsHeight(*w, s.rows));
        QApplication::processEvents();
        EXPECT_EQ(bar->isVisible(), s.shown);
        if (!s.shown) {
            // Only when the bar is hidden: a notch must leave the top at 0, which after the
            // three-row step also covers any offset left from it.
            wheelDown();
            EXPECT_EQ(w->TopLine(), 0);
        }
    }
    w->close();
}

TEST_F(NotesViewerTest, DraggingSelectsWholeLinesAndCopiesThemAsRtf)
{
    TProhlizec* w = OpenRows(1, 3); // scrolled to the free text
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(40, 1));
    // The press at y = 1 and the release at 2 × LineHeight − 1 span visible rows 0 and 1, which
    // are free-text rows because the view has scrolled.
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(40, w->LineHeight() * 2 - 1));
    ASSERT_TRUE(w->HasSelection());
    w->Schrankuj();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    // Accepts the RTF under either MIME name, trying text/rtf first.
    const QByteArray rtf = mime->data(QStringLiteral("text/rtf")).isEmpty()
                               ? mime->data(QStringLiteral("application/rtf"))
                               : mime->data(QStringLiteral("text/rtf"));
    EXPECT_TRUE(rtf.contains("first free line")) << rtf.toStdString();
    // The first record line lies above the selected rows, so its text must not be copied.
    EXPECT_FALSE(rtf.contains(QByteArray::fromStdString(lines[0].substr(0, 7))));
    w->close();
}

// A touchpad's parts of a wheel notch add up to whole steps of the wheel;
// the selected lines take the system's scroll-bar colour, the others the
// program's background.
TEST_F(NotesViewerTest, TouchpadStepsScrollAndTheSelectionTakesTheScrollBarColour)
{
    // One record line, then 30 lines each followed by an empty one: 61 lines, far more than a 120
    // px window shows.
    std::string longNote = "01" + lines[2] + "\r\n";
    for (int i = 1; i <= 30; ++i)
        longNote += "line " + std::to_string(i) + "\r\n\r\n";
    ASSERT_EQ(WriteNotesSet(base, {{longNote, {3}}}, records), 0);
    TProhlizec* w = Open(3, 120);
    const auto wheel = [w](int angle) {
        QWheelEvent e(QPointF(40, 40), QPointF(w->mapToGlobal(QPoint(40, 40))), QPoint(0, 0),
                      QPoint(0, angle), Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
        QApplication::sendEvent(w, &e);
    };
    // Twenty notches up is more than enough to reach the top from wherever the view opened.
    wheel(120 * 20); // to the top
    ASSERT_EQ(w->TopLine(), 0);
    struct Step {
        int angle;
        int top; // the top line after it
    } steps[] = {
        {-40, 0},  {-40, 0}, {-40, 3}, // a notch in three parts: one wheel step, three lines
        {-100, 3}, {-20, 6},           // the rest carries over
        {-120, 9}, {60, 9},  {60, 6},  // and back up
    };
    // Parts accumulate until they reach 120: −40 three times makes one step of three lines (0 to
    // 3); −100 stays pending, −20 completes it (6); −120 gives 9; two +60 halves together move
    // back to 6.
    for (const Step& s : steps) {
        wheel(s.angle);
        EXPECT_EQ(w->TopLine(), s.top) << s.angle;
    }

    // Rows 0 and 1 selected; row 2 not.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(40, 1));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(40, w->LineHeight() * 2 - 1));
    ASSERT_TRUE(w->HasSelection());
    // grab renders the window; x = 1 at the middle of each row samples its background, below the
    // text.
    const QImage shot = w->grab().toImage();
    const int h = w->LineHeight();
    EXPECT_EQ(shot.pixelColor(1, h / 2), ToQColor(SysColour::ScrollBar));
    EXPECT_EQ(shot.pixelColor(1, h + h / 2), ToQColor(SysColour::ScrollBar));
    // Row 2 is outside the selection, so it keeps the program's background.
    EXPECT_EQ(shot.pixelColor(1, 2 * h + h / 2), ProgramColour(0));
    w->close();
}

TEST_F(NotesViewerTest, AnEditIsSavedUnderItsLockWhichGoesAfterwards)
{
    TProhlizec* w = Open(1);
    // The first click starts the edit and creates the .SMF lock beside the notes set.
    w->Button("FnEdit")->click();
    ASSERT_TRUE(w->Editing());
    EXPECT_TRUE(FileExists(base + ".SMF"));
    QPlainTextEdit* memo = w->Editor();
    EXPECT_TRUE(memo->toPlainText().startsWith(QStringLiteral("01")));
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, QStringLiteral(" and more"));
    // The second click saves and removes the lock; the saved text must then show the typed words
    // appended to the last line.
    w->Button("FnEdit")->click();
    EXPECT_FALSE(w->Editing());
    EXPECT_FALSE(FileExists(base + ".SMF"));
    EXPECT_NE(w->Display().text.find("after a break and more"), std::string::npos);
    // A plain save shows no box.
    EXPECT_TRUE(boxes.Requests().empty());

    // Cancel drops the change.
    w->Button("FnEdit")->click();
    QTest::keyClicks(w->Editor(), QStringLiteral("lost"));
    // FnCancel leaves the edit without saving and also removes the lock.
    w->Button("FnCancel")->click();
    EXPECT_EQ(w->Display().text.find("lost"), std::string::npos);
    EXPECT_FALSE(FileExists(base + ".SMF"));
    w->close();
}

TEST_F(NotesViewerTest, ASaveLeavesTheListsTheirNoteMarks)
{
    // The hooks returned here are kept in old and restored at the end, so later tests see the
    // original folder and name.
    UserFileHooks hooks = SetUserFileHooks({});
    const UserFileHooks old = hooks;
    // Points the user-file hooks at the temporary set, so note marks are read from it.
    hooks.notesFolder = [this] { return dir.path().toStdString() + "/"; };
    hooks.notesName = [] { return std::string("NOTES"); };
    SetUserFileHooks(hooks);
    RequestNoteMarksReload();
    // The reload is requested first so that LoadNoteMarks reads the temporary set rather than
    // marks already loaded.
    LoadNoteMarks();
    ASSERT_TRUE(NoteMarksHas(*NoteMarksSnapshot(), 1));

    TProhlizec* w = Open(3);
    w->Button("FnEdit")->click(); // a new note, confirmed with Yes
    ASSERT_TRUE(w->Editing());
    w->Editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(w->Editor(), QStringLiteral(" marked"));
    w->Button("FnEdit")->click();
    ASSERT_FALSE(w->Editing());
    EXPECT_TRUE(NotesEnabled());
    EXPECT_TRUE(NoteMarksOn());
    // After the save, records 1 and 2 keep their marks and record 3, newly noted, gains one.
    for (int32_t r : {1, 2, 3})
        EXPECT_TRUE(NoteMarksHas(*NoteMarksSnapshot(), r)) << r;
    w->close();
    SetUserFileHooks(old);
    // Reloads under the restored hooks so no marks from the temporary set outlive the test.
    RequestNoteMarksReload();
    LoadNoteMarks();
}

TEST_F(NotesViewerTest, ANewNoteStartsWithTheRecordLine)
{
    TProhlizec* w = Open(3);
    // For a record with no note, the edit first asks whether to create one; No must also leave the
    // button unchecked.
    boxes.SetAnswer(MessageAnswer::No);
    w->Button("FnEdit")->click();
    EXPECT_FALSE(w->Editing()) << "No gives the new note up";
    EXPECT_FALSE(w->Button("FnEdit")->isChecked());
    boxes.SetAnswer(MessageAnswer::Yes);
    w->Button("FnEdit")->click();
    // One box per click, and the second asks Yes or No.
    ASSERT_EQ(boxes.Requests().size(), 2u);
    EXPECT_EQ(boxes.Requests()[1].buttons, MessageButtons::YesNo);
    ASSERT_TRUE(w->Editing());
    // The new note starts as "01" followed by record 3's line.
    EXPECT_EQ(w->Editor()->toPlainText(), KamToQString("01" + lines[2]));
    w->Editor()->moveCursor(QTextCursor::End);
    QTest::keyClick(w->Editor(), Qt::Key_Return);
    QTest::keyClicks(w->Editor(), QStringLiteral("new note"));
    w->Button("FnEdit")->click();
    EXPECT_FALSE(w->IsEmpty());
    const std::string pnt = Read(base + ".PNT");
    // Reads bytes 6 and 7 of the .PNT file as a little-endian 16-bit value and requires it to
    // differ from 0xFFFF after the save.
    EXPECT_NE(static_cast<unsigned char>(pnt[6]) | static_cast<unsigned char>(pnt[7]) << 8, 0xFFFF);
    w->close();
}

TEST_F(NotesViewerTest, AForeignLockIsWarnedAboutAndNeverRemoved)
{
    // A lock with other contents already exists before the window opens.
    ASSERT_EQ(WriteFileAtomic(base + ".SMF", "theirs"), 0);
    TProhlizec* w = Open(1);
    boxes.SetAnswer(MessageAnswer::Ok); // gives up
    w->Button("FnEdit")->click();
    EXPECT_FALSE(w->Editing());
    boxes.SetAnswer(MessageAnswer::Cancel); // goes on
    w->Button("FnEdit")->click();
    EXPECT_TRUE(w->Editing());
    w->Button("FnCancel")->click();
    w->close();
    QApplication::processEvents();
    // After cancel and close, the lock still holds "theirs": the window does not remove a lock it
    // did not create.
    EXPECT_EQ(Read(base + ".SMF"), "theirs");
    // Exactly one warning per click.
    EXPECT_EQ(boxes.Requests().size(), 2u);
}

// A save journal that does not fit the notes files is set aside as ".NJX":
// the box says that file is damaged, not that something cannot be saved, at
// the edit's start and at its save alike.
TEST_F(NotesViewerTest, AJournalSetAsideIsReportedAsADamagedFile)
{
    // The expected box is the program's FileBad text followed by the set-aside path.
    const QString damaged = ProgramDisplayText("Chyby", "FileBad") + QString::fromStdString(base + ".NJX");
    for (const bool atSave : {false, true}) {
        SCOPED_TRACE(atSave ? "at the save" : "at the edit's start");
        const size_t shown = boxes.Requests().size();
        TProhlizec* w = Open(1);
        if (!atSave)
            ASSERT_EQ(WriteFileAtomic(base + ".NJ$", "NJ2 garbage\r\n"), 0);
        w->Button("FnEdit")->click();
        if (atSave) {
            ASSERT_TRUE(w->Editing());
            QTest::keyClicks(w->Editor(), QStringLiteral("x"));
            ASSERT_EQ(WriteFileAtomic(base + ".NJ$", "NJ2 garbage\r\n"), 0);
            w->Button("FnEdit")->click();
        }
        // Each round shows exactly one new box.
        ASSERT_EQ(boxes.Requests().size(), shown + 1);
        EXPECT_EQ(boxes.Requests().back().text.toStdString(), damaged.toStdString());
        // The set-aside file keeps the journal's bytes unchanged.
        EXPECT_EQ(Read(base + ".NJX"), "NJ2 garbage\r\n");
        if (atSave)
            w->Button("FnCancel")->click();
        w->close();
        QApplication::processEvents();
        // ASSERT_TRUE also proves the .NJX existed; removing it gives the second round a clean
        // start.
        ASSERT_TRUE(QFile::remove(QString::fromStdString(base + ".NJX")));
    }
}

TEST_F(NotesViewerTest, AFolderThatTakesNoFileRefusesTheEdit)
{
    TProhlizec* w = Open(1);
    test_support::FailingFileSystem fs;
    // The failing file system refuses file creation, so the edit cannot create its file.
    fs.failAt = test_support::FailingFileSystem::Step::Create;
    w->SetFileSystem(&fs);
    w->Button("FnEdit")->click();
    EXPECT_FALSE(w->Editing());
    ASSERT_EQ(boxes.Requests().size(), 1u);
    // The box names the notes set's .PNT file, and no lock is left behind.
    EXPECT_TRUE(boxes.Requests()[0].text.contains(QStringLiteral("NOTES.PNT")));
    EXPECT_FALSE(FileExists(base + ".SMF"));
    w->close();
}

// A save the disk refuses names the file and why, in the program's words,
// never the system's English; the edit stays open for another try.
TEST_F(NotesViewerTest, AFailedSaveSaysWhyInTheProgramsWords)
{
    for (const int err : {ENOSPC, EPROTO}) {
        SCOPED_TRACE(SystemErrorName(err));
        const size_t shown = boxes.Requests().size();
        TProhlizec* w = Open(1);
        w->Button("FnEdit")->click();
        ASSERT_TRUE(w->Editing());
        QTest::keyClicks(w->Editor(), QStringLiteral("x"));
        // Installed only after the edit has started, so the lock is taken on the real disk and
        // only the save meets the failure.
        test_support::FailingFileSystem fs;
        fs.failCall = 1;
        fs.error = err;
        w->SetFileSystem(&fs);
        w->Button("FnEdit")->click();
        EXPECT_TRUE(w->Editing());
        ASSERT_EQ(boxes.Requests().size(), shown + 1);
        const QString text = boxes.Requests().back().text;
        // The message starts with the program's FileSave text and gives the reason through
        // SystemReasonText, not the system's own error text.
        EXPECT_TRUE(text.startsWith(ProgramDisplayText("Chyby", "FileSave"))) << text.toStdString();
        EXPECT_TRUE(text.contains(KamToQString(SystemReasonText(err)))) << text.toStdString();
        EXPECT_FALSE(text.contains(QString::fromStdString(SystemErrorText(err)))) << text.toStdString();
        // fs is a local of this iteration, so the window must stop using it before cancel, and the
        // cleanup runs on the real disk.
        w->SetFileSystem(nullptr);
        w->Button("FnCancel")->click();
        w->close();
        QApplication::processEvents();
    }
}

TEST_F(NotesViewerTest, ClosingWithChangesAsksAndADetachKeepsTheEditor)
{
    TProhlizec* w = Open(1);
    w->Button("FnEdit")->click();
    QTest::keyClicks(w->Editor(), QStringLiteral("x"));
    // The master goes away: the window detaches instead of closing.
    w->ResetData(-1);
    EXPECT_TRUE(w->Editing());
    boxes.SetAnswer(MessageAnswer::Cancel); // stay
    // With unsaved changes, closing asks; Cancel keeps the window open and close returns false.
    EXPECT_FALSE(w->close());
    boxes.SetAnswer(MessageAnswer::No); // discard
    // No discards the change, close succeeds, and the lock is removed.
    EXPECT_TRUE(w->close());
    QApplication::processEvents();
    EXPECT_FALSE(FileExists(base + ".SMF"));
}

} // namespace
