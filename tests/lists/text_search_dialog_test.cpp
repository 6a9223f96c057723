/*
 * Drives the text search dialog TTextSet with Qt Test key and mouse events against the demo data
 * set. The tests check how Enter moves through the word memo, that OK first starts a scan and then
 * accepts, that Cancel stops a running scan, and how the document-family radio buttons and the
 * filter button behave. The fixture switches the data directory and UI text table for each test,
 * and its destructor restores the previous directory and TextTarget. Tests that touch a stored
 * paragraph selection save the old slot first, write it back at the end and reload the paragraph
 * lists.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "datastore/db_table.h"
#include "datastore/kamenici.h"
#include "datastore/paragraph_codes.h"
#include "datastore/text_table.h"
#include "frame/config/config_file.h"
#include "frame/config/stored_paragraphs.h"
#include "lists/dialogs/paragraph_chooser.h"
#include "lists/dialogs/text_search_dialog.h"
#include "lists/toolkit/nul_edit.h"
#include "platform/message_sink.h"
#include "tests/lists/lists_test_support.h"
#include "tests/support/bytes.h"
#include "tests/support/text_tables.h"

namespace {

// Members are initialized in declaration order, so oldData and oldTarget capture the settings
// before the constructor body points the data directory at the demo set.
struct TextSearchDialog : liststest::WithApp, ::testing::Test {
    dftest::ScopedUiTexts texts{dftest::ProgramTable("ces")};
    RecordingMessageSink sink;
    ScopedMessageSink scopedSink{&sink};
    std::string oldData = DataDir();
    int32_t oldTarget = Config().Read([](const ConfigValues& v) { return v.TextTarget; });

    TextSearchDialog() { SetDataDir(QEVW_DEMO_DATA_DIR "/"); }
    ~TextSearchDialog() override
    {
        SetDataDir(oldData);
        Config().Update([this](ConfigValues& v) { v.TextTarget = oldTarget; });
    }

    // Finds a descendant by object name. EXPECT_NE is non-fatal, so a missing child is reported
    // with its name but the test goes on and receives null.
    template <class T>
    static T* Child(QWidget& w, const char* name)
    {
        T* c = w.findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    // Sends the text one character at a time so every keystroke passes through the memo's own key
    // handling. Newlines become real Return presses rather than inserted text, which is what
    // exercises the dialog's Enter rules.
    static void Type(TTextSet& d, const QString& text)
    {
        QPlainTextEdit* memo = Child<QPlainTextEdit>(d, "Slova");
        memo->setFocus();
        for (QChar c : text) {
            if (c == '\n')
                QTest::keyClick(memo, Qt::Key_Return);
            else
                QTest::keyClicks(memo, QString(c));
        }
    }

    // Polls Searching() every 10 ms for at most 500 rounds, about five seconds of processed
    // events. It then fails fatally if the scan is still running; qWait keeps the event loop
    // turning so the scan can finish.
    static void WaitForScan(TTextSet& d)
    {
        for (int i = 0; i < 500 && d.Searching(); ++i)
            QTest::qWait(10);
        ASSERT_FALSE(d.Searching());
    }
};

} // namespace

TEST_F(TextSearchDialog, EnterKeepsWordsApartMovesOnToOkAndPressesIt)
{
    TextSearchResult out;
    TTextSet d(false, &out);
    d.show();
    QPlainTextEdit* memo = Child<QPlainTextEdit>(d, "Slova");
    Type(d, "amoxicilin\n");
    EXPECT_EQ(memo->toPlainText(), "amoxicilin\n");
    // A line of one character is removed by the next Enter, which goes no further.
    Type(d, "x\n");
    EXPECT_EQ(memo->toPlainText(), "amoxicilin\n");
    // Enter twice ends the words.
    Type(d, "voda\n\n");
    EXPECT_EQ(memo->toPlainText(), "amoxicilin\nvoda\n");
    EXPECT_EQ(d.focusWidget(), Child<QPushButton>(d, "OKBtn"));
    // Five lines: the Enter after the fifth goes to OK at once.
    memo->setPlainText("aa\nbb\ncc\ndd\nee");
    // Return is pressed with the cursor after the last line, as if the fifth line had just been
    // typed.
    memo->moveCursor(QTextCursor::End);
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(memo->toPlainText(), "aa\nbb\ncc\ndd\nee");
    EXPECT_EQ(d.focusWidget(), Child<QPushButton>(d, "OKBtn"));
    // Characters the data cannot hold are refused, typed or pasted.
    memo->setPlainText(QString::fromUtf8("čaj\xE2\x98\x83"));
    EXPECT_EQ(memo->toPlainText(), QString::fromUtf8("čaj"));

    // The keyboard road goes on: Enter on the focused OK searches, and once
    // the scan has ended Enter on OK again returns what it found.
    memo->setPlainText("amoxicilin");
    memo->moveCursor(QTextCursor::End);
    memo->setFocus();
    // The first Return ends the line and the second ends the words, moving focus to OK as in the
    // double-Enter case above.
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClick(memo, Qt::Key_Return);
    ASSERT_EQ(d.focusWidget(), Child<QPushButton>(d, "OKBtn"));
    QTest::keyClick(d.focusWidget(), Qt::Key_Return);
    // The first OK starts the scan and expands the dialog instead of accepting.
    EXPECT_TRUE(d.Expanded());
    // While it scans, Enter reaches no button (Cancel would drop the search).
    EXPECT_NE(d.focusWidget(), Child<QPushButton>(d, "CancelBtn"));
    WaitForScan(d);
    ASSERT_EQ(d.focusWidget(), Child<QPushButton>(d, "OKBtn"));
    QTest::keyClick(d.focusWidget(), Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Only one word was typed, so only one word is counted.
    EXPECT_EQ(out.words.count, 1);
    EXPECT_FALSE(out.entries.empty());
}

TEST_F(TextSearchDialog, FirstOkSearchesSecondOkReturnsTheRecords)
{
    TextSearchResult out;
    TTextSet d(false, &out);
    // Three workers here, against one in the Cancel test.
    d.SetWorkers(3);
    d.show();
    liststest::SaveShot(d.grab().toImage(), "text_set_small.png");
    // The results panel Vysledky stays hidden until the first OK.
    EXPECT_FALSE(Child<QWidget>(d, "Vysledky")->isVisible());
    Type(d, "amoxicilin\ntableta");
    QTest::mouseClick(Child<QPushButton>(d, "OKBtn"), Qt::LeftButton);
    EXPECT_TRUE(d.Expanded());
    WaitForScan(d);
    // Poc holds one count line per word, so two words give two lines. Each line is digits padded
    // with leading spaces and followed by x; "   0x" would mean no hit for amoxicilin.
    const QStringList counts = Child<QPlainTextEdit>(d, "Poc")->toPlainText().split('\n');
    ASSERT_EQ(counts.size(), 2);
    const QRegularExpression count("^ *[0-9]{1,}x$");
    EXPECT_TRUE(count.match(counts[0]).hasMatch()) << counts[0].toStdString();
    EXPECT_NE(counts[0], "   0x");
    EXPECT_FALSE(Child<QPlainTextEdit>(d, "Ukazky")->toPlainText().trimmed().isEmpty());
    EXPECT_EQ(Child<QProgressBar>(d, "Progres")->value(), 100);
    EXPECT_TRUE(Child<QPushButton>(d, "OKBtn")->isVisible());
    liststest::SaveShot(d.grab().toImage(), "text_set_found.png");

    QTest::mouseClick(Child<QPushButton>(d, "OKBtn"), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(out.words.count, 2);
    EXPECT_EQ(out.letter, 'k');
    ASSERT_FALSE(out.entries.empty());
    // Each returned entry must carry at least one matched word, as read through
    // text_search::ResultWords.
    for (uint32_t e : out.entries)
        EXPECT_NE(text_search::ResultWords(e), 0);
    // Accepting this search leaves the stored TextTarget at 0.
    EXPECT_EQ(Config().Read([](const ConfigValues& v) { return v.TextTarget; }), 0);
}

TEST_F(TextSearchDialog, CancelStopsTheScanThenClosesWithoutResult)
{
    TextSearchResult out;
    TTextSet d(false, &out);
    d.SetWorkers(1);
    d.show();
    // With one worker, Cancel is clicked straight after OK and acts on the scan rather than
    // closing the dialog.
    Type(d, "a");
    QTest::mouseClick(Child<QPushButton>(d, "OKBtn"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(d, "CancelBtn"), Qt::LeftButton);
    // Stopped, still open, OK offered for what was found.
    EXPECT_FALSE(d.Searching());
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(Child<QPushButton>(d, "OKBtn")->isVisible());
    // Escape on the stopped dialog rejects it, so nothing reaches out.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_TRUE(out.entries.empty());

    // Stopped, then confirmed: what was found is handed over.
    TTextSet kept(false, &out);
    kept.SetWorkers(1);
    kept.show();
    Type(kept, "a");
    QTest::mouseClick(Child<QPushButton>(kept, "OKBtn"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(kept, "CancelBtn"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(kept, "OKBtn"), Qt::LeftButton);
    EXPECT_EQ(kept.result(), QDialog::Accepted);
    EXPECT_EQ(out.words.count, 1);
    // The stored word carries a trailing space: "a" is kept as "a ".
    EXPECT_EQ(out.words.word[0], "a ");
}

TEST_F(TextSearchDialog, DocumentFamiliesAndTheFilterButton)
{
    // TextTarget 2 opens the dialog on family 'L', where FiltrBtn is disabled; switching to KdeS
    // gives 'S' and enables it.
    Config().Update([](ConfigValues& v) { v.TextTarget = 2; });
    {
        TTextSet d(false, nullptr);
        d.show();
        EXPECT_EQ(d.Letter(), 'L');
        EXPECT_TRUE(Child<QRadioButton>(d, "KdeL")->isChecked());
        EXPECT_FALSE(Child<QToolButton>(d, "FiltrBtn")->isEnabled());
        Child<QRadioButton>(d, "KdeS")->click();
        EXPECT_EQ(d.Letter(), 'S');
        EXPECT_TRUE(Child<QToolButton>(d, "FiltrBtn")->isEnabled());
    }
    {
        // With true as the first argument, the letter is 'r', KdeC is shown but disabled, and KdeA
        // and KdeS are hidden.
        TTextSet goods(true, nullptr);
        goods.show();
        EXPECT_EQ(goods.Letter(), 'r');
        EXPECT_TRUE(Child<QRadioButton>(goods, "KdeC")->isVisible());
        EXPECT_FALSE(Child<QRadioButton>(goods, "KdeC")->isEnabled());
        EXPECT_FALSE(Child<QRadioButton>(goods, "KdeA")->isVisible());
        EXPECT_FALSE(Child<QRadioButton>(goods, "KdeS")->isVisible());
    }
    // The button pressed runs the chooser for the letter in use.
    std::vector<char> asked;
    // Replaces the chooser with a recorder that accepts at once. The previous one is kept in old
    // and put back after the dialog is destroyed.
    TextSearchChooser old = SetTextSearchChooser([&](char letter) {
        asked.push_back(letter);
        return true;
    });
    {
        TTextSet d(false, nullptr);
        d.show();
        // After KdeA is chosen, the button asks the chooser with 'E', as the final check expects.
        Child<QRadioButton>(d, "KdeA")->click();
        QTest::mouseClick(Child<QToolButton>(d, "FiltrBtn"), Qt::LeftButton);
    }
    SetTextSearchChooser(old);
    EXPECT_EQ(asked, std::vector<char>{'E'});
}

TEST_F(TextSearchDialog, AFilterSwitchedOffStaysOffAndKept)
{
    TextTablePtr dataTexts;
    // The kalvo.ces table serves as DataTexts for this test's scope, and the paragraph lists are
    // reloaded after the swap.
    ASSERT_GE(LoadTextTable(dataTexts, QEVW_DEMO_DATA_DIR "/kalvo.ces"), TextTableResult::FirstSuccess);
    test_support::ScopedTextTable scopedData(DataTexts, dataTexts);
    LoadParagraphLists();
    const std::string oldSlot = StoredParagraphSelection(kParagraphFilterMode, 'S');
    Config().Update([](ConfigValues& v) { v.TextTarget = 3; });
    // The selection is stored before the dialog is built, so the dialog reads it on construction
    // and opens with FiltrBtn checked and bold.
    StoreParagraphSelection(kParagraphFilterMode, 'S', "\x45");
    {
        TTextSet d(false, nullptr);
        d.show();
        QToolButton* button = Child<QToolButton>(d, "FiltrBtn");
        ASSERT_TRUE(button->isChecked()); // section 4.5 chosen
        EXPECT_TRUE(button->font().bold());
        liststest::SaveShot(d.grab().toImage(), "text_set_filter.png");
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(button->isChecked());
        EXPECT_FALSE(button->font().bold());
    }
    // Switching the filter off does not clear the slot. It appends a trailing 0xFF byte to the
    // stored choice, and a new dialog reads that back as off.
    EXPECT_EQ(StoredParagraphSelection(kParagraphFilterMode, 'S'), "\x45\xFF");
    {
        TTextSet d(false, nullptr);
        // The button state is set at construction, so the dialog need not be shown.
        EXPECT_FALSE(Child<QToolButton>(d, "FiltrBtn")->isChecked());
    }
    StoreParagraphSelection(kParagraphFilterMode, 'S', oldSlot);
    LoadParagraphLists();
}

TEST_F(TextSearchDialog, TheFilterButtonRunsTheChooserIntoTheSearchSlot)
{
    TextTablePtr dataTexts;
    ASSERT_GE(LoadTextTable(dataTexts, QEVW_DEMO_DATA_DIR "/kalvo.ces"), TextTableResult::FirstSuccess);
    test_support::ScopedTextTable scopedData(DataTexts, dataTexts);
    LoadParagraphLists();
    const std::string oldSlot = StoredParagraphSelection(kParagraphFilterMode, 'S');
    // An empty slot makes the button start unchecked.
    StoreParagraphSelection(kParagraphFilterMode, 'S', "");
    Config().Update([](ConfigValues& v) { v.TextTarget = 3; });
    // The chooser the program installs at start-up.
    TextSearchChooser old = SetTextSearchChooser({});
    InstallTextSearchChooser();

    // Runs `act` on the chooser once it is open; false when none opened.
    auto withChooser = [](std::function<void(TVybOdst&)> act) {
        auto seen = std::make_shared<bool>(false);
        QTimer::singleShot(0, [seen, act] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* chooser = dynamic_cast<TVybOdst*>(w); chooser && chooser->isVisible()) {
                    *seen = true;
                    act(*chooser);
                    if (chooser->isVisible())
                        chooser->reject(); // never leave the test waiting
                }
        });
        return seen;
    };

    TTextSet d(false, nullptr);
    d.show();
    QToolButton* button = Child<QToolButton>(d, "FiltrBtn");
    ASSERT_FALSE(button->isChecked());

    // Escape: the chooser closes, nothing is stored, the button stays up.
    bool closedByEscape = false;
    auto seen = withChooser([&](TVybOdst& chooser) {
        // The chooser must open on kind 'S' in filter mode, which is the same slot the dialog
        // reads.
        EXPECT_EQ(chooser.Model().Kind(), 'S');
        EXPECT_EQ(chooser.Model().Mode(), kParagraphFilterMode);
        // Keys go to chooser.kbd, the widget that takes the chooser's keyboard input in these
        // steps.
        QTest::keyClick(chooser.kbd, Qt::Key_Escape);
        closedByEscape = !chooser.isVisible();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(*seen);
    EXPECT_TRUE(closedByEscape);
    EXPECT_EQ(StoredParagraphSelection(kParagraphFilterMode, 'S'), "");
    EXPECT_FALSE(button->isChecked());

    // Section 4 excluded and confirmed: the choice is the search's filter.
    std::string chosen;
    seen = withChooser([&](TVybOdst& chooser) {
        const ParagraphChooserModel& m = chooser.Model();
        auto onGroup4 = [&m] {
            // A Current() below zero means no entry is current, so the index is only used when it
            // is not negative.
            return m.Current() >= 0 && m.Entries()[static_cast<size_t>(m.Current())].code == 0x40;
        };
        // Moves down at most 20 entries; the fatal assert stops this callback if group 0x40 is
        // never reached.
        for (int i = 0; i < 20 && !onGroup4(); ++i)
            QTest::keyClick(chooser.kbd, Qt::Key_Down);
        ASSERT_TRUE(onGroup4());
        QTest::keyClicks(chooser.kbd, "?");
        // The selection is read before OK so it can later be compared with what the slot holds.
        chosen = m.Selection();
        chooser.bOK->click();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(*seen);
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(StoredParagraphSelection(kParagraphFilterMode, 'S'), chosen);
    // EncodeParagraphSet turns the stored selection into the filter bytes for kind 'S'. The
    // tooltip must be the readable text of those same bytes.
    const std::string filter = EncodeParagraphSet(chosen, 'S');
    EXPECT_EQ(filter, test_support::Bytes({0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4C, '-'}));
    EXPECT_TRUE(button->isChecked());
    EXPECT_TRUE(button->font().bold());
    EXPECT_EQ(button->toolTip(), KamToQString(ParagraphSetText(filter, 'S')));

    SetTextSearchChooser(old);
    StoreParagraphSelection(kParagraphFilterMode, 'S', oldSlot);
    LoadParagraphLists();
}
