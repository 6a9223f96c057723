// The duplicity page's painting: the marks, the cells, the list and the
// summary.

#include "viewers/duplicity_page.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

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

// --- Painting -------------------------------------------------------------------

void TDuplicity::DrawMark(Canvas& c, const Rect& box, int level, int fontSize)
{
    // The mark fills a square of the box's shorter side at its top-left corner. Level 0 gets a
    // tick in program colour 1: from the left middle down to a third across the bottom, then up to
    // the top right corner.
    const int h = std::min(box.Height(), box.Width());
    if (level == 0) {
        c.SetPen(ProgramColourNumber(1), 2);
        c.MoveTo(box.left, box.top + h / 2);
        c.LineTo(box.left + h / 3, box.top + h);
        c.LineTo(box.left + h, box.top);
        return;
    }
    // Any other level gets a disc of its class colour. It has a two-pixel ring twice lightened, is
    // outlined again at one pixel in the colour itself, and carries its symbol in white bold
    // centred on it.
    const Colour colour = LevelColour(level);
    const Rect circle{box.left, box.top, box.left + h, box.top + h};
    c.SetAntialias(true);
    c.SetBrush(colour, BrushStyle::Solid);
    c.SetPen(LightenColour(LightenColour(colour)), 2);
    c.Ellipse(circle);
    c.SetPen(colour, 1);
    c.Ellipse(circle);
    c.SetAntialias(false);
    const std::string symbol = SymbolOf(level);
    // The canvas's font size is kept and put back at the end, since the summary passes twice the
    // page size while the list passes the current one.
    const int size = c.Font().size;
    c.SetFontSize(fontSize);
    c.SetBold(true);
    c.SetFontColour(kWhite);
    c.SetBrushStyle(BrushStyle::Clear);
    const int tw = c.TextWidth(symbol), th = c.TextHeight(symbol);
    c.TextOut(circle.left + (h - tw) / 2, circle.top + (h - th) / 2, symbol);
    c.SetBold(false);
    c.SetFontSize(size);
}

void TDuplicity::DrawDuplicityCell(Canvas& c, const Rect& cell, int row, int column)
{
    // Rows from count_ on are the extra row that offers to add a product; a product whose code is
    // empty was not found. Columns: 0 the number, 1 the name, 2 the texts, 3 the mark.
    const bool extra = row >= count_;
    const LekRec* lek = extra ? nullptr : &leks_[static_cast<size_t>(row)];
    const bool unresolved = lek != nullptr && lek->code.empty();
    c.SetBrushStyle(BrushStyle::Clear);
    switch (column) {
    case 0: {
        if (extra)
            return;
        // Row 0 gives "1.", right-aligned two pixels inside the cell.
        const std::string n = std::to_string(row + 1) + ".";
        c.SetFontColour(ProgramColourNumber(1));
        c.TextOut(cell.right - c.TextWidth(n) - 2, cell.top, n);
        return;
    }
    case 1:
    case 2: {
        c.SetPen(ProgramColourNumber(1), 1);
        // Columns 1 and 2 are underlined along the cell's bottom edge, the extra row included.
        c.MoveTo(cell.left, cell.bottom);
        c.LineTo(cell.right, cell.bottom);
        std::string text;
        Colour colour = ProgramColourNumber(2);
        if (extra) {
            if (column != 1)
                return;
            text = "pridat lek";
            colour = ProgramColourNumber(1);
        } else if (column == 1) {
            text = unresolved ? std::string("nenalezen") : KamToWin(TrimRightBlanks(lek->name));
        } else if (!unresolved) {
            // The two texts are joined with one space only when both are non-empty after trimming;
            // an unresolved product leaves column 2 empty.
            const std::string a(TrimRightBlanks(lek->text24)), b(TrimRightBlanks(lek->text27));
            text = KamToWin(a.empty() ? b : b.empty() ? a : a + " " + b);
        }
        c.SetFontColour(colour);
        c.TextRect(cell, cell.left + 2, cell.top, text);
        return;
    }
    case 3:
        // No mark for the extra row or an unresolved product.
        if (extra || unresolved)
            return;
        DrawMark(c, {cell.left + 2, cell.top, cell.right - 2, cell.bottom}, lek->level, c.Font().size);
        return;
    default: return;
    }
}

void TDuplicity::PaintChildren(Canvas& on, uint16_t parent, int scroll)
{
    // The children are drawn shifted by the scroll offset; with the parent's
    // offset at 0 meanwhile, a button still finds the mouse over itself.
    TPrvek& holder = Element(parent);
    const Point offset = holder.offsets[0];
    holder.offsets[0] = {0, 0};
    for (uint16_t i = 0; i < count(); ++i) {
        TPrvek& e = Element(i);
        // Only visible layer-1 elements owned by this canvas are painted.
        if (e.layer != 1 || e.parent != parent || !e.Visible())
            continue;
        const Rect saved = e.rect;
        // Each child's rect is moved up by the scroll only while it paints. At scroll 100 a child
        // at top 150 paints at 50, and one whose moved rect lies wholly above 0 or below the
        // canvas height is skipped.
        e.rect = saved.Translated(0, -scroll);
        if (e.rect.bottom >= 0 && e.rect.top <= Element(parent).rect.Height())
            e.Paint(on);
        e.rect = saved;
    }
    holder.offsets[0] = offset;
}

void TDuplicity::PaintPage(uint16_t canvasIndex)
{
    // The scroll offset is the y of the canvas's first offset. The bitmap is cleared white, the
    // children are painted, and on the summary canvas the summary text is drawn over them.
    TPlatno& page = static_cast<TPlatno&>(Element(canvasIndex));
    ImageCanvas& bmp = page.Bitmap();
    const int scroll = page.offsets[0].y;
    bmp.SetFont(state.pageFont);
    bmp.SetBrush(kWhite, BrushStyle::Solid);
    bmp.FillRect({0, 0, bmp.Width(), bmp.Height()});
    PaintChildren(bmp, canvasIndex, scroll);
    if (canvasIndex == kSummaryCanvas)
        PaintSummary(bmp, scroll);
    bmp.EndPaint();
}

void TDuplicity::PaintSummary(Canvas& c, int scroll)
{
    const int u = Unit();
    const int fontSize = state.pageFont.size;
    // Findings are counted per level class; a level for which ClassOf gives a negative value is in
    // no class and shows in no count.
    int perClass[3] = {0, 0, 0};
    for (const DupRec& d : dups_)
        if (const int k = ClassOf(d.level); k >= 0)
            ++perClass[k];

    // The finding counts on the banner, each at its class's place.
    const Rect banner = Element(kBanner).rect.Translated(0, -scroll);
    c.SetBrushStyle(BrushStyle::Clear);
    c.SetBold(true);
    // The banner counts use 8/5 of the page font, e.g. 10 gives 16.
    c.SetFontSize(fontSize * 8 / 5);
    c.SetFontColour(kWhite);
    // The picture is square; its discs stand at x 42, 128 and 214 of 255.
    const int size = std::min(banner.Width(), banner.Height());
    for (int k = 0; k < 3; ++k) {
        if (perClass[k] == 0)
            continue;
        const std::string n = std::to_string(perClass[k]);
        // For a 255-pixel banner the centres fall at 42, 128 and 214; at 510 pixels they fall at
        // 84, 256 and 428.
        const int cx = banner.left + size * (42 + 86 * k) / 255;
        const int cy = banner.top + size * 128 / 255;
        c.TextOut(cx - c.TextWidth(n) / 2, cy - c.TextHeight(n) / 2, n);
    }
    c.SetFontSize(fontSize);

    // The verdict: the findings' heading, that there are none, or why
    // nothing was checked (no list, no table, no product found).
    int y = summaryTextTop_ - scroll;
    const std::string unchecked = UncheckedLine();
    const bool clean = dups_.empty();
    // Program colour 1 only when there are no findings and some product was checked; otherwise
    // black.
    c.SetFontColour(clean && resolved_ > 0 ? ProgramColourNumber(1) : kBlack);
    c.TextOut(u, y, KamToWin(SummaryHeadline()));
    c.SetBold(false);
    // Narrow when the summary is under 45.75 units wide, e.g. under 915 pixels for a unit of 20;
    // then each count line is cut at its first comma.
    const bool narrow = Element(kSummaryCanvas).rect.Width() * 4 < 183 * u;
    const char* keys[3] = {"Sum7", "Sum5", "Sum3"};
    const int levels[3] = {7, 5, 3};
    // The count lines are skipped when there are no findings; each class present adds one line a
    // unit lower.
    for (int k = 0; k < 3 && !clean; ++k) {
        if (perClass[k] == 0)
            continue;
        y += u;
        std::string line = std::to_string(perClass[k]) + KamToWin(ProgramText("Dupl", keys[k]));
        if (narrow && line.find(',') != std::string::npos)
            line.resize(line.find(','));
        c.SetFontColour(SummaryLineColour(levels[k]));
        c.TextOut(2 * u, y, line);
    }
    if (!unchecked.empty()) {
        y += u;
        c.SetFontColour(kBlack);
        // The unchecked line sits at one unit's indent when there are no findings, else at the
        // count lines' two.
        c.TextOut(clean ? u : 2 * u, y, KamToWin(unchecked));
    }

    // Only what the last layout placed (a paint may come before the layout).
    for (size_t i = 0; i < dups_.size() && i < findingTop_.size(); ++i) {
        const DupRec& d = dups_[i];
        const int top = findingTop_[i] - scroll;
        // A finding spans its text lines, its label lines and one more unit; findings wholly
        // outside the canvas are not drawn.
        const int bottom = top + (d.textLines + d.labelLines + 1) * u;
        if (bottom < 0 || top > Element(kSummaryCanvas).rect.Height())
            continue;
        // The mark is a three-unit square at 1.5 units, at twice the page font. Text and label
        // start at 6 units, the label a third of a unit below the text.
        DrawMark(c, {u + u / 2, top, u + u / 2 + 3 * u, top + 3 * u}, d.level, fontSize * 2);
        c.SetBold(true);
        DrawMarkedText(c, d.text, d.textMarks, 6 * u, top, u, kBlack, kTextHighlight);
        c.SetBold(false);
        DrawMarkedText(c, d.label, d.labelMarks, 6 * u, top + d.textLines * u + u / 3, u, kLabelColour,
                       kBlack);
    }
}

void TDuplicity::Paint()
{
    // Without a canvas nothing is painted.
    if (canvas == nullptr)
        return;
    Canvas& c = *canvas;
    c.SetBrush(kWhite, BrushStyle::Solid);
    c.FillRect({0, 0, width, height});
    const bool summary = SummaryShown();
    // Only the page in view is repainted, into its bitmap, and the bitmap is copied whole into the
    // canvas element's rect.
    const uint16_t shown = summary ? kSummaryCanvas : kListCanvas;
    PaintPage(shown);
    TPlatno& page = static_cast<TPlatno&>(Element(shown));
    const QImage& image = page.Bitmap().Image();
    if (!image.isNull())
        c.DrawImage(page.rect, image, {0, 0, image.width(), image.height()});
    TPosuv& bar = static_cast<TPosuv&>(Element(kBar));
    // The bar is set from the content height, the page height and the scroll just before it
    // paints, so it follows the page shown.
    bar.range = ContentHeight();
    bar.pageSize = page.rect.Height();
    bar.position = ScrollY();
    bar.Paint(c);
}
