/*
 * Shows the note kept for one drug record, follows a master window's record, and lets the user
 * edit, print, export or copy that note. ResetData takes the master's record number, and
 * LoadRecordText reads the drug line and the note into display_. FormResize then wraps the text
 * into lines_, a sorted list of byte offsets where display lines start. Painting, mouse selection
 * and scrolling all index lines_, with the scroll bar's value as the top line. Editing runs
 * FnEditClick, then BeginNoteEdit (edit lock, note into edit_, Memo1_ shown), then SaveNote or
 * FnCancelClick, and both end in EndEdit, which drops the lock and reloads. The selection is a
 * pair of byte offsets into display_.text, and printing, export and the clipboard take it through
 * Selection().
 */
#include "viewers/notes_viewer.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

#include "datastore/db_table.h"
#include "datastore/drug_helpers.h"
#include "datastore/kamenici.h"
#include "datastore/service_hooks.h"
#include "datastore/system_reasons.h"
#include "datastore/table_layouts.h"
#include "datastore/text_table.h"
#include "datastore/user_files.h"
#include "frame/commands/product_commands.h"
#include "frame/config/config_file.h"
#include "frame/entry_points.h"
#include "frame/hooks.h"
#include "frame/message_box.h"
#include "frame/pages/vector_icons.h"
#include "frame/windows/dialog_base.h"
#include "frame/windows/style.h"
#include "platform/cp1250.h"
#include "platform/gui/canvas.h"
#include "platform/gui/print_job.h"
#include "ui_notes_viewer.h"

namespace {

// Lines scrolled per full notch, multiplied by the scroll bar's single step.
constexpr int kWheelLines = 3;
constexpr int kWheelStepAngle = 120; // one notch of a wheel

// Program text by section and key, in the data code page; UiQ converts it for Qt widgets.
std::string UiText8(std::string_view section, std::string_view key)
{
    return LookupText(UiTexts, section, key);
}

QString UiQ(std::string_view section, std::string_view key)
{
    return KamToQString(UiText8(section, key));
}

// A drug record by number through a handle that stays open.
bool ReadDrug(int32_t recNo, std::string& record)
{
    // The static handle opens once and reopens only when the data directory changes, so later
    // reads skip opening the table.
    static TDbTable drugs;
    if (!drugs.dat.IsOpen() || drugs.dat.folder != DataDir()) {
        OpenTable(drugs, TFileId("kl"), TFileId(""), kKlLayout.Length());
        // DbStatus is shared, so it is cleared after a failed open so that later table calls do
        // not see this failure.
        if (DbStatus != 0 || !drugs.dat.IsOpen()) {
            DbStatus = 0;
            return false;
        }
    }
    // Valid numbers run from 1 to count - 1; with count 5, only records 1 to 4 are read.
    if (recNo < 1 || recNo >= drugs.dat.count)
        return false;
    ReadRecord(drugs.dat, recNo, record);
    // The read's status is taken and then cleared, for the same reason as after the open.
    const bool ok = DbStatus == 0;
    DbStatus = 0;
    return ok;
}

// The editor's text as the set stores it: lines closed by CR LF, control
// characters dropped, and what the data code page cannot carry as "?".
std::string EditorTextToData(const QString& text)
{
    // Characters that code page 1250 lacks are already '?' at this point.
    std::string win = QStringToCp1250(text, '?');
    std::string out;
    // The extra room covers the CR that each LF gains, about one line end per 16 bytes.
    out.reserve(win.size() + win.size() / 16);
    for (char c : win) {
        const auto u = static_cast<unsigned char>(c);
        // A line end becomes CR LF; any CR from the editor falls under the control-byte rule below
        // and is dropped.
        if (c == '\n') {
            out += "\r\n";
            continue;
        }
        if (u < 32)
            continue;
        // A byte is kept only if mapping it to the data code page and back gives the same byte, so
        // every byte written can be read back unchanged.
        const unsigned char kam = WinToKamTable[u];
        out.push_back(KamToWinTable[kam] == u ? static_cast<char>(kam) : '?');
    }
    return out;
}

// The note as the editor shows it: CR ends a line, other control bytes go.
QString DataToEditorText(std::string_view note)
{
    std::string win;
    win.reserve(note.size());
    for (char c : note) {
        const auto u = static_cast<unsigned char>(c);
        // CR becomes a line end, and the LF of a CR LF pair is below 32 and goes, so each stored
        // line end gives one editor line.
        if (c == '\r')
            win.push_back('\n');
        else if (u >= 32)
            win.push_back(static_cast<char>(KamToWinTable[u]));
    }
    // One trailing line end is dropped, so "ab\r\n" shows as "ab" with no empty last line.
    if (!win.empty() && win.back() == '\n')
        win.pop_back();
    return Cp1250ToQString(win);
}

// A picture of the program's texts (section "Pict") drawn on the window's
// background: the missing-note pictures are pictures, not icons of the holder.
QPixmap NotePicture(const char* key, int size, const QColor& background)
{
    // The canvas is first filled with the window's colour, so the picture blends into the window.
    ImageCanvas canvas(size, size, ColourOfQColor(background));
    DrawPicture(canvas, LookupText(UiTexts, "Pict", key), {0, 0, size, size}, size);
    return QPixmap::fromImage(canvas.Image());
}

} // namespace

TProhlizec::TProhlizec(QWidget* parent)
    : QWidget(parent), TDataForm(this), ui_(std::make_unique<Ui::NotesViewer>())
{
    ui_->setupUi(this);
    ScrollBar1_ = ui_->ScrollBar1;
    Memo1_ = ui_->Memo1;
    neni1_ = ui_->neni1;
    neni2_ = ui_->neni2;
    // Qt deletes the window when it closes, so the destructor runs on every close.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);

    const ConfigValues settings = Config().Snapshot();
    QFont dialog(Cp1250ToQString(settings.DialogFont.name), settings.DialogFont.size);
    dialog.setBold(true);
    setFont(dialog);
    ui_->FnEdit->setText(UiQ("Prohlizec", "PznUpr"));
    ui_->FnCancel->setText(UiQ("Prohlizec", "PznZrus"));
    TranslateCaptions(this);
    TranslateButtonHints();
    // Both pictures are drawn square at their label's width, on the window's own background
    // colour.
    const QColor background = palette().color(QPalette::Window);
    neni1_->setPixmap(NotePicture("NeniA", neni1_->width(), background));
    neni2_->setPixmap(NotePicture("NeniB", neni2_->width(), background));

    // The screen font: L and h over the 256 mapped bytes.
    const QFont text = FontOfSetting(settings.TextFont);
    Memo1_->setFont(text);
    const QFontMetrics fm(text);
    // L_ becomes the widest advance of any byte. It serves as the left margin in paintEvent and is
    // subtracted in TextWidth. Bytes below 32 count as width 0.
    L_ = 1;
    h_ = fm.height();
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const QString s = b < 32 ? QString() : Cp1250ToQString(std::string_view(&c, 1));
        widths_[static_cast<size_t>(b)] = s.isEmpty() ? 0 : fm.horizontalAdvance(s);
        L_ = std::max(L_, widths_[static_cast<size_t>(b)]);
    }
    // h_ divides in Rows and in the mouse handlers, so it is kept at 1 or more.
    h_ = std::max(h_, 1);

    // Painting reads the top line from the bar's value, so every value change must repaint.
    connect(ScrollBar1_, &QScrollBar::valueChanged, this, [this](int) { update(); });
    connect(ui_->FnSlave, &QToolButton::clicked, this, &TProhlizec::FnSlaveClick);
    connect(ui_->FnEdit, &QToolButton::clicked, this, &TProhlizec::FnEditClick);
    connect(ui_->FnCancel, &QToolButton::clicked, this, &TProhlizec::FnCancelClick);
}

TProhlizec::~TProhlizec()
{
    // Our own edit lock goes; a foreign one we went past stays.
    lock_.Drop();
    FormDestroy();
}

// Looks a tool button up by object name; findChild gives nullptr when none has that name.
QToolButton* TProhlizec::Button(const char* name) const
{
    return findChild<QToolButton*>(QString::fromLatin1(name));
}

bool TProhlizec::Following() const
{
    // Following is just the checked state of the FnSlave toggle.
    return ui_->FnSlave->isChecked();
}

void TProhlizec::SetSlaveButton(bool enabled)
{
    ui_->FnSlave->setEnabled(enabled);
}

void TProhlizec::SetTitle(const std::string& title)
{
    title_ = title;
    Title = title;
    UmistiFormular();
}

std::string TProhlizec::NotesBase() const
{
    // A base set on the window overrides the notes set's base.
    return base_.empty() ? NotesSetBase() : base_;
}

std::string TProhlizec::NotesName() const
{
    // The name is the part after the last '/', or the whole base when there is none: "/x/poz"
    // gives "poz".
    const std::string base = NotesBase();
    const size_t slash = base.find_last_of('/');
    return KamOfUtf8(base.substr(slash == std::string::npos ? 0 : slash + 1));
}

bool TProhlizec::IsEmpty()
{
    // The "set is busy" message also counts as text, because LoadRecordText turns that state into
    // Text.
    return note_.state != ShownNote::State::Text;
}

// --- Data ---------------------------------------------------------------------------

void TProhlizec::ResetData(int32_t value)
{
    // A non-negative value is the master's new record. A negative one means the master is gone.
    if (value >= 0) {
        master_ = value;
        // During an edit the new record shows when the edit ends.
        if (Following() && !editing_) {
            record_ = value;
            LoadRecordText();
        }
        return;
    }
    // When the master is gone, a following window closes, unless its editor holds unsaved changes.
    if (Following() && !(editing_ && Memo1_->document()->isModified())) {
        CloseWindow();
        return;
    }
    // An editor holding changes keeps the window: it detaches.
    Master = nullptr;
    // The toggle is unchecked and disabled, so later ResetData calls load nothing.
    ui_->FnSlave->setChecked(false);
    ui_->FnSlave->setEnabled(false);
}

void TProhlizec::FnSlaveClick()
{
    // Turning following back on catches up with a master record that moved meanwhile, but not
    // during an edit.
    if (Following() && master_ >= 0 && master_ != record_ && !editing_) {
        record_ = master_;
        LoadRecordText();
    }
}

void TProhlizec::SetCaption()
{
    QString caption;
    // A minimized window shows up to 8 characters from offset 6 of the record line. The min keeps
    // substr from throwing on lines shorter than 6.
    if (isMinimized())
        caption = KamToQString(recordLine_.substr(std::min<size_t>(6, recordLine_.size()), 8)).toLower();
    else
        caption = KamToQString(title_) + QStringLiteral(" ") + KamToQString(recordLine_);
    setWindowTitle(caption);
}

void TProhlizec::LoadRecordText()
{
    // The old selection's offsets belong to the previous text, so they are reset.
    PaintBlocked = false;
    selStart_ = selEnd_ = 0;
    dragging_ = false;
    std::string rec;
    // The record line stays empty when the drug record cannot be read.
    recordLine_ = ReadDrug(record_, rec) ? FormatDrugLine(rec) : std::string();
    SetCaption();
    note_ = ReadShownNote(NotesBase(), record_);
    // Busy turns into Text, so the message is painted like a note.
    if (note_.state == ShownNote::State::Busy) {
        // The set is being written: say so in place of the note.
        note_.state = ShownNote::State::Text;
        note_.text = "\r\n" + NotesName() + UiText8("Hlasky", "PznEdt");
    } else if (note_.badLength) {
        note_.text = UiText8("Prohlizec", "BadLen") + "\r\n" + note_.text;
    }
    ui_->FnEdit->show();
    const bool has = note_.state == ShownNote::State::Text;
    neni1_->setVisible(!has);
    neni2_->setVisible(!has);
    ScrollBar1_->setVisible(has);
    // With no note there is nothing to scroll past, and the window keeps
    // following all the same.
    ui_->FnSlave->setVisible(has);
    // lines_ is cleared so that FormResize keeps no top line from the previous note.
    display_ = has ? BuildNoteDisplay(note_.text) : NoteDisplay{};
    lines_.clear();
    FormResize();
    if (has && display_.firstSection >= 0) {
        const size_t start = display_.sectionStarts[static_cast<size_t>(display_.firstSection)];
        const auto it = std::lower_bound(lines_.begin(), lines_.end(), start);
        ScrollBar1_->setValue(static_cast<int>(it - lines_.begin()));
    } else {
        ScrollBar1_->setValue(0);
    }
    update();
}

// --- Layout and painting -------------------------------------------------------------

int TProhlizec::TextWidth() const
{
    // The wrap width always leaves room for the bar, shown or not, so showing the bar never
    // rewraps.
    return std::max(1, width() - L_ - ScrollBar1_->width());
}

int TProhlizec::Rows() const
{
    // Example: height 300, button 24 and h_ 16 give 17 rows.
    return std::max(1, (height() - ui_->FnSlave->height()) / h_);
}

int TProhlizec::TopLine() const
{
    return ScrollBar1_->value();
}

void TProhlizec::FormResize()
{
    const int buttonH = ui_->FnEdit->height();
    const int areaH = height() - buttonH - 1;
    // neni2 is centred vertically, and neni1 sits just left of it and 4 pixels lower.
    neni2_->move((width() + neni2_->width() - neni1_->width()) / 2, (height() - neni2_->height()) / 2);
    neni1_->move(neni2_->x() - neni1_->width(), neni2_->y() + 4);
    Memo1_->setGeometry(0, 0, width(), std::max(0, areaH));
    ui_->FnSlave->move(0, height() - buttonH);
    ui_->FnEdit->move(ui_->FnSlave->width() + 2, height() - buttonH);
    ui_->FnCancel->move(ui_->FnEdit->x() + ui_->FnEdit->width() + 2, height() - buttonH);
    ScrollBar1_->setGeometry(width() - ScrollBar1_->width(), 0, ScrollBar1_->width(), std::max(0, areaH));
    // Without note text, only the widgets are placed.
    if (note_.state != ShownNote::State::Text)
        return;
    // The line at the top stays at the top.
    const size_t topStart =
        lines_.empty()
            ? 0
            : lines_[static_cast<size_t>(std::clamp(TopLine(), 0, static_cast<int>(lines_.size()) - 1))];
    lines_ = WrapDisplayLines(display_.text, TextWidth(), widths_);
    // A note that fits the window has nothing to scroll: no bar, and the
    // wheel and the keys leave it at its top.  The lines keep the width they
    // have beside the bar, so that showing it never wraps them anew.
    const bool fits = static_cast<int>(lines_.size()) <= Rows();
    const int range = fits ? 0 : static_cast<int>(lines_.size()) - Rows() + 2;
    ScrollBar1_->setRange(0, range);
    ScrollBar1_->setVisible(!fits);
    // A page moves three lines fewer than the rows, so three lines stay in view; 17 rows step 14.
    ScrollBar1_->setPageStep(std::max(1, Rows() - 3));
    if (topStart > 0) {
        const auto it = std::upper_bound(lines_.begin(), lines_.end(), topStart);
        ScrollBar1_->setValue(std::max(0, static_cast<int>(it - lines_.begin()) - 1));
    }
    // The caption's form depends on isMinimized, so it is set again on each layout.
    SetCaption();
}

void TProhlizec::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TProhlizec::paintEvent(QPaintEvent*)
{
    // While editing, Memo1_ covers the text; without a note, the pictures show; either way nothing
    // is painted here.
    if (editing_ || note_.state != ShownNote::State::Text)
        return;
    QPainter p(this);
    const QFont font = Memo1_->font();
    p.setFont(font);
    const QFontMetrics fm(font);
    const NoteRange sel = Selection();
    const QColor background = ProgramColour(0);
    const QColor selected = ToQColor(SysColour::ScrollBar);
    const int textRight = width() - (ScrollBar1_->isHidden() ? 0 : ScrollBar1_->width());
    // The text's background reaches down to the buttons, below the last line
    // too, not the window's own colour.
    p.fillRect(QRect(0, 0, textRight, std::max(0, height() - ui_->FnEdit->height())), background);
    const int rows = Rows();
    for (int row = 0; row < rows; ++row) {
        const size_t line = static_cast<size_t>(TopLine() + row);
        if (line >= lines_.size())
            break;
        const size_t start = lines_[line];
        // The selection covers whole lines, and a row is highlighted when its start lies in
        // [start, end).
        const bool in = HasSelection() && start >= sel.start && start < sel.end;
        const QRect band(0, row * h_, textRight, h_);
        p.fillRect(band, in ? selected : background);
        // DisplayLineText cuts the line with the same width and widths_ used to build lines_, so
        // rows match the wrapping.
        const std::string_view text = DisplayLineText(display_.text, start, TextWidth(), widths_);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(L_, row * h_ + fm.ascent(), Cp1250ToQString(text));
    }
}

// --- Mouse and keys ------------------------------------------------------------------

void TProhlizec::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || editing_ || note_.state != ShownNote::State::Text)
        return;
    // The row is y over the line height plus the top line; points past the last line are ignored.
    const int row = static_cast<int>(event->position().y()) / h_ + TopLine();
    if (row < 0 || row >= static_cast<int>(lines_.size()))
        return;
    // The anchor is the start of the clicked line; SelectTo extends the selection to the end of
    // the row under the mouse.
    selStart_ = selEnd_ = lines_[static_cast<size_t>(row)];
    dragging_ = true;
    SelectTo(static_cast<int>(event->position().y()));
}

void TProhlizec::SelectTo(int y)
{
    // Dragging above or below the text scrolls one line per event, before the row is worked out.
    const int areaH = Rows() * h_;
    if (y >= areaH)
        ScrollBar1_->setValue(ScrollBar1_->value() + 1);
    else if (y < 0)
        ScrollBar1_->setValue(ScrollBar1_->value() - 1);
    // y is clamped into the area, so a drag outside it selects up to the edge row.
    const int row = std::clamp(y, 0, std::max(0, areaH - 1)) / h_ + TopLine();
    const size_t after = static_cast<size_t>(row) + 1;
    // The end is the next line's start, or the text's end for the last line, so whole lines are
    // taken.
    selEnd_ = after < lines_.size() ? lines_[after] : display_.text.size();
    update();
}

void TProhlizec::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_)
        SelectTo(static_cast<int>(event->position().y()));
}

void TProhlizec::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    SelectTo(static_cast<int>(event->position().y()));
    dragging_ = false;
    if (selStart_ == selEnd_)
        selStart_ = selEnd_ = 0;
}

void TProhlizec::wheelEvent(QWheelEvent* event)
{
    // A touchpad sends parts of a notch: they add up until a notch is full.
    wheelRest_ += event->angleDelta().y();
    // Division truncates toward zero and the signed rest carries over: 50 + 50 gives no notch,
    // another 50 makes 150, which is one notch with 30 left.
    const int notches = wheelRest_ / kWheelStepAngle;
    wheelRest_ -= notches * kWheelStepAngle;
    if (notches != 0)
        ScrollBar1_->setValue(ScrollBar1_->value() - notches * kWheelLines * ScrollBar1_->singleStep());
    event->accept();
}

void TProhlizec::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && !editing_) {
        close();
        return;
    }
    if (!editing_) {
        if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up || event->key() == Qt::Key_PageDown ||
            event->key() == Qt::Key_PageUp) {
            // Arrows move one line and page keys one page step; a hidden bar still keeps its range
            // of 0, so a fitting note stays at its top.
            const int step =
                event->key() == Qt::Key_Down || event->key() == Qt::Key_Up ? 1 : ScrollBar1_->pageStep();
            const int sign = event->key() == Qt::Key_Down || event->key() == Qt::Key_PageDown ? 1 : -1;
            ScrollBar1_->setValue(ScrollBar1_->value() + sign * step);
            return;
        }
    }
    // Other keys, and every key while editing, go to QWidget's own handling.
    QWidget::keyPressEvent(event);
}

void TProhlizec::closeEvent(QCloseEvent* event)
{
    if (editing_ && Memo1_->document()->isModified()) {
        // Answer 2 keeps the window open. Answer 6 saves first and stays open if saving fails. Any
        // other answer closes without saving.
        const int answer = AskYesNoCancel(UiText8("Prohlizec", "PznUloz"));
        if (answer == 2 || (answer == 6 && !SaveNote())) {
            event->ignore();
            return;
        }
    }
    // The lock is dropped here and again in the destructor; the existing comment there says which
    // locks go.
    lock_.Drop();
    QWidget::closeEvent(event);
}

// --- Output ------------------------------------------------------------------------

void TProhlizec::Tisk()
{
    TDataForm::Tisk();
    PrintJob& job = CurrentPrintJob();
    Canvas& c = job.Surface();
    const ConfigFont font = Config().Read([](const ConfigValues& v) { return v.PrintFont; });
    c.SetFont(CanvasFontOfSetting(font));
    CharWidths widths{};
    // Widths are measured with the print font on the print canvas; bytes below 32 stay 0 from the
    // value-initialised array.
    for (int b = 32; b < 256; ++b) {
        const char ch = static_cast<char>(b);
        widths[static_cast<size_t>(b)] = c.TextWidth(std::string_view(&ch, 1));
    }
    // Line height comes from "0" and is at least 1.
    const int lineH = std::max(1, c.TextHeight("0"));
    for (const PrintLine& line : NotePrintLines(display_, Selection(), job.PageWidth(), widths)) {
        // A line that would pass the page bottom starts a new page at the top.
        if (PrintY + lineH > job.PageHeight()) {
            job.NewPage();
            PrintY = 0;
        }
        c.TextOut(0, PrintY, line.text);
        // A line marked gapAfter is followed by one empty line's height.
        PrintY += lineH + (line.gapAfter ? lineH : 0);
    }
}

void TProhlizec::Exportuj()
{
    TDataForm::Exportuj();
    // When the export file is not open after the base step, nothing is written.
    if (!ExportFile.IsOpen())
        return;
    if (ExportFormat == ExportFormatCode::Rtf) {
        ExportFile.Write(NoteRtfBody(display_, Selection()));
        // The closing brace ends the RTF group.
        ExportFile.Write("}");
    } else {
        ExportFile.Write(NotePlainText(display_, Selection()));
    }
}

void TProhlizec::Schrankuj()
{
    // With no note text, the clipboard is left alone.
    if (IsEmpty())
        return;
    const ConfigFont font = Config().Read([](const ConfigValues& v) { return v.PrintFont; });
    ClipStart(1);
    // The RTF form takes the print font's header, the selected body and a closing brace; the plain
    // text of the same selection is handed over with it.
    ClipCopy(RtfHead(font));
    ClipCopy(NoteRtfBody(display_, Selection()));
    ClipReleaseReserve();
    ClipCopy("}");
    ClipHandOver(NotePlainText(display_, Selection()));
}

// --- Editing -----------------------------------------------------------------------

namespace {

// The box of a failed edit start or save: a journal of an interrupted save
// that did not fit the notes files was set aside as damaged; anything else
// is a file that could not be written, with the reason in the program's
// words.
std::string NoteFailureText(const NoteResult& r)
{
    const std::string path = KamOfUtf8(r.path);
    if (r.status == NoteStatus::Damaged)
        return UiText8("Chyby", "FileBad") + path;
    std::string text = UiText8("Chyby", "FileSave") + path;
    // Only reason codes 1 to 999 get a reason text; any other code shows just the path.
    if (r.error > 0 && r.error < 1000)
        text += " (" + SystemReasonText(r.error) + ")";
    return text;
}

} // namespace

void TProhlizec::FnEditClick()
{
    if (!editing_) {
        // Every notes file must be writable before an edit starts; tests pass their own file
        // system through ops_.
        const std::string blocked = UnwritableNotesFile(NotesBase(), ops_ ? *ops_ : RealFileSystem());
        if (!blocked.empty()) {
            ShowError(UiText8("Chyby", "FileSave") + KamOfUtf8(blocked));
            // A refused start unchecks the toggle again.
            ui_->FnEdit->setChecked(false);
            return;
        }
        if (!BeginNoteEdit())
            ui_->FnEdit->setChecked(false);
        return;
    }
    // A click while editing saves. If saving fails, the toggle stays checked and the edit goes on.
    if (!SaveNote())
        ui_->FnEdit->setChecked(true);
}

bool TProhlizec::BeginNoteEdit()
{
    // Record numbers start at 1, so no edit starts without a record.
    if (record_ < 1)
        return false;
    const std::string base = NotesBase();
    foreignLock_ = false;
    switch (lock_.Take(base)) {
    case NoteEditLock::Result::Taken: break;
    case NoteEditLock::Result::Foreign:
        foreignLock_ = true;
        // OK gives the edit up; Cancel goes on past the other lock.
        if (AskOkCancel(NotesName() + ".NOT" + UiText8("Hlasky", "PznEdt")) == 1)
            return false;
        break;
    case NoteEditLock::Result::Failed:
        ShowError(UiText8("Chyby", "FileSave") + KamOfUtf8(base + ".SMF"));
        return false;
    }
    const NoteResult r = ReadNoteForEdit(base, record_, &edit_);
    if (r.status != NoteStatus::Ok) {
        // The lock taken above is dropped on every failed start.
        lock_.Drop();
        if (r.status == NoteStatus::Busy)
            ShowError(NotesName() + UiText8("Hlasky", "PznEdt"));
        else
            ShowError(NoteFailureText(r));
        return false;
    }
    // With no note, creating one must be confirmed; otherwise the lock goes.
    if (!edit_.hasNote && AskYesNo(UiText8("Hlasky", "PznExt")) != MessageAnswer::Yes) {
        lock_.Drop();
        return false;
    }
    if (edit_.hasNote)
        Memo1_->setPlainText(DataToEditorText(edit_.text));
    else
        Memo1_->setPlainText(KamToQString("01" + recordLine_));
    // The text just loaded counts as unmodified, so an untouched edit ends in SaveNote without
    // writing.
    Memo1_->document()->setModified(false);
    editing_ = true;
    ui_->FnEdit->setChecked(true);
    Memo1_->show();
    Memo1_->setFocus();
    ui_->FnCancel->show();
    // paintEvent draws nothing while editing, so the bar and pictures are hidden and Memo1_ is
    // placed by FormResize.
    ScrollBar1_->hide();
    neni1_->hide();
    neni2_->hide();
    FormResize();
    return true;
}

bool TProhlizec::SaveNote()
{
    // With no edit running there is nothing to save, which closeEvent counts as success.
    if (!editing_)
        return true;
    if (!Memo1_->document()->isModified()) {
        EndEdit();
        return true;
    }
    const NoteResult r = SaveNoteText(NotesBase(), edit_, EditorTextToData(Memo1_->toPlainText()),
                                      ops_ ? *ops_ : RealFileSystem());
    std::string kept;
    // Each kept code becomes a line after a CR LF; substr(2) drops the first CR LF.
    for (const std::string& code : r.kept)
        kept += "\r\n" + UiText8("NotUpNot", "Obs") + code;
    switch (r.status) {
    case NoteStatus::Ok:
        if (!kept.empty())
            ShowMessage(kept.substr(2));
        // Our lock goes first: the marks are not read while a lock exists,
        // and every list would lose its note letters.
        lock_.Drop();
        // The note marks are reloaded and the lists refreshed, so they show the saved note.
        RequestNoteMarksReload();
        LoadNoteMarks();
        RefreshListMarks();
        EndEdit();
        return true;
    // NoLink shows the kept codes when there are any, else the "changed" text.
    case NoteStatus::NoLink: ShowError(kept.empty() ? UiText8("Hlasky", "PznChg") : kept.substr(2)); break;
    case NoteStatus::Stale: ShowError(UiText8("Hlasky", "PznChg")); break;
    case NoteStatus::Busy: ShowError(NotesName() + UiText8("Hlasky", "PznEdt")); break;
    default: ShowError(NoteFailureText(r)); break;
    }
    return false;
}

void TProhlizec::FnCancelClick()
{
    // Cancelling writes nothing; the marks are still reloaded after EndEdit drops the lock.
    EndEdit();
    RequestNoteMarksReload();
    LoadNoteMarks();
}

void TProhlizec::EndEdit()
{
    editing_ = false;
    ui_->FnEdit->setChecked(false);
    Memo1_->hide();
    Memo1_->clear();
    ui_->FnCancel->hide();
    lock_.Drop();
    foreignLock_ = false;
    // The edit base is reset, so a later edit reads the note afresh.
    edit_ = NoteEditBase{};
    // ResetData loads no record during an edit, so a following window catches up with the master
    // here.
    if (Following() && master_ >= 0)
        record_ = master_;
    LoadRecordText();
    setFocus();
}

// --- Registration -------------------------------------------------------------------

void RegisterNotesViewerFactory()
{
    // Only makeNotesViewer is changed in the value that SetViewerServices hands back, and that
    // value is then set again.
    ViewerServices services = SetViewerServices({});
    // Each call makes a new parentless window, which deletes itself when closed.
    services.makeNotesViewer = []() -> NotesViewerWindow* { return new TProhlizec; };
    SetViewerServices(std::move(services));
}
