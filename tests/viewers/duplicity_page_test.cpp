// The duplicity page under the offscreen platform with the clipboard, the
// open dialog and the boxes injected, on the demo data set.  Screenshots go
// to build/screenshots/.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "datastore/db_table.h"
#include "datastore/kamenici.h"
#include "datastore/text_table.h"
#include "frame/hooks.h"
#include "frame/pages/page_events.h"
#include "platform/cp1250.h"
#include "platform/fs.h"
#include "platform/message_sink.h"
#include "platform/shared_memory.h"
#include "support/gui_app.h"
#include "viewers/duplicity_page.h"

namespace {

namespace fs = std::filesystem;

// Turns a UTF-8 literal into the CP1250 bytes the page's texts are compared in. A failed
// conversion fails the test and returns whatever was converted so far.
std::string Cp(const char* utf8)
{
    std::string out;
    EXPECT_TRUE(Utf8ToCp1250(utf8, out)) << utf8;
    return out;
}

std::string Fixture(const char* name)
{
    return std::string(QEVW_SOURCE_DIR) + "/demo/lists/" + name;
}

class DuplicityPage : public ::testing::Test {
protected:
    // Saves the data directory, the UI texts and the message sink before replacing them, and
    // TearDown puts each one back.
    void SetUp() override
    {
        test_support::EnsureGuiApp();
        previousDir_ = DataDir();
        SetDataDir(WithTrailingSlash(QEVW_DEMO_DATA_DIR));
        previousUi_ = UiTexts.Get();
        // Any result at or above FirstSuccess counts as loaded; the page's captions and boxes need
        // these texts.
        ASSERT_GE(LoadTextTable(UiTexts, std::string(QEVW_PROGRAM_DIR) + "/qevw.ces"),
                  TextTableResult::FirstSuccess);
        // Every box the page raises is recorded instead of shown, and BoxTexts reads them back.
        previousSink_ = SetMessageSink(&boxes);

        // The font and the line metrics are set before the page is constructed, because the page
        // is measured from this state.
        state.pageFont.size = 10;
        back.Resize(900, 640);
        back.SetFont(state.pageFont);
        state.lineHeight = back.TextHeight("\xC8g");
        state.sampleWidth = back.TextWidth(kSampleSentence);

        DuplicityPageServices s;
        // The clipboard as the platform offers it: the text, and a file as
        // its link.
        s.clipboard = [this]() -> const QMimeData* {
            if (clipboardMime)
                return clipboardMime.get();
            mime_ = std::make_unique<QMimeData>();
            if (!clipboardText.empty())
                mime_->setText(Cp1250ToQString(clipboardText));
            if (!clipboardFile.empty())
                mime_->setUrls({QUrl::fromLocalFile(QString::fromStdString(clipboardFile))});
            return mime_.get();
        };
        // Records what the page asked for and answers with dialogAnswer; an empty answer plays a
        // cancelled dialog.
        s.chooseFile = [this](const std::string& title, const std::vector<std::string>& filters) {
            dialogTitle = title;
            dialogFilters = filters;
            return dialogAnswer;
        };
        s.setTitle = [this](const std::string& t) { titles.push_back(t); };
        s.requestHelp = [this](const std::string& topic) { helpTopics.push_back(topic); };
        // Build and Layout must both run before any event, because Click and the element checks
        // read the laid-out rectangles.
        page = std::make_unique<TDuplicity>(state, back, 900, 640, s);
        page->Build();
        page->Layout();
    }
    void TearDown() override
    {
        // The page is dropped first, while the sink, the texts and the data directory it was built
        // with are still in place.
        page.reset();
        SetMessageSink(previousSink_);
        UiTexts.Set(previousUi_);
        SetDataDir(previousDir_);
    }

    // Clicks the middle of an element (children of a canvas in its page).
    int32_t Click(int index)
    {
        // A child of a canvas (layer above 0) has a rectangle relative to its parent's content. So
        // the parent's left and top are added and the parent's first scroll offset is taken away.
        // For example, a child with its middle at x 20 in a parent at left 100, scrolled by 0, is
        // clicked at x 120.
        const TPrvek& e = page->Element(index);
        Point p{(e.rect.left + e.rect.right) / 2, (e.rect.top + e.rect.bottom) / 2};
        if (e.layer > 0) {
            const TPrvek& parent = page->Element(e.parent);
            p.x += parent.rect.left - parent.offsets[0].x;
            p.y += parent.rect.top - parent.offsets[0].y;
        }
        state.mousePoint = p;
        return page->HandleEvent(PageEvent::LeftClick, PageShift::None);
    }

    // The levels of the findings, in the order the page lists them, so a test can compare the
    // whole sequence at once.
    std::vector<int> Levels() const
    {
        std::vector<int> out;
        for (const DupRec& d : page->Findings())
            out.push_back(d.level);
        return out;
    }

    // Paints before saving, so the image shows the page's current state and not the last painted
    // one.
    void Shot(const char* name)
    {
        page->Paint();
        const fs::path dir = fs::path(QEVW_BINARY_DIR) / "screenshots";
        fs::create_directories(dir);
        EXPECT_TRUE(back.Image().save(QString::fromStdString((dir / name).string()), "PNG"));
    }

    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> out;
        // Converted back to CP1250, so box texts compare directly with Cp() results.
        for (const MessageRequest& r : boxes.Requests())
            out.push_back(QStringToCp1250(r.text));
        return out;
    }

    PageState state;
    ImageCanvas back;
    std::unique_ptr<TDuplicity> page;
    RecordingMessageSink boxes;
    std::string clipboardText;
    std::string clipboardFile;
    std::unique_ptr<QMimeData> clipboardMime; // when set, the clipboard as it stands
    std::string dialogAnswer;
    std::string dialogTitle;
    std::vector<std::string> dialogFilters;
    std::vector<std::string> titles;
    std::vector<std::string> helpTopics;

private:
    // Owned by the fixture, so the pointer that the clipboard service returns stays valid after
    // the lambda returns.
    std::unique_ptr<QMimeData> mime_;
    std::string previousDir_;
    TextTablePtr previousUi_;
    MessageSink* previousSink_ = nullptr;
};

TEST_F(DuplicityPage, StartsOnTheListPageWithOneRow)
{
    // A fresh page shows the list with only one grid row, and its patient name is the default
    // "medikace".
    EXPECT_FALSE(page->SummaryShown());
    EXPECT_EQ(page->ProductCount(), 0);
    EXPECT_EQ(static_cast<const TTabule&>(page->Element(TDuplicity::kGrid)).rows, 1);
    EXPECT_FALSE(page->Element(TDuplicity::kKvo).Visible());
    EXPECT_FALSE(page->Element(TDuplicity::kInput).Visible());
    EXPECT_EQ(page->PatientName(), "medikace");
}

TEST_F(DuplicityPage, ARequestsListNeedsASeparator)
{
    // A request list holding a single code with no comma loads nothing and leaves the list page as
    // it was.
    page->LoadListFromText("|1=0000113|");
    EXPECT_EQ(page->ProductCount(), 0);
    EXPECT_FALSE(page->SummaryShown());

    // Two codes separated by a comma load two products, switch to the summary and give one finding
    // at level 7, without a title, since no patient is named.
    page->LoadListFromText("|1=0000113,0000129|");
    EXPECT_EQ(page->ProductCount(), 2);
    EXPECT_TRUE(page->SummaryShown());
    EXPECT_EQ(Levels(), std::vector<int>{7});
    EXPECT_EQ(page->PatientName(), "medikace");
    EXPECT_TRUE(titles.empty());
    EXPECT_EQ(static_cast<const TTabule&>(page->Element(TDuplicity::kGrid)).rows, 3);
}

TEST_F(DuplicityPage, EveryLevelFromAFileWithThePatientInTheTitle)
{
    // The file's eleven products give findings at levels 7 down to 3, and one title naming the
    // patient.
    page->LoadListFromSource(Fixture("erecept_vsechny_urovne.xml"));
    ASSERT_EQ(page->ProductCount(), 11);
    EXPECT_TRUE(page->SummaryShown());
    EXPECT_EQ(Levels(), (std::vector<int>{7, 6, 5, 4, 3}));
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], Cp("KALVO duplicity: Jiří Václav Dvořák"));
    // The page keeps the name in its own encoding, so it is converted with KamToWin before the
    // comparison.
    EXPECT_EQ(KamToWin(page->PatientName()), Cp("Jiří Václav Dvořák"));
    // The eleventh product takes part in no finding, so its level stays 0.
    EXPECT_EQ(page->Products()[10].level, 0);
    EXPECT_TRUE(boxes.Requests().empty());
    // The findings are wrapped for the page: every one has its lines.
    for (const DupRec& d : page->Findings()) {
        EXPECT_GE(d.textLines, 1);
        EXPECT_GE(d.labelLines, 1);
    }
    Shot("duplicity_summary_every_level.png");
    // The back button and the summary button switch the pages, and Tab from the summary returns to
    // the list.
    EXPECT_EQ(Click(TDuplicity::kBack), PageEvent::Repaint);
    EXPECT_FALSE(page->SummaryShown());
    Shot("duplicity_list_every_level.png");
    EXPECT_EQ(Click(TDuplicity::kToSummary), PageEvent::Repaint);
    EXPECT_TRUE(page->SummaryShown());
    EXPECT_EQ(page->HandleEvent(PageKey::Tab, PageShift::None), PageEvent::Repaint);
    EXPECT_FALSE(page->SummaryShown());
}

TEST_F(DuplicityPage, AllClearSummary)
{
    page->LoadListFromSource(Fixture("lekovy_zaznam_bez_nalezu.xml"));
    EXPECT_EQ(page->ProductCount(), 4);
    EXPECT_TRUE(page->Findings().empty());
    EXPECT_EQ(titles.back(), Cp("KALVO duplicity: Božena Němcová"));
    Shot("duplicity_summary_all_clear.png");
}

TEST_F(DuplicityPage, BlocksAndUnreadableSources)
{
    // A name made unique by the clock, so runs at the same time cannot share one block.
    const std::string name =
        "qevw-page-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    {
        // A first line starting with "=" gives the patient name, and the codes follow. The block
        // exists only inside this scope, so the list is loaded within it.
        ScopedSharedBlock block(name, "=Jan Novak\n0000268\n0000845\n");
        ASSERT_EQ(block.Result(), 0);
        page->LoadListFromSource(name);
    }
    EXPECT_EQ(Levels(), std::vector<int>{4});
    EXPECT_EQ(titles.back(), "KALVO duplicity: Jan Novak");

    // Once the block is gone, loading it fails and raises the first of three boxes.
    page->LoadListFromSource(name); // gone now
    {
        ScopedSharedBlock block(name, "0000268\n", 100000);
        // This block also fails to load, and it raises the second box that names the block.
        page->LoadListFromSource(name);
    }
    page->LoadListFromSource("/nonexistent/list.txt");
    const std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 3u);
    const std::string noList = Cp("Seznam léků nelze přečíst:");
    EXPECT_EQ(texts[0], noList + " " + name);
    EXPECT_EQ(texts[1], noList + " " + name);
    EXPECT_EQ(texts[2], noList + " /nonexistent/list.txt");
    // None of the three failed loads replaces the list from the first block.
    EXPECT_EQ(page->ProductCount(), 2); // the last list stays

    // A readable text without a line feed is ignored, without a box.
    const fs::path one = fs::path(QEVW_BINARY_DIR) / "test-lists" / "one-code.txt";
    fs::create_directories(one.parent_path());
    ASSERT_EQ(WriteFileAtomic(one.string(), "0000113"), 0);
    page->LoadListFromSource(one.string());
    EXPECT_EQ(page->ProductCount(), 2);
    // The box count stays at 3, so no box was raised for the ignored file.
    EXPECT_EQ(boxes.Requests().size(), 3u);
}

TEST_F(DuplicityPage, PastingKeepsThePageAndTakesTextOrAFile)
{
    clipboardText = Cp("=Jiří Dvořák\r\n0001112\r\n0001211\r\n");
    // Ctrl+V comes as a typed key. The pasted list stays on the list page, a "=" line sets the
    // title, and its two codes give one finding at level 5.
    EXPECT_EQ(page->HandleEvent(PageChar::CtrlV, PageShift::Typed), PageEvent::Repaint);
    EXPECT_FALSE(page->SummaryShown());
    EXPECT_EQ(Levels(), std::vector<int>{5});
    EXPECT_EQ(titles.back(), Cp("KALVO duplicity: Jiří Dvořák"));

    // One code without a line feed is still checked when pasted.
    clipboardText = "0000113";
    // The paste button takes the same path as Ctrl+V and returns a repaint.
    EXPECT_EQ(Click(TDuplicity::kPaste), PageEvent::Repaint);
    EXPECT_EQ(page->ProductCount(), 1);

    clipboardText.clear();
    // With no text, only a file link, the page loads the file's contents: the eleven products of
    // the fixture.
    clipboardFile = Fixture("vsechny_urovne_utf8.txt");
    page->PasteList();
    EXPECT_EQ(page->ProductCount(), 11);
    EXPECT_EQ(Levels(), (std::vector<int>{7, 6, 5, 4, 3}));

    // Other typed keys are consumed.
    EXPECT_EQ(page->HandleEvent('a', PageShift::Typed), PageEvent::Consumed);
}

TEST_F(DuplicityPage, TheOpenDialogAndADrop)
{
    // The dialog's answer is loaded like any other source and switches to the summary.
    dialogAnswer = Fixture("vsechny_urovne_cp1250.txt");
    EXPECT_EQ(Click(TDuplicity::kOpen), PageEvent::Repaint);
    EXPECT_EQ(dialogTitle, "Soubor medikace");
    ASSERT_EQ(dialogFilters.size(), 3u);
    EXPECT_NE(dialogFilters[0].find("*.xml *.XML"), std::string::npos);
    EXPECT_EQ(page->ProductCount(), 11);
    EXPECT_TRUE(page->SummaryShown());

    dialogAnswer.clear(); // cancelled
    // The list page is forced first, so the test can show that a cancelled dialog leaves it there
    // and only consumes the click.
    page->ShowSummary(false);
    EXPECT_EQ(Click(TDuplicity::kOpen), PageEvent::Consumed);
    EXPECT_FALSE(page->SummaryShown());

    // A dropped file is loaded directly, with no dialog, and replaces the eleven products with
    // four.
    page->DropFile(Fixture("bez_nalezu_cp1250.txt"));
    EXPECT_EQ(page->ProductCount(), 4);
    EXPECT_TRUE(page->Findings().empty());

    // The help button reports its click back to the host and asks for the topic "MeKlNe" through
    // requestHelp.
    EXPECT_EQ(Click(TDuplicity::kHelp), PageEvent::LeftClick);
    EXPECT_EQ(helpTopics, std::vector<std::string>{"MeKlNe"});
}

TEST_F(DuplicityPage, TheReportBoxAndItsCut)
{
    // The known code raises nothing. The unknown name and the goods number are reported together
    // in one box, as two lines joined by CRLF.
    clipboardText = Cp("0000113\nZázračný elixír\n10112\n");
    page->PasteList();
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], Cp("nenalezen Zázračný elixír\r\nparafarm. 10112"));

    // Sixty unknown names make the box text longer than its limit. It is cut to at most 799 bytes
    // plus the five bytes of "\r\n...", so 804 at the most, and it still starts with the first
    // unknown name.
    std::string many = "0000113\n";
    for (int i = 0; i < 60; ++i)
        many += "Nezname jmeno cislo " + std::string(1, char('A' + i % 26)) + "\n";
    clipboardText = many;
    page->PasteList();
    ASSERT_EQ(BoxTexts().size(), 2u);
    const std::string cut = BoxTexts()[1];
    EXPECT_LE(cut.size(), 799u + 5u);
    EXPECT_EQ(cut.substr(cut.size() - 5), "\r\n...");
    EXPECT_EQ(cut.substr(0, 31), "nenalezen Nezname jmeno cislo A");
}

TEST_F(DuplicityPage, AnUnresolvedItemKeepsItsRowWithoutAMark)
{
    // Both XML items keep their rows, in order: the unknown first item stays with an empty code,
    // and only it raises a box.
    clipboardText =
        "<erp:Doklad>\n<erp:PLP>\n<erp:HVLPReg>\n<erp:Kod>9999999</erp:Kod>\n</erp:HVLPReg>\n</erp:PLP>\n"
        "<erp:PLP>\n<erp:HVLPReg>\n<erp:Kod>0000113</erp:Kod>\n</erp:HVLPReg>\n</erp:PLP>\n</erp:Doklad>\n";
    page->PasteList();
    ASSERT_EQ(page->ProductCount(), 2);
    EXPECT_TRUE(page->Products()[0].code.empty());
    EXPECT_EQ(page->Products()[1].code, "0000113");
    EXPECT_EQ(BoxTexts().size(), 1u);
    Shot("duplicity_list_unresolved.png");
}

TEST_F(DuplicityPage, ScrollingIsClampedToTheContent)
{
    std::string list;
    // 500 rows are far taller than the canvas, so there is room to scroll both ways.
    for (int i = 0; i < 500; ++i)
        list += (i % 2 ? "0000422\n" : "0000875\n");
    clipboardText = list;
    EXPECT_EQ(page->HandleEvent(PageChar::CtrlV, PageShift::Typed), PageEvent::Repaint);
    ASSERT_EQ(page->ProductCount(), 500);
    const int pageHeight = page->Element(TDuplicity::kListCanvas).rect.Height();
    // At the top, a wheel-up still asks for a repaint, but the scroll position stays at 0.
    EXPECT_EQ(page->HandleEvent(PageEvent::WheelUp, PageShift::None), PageEvent::Repaint);
    EXPECT_EQ(page->ScrollY(), 0);
    page->HandleEvent(PageEvent::WheelDown, PageShift::None);
    // One wheel step scrolls by one line height.
    EXPECT_EQ(page->ScrollY(), state.lineHeight);
    page->HandleEvent(PageKey::End, PageShift::None);
    // End stops where the last content meets the canvas bottom, and Down from there stays clamped.
    EXPECT_EQ(page->ScrollY(), page->ContentHeight() - pageHeight);
    page->HandleEvent(PageKey::Down, PageShift::None);
    EXPECT_EQ(page->ScrollY(), page->ContentHeight() - pageHeight);
    Shot("duplicity_list_500_end.png");
    page->HandleEvent(PageKey::Home, PageShift::None);
    EXPECT_EQ(page->ScrollY(), 0);
}

} // namespace

namespace {

TEST_F(DuplicityPage, TheHandShowsOverButtonsThatExplainThemselves)
{
    std::vector<PageCursor> cursors;
    // Every cursor the page sets is recorded, in order, so the whole sequence is compared at the
    // end.
    state.setCursor = [&](PageCursor c) { cursors.push_back(c); };
    auto hover = [&](int index) {
        const TPrvek& e = page->Element(index);
        Point p{(e.rect.left + e.rect.right) / 2, (e.rect.top + e.rect.bottom) / 2};
        if (e.layer > 0) {
            const TPrvek& parent = page->Element(e.parent);
            p.x += parent.rect.left;
            p.y += parent.rect.top - parent.offsets[0].y;
        }
        state.mousePoint = p;
        // Setting moveTick to the current tick makes the following Tick see the mouse as resting
        // at this point.
        state.moveTick = state.tick;
        page->repaint = false; // the host has painted meanwhile
        page->Tick();
    };
    hover(TDuplicity::kPaste);
    hover(TDuplicity::kPatientLabel);
    hover(TDuplicity::kToSummary);
    // The paste and summary buttons show the hand, and the plain patient label shows the default
    // cursor.
    EXPECT_EQ(cursors, (std::vector<PageCursor>{PageCursor::Hand, PageCursor::Default, PageCursor::Hand}));
}

} // namespace

namespace {

// The summary says what was checked: never "no duplicity" for a list of
// which nothing was found, nor before any list was loaded.
TEST_F(DuplicityPage, TheSummaryNeverCallsAnUncheckedListClean)
{
    // The texts come from the loaded UI table, so the test follows whatever wording it holds; only
    // NoLoad and NoProd must not be empty.
    const std::string sum0 = ProgramText("Dupl", "Sum0"), sumT = ProgramText("Dupl", "SumT");
    const std::string noLoad = ProgramText("Dupl", "NoLoad"), noProd = ProgramText("Dupl", "NoProd");
    ASSERT_FALSE(noLoad.empty());
    ASSERT_FALSE(noProd.empty());
    // Before any list is loaded, the summary's headline says so instead of reporting a result.
    EXPECT_EQ(page->SummaryHeadline(), noLoad);
    EXPECT_EQ(page->HandleEvent(PageKey::Tab, PageShift::None), PageEvent::Repaint);
    Shot("duplicity_summary_no_list.png");

    const std::string unknownXml =
        "<erp:Doklad>\n<erp:PLP>\n<erp:HVLPReg>\n<erp:Kod>9999999</erp:Kod>\n</erp:HVLPReg>\n</erp:PLP>\n"
        "<erp:PLP>\n<erp:HVLPReg>\n<erp:Kod>0012345</erp:Kod>\n</erp:HVLPReg>\n</erp:PLP>\n</erp:Doklad>\n";
    struct Case {
        const char* what;
        std::string pasted;
        std::string headline;
        int unchecked; // the count the line of unchecked items starts with, 0 for no line
    };
    const Case cases[] = {
        {"plain codes none of which is known", "0012345\n0023456\n", noProd, 0},
        {"XML items none of which is known", unknownXml, noProd, 0},
        {"names none of which is known", Cp("Zázračný elixír\nNeznámý lék\n"), noProd, 0},
        {"one known product among unknown ones", "0000113\n0012345\nNeznamy\n", sum0, 2},
        {"known products with a finding and an unknown one", "0000113\n0000129\n0012345\n", sumT, 1},
        {"known products only", "0000113\n0000129\n", sumT, 0},
    };
    // Each case is pasted with Ctrl+V. For example, "one known product among unknown ones" has one
    // code found and two lines not found, so it gets the Sum0 headline and a line that starts with
    // 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clipboardText = c.pasted;
        EXPECT_EQ(page->HandleEvent(PageChar::CtrlV, PageShift::Typed), PageEvent::Repaint);
        EXPECT_EQ(page->SummaryHeadline(), c.headline);
        const std::string line = page->UncheckedLine();
        if (c.unchecked == 0) {
            EXPECT_EQ(line, "");
        } else {
            // The line is the count followed straight by the NoChk text, with nothing in between.
            EXPECT_EQ(line, std::to_string(c.unchecked) + ProgramText("Dupl", "NoChk"));
            Shot("duplicity_summary_unchecked.png");
        }
    }
    // A request of another program with unknown codes only says the same.
    page->LoadListFromText("|1=0012345,0023456|");
    EXPECT_TRUE(page->SummaryShown());
    EXPECT_EQ(page->SummaryHeadline(), noProd);
    Shot("duplicity_summary_nothing_found.png");
}

// The line of unchecked items counts the items that were not found, in a
// plain list as in XML, the same number the batch reports; goods found
// among the non-drug goods were found, and are not counted.
TEST_F(DuplicityPage, TheUncheckedCountIsTheItemsNotFoundAsTheBatchReportsThem)
{
    // Wraps each code in the same chain of elements as the XML above, so the cases differ only in
    // their codes.
    const auto xml = [](std::initializer_list<const char*> codes) {
        std::string s = "<erp:Doklad>\n";
        for (const char* c : codes)
            s += std::string("<erp:PLP>\n<erp:HVLPReg>\n<erp:Kod>") + c +
                 "</erp:Kod>\n</erp:HVLPReg>\n</erp:PLP>\n";
        return s + "</erp:Doklad>\n";
    };
    struct Case {
        const char* what;
        std::string list;
        int notFound;
    };
    const Case cases[] = {
        {"plain, none unknown", "0000113\n0000422\n", 0},
        {"plain, one unknown", "0000113\n9999999\n0000422\n", 1},
        {"plain, all unknown", "9999999\n0012345\n", 2},
        {"plain, a goods line and an unknown one", "0000113\n10112\n9999999\n", 1},
        {"plain, a line of blanks", "0000113\n   \n0000422", 0},
        {"plain, lines of blanks and tabs around an unknown one", "0000113\r\n \t \r\n9999999\r\n  \r\n", 1},
        {"XML, none unknown", xml({"0000113", "0000422"}), 0},
        {"XML, one unknown", xml({"0000113", "9999999", "0000422"}), 1},
        {"XML, two unknown", xml({"0000113", "9999999", "0012345"}), 2},
        {"XML, all unknown", xml({"9999999", "0012345"}), 2},
    };
    const fs::path file = fs::path(QEVW_BINARY_DIR) / "test-lists" / "unchecked.txt";
    fs::create_directories(file.parent_path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(WriteFileAtomic(file.string(), c.list), 0);
        // The same file goes to the page and, as a "|b=" request, to the batch check. The page's
        // count must match the batch report's.
        page->LoadListFromSource(file.string());
        DuplicityRun run;
        BatchDuplicityCheck({"|b=" + file.string() + "|", ""}, &run);
        size_t from = 0;
        int reported = 0;
        // Each match moves the search one byte past its start, so every "nenalezen " is counted
        // once.
        for (; (from = run.report.find("nenalezen ", from)) != std::string::npos; ++from)
            ++reported;
        EXPECT_EQ(reported, c.notFound) << run.report;
        // When nothing at all was resolved, the headline says so instead of an unchecked line, as
        // in the summary test above.
        if (run.resolved == 0) {
            EXPECT_EQ(page->SummaryHeadline(), ProgramText("Dupl", "NoProd"));
        } else if (c.notFound == 0) {
            EXPECT_EQ(page->UncheckedLine(), "");
        } else {
            EXPECT_EQ(page->UncheckedLine(), std::to_string(c.notFound) + ProgramText("Dupl", "NoChk"));
        }
    }
    DuplicityBatchMode = false;
}

// A file copied in a file manager is offered as its link, with the link or
// the name as text beside it: the file is loaded, never its name parsed.
TEST_F(DuplicityPage, AFileOnTheClipboardIsLoadedWhateverTextComesWithIt)
{
    const QString file = QString::fromStdString(Fixture("vsechny_urovne_utf8.txt"));
    const QUrl url = QUrl::fromLocalFile(file);
    struct Case {
        const char* what;
        std::function<void(QMimeData&)> fill;
    };
    const Case cases[] = {
        {"the link and the link as text",
         [&](QMimeData& m) {
             m.setUrls({url});
             m.setText(url.toString());
         }},
        {"the link and the path as text",
         [&](QMimeData& m) {
             m.setUrls({url});
             m.setText(file);
         }},
        {"a file manager's own list and the path as text",
         [&](QMimeData& m) {
             m.setData("x-special/gnome-copied-files", ("copy\n" + url.toString()).toUtf8());
             m.setText(file);
         }},
        {"a missing file before the one that is there",
         [&](QMimeData& m) {
             m.setUrls({QUrl::fromLocalFile("/nonexistent/list.txt"), url});
             m.setText("/nonexistent/list.txt");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a one-product list, so a count of 11 afterwards proves the file
        // was loaded.
        clipboardText = "0000113\n";
        page->PasteList();
        ASSERT_EQ(page->ProductCount(), 1);
        clipboardMime = std::make_unique<QMimeData>();
        c.fill(*clipboardMime);
        EXPECT_EQ(page->HandleEvent(PageChar::CtrlV, PageShift::Typed), PageEvent::Repaint);
        EXPECT_EQ(page->ProductCount(), 11);
        EXPECT_EQ(Levels(), (std::vector<int>{7, 6, 5, 4, 3}));
        // The streamed first box text is built only when the expectation fails, that is, when at
        // least one box exists.
        EXPECT_TRUE(boxes.Requests().empty()) << BoxTexts()[0];
        // Cleared, so the next case's one-code paste goes through clipboardText again.
        clipboardMime.reset();
    }

    // Only a file that is not there: it is named in a box, and the loaded
    // list stays.
    clipboardMime = std::make_unique<QMimeData>();
    clipboardMime->setUrls({QUrl::fromLocalFile("/nonexistent/list.txt")});
    clipboardMime->setText("file:///nonexistent/list.txt");
    // With only a missing file, the paste is consumed, the box names the path and the eleven
    // products stay.
    EXPECT_EQ(page->PasteList(), PageEvent::Consumed);
    EXPECT_EQ(page->ProductCount(), 11);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], Cp("Seznam léků nelze přečíst: /nonexistent/list.txt"));
}

// The same through the program's own clipboard service and the platform's
// clipboard.
TEST_F(DuplicityPage, TheProgramsClipboardServiceLoadsACopiedFile)
{
    QClipboard* cb = QGuiApplication::clipboard();
    ASSERT_NE(cb, nullptr);
    auto* mime = new QMimeData;
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(Fixture("bez_nalezu_cp1250.txt")));
    mime->setUrls({url});
    mime->setText(url.toString());
    // The platform's clipboard takes over the mime data, so it is not deleted here.
    cb->setMimeData(mime);
    // Under some platforms the clipboard does not hold the data, and the test is then skipped
    // instead of failed.
    if (!cb->mimeData() || !cb->mimeData()->hasUrls())
        GTEST_SKIP() << "the platform keeps no clipboard";
    // A second page with the program's own services, reading the real clipboard rather than the
    // fixture's lambda.
    TDuplicity real(state, back, 900, 640, DefaultDuplicityPageServices(nullptr));
    real.Build();
    real.Layout();
    EXPECT_EQ(real.PasteList(), PageEvent::Relayout);
    EXPECT_EQ(real.ProductCount(), 4);
    EXPECT_EQ(real.SummaryHeadline(), ProgramText("Dupl", "Sum0"));
    EXPECT_TRUE(boxes.Requests().empty());
    // Leaves the platform clipboard empty for whatever runs after this test.
    cb->clear();
}

// Ctrl+V with nothing to paste, or only blanks and control bytes, keeps the
// list and its findings.
TEST_F(DuplicityPage, AnEmptyClipboardLeavesThePageAsItIs)
{
    // A loaded list with findings and a patient is the baseline that each empty paste must leave
    // untouched.
    page->LoadListFromSource(Fixture("erecept_vsechny_urovne.xml"));
    ASSERT_EQ(page->ProductCount(), 11);
    const std::vector<int> levels = Levels();
    const std::string patient = page->PatientName();
    const size_t titlesBefore = titles.size();
    struct Case {
        const char* what;
        std::function<void(QMimeData&)> fill;
    };
    const Case cases[] = {
        {"nothing at all", [](QMimeData&) {}},
        {"an empty text", [](QMimeData& m) { m.setText(""); }},
        {"line ends only", [](QMimeData& m) { m.setText("\r\n\r\n\t\n"); }},
        {"blanks only", [](QMimeData& m) { m.setText("   "); }},
        {"blanks and line ends", [](QMimeData& m) { m.setText(" \r\n  \n\t \n"); }},
        {"control bytes and blanks",
         [](QMimeData& m) { m.setText(QString::fromLatin1("\x01 \x1f\x7f \x1b")); }},
        {"no-break spaces", [](QMimeData& m) { m.setText(QString(QChar(0xA0)) + " " + QChar(0xA0) + "\n"); }},
        {"a picture", [](QMimeData& m) { m.setData("image/png", QByteArray("\x89PNG", 4)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clipboardMime = std::make_unique<QMimeData>();
        c.fill(*clipboardMime);
        // Each case must only consume the key, and leave the products, findings, patient and
        // summary page as they were.
        EXPECT_EQ(page->HandleEvent(PageChar::CtrlV, PageShift::Typed), PageEvent::Consumed);
        EXPECT_EQ(page->ProductCount(), 11);
        EXPECT_EQ(Levels(), levels);
        EXPECT_EQ(page->PatientName(), patient);
        EXPECT_TRUE(page->SummaryShown());
    }
    // No case may set a title or raise a box either.
    EXPECT_EQ(titles.size(), titlesBefore);
    EXPECT_TRUE(boxes.Requests().empty());
}

// The list page's buttons show their whole captions at the page's font,
// clear of each other and of the scroll bar, however narrow the page: a
// button that does not fit beside the others goes to a row below them, and
// the grid below that.
TEST_F(DuplicityPage, ButtonCaptionsAreShownWhole)
{
    // Two products are loaded, then the list page is shown, so its buttons are the ones laid out.
    page->LoadListFromText("|1=0000113,0000129|");
    page->ShowSummary(false);
    struct Case {
        int size;  // the page font's
        int width; // the page's
    } cases[] = {{9, 900}, {10, 900}, {12, 900}, {14, 900}, {10, 560}, {10, 480}, {10, 400}, {14, 480}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " pt, " + std::to_string(c.width) + " px");
        state.pageFont.size = c.size;
        back.SetFont(state.pageFont);
        // The line height is measured again for each font size, as in SetUp, before the page is
        // laid out anew at the new width.
        state.lineHeight = back.TextHeight("\xC8g");
        page->width = c.width;
        page->Layout();
        // A separate small canvas is used only to measure caption widths, in bold when the
        // button's style is bold.
        ImageCanvas measure;
        measure.Resize(10, 10);
        measure.SetFont(state.pageFont);
        const Rect bar = page->Element(TDuplicity::kBar).rect;
        std::vector<Rect> placed;
        for (uint16_t i : {TDuplicity::kOpen, TDuplicity::kPaste, TDuplicity::kToSummary}) {
            const TPrvek& b = page->Element(i);
            measure.SetBold((b.style & TPrvek::StyleBold) != 0);
            const std::string caption = KamToWin(b.GetText(TPrvek::CaptionText));
            ASSERT_FALSE(caption.empty());
            // The picture takes a square of the button's height at its left.
            EXPECT_GE(b.rect.Width(), b.rect.Height() + measure.TextWidth(caption)) << caption;
            EXPECT_LE(b.rect.right, page->Element(TDuplicity::kListCanvas).rect.Width()) << caption;
            EXPECT_LT(b.rect.right, bar.left) << caption;
            for (const Rect& r : placed) {
                // Two rectangles are apart when one lies fully to the left of, to the right of,
                // above or below the other.
                const bool apart = b.rect.left >= r.right || b.rect.right <= r.left ||
                                   b.rect.top >= r.bottom || b.rect.bottom <= r.top;
                EXPECT_TRUE(apart) << caption;
            }
            // Every button must end above the grid, including one that moved to a row of its own.
            EXPECT_LT(b.rect.bottom, page->Element(TDuplicity::kGrid).rect.top) << caption;
            placed.push_back(b.rect);
        }
        if (c.size == 10 && c.width == 900)
            Shot("duplicity_list_buttons.png");
        if (c.size == 10 && c.width == 400)
            Shot("duplicity_list_buttons_narrow.png");
    }
}

// The count lines of the summary are drawn in their class's colour, dark
// enough to read on the white page (contrast of at least 4.5:1).
TEST(DuplicityColours, TheSummaryLinesReadOnWhite)
{
    // Colour holds red in its lowest byte. Each channel is linearised and weighted, which gives
    // the colour's luminance from 0 (black) to 1 (white).
    auto luminance = [](Colour c) {
        double l = 0;
        const double w[3] = {0.2126, 0.7152, 0.0722};
        for (int i = 0; i < 3; ++i) {
            const double v = ((c >> (8 * i)) & 0xFF) / 255.0;
            l += w[i] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return l;
    };
    for (int level : {7, 6, 5, 4, 3}) {
        SCOPED_TRACE(level);
        const Colour line = SummaryLineColour(level), mark = LevelColour(level);
        // The contrast with white is (1 + 0.05) / (L + 0.05). For example, L = 0.18 gives 1.05 /
        // 0.23, about 4.57, which passes.
        EXPECT_GE(1.05 / (luminance(line) + 0.05), 4.5);
        // The same hue as the mark: its channels keep their order.
        auto order = [](Colour c) {
            const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
            return std::make_tuple(r >= g, g >= b, r >= b);
        };
        EXPECT_EQ(order(line), order(mark));
    }
}

} // namespace
