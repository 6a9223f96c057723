// The HTML viewer window on the demo data, offscreen, with fake hooks: one
// table of kinds, then tabs, contents, search, keys, links and output.

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <cstring>
#include <filesystem>

#include "datastore/db_table.h"
#include "datastore/drug_helpers.h"
#include "datastore/kamenici.h"
#include "datastore/paragraph_codes.h"
#include "datastore/service_hooks.h"
#include "datastore/system_reasons.h"
#include "datastore/table_layouts.h"
#include "datastore/text_table.h"
#include "frame/config/config_file.h"
#include "frame/config/stored_paragraphs.h"
#include "frame/start/command_line.h"
#include "frame/start/shared_helpers.h"
#include "lists/dialogs/paragraph_chooser.h"
#include "lists/drugs/list_text_helpers.h"
#include "lists/toolkit/nul_edit.h"
#include "platform/cp1250.h"
#include "platform/fs.h"
#include "platform/gui/html_view.h"
#include "platform/gui/print_job.h"
#include "platform/gui/shell.h"
#include "platform/message_sink.h"
#include "tests/support/gui_app.h"
#include "viewers/viewer_hooks.h"
#include "viewers/viewer_page.h"
#include "viewers/viewer_window.h"

namespace {

std::string DemoDir()
{
    // The demo data folder, with a trailing slash so that file names can be appended to it.
    return std::string(QEVW_DEMO_DATA_DIR) + "/";
}

// The record number of a product code in a main table (0 when missing).
int32_t RecordOf(const char* table, const char* index, uint16_t length, const std::string& code)
{
    TDbTable t;
    OpenTable(t, TFileId(table), TFileId(index), length);
    std::string record;
    FindRecord(t, code, record);
    // A hit needs both a zero status and a record that begins with the code asked for.
    const bool found = DbStatus == 0 && record.compare(0, code.size(), code) == 0;
    // DbStatus is shared, so it is reset here to keep a miss from showing up as a failure in later
    // calls.
    DbStatus = 0;
    return found ? t.recNo : 0;
}

// Drug records are found by their seven-character code through the klkod index, with records of
// 346 bytes.
int32_t Drug(const std::string& code)
{
    return RecordOf("kl", "klkod", 346, code);
}

// The first drug whose document field (1-based position) names a document.
int32_t DrugWithDocument(int pos, std::string* codeOut = nullptr)
{
    TDbTable t;
    // No index is given, so records are read by number from the data part alone.
    OpenTable(t, TFileId("kl"), TFileId(""), kKlLayout.Length());
    // Record numbers start at 1 and stop before count.
    for (int32_t r = 1; r < t.dat.count; ++r) {
        std::string rec;
        ReadRecord(t.dat, r, rec);
        int32_t v = 0;
        // pos is 1-based, so the four-byte field starts at pos - 1. Positions 321, 325 and 333 are
        // the ones the tests use for the kodex, leaflet and characteristics fields.
        std::memcpy(&v, rec.data() + pos - 1, 4);
        // A value of at least 16 is taken as a document offset, 16 being where the first record of
        // a document file lies. The record must also have an 'R' at byte 189, the byte the notice
        // test below sets.
        if (v >= 16 && rec[189] == 'R') {
            if (codeOut)
                *codeOut = rec.substr(0, 7);
            return r;
        }
    }
    return 0;
}

class ViewerWindow : public ::testing::Test {
protected:
    // Runs once for the whole suite: the GUI application, the code page tables, the demo data
    // folder, both text tables, the code tables and the paragraph lists.
    static void SetUpTestSuite()
    {
        test_support::EnsureGuiApp();
        BuildKamTables();
        SetDataDir(DemoDir());
        ProgramStart().ProgramFolder = std::string(QEVW_PROGRAM_DIR) + "/";
        ASSERT_GE(LoadTextTable(DataTexts, DemoDir() + "kalvo.ces"), TextTableResult::FirstSuccess);
        ASSERT_GE(LoadTextTable(UiTexts, std::string(QEVW_PROGRAM_DIR) + "/qevw.ces"),
                  TextTableResult::FirstSuccess);
        LoadCodeTables(DataSetCode::Drugs, 0);
        LoadDeviceMarkLetter();
        LoadParagraphLists();
    }

    void SetUp() override
    {
        // Saved here so that TearDown can restore whatever the test changes, including the stored
        // paragraph selections.
        saved_ = Config().Snapshot();
        // Fixes the text and print fonts for every test, which the pixel and PDF checks then rely
        // on.
        Config().Update([](ConfigValues& v) {
            v.TextFont = ConfigFont{"DejaVu Sans", 10, 0};
            v.PrintFont = ConfigFont{"DejaVu Sans", 10, 0};
        });
        ViewerWindowHooks hooks;
        // Each fake hook records its call in a vector that the tests inspect.
        hooks.checkZlpEntry = [this](char letter, const std::string& code) {
            zlpCalls.push_back(std::string(1, letter) + code);
            return zlpAnswer;
        };
        hooks.openMaxDoseEditor = [this](const std::string& code, const std::string&, const std::string&,
                                         uint16_t b) {
            editorCalls.push_back(code + "/" + std::to_string(b));
        };
        hooks.openRecordViewer = [this](uint16_t code, int16_t extra) {
            viewerCalls.push_back({code, extra});
        };
        // The fake chooser always confirms, hands back chooserAnswer as the selection and requests
        // no paragraph.
        hooks.chooseParagraphs = [this](char, std::string& selection, uint8_t& requested) {
            selection = chooserAnswer;
            requested = 0;
            return true;
        };
        // SetViewerWindowHooks returns the hooks it replaces, and TearDown puts those back.
        oldHooks_ = SetViewerWindowHooks(hooks);
        UpdateServices services;
        services.isOnline = [this] { return online ? 1 : 0; };
        services.statCountProduct = [this](const std::string& code) { products.push_back(code); };
        services.statCount = [this](uint16_t key) { counts.push_back(key); };
        oldServices_ = SetUpdateServices(services);
        // The windows read time only from this clock, so a test moves now by hand to control
        // timing, as with the Shift+F3 double press.
        TProhlizecN::SetClock([this] { return now; });
    }

    void TearDown() override
    {
        // A window that closed itself has already been deleted, so its QPointer is null, and
        // deleting a null pointer does nothing.
        for (const QPointer<TProhlizecN>& v : open_)
            delete v.data(); // those closed are gone already
        SetViewerWindowHooks(oldHooks_);
        SetUpdateServices(oldServices_);
        TProhlizecN::SetClock({});
        Config().Update([this](ConfigValues& v) { v = saved_; });
    }

    TProhlizecN* Open(char kind, int32_t record, int16_t requested = 0, LinkKind linkKind = LinkKind::Drug)
    {
        auto* v = new TProhlizecN;
        open_.push_back(v);
        v->resize(800, 600);
        v->DocumentKind = kind;
        v->RequestedParagraph = requested;
        v->LinkKinds[0] = linkKind;
        v->SetupViewerTitle("T: ");
        v->ResetData(record);
        return v;
    }

    // Runs the event loop until the first-tab timer fired.
    static void WaitTimer(TProhlizecN* v)
    {
        // When no first-tab selection was scheduled, there is nothing to wait for.
        if (v->FirstTabTimer()->isActive())
            QTRY_VERIFY_WITH_TIMEOUT(!v->FirstTabTimer()->isActive(), 2000);
    }

    static std::string Page(TProhlizecN* v) { return v->Page().bytes; }

    // Records every message box request. The scoped sink keeps it installed for the lifetime of
    // the test object.
    RecordingMessageSink sink;
    ScopedMessageSink scopedSink{&sink};
    // Records the targets handed to the system shell, which the link test counts.
    RecordingShell shell;
    ScopedShell scopedShell{&shell};
    std::vector<std::string> zlpCalls;
    // What the zlp check answers. The change notice test sets it to 1.
    int zlpAnswer = 0;
    std::vector<std::string> editorCalls;
    struct ViewerCall {
        uint16_t code;
        int16_t extra;
    };
    std::vector<ViewerCall> viewerCalls;
    std::string chooserAnswer;
    bool online = true;
    std::vector<std::string> products;
    std::vector<uint16_t> counts;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();

private:
    ConfigValues saved_;
    ViewerWindowHooks oldHooks_;
    UpdateServices oldServices_;
    std::vector<QPointer<TProhlizecN>> open_;
};

} // namespace

TEST_F(ViewerWindow, KindsShowTheirDocumentOrNotice)
{
    std::string kodexCode, letakCode, spcCode;
    const int32_t kodex = DrugWithDocument(321, &kodexCode);
    const int32_t letak = DrugWithDocument(325, &letakCode);
    const int32_t spc = DrugWithDocument(333, &spcCode);
    ASSERT_GT(kodex, 0);
    ASSERT_GT(letak, 0);
    ASSERT_GT(spc, 0);
    // The two notices are looked up in the program's text table, so that the comparisons follow
    // its wording.
    const QString rPrip = KamToQString(LookupText(UiTexts, "Prohlizec", "rPrip"));
    const QString eNove = KamToQString(LookupText(UiTexts, "Prohlizec", "eNove"));
    struct Case {
        const char* what;
        char kind;
        int32_t record;
        LinkKind linkKind;
        QString notice;     // empty: the page shows
        const char* inPage; // a text the page holds
        bool tabsShown;
    } cases[] = {
        {"K: a summary", 'K', kodex, LinkKind::Drug, {}, "acronym class=\"kodex\"", true},
        {"A of 9 items: missing", 'A', Drug("0000168"), LinkKind::Drug, rPrip, nullptr, false},
        {"K of 9 items: missing", 'K', Drug("0000168"), LinkKind::Drug, rPrip, nullptr, false},
        {"2: never a document", '2', 1, LinkKind::Device, rPrip, nullptr, false},
        {"L without a leaflet", 'L', Drug("0000168"), LinkKind::Drug, eNove, nullptr, false},
        {"L: a leaflet", 'L', letak, LinkKind::Drug, {}, "<h3>", true},
        {"S: characteristics", 'S', spc, LinkKind::Drug, {}, "<h4>", true},
        {"M: the record text", 'M', Drug("0000995"), LinkKind::Drug, {}, "<h4>", true},
        {"X: contraindications, codes 13 as paragraphs", 'X', kodex, LinkKind::Drug, {}, "<p>", true},
        {"A: the strip hidden, the page shown", 'A', kodex, LinkKind::Drug, {}, "<body>", false},
    };
    // Every case opens a new window. A window shows its page exactly when it has no notice.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TProhlizecN* v = Open(c.kind, c.record, 0, c.linkKind);
        EXPECT_EQ(v->NoticeText(), c.notice);
        EXPECT_EQ(v->ShowsPage(), c.notice.isEmpty());
        if (c.inPage) {
            EXPECT_NE(Page(v).find(c.inPage), std::string::npos) << Page(v).substr(0, 600);
        }
        EXPECT_EQ(!v->Tabs()->isHidden(), c.tabsShown);
    }
    // None of the cases, missing documents included, may raise a message box.
    EXPECT_TRUE(sink.Requests().empty());
}

// Přípravek › Interakce KODEX: the article's warnings and its interactions
// (sections 15 and 46), nothing else; the full article keeps both among
// its tabs.
TEST_F(ViewerWindow, ArticleInteractionsShowTheWarningsAndTheInteractions)
{
    std::string warnings, interactions, dosage;
    // The page is in code page 1250, so the texts to look for are converted first.
    ASSERT_TRUE(Utf8ToCp1250("Opatrnosti je třeba u pacientů se srdečním selháním", warnings));
    ASSERT_TRUE(Utf8ToCp1250("grapefruitová šťáva", interactions));
    ASSERT_TRUE(Utf8ToCp1250("Nejvyšší dávka: 10 mg", dosage));
    TProhlizecN* a = Open('A', Drug("0000314"));
    ASSERT_TRUE(a->ShowsPage());
    EXPECT_NE(Page(a).find(warnings), std::string::npos);
    EXPECT_NE(Page(a).find(interactions), std::string::npos);
    EXPECT_EQ(Page(a).find(dosage), std::string::npos) << "only the two sections";

    // The K window on the same drug keeps both sections among its tabs, labelled UP and IT.
    TProhlizecN* k = Open('K', Drug("0000314"));
    QStringList labels;
    for (int i = 0; i < k->Tabs()->count(); ++i)
        labels << k->Tabs()->tabText(i);
    EXPECT_TRUE(labels.contains("UP") && labels.contains("IT")) << labels.join(' ').toStdString();
    EXPECT_NE(Page(k).find(interactions), std::string::npos);
}

TEST_F(ViewerWindow, TheDocumentNameHandedOutIsTheFilesOwnWithoutItsFolder)
{
    // The document program's entry is found by the name's extension, from
    // its first "."; a folder in the name (a data folder under "/tmp/tmp.X")
    // made that a folder's dot, and the command then did nothing.
    TProhlizecN* l = Open('L', Drug("0000314"));
    ASSERT_TRUE(l->ShowsPage());
    const std::string name = l->DocumentFileName();
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_EQ(name.find('.'), std::string::npos) << name;
}

TEST_F(ViewerWindow, RecordTextRequestedParagraphSelectsItsTabAfterTheTimer)
{
    // The requested paragraph 6 is selected only when the first-tab timer fires, not during
    // ResetData.
    TProhlizecN* v = Open('M', Drug("0000995"), 6);
    ASSERT_GE(v->Tabs()->count(), 7);
    EXPECT_TRUE(v->FirstTabTimer()->isActive());
    WaitTimer(v);
    EXPECT_EQ(v->Tabs()->currentIndex(), 6);
    EXPECT_TRUE(v->View()->HasAnchor("7")) << "tab 6 scrolls to anchor 7";

    // A request past the last tab starts no timer and leaves the first tab selected. This window
    // hides FnSearch and shows FnWCon.
    TProhlizecN* w = Open('M', Drug("0000995"), 7);
    EXPECT_FALSE(w->FirstTabTimer()->isActive()) << "7 is past the record text's tabs";
    EXPECT_EQ(w->Tabs()->currentIndex(), 0);
    EXPECT_FALSE(w->Button("FnSearch")->isVisibleTo(w));
    EXPECT_TRUE(w->Button("FnWCon")->isVisibleTo(w));
}

TEST_F(ViewerWindow, CharacteristicsFilteredInvertedAndAll)
{
    const int32_t spc = DrugWithDocument(333);
    TProhlizecN* all = Open('S', spc);
    const int allTabs = all->Tabs()->count();
    ASSERT_GT(allTabs, 3);
    EXPECT_TRUE(all->ShowAll());

    // The chooser's set, as EncodeParagraphSet takes it, names the
    // subparagraphs left out: all of them but 4.5 leave 4.5 (and the
    // paragraphs without subparagraphs); 4.5 alone leaves all the others.
    chooserAnswer.clear();
    for (char c : ParagraphList('S'))
        if (c != '\x45' && (c & 15) != 0)
            chooserAnswer.push_back(c);
    // The first click runs the fake chooser and applies its answer.
    all->FnParagrClick();
    EXPECT_FALSE(all->ShowAll());
    EXPECT_FALSE(all->Inverted());
    QStringList labels;
    for (int i = 0; i < all->Tabs()->count(); ++i)
        labels << all->Tabs()->tabText(i);
    EXPECT_TRUE(labels.contains("4.5")) << labels.join(' ').toStdString();
    EXPECT_FALSE(labels.contains("4.2"));
    EXPECT_LT(labels.size(), allTabs);
    // Every tab of the filtered page must still have its anchor in the view.
    for (const HtmlTab& t : all->Page().tabs)
        EXPECT_TRUE(all->View()->HasAnchor(Cp1250ToQString(t.anchor))) << t.label;
    all->FnParagrClick(); // back to all: the stored selection keeps the choice, flagged
    EXPECT_TRUE(all->ShowAll());
    EXPECT_EQ(all->Tabs()->count(), allTabs);
    const std::string stored =
        Config().Read([](const ConfigValues& v) { return *v.paragraphCurrent.First('S'); });
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(static_cast<uint8_t>(stored.back()), 255);

    // A set holding 4.5 alone flips the filter: everything except 4.5 is shown, which is one tab
    // fewer.
    chooserAnswer = std::string{'\x45'};
    all->FnParagrClick();
    EXPECT_TRUE(all->Inverted());
    EXPECT_EQ(all->Tabs()->count(), allTabs - 1);
}

TEST_F(ViewerWindow, FilterButtonOpensTheParagraphChooser)
{
    ViewerWindowHooks hooks = ViewerHooks();
    // Here the real chooser dialog runs instead of the fake.
    hooks.chooseParagraphs = RunViewerParagraphChooser;
    SetViewerWindowHooks(hooks);
    // An empty stored selection makes the window start with every tab shown.
    StoreParagraphSelection('V', 'S', {}, 0);
    TProhlizecN* v = Open('S', DrugWithDocument(333));
    const int allTabs = v->Tabs()->count();
    ASSERT_TRUE(v->ShowAll());

    // In the chooser: group 4 left out ("?" on its heading), highlighted
    // ("1"), confirmed.
    char kind = 0, mode = 0;
    // The click below opens the modal chooser and blocks inside its event loop. This zero-delay
    // shot runs within that loop, reads the dialog's kind and mode, and drives it with keys.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TVybOdst*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        kind = d->Model().Kind();
        mode = d->Model().Mode();
        QTest::keyClick(d->kbd, Qt::Key_Home);
        // Moves down at most 20 entries, until the current entry is group 4 (code 0x40).
        for (int guard = 0;
             guard < 20 && d->Model().Entries()[static_cast<size_t>(d->Model().Current())].code != 0x40;
             ++guard)
            QTest::keyClick(d->kbd, Qt::Key_Down);
        QTest::keyClicks(d->kbd, "?1");
        d->bOK->click();
    });
    QToolButton* filter = v->Button("FnParagr");
    ASSERT_NE(filter, nullptr);
    filter->click();
    // Kind and mode were captured while the dialog was open, and they are checked only after it
    // closes.
    EXPECT_EQ(kind, 'S');
    EXPECT_EQ(mode, 'V');
    EXPECT_FALSE(v->ShowAll());
    EXPECT_EQ(StoredParagraphHighlight('S'), 0x40);
    EXPECT_NE(StoredParagraphSelection('V', 'S').find('\x40'), std::string::npos);
    QStringList labels;
    for (int i = 0; i < v->Tabs()->count(); ++i)
        labels << v->Tabs()->tabText(i);
    EXPECT_LT(v->Tabs()->count(), allTabs);
    EXPECT_FALSE(labels.contains("4.2")) << labels.join(' ').toStdString();
    EXPECT_TRUE(labels.contains("5.1")) << labels.join(' ').toStdString();
}

TEST_F(ViewerWindow, LeafletTabsLandOnTheirHeadings)
{
    const int32_t letak = DrugWithDocument(325);
    TProhlizecN* v = Open('L', letak);
    ASSERT_GT(v->Tabs()->count(), 2);
    for (int i = 0; i < v->Tabs()->count(); ++i)
        EXPECT_TRUE(v->View()->HasAnchor(Cp1250ToQString(v->Page().tabs[static_cast<size_t>(i)].anchor)))
            << i;
    // Shown and laid out, so that selecting a tab actually scrolls the view.
    v->show();
    QApplication::processEvents();
    // Tab 2's heading lies further down the page than tab 0's, so going back to tab 0 must scroll
    // up.
    v->Tabs()->setCurrentIndex(2);
    const int y = v->View()->verticalScrollBar()->value();
    v->Tabs()->setCurrentIndex(0);
    EXPECT_LT(v->View()->verticalScrollBar()->value(), y);
    EXPECT_FALSE(v->Contents()->count() == 0);
}

TEST_F(ViewerWindow, LeafletOpensWithItsSubstanceApartAndTheDrugLineInTheTitle)
{
    // Paramedol's leaflet: the substance line, then the bold warning in a
    // paragraph of its own (not "paracetamolPřečtěte si ...").
    TDbTable kl;
    OpenTable(kl, TFileId("kl"), TFileId("klkod"), kKlLayout.Length());
    std::string record;
    // Looked up by hand rather than with Drug, because the record itself is needed later for the
    // title.
    FindRecord(kl, "0000740", record);
    ASSERT_EQ(DbStatus, 0);
    ASSERT_EQ(record.substr(0, 7), "0000740");
    TProhlizecN* v = Open('L', kl.recNo);
    std::string warning;
    ASSERT_TRUE(Utf8ToCp1250("<p><strong>Přečtěte si pozorně", warning));
    const std::string page = Page(v);
    // The substance must be its own paragraph, and the warning must come after it.
    const size_t substance = page.find("<p>paracetamol</p>");
    EXPECT_NE(substance, std::string::npos) << page.substr(0, 1500);
    EXPECT_GT(page.find(warning), substance) << page.substr(0, 1500);
    EXPECT_EQ(v->windowTitle(), KamToQString("T: " + FormatDrugLine(record)));
}

TEST_F(ViewerWindow, GoodsDevicesAndPhotos)
{
    // R: the EAN and price paragraph goes in.
    TDbTable goods;
    OpenTable(goods, TFileId("pfa"), TFileId(""), kPfaLayout.Length());
    int32_t withText = 0, withPhoto = 0;
    // Scans the goods records until one with text and one with a photo have both been found.
    for (int32_t r = 1; r < goods.dat.count && (!withText || !withPhoto); ++r) {
        std::string rec;
        ReadRecord(goods.dat, r, rec);
        int32_t cc = 0;
        std::memcpy(&cc, rec.data() + 240, 4);
        // A field of at least 16 at offset 240, with byte 216 above a blank, is taken as a record
        // with text. A non-blank byte 239 is taken as a record with a photo.
        if (!withText && cc >= 16 && rec[216] > ' ')
            withText = r;
        if (!withPhoto && rec[239] != ' ')
            withPhoto = r;
    }
    ASSERT_GT(withText, 0);
    TProhlizecN* r = Open('R', withText, 0, LinkKind::Goods);
    EXPECT_TRUE(r->ShowsPage());
    EXPECT_NE(Page(r).find("EAN: "), std::string::npos);

    // Q offline: the page says so; P online: the local photo fills the width.
    ASSERT_GT(withPhoto, 0);
    // The Q window is opened while the fake update service reports offline; online is switched
    // back right after.
    online = false;
    TProhlizecN* q = Open('Q', withPhoto, 0, LinkKind::Goods);
    EXPECT_NE(Page(q).find("<h3>"), std::string::npos);
    online = true;
    std::string code;
    TDbTable drugs;
    OpenTable(drugs, TFileId("kl"), TFileId(""), kKlLayout.Length());
    int32_t photo = 0;
    for (int32_t i = 1; i < drugs.dat.count && !photo; ++i) {
        std::string rec;
        ReadRecord(drugs.dat, i, rec);
        // The first drug whose byte 315 has its low bit set is taken as one with a photo.
        if (rec[315] & 1)
            photo = i;
    }
    ASSERT_GT(photo, 0);
    TProhlizecN* p = Open('P', photo);
    EXPECT_NE(Page(p).find("width=\"98%\""), std::string::npos);
    EXPECT_NE(Page(p).find("file://"), std::string::npos);
    EXPECT_EQ(p->Tabs()->count(), 0);
    // Drawn across the page's width (the demo photos are 320 x 240), in
    // proportion, also after the window grows.
    for (const int width : {640, 933}) {
        SCOPED_TRACE(width);
        p->resize(width, 600);
        p->show();
        QApplication::processEvents();
        const QImage shot = p->View()->viewport()->grab().toImage();
        // Row 30 crosses the picture, so the first and last pixels that are not white mark its
        // edges.
        const int y = 30; // inside the picture, below the page's margin
        int left = -1, right = -1;
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y) != QColor(Qt::white)) {
                left = left < 0 ? x : left;
                right = x;
            }
        ASSERT_GE(left, 0) << "no picture drawn";
        const int drawn = right - left + 1;
        EXPECT_GE(drawn, shot.width() * 9 / 10) << "of a page " << shot.width() << " wide";
        const double high = p->View()->document()->documentLayout()->documentSize().height();
        EXPECT_NEAR(high, drawn * 240.0 / 320.0, drawn * 0.05);
        p->hide();
    }

    // T: the device record text, with and without its group's document.
    TDbTable devices;
    OpenTable(devices, TFileId("pzt"), TFileId(""), kPztLayout.Length());
    ASSERT_GT(devices.dat.count, 2);
    int shown = 0;
    // Each of up to 39 device records must show a page, whether or not its group has a document.
    for (int32_t i = 1; i < devices.dat.count && i < 40; ++i) {
        TProhlizecN* t = Open('T', i, 0, LinkKind::Device);
        EXPECT_TRUE(t->ShowsPage());
        shown += t->ShowsPage() ? 1 : 0;
    }
    EXPECT_GT(shown, 0);
}

TEST_F(ViewerWindow, ContentsSearchKeysAndLinks)
{
    const int32_t letak = DrugWithDocument(325);
    TProhlizecN* v = Open('L', letak);
    v->show();
    QApplication::processEvents();
    ASSERT_GT(v->Contents()->count(), 0);

    // Shift+F3 twice within 0.2 s toggles the contents once.
    QTest::keyClick(v->View(), Qt::Key_F3, Qt::ShiftModifier);
    // The clock moves 200 ms between the presses, which still counts as within 0.2 s.
    now += std::chrono::milliseconds(200);
    QTest::keyClick(v->View(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_TRUE(v->ShowsContents());
    // A second later the double press window has passed, and Return in the contents goes back to
    // the page.
    now += std::chrono::seconds(1);
    QTest::keyClick(v->Contents(), Qt::Key_Return);
    EXPECT_TRUE(v->ShowsPage());

    // Search: every occurrence highlighted.
    v->FnSearchClick();
    EXPECT_TRUE(v->SearchBox()->isVisible());
    v->SearchLine()->setText("přípravek");
    // Running the search closes the search box and highlights every hit, not just the first.
    v->SearchGo();
    EXPECT_FALSE(v->SearchBox()->isVisible());
    EXPECT_GT(v->View()->HighlightCount(), 1);

    // Links: web and mail addresses go to the shell; the page stays.
    const std::string before = Page(v);
    // Of the four links, only the https, http and mailto ones reach the shell. The relative link
    // is not handed to it and does not change the page.
    v->LinkClicked("https://example.org/x");
    v->LinkClicked("http://example.org/y");
    v->LinkClicked("mailto:a@b.cz");
    v->LinkClicked("relative/page.html");
    ASSERT_EQ(shell.Calls().size(), 3u);
    EXPECT_EQ(shell.Calls()[0].target, "https://example.org/x");
    EXPECT_EQ(shell.Calls()[1].target, "http://example.org/y");
    EXPECT_EQ(Page(v), before);

    // Ctrl+C copies text, HTML and RTF.
    QApplication::clipboard()->clear();
    QTest::keyClick(v->View(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasText());
    EXPECT_TRUE(data->hasHtml());
    EXPECT_TRUE(data->hasFormat("text/rtf"));
    EXPECT_TRUE(data->data("text/rtf").startsWith("{\\rtf1"));

    // Escape on the page closes the window at once, also as the first key
    // after an activation; the repeats of an Esc held down before do not.
    TProhlizecN* held = Open('L', letak);
    held->show();
    held->FormActivate();
    // A key press flagged as an autorepeat, like an Esc held down since before the activation.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(held->View(), &repeated);
    QApplication::processEvents();
    EXPECT_FALSE(held->Closing());
    // Closing may delete the window, so it is watched through a QPointer.
    QPointer<TProhlizecN> guard(v);
    v->FormActivate();
    QTest::keyClick(v->View(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(guard.isNull() || guard->Closing());
}

TEST_F(ViewerWindow, ChangeNoticeEditorAndPrescriptionButton)
{
    const int32_t spc = DrugWithDocument(333);
    // With the zlp check answering 1, the change notice shows. Requested paragraph 5 starts the
    // editor once.
    zlpAnswer = 1;
    TProhlizecN* v = Open('S', spc, 5);
    EXPECT_TRUE(v->ChangeNotice()->isVisibleTo(v));
    ASSERT_FALSE(zlpCalls.empty());
    EXPECT_EQ(zlpCalls.back()[0], 'S');
    EXPECT_EQ(editorCalls.size(), 1u);
    // A second reset of the same record must not start the editor again.
    v->ResetData(spc);
    EXPECT_EQ(editorCalls.size(), 1u) << "a second reset does not start the editor again";
    // The button is pressed only if this record enables it. The hook then receives the expected
    // code and extra value.
    if (v->Button("FnPresc")->isEnabled()) {
        v->FnPrescClick();
        ASSERT_EQ(viewerCalls.size(), 1u);
        EXPECT_EQ(viewerCalls[0].code, 37281);
        EXPECT_EQ(viewerCalls[0].extra, 4);
    }
}

// Databáze › Maximální dávky: the characteristics open at "4.2 Dávkování"
// beside the editor, which starts once a request, even when the window is
// reset again before the tab is selected.
TEST_F(ViewerWindow, TheMaximalDoseRequestStartsTheEditorOnceAndShowsTheDosage)
{
    const int32_t spc = DrugWithDocument(333);
    TProhlizecN* v = Open('S', spc, 5);
    // A reset before the timer fires keeps the request, so the editor still starts only once and
    // tab 5 is selected.
    v->ResetData(spc); // within the tab timer's delay
    WaitTimer(v);
    EXPECT_EQ(editorCalls.size(), 1u);
    ASSERT_GT(v->Tabs()->count(), 5);
    EXPECT_EQ(v->Tabs()->currentIndex(), 5);
    EXPECT_TRUE(v->Tabs()->tabText(5).startsWith("4.2")) << v->Tabs()->tabText(5).toStdString();

    // The request was used up, so this reset opens at the first tab and starts no editor.
    v->ResetData(spc); // the request is done: the first tab, no editor
    WaitTimer(v);
    EXPECT_EQ(editorCalls.size(), 1u);
    EXPECT_EQ(v->Tabs()->currentIndex(), 0);

    // SetDocument renews the request on the open window, and the next reset starts the editor a
    // second time.
    v->SetDocument('S', 5); // the command again, on the open window
    v->ResetData(spc);
    WaitTimer(v);
    EXPECT_EQ(editorCalls.size(), 2u);
    EXPECT_EQ(v->Tabs()->currentIndex(), 5);
}

// The red "Přípravek" button is red only while it can be pressed: a
// product without the product page it opens (Paramedol, not reimbursed)
// shows it disabled, in the style's grey.
TEST_F(ViewerWindow, TheProductButtonLooksDisabledWhenItIs)
{
    // Counts strongly red pixels, with red above 150 and green and blue below 90. A disabled
    // button drawn in grey has none.
    const auto redPixels = [](QToolButton* b) {
        const QImage image = b->grab().toImage();
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                red += c.red() > 150 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
            }
        return red;
    };
    struct Case {
        const char* code;
        bool enabled;
    } cases[] = {{"0000314", true}, {"0000740", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TProhlizecN* v = Open('L', Drug(c.code));
        v->show();
        QApplication::processEvents();
        QToolButton* b = v->Button("FnPresc");
        ASSERT_TRUE(b->isVisible());
        EXPECT_EQ(b->isEnabled(), c.enabled);
        EXPECT_EQ(redPixels(b) > 0, c.enabled);
        v->hide();
    }
}

// The box names the file as the system spells it (an accented folder
// stays whole) and says why in the program's words.
TEST_F(ViewerWindow, ADocumentFileRemovedWhileOpenGivesAnErrorAndTheNotice)
{
    QTemporaryDir dir;
    // A copy of the demo data in a folder with an accented name, so that the message must spell
    // the path correctly.
    const std::string copy = dir.path().toStdString() + "/data složka/";
    std::filesystem::create_directory(copy);
    for (const auto& e : std::filesystem::directory_iterator(DemoDir()))
        if (e.is_regular_file())
            std::filesystem::copy_file(e.path(), copy + e.path().filename().string());
    SetDataDir(copy);
    std::string code;
    const int32_t kodex = DrugWithDocument(321, &code);
    TProhlizecN* v = Open('K', kodex);
    ASSERT_TRUE(v->ShowsPage());
    // The file is removed after the first page was shown, and the reset then reads it again.
    std::filesystem::remove(copy + "kodex.dat");
    v->ResetData(kodex);
    // The demo folder is restored before the checks, because a failed ASSERT returns early and
    // later tests need the demo data.
    SetDataDir(DemoDir());
    EXPECT_FALSE(v->ShowsPage());
    EXPECT_TRUE(v->Page().bytes.empty()) << "never the previous page";
    ASSERT_EQ(sink.Requests().size(), 1u);
    const QString text = sink.Requests()[0].text;
    // The message names the full path of the file and gives the program's own reason text, not the
    // English wording.
    EXPECT_TRUE(text.contains(QString::fromStdString(copy + "kodex.dat"))) << text.toStdString();
    EXPECT_TRUE(text.contains(KamToQString(IoReasonText(IoResult::NotFound)))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("not found"))) << text.toStdString();
}

TEST(ViewerPage, StatusNoticesAreForDrugRecordsOnly)
{
    test_support::EnsureGuiApp();
    BuildKamTables();
    SetDataDir(DemoDir());
    LoadTextTable(DataTexts, DemoDir() + "kalvo.ces");
    LoadTextTable(UiTexts, std::string(QEVW_PROGRAM_DIR) + "/qevw.ces");
    ViewerPageInput in;
    in.dataFolder = DemoDir();
    in.kind = 'R';
    in.linkKind = LinkKind::Goods;
    // A goods record of 246 blanks, with its document field at 240 set to -1.
    in.record = std::string(246, ' ');
    in.record.replace(0, 5, "99999");
    in.record[189] = '-';
    const int32_t none = -1;
    std::memcpy(in.record.data() + 240, &none, 4);
    EXPECT_EQ(PrepareViewerPage(in).noticeKey, "rPrip");
    in.kind = 'K';
    in.linkKind = LinkKind::Drug;
    // A drug record with '-' at byte 189 and -1 in the kodex field (0-based 320, the 1-based 321
    // that DrugWithDocument uses) gives eZrus.
    in.record = std::string(346, ' ');
    in.record[189] = '-';
    std::memcpy(in.record.data() + 320, &none, 4);
    EXPECT_EQ(PrepareViewerPage(in).noticeKey, "eZrus");
    // With 'R' at 189, "93" at 190 and no characteristics field, kind S gives eHomeo.
    in.record[189] = 'R';
    in.record.replace(190, 2, "93");
    in.kind = 'S';
    std::memcpy(in.record.data() + 332, &none, 4);
    EXPECT_EQ(PrepareViewerPage(in).noticeKey, "eHomeo");
    in.kind = 'N';
    EXPECT_EQ(PrepareViewerPage(in).noticeKey, "rPrip") << "kinds N and Y read no record field";
}

namespace {

QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    // A tool that has not finished within two minutes yields an empty string, which then fails the
    // pattern checks.
    if (!p.waitForFinished(120000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST_F(ViewerWindow, PrintsThePageToPdfAfterTheHeader)
{
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
    if (pdftotext.isEmpty() || pdfinfo.isEmpty())
        GTEST_SKIP() << "poppler-utils is not installed";
    QTemporaryDir dir;
    const QString pdf = dir.filePath("print.pdf");
    auto job = std::make_unique<PrinterPrintJob>();
    PrinterPrintJob* printer = job.get();
    // SetPrintJob returns the job it replaces, and the test puts it back after printing.
    std::unique_ptr<PrintJob> old = SetPrintJob(std::move(job));
    printer->SetOutputFile(pdf);
    // With paper saving off, the job ends together with the print, so it is closed afterwards.
    Config().Update([](ConfigValues& v) { v.PrintSavingOption = false; });

    TProhlizecN* v = Open('S', Drug("0000995"));
    ASSERT_TRUE(v->ShowsPage());
    EXPECT_TRUE(PrintDataWindow(v));
    EXPECT_FALSE(printer->IsOpen());
    SetPrintJob(std::move(old));

    const QString info = RunTool(pdfinfo, {pdf});
    const QRegularExpressionMatch pages = QRegularExpression("Pages:\\s+(\\d+)").match(info);
    ASSERT_TRUE(pages.hasMatch()) << info.toStdString();
    EXPECT_GE(pages.captured(1).toInt(), 2);
    const QString text = RunTool(pdftotext, {"-enc", "UTF-8", pdf, "-"});
    EXPECT_TRUE(text.contains("Lipoklid")) << text.left(300).toStdString();
    EXPECT_TRUE(text.contains("4.5")) << "a heading";
    EXPECT_TRUE(text.contains(QString::fromUtf8("přípravk"), Qt::CaseInsensitive)) << "Czech letters";
}

TEST_F(ViewerWindow, TwoPrintsWithPaperSavingMakeOneJob)
{
    // A recording job that counts the jobs begun without printing anything.
    auto job = std::make_unique<RecordingPrintJob>();
    RecordingPrintJob* recording = job.get();
    std::unique_ptr<PrintJob> old = SetPrintJob(std::move(job));
    Config().Update([](ConfigValues& v) { v.PrintSavingOption = true; });
    TProhlizecN* v = Open('K', DrugWithDocument(321));
    // With paper saving on, the second print goes into the same job, which stays open until
    // EndPrintJob.
    EXPECT_TRUE(PrintDataWindow(v));
    EXPECT_TRUE(PrintDataWindow(v));
    EXPECT_EQ(recording->JobsBegun(), 1);
    EXPECT_TRUE(recording->IsOpen());
    EndPrintJob();
    EXPECT_FALSE(recording->IsOpen());
    SetPrintJob(std::move(old));
}

TEST_F(ViewerWindow, ExportsRtfAndTextAndLeavesTheClipboard)
{
    QApplication::clipboard()->setText("the user's copy");
    TProhlizecN* v = Open('S', Drug("0000995"));
    QTemporaryDir dir;
    const std::string rtf = dir.filePath("spc.rtf").toStdString();
    const std::string txt = dir.filePath("spc.txt").toStdString();
    // The extension picks the format. Neither export may change the clipboard.
    ASSERT_TRUE(ExportDataWindow(v, rtf));
    ASSERT_TRUE(ExportDataWindow(v, txt));
    EXPECT_EQ(QApplication::clipboard()->text(), "the user's copy");

    std::string text;
    ASSERT_EQ(ReadWholeFile(txt, text), 0);
    // The text export uses CRLF line ends and code page 1250 bytes.
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    EXPECT_NE(text.find("4.5"), std::string::npos);
    EXPECT_NE(text.find("\xF8"), std::string::npos) << "code page 1250 letters";

    const QString office = QStandardPaths::findExecutable("libreoffice");
    if (office.isEmpty())
        GTEST_SKIP() << "libreoffice is not installed";
    QProcess p;
    p.setWorkingDirectory(dir.path());
    // LibreOffice converts the RTF to UTF-8 text in the same folder, using a profile of its own
    // under the temporary folder. Its spc.txt replaces the text export, which was already checked
    // above.
    p.start(office, {"--headless", "-env:UserInstallation=file://" + dir.path() + "/lo", "--convert-to",
                     "txt:Text (encoded):UTF8", "--outdir", dir.path(), QString::fromStdString(rtf)});
    ASSERT_TRUE(p.waitForFinished(180000));
    QFile converted(dir.filePath("spc.txt"));
    ASSERT_TRUE(converted.open(QIODevice::ReadOnly));
    const QString shown = QString::fromUtf8(converted.readAll());
    EXPECT_TRUE(shown.contains("Lipoklid")) << shown.left(300).toStdString();
    EXPECT_TRUE(shown.contains("4.5"));
    EXPECT_TRUE(shown.contains(QString::fromUtf8("ř")));
}

TEST_F(ViewerWindow, Screenshots)
{
    const QString folder = QString(QEVW_BINARY_DIR) + "/viewer-shots";
    QDir().mkpath(folder);
    auto shoot = [&](TProhlizecN* v, const char* name) {
        v->show();
        QApplication::processEvents();
        WaitTimer(v);
        // Waits until the view has no fetches pending, so that pictures appear in the shot.
        QTRY_COMPARE_WITH_TIMEOUT(v->View()->PendingFetches(), 0, 2000);
        QApplication::processEvents();
        EXPECT_TRUE(v->grab().save(folder + "/" + name + ".png"));
        v->hide();
    };
    shoot(Open('M', Drug("0000995")), "viewer_m");
    chooserAnswer.clear();
    // All the subparagraphs except 4.5 and 4.2 are left out, so the filtered shot shows those two.
    for (char c : ParagraphList('S'))
        if (c != '\x45' && c != '\x42' && (c & 15) != 0)
            chooserAnswer.push_back(c);
    TProhlizecN* s = Open('S', Drug("0000995"));
    s->FnParagrClick();
    shoot(s, "viewer_s_filtered");
    shoot(Open('L', Drug("0000314")), "viewer_l_picture");
    shoot(Open('K', Drug("0000187")), "viewer_k_showcase");
    shoot(Open('A', Drug("0000168")), "viewer_notice");
    TDbTable drugs;
    OpenTable(drugs, TFileId("kl"), TFileId(""), kKlLayout.Length());
    // The first drug with a photo, found the same way as in the photo test.
    for (int32_t i = 1; i < drugs.dat.count; ++i) {
        std::string rec;
        ReadRecord(drugs.dat, i, rec);
        if (rec[315] & 1) {
            shoot(Open('P', i), "viewer_photo");
            break;
        }
    }
}

TEST_F(ViewerWindow, RestingOnATabShowsItsSectionsTitle)
{
    // Amlodipin: an article with abbreviated sections, numbered summary and
    // leaflet headings, and the record text's named sections.
    struct Case {
        char kind;
        const char* tab;
        const char* hint; // "" none: it would only repeat the tab
    } cases[] = {
        {'K', "UP", "Upozornění"},
        {'K', "DA", "Dávkování a způsob podání"},
        {'S', "4.5", "Interakce s jinými léčivými přípravky a jiné formy interakce"},
        {'S', "1.", "NÁZEV PŘÍPRAVKU"},
        {'L', "1.", "Co je přípravek Amlodipin Březina a k čemu se používá"},
        {'M', "Úhrada", "Cena a úhrada (s datem platnosti)"},
        {'M', "Zařazení", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.kind) + " " + c.tab);
        TProhlizecN* v = Open(c.kind, Drug("0000314"));
        v->show();
        QApplication::processEvents();
        QTabBar* tabs = v->Tabs();
        int tab = -1;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == QString::fromUtf8(c.tab))
                tab = i;
        ASSERT_GE(tab, 0);
        // The mouse resting on the tab asks for its hint.
        QToolTip::hideText();
        const QPoint at = tabs->tabRect(tab).center();
        // A tooltip request at the tab's centre, as if the mouse were resting there.
        QHelpEvent rest(QEvent::ToolTip, at, tabs->mapToGlobal(at));
        QApplication::sendEvent(tabs, &rest);
        // No tooltip at all compares as an empty string, which is what the empty hint expects.
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), QString::fromUtf8(c.hint));
        v->hide();
    }
    QToolTip::hideText();
}
