// The classification page under the offscreen platform, driven by event
// scripts, with the clipboard, help requests, titles, boxes and the print
// dialog recorded.  The classification is written here by the program's
// writer into a folder of its own; the screenshots use the demo data set.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <vector>

#include "datastore/db_status.h"
#include "datastore/db_table.h"
#include "datastore/kamenici.h"
#include "datastore/text_table.h"
#include "frame/pages/page_events.h"
#include "frame/windows/data_form.h"
#include "pager_fixture.h"
#include "platform/cp1250.h"
#include "platform/file_saver.h"
#include "platform/fs.h"
#include "platform/gui/print_job.h"
#include "platform/gui/recording_canvas.h"
#include "platform/message_sink.h"
#include "tests/support/gui_app.h"
#include "viewers/mkn_page.h"
#include "writers/mkn_writer.h"

namespace {

// Converts a UTF-8 literal to cp1250 and then, in place, to the encoding the classification texts
// are stored in. KamToWin converts back, as used for the titles, and BuildKamTables must have run
// first, which SetUp does.
std::string Kam(const char* utf8)
{
    std::string s;
    EXPECT_TRUE(Utf8ToCp1250(utf8, s)) << utf8;
    WinToKamS(s);
    return s;
}

// Builds an entry taller than any page: a header, three code lines, 150 numbered paragraphs long
// enough to wrap, and a reference to A01 as the very last line. Following that reference means
// scrolling to the end.
std::string LongCholera()
{
    std::string s = "\x12\x0b\x10"
                    "A00 Cholera\x0eSkupina A00-A09\x0e"
                    "A00.1 Cholera eltor\x0e"
                    "A00.9 Cholera NS";
    for (int i = 1; i <= 150; ++i)
        s += "\x0eOdstavec " + std::to_string(i) + " " + Kam("o choleře, dost dlouhý na zalomení");
    return s + "\x0eViz A01";
}

// The small classification written for each test holds a title and the start entry "ZaDTCa". It
// also has two categories, the group stored under "A00A09" but shown as "A00-A09", and a
// morphology entry stored as "814A" that the code "8140/3" reaches.
std::vector<MknSourceEntry> Classification()
{
    return {
        {"MKN10", "\x0eMezinarodni klasifikace nemoci", "title"},
        {"ZaDTCa",
         "\x0eStart\x0e"
         "A00-A09 Infekce\x0eViz A01",
         "start"},
        {"A00", LongCholera(), "a00"},
        {"A01",
         "\x12\x0b\x10"
         "A01 Tyfus\x0eSkupina A00-A09\x0e"
         "A01.0 " +
             Kam("Břišní tyfus"),
         "a01"},
        {"A00A09",
         "\x12\x0a\x10"
         "A00-A09 Skupina\x0e"
         "A00 Cholera\x0e"
         "A01 Tyfus",
         "group"},
        {"814A",
         "\x0e"
         "814 Adenomy\x0e"
         "8140/3 Adenokarcinom NS",
         "m814"},
    };
}

// The search runs on this word list. "choroba" has no code of its own and is shown under the code
// line above it in the hit list.
std::string WordList()
{
    return BuildMknWordList({"MKN-10 Klasifikace", "A00 Cholera", "A00.1 Cholera eltor",
                             "A01 Tyfus a paratyfus", Kam("A01.0 Břišní tyfus"), "choroba"});
}

// Each test gets the offscreen GUI, the program's UI texts, a recording message sink and an empty
// history. It also gets its own data folder holding the classification and word list built here,
// and TearDown puts the texts, sink and folder back.
class MknPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::EnsureGuiApp();
        BuildKamTables();
        previousUi_ = UiTexts.Get();
        // Results at or above FirstSuccess count as loaded.
        ASSERT_GE(LoadTextTable(UiTexts, std::string(QEVW_PROGRAM_DIR) + "/qevw.ces"),
                  TextTableResult::FirstSuccess);
        previousSink_ = SetMessageSink(&boxes);
        previousDataDir_ = DataDir();
        // The history is shared by every page, so it is cleared here and in TearDown to keep one
        // test's visits out of the next.
        MknHistory().Clear();
        // data is a temporary folder removed with the fixture; the trailing separator lets file
        // names be appended directly.
        dataDir = WithTrailingSlash(data.path().toStdString());
        ASSERT_EQ(WriteFileAtomic(dataDir + "mkn.dat", BuildMknFile(Classification())), 0);
        ASSERT_EQ(WriteFileAtomic(dataDir + "mkn.slw", WordList()), 0);
        SetDataDir(dataDir);
    }
    void TearDown() override
    {
        // The page goes first, before the folder, sink and texts it used are replaced.
        page.reset();
        MknHistory().Clear();
        SetDataDir(previousDataDir_);
        SetMessageSink(previousSink_);
        UiTexts.Set(previousUi_);
    }

    // Builds the page on a fresh canvas of the given size, with services that record into the
    // fixture's fields. second selects the second classification, which that test writes as
    // "mkno.dat".
    void Make(bool second = false, int width = 800, int height = 600)
    {
        MknPageServices s;
        SetUpPageCanvas(state, back, width, height);
        s.textFont = state.pageFont;
        s.printFont = state.pageFont;
        s.setClipboardText = [this](const std::string& t) { clipboard.push_back(t); };
        s.requestHelp = [this](const std::string& t) { requested.push_back(t); };
        s.setTitles = [this](const std::string& a, const std::string& c) { titles = a + "|" + c; };
        s.showError = [this](const std::string& t) { errors.push_back(t); };
        // Counts the print dialogs and answers with printAnswer; false acts as a cancelled dialog,
        // after which nothing is printed.
        s.printSetup = [this] {
            ++dialogs;
            return printAnswer;
        };
        page = std::make_unique<TMknWin>(state, back, width, height, second, s);
        page->Build();
        page->Layout();
        page->GoToCode("ZaDTCa"); // the main window's first activation
    }

    // HandleEvent returns PageEvent::Consumed for an event the page handled, which is what most
    // expectations check.
    int32_t Key(int32_t code, uint8_t shift = PageShift::None) { return page->HandleEvent(code, shift); }
    // PageShift::Typed marks a code as typed text, so the same code sent as a key can act
    // differently, as the scrolling test shows.
    int32_t Typed(int32_t code) { return page->HandleEvent(code, PageShift::Typed); }
    void Type(const std::string& text)
    {
        // The cast goes through unsigned char so bytes from 0x80 up arrive as positive codes.
        for (char c : text)
            Typed(static_cast<unsigned char>(c));
    }
    // The page reads the mouse position from the shared state, so it is set before the click is
    // sent.
    int32_t ClickAt(Point p)
    {
        state.mousePoint = p;
        return page->HandleEvent(PageEvent::LeftClick, PageShift::None);
    }
    int32_t Click(int element)
    {
        const Rect& r = page->Element(element).rect;
        return ClickAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    // The pager's canvas is pointed at the screen canvas before the text is located; which selects
    // the occurrence, counting from 1.
    Point PointOn(const std::string& text, int which = 1)
    {
        page->Pager().view.canvas = &back;
        return PointOnText(page->Pager(), text, which);
    }
    // Checks the whole text the pager holds, including parts scrolled out of view.
    bool Shows(const std::string& text) { return page->Pager().view.text.find(text) != std::string::npos; }
    bool Visible(int element) { return page->Element(element).Visible(); }

    QTemporaryDir data;
    std::string dataDir;
    PageState state;
    ImageCanvas back;
    std::unique_ptr<TMknWin> page;
    RecordingMessageSink boxes;
    std::vector<std::string> clipboard;
    std::vector<std::string> requested;
    std::vector<std::string> errors;
    std::string titles;
    int dialogs = 0;
    bool printAnswer = true;

private:
    TextTablePtr previousUi_;
    MessageSink* previousSink_ = nullptr;
    std::string previousDataDir_;
};

TEST_F(MknPage, StartPageSearchAndHitList)
{
    // At start the search field is shown, while the start, back, copy and label elements are not.
    Make();
    EXPECT_EQ(page->CurrentCode(), "ZaDTCa");
    EXPECT_TRUE(Shows("Start"));
    EXPECT_TRUE(Visible(TMknWin::kInput));
    for (int e : {TMknWin::kStart, TMknWin::kBack, TMknWin::kCopy, TMknWin::kLabel})
        EXPECT_FALSE(Visible(e)) << e;
    EXPECT_TRUE(Visible(TMknWin::kHelp));
    // The titles are the main classification's short and long names from the UI texts, joined by
    // "|" in the order the service got them.
    EXPECT_EQ(titles, KamToWin(LookupText(UiTexts, "Mkn", "Zkr10")) + "|" +
                          KamToWin(LookupText(UiTexts, "Mkn", "Tit10")));

    // Two characters: an empty list; the third searches.
    Type("ch");
    // A single zero byte is how the page shows an empty hit list.
    EXPECT_EQ(page->Pager().view.text, std::string(1, '\0'));
    EXPECT_TRUE(page->Pager().view.searchTerms.empty());
    Typed('o');
    EXPECT_TRUE(Shows("\x14\x01\x10"
                      "A00 Cholera"));
    EXPECT_TRUE(Shows("A00.1 Cholera eltor"));
    EXPECT_TRUE(Shows("\x0e"
                      "A01.0: choroba"))
        << "under the code line above it";
    // The terms are the typed word with a capital and with a small first letter, so both forms are
    // marked as hits.
    EXPECT_EQ(page->Pager().view.searchTerms, (std::vector<std::string>{"Cho", "cho"}));
    EXPECT_EQ(page->CurrentCode(), "ZaDTCa");
    // Emptied: the start entry again, without terms.
    for (int i = 0; i < 3; ++i)
        Typed(PageChar::Backspace);
    EXPECT_TRUE(Shows("Start"));
    EXPECT_TRUE(page->Pager().view.searchTerms.empty());
    // Diacritics fold.
    Type("BRISNI");
    // Typed in capitals and without diacritics, the word still finds the entry written with them.
    EXPECT_TRUE(Shows("A01.0 " + Kam("Břišní tyfus")));
}

TEST_F(MknPage, FollowingAndGoingBack)
{
    Make();
    page->GoToCode("A01");
    // Backspace with an empty field and an empty history leaves the entry as it is.
    Typed(PageChar::Backspace);
    EXPECT_EQ(page->CurrentCode(), "A01") << "Back on empty does nothing";
    Typed(PageChar::Escape);

    // From the hit list: Back returns to it.
    Type("tyf");
    ASSERT_EQ(ClickAt(PointOn("A01 Tyfus")), PageEvent::Consumed);
    EXPECT_EQ(page->CurrentCode(), "A01");
    // Leaving the hit list pushes it onto the history, which is why Back later returns to it.
    EXPECT_EQ(MknHistory().Count(), 1);
    EXPECT_FALSE(Visible(TMknWin::kInput));
    EXPECT_TRUE(Visible(TMknWin::kBack));
    // The group, then a category of the group, scrolled.
    ASSERT_EQ(ClickAt(PointOn("A00-A09", 5)), PageEvent::Consumed);
    EXPECT_EQ(page->CurrentCode(), "A00-A09");
    ASSERT_EQ(ClickAt(PointOn("A00 Cholera")), PageEvent::Consumed) << "in a range entry a code moves";
    EXPECT_EQ(page->CurrentCode(), "A00");
    EXPECT_TRUE(page->Label().empty());
    // Far down the entry: Back restores line and row.
    EXPECT_EQ(Key(PageKey::End), PageEvent::Consumed);
    Key(PageKey::Up);
    const int line = page->Pager().Line();
    const int row = page->Pager().Row();
    ASSERT_GT(line, 100);
    ASSERT_EQ(ClickAt(PointOn("Viz A01", 5)), PageEvent::Consumed);
    EXPECT_EQ(page->CurrentCode(), "A01");
    EXPECT_EQ(page->Pager().Line(), 1);
    // Backspace returns to A00 at the saved line and row, not at its top.
    EXPECT_EQ(Typed(PageChar::Backspace), PageEvent::Consumed);
    EXPECT_EQ(page->CurrentCode(), "A00");
    EXPECT_EQ(page->Pager().Line(), line);
    EXPECT_EQ(page->Pager().Row(), row);
    Click(TMknWin::kBack);
    Click(TMknWin::kBack);
    // After the step back, the history holds the hit list, A01 and the group in that order. Two
    // clicks on Back therefore lead through the group to A01, and a third leads to the hit list.
    EXPECT_EQ(page->CurrentCode(), "A01");
    Click(TMknWin::kBack);
    EXPECT_EQ(page->CurrentCode(), "ZaDTCa");
    EXPECT_TRUE(Shows("\x0e\x14\x01\x10"
                      "A01 Tyfus"))
        << "the hit list again";
    EXPECT_TRUE(Visible(TMknWin::kInput));

    // Esc: the start page, empty history, field and terms.
    ClickAt(PointOn("A01 Tyfus"));
    EXPECT_EQ(Typed(PageChar::Escape), PageEvent::Consumed);
    EXPECT_EQ(page->CurrentCode(), "ZaDTCa");
    EXPECT_TRUE(MknHistory().Empty());
    EXPECT_TRUE(page->Typed().empty());
    EXPECT_TRUE(page->Pager().view.searchTerms.empty());
    EXPECT_TRUE(Shows("Start"));
    // A click beside any code is not handled.
    EXPECT_NE(ClickAt({page->Pager().TextRect().right - 20, page->Pager().TextRect().bottom - 10}),
              PageEvent::Consumed);
}

// The word search matches where words start; after following a code from
// its hit list, its terms are coloured as hits only there too, not inside
// other words of the entry.
TEST_F(MknPage, SearchTermsAreHitsOnlyWhereWordsStart)
{
    // The entry puts "cho" at word starts ("Cholera", "(cholera", "-cholera") and inside words
    // ("Echo", "psychoza"). Only the three at word starts may be painted as hits, so brackets and
    // dashes count as word boundaries.
    ASSERT_EQ(
        WriteFileAtomic(dataDir + "mkn.dat", BuildMknFile({
                                                 {"MKN10", "\x0eMezinarodni klasifikace nemoci", "title"},
                                                 {"ZaDTCa",
                                                  "\x0eStart\x0e"
                                                  "A00 Cholera, infekce a jine nemoci",
                                                  "start"},
                                                 {"A00",
                                                  "\x0e"
                                                  "A00 Cholera\x0e"
                                                  "Echo psychoza (cholera) -cholera",
                                                  "a00"},
                                             })),
        0);
    ASSERT_EQ(WriteFileAtomic(dataDir + "mkn.slw",
                              BuildMknWordList({"MKN-10 Klasifikace", "A00 Cholera", "choroba"})),
              0);
    Make();
    Type("cho");
    ASSERT_EQ(page->Pager().view.searchTerms, (std::vector<std::string>{"Cho", "cho"}));
    ASSERT_EQ(ClickAt(PointOn("A00 Cholera")), PageEvent::Consumed);
    ASSERT_EQ(page->CurrentCode(), "A00");

    // The entry as the page paints it, on a canvas that records its runs.
    RecordingCanvas recording;
    CtrlTextView view = page->Pager().view;
    view.canvas = &recording;
    // The copy is measured at 600 pixels, then painted line by line into a tall rectangle so no
    // line is clipped away.
    MeasureCtrlText(view, 600);
    for (int line = 1; line <= view.lineCount; ++line) {
        Rect r{0, 0, 600, 10000};
        CtrlPaintRequest request{line, 0, 0};
        PaintCtrlText(view, request, {}, r);
    }
    std::vector<std::string> hits;
    std::string drawn;
    // Runs drawn in the hit colour are collected; the whole drawn text goes into the failure
    // message.
    for (const CanvasCall& c : recording.CallsOf(CanvasCall::Kind::TextOut)) {
        drawn += c.text;
        if (c.state.font.colour == view.colours.searchHit)
            hits.push_back(c.text);
    }
    EXPECT_EQ(hits, (std::vector<std::string>{"Cho", "cho", "cho"})) << drawn;
}

TEST_F(MknPage, TakingAndCopyingCodeLines)
{
    Make();
    page->GoToCode("A00");
    // Element 5 disabled, no copy text: the clipboard stays.
    EXPECT_FALSE(page->Element(TMknWin::kCopy).Enabled());
    EXPECT_EQ(Click(TMknWin::kCopy), PageEvent::Consumed);
    EXPECT_EQ(Typed(PageChar::CtrlC), PageEvent::Consumed);
    EXPECT_TRUE(clipboard.empty());

    // Clicking a subcategory line takes its code as the label and its line as the copy text,
    // without leaving the shown entry.
    ASSERT_EQ(ClickAt(PointOn("A00.1", 2)), PageEvent::Consumed);
    EXPECT_EQ(page->CurrentCode(), "A00") << "a subcategory of the shown category is taken";
    EXPECT_EQ(page->Label(), "A00.1");
    EXPECT_EQ(page->CopyText(), "A00.1 Cholera eltor");
    EXPECT_TRUE(page->Element(TMknWin::kCopy).Enabled());
    EXPECT_TRUE(Visible(TMknWin::kLabel));
    EXPECT_EQ(Typed(PageChar::CtrlC), PageEvent::Consumed);
    ASSERT_EQ(clipboard.size(), 1u);
    EXPECT_EQ(clipboard[0], "A00.1 Cholera eltor");
    // The copy button now copies too, adding a second clipboard entry.
    Click(TMknWin::kCopy);
    EXPECT_EQ(clipboard.size(), 2u);
    // GoToCode empties them.
    page->GoToCode("A01");
    EXPECT_TRUE(page->Label().empty());
    EXPECT_TRUE(page->CopyText().empty());
    EXPECT_FALSE(page->Element(TMknWin::kCopy).Enabled());
    // An empty code changes nothing.
    ClickAt(PointOn("A01.0", 2));
    // An empty code is ignored, so the shown entry and the taken label stay.
    page->GoToCode("");
    EXPECT_EQ(page->CurrentCode(), "A01");
    EXPECT_EQ(page->Label(), "A01.0");
}

// The second classification reads "mkno.dat". Its category copy text ends in "; ", a morphology
// code is copied with "M-" in front, and F1 and the help button ask for its own help topic.
TEST_F(MknPage, SecondClassificationAndMorphology)
{
    ASSERT_EQ(WriteFileAtomic(dataDir + "mkno.dat", BuildMknFile(Classification())), 0);
    Make(true);
    page->GoToCode("A01");
    ClickAt(PointOn("A01.0", 2));
    EXPECT_EQ(page->CopyText(), "A01.0 " + Kam("Břišní tyfus") + "; ");
    page->GoToCode("8140/3");
    EXPECT_EQ(page->CurrentCode(), "8140/3");
    EXPECT_TRUE(Shows("814 Adenomy"));
    ClickAt(PointOn("8140/3", 3));
    EXPECT_EQ(page->Label(), "8140/3");
    EXPECT_EQ(page->CopyText(), "M-8140/3 Adenokarcinom NS");
    Typed(PageChar::CtrlC);
    ASSERT_EQ(clipboard.size(), 1u);
    EXPECT_EQ(clipboard[0], "M-8140/3 Adenokarcinom NS");
    Key(PageKey::F1);
    Click(TMknWin::kHelp);
    EXPECT_EQ(requested, (std::vector<std::string>{"MKNPOn", "MKNPOn"}));
}

TEST_F(MknPage, KeysScrollingAndTheThumb)
{
    Make();
    page->GoToCode("A00");
    // Typed characters the page does not use are its own; sent again as keys
    // they would scroll or ask for help.
    for (char c : {'p', '#', '$', '!', '&', '('})
        EXPECT_EQ(Typed(c), PageEvent::Consumed) << c;
    // None of the typed characters scrolled or asked for help.
    EXPECT_EQ(page->Pager().Line(), 1);
    EXPECT_TRUE(requested.empty());
    // F1 and the help button ask for the main classification's help topic.
    EXPECT_EQ(Key(PageKey::F1), PageEvent::Consumed);
    EXPECT_EQ(Click(TMknWin::kHelp), PageEvent::Consumed);
    EXPECT_EQ(requested, (std::vector<std::string>{"MeKlNe", "MeKlNe"}));

    CtrlTextPager& p = page->Pager();
    // At the top, Home has nothing to do and is passed on unhandled, as is the wheel.
    EXPECT_NE(Key(PageKey::Home), PageEvent::Consumed) << "already at the top";
    EXPECT_NE(Key(PageEvent::WheelUp), PageEvent::Consumed);
    EXPECT_EQ(Key(PageKey::End), PageEvent::Consumed);
    // End scrolls to LastPageLine; a second End or Down then has nothing to do.
    EXPECT_EQ(p.Line(), p.LastPageLine());
    EXPECT_NE(Key(PageKey::End), PageEvent::Consumed) << "End at the end";
    EXPECT_NE(Key(PageKey::Down), PageEvent::Consumed);
    const CtrlTextPager::Thumb t = p.ThumbGeometry();
    ASSERT_TRUE(t.shown);
    // At the end, the thumb's bottom edge sits 2 pixels above the bottom arrow.
    EXPECT_EQ(t.top + t.height, p.BarRect().bottom - t.arrow - 2) << "on the bottom arrow";
    // Dragging the thumb down stops at the last scroll line.
    Key(PageKey::Home);
    const CtrlTextPager::Thumb top = p.ThumbGeometry();
    // The press lands 2 pixels inside the thumb, which starts a drag.
    state.mousePoint = {p.BarRect().left + 2, top.top + 2};
    state.mouseButtons = 1;
    EXPECT_EQ(Key(PageEvent::ButtonChange), PageEvent::Consumed);
    // The mouse moves 2000 pixels down, far past the bar. The next Tick applies the drag and
    // clamps it at the last scroll line with row 0.
    state.mousePoint.y += 2000;
    page->Tick();
    EXPECT_EQ(p.Line(), p.LastPageLine());
    EXPECT_EQ(p.Row(), 0);
    state.mouseButtons = 0;
    EXPECT_EQ(Key(PageEvent::ButtonChange), PageEvent::Consumed);
    EXPECT_FALSE(p.Dragging());

    // A short entry: no thumb, grey arrows, nothing to scroll.
    page->GoToCode("A01");
    // A01 fits one page, so there is no thumb and paging down has nothing to do.
    EXPECT_TRUE(p.FitsOnePage());
    EXPECT_FALSE(p.ThumbGeometry().shown);
    EXPECT_NE(Key(PageKey::PageDown), PageEvent::Consumed);
}

TEST_F(MknPage, HistoryKeepsTheNewest255)
{
    Make();
    page->GoToCode("A00");
    // Each entry is shown from its first line, so the points stay on their codes.
    const Point toGroup = PointOn("A00-A09", 1);
    ASSERT_EQ(ClickAt(toGroup), PageEvent::Consumed);
    const Point toCategory = PointOn("A00 Cholera");
    for (int i = 0; i < 128; ++i) {
        ASSERT_EQ(ClickAt(toCategory), PageEvent::Consumed);
        ASSERT_EQ(ClickAt(toGroup), PageEvent::Consumed);
    }
    // After at least 257 pushes (one to reach the group, then 128 round trips) the count stays at
    // kMaxEntries.
    EXPECT_EQ(MknHistory().Count(), TopicHistory::kMaxEntries);
    // The newest stay: the last push was the category.
    Typed(PageChar::Backspace);
    // The newest push was A00, left for the group, so one step back returns to it.
    EXPECT_EQ(page->CurrentCode(), "A00");
}

// Prints into a PDF through a print job swapped in for the test. The page prints one page starting
// at the first shown line, then restores its screen view.
TEST_F(MknPage, PrintsOnePageFromTheFirstShownLine)
{
    QTemporaryDir out;
    const QString pdf = out.path() + "/mkn.pdf";
    auto job = std::make_unique<PrinterPrintJob>();
    job->SetOutputFile(pdf);
    // SetPrintJob returns the job it replaces, which is put back after printing.
    std::unique_ptr<PrintJob> previous = SetPrintJob(std::move(job));
    Make();
    page->GoToCode("A00");
    // Scrolls six lines down, so the first shown line lies below the entry's header.
    for (int i = 0; i < 6; ++i)
        Key(PageKey::Down);
    const int line = page->Pager().Line();
    const int32_t width = page->Pager().view.measuredWidth;
    EXPECT_EQ(Typed(PageChar::CtrlP), PageEvent::Consumed);
    SetPrintJob(std::move(previous));
    EXPECT_EQ(dialogs, 1);
    // The entry survives the dialog, measured for the screen again.
    EXPECT_EQ(page->CurrentCode(), "A00");
    // Printing measures the text for the page, so after the dialog the line, the measured width
    // and the canvas must be those of the screen again.
    EXPECT_EQ(page->Pager().Line(), line);
    EXPECT_EQ(page->Pager().view.measuredWidth, width);
    EXPECT_EQ(page->Pager().view.canvas, &back);

    QProcess info;
    // pdfinfo reports the page count; each external tool gets 20 seconds to finish.
    info.start("pdfinfo", {pdf});
    ASSERT_TRUE(info.waitForFinished(20000));
    const QRegularExpressionMatch m =
        QRegularExpression("Pages:\\s+(\\d+)").match(QString::fromUtf8(info.readAllStandardOutput()));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(1).toInt(), 1);
    QProcess text;
    text.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(20000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    EXPECT_FALSE(words.contains("A00 Cholera")) << "lines above the first shown one are not printed";
    EXPECT_TRUE(words.contains(QString::fromUtf8("o choleře, dost dlouhý"))) << words.toStdString();
    EXPECT_FALSE(words.contains("Odstavec 150 ")) << "one page only";

    // With the dialog answered false nothing is printed, so no file appears.
    printAnswer = false;
    QFile::remove(pdf);
    auto job2 = std::make_unique<PrinterPrintJob>();
    job2->SetOutputFile(pdf);
    previous = SetPrintJob(std::move(job2));
    Typed(PageChar::CtrlP);
    EXPECT_FALSE(QFile::exists(pdf));
    SetPrintJob(std::move(previous));
}

TEST_F(MknPage, MissingAndDamagedFiles)
{
    // Missing: the name of the file, buttons, Esc and F1 still work.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(dataDir + "mkn.dat")));
    // With mkn.dat removed, the page shows the missing file notice and the file's name. The word
    // list is still present, so typing still searches it.
    Make();
    EXPECT_TRUE(page->FileMissing());
    EXPECT_TRUE(Shows(LookupText(UiTexts, "Chyby", "FileNo")));
    EXPECT_TRUE(Shows("mkn.dat"));
    EXPECT_EQ(Typed(PageChar::Escape), PageEvent::Consumed);
    EXPECT_EQ(Key(PageKey::F1), PageEvent::Consumed);
    Type("cho");
    EXPECT_TRUE(Shows("A00 Cholera")) << "the word list still searches";
    page.reset();

    // Damaged files that hold no entry to show: the page says the file is
    // damaged and names it (never that it is missing); the buttons stay.
    {
        // The unary plus turns the captureless lambda into a plain function pointer that silences
        // database error reports while damaged files are opened. The previous hook is swapped back
        // after the loop.
        const TDbErrorHook quiet = +[](const TFileId&, int32_t, uint16_t) {};
        const TDbErrorHook previousHook = DbErrorHook.exchange(quiet);
        const std::string bad = LookupText(UiTexts, "Chyby", "FileBad");
        const std::string missing = LookupText(UiTexts, "Chyby", "FileNo");
        for (const char* name :
             {"mkn_random.dat", "mkn_ten_bytes.dat", "mkn_header_only.dat", "mkn_short_heads.dat"}) {
            SCOPED_TRACE(name);
            std::string damaged;
            ASSERT_EQ(ReadWholeFile(std::string(QEVW_FIXTURES_DIR) + "/broken/" + name, damaged), 0);
            ASSERT_EQ(WriteFileAtomic(dataDir + "mkn.dat", damaged), 0);
            Make();
            EXPECT_FALSE(page->FileMissing());
            // The damaged notice is expected, never the missing one, and it stays after Esc.
            EXPECT_TRUE(Shows(bad)) << page->Pager().view.text;
            EXPECT_FALSE(Shows(missing));
            EXPECT_TRUE(Shows("mkn.dat"));
            EXPECT_EQ(Typed(PageChar::Escape), PageEvent::Consumed);
            EXPECT_TRUE(Shows(bad)) << "also after Esc";
            page.reset();
        }
        DbErrorHook = previousHook;
    }

    // A text longer packed than decoded: the notice, what decoded, the page
    // keeps its history.
    const std::string broken = std::string(QEVW_FIXTURES_DIR) + "/broken/";
    std::string bytes;
    ASSERT_EQ(ReadWholeFile(broken + "mkn_packed_longer.dat", bytes), 0);
    ASSERT_EQ(WriteFileAtomic(dataDir + "mkn.dat", bytes), 0);
    Make();
    // A packed text longer than its decoded form still leaves one entry, and the error service is
    // called once with the length mismatch notice.
    EXPECT_EQ(page->File().Count(), 1);
    EXPECT_EQ(errors, (std::vector<std::string>{"Interni chyba dat: Nesouhlas delky"}));
    page.reset();

    // Damaged word lists: what can be found, no crash.
    for (const char* name : {"mkn_words_empty.slw", "mkn_words_no_lf.slw", "mkn_words_nul.slw"}) {
        // Each damaged word list is paired with a sound classification in a fresh folder.
        ASSERT_EQ(ReadWholeFile(broken + name, bytes), 0);
        QTemporaryDir other;
        const std::string dir = WithTrailingSlash(other.path().toStdString());
        ASSERT_EQ(WriteFileAtomic(dir + "mkn.dat", BuildMknFile(Classification())), 0);
        ASSERT_EQ(WriteFileAtomic(dir + "mkn.slw", bytes), 0);
        // TearDown restores the folder saved in SetUp, so this switch does not outlast the test.
        SetDataDir(dir);
        Make();
        Type("cholera");
        // Whatever the search finds, the hit list still ends in the zero byte.
        EXPECT_EQ(page->Pager().view.text.back(), '\0') << name;
        // The page is released before the temporary folder goes out of scope at the end of the
        // iteration.
        page.reset();
    }
}

// The screenshots of the page on the demo data set.
TEST_F(MknPage, DemoScreenshots)
{
    // The screenshots read the demo data set and are saved as PNG files under the build tree.
    SetDataDir(WithTrailingSlash(QEVW_DEMO_DATA_DIR));
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(QEVW_BINARY_DIR) / "screenshots";
    fs::create_directories(dir);
    const auto shot = [&](const char* name) {
        // The page is painted into the screen canvas before its image is saved.
        page->Paint();
        EXPECT_TRUE(back.Image().save(QString::fromStdString((dir / name).string())));
    };
    Make(false, 900, 640);
    // More than 20 entries shows that the demo classification was loaded, not the small one from
    // SetUp.
    ASSERT_GT(page->File().Count(), 20);
    shot("mkn_start.png");
    Type("tyfus");
    EXPECT_TRUE(Shows("A01"));
    shot("mkn_hit_list.png");
    page->GoToCode("A00");
    ClickAt(PointOn("A00.1", 2));
    EXPECT_EQ(page->Label(), "A00.1");
    shot("mkn_a00_taken.png");
    page->GoToCode("I20-I25");
    EXPECT_TRUE(Shows("I21"));
    shot("mkn_group.png");
    page.reset();
    // The history is cleared so the second page starts without the first page's visits.
    MknHistory().Clear();
    Make(true, 900, 640);
    page->GoToCode("8140/3");
    EXPECT_TRUE(Shows("8140/3"));
    shot("mkno_morphology.png");
    page.reset();
    // This folder does not exist, so the last shot shows the missing file notice.
    SetDataDir(dataDir + "nothing/");
    Make(false, 900, 640);
    EXPECT_TRUE(page->FileMissing());
    shot("mkn_missing.png");
}

} // namespace
