/*
 * Implements TProhlizecN, the window that shows one document of a kind for the record it follows,
 * with the hook table and the replaceable clock it uses. Each reset runs onResetData, then
 * PageInput (which reads the main record) and PrepareViewerPage, then ShowMissing or
 * ShowPageAndTabs with ShowPage. Timer1 then selects the first tab and calls TabControlChange,
 * which scrolls and counts tab usage. filter_ is set by SetupViewerTitle, changed by FnParagrClick
 * and read by PageInput, so one of the SetupViewer calls fills it and titleBase_ before a reset
 * uses them. Follow mode keeps the list's latest record in pending_ and shows it only while
 * FnSlave is checked.
 */
#include "viewers/viewer_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include "datastore/db_table.h"
#include "datastore/drug_helpers.h"
#include "datastore/kamenici.h"
#include "datastore/paragraph_codes.h"
#include "datastore/service_hooks.h"
#include "datastore/table_layouts.h"
#include "datastore/text_helpers.h"
#include "datastore/text_table.h"
#include "frame/commands/document_kinds.h"
#include "frame/commands/kind_code.h"
#include "frame/config/config_file.h"
#include "frame/config/stored_paragraphs.h"
#include "frame/message_box.h"
#include "frame/start/command_line.h"
#include "frame/start/shared_helpers.h"
#include "frame/windows/dialog_base.h"
#include "frame/windows/style.h"
#include "lists/dialogs/paragraph_chooser.h"
#include "platform/ascii.h"
#include "platform/coding.h"
#include "platform/cp1250.h"
#include "platform/fs.h"
#include "platform/guarded_value.h"
#include "platform/gui/html_view.h"
#include "platform/gui/print_job.h"
#include "platform/gui/shell.h"
#include "ui_viewer_window.h"
#include "viewers/record_text.h"
#include "viewers/viewer_document.h"
#include "viewers/viewer_hooks.h"
#include "viewers/viewer_page.h"
#include "viewers/viewer_rtf.h"

// --- Hooks -------------------------------------------------------------------

namespace {

// The table starts with the real paragraph chooser.
HookTable<ViewerWindowHooks>& Hooks()
{
    // The table is built once, on first use, and is seeded with the real chooser before anyone
    // reads it; later Set calls replace the whole table.
    static HookTable<ViewerWindowHooks> table;
    static const bool seeded = [] {
        ViewerWindowHooks h;
        h.chooseParagraphs = RunViewerParagraphChooser;
        table.Set(std::move(h));
        return true;
    }();
    (void)seeded;
    return table;
}

TProhlizecN::Clock& ClockSlot()
{
    // The clock is a replaceable function so tests can drive viewing times; SetClock with an empty
    // function puts steady_clock back.
    static TProhlizecN::Clock clock = [] { return std::chrono::steady_clock::now(); };
    return clock;
}

} // namespace

std::chrono::steady_clock::time_point TProhlizecN::Now()
{
    return ClockSlot()();
}

bool RunViewerParagraphChooser(char kind, std::string& selection, uint8_t& requestedSection)
{
    // The chooser stores its choice in the kind's slot; the viewer takes it
    // from there.
    if (RunParagraphChooser(kind, 'V') != 1)
        return false;
    selection = StoredParagraphSelection('V', kind);
    requestedSection = StoredParagraphHighlight(kind);
    return true;
}

ViewerWindowHooks SetViewerWindowHooks(ViewerWindowHooks hooks)
{
    return Hooks().Set(std::move(hooks));
}

ViewerWindowHooks ViewerHooks()
{
    return Hooks().Get();
}

void TProhlizecN::SetClock(Clock clock)
{
    ClockSlot() = clock ? std::move(clock) : [] { return std::chrono::steady_clock::now(); };
}

// --- Helpers ------------------------------------------------------------------

namespace {

QString UiQ(std::string_view section, std::string_view key)
{
    return KamToQString(ProgramText(section, key));
}

// A main-table record by its number, through one handle per table that
// stays open.
bool ReadMainRecord(LinkKind linkKind, int32_t recNo, std::string& record)
{
    // One static handle per main table stays open across calls and windows; it is reopened when
    // the data folder has changed since it was opened.
    static TDbTable drugs, goods, devices;
    TDbTable* t = &drugs;
    const char* id = "kl";
    uint16_t length = kKlLayout.Length();
    if (linkKind == LinkKind::Goods) {
        t = &goods;
        id = "pfa";
        length = kPfaLayout.Length();
    } else if (linkKind == LinkKind::Device) {
        t = &devices;
        id = "pzt";
        length = kPztLayout.Length();
    }
    if (!t->dat.IsOpen() || t->dat.folder != DataDir()) {
        OpenTable(*t, TFileId(id), TFileId(""), length);
        // A failed open clears DbStatus and answers false, so the next call tries the open again.
        if (DbStatus != 0 || !t->dat.IsOpen()) {
            DbStatus = 0;
            return false;
        }
    }
    // Valid record numbers run from 1 to one below the table's count; 0 and anything beyond are
    // rejected without a read.
    if (recNo < 1 || recNo >= t->dat.count)
        return false;
    ReadRecord(t->dat, recNo, record);
    const bool ok = DbStatus == 0;
    DbStatus = 0;
    return ok;
}

uint16_t Code3(std::string_view letters)
{
    return StatCodeOfText(letters);
}

// The title of the section a tab label abbreviates: the first section 0-99
// whose letters in "Prohlizec.Zkr1" and "Zkr2" give the label (code page
// 1250), as the data texts' section "Odst" names it; "" when none does.
std::string SectionTitleOfAbbrev(const std::string& label)
{
    const std::string first = ProgramText("Prohlizec", "Zkr1");
    const std::string second = ProgramText("Prohlizec", "Zkr2");
    // Section n is named by the pair of n-th characters of Zkr1 and Zkr2, so no more sections are
    // checked than the shorter string has characters, and never more than 100.
    const size_t count = std::min<size_t>({first.size(), second.size(), 100});
    for (size_t n = 0; n < count; ++n) {
        if (KamToWin(std::string{first[n], second[n]}) != label)
            continue;
        // The "Odst" key is the number padded to two characters with a leading blank: section 5
        // looks up " 5" and section 12 looks up "12".
        std::string key = std::to_string(n);
        if (key.size() < 2)
            key.insert(0, 1, ' ');
        std::string title;
        GetTextEntry(DataTexts, "Odst", key, title);
        return KamToWin(title);
    }
    return {};
}

// The heading a tab scrolls to as the contents list names it (code page
// 1250): a numbered tab's heading without its number, a named tab's as it
// stands; "" when it would only repeat the label.
std::string HeadingOfTab(const HtmlTab& tab, const std::vector<HtmlContentsEntry>& contents)
{
    for (const HtmlContentsEntry& e : contents) {
        if (e.anchor != tab.anchor)
            continue;
        // For a numbered tab, its number and the blanks and dots after it are skipped: tab "4."
        // with entry "  4. Dosage" gives "Dosage". A heading that is blank, or whose rest equals
        // the label, answers empty.
        size_t from = e.label.find_first_not_of(' ');
        if (from == std::string::npos)
            return {};
        const bool numbered = !tab.label.empty() && IsAsciiDigit(tab.label[0]);
        if (numbered && e.label.compare(from, tab.label.size(), tab.label) == 0)
            from = e.label.find_first_not_of(" .", from + tab.label.size());
        if (from == std::string::npos || e.label.compare(from, std::string::npos, tab.label) == 0)
            return {};
        return e.label.substr(from);
    }
    return {};
}

} // namespace

// --- Creation -------------------------------------------------------------------

TProhlizecN::TProhlizecN(QWidget* parent)
    : QWidget(parent), TDataForm(this), ui_(std::make_unique<Ui::ViewerWindow>())
{
    ui_->setupUi(this);
    wb_ = ui_->wb;
    TabControl_ = ui_->TabControl;
    Pages_ = ui_->Pages;
    Content_ = ui_->Content;
    neni_ = ui_->neni;
    SearchPanel_ = ui_->SearchPanel;
    SearchEdit_ = ui_->SearchEdit;
    zmena_ = ui_->zmena;
    zCapt_ = ui_->zCapt;
    vata_ = ui_->vata;
    Timer1_ = new QTimer(this);
    // Timer1 is single-shot: each page starts it at most once, and 250 ms later it selects the
    // first tab.
    Timer1_->setSingleShot(true);
    Timer1_->setInterval(250);

    // The window deletes itself on close, so the destructor's viewing-time count runs at that
    // point.
    setAttribute(Qt::WA_DeleteOnClose);
    TabControl_->setShape(QTabBar::RoundedSouth);
    TabControl_->setExpanding(false);
    TabControl_->setMouseTracking(true);
    TabControl_->setDrawBase(false);
    SearchPanel_->raise();
    zmena_->raise();

    const ConfigValues settings = Config().Snapshot();
    QFont dialog(Cp1250ToQString(settings.DialogFont.name), settings.DialogFont.size);
    setFont(dialog);
    TranslateCaptions(this);
    TranslateButtonHints();
    ui_->FnSrNext->hide();
    lastShortcut_ = Now() - std::chrono::seconds(10);
    // The viewing clock starts here; each reset credits the time since shownAt_ and restarts it.
    shownAt_ = Now();

    // Pictures the page refers to are fetched through FetchPicture, and an answer of 0 counts as
    // success.
    wb_->SetPictureFetch(
        [](const std::string& url, std::string& bytes) { return FetchPicture(url, bytes) == 0; });
    // The RTF writer takes the print font from the configuration each time it runs.
    wb_->SetRtfWriter([](const QTextDocument& doc) {
        const ConfigFont font = Config().Read([](const ConfigValues& v) { return v.PrintFont; });
        return DocumentToRtf(doc, RtfHead(font));
    });
    wb_->installEventFilter(this);
    wb_->viewport()->installEventFilter(this);
    Content_->installEventFilter(this);
    SearchEdit_->installEventFilter(this);
    installEventFilter(this);

    connect(wb_, &HtmlView::linkActivated, this, &TProhlizecN::LinkClicked);
    // Clicking the tab that is already current emits no currentChanged, so the click is passed on
    // itself to scroll back to the tab's anchor and count it again.
    connect(TabControl_, &QTabBar::tabBarClicked, this, [this](int i) {
        if (i >= 0 && i == TabControl_->currentIndex())
            TabControlChange(i);
    });
    connect(TabControl_, &QTabBar::currentChanged, this, &TProhlizecN::TabControlChange);
    connect(Timer1_, &QTimer::timeout, this, &TProhlizecN::Timer1Timer);
    connect(ui_->FnContnt, &QToolButton::clicked, this, &TProhlizecN::FnContntClick);
    connect(ui_->FnParagr, &QToolButton::clicked, this, &TProhlizecN::FnParagrClick);
    connect(ui_->FnSearch, &QToolButton::clicked, this, &TProhlizecN::FnSearchClick);
    connect(ui_->FnSlave, &QToolButton::clicked, this, &TProhlizecN::FnSlaveClick);
    connect(ui_->FnPresc, &QToolButton::clicked, this, &TProhlizecN::FnPrescClick);
    // An empty page key asks for the product's main web page; the prices button passes the "ceny"
    // key from the program texts.
    connect(ui_->FnWCon, &QToolButton::clicked, this,
            [this] { Hooks().Call(&ViewerWindowHooks::openProductWebPage, productCode_, std::string()); });
    connect(ui_->FnWPri, &QToolButton::clicked, this, [this] {
        Hooks().Call(&ViewerWindowHooks::openProductWebPage, productCode_, ProgramText("WGra", "ceny"));
    });
    connect(ui_->zOK, &QPushButton::clicked, zmena_, &QWidget::hide);
    connect(ui_->SpeedButton1, &QToolButton::clicked, this, &TProhlizecN::SearchGo);
    connect(SearchEdit_, &QLineEdit::returnPressed, this, &TProhlizecN::SearchGo);
    connect(Content_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ContentChosen(Content_->row(item)); });
    connect(wb_, &HtmlView::toolTipChanged, this, [this](const QString& tip) { wb_->setToolTip(tip); });
}

TProhlizecN::~TProhlizecN()
{
    // The viewing time of the last document.
    const std::string key(DocumentKindOf(DocumentKind).usageKey);
    if (!key.empty()) {
        // Seconds since the last reset are converted to days for the statistics, so 43200 s count
        // as 0.5; kinds without a usage key count nothing.
        const double days = std::chrono::duration<double>(Now() - shownAt_).count() / 86400.0;
        StatCountDuration(Code3(key), days);
    }
    FormDestroy();
}

QToolButton* TProhlizecN::Button(const char* name) const
{
    return findChild<QToolButton*>(QString::fromLatin1(name));
}

bool TProhlizecN::Following() const
{
    return ui_->FnSlave->isChecked();
}

void TProhlizecN::SetSlaveButton(bool enabled)
{
    ui_->FnSlave->setEnabled(enabled);
}

std::string TProhlizecN::DocumentFileName() const
{
    // The name alone: the document program's folder holds the documents,
    // and a folder of the data path would lend the name its dots.
    return offset_ < 0 ? std::string() : docFile_;
}

char TProhlizecN::TextKindLetter() const
{
    return DocumentKindOf(DocumentKind).textKind;
}

// --- Set-up ---------------------------------------------------------------------

void TProhlizecN::SetupViewer(const std::string& titleKey)
{
    const size_t dot = titleKey.find('.');
    // A key with a dot is looked up as section and key in the UI texts, so "A.b" reads key "b" of
    // section "A"; a key without a dot is the title itself.
    SetupViewerTitle(dot == std::string::npos
                         ? titleKey
                         : LookupText(UiTexts, titleKey.substr(0, dot), titleKey.substr(dot + 1)));
}

void TProhlizecN::SetupViewerTitle(const std::string& title)
{
    titleBase_ = title;
    const char kind = DocumentKind;
    const InitialFilter initial = DocumentKindOf(kind).filter;
    std::string stored;
    filter_.showAll = false;
    filter_.invert = false;
    filter_.requestedSection = kNoRequestedSection;
    // Stored kinds start from the selection and highlight kept in this kind's 'V' slot, the method
    // text starts with the single paragraph byte 3, and SPC-section kinds request section 0x45.
    if (initial == InitialFilter::Stored) {
        stored = StoredParagraphSelection('V', kind);
        filter_.requestedSection = StoredParagraphHighlight(kind);
    } else if (initial == InitialFilter::MethodText) {
        stored = std::string(1, '\x03');
    } else if (initial == InitialFilter::SpcSection) {
        filter_.requestedSection = 0x45;
    }
    // A trailing byte 255 means show everything while keeping the selection for later; an empty
    // selection also shows everything.
    if (!stored.empty() && static_cast<uint8_t>(stored.back()) == 255) {
        filter_.showAll = true;
        stored.pop_back();
    }
    if (stored.empty())
        filter_.showAll = true;
    // The encoded set ends in "+" or "-"; a "-" turns into invert, so "ABC-" keeps "ABC" and shows
    // every section except those.
    filter_.selection = EncodeParagraphSet(stored, kind);
    // The encoded form ends in "+" (the listed ones) or "-" (all others).
    if (!filter_.selection.empty() && filter_.selection.back() == '-') {
        filter_.invert = true;
        filter_.selection.pop_back();
    } else if (!filter_.selection.empty() && filter_.selection.back() == '+') {
        filter_.selection.pop_back();
    }
    // Interactions and SPC-section kinds override what was stored: their selection is always
    // applied and never inverted, and for SPC it is filled in by each page.
    if (initial == InitialFilter::Interactions) {
        filter_.selection = kArticleInteractionSections;
        filter_.showAll = false;
        filter_.invert = false;
    } else if (initial == InitialFilter::SpcSection) {
        filter_.showAll = false;
        filter_.invert = false;
    }
    filter_.visibility = ProgramText("Prohlizec", DocumentKindOf(kind).visibilityKey);
    if (filter_.visibility.size() < 90)
        filter_.visibility.clear(); // a missing mask: every section shows
    UpdateFilterButton();
    UpdateSlaveHint();
    UmistiFormular();
}

void TProhlizecN::UpdateFilterButton()
{
    QToolButton* b = ui_->FnParagr;
    QString hint = UiQ("Text", "FiltrH") + " (Shift+F4)";
    // While filtering, the hint adds the chosen set in readable form and the button turns red and
    // bold. The checked state always follows !showAll, and FnParagrClick relies on this after a
    // cancelled chooser.
    if (!filter_.showAll) {
        hint +=
            "\r" + UiQ("Cudl", "srtts") +
            KamToQString(ParagraphSetText(filter_.selection + (filter_.invert ? "-" : "+"), DocumentKind));
        b->setText(UiQ("Text", "Filtr_"));
        b->setStyleSheet("color: red; font-weight: bold;");
    } else {
        b->setText(UiQ("Text", "Filtr"));
        b->setStyleSheet(QString());
    }
    b->setToolTip(hint);
    b->setChecked(!filter_.showAll);
}

void TProhlizecN::UpdateSlaveHint()
{
    // The second hint line tells whether the window follows now.
    ui_->FnSlave->setToolTip(UiQ("Cudl", "slat") + "\r" + UiQ("Cudl", Following() ? "slat1" : "slat0"));
}

// --- Data reset ---------------------------------------------------------------------

void TProhlizecN::ResetData(int32_t value)
{
    // A non-negative value is the record the master list now offers. It is always kept in pending_
    // but shown only while following; otherwise FnSlaveClick shows it later.
    if (value >= 0) {
        pending_ = value;
        if (Following()) {
            current_ = value;
            onResetData();
        }
        return;
    }
    // On a negative value a following window closes, and a detached one forgets its master and can
    // no longer follow.
    if (Following()) {
        CloseWindow();
    } else {
        Master = nullptr;
        ui_->FnSlave->setEnabled(false);
    }
}

void TProhlizecN::CountViewingTime()
{
    const std::string key(DocumentKindOf(DocumentKind).usageKey);
    if (key.empty())
        return;
    const auto now = Now();
    // Credits the time since shownAt_ and restarts it, so each interval is counted once, either
    // here or in the destructor.
    StatCountDuration(Code3(key), std::chrono::duration<double>(now - shownAt_).count() / 86400.0);
    shownAt_ = now;
}

ViewerPageInput TProhlizecN::PageInput() const
{
    const DocumentKindRow& kind = DocumentKindOf(DocumentKind);
    ViewerPageInput in;
    in.kind = DocumentKind;
    // Without a link kind, the window reads drug records.
    in.linkKind = LinkKinds[0] != LinkKind::None ? LinkKinds[0] : LinkKind::Drug;
    // A record that cannot be read is left empty, which PrepareViewerPage treats as a missing
    // document.
    if (kind.readsRecord && !ReadMainRecord(in.linkKind, current_, in.record))
        in.record.clear();
    in.recordNumber = current_;
    in.dataFolder = DataDir();
    in.programFolder = WithTrailingSlash(ProgramStart().ProgramFolder);
    in.filter = filter_;
    in.searchTerms = SearchTerms;
    const ConfigFont font = Config().Read([](const ConfigValues& v) { return v.TextFont; });
    in.fontName = font.name;
    in.fontSize = font.size;
    // Another program's requests come through the hooks; an empty hook answers its neutral value.
    in.requestedParagraph = Hooks().Call(&ViewerWindowHooks::requestedParagraph);
    in.requestedTextSection = Hooks().Call(&ViewerWindowHooks::requestedSection);
    // Only photo kinds ask whether the program is online.
    in.online = kind.IsPhoto() && IsOnline() != 0;
    return in;
}

void TProhlizecN::ShowChangeNotice(const std::string& record)
{
    const char letter = DocumentKindOf(DocumentKind).changeLetter;
    const char status = FieldByte(record, kDrugState);
    // Kinds without a change letter, and drugs in state "-" or "\", are not checked.
    if (letter == 0 || status == '-' || status == '\\')
        return;
    const int r = Hooks().Call(&ViewerWindowHooks::checkZlpEntry, letter, productCode_);
    if (r != 0) {
        // A negative answer shows "zmen0" and a positive one the letter's own text, such as
        // "zmenS"; 0 shows nothing.
        zCapt_->setText(UiQ("Prohlizec", r < 0 ? std::string("zmen0") : "zmen" + std::string(1, letter)));
        zmena_->show();
    }
}

void TProhlizecN::onResetData()
{
    PaintBlocked = false;
    // The record shown is the one this window offers to the commands.
    LinkValues[0] = current_;
    const DocumentKindRow& kind = DocumentKindOf(DocumentKind);
    // A first-tab selection still pending from the previous page is cancelled before the new page
    // is built.
    Timer1_->stop();
    ui_->FnPresc->hide();
    ui_->FnWPri->setVisible(kind.Has(kWebButtons));
    ui_->FnWCon->setVisible(kind.Has(kWebButtons));
    // The previous document's time is credited before the new one is shown.
    CountViewingTime();
    // The first reset lays the form out once, before any page is shown.
    if (!laidOut_) {
        laidOut_ = true;
        FormResize();
    }
    if (kind.IsPhoto()) {
        ui_->FnContnt->hide();
        ui_->FnParagr->hide();
        ui_->FnSearch->hide();
    }

    const ViewerPageInput in = PageInput();
    ViewerPageOutput out = PrepareViewerPage(in);
    productCode_ = out.productCode;
    titleSuffix_ = out.titleSuffix;
    // offset_ becomes -1 for a missing document, which makes DocumentFileName answer empty.
    offset_ = out.missing ? -1 : out.offset;
    docFile_ = out.docFile;
    recordName_ = out.recordName;
    spcLayout_ = out.spcLayout;
    const bool drugRecord = in.linkKind == LinkKind::Drug && !in.record.empty();
    // Product statistics count drug products only, and never for device kinds.
    if (drugRecord && kind.link != LinkKind::Device && !productCode_.empty())
        StatCountProduct(productCode_);
    ui_->FnPresc->setVisible(out.prescVisible);
    ui_->FnPresc->setEnabled(out.prescEnabled);
    if (kind.Has(kWebButtons)) {
        ui_->FnWCon->setEnabled(out.webContents);
        ui_->FnWPri->setEnabled(out.webPrices);
    }

    // Title.
    if (SubWindow() && SubWindow()->isMinimized())
        setWindowTitle(KamToQString(AsciiLower(titleSuffix_.size() > 6 ? titleSuffix_.substr(6, 8) : "")));
    else
        setWindowTitle(KamToQString(titleBase_ + titleSuffix_));
    Title = titleBase_;
    Subtitle = titleSuffix_;

    // Change notice (drug records).
    zmena_->hide();
    if (drugRecord)
        ShowChangeNotice(in.record);
    if (!out.errorMessage.empty())
        ShowError(out.errorMessage);
    if (kind.Has(kMaxDoseRequest) && RequestedParagraph == 5 && !maxDoseEditorStarted_ && !out.missing) {
        // The editor starts once a request: a reset within the tab timer's
        // delay must not start it again.  The request itself stays: it is
        // the tab to select, and the timer ends it.
        Hooks().Call(&ViewerWindowHooks::openMaxDoseEditor, productCode_, recordName_, out.documentText,
                     out.bValue);
        maxDoseEditorStarted_ = true;
    }
    // A missing document returns before the filter and tab set-up, so the SPC selection of the
    // previous page stays in filter_.
    if (out.missing) {
        ShowMissing(out.noticeKey);
        return;
    }
    // SPC-section kinds take the selection PrepareViewerPage derived from this document's 4.5
    // text.
    if (kind.filter == InitialFilter::SpcSection)
        filter_ = out.filter;
    if (kind.Composed()) {
        ui_->FnSearch->hide();
        ui_->FnContnt->hide();
    }
    ShowPageAndTabs(std::move(out.page), kind);
}

void TProhlizecN::ShowPageAndTabs(HtmlPage page, const DocumentKindRow& kind)
{
    TabControl_->setVisible(kind.tabs != TabStyle::Hidden);
    ui_->FnContnt->setEnabled(true);
    ui_->FnParagr->setEnabled(true);
    ui_->FnSearch->setEnabled(true);
    ShowPage(std::move(page));

    // Tabs and the first one.
    if (kind.tabs != TabStyle::Named)
        TabControl_->setStyleSheet(
            QString("QTabBar::tab { min-width: %1px; }").arg(fontMetrics().horizontalAdvance("WW") + 10));
    ui_->FnContnt->setEnabled(!page_.contents.empty());
    firstTab_ = page_.firstTab;
    // A requested paragraph below the kind's limit replaces the page's first tab: a request of 5
    // with a limit of 10 selects tab index 5.
    if (RequestedParagraph > 0 && RequestedParagraph < kind.requestedTabLimit)
        firstTab_ = RequestedParagraph;
    // Tab 0 needs no timer; a later tab is selected 250 ms from now by Timer1.
    if (firstTab_ > 0)
        Timer1_->start();
    // Hidden and empty tab styles drop the tabs ShowPage has just added, with signals blocked so
    // no tab change is counted.
    if (kind.tabs == TabStyle::Hidden || kind.tabs == TabStyle::Empty) {
        TabControl_->blockSignals(true);
        while (TabControl_->count() > 0)
            TabControl_->removeTab(0);
        TabControl_->blockSignals(false);
    }
    FormResize();
    // The page takes the keyboard only in the window the user works in: a
    // reset from the list this one follows leaves the list its keys.
    if (SubWindow() == nullptr || ActiveDataForm() == this)
        wb_->setFocus();
}

void TProhlizecN::ShowMissing(const std::string& noticeKey)
{
    neni_->setText(noticeKey.empty() ? QString() : UiQ("Prohlizec", noticeKey));
    zmena_->hide();
    ui_->FnContnt->setEnabled(false);
    ui_->FnParagr->setEnabled(false);
    ui_->FnSearch->setEnabled(false);
    TabControl_->hide();
    // Page 2 holds the notice; page_ is cleared so the tab and contents handlers find nothing to
    // scroll to.
    Pages_->setCurrentIndex(2);
    wb_->ClearPage();
    page_ = HtmlPage{};
    FormResize();
}

void TProhlizecN::ShowPage(HtmlPage page)
{
    page_ = std::move(page);
    wb_->LoadPage(page_.bytes, page_.tableColumns);
    if (!QFontInfo(wb_->document()->defaultFont()).exactMatch()) {
        // The page's body font may be one Qt does not have: the text font.
        const ConfigFont font = Config().Read([](const ConfigValues& v) { return v.TextFont; });
        QFont f(Cp1250ToQString(font.name), font.size);
        // The configured text font replaces the page's default font only when that default has no
        // exact match and the text font does.
        if (QFontInfo(f).exactMatch())
            wb_->document()->setDefaultFont(f);
    }
    // The tabs are rebuilt with signals blocked, so removing and adding them calls no
    // TabControlChange and counts no usage.
    TabControl_->blockSignals(true);
    while (TabControl_->count() > 0)
        TabControl_->removeTab(0);
    for (const HtmlTab& t : page_.tabs) {
        // The hint of a tab names its section; the program's hint switch
        // lets it show or not.
        std::string hint = spcLayout_ ? std::string() : SectionTitleOfAbbrev(t.label);
        if (hint.empty())
            hint = HeadingOfTab(t, page_.contents);
        const int i = TabControl_->addTab(Cp1250ToQString(t.label));
        TabControl_->setTabToolTip(i, Cp1250ToQString(hint));
    }
    TabControl_->blockSignals(false);
    Content_->clear();
    for (const HtmlContentsEntry& e : page_.contents)
        Content_->addItem(Cp1250ToQString(e.label));
    Pages_->setCurrentIndex(0);
    ui_->FnContnt->setChecked(false);
}

void TProhlizecN::Timer1Timer()
{
    Timer1_->stop();
    // The first tab is set with signals blocked and TabControlChange is called once below, so the
    // scroll and the count happen exactly once even when the index does not change.
    if (firstTab_ >= 0 && firstTab_ < TabControl_->count()) {
        TabControl_->blockSignals(true);
        TabControl_->setCurrentIndex(firstTab_);
        TabControl_->blockSignals(false);
    }
    // For kinds with the max-dose request, the request ends here, which also lets the next request
    // start the editor again.
    if (DocumentKindOf(DocumentKind).Has(kMaxDoseRequest)) {
        RequestedParagraph = 0;
        maxDoseEditorStarted_ = false;
    }
    TabControlChange(TabControl_->currentIndex());
}

void TProhlizecN::TabControlChange(int index)
{
    // Indexes outside the page's tabs, such as -1 for an emptied bar, are ignored.
    if (index < 0 || static_cast<size_t>(index) >= page_.tabs.size())
        return;
    const HtmlTab& tab = page_.tabs[static_cast<size_t>(index)];
    wb_->ScrollToAnchorName(Cp1250ToQString(tab.anchor));
    std::string label = tab.label;
    // Statistics keys are built in the data code page, so the label is converted back from code
    // page 1250.
    WinToKamS(label);
    switch (DocumentKindOf(DocumentKind).tabUsage) {
    case TabUsage::Chapter: {
        // Chapter tabs count "k" plus the first two label characters folded to upper case.
        std::string key = "k" + KamFoldUpper(label.substr(0, 2));
        StatCount(Code3(key));
        break;
    }
    case TabUsage::Main:
        if (!label.empty())
            StatCount(Code3(std::string("oM") + label[0]));
        break;
    case TabUsage::Paragraph: {
        // A paragraph label loses one trailing dot and is turned into its one-byte code. The key
        // is "m" followed by the code's high and low nibbles as raw bytes, so code 0x45 gives "m",
        // byte 4 and byte 5.
        std::string k = label;
        if (!k.empty() && k.back() == '.')
            k.pop_back();
        const uint8_t code = ParagraphKeyToCode(k);
        StatCount(Code3(std::string{'m', static_cast<char>(code >> 4), static_cast<char>(code & 15)}));
        break;
    }
    default: break;
    }
}

// --- Contents, filter, search, follow ------------------------------------------------

bool TProhlizecN::ShowsPage() const
{
    // Page index 0 is the document, 1 the contents list and 2 the notice.
    return Pages_->currentIndex() == 0;
}

bool TProhlizecN::ShowsContents() const
{
    return Pages_->currentIndex() == 1;
}

QString TProhlizecN::NoticeText() const
{
    return Pages_->currentIndex() == 2 ? neni_->text() : QString();
}

void TProhlizecN::FnContntClick()
{
    if (!ShowsContents()) {
        // An empty contents list keeps the document shown and unchecks the button the click has
        // just checked.
        if (Content_->count() == 0) {
            ui_->FnContnt->setChecked(false);
            return;
        }
        Pages_->setCurrentIndex(1);
        ui_->FnContnt->setChecked(true);
        // Search is disabled while the list is shown and is enabled again on return.
        ui_->FnSearch->setEnabled(false);
        Content_->setFocus();
        // When no row is current, the first one is selected.
        if (Content_->currentRow() < 0)
            Content_->setCurrentRow(0);
    } else {
        Pages_->setCurrentIndex(0);
        ui_->FnContnt->setChecked(false);
        ui_->FnSearch->setEnabled(true);
        wb_->setFocus();
    }
}

void TProhlizecN::ContentChosen(int row)
{
    // A row outside the contents still returns to the document, without scrolling.
    if (row >= 0 && static_cast<size_t>(row) < page_.contents.size())
        wb_->ScrollToAnchorName(Cp1250ToQString(page_.contents[static_cast<size_t>(row)].anchor));
    Pages_->setCurrentIndex(0);
    ui_->FnContnt->setChecked(false);
    ui_->FnSearch->setEnabled(true);
    wb_->setFocus();
}

void TProhlizecN::FnParagrClick()
{
    const char kind = DocumentKind;
    // While all sections show, the click opens the chooser with the current set and its sign;
    // while filtering, it switches to showing all.
    if (filter_.showAll) {
        std::string chosen = filter_.selection + (filter_.invert ? "-" : "+");
        uint8_t requested = filter_.requestedSection;
        const bool ok = Hooks().Call(&ViewerWindowHooks::chooseParagraphs, kind, chosen, requested);
        // On cancel, the button's checked state, which the click toggled, is set back from
        // filter_.
        if (!ok) {
            UpdateFilterButton();
            return;
        }
        // lastChooserResult_ records that this window has used the chooser; only then does
        // switching off also switch off the stored selection.
        lastChooserResult_ = chosen;
        std::string encoded = EncodeParagraphSet(chosen, kind);
        filter_.invert = false;
        if (!encoded.empty() && encoded.back() == '-') {
            filter_.invert = true;
            encoded.pop_back();
        } else if (!encoded.empty() && encoded.back() == '+') {
            encoded.pop_back();
        }
        filter_.selection = encoded;
        filter_.requestedSection = requested;
        // An empty chosen set means show all.
        filter_.showAll = filter_.selection.empty();
    } else {
        filter_.showAll = true;
        if (!lastChooserResult_.empty()) {
            // The next viewer of the group opens showing all, the selection kept.
            SwitchOffParagraphSelection('V', kind);
        }
    }
    UpdateFilterButton();
    // Every filter change reloads the page, since the filter is applied during conversion.
    onResetData();
}

void TProhlizecN::FnSearchClick()
{
    // The click toggles the search panel, and closing it returns the focus to the page.
    if (SearchPanel_->isVisible()) {
        SearchPanel_->hide();
        wb_->setFocus();
        return;
    }
    SearchPanel_->move(0, 0);
    SearchPanel_->show();
    SearchPanel_->raise();
    SearchEdit_->setFocus();
    SearchEdit_->selectAll();
}

void TProhlizecN::SearchGo()
{
    SearchPanel_->hide();
    // Every match of the entered text is highlighted in the page.
    wb_->HighlightAll(SearchEdit_->text());
    wb_->setFocus();
}

void TProhlizecN::FnSlaveClick()
{
    // The click has already toggled the button. Turning following off counts "oWF"; turning it on
    // shows the record that arrived meanwhile, if it differs from the one shown.
    if (!Following()) {
        StatCount(Code3("oWF"));
    } else if (pending_ >= 0 && pending_ != current_) {
        current_ = pending_;
        onResetData();
    }
    UpdateSlaveHint();
}

void TProhlizecN::FnPrescClick()
{
    // The product's own data, at their paragraph 4; the opener finds the
    // product in this window (the active one).
    Hooks().Call(&ViewerWindowHooks::openRecordViewer, KindOf("dMA"), int16_t{4});
}

// --- Registration -------------------------------------------------------------------

void RegisterRecordViewerFactory()
{
    // The current services are taken out by installing an empty set, changed and put back, so the
    // other services stay as they were.
    ViewerServices services = SetViewerServices({});
    services.makeRecordViewer = []() -> RecordViewerWindow* { return new TProhlizecN; };
    SetViewerServices(std::move(services));
}
