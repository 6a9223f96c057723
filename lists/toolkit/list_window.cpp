/*
 * Implements the list window: a grid of rows that a ListSource delivers one at a time, with a
 * typing edit, a vertical and a horizontal bar, option buttons and a shared hint window. Keys,
 * wheel steps, bar steps, button clicks and typing become action codes in Rec.Command; the
 * source's React may rewrite the code, and RunKeyAction then refills, moves, chooses or closes.
 * Rows are cached 1-based in Rec.Rows and are refilled or shifted by one for each step, and
 * TakeCurrentRow publishes the row under the cursor as link values. Every action and source call
 * is counted in depth counters; work arriving while a source call is running, or while Busy, waits
 * in pending_ until the outermost action ends. OpenList must run after construction: callbacksSet_
 * stays false until then, so resizes and edit changes do nothing before it.
 */
#include "lists/toolkit/list_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

#include "datastore/kamenici.h"
#include "datastore/service_hooks.h"
#include "frame/config/config_file.h"
#include "frame/entry_points.h"
#include "frame/pages/hint_window.h"
#include "frame/pages/hints.h"
#include "frame/pages/key_map.h"
#include "frame/pages/page_events.h"
#include "frame/start/command_line.h"
#include "frame/windows/style.h"
#include "lists/toolkit/grid.h"
#include "lists/toolkit/nul_edit.h"
#include "lists/toolkit/scroll_bar.h"
#include "lists/toolkit/sign_list_button.h"
#include "platform/event_loops.h"
#include "ui_list_window.h"

namespace {

// Asked whether user sign lists can be used; while it is empty the answer is false, and OpenList
// enables the U button from the answer.
std::function<bool()> g_userSignLists;

constexpr int kHintHidePauseMs = 2500;
// Timer's normal period: each tick hides whatever hint is up.
constexpr int kTimerMs = 2000;
// Half a period of the blinking underscore that BlikTimer puts after the prefix in the caption.
constexpr int kBlinkMs = 500;
// One wheel notch in Qt's angle units (eighths of a degree); wheelEvent turns each full notch into
// one wheel action.
constexpr int kWheelStepAngle = 120;

// Adds one use under the statistics code of a three-letter text.
void Count(const char* code)
{
    StatCount(StatCodeOfText(code));
}

// Drug and Substance rows count as records: the usage counts of opening and choosing go by kind
// for them.
bool LinkKindIsRecord(LinkKind kind)
{
    return kind == LinkKind::Drug || kind == LinkKind::Substance;
}

// The no-data images: an empty sheet and a magnifier.
QImage DrawNoDataPicture(bool magnifier)
{
    // A 32 x 36 transparent picture drawn antialiased with a grey pen two pixels wide.
    QImage image(32, 36, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 2));
    if (magnifier) {
        // The magnifier: a 16-pixel ring with a handle running down to the right.
        p.drawEllipse(QRectF(4, 6, 16, 16));
        p.drawLine(QPointF(18, 20), QPointF(28, 32));
    } else {
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5, 3, 22, 30));
        // The sheet: three ruled lines at y 10, 16 and 22, since the next step, 28, passes 26.
        for (int y = 10; y <= 26; y += 6)
            p.drawLine(QPointF(9, y), QPointF(23, y));
    }
    return image;
}

// Drawn once a run and shared: every list window shows the same two.  Never
// destroyed: a static pixmap's destructor would run after the application.
const QPixmap& NoDataPicture(bool magnifier)
{
    // Index 0 holds the sheet and 1 the magnifier; the function-local static is built on the first
    // call only.
    static const QPixmap* const pictures[2] = {new QPixmap(QPixmap::fromImage(DrawNoDataPicture(false))),
                                               new QPixmap(QPixmap::fromImage(DrawNoDataPicture(true)))};
    return *pictures[magnifier ? 1 : 0];
}

} // namespace

// False while no query has been set.
bool UserSignListsAvailable()
{
    return g_userSignLists && g_userSignLists();
}

void SetUserSignListsQuery(std::function<bool()> available)
{
    g_userSignLists = std::move(available);
}

void SetUserSignListsAvailable(bool available)
{
    // A fixed answer in place of a query.
    g_userSignLists = [available] { return available; };
}

std::vector<TVyb*> ListWindows()
{
    // Every data form that is a TVyb, in the order AllDataForms gives them.
    std::vector<TVyb*> out;
    for (TDataForm* f : AllDataForms())
        if (auto* w = dynamic_cast<TVyb*>(f))
            out.push_back(w);
    return out;
}

// ------------------------------------------------------------------ Create

TVyb::TVyb(QWidget* parent) : QWidget(parent), TDataForm(this), ui_(std::make_unique<Ui::ListWindow>())
{
    // setupUi creates the widgets; the pointers are copied into the members under which the rest
    // of the window uses them.
    ui_->setupUi(this);
    Tb = ui_->Tb;
    ScVert = ui_->ScVert;
    ScHor = ui_->ScHor;
    Edt = ui_->Edt;
    dummy = ui_->dummy;
    NoData1 = ui_->NoData1;
    NoData2 = ui_->NoData2;
    FnTips = ui_->FnTips;
    FnTree = ui_->FnTree;
    FnAllCol = ui_->FnAllCol;
    FnSlave = ui_->FnSlave;
    FnStrict = ui_->FnStrict;
    FnWhisper = ui_->FnWhisper;
    FnTabKey = ui_->FnTabKey;
    FnExsDrg = ui_->FnExsDrg;
    FnSortim = ui_->FnSortim;
    FnUhrada = ui_->FnUhrada;
    FnDrug = ui_->FnDrug;
    FnComSyn = ui_->FnComSyn;
    Fn1bal = ui_->Fn1bal;
    FnDupKik = ui_->FnDupKik;
    FnUsList = ui_->FnUsList;
    FnCompM = ui_->FnCompM;
    // The menu and both timers have the window as parent, so they go with it.
    Pop = new QMenu(this);
    Timer = new QTimer(this);
    Blik = new QTimer(this);

    // FormCreate.
    PaintBlocked = true;
    TwoLineRows = false;
    // One snapshot of the settings; the row height and character width read after
    // ApplyListSettings follow the configured font.
    const ConfigValues settings = Config().Snapshot();
    ApplyListSettings(*Tb, settings);
    LineHeight = Tb->RowHeight();
    CharWidth = Tb->CharWidth();
    // A horizontal page step is five characters wide, an arrow step one pixel.
    ScHor->Large = 5 * CharWidth;
    ScHor->Small = 1;
    // -1 means no current row; TakeCurrentRow and NoCurrentRow keep this.
    CurPos = CurAux = -1;
    NoData1->setPixmap(NoDataPicture(false));
    NoData2->setPixmap(NoDataPicture(true));
    dummy->hide();
    // The grid asks the text of each row through ListCellText.
    Tb->CellText = [this](uint8_t r, std::string& text) { ListCellText(r, text); };

    // Keys typed in the edit go through AKbd like any other action.
    Edt->OnAKbd = [this](TANulEdit*, uint16_t& code, uint8_t shift) { AKbd(code, shift); };
    // EdtChange ignores changes the code makes itself and any change made before OpenList.
    connect(Edt, &QLineEdit::textChanged, this, [this] { EdtChange(); });
    // Only the bar's arrow and page steps are handled here; dragging the thumb goes through
    // ScVertScroll.
    ScVert->OnAction = [this](TAScroll*, uint16_t& code, uint8_t shift) {
        if (code != ActionCode::Up && code != ActionCode::PageUp && code != ActionCode::Down &&
            code != ActionCode::PageDown)
            return;
        // During a source call or a run, a bar step is dropped, not queued: the code is zeroed.
        if (callbackDepth_ > 0 || Busy) {
            code = 0;
            return;
        }
        // Each arrow or track step, repeats included, is one use of the bar.
        ListCounters().scrollMoves += 1;
        // Act runs this at once, since both reasons to queue were ruled out above, so the
        // reference to code is still alive; the step is not counted again as a navigation key.
        Act([this, &code] { RunAction(code, 0, true); });
    };
    ScVert->OnScroll = [this](TAScroll*) { ScVertScroll(); };
    ScHor->OnScroll = [this](TAScroll*) { ScHorScroll(); };
    connect(Tb, &TATable1::mousePressed, this, [this](QMouseEvent* e) { MouseD(e); });
    connect(Tb, &TATable1::mouseReleased, this, [this](QMouseEvent* e) { MouseUp(e); });
    connect(Tb, &TATable1::mouseMoved, this, [this](QMouseEvent* e) { helptab(e); });

    // Every click goes through Act, so one made during a source call or a run waits in pending_.
    connect(FnStrict, &QToolButton::clicked, this, [this] { Act([this] { FnStrictClick(); }); });
    connect(FnWhisper, &QToolButton::clicked, this, [this] { Act([this] { WhisperClick(); }); });
    connect(FnSlave, &QToolButton::clicked, this, [this] { Act([this] { SlaveClick(); }); });
    connect(FnTree, &QToolButton::clicked, this, [this] { Act([this] { FnTreeClick(); }); });
    connect(FnTips, &QToolButton::clicked, this, [this] { Act([this] { FnTipsClick(); }); });
    connect(FnAllCol, &QToolButton::clicked, this, [this] { Act([this] { AllColClick(); }); });
    // The remaining buttons share FnXxxClick, which is told which button was clicked.
    for (QToolButton* b :
         {FnTabKey, FnExsDrg, FnSortim, FnUhrada, FnDrug, FnComSyn, Fn1bal, FnDupKik, FnUsList, FnCompM})
        connect(b, &QToolButton::clicked, this, [this, b] { Act([this, b] { FnXxxClick(b); }); });
    connect(Pop, &QMenu::triggered, this, [this](QAction* a) { Act([this, a] { PopClick(a); }); });

    Timer->setInterval(kTimerMs);
    // Timed runs on each tick for as long as the window lives.
    connect(Timer, &QTimer::timeout, this, [this] { Timed(); });
    Timer->start();
    // Blik is only given its period here; OpenList starts it when the list takes typing.
    Blik->setInterval(kBlinkMs);
    connect(Blik, &QTimer::timeout, this, [this] { BlikTimer(); });
    PaintBlocked = false;
}

// Adds the window's lifetime in days under "iQ " for a cursor list and "iD " for the others.
TVyb::~TVyb()
{
    // FormDestroy: the window's lifetime in the usage counts.
    StatCountDuration(StatCodeOfText(CursorMode ? "iQ " : "iD "), DaysSinceCreated());
    TDataForm::FormDestroy();
}

double TVyb::DaysSinceCreated() const
{
    // Days since creation from the steady clock: three hours give 10800 / 86400 = 0.125.
    const std::chrono::duration<double> age = std::chrono::steady_clock::now() - CreatedAt;
    return age.count() / 86400.0;
}

QToolButton* TVyb::ButtonOfLetter(char letter) const
{
    // Maps a letter of spec.buttons to its button; any other letter gives nullptr.
    switch (letter) {
    case '?': return FnTips;
    case '<': return FnTree;
    case '=': return FnAllCol;
    case '*': return FnSlave;
    case '/': return FnStrict;
    case ')': return FnWhisper;
    case '>': return FnTabKey;
    case 'E': return FnExsDrg;
    case 'S': return FnSortim;
    case 'R': return FnUhrada;
    case 'D': return FnDrug;
    case 'N': return FnComSyn;
    case '1': return Fn1bal;
    case 'X': return FnDupKik;
    case 'U': return FnUsList;
    case 'M': return FnCompM;
    default: return nullptr;
    }
}

// ---------------------------------------------------------------- OpenList

uint32_t TVyb::OpenList(const ListWindowSpec& spec, std::shared_ptr<ListSource> source)
{
    const ConfigValues settings = Config().Snapshot();
    // No current row and no marks until the first fill.
    CurPos = CurAux = MarkFirst = MarkLast = -1;
    Rec.Whisper = settings.SeptacOption != 0;

    // The caption is kept to 255 bytes; each later caption is this title with the prefix or status
    // text after it.
    Title = spec.caption.substr(0, 255);
    SetCaptionText(KamToQString(Title));

    // The header, cut at a 255 followed by "-": their number is the tree
    // column's width in symbol cells.
    std::string head(spec.header.substr(0, 255));
    // A 0xFF byte followed by dashes ends the visible header, and the dash count becomes the tree
    // width: "Name\xFF---" gives the header "Name" and 3 cells. Without a dash after the first
    // 0xFF, the header is kept whole and the tree width is 0.
    int treeCells = 0;
    const size_t marker = head.find('\xFF');
    if (marker != std::string::npos && marker + 1 < head.size() && head[marker + 1] == '-') {
        for (size_t i = marker + 1; i < head.size() && head[i] == '-'; ++i)
            ++treeCells;
        head.resize(marker);
    }
    // The header is always exactly 255 bytes, padded with blanks.
    head.resize(255, ' ');
    Tb->Header = head;
    // The flags SetGeometry returns are handed back to OpenList's caller.
    const uint32_t flags = Tb->SetGeometry(spec.geometry, spec.order);
    Tb->SetTreeWidth(treeCells);

    // The source is shared with the caller; every source call below goes through this pointer.
    source_ = std::move(source);
    lastHintCell_ = {0, 255};
    Tb->SetHScroll(false);

    // At most ten button letters are kept.
    ButtonLetters = spec.buttons.substr(0, 10);

    FnTips->setChecked(settings.tipData);
    FnStrict->setChecked(Rec.Strict());
    // The strict and whisper buttons start hidden; their checked states follow Rec and the
    // settings.
    FnStrict->hide();
    FnWhisper->setChecked(Rec.Whisper);
    FnWhisper->hide();
    FnUsList->setEnabled(UserSignListsAvailable());

    maxLength_ = spec.maxTyped;
    editKind_ = spec.editKind;
    // editKind_ sets up the edit: "5" gives digits only with the registration paste, in capitals;
    // "a" gives free typing; " " gives no cursor at all (CursorMode false).
    const bool digits = editKind_ >= '0' && editKind_ <= '9';
    Edt->OnlyNum = digits;
    Edt->RegCSE = editKind_ == '5' || editKind_ == '6';
    Edt->SetMaxLength(maxLength_);
    Edt->UpperCase = digits || (editKind_ >= 'A' && editKind_ <= 'Z');
    CursorMode = editKind_ != ' ';

    // The caption blinks only when the list takes typing and blinking is not switched off.
    if (settings.BlinkOff == 0 && maxLength_ > 0)
        Blik->start();

    // From here onres and EdtChange act; onres lays the controls out, and when the grid's row
    // count changes it makes the first fill.
    callbacksSet_ = true;
    UmistiFormular();
    ConnectSubWindow();
    PaintBlocked = false;
    onres();

    // The bars' tooltips are asked from the source under the keys "-" and "|".
    ScHor->setToolTip(KamToQString(CallInfo(InfoKind::Control, 0, TVybRow{}, "-")));
    ScVert->setToolTip(KamToQString(CallInfo(InfoKind::Control, 0, TVybRow{}, "|")));
    // The typing hint is only for edit kinds 9, A and a, with typing allowed and user tips on; the
    // order letter goes to the source in Offer1 under the key "&".
    const bool typingHintKind = editKind_ == '9' || editKind_ == 'A' || editKind_ == 'a';
    if (settings.tipUser && typingHintKind && maxLength_ > 0) {
        TVybRow block;
        block.Offer1 = static_cast<uint8_t>(Rec.Letter);
        const std::string hint = CallInfo(InfoKind::Control, static_cast<uint8_t>(Rec.Letter), block, "&");
        if (!hint.empty() && SharedHintWindow() != nullptr) {
            openingHint_ = KamToQString(hint);
            ShowTypingHint();
        }
        // Setting the interval of the running Timer restarts it, so the first tick comes 2.5 s
        // from now; Timed sets the normal period back.
        Timer->setInterval(kHintHidePauseMs);
    }

    RefreshMenus(ActiveDataForm());
    // The opening is counted, except for a cursor list without typing whose offered kind is not a
    // record kind.
    const bool cursorListWithoutTyping = CursorMode && maxLength_ == 0;
    if (!(cursorListWithoutTyping && !LinkKindIsRecord(LinkKinds[1])))
        StatCount(Kind);
    // Lets CountChoice count the first choice differently from later ones.
    FirstChoice = true;
    return flags;
}

// Where the typing hint goes (global): in the title bar after the caption,
// at its right end before the buttons, so that the caption stays readable;
// below the title bar, over the heading's right end, when the caption leaves
// no room there or the window has no title bar of its own (maximised).
QPoint TVyb::TypingHintAt(QSize hint) const
{
    // The fallback spot: right-aligned inside the margin at the top of the list, just below the
    // title bar.
    const QPoint belowTitle(std::max(0, width() - Margin - hint.width()), Margin);
    const QMdiSubWindow* sub = SubWindow();
    // Without a sub window, or when it is maximised or minimised, there is no own title bar to
    // use.
    if (sub == nullptr || sub->isMaximized() || sub->isMinimized())
        return mapToGlobal(belowTitle);
    QStyleOptionTitleBar option;
    option.initFrom(sub);
    // The title bar is taken as the strip above the list inside the sub window, as high as the
    // list's offset in it.
    option.rect = QRect(0, 0, sub->width(), std::max(0, mapTo(sub, QPoint(0, 0)).y()));
    option.titleBarFlags = sub->windowFlags();
    option.titleBarState = sub->windowState();
    option.subControls = QStyle::SC_All;
    option.text = sub->windowTitle();
    auto rectOf = [&](QStyle::SubControl part) {
        return sub->style()->subControlRect(QStyle::CC_TitleBar, &option, part, sub);
    };
    const QRect label = rectOf(QStyle::SC_TitleBarLabel);
    // The caption is drawn centred in the label, in the bar's (bold) font.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    // The caption's width, at most the label's; with the label centre at 200 and a text 120 wide,
    // the caption ends at 260.
    const int textWidth = std::min(QFontMetrics(font).horizontalAdvance(option.text), label.width());
    const int captionEnd = label.center().x() + textWidth / 2;
    // The label may reach under the first button (a style indents the
    // buttons from the bar's end, not from the label): the hint ends before
    // the leftmost button right of the caption.
    int end = label.right();
    // Of the buttons right of the label's centre, the leftmost one, less a margin, ends the space
    // for the hint.
    for (const QStyle::SubControl part :
         {QStyle::SC_TitleBarMinButton, QStyle::SC_TitleBarMaxButton, QStyle::SC_TitleBarNormalButton,
          QStyle::SC_TitleBarCloseButton, QStyle::SC_TitleBarContextHelpButton,
          QStyle::SC_TitleBarShadeButton, QStyle::SC_TitleBarUnshadeButton}) {
        const QRect button = rectOf(part);
        if (!button.isEmpty() && button.center().x() > label.center().x())
            end = std::min(end, button.left() - 1 - Margin);
    }
    // The hint's left edge when it ends at end: with end 400 and a hint 120 wide, x is 281.
    const int x = end + 1 - hint.width();
    // With the caption ending at 260 and a line height of 16, x = 281 lies past 276 and fits;
    // closer than one line to the caption, or taller than the label and two margins, the hint goes
    // below the title.
    if (x <= captionEnd + LineHeight || hint.height() > label.height() + 2 * Margin)
        return mapToGlobal(belowTitle);
    // Centred vertically in the label.
    return sub->mapToGlobal(QPoint(x, label.top() + (label.height() - hint.height()) / 2));
}

void TVyb::ShowTypingHint()
{
    TMyHintWindow* window = SharedHintWindow();
    if (window == nullptr || openingHint_.isEmpty())
        return;
    // Sized with a width limit of a hundred line heights; HintShown notes that this window put a
    // hint up.
    window->ShowHint(TypingHintAt(window->CalcHintRect(100 * LineHeight, openingHint_).size()), openingHint_);
    HintShown = true;
}

void TVyb::ConnectSubWindow()
{
    QMdiSubWindow* sub = SubWindow();
    // Connects once, and only once the window sits in a sub window; OpenList calls it after the
    // placing.
    if (sub == nullptr || subWindowConnected_)
        return;
    subWindowConnected_ = true;
    connect(sub, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates before, Qt::WindowStates now) {
                // Losing activation hides the row hint and any tooltip.
                if ((before & Qt::WindowActive) && !(now & Qt::WindowActive)) {
                    // FormDeactivate.
                    HideHint();
                    QToolTip::hideText();
                }
                // Minimising leaves the caption to SetCaption's icon text; restoring shows the
                // status text, or the prefix when there is none, after the title.
                if ((before ^ now) & Qt::WindowMinimized)
                    SetCaption((now & Qt::WindowMinimized)
                                   ? std::string()
                                   : (Rec.StatusText.empty() ? Rec.Prefix : Rec.StatusText));
            });
}

// -------------------------------------------------------------- Callbacks

// An action or an answer of the source may wait in a box's or a chooser's
// loop, from which the list may be asked to close: the outermost call notes
// how deep the event loops were nested when it began (closeEvent).
void TVyb::EnterCall()
{
    // Only the outermost call notes the nesting; nested calls keep the value it saw.
    if (actionDepth_ == 0 && callbackDepth_ == 0)
        callNesting_ = EventLoopNesting();
}

// Queued while a source call is running or a run is busy; otherwise run at once, also inside
// another action.
void TVyb::Act(std::function<void()> action)
{
    if (callbackDepth_ > 0 || Busy) {
        pending_.push_back(std::move(action));
        return;
    }
    EnterCall();
    ++actionDepth_;
    action();
    --actionDepth_;
    // The outermost action runs whatever was queued meanwhile.
    if (actionDepth_ == 0)
        DrainPending();
}

void TVyb::DrainPending()
{
    // Runs queued work in order, stopping as soon as a source call, an action or a run is in
    // progress; each item may queue more.
    while (!pending_.empty() && callbackDepth_ == 0 && actionDepth_ == 0 && !Busy) {
        std::function<void()> next = std::move(pending_.front());
        pending_.pop_front();
        EnterCall();
        ++actionDepth_;
        next();
        --actionDepth_;
    }
}

void TVyb::CallCommand()
{
    if (!source_)
        return;
    EnterCall();
    ++callbackDepth_;
    // The source may consume the action (None) or answer with another, which RunAction carries out
    // in place of the first.
    Rec.Command = ActionCodeOf(source_->React(Rec, ListActionOf(Rec.Command)));
    --callbackDepth_;
    // The source may lengthen the prefix; it is cut back to 255 bytes.
    Rec.Prefix.resize(std::min<size_t>(Rec.Prefix.size(), 255));
    NoteWalkChange();
}

void TVyb::NoteWalkChange()
{
    // The walk of the source's own set numbers rows differently from its index, so marks made
    // under one do not apply under the other.
    const bool recArr = source_ != nullptr && source_->WalksOwnSet();
    if (recArr == walksRecArr_)
        return;
    walksRecArr_ = recArr;
    // The refill that follows paints the rows without the old marks.
    MarkFirst = MarkLast = -1;
}

bool TVyb::FetchRow(TVybRow& row)
{
    // Cleared first, so that fields the source does not set keep their defaults, Pos among them.
    row = TVybRow{};
    if (!source_)
        return false;
    std::string text;
    EnterCall();
    ++callbackDepth_;
    source_->Fetch(Rec, row, text);
    --callbackDepth_;
    row.Text = text;
    NoteWalkChange();
    // False when the source found no row in Rec.FetchMode's direction (Pos -1).
    return row.Pos != -1;
}

std::string TVyb::CallInfo(uint8_t kind, uint8_t sub, const TVybRow& row, std::string_view key)
{
    std::string out;
    if (!source_)
        return out;
    EnterCall();
    ++callbackDepth_;
    out = source_->Info(kind, sub, row, key);
    --callbackDepth_;
    // Hints and tooltips may be asked outside any action; then the queue is run here.
    if (callbackDepth_ == 0 && actionDepth_ == 0)
        DrainPending();
    return out;
}

void TVyb::ListCellText(uint8_t r, std::string& text) const
{
    // Rows past RowCount give the end marker, which tells the grid that there are no more rows.
    if (r < 1 || r > Rec.RowCount) {
        text = std::string(kEndOfRows);
        return;
    }
    const TVybRow& row = Rec.Rows[r];
    text.assign(row.Text.View());
    // An empty text becomes one blank so that the status character below exists.
    if (text.empty())
        text = " ";
    // A marked row shows the other look of its status bit 7.
    if (MarkFirst != -1 && row.Pos >= MarkFirst && row.Pos <= MarkLast)
        text[0] = static_cast<char>(static_cast<uint8_t>(text[0]) - 128);
}

// --------------------------------------------------------------- The cache

void TVyb::ShiftRowCache(int n)
{
    // Slot 0 is unused and slots 1..kMaxCachedRows hold rows. A shift of 1 moves each row down one
    // slot, dropping the last one and freeing slot 1 for a row above. A shift of -1 moves each row
    // up one, dropping slot 1 and freeing the last slot; any other n does nothing.
    auto& rows = Rec.Rows;
    if (n == 1)
        std::move_backward(rows.begin() + 1, rows.begin() + kMaxCachedRows,
                           rows.begin() + kMaxCachedRows + 1);
    else if (n == -1)
        std::move(rows.begin() + 2, rows.begin() + kMaxCachedRows + 1, rows.begin() + 1);
}

void TVyb::FillListRows(int mode)
{
    Tb->show();
    ScVert->show();
    // Mode 0 refills from the first shown row and keeps the cursor where it is; other modes come
    // from FetchModeCode.
    Rec.FetchMode = static_cast<uint8_t>(mode == 0 ? FetchModeCode::ReadFirstShown : mode);
    TVybRow row;
    const bool found = FetchRow(row);
    Rec.RowCount = 0;
    // No row at all: the grid is hidden, the bar emptied and the current row cleared.
    if (!found) {
        Tb->hide();
        ScVert->SetMax(0);
        NoCurrentRow();
        return;
    }
    Rec.Rows[1] = row;
    Rec.FetchMode = FetchModeCode::After;
    Rec.RowCount = 1;
    int lines = 1;
    const int gridRows = Tb->VisibleLines();
    Rec.GridRows = static_cast<uint8_t>(gridRows);
    // Rows after the first until the grid is full; a two-line row uses two lines.
    while (lines < gridRows && Rec.RowCount < kMaxCachedRows && FetchRow(row)) {
        Rec.RowCount += 1;
        Rec.Rows[Rec.RowCount] = row;
        lines += TwoLineRows ? 2 : 1;
    }

    // Rows above the first: the rest of the window, and with a full window
    // one row of context above a found row.
    Rec.FetchMode = FetchModeCode::Before;
    int before = 0;
    // With a grid of 10 and 4 rows found, up to 6 rows are read above; with a full grid and a mode
    // other than 0, one is still read, so a sought row lands on the second line.
    int e = gridRows - lines;
    if (e < 1 && mode > 0)
        e = 1;
    while (e > 0) {
        const bool got = FetchRow(row);
        e -= TwoLineRows ? 2 : 1;
        if (!got)
            break;
        ShiftRowCache(1);
        Rec.Rows[1] = row;
        ++before;
        // RowCount only grows while it is below the grid; a row read above a full grid pushes the
        // bottom row out of view.
        if (Rec.RowCount < gridRows && Rec.RowCount < kMaxCachedRows)
            Rec.RowCount += 1;
    }

    Rec.GridRows = static_cast<uint8_t>(std::min<int>(gridRows, Rec.RowCount));
    // Read before painting, so mode 0 can put the cursor back where it was.
    const int keptCursor = Tb->CursorRow();
    Tb->Paint();
    const int drawn = std::max(0, Tb->NextRow() - 1);
    // Painting may show fewer rows than were read (two-line rows), and RowCount becomes what was
    // drawn.
    Rec.RowCount = Rec.GridRows = static_cast<uint8_t>(drawn);

    const int32_t count = Rec.Count;
    const int32_t shown = Rec.GridRows;
    // The bar's range: 100 rows with 10 shown give 92.
    ScVert->SetMax(shown + 2 < count ? count - shown + 2 : count - shown);
    ScVert->SetPosit(Rec.TopPos);

    // After a search the cursor goes onto the found row, below the rows read above it, and is kept
    // within the drawn rows; only mode 0 may leave it at 0.
    int cursor = mode == 0 ? keptCursor : 1 + before;
    cursor = std::min(cursor, drawn);
    if (CursorMode)
        Tb->SetCursor(std::max(cursor, mode == 0 ? 0 : 1));
    TakeCurrentRow();
}

int TVyb::CursorRowOrFirst() const
{
    // A cursor of 0, meaning none, is taken as the first row.
    const int c = Tb->CursorRow();
    return c > 0 ? c : 1;
}

void TVyb::TakeCurrentRow()
{
    if (Rec.RowCount == 0) {
        NoCurrentRow();
        return;
    }
    // Clamped to the cached rows; offers 1 and 2 of that row become the link values that follower
    // windows take.
    const int o = std::min<int>(CursorRowOrFirst(), Rec.RowCount);
    const TVybRow& row = Rec.Rows[static_cast<size_t>(o)];
    LinkValues[1] = row.Offer1;
    LinkValues[2] = row.Offer2;
    CurPos = row.Pos;
    CurAux = row.Aux;
    Rec.CurRow = static_cast<uint8_t>(o);
}

void TVyb::NoCurrentRow()
{
    Rec.RowCount = 0;
    CurPos = CurAux = -1;
    Rec.CurRow = 0;
    LinkValues[1] = LinkValues[2] = 0;
    // Cursor 0 removes the cursor from the grid.
    Tb->SetCursor(0);
}

// ------------------------------------------------------------------ Keys

void TVyb::SendAction(uint16_t code)
{
    // An action sent from outside runs like an unshifted key.
    AKbd(code, 0);
}

void TVyb::Reposition()
{
    // onres sees this code and lets the source reposition before the layout.
    Rec.Command = ActionCode::Reposition;
    onres();
}

void TVyb::AKbd(uint16_t& code, uint8_t shift)
{
    // Escape during a print goes back to the edit; the run watches the key.
    if (Busy && code == ActionCode::Escape)
        return;
    // Queued with a copy of the code; zeroing code tells the caller the key was taken.
    if (callbackDepth_ > 0 || Busy) {
        const uint16_t queued = code;
        code = 0;
        pending_.push_back([this, queued, shift] {
            uint16_t c = queued;
            RunAction(c, shift, false);
        });
        return;
    }
    // Act runs this at once, so the reference to code is still alive.
    Act([&] { RunAction(code, shift, false); });
}

bool TVyb::Minimised() const
{
    const QMdiSubWindow* sub = SubWindow();
    return sub != nullptr && sub->isMinimized();
}

void TVyb::RunAction(uint16_t& code, uint8_t shift, bool fromScrollBar)
{
    // A minimised window or a modifier other than Shift ignores the key, and code is left as it
    // was for the caller.
    if (Minimised() || (shift & ~PageShift::ShiftKey) != 0)
        return;
    const bool withShift = (shift & PageShift::ShiftKey) != 0;
    const bool functionKey = code >= ActionCode::F1 && code <= ActionCode::F10;
    Rec.Command = code;
    code = 0;
    // Shift with a key other than a function key keeps the hint up.
    if (!withShift || functionKey)
        HideHint();
    if (!withShift) {
        // Unshifted keys go through the source, and when it answers PrefixChanged, the edit and
        // the caption follow the prefix it set.
        CallCommand();
        if (Rec.Command == ActionCode::PrefixChanged)
            SyncEditAndCaption();
    } else if (functionKey) {
        // Shift plus a function key moves the code up by 25, into the range of the shifted codes.
        Rec.Command = static_cast<uint16_t>(Rec.Command + 25);
        const uint16_t shifted = Rec.Command;
        // Shift+F2 to Shift+F6 only click buttons; they skip the counts and RunKeyAction.
        if (shifted >= ActionCode::ShiftF1 + 1 && shifted <= ActionCode::ShiftF1 + 5) {
            ShiftFunctionKey(shifted);
            return; // these end here, uncounted
        }
        ShiftFunctionKey(shifted);
    }

    const uint16_t command = Rec.Command;
    // Bar steps are counted once, as scrollMoves, by the bar's own handler.
    if (command >= ActionCode::Home && command <= ActionCode::PageDown && !fromScrollBar)
        ListCounters().navigationKeys += 1;
    if (command == ActionCode::WheelUp || command == ActionCode::WheelDown)
        ListCounters().wheelKeys += 1;
    // Shift with a key other than a function key arrives here unchanged, so Shift+Enter marks
    // rows.
    RunKeyAction(code, withShift);
}

void TVyb::RunOwnKeyAction(uint16_t command)
{
    // Runs a command straight away: the source is not asked and nothing is counted.
    Rec.Command = command;
    uint16_t code = 0;
    RunKeyAction(code, false);
}

void TVyb::RunKeyAction(uint16_t& code, bool withShift)
{
    const uint16_t command = Rec.Command;
    switch (command) {
    case ActionCode::Enter:
        if (withShift)
            MarkByKey();
        else
            ChooseRow();
        break;
    case ActionCode::ChooseAndClose:
        // Links are passed on only while there are rows; the window stays open during a run.
        if (Rec.RowCount > 0)
            PropagateLinks();
        if (!Busy)
            CloseWindow();
        break;
    case ActionCode::Escape:
        if (Busy)
            code = ActionCode::Escape;
        else
            CloseWindow();
        break;
    case ActionCode::Refill:
        // Refill searches again from the prefix and updates the buttons; RefillInPlace keeps the
        // position and the cursor.
        FillListRows(FetchModeCode::Seek);
        ShowRowHint(Tb->CursorRow());
        UpdateButtons();
        break;
    case ActionCode::RefillInPlace:
        FillListRows(0);
        ShowRowHint(Tb->CursorRow());
        break;
    case ActionCode::PrefixChanged:
        FillListRows(FetchModeCode::Seek);
        ShowRowHint(Tb->CursorRow());
        // A new prefix may change what the tab-key button offers.
        UpdateButton(FnTabKey, '>');
        break;
    case ActionCode::Home:
    case ActionCode::End:
    case ActionCode::Up:
    case ActionCode::PageUp:
    case ActionCode::Down:
    case ActionCode::PageDown:
    case ActionCode::WheelUp:
    case ActionCode::WheelDown:
    case ActionCode::Left:
    case ActionCode::Right: MoveByKey(command, code); break;
    default: break;
    }
}

// The keys and wheel steps that move the cursor or the columns; `code` 1 when
// the window moved.
void TVyb::MoveByKey(uint16_t command, uint16_t& code)
{
    const int gridRows = Rec.GridRows;
    // The page step keeps rows of context: a grid of 10 rows pages by 8, one of 3 by 2, one of 1
    // by 1 (through the max below).
    const int step = gridRows < 4 ? gridRows - 1 : gridRows - 2;
    switch (command) {
    case ActionCode::Home:
    case ActionCode::End: {
        const bool home = command == ActionCode::Home;
        FillListRows(home ? FetchModeCode::First : FetchModeCode::Last);
        // The thumb goes to an end, and TopPos keeps it there for later refills in place.
        ScVert->SetPosit(home ? 0 : ScVert->Max());
        Rec.TopPos = ScVert->Posit();
        ShowRowHint(Tb->CursorRow());
        break;
    }
    case ActionCode::Up:
    case ActionCode::PageUp:
    case ActionCode::Down:
    case ActionCode::PageDown:
        if (Rec.RowCount > 0) {
            const int n = (command == ActionCode::Up || command == ActionCode::Down) ? 1 : std::max(1, step);
            if (command == ActionCode::Up || command == ActionCode::PageUp)
                MoveUp(n);
            else
                MoveDown(n);
            code = 1;
        }
        break;
    case ActionCode::WheelUp:
    case ActionCode::WheelDown:
        if (Rec.RowCount > 0) {
            // One wheel notch moves as many rows as the system's wheel setting, at least one.
            const int lines = std::max(1, QApplication::wheelScrollLines());
            if (command == ActionCode::WheelUp)
                MoveUp(lines);
            else
                MoveDown(lines);
            code = 1;
        }
        break;
    case ActionCode::Left:
        // Left and right move the columns by a page, five characters, and only when the table is
        // wider than the window.
        if (ScHor->isEnabled() && ScHor->Posit() > 0) {
            ScHor->SetPosit(ScHor->Posit() - ScHor->Large);
            ScHorScroll();
            code = 1;
        }
        break;
    case ActionCode::Right:
        if (ScHor->isEnabled() && ScHor->Posit() < ScHor->Max()) {
            ScHor->SetPosit(ScHor->Posit() + ScHor->Large);
            ScHorScroll();
            code = 1;
        }
        break;
    default: break;
    }
}

void TVyb::ClickIfVisible(QToolButton* button)
{
    // A hidden button is never clicked; click() emits clicked, which runs the button's handler
    // through Act.
    if (button != nullptr && !button->isHidden())
        button->click();
}

void TVyb::ShiftFunctionKey(uint16_t code)
{
    switch (code) {
    case ActionCode::ShiftF1:
        // Shift+F1 toggles tips; a zero command leaves RunKeyAction nothing to do.
        FnTips->setChecked(!FnTips->isChecked());
        FnTipsClick();
        Rec.Command = 0;
        break;
    case ActionCode::ShiftF1 + 1:
        // Shift+F2 clicks each of these that is visible, in this order.
        for (QToolButton* b : {FnExsDrg, FnSortim, FnUhrada})
            ClickIfVisible(b);
        break;
    case ActionCode::ShiftF1 + 2:
        for (QToolButton* b : {FnDrug, FnComSyn})
            ClickIfVisible(b);
        break;
    case ActionCode::ShiftF1 + 3: ClickIfVisible(Fn1bal); break;
    case ActionCode::ShiftF1 + 4: ClickIfVisible(FnUsList); break;
    case ActionCode::ShiftF1 + 5: ClickIfVisible(FnCompM); break;
    case ActionCode::ShiftF1 + 7:
        // Only a list with the tree button knows the tree letters: another
        // would take its letter in lower case for an index it does not have.
        if (!FnTree->isHidden())
            FnTreeClick();
        Rec.Command = 0;
        break;
    case ActionCode::ShiftF1 + 8:
        AllColClick();
        Rec.Command = 0;
        break;
    case ActionCode::ShiftF10:
        // Shift+F10 clicks each of the visible slave, strict and whisper buttons.
        for (QToolButton* b : {FnSlave, FnStrict, FnWhisper}) {
            ClickIfVisible(b);
            Rec.Command = 0;
        }
        break;
    default: break;
    }
}

void TVyb::MoveUp(int n)
{
    // The thumb moves first, by the full step, and the bar keeps it within its range.
    ScVert->SetPosit(ScVert->Posit() - n);
    int cursor = Tb->CursorRow();
    if (CursorMode) {
        // In cursor mode the cursor moves inside the window while a row stays above it: cursor 7
        // up 3 gives 4 with no read. Cursor 3 up 3 reads 2 rows above and leaves the cursor on row
        // 2, so the row before it shows.
        if (n + 2 < cursor) {
            cursor -= n;
            n = 0;
        } else {
            n = n - cursor + 2;
            cursor = 2;
        }
    }
    bool moved = false;
    TVybRow row;
    // Each row read above is put on top; the first missing row ends the loop, and in cursor mode
    // the cursor goes to the first row.
    while (n > 0) {
        Rec.FetchMode = FetchModeCode::Before;
        const bool got = FetchRow(row);
        if (got) {
            ShiftRowCache(1);
            Rec.Rows[1] = row;
            moved = true;
        } else if (CursorMode) {
            cursor = 1;
        }
        n -= 1;
        if (!got)
            break;
    }
    FinishMove(moved, cursor);
}

void TVyb::MoveDown(int n)
{
    ScVert->SetPosit(ScVert->Posit() + n);
    int cursor = Tb->CursorRow();
    // The rows actually painted, which may be fewer than the grid's lines.
    const int drawn = Tb->NextRow() - 1;
    if (CursorMode) {
        // Like MoveUp, with a row kept below the cursor: with 10 rows drawn, cursor 4 down 1 gives
        // 5. Cursor 9 down 1 reads one row and leaves the cursor on row 9 with row 10 below it.
        if (cursor + n < drawn) {
            cursor += n;
            n = 0;
        } else {
            n = n - drawn + cursor + 1;
            cursor = drawn - 1;
        }
    }
    bool moved = false;
    TVybRow row;
    while (n > 0) {
        Rec.FetchMode = FetchModeCode::After;
        const bool got = FetchRow(row);
        if (got) {
            ShiftRowCache(-1);
            // After the shift the last cached row's slot is free for the new row.
            Rec.Rows[Rec.RowCount] = row;
            moved = true;
        } else if (CursorMode) {
            // At the end of the list the cursor goes onto the last drawn row.
            cursor = drawn;
        }
        n -= 1;
        if (!got)
            break;
    }
    FinishMove(moved, cursor);
}

void TVyb::FinishMove(bool moved, int cursor)
{
    // Repainted only when rows changed; the cursor is kept between 1 and the last drawn row.
    if (moved)
        Tb->Paint();
    if (CursorMode)
        Tb->SetCursor(std::clamp(cursor, 1, std::max(1, Tb->NextRow() - 1)));
    TakeCurrentRow();
    // The thumb stays where the move put it through a refill in place.
    Rec.TopPos = ScVert->Posit();
    ShowRowHint(Tb->CursorRow());
}

void TVyb::ChooseRow()
{
    if (Rec.RowCount == 0)
        return;
    // When no window takes the link values, a drop-down menu is offered, its kind chosen by the
    // published data set.
    if (PropagateLinks() == 0)
        DropDownMenu(PublishedDataSet() == DataSetCode::Devices ? 6 : 4);
    if (CursorMode)
        CountChoice();
}

void TVyb::CountChoice()
{
    const bool typing = maxLength_ >= 1;
    const bool recordKind = LinkKindIsRecord(LinkKinds[1]);
    const uint16_t kindKey = static_cast<uint16_t>(StatCodeOfText("iG ") + (Kind & 0x1F));
    // The first choice of a typing list counts the days since opening under "iF ", others count
    // "oX ". Record kinds count under "iG " plus the low five bits of Kind: Kind 0x23 adds 3.
    if (FirstChoice) {
        if (typing)
            StatCountDuration(StatCodeOfText("iF "), DaysSinceCreated());
        else if (!recordKind)
            Count("oX ");
        if (recordKind)
            StatCount(kindKey);
        FirstChoice = false;
        return;
    }
    // Later choices count "oOR", or the kind's code for record kinds without typing.
    if (typing || !recordKind)
        Count("oOR");
    else
        StatCount(kindKey);
}

// ------------------------------------------------------------------ Typing

void TVyb::SetCaptionText(const QString& caption)
{
    setWindowTitle(caption);
}

void TVyb::SetCaption(const std::string& tail)
{
    // A minimised window shows its icon caption, or the prefix when it has none, and ignores tail.
    if (Minimised()) {
        const std::string& icon = Rec.IconCaption.empty() ? Rec.Prefix : Rec.IconCaption;
        SetCaptionText(KamToQString(icon));
        return;
    }
    SetCaptionText(KamToQString(Title + tail));
}

QString TVyb::Caption() const
{
    return windowTitle();
}

void TVyb::SyncEditAndCaption()
{
    // The edit shows at most 80 bytes of the prefix and is written only when its text differs.
    const std::string shown = Rec.Prefix.substr(0, 80);
    if (KamToQString(shown) != Edt->text())
        Edt->SetTextKeepCaret(KamToQString(shown));
    Subtitle = Rec.StatusText.empty() ? Rec.Prefix : Rec.StatusText;
    // A status text replaces the prefix in the caption, cut to 57 bytes.
    SetCaption(Rec.StatusText.empty() ? Rec.Prefix : Rec.StatusText.substr(0, 57));
}

void TVyb::EdtChange()
{
    HideHint();
    // The hint is hidden on every change, but the list acts only on the user's typing after
    // OpenList.
    if (Edt->Setting() || !callbacksSet_)
        return;
    Act([this] {
        Rec.Prefix = QStringToKam(Edt->text()).substr(0, 255);
        Rec.Command = ActionCode::PrefixChanged;
        CallCommand();
        SyncEditAndCaption();
        // The typed prefix replaces the master's value and the marks.
        LinkValues[0] = 0;
        MarkFirst = MarkLast = -1;
        // The source may answer RefillInPlace to keep the position; otherwise the list seeks the
        // new prefix.
        FillListRows(Rec.Command == ActionCode::RefillInPlace ? 0 : FetchModeCode::Seek);
        // Strict matching only means something with a prefix.
        FnStrict->setEnabled(!Rec.Prefix.empty());
        // Typing detaches the list from its master.
        Dependent = false;
        ShowFollowing();
        UpdateButton(FnTabKey, '>');
    });
}

void TVyb::BlikTimer()
{
    // The setting is read on each tick, so switching blinking off stops it at once; no blink while
    // minimised, inactive or showing a status text.
    if (Config().Read([](const ConfigValues& v) { return v.BlinkOff; }) != 0 || Minimised() ||
        ActiveDataForm() != this || !Rec.StatusText.empty())
        return;
    BlinkPhase = !BlinkPhase;
    // The underscore and two blanks alternate as a caret after the prefix.
    SetCaptionText(KamToQString(Title + Rec.Prefix) +
                   (BlinkPhase ? QStringLiteral("_") : QStringLiteral("  ")));
}

void TVyb::Timed()
{
    // Each tick ends the opening hint and restores the normal period after the longer first one.
    openingHint_.clear();
    HideHint();
    Timer->setInterval(kTimerMs);
}

// ------------------------------------------------------------------ Resize

void TVyb::myResize()
{
    onres();
}

void TVyb::onres()
{
    // Nothing before OpenList or after the close.
    if (!callbacksSet_ || closed_)
        return;
    Act([this] {
        // The window is shown and resized after its opening (maximised
        // under the main window, say): the opening's typing hint, while
        // nothing else has taken the hint window, moves with it.
        const TMyHintWindow* window = SharedHintWindow();
        // Only the opening hint still on screen, and not taken over by another text, follows the
        // window; otherwise it is dropped.
        const bool openingHintShown = !openingHint_.isEmpty() && HintShown && window != nullptr &&
                                      window->isVisible() && window->Text() == openingHint_;
        if (!openingHintShown)
            openingHint_.clear();
        HideHint();
        if (Rec.Command == ActionCode::Reposition)
            CallCommand();
        // A prefix of blanks alone is a key of its own (a substance without
        // a base offers five): trimmed, it would be no prefix, which lists
        // the whole table.
        if (Rec.Prefix.find_first_not_of(' ') != std::string::npos)
            Rec.Prefix = TrimRightShort(Rec.Prefix);
        Rec.StatusText = TrimRightShort(Rec.StatusText);
        Rec.IconCaption = TrimRightShort(Rec.IconCaption);
        if (!Rec.Prefix.empty())
            Edt->SetTextKeepCaret(KamToQString(Rec.Prefix));
        Subtitle = Rec.StatusText.empty() ? Rec.Prefix : Rec.StatusText;
        SetCaption(Subtitle);
        if (!Minimised()) {
            const int oldGridRows = Rec.GridRows;
            ArrangeControls();
            // A changed grid height means a refill; the cache is not reused.
            if (Rec.GridRows != oldGridRows) {
                if (CurPos != -1 && oldGridRows != 0) {
                    // In cursor mode the current row is put into the first slot before a refill
                    // from the first shown row.
                    if (CursorMode) {
                        Rec.Rows[1].Pos = CurPos;
                        Rec.Rows[1].Aux = CurAux;
                    }
                    FillListRows(FetchModeCode::ReadFirstShown);
                } else {
                    // The first fill after opening (a grid of 0 rows) and a list without a current
                    // row seek the prefix.
                    FillListRows(FetchModeCode::Seek);
                }
            } else if (Rec.RowCount > 0) {
                Tb->Paint(); // the same rows at the new width
            }
            ApplyHScrollBar();
        }
        // A cursor list with rows always shows a cursor.
        if (CursorMode && Tb->CursorRow() == 0 && Rec.RowCount > 0)
            Tb->SetCursor(1);
        if (!openingHint_.isEmpty() && !Minimised())
            ShowTypingHint();
    });
}

void TVyb::ApplyHScrollBar()
{
    // The bar works only while the columns are wider than the grid, and its range is the width
    // that does not fit.
    ScHor->setEnabled(Tb->Overflows());
    ScHor->SetMax(Tb->OverflowWidth());
}

// ------------------------------------------------------------------ Scroll

void TVyb::ScVertScroll()
{
    // Only a drag of the thumb: arrow and page steps come through OnAction.
    if (!ScVert->isEnabled() || !ScVert->Pressed() || ScVert->Action() != 0)
        return;
    ListCounters().scrollMoves += 1;
    Act([this] {
        Rec.TopPos = ScVert->Posit();
        // Near the top (the thumb within one window of rows) the list is read from its first row;
        // elsewhere from TopPos.
        FillListRows(ScVert->Posit() < Tb->VisibleLines() ? FetchModeCode::First : FetchModeCode::AtTopPos);
    });
}

void TVyb::ScHorScroll()
{
    Tb->SetHOffset(ScHor->Posit());
}

void TVyb::wheelEvent(QWheelEvent* event)
{
    // Partial notches add up: two deltas of 60 give one WheelUp, and -240 gives two WheelDown; the
    // rest waits for the next event.
    wheelRemainder_ += event->angleDelta().y();
    // The Shift state travels with the step; any other modifier makes RunAction ignore it.
    const uint8_t shift = ShiftFlagsOf(event->modifiers());
    while (wheelRemainder_ >= kWheelStepAngle) {
        wheelRemainder_ -= kWheelStepAngle;
        uint16_t code = ActionCode::WheelUp;
        AKbd(code, shift);
    }
    while (wheelRemainder_ <= -kWheelStepAngle) {
        wheelRemainder_ += kWheelStepAngle;
        uint16_t code = ActionCode::WheelDown;
        AKbd(code, shift);
    }
    event->accept();
}

// ------------------------------------------------------------------ Hints

void TVyb::ShowRowHint(int row)
{
    TMyHintWindow* window = SharedHintWindow();
    if (window == nullptr)
        return;
    // Only the active window shows a row hint, and only for a visible, cached row.
    if (ActiveDataForm() != this || row <= 0 || row > Tb->VisibleLines() || row > Rec.RowCount) {
        HideHint();
        return;
    }
    const TVybRow& r = Rec.Rows[static_cast<size_t>(row)];
    const std::string_view text = r.Text.View();
    const std::string out =
        CallInfo(InfoKind::RowHint, 1, r, text.size() > 1 ? text.substr(1) : std::string_view());
    if (out.empty()) {
        HideHint();
        return;
    }
    // Over the row's line, from the grid's left edge.
    const QRect line = Tb->RowRect(row);
    window->ShowHint(Tb->mapToGlobal(QPoint(0, line.top())), KamToQString(out));
    HintShown = true;
}

// ---------------------------------------------------------------- Links

void TVyb::ResetData(int32_t value)
{
    // A negative value during a run is done after the run; a master's new value is taken at once.
    if (Busy && value < 0) {
        // The run reads the window: it closes or detaches afterwards.
        pending_.push_back([this, value] { ResetData(value); });
        return;
    }
    PaintBlocked = false;
    // A negative value means the master has gone: a dependent window closes, another one stays and
    // is detached from it.
    if (value < 0) {
        if (Dependent) {
            CloseWindow();
            return;
        }
        Master = nullptr;
        FnSlave->setEnabled(false);
        return;
    }
    // Kept even when the window does not follow its master.
    Rec.LinkValue = value;
    // A 0 would position on record 0, the table's header.
    if (!Dependent || value == 0)
        return;
    Act([this, value] {
        // Marks go, the value becomes the link to follow, the source repositions through onres,
        // and the new current row is passed on to the followers.
        MarkFirst = MarkLast = -1;
        LinkValues[0] = value;
        Rec.Command = ActionCode::Reposition;
        onres();
        PropagateLinks();
    });
}

bool TVyb::IsEmpty()
{
    return Rec.RowCount == 0;
}

void TVyb::FormActivate()
{
    TDataForm::FormActivate();
    // Typing goes to the edit as soon as the window is active.
    Edt->setFocus(Qt::ActiveWindowFocusReason);
}

// ------------------------------------------------------------------ Close

void TVyb::FormClose()
{
    // Runs once, however often a close is asked.
    if (closed_)
        return;
    closed_ = true;
    PaintBlocked = true;
    HideHint();
    QToolTip::hideText();
    // Link values of -1 with no current row tell the followers this window no longer offers a row.
    LinkValues[1] = LinkValues[2] = -1;
    CurPos = CurAux = -1;
    PropagateLinks();
    Timer->stop();
    Blik->stop();
}

void TVyb::closeEvent(QCloseEvent* event)
{
    // During a print run, and when asked from a loop that runs inside a call
    // of the list (a box's or a chooser's): that call goes on with the list,
    // which closes once it has ended.
    const bool inCall = actionDepth_ > 0 || callbackDepth_ > 0;
    // A loop opened inside a source call or an action (nesting above the one EnterCall noted)
    // means that call is still running; the close is queued, and the call's end runs it.
    if (Busy || (inCall && EventLoopNesting() > callNesting_)) {
        pending_.push_back([this] { CloseWindow(); });
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}
