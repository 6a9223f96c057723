/*
 * Builds a page that loads a medication list, runs the duplicity check on it and shows either a
 * list page or a summary page of findings, each on its own canvas with its own scroll offset. A
 * list can come from the clipboard, a file dialog, a dropped path, a source value or query text.
 * Each of these ends in LoadText, which parses the list, shows the report and fills positions_,
 * leks_ and dups_. The caller then gets Relayout, and Layout recomputes every rectangle in
 * multiples of Unit(). LayoutSummary wraps each finding with WrapMarkedText, whose line-break
 * marks DrawMarkedText later follows. Qt access goes through DuplicityPageServices, so each
 * service can be left empty or replaced.
 */
#include "viewers/duplicity_page.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "datastore/kamenici.h"
#include "datastore/run_log.h"
#include "datastore/text_table.h"
#include "frame/message_box.h"
#include "frame/pages/vector_icons.h"
#include "frame/start/shared_helpers.h"
#include "frame/windows/main_form.h"
#include "frame/windows/style.h"
#include "platform/ascii.h"
#include "platform/cp1250.h"
#include "viewers/duplicity_page_parts.h"
#include "viewers/medication_list.h"

using namespace duplicity_parts;

namespace {

// TitleFor puts this prefix in front of the patient name, and services_.setTitle gives the result
// to the main window.
constexpr const char* kTitlePrefix = "KALVO duplicity: ";
// The name shown when a load is not from a list, or the list names no patient.
constexpr const char* kDefaultPatient = "medikace";

// Tick uses this to decide whether a hovered element gets the hand cursor.
bool HasHint(const TPrvek& e)
{
    return !e.GetText(TPrvek::HintText).empty();
}

// The text of the main window's title for a patient (data code page).
std::string TitleFor(const std::string& patientKam)
{
    return std::string(kTitlePrefix) + KamToWin(patientKam);
}

// A button with its picture in a square at the left and its caption beside
// it, bold when asked.
class PictureButton : public TCudlik {
public:
    // The picture sits in a square of side h, inset by m on every side, and the caption starts at
    // left + h, centred vertically; with h = 36, m = max(4, 2) = 4, so the picture box is 28 by
    // 28.
    void Paint(Canvas& canvas) override
    {
        PaintFace(canvas);
        const int h = rect.Height();
        const int m = std::max(h / 8, 2);
        DrawPicture(canvas, GetText(ShapeText),
                    {rect.left + m, rect.top + m, rect.left + h - m, rect.bottom - m}, h - 2 * m);
        // Bound data text wins over the caption key, so the back button, whose data is patient_,
        // shows the current patient name.
        const std::string source = HasData() ? DataText() : GetText(CaptionText);
        if (source.empty())
            return;
        const std::string caption = KamToWin(source);
        canvas.SetBrushStyle(BrushStyle::Clear);
        canvas.SetFontColour(0x000000);
        const bool bold = (style & StyleBold) != 0;
        canvas.SetBold(bold);
        const int th = canvas.TextHeight(caption);
        canvas.TextRect({rect.left + h, rect.top, rect.right - m, rect.bottom}, rect.left + h,
                        rect.top + (h - th) / 2, caption);
        // The canvas is shared with later painting, so bold is switched off again.
        canvas.SetBold(false);
    }
};

} // namespace

// --- Services ---------------------------------------------------------------

ClipboardFiles ClipboardFilesOf(const QMimeData* mime)
{
    // Gives the first local URL that names an existing file; failing that, the first local path
    // that does not exist; non-local URLs are skipped, and a null mime gives both fields empty.
    ClipboardFiles files;
    if (mime == nullptr)
        return files;
    QList<QUrl> urls = mime->urls();
    if (urls.isEmpty() && mime->hasFormat("x-special/gnome-copied-files")) {
        const QStringList lines = QString::fromUtf8(mime->data("x-special/gnome-copied-files")).split('\n');
        // In this format the first line names the operation, so the loop starts at 1 and takes
        // each further trimmed line as a URL.
        for (int i = 1; i < lines.size(); ++i)
            urls.push_back(QUrl(lines[i].trimmed()));
    }
    for (const QUrl& u : urls) {
        if (!u.isLocalFile())
            continue;
        const std::string path = u.toLocalFile().toStdString();
        // The first existing file ends the search at once; a missing path is kept only if no
        // existing file follows it.
        if (QFileInfo(u.toLocalFile()).isFile()) {
            files.existing = path;
            return files;
        }
        if (files.missing.empty())
            files.missing = path;
    }
    return files;
}

// owner may be null: setTitle then does nothing, and the file dialog gets no parent.
DuplicityPageServices DefaultDuplicityPageServices(TMainForm* owner)
{
    DuplicityPageServices s;
    s.clipboard = []() -> const QMimeData* {
        const QClipboard* cb = QApplication::clipboard();
        return cb ? cb->mimeData() : nullptr;
    };
    // The title and filters arrive in the data code page and are converted for Qt; a cancel or an
    // empty selection gives an empty string, which ChooseListFile reads as nothing chosen.
    s.chooseFile = [owner](const std::string& title, const std::vector<std::string>& filters) {
        QStringList list;
        for (const std::string& f : filters)
            list << Cp1250ToQString(f);
        QFileDialog dialog(owner, Cp1250ToQString(title));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(list);
        dialog.setDefaultSuffix("xml");
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::string();
        // The path is UTF-8 here; DropFile converts it to the data code page.
        return dialog.selectedFiles().front().toStdString();
    };
    s.setTitle = [owner](const std::string& title) {
        if (owner)
            owner->setWindowTitle(Cp1250ToQString(title));
    };
    s.requestHelp = [](const std::string& topic) { RequestHelp(topic); };
    return s;
}

// --- Colours and marks -------------------------------------------------------

Colour LevelColour(int level)
{
    // Classes other than 0, 1 and 2 fall back to program colour 1; red is the low byte, as
    // ContrastOnWhite reads it.
    switch (ClassOf(level)) {
    case 0: return 0x001A00E2; // E2 00 1A
    case 1: return 0x002695F2; // F2 95 26
    case 2: return 0x0000CDBD; // BD CD 00
    default: return ProgramColourNumber(1);
    }
}

// Each channel moves two fifths of the way to 255, since (3ch + 510) / 5 = ch + 2(255 − ch) / 5;
// ch 0 gives 102, ch 226 gives 1188 / 5 = 237, and bits above the three channels are dropped.
Colour LightenColour(Colour c)
{
    Colour out = 0;
    for (int shift : {0, 8, 16}) {
        const uint32_t ch = (c >> shift) & 0xFF;
        out |= ((3 * ch + 510) / 5) << shift;
    }
    return out;
}

namespace {

// The contrast of a colour against white, as the accessibility guidelines
// measure it (1 for white, 21 for black).
double ContrastOnWhite(Colour c)
{
    double luminance = 0;
    const double weights[3] = {0.2126, 0.7152, 0.0722}; // red, green, blue
    for (int i = 0; i < 3; ++i) {
        const double v = ((c >> (8 * i)) & 0xFF) / 255.0;
        luminance += weights[i] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    // Relative luminance against white, whose own luminance is 1: (1 + 0.05) / (L + 0.05).
    return 1.05 / (luminance + 0.05);
}

} // namespace

// Darkens the level colour by 7/8 per channel until its contrast on white reaches 4.5; black
// reaches 21, so the loop ends, and a channel of 200 goes 175, 153 and so on.
Colour SummaryLineColour(int level)
{
    Colour c = LevelColour(level);
    while (ContrastOnWhite(c) < 4.5) {
        Colour darker = 0;
        for (int shift : {0, 8, 16})
            darker |= (((c >> shift) & 0xFF) * 7 / 8) << shift;
        c = darker;
    }
    return c;
}

// Rewraps text into marks, one mark per byte of the converted text: bit 0x40 on a mark means a new
// line starts at that byte, and the other bits, such as the 0x01 highlight toggle that
// DrawMarkedText reads, are kept; returns the line count, 0 for empty text.
int WrapMarkedText(Canvas& canvas, const std::string& text, std::string& marks, int width)
{
    // New positions get blanks, and every old break bit is cleared, so a wrap at a new width
    // replaces the old breaks.
    marks.resize(text.size(), ' ');
    for (char& m : marks)
        m = static_cast<char>(m & ~0x40);
    if (text.empty())
        return 0;
    const std::string shown = KamToWin(text);
    int lines = 1;
    size_t lineStart = 0;
    size_t lastBlank = std::string::npos;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == ' ')
            lastBlank = i;
        // The run from lineStart through i is measured whole; the loop goes on while it still
        // fits.
        if (canvas.TextWidth(std::string_view(shown).substr(lineStart, i - lineStart + 1)) <= width)
            continue;
        // Break after the last blank of the line, else inside the word.
        size_t at = (lastBlank != std::string::npos && lastBlank > lineStart) ? lastBlank + 1 : i;
        // A single character wider than the width still takes a line of its own, so the loop
        // always moves on.
        if (at <= lineStart)
            at = lineStart + 1;
        // A break at the very end would start an empty line, so wrapping stops instead.
        if (at >= shown.size())
            break;
        marks[at] = static_cast<char>(marks[at] | 0x40);
        lineStart = at;
        lastBlank = std::string::npos;
        ++lines;
        // The loop resumes at at + 1, with the new line measured from at; if "ab cd" fits but "ab
        // cde" does not, the blank at 2 gives at = 3, and line two starts at "c".
        i = at;
    }
    return lines;
}

// Draws runs of text in normal or highlight colour; a 0x40 mark returns to x one line lower, a
// 0x01 mark switches colour, and marks shorter than the text count as blanks; returns the height
// used.
int DrawMarkedText(Canvas& canvas, const std::string& text, const std::string& marks, int x, int y,
                   int lineHeight, Colour normal, Colour highlight)
{
    const std::string shown = KamToWin(text);
    bool high = false;
    int cx = x, cy = y;
    size_t runStart = 0;
    canvas.SetBrushStyle(BrushStyle::Clear);
    // Draws the pending run in the current colour and moves cx past it; an empty run draws
    // nothing.
    auto flush = [&](size_t end) {
        if (end <= runStart)
            return;
        const std::string_view run = std::string_view(shown).substr(runStart, end - runStart);
        canvas.SetFontColour(high ? highlight : normal);
        canvas.TextOut(cx, cy, run);
        cx += canvas.TextWidth(run);
        runStart = end;
    };
    for (size_t i = 0; i < shown.size(); ++i) {
        const unsigned char m = i < marks.size() ? static_cast<unsigned char>(marks[i]) : ' ';
        // At one byte the break comes before the colour toggle, so a highlight can start a new
        // line.
        if (m & 0x40) {
            flush(i);
            cx = x;
            cy += lineHeight;
        }
        if (m & 0x01) {
            flush(i);
            high = !high;
        }
    }
    flush(shown.size());
    // Two breaks with a line height of 12 leave cy at y + 24, so the result is 36.
    return cy + lineHeight - y;
}

// --- The page ---------------------------------------------------------------

TDuplicity::TDuplicity(PageState& s, Canvas& c, int w, int h, DuplicityPageServices services)
    : TPraded(s, c, w, h), services_(std::move(services)), patient_(kDefaultPatient)
{
    TPlatno& list = Create<TPlatno>();
    list.flags |= 1;
    Create<TPosuv>();

    TLogo& label = Create<TLogo>();
    label.SetShapeKey("Dupl.Pacos");
    TPrvek& name = Create<TPrvek>();
    name.kind = TPrvek::KindText;
    // The element points at patient_, so every load shows the new name without touching the
    // element.
    name.data = &patient_;
    name.style = TPrvek::StyleBold;

    TCudlik& help = Create<TCudlik>();
    help.SetShapeKey("Pict.Help");
    help.SetHintKey("Dupl.Help");
    help.colour = 0x994400;

    TCudlik& open = Create<PictureButton>();
    open.SetShapeKey("Dupl.pSou");
    open.SetCaptionKey("Dupl.cSou");
    open.SetHintKey("Dupl.hSou");

    TCudlik& paste = Create<PictureButton>();
    paste.SetShapeKey("Dupl.pSch");
    paste.SetCaptionKey("Dupl.cSch");
    paste.SetHintKey("Dupl.hSch");

    // Handled by itself, which does nothing: it stays hidden.
    TCudlik& kvo = Create<PictureButton>();
    kvo.SetShapeKey("Dupl.pKvo");
    kvo.SetCaptionKey("Dupl.cKvo");
    kvo.SetHintKey("Dupl.hKvo");
    kvo.SetVisible(false);

    TTabule& grid = Create<TTabule>();
    grid.columns = 4;
    grid.rows = 1;
    // The grid only calls back into DrawDuplicityCell, passing the row and column through.
    grid.cellPainter = [this](Canvas& cv, const Rect& cell, int row, int, int column) {
        DrawDuplicityCell(cv, cell, row, column);
    };

    TVstup& input = Create<TVstup>();
    input.data = &input_;
    input.SetVisible(false);

    TCudlik& toSummary = Create<PictureButton>();
    toSummary.SetShapeKey("Dupl.LogoA");
    toSummary.SetCaptionKey("Dupl.cDupl");
    toSummary.SetHintKey("Dupl.hDupl");
    toSummary.style = TPrvek::StyleBold;

    TPlatno& summary = Create<TPlatno>();
    summary.SetVisible(false);

    TLogo& banner = Create<TLogo>();
    banner.SetShapeKey("Dupl.LogoB");
    TCudlik& back = Create<PictureButton>();
    back.SetShapeKey("Dupl.Pacos");
    back.SetHintKey("Dupl.hZpe");
    // PictureButton paints bound data in place of a caption, so this button shows the patient
    // name.
    back.data = &patient_;
    back.style = TPrvek::StyleBold;

    // Every element number from kPatientLabel through kToSummary goes on the list canvas; the help
    // button is moved later by ShowSummary.
    for (uint16_t i = kPatientLabel; i <= kToSummary; ++i) {
        Element(i).layer = 1;
        Element(i).parent = kListCanvas;
    }
    // Only these two go on the summary canvas from the start.
    for (uint16_t i : {kBanner, kBack}) {
        Element(i).layer = 1;
        Element(i).parent = kSummaryCanvas;
    }
}

TDuplicity::~TDuplicity() = default;

void TDuplicity::Build()
{
    TPraded::Build();
}

// The measure for all layout, never less than 12 pixels however small the line height.
int TDuplicity::Unit() const
{
    return std::max(state.lineHeight, 12);
}

bool TDuplicity::SummaryShown() const
{
    // The summary canvas's visibility is the only record of which page is shown.
    return Element(kSummaryCanvas).Visible();
}

void TDuplicity::ShowSummary(bool on)
{
    // The two canvases are always set opposite, so exactly one is visible.
    Element(kListCanvas).SetVisible(!on);
    Element(kSummaryCanvas).SetVisible(on);
    // The help button goes with the shown page.
    Element(kHelp).parent = on ? kSummaryCanvas : kListCanvas;
}

int TDuplicity::ContentHeight() const
{
    // Used by the End key; ClampScroll then cuts it down to the last full screen.
    return SummaryShown() ? summaryHeight_ : listHeight_;
}

int TDuplicity::ScrollY() const
{
    const TPrvek& c = Element(SummaryShown() ? kSummaryCanvas : kListCanvas);
    // Each canvas keeps its own offset, so switching pages keeps both scroll positions.
    return c.offsets[0].y;
}

void TDuplicity::ScrollTo(int y)
{
    TPrvek& c = Element(SummaryShown() ? kSummaryCanvas : kListCanvas);
    c.offsets[0].y = y;
    ClampScroll();
}

void TDuplicity::Scroll(int dy)
{
    ScrollTo(ScrollY() + dy);
}

void TDuplicity::ClampScroll()
{
    for (uint16_t i : {kListCanvas, kSummaryCanvas}) {
        TPrvek& c = Element(i);
        const int content = i == kListCanvas ? listHeight_ : summaryHeight_;
        // With content 500 and a canvas 300 high the offset stays within 0 to 200; content shorter
        // than the canvas pins it at 0.
        const int most = std::max(0, content - c.rect.Height());
        c.offsets[0].y = std::clamp(c.offsets[0].y, 0, most);
    }
}

void TDuplicity::Layout()
{
    const int u = Unit();
    // The page is laid out at least 20 by 10 units, even in a smaller window.
    const int W = std::max(width, 20 * u);
    const int H = std::max(height, 10 * u);
    const Rect pageRect{0, 0, W - u - 1, H};
    Element(kListCanvas).rect = pageRect;
    Element(kSummaryCanvas).rect = pageRect;
    // The scroll bar takes the rightmost u + 1 pixels, beside both pages.
    Element(kBar).rect = {W - u - 1, 0, W, H};
    for (uint16_t i : {kListCanvas, kSummaryCanvas}) {
        ImageCanvas& bmp = static_cast<TPlatno&>(Element(i)).Bitmap();
        // A bitmap is resized, and filled white, only when its size differs from the page
        // rectangle.
        if (bmp.Width() != pageRect.Width() || bmp.Height() != pageRect.Height())
            bmp.Resize(pageRect.Width(), pageRect.Height(), kWhite);
    }

    // The list page.
    const int cw = pageRect.Width();
    // 1.5 units per grid row, count_ + 1 rows, plus 17 units for the rest; with u = 12 and four
    // products, 90 + 204 = 294, before rowsBelow is added.
    listHeight_ = (3 * count_ + 3) * u / 2 + 17 * u;
    Element(kPatientLabel).rect = {u, u, 4 * u, 4 * u};
    Element(kPatientName).rect = {5 * u, 2 * u, std::max(6 * u, cw - 8 * u), 3 * u + u / 2};
    Element(kHelp).rect = {cw - 4 * u, u, cw - u, 4 * u};
    // Each button as wide as its picture and its whole caption.
    Canvas& measure = static_cast<TPlatno&>(Element(kListCanvas)).Bitmap();
    // The list bitmap is also used for painting, so its font is put back after measuring.
    const CanvasFont savedFont = measure.Font();
    measure.SetFont(state.pageFont);
    // With u = 12 the height is 36 and the margin 4, so an 80-pixel caption gives 36 + 80 + 8 =
    // 124, and nothing is narrower than 9 units.
    auto widthOf = [&](uint16_t i) {
        const TPrvek& b = Element(i);
        measure.SetBold((b.style & TPrvek::StyleBold) != 0);
        const int h = 3 * u;
        const int margin = std::max(h / 8, 2);
        const int caption = measure.TextWidth(KamToWin(b.GetText(TPrvek::CaptionText)));
        measure.SetBold(false);
        return std::max(9 * u, h + caption + 2 * margin);
    };
    const int openWidth = widthOf(kOpen), pasteWidth = widthOf(kPaste), kvoWidth = widthOf(kKvo);
    const int summaryWidth = widthOf(kToSummary);
    measure.SetFont(savedFont);
    // The buttons side by side; one that does not fit beside those before
    // it starts a row of its own, so that a narrow page keeps every caption
    // whole and clear of the scroll bar.  What lies below goes down with the
    // rows.
    int x = u, top = 5 * u;
    const auto place = [&](uint16_t i, int w, bool right) {
        // A wrap happens only once something is already on the row, so one button wider than the
        // page still keeps its own row.
        if (x > u && x + w > cw - u) {
            x = u;
            top += 4 * u;
        }
        // A right-aligned button moves to the right edge, but never left of where the row has
        // reached.
        const int left = right ? std::max(x, cw - u - w) : x;
        Element(i).rect = {left, top, left + w, top + 3 * u};
        x = left + w + u;
    };
    place(kOpen, openWidth, false);
    place(kPaste, pasteWidth, false);
    // The hidden button is put at the current x without advancing it, so it takes no room from
    // kToSummary.
    Element(kKvo).rect = {x, top, x + kvoWidth, top + 3 * u};
    place(kToSummary, summaryWidth, true);
    // Four units for each row added by wrapping; the input, the grid and the list height all move
    // down by this.
    const int rowsBelow = top - 5 * u;
    listHeight_ += rowsBelow;
    Element(kInput).rect = {u, 9 * u + rowsBelow, cw - u, 10 * u + rowsBelow};
    TTabule& grid = static_cast<TTabule&>(Element(kGrid));
    // One row more than the products, capped to fit the uint16_t field.
    grid.rows = static_cast<uint16_t>(std::min(count_ + 1, 65535));
    const int gridWidth = cw - 2 * u;
    // The two middle columns split what the two 2-unit columns and 3 pixels leave; cw = 400 and u
    // = 12 give gridWidth 376 and (376 − 48 − 3) / 2 = 162.
    const int share = std::max((gridWidth - 4 * u - 3) / 2, u);
    grid.widths[0] = static_cast<uint16_t>(2 * u);
    grid.widths[1] = static_cast<uint16_t>(share);
    grid.widths[2] = static_cast<uint16_t>(share);
    grid.widths[3] = static_cast<uint16_t>(2 * u);
    const int gridTop = 11 * u + rowsBelow;
    grid.rect = {u, gridTop, u + gridWidth, gridTop + (count_ + 1) * (u + u / 2)};

    // The summary page.
    if (SummaryShown())
        Element(kHelp).rect = {cw - 4 * u, u, cw - u, 4 * u};
    Element(kBanner).rect = {u, 0, 11 * u, 10 * u};
    Element(kBack).rect = {12 * u, 3 * u + u / 2, std::max(13 * u, std::min(cw - 5 * u, 36 * u)),
                           6 * u + u / 2};
    // Sets summaryHeight_, which ClampScroll needs next.
    LayoutSummary(static_cast<TPlatno&>(Element(kSummaryCanvas)).Bitmap());
    ClampScroll();
}

// Records the tops of the summary text, of the findings and of each finding, wraps each finding's
// text and label, and ends with summaryHeight_; it must run again whenever dups_ or the page width
// changes.
void TDuplicity::LayoutSummary(Canvas& measure)
{
    const int u = Unit();
    const int cw = Element(kSummaryCanvas).rect.Width();
    const CanvasFont saved = measure.Font();
    measure.SetFont(state.pageFont);
    // The heading, up to three class lines and the line of what was not
    // checked under the back button.
    summaryTextTop_ = 10 * u;
    // Five units for the heading and class lines, and one more only when UncheckedLine has text.
    int y = summaryTextTop_ + 5 * u + (UncheckedLine().empty() ? 0 : u);
    findingsTop_ = y;
    findingTop_.assign(dups_.size(), 0);
    int previousClass = -1;
    const int textWidth = std::max(cw - 7 * u, 4 * u);
    for (size_t i = 0; i < dups_.size(); ++i) {
        DupRec& d = dups_[i];
        const int cls = ClassOf(d.level);
        // Each change of class between neighbouring findings adds a gap of 1.5 units.
        if (i > 0 && cls != previousClass)
            y += u + u / 2;
        previousClass = cls;
        findingTop_[i] = y;
        measure.SetBold(true);
        // The text is wrapped in bold and the label in plain weight; line counts are capped at 255
        // to fit uint8_t.
        d.textLines =
            static_cast<uint8_t>(std::min(WrapMarkedText(measure, d.text, d.textMarks, textWidth), 255));
        measure.SetBold(false);
        d.labelLines =
            static_cast<uint8_t>(std::min(WrapMarkedText(measure, d.label, d.labelMarks, textWidth), 255));
        // With u = 12, two text lines and one label line take 24 + 4 + 12 + 12 = 52.
        y += d.textLines * u + u / 3 + d.labelLines * u + u;
    }
    summaryHeight_ = y + u;
    measure.SetFont(saved);
}

void TDuplicity::Tick()
{
    // The cursor is set only when the hovered element changes after the base tick.
    const uint16_t before = hovered;
    TPraded::Tick();
    if (hovered == before)
        return;
    // The hand over a shown button that explains itself.
    bool hand = false;
    // A hovered value of count() or more names no element and leaves the default cursor.
    if (hovered < count()) {
        const TPrvek& e = Element(hovered);
        hand = e.kind == TPrvek::KindHover && e.Visible() && HasHint(e);
    }
    state.SetCursor(hand ? PageCursor::Hand : PageCursor::Default);
}

int32_t TDuplicity::HandleEvent(int32_t code, uint8_t shift)
{
    int32_t r = code;
    if (shift == PageShift::Typed) {
        // Ctrl+V pastes; every other typed character is consumed and does nothing.
        r = code == PageChar::CtrlV ? PasteList() : PageEvent::Consumed;
    } else {
        const int32_t hit = HitTest(state.mousePoint);
        const int u = Unit();
        switch (code) {
        case PageEvent::LeftClick:
            if (hit == kHelp) {
                if (services_.requestHelp)
                    services_.requestHelp("MeKlNe");
            } else if (hit == kOpen) {
                r = ChooseListFile();
            } else if (hit == kPaste) {
                r = PasteList();
            } else if (hit == kToSummary) {
                ShowSummary(true);
                r = PageEvent::Repaint;
            } else if (hit == kBack) {
                ShowSummary(false);
                r = PageEvent::Repaint;
            } else if (hit >= 0) {
                // Clicks on any other element go to that element.
                r = Element(hit).HandleEvent(code, shift);
            }
            break;
        case PageKey::Tab:
            ShowSummary(!SummaryShown());
            r = PageEvent::Repaint;
            break;
        case PageEvent::WheelUp:
        case PageKey::Up:
            Scroll(-u);
            r = PageEvent::Repaint;
            break;
        case PageEvent::WheelDown:
        case PageKey::Down:
            Scroll(u);
            r = PageEvent::Repaint;
            break;
        case PageKey::End:
            ScrollTo(ContentHeight());
            r = PageEvent::Repaint;
            break;
        case PageKey::Home:
            ScrollTo(0);
            r = PageEvent::Repaint;
            break;
        case PageEvent::HintRequest:
            // Hints come only from elements kBar through kToSummary and from kBack, and only when
            // the hint text is not empty.
            if ((hit >= kBar && hit <= kToSummary) || hit == kBack) {
                const std::string hint = Element(hit).GetText(TPrvek::HintText);
                if (!hint.empty())
                    ShowHintAt(state.hintPoint, hint);
            }
            break;
        default: break;
        }
    }
    // A load asks for Relayout; it is done here and turned into a repaint.
    if (r == PageEvent::Relayout) {
        Layout();
        r = PageEvent::Repaint;
    }
    if (r == PageEvent::Repaint)
        repaint = true;
    return r;
}

// --- Loading ------------------------------------------------------------------

void TDuplicity::ShowReport(const std::string& report)
{
    ShowListReport(report);
}

void TDuplicity::LoadText(std::string text, bool needsLineFeed, bool fromList, bool setTitle)
{
    // A load that needs a line feed and has none changes nothing.
    if (needsLineFeed && text.find('\n') == std::string::npos)
        return;
    std::vector<std::string> dosages;
    ListValues values;
    // Asked before the parser puts its report in place of the list.
    const bool xml = IsXmlList(text);
    const int n = ParseMedicationList(text, positions_, dosages, values);
    if (fromList) {
        std::string name = ListValue(values, "pacos.jmeno");
        WinToKamS(name);
        patient_ = name;
        // The title is set before the fallback, so a list with no name gives a title of the prefix
        // alone.
        if (setTitle && services_.setTitle)
            services_.setTitle(TitleFor(patient_));
        if (patient_.empty())
            patient_ = kDefaultPatient;
    } else {
        patient_ = kDefaultPatient;
    }
    // What was not found is counted: the summary says it was not checked.
    // An XML item keeps its row without a product; a plain line that was
    // not found is only in the report, where goods found among the
    // non-drug goods have lines of their own.
    ShowReport(text);
    listLoaded_ = true;
    resolved_ = 0;
    // Only the first n positions count; a nonzero position is a resolved product.
    for (int i = 0; i < n && i < static_cast<int>(positions_.size()); ++i)
        resolved_ += positions_[static_cast<size_t>(i)] != 0 ? 1 : 0;
    unchecked_ = n - resolved_;
    if (!xml)
        unchecked_ += NotFoundReportLines(text);
    // On a table error the error is shown, leks_ gets n + 5 blank entries, dups_ is emptied and no
    // check runs; SummaryHeadline then puts the error first.
    tableError_ = ResetDuplicityCheck();
    if (!tableError_.empty()) {
        std::string msg = LookupText(UiTexts, "Chyby", "NoTable") + " " + tableError_;
        ShowError(msg);
        // Without the tables no product can be checked: the rows stay
        // unresolved and unmarked.
        leks_.assign(static_cast<size_t>(n) + 5, LekRec{});
        for (int i = 0; i < n; ++i)
            leks_[static_cast<size_t>(i)].position = 0;
        dups_.clear();
        count_ = n;
        return;
    }
    // The flag is cleared before every check run from this page.
    DuplicityBatchMode = false;
    count_ = n;
    FillAndCheck(positions_, n, dosages, leks_, dups_);
    AppendRunLog("Dupl: " + std::to_string(n) + " products, " + std::to_string(dups_.size()) +
                 " findings\r\n");
}

void TDuplicity::LoadListFromText(const std::string& query)
{
    // Option "1" of the query holds the list; commas and semicolons become line breaks, so "a,b"
    // becomes "a\nb", and a single item with none is ignored.
    std::string text = KamToWin(GetOption("1", query));
    std::replace(text.begin(), text.end(), ',', '\n');
    std::replace(text.begin(), text.end(), ';', '\n');
    if (text.find('\n') == std::string::npos)
        return;
    LoadText(std::move(text), true, false, false);
    ShowSummary(true);
    Layout();
    repaint = true;
}

void TDuplicity::LoadListFromSource(const std::string& value)
{
    // An unreadable source shows an error naming the value; text without a line feed is ignored.
    const ListSourceText source = ReadListSource(value);
    if (!source.readable) {
        std::string msg = ProgramText("Dupl", "NoList") + " ";
        std::string v = value;
        WinToKamS(v);
        ShowError(msg + v);
        return;
    }
    if (source.text.find('\n') == std::string::npos)
        return;
    LoadText(source.text, true, true, true);
    ShowSummary(true);
    Layout();
    repaint = true;
}

void TDuplicity::DropFile(const std::string& path)
{
    std::string value;
    // UTF-8 is tried first; Qt converts the path when that fails.
    if (!Utf8ToCp1250(path, value))
        value = QStringToCp1250(QString::fromStdString(path));
    // A plain name would be read as a block: keep it a path.
    if (!IsListFilePath(value))
        value = "./" + value;
    LoadListFromSource(value);
}

int32_t TDuplicity::PasteList()
{
    const QMimeData* mime = services_.clipboard ? services_.clipboard() : nullptr;
    // A file copied in a file manager comes as its link, and often with its
    // name or link as text too: the file is the list, not its name.
    const ClipboardFiles files = ClipboardFilesOf(mime);
    std::string text;
    if (!files.existing.empty() || !files.missing.empty()) {
        const std::string& file = files.existing.empty() ? files.missing : files.existing;
        std::string path;
        if (!Utf8ToCp1250(file, path))
            path = QStringToCp1250(QString::fromStdString(file));
        // A file that is missing, or that cannot be read within kMaxListBytes (a negative result),
        // is reported as no list.
        if (files.existing.empty() || ReadListFile(path, text, static_cast<int>(kMaxListBytes)) < 0) {
            std::string shown = path;
            WinToKamS(shown);
            ShowError(ProgramText("Dupl", "NoList") + " " + shown);
            return PageEvent::Consumed;
        }
        text = DecodeListText(std::move(text));
    } else if (mime != nullptr) {
        text = QStringToCp1250(mime->text());
    }
    // Nothing to paste leaves the loaded list and its findings as they are.
    if (NamesNothing(text))
        return PageEvent::Consumed;
    LoadText(std::move(text), false, true, true);
    return PageEvent::Relayout;
}

std::string TDuplicity::SummaryHeadline() const
{
    if (!listLoaded_)
        return ProgramText("Dupl", "NoLoad");
    if (!tableError_.empty())
        return LookupText(UiTexts, "Chyby", "NoTable") + " " + tableError_;
    if (resolved_ == 0)
        return ProgramText("Dupl", "NoProd");
    return ProgramText("Dupl", dups_.empty() ? "Sum0" : "SumT");
}

std::string TDuplicity::UncheckedLine() const
{
    // Empty whenever the headline shows another state or nothing was left unchecked; LayoutSummary
    // reserves its line only when it has text.
    if (!listLoaded_ || !tableError_.empty() || resolved_ == 0 || unchecked_ == 0)
        return {};
    return std::to_string(unchecked_) + ProgramText("Dupl", "NoChk");
}

int32_t TDuplicity::ChooseListFile()
{
    if (!services_.chooseFile)
        return PageEvent::Consumed;
    const std::string title = "Soubor medikace";
    const std::vector<std::string> filters = {
        QStringToCp1250(QString::fromUtf8("Seznam léků (*.xml *.XML *.txt *.TXT)")),
        QStringToCp1250(QString::fromUtf8("eRecept, Lékový záznam (*.xml *.XML)")),
        QStringToCp1250(QString::fromUtf8("Prostý text (*.txt *.TXT)"))};
    const std::string file = services_.chooseFile(title, filters);
    if (file.empty())
        return PageEvent::Consumed;
    const bool summaryBefore = SummaryShown();
    const int countBefore = count_;
    DropFile(file);
    // Relayout when the load changed the page, the product count or set repaint, which every
    // successful source load does.
    return (SummaryShown() != summaryBefore || count_ != countBefore || repaint) ? PageEvent::Relayout
                                                                                 : PageEvent::Consumed;
}

// --- Hooks ---------------------------------------------------------------------

void AddDuplicityPageHooks(PageHooks& hooks)
{
    // The page factory gets the Qt-bound services; both load hooks ignore pages of any other type.
    hooks.makeDuplicity = [](const PageContext& ctx) -> std::unique_ptr<TPraded> {
        return std::make_unique<TDuplicity>(ctx.state, ctx.canvas, ctx.width, ctx.height,
                                            DefaultDuplicityPageServices(ctx.owner));
    };
    hooks.loadListFromText = [](TPraded* page, const std::string& query) {
        if (auto* d = dynamic_cast<TDuplicity*>(page))
            d->LoadListFromText(query);
    };
    hooks.loadListFromSource = [](TPraded* page, const std::string& value) {
        if (auto* d = dynamic_cast<TDuplicity*>(page))
            d->LoadListFromSource(value);
    };
}
