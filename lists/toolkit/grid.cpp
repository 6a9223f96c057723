/*
 * Draws a list grid into an off-screen RGB32 image that paintEvent copies to the widget, inverting
 * the cursor frame and toggled row frames on top, so the image never holds them. Paint asks
 * CellText for rows until the end marker or the visible lines run out and records them in next_.
 * It then redraws everything or, in incremental mode, shifts unchanged line strips with memmove
 * and redraws only changed bands, before swapping next_ into shown_. Fills and axis-aligned lines
 * write through imageBits_, which Paint refreshes first, and cell text may come from the shared
 * cell image cache.
 */
#include "lists/toolkit/grid.h"

#include "lists/toolkit/cell_images.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "datastore/kamenici.h"
#include "frame/config/config_file.h"
#include "frame/windows/style.h"
#include "platform/ascii.h"

namespace {

constexpr Colour kSilver = 0xC0C0C0;
constexpr Colour kGrey = 0x808080;
constexpr Colour kBlack = 0x000000;
constexpr Colour kPink = 0xCCCCFF; // RGB(255, 204, 204)
// A span cell shows at most this many characters, starting at its column's offset in the row text.
constexpr int kMaxSpanCharacters = 99;

// Characters drawn as boxes in the tree area; '+', '-', '?' and 'Y'/'y' also get a mark inside,
// and lower-case ones a shaded box.
bool IsTreeSymbol(char c)
{
    return std::string_view("+-?NPYnpy").find(c) != std::string_view::npos;
}

} // namespace

// The canvas has no device until the first Paint creates the image; the header starts as 255
// blanks, and widget and layout both start at 185 by 105.
TATable1::TATable1(QWidget* parent) : QWidget(parent), canvas_(nullptr, 96)
{
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(185, 105);
    layout_.Width = 185;
    layout_.Height = 105;
    Header.assign(255, ' ');
    SetListFont(CanvasFont{});
}

// Metrics come from the digit 0 measured on a 1x1 image canvas: row height is its text height plus
// 2 (14 gives 16). The current height is then passed again before the columns are laid out.
void TATable1::SetListFont(const CanvasFont& font)
{
    font_ = font;
    fontTag_ = CellImages::FontTag(font);
    ImageCanvas probe(1, 1);
    probe.SetFont(font);
    layout_.SetMetrics(probe.TextHeight("0") + 2, probe.TextWidth("0"));
    layout_.SetHeight(layout_.Height);
    layout_.LayoutColumns();
}

uint32_t TATable1::SetGeometry(std::string_view geometry, std::string_view order)
{
    SetListFont(font_);
    return layout_.SetGeometry(geometry, order);
}

void TATable1::SetCtl3D(bool on)
{
    layout_.SetCtl3D(on);
    Paint();
}

void TATable1::SetHScroll(bool on)
{
    layout_.SetHScroll(on);
    Paint();
}

// Unlike SetCtl3D and SetHScroll, this and SetTreeWidth do not repaint; the change shows at the
// next Paint.
void TATable1::SetTreeMode(bool on)
{
    layout_.SetTreeMode(on);
}

void TATable1::SetTreeWidth(int cells)
{
    layout_.SetTreeWidth(cells);
}

void TATable1::SetHOffset(int x)
{
    if (layout_.SetHOffset(x))
        Paint();
}

void TATable1::SetBounds(int x, int y, int width, int height)
{
    // Negative sizes become 0, and the widget takes the height the layout returns rather than the
    // one asked for.
    height = layout_.SetHeight(std::max(0, height));
    layout_.SetWidth(std::max(0, width));
    setGeometry(x, y, std::max(0, width), height);
    // A cursor on a row no longer placed goes back to 0, which shows no frame.
    if (cursorRow_ >= layout_.NextRow())
        cursorRow_ = 0;
}

void TATable1::SetWidth(int width)
{
    SetBounds(x(), y(), width, layout_.Height);
}

void TATable1::SetHeight(int height)
{
    SetBounds(x(), y(), layout_.Width, height);
    Paint();
}

int TATable1::NaturalWidth() const
{
    // Works on a copy with horizontal scrolling on, leaving the widget's layout untouched;
    // TotalWidth 300 with a 20-pixel tree gives 300 + 21 + 1 = 322.
    GridLayout natural = layout_;
    natural.SetHScroll(true);
    return natural.TotalWidth + (natural.TreeOn ? natural.TreeWidth + 1 : 0) + 1;
}

bool TATable1::Overflows() const
{
    return OverflowWidth() > 0;
}

int TATable1::OverflowWidth() const
{
    // Width left for columns after the tree and its divider: width 200, tree 20 and total 250 give
    // 250 - 179 = 71, and a negative result becomes 0.
    const int available = layout_.Width - (layout_.TreeOn ? layout_.TreeWidth + 1 : 0);
    return std::max(0, layout_.TotalWidth - available);
}

void TATable1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keep the arithmetic in step with a size set from outside; the control
    // is never resized from here.
    if (width() != layout_.Width)
        layout_.SetWidth(width());
    if (height() != layout_.Height)
        layout_.SetHeight(height());
}

// ------------------------------------------------------------------ Paint

const QImage& TATable1::Image()
{
    return canvasImage_;
}

void TATable1::SetIncrementalPaint(bool on)
{
    incremental_ = on;
}

void TATable1::SetCellImages(bool on)
{
    cellImages_ = on;
}

void TATable1::Paint()
{
    // At least 1x1, so the canvas always has an image to paint on.
    const int w = std::max(1, layout_.Width);
    const int h = std::max(1, layout_.Height);
    // Closes any painting still open on the canvas before the image may be replaced or its bits
    // read.
    canvas_.EndPaint();
    // The cursor and toggled frames as shown, before the lines change.
    QRegion dirty = OverlayRegion();
    if (canvasImage_.width() != w || canvasImage_.height() != h) {
        canvasImage_ = QImage(w, h, QImage::Format_RGB32);
        canvas_.SetDevice(&canvasImage_, 96);
        // A new image holds no earlier lines, so the shown frame is marked invalid and nothing can
        // be moved from it.
        shown_.valid = false;
    }
    // Taken before the canvas paints: an image shared with a copy becomes
    // the grid's own here, never while a painter works on it.
    imageBits_ = canvasImage_.bits();
    imageStride_ = canvasImage_.bytesPerLine();
    pixelColours_.clear(); // the palette may have changed
    canvas_.SetFont(font_);
    // Cleared after OverlayRegion has taken their rectangles, so the dropped frames are still
    // repainted.
    toggled_.clear();
    ++paints_;

    PlaceRows(w, h);
    GridRepaintPlan plan;
    if (incremental_)
        plan = PlanGridRepaint(shown_, next_, layout_.LineTop(0), layout_.RowHeight, 1, h - 2);
    lastPaint_ = PaintStats{plan.full, 0, 0};
    if (plan.full) {
        DrawBand(0, h, false);
        lastPaint_.drawnLines = next_.linesUsed;
    } else {
        MoveLines(plan);
        const int rh = layout_.RowHeight;
        // Runs of consecutive Draw lines become one band: actions Keep, Draw, Draw, Move give one
        // band from LineTop(1) to LineTop(2) + RowHeight, clamped to the image. l then jumps past
        // the run.
        for (int l = 0; l < plan.lineEnd; ++l) {
            if (plan.actions[static_cast<size_t>(l)] != GridRepaintPlan::Draw)
                continue;
            int end = l + 1;
            while (end < plan.lineEnd && plan.actions[static_cast<size_t>(end)] == GridRepaintPlan::Draw)
                ++end;
            const int top = std::max(0, layout_.LineTop(l));
            const int bottom = std::min(h, layout_.LineTop(end - 1) + rh);
            if (top < bottom) {
                DrawBand(top, bottom, true);
                dirty += QRect(0, top, w, bottom - top);
            }
            lastPaint_.drawnLines += end - l;
            l = end - 1;
        }
        for (int l = 0; l < plan.lineEnd; ++l)
            if (plan.actions[static_cast<size_t>(l)] == GridRepaintPlan::Move)
                dirty += QRect(0, layout_.LineTop(l), w, rh);
    }
    std::swap(shown_, next_);
    if (!CellText || cursorRow_ >= layout_.NextRow())
        cursorRow_ = 0;
    if (plan.full) {
        update();
    } else {
        // Adds the overlay at its new place; the old place was taken at the start.
        dirty += OverlayRegion();
        if (!dirty.isEmpty())
            update(dirty);
    }
}

void TATable1::PlaceRows(int width, int height)
{
    const std::array<Colour, GridFrame::kColours> colours = {
        ResolveColour(BackgroundColour),     ResolveColour(TextColour),
        ResolveColour(EmphasisColour),       ResolveColour(SysColour::ScrollBar),
        ResolveColour(SysColour::BtnShadow), ResolveColour(SysColour::BtnHighlight),
        ResolveColour(SysColour::BtnFace),   ResolveColour(SysColour::DarkShadow3D),
    };
    layout_.BeginLines();
    next_.Begin(layout_, font_, colours, width, height);
    // Row 0 is always the header, placed before any data row.
    PlaceRow(0, Header);
    layout_.SetNextRow(1);
    if (CellText) {
        std::string text;
        CellText(1, text);
        // Another row is placed while no more than VisibleLines lines are used, until the end
        // marker, and no row above kMaxCachedGridRows.
        while (layout_.LinesUsed() <= layout_.VisibleLines && text != kEndOfRows) {
            PlaceRow(layout_.NextRow(), text);
            layout_.SetNextRow(static_cast<uint8_t>(layout_.NextRow() + 1));
            if (layout_.NextRow() > kMaxCachedGridRows)
                break;
            text.clear();
            CellText(layout_.NextRow(), text);
        }
    }
    next_.FinishLines(layout_.LinesUsed());
}

void TATable1::PlaceRow(uint8_t r, std::string_view text)
{
    // The row's first byte is its status; an empty text has status 0.
    const uint8_t status = text.empty() ? 0 : static_cast<uint8_t>(text[0]);
    const int firstLine = layout_.LinesUsed();
    const bool placed = layout_.PlaceRow(r, status);
    // A row the layout does not place is still added, with zero lines, so frame rows stay indexed
    // by row number.
    next_.AddRow(text, firstLine, placed ? layout_.LinesUsed() - firstLine : 0);
}

void TATable1::DrawFrame(int w, int h)
{
    const Rect all{0, 0, w, h};
    // The 3D frame is sunken: shadow on top and left, highlight on right and bottom, over a
    // scroll-bar fill.
    if (layout_.Ctl3D) {
        FillPixels(all, SysColour::ScrollBar);
        LinePixels(0, h - 1, 0, 0, SysColour::BtnShadow);
        LinePixels(0, 0, w - 1, 0, SysColour::BtnShadow);
        LinePixels(w - 1, 0, w - 1, h - 1, SysColour::BtnHighlight);
        LinePixels(w - 1, h - 1, 0, h - 1, SysColour::BtnHighlight);
    } else {
        canvas_.SetPen(kBlack, 1);
        canvas_.SetBrush(SysColour::ScrollBar);
        canvas_.Rectangle(all);
    }
}

void TATable1::DrawBand(int top, int bottom, bool clip)
{
    const int w = canvasImage_.width();
    // band_ bounds every direct pixel fill, while the clip rect bounds what the canvas draws; only
    // partial bands set it.
    band_ = Rect{0, top, w, bottom}.Intersected(Rect{0, 0, w, canvasImage_.height()});
    if (clip)
        canvas_.SetClipRect(Rect{0, top, w, bottom});
    DrawFrame(w, canvasImage_.height());
    const int rh = layout_.RowHeight;
    // A marked row's inverted frame starts one pixel above its first line.
    auto marked = [](const GridFrame::Row& row) {
        return !row.text.empty() && (static_cast<uint8_t>(row.text[0]) & RowStatus::Marked) != 0;
    };
    bool anyMarked = false;
    for (int r = 0; r < next_.rowCount; ++r) {
        const GridFrame::Row& row = next_.rows[static_cast<size_t>(r)];
        const int rowTop = layout_.LineTop(row.firstLine);
        const int rowBottom = rowTop + row.lineCount * rh;
        // A marked row's inverted frame reaches one pixel above its top, so a row starting exactly
        // at the band's bottom is not drawn but still counts as marked.
        if (row.lineCount == 0 || rowTop - 1 >= bottom || rowBottom <= top)
            continue;
        if (rowTop < bottom)
            DrawRow(static_cast<uint8_t>(r), row.text, row.firstLine, row.firstLine + row.lineCount);
        anyMarked = anyMarked || (r > 0 && marked(row));
    }
    if (clip)
        canvas_.ResetClip();
    // The canvas must end its painting before a QPainter opens on the same image, since only one
    // painter may be active on a paint device.
    canvas_.EndPaint();
    if (!anyMarked)
        return;
    QPainter p(&canvasImage_);
    if (clip)
        p.setClipRect(QRect(0, top, w, bottom - top));
    // Every marked row is inverted, but the clip keeps the inversion to the band just redrawn, so
    // no pixel is inverted twice.
    for (int r = 1; r < next_.rowCount; ++r) {
        const GridFrame::Row& row = next_.rows[static_cast<size_t>(r)];
        if (row.lineCount > 0 && marked(row))
            InvertRow(p, static_cast<uint8_t>(r));
    }
}

void TATable1::MoveLines(const GridRepaintPlan& plan)
{
    const int rh = layout_.RowHeight;
    // Moving up, the lower lines are read before they are written over, and
    // the other way round moving down.
    const bool up = plan.shift > 0;
    for (int i = 0; i < plan.lineEnd; ++i) {
        const int l = up ? i : plan.lineEnd - 1 - i;
        if (plan.actions[static_cast<size_t>(l)] != GridRepaintPlan::Move)
            continue;
        int first = l;
        int last = l;
        auto moving = [&](int k) {
            return k >= 0 && k < plan.lineEnd &&
                   plan.actions[static_cast<size_t>(k)] == GridRepaintPlan::Move;
        };
        if (up)
            while (moving(last + 1))
                ++last;
        else
            while (moving(first - 1))
                --first;
        const int to = layout_.LineTop(first);
        const int from = layout_.LineTop(first + plan.shift);
        const int lines = last - first + 1;
        std::memmove(imageBits_ + to * imageStride_, imageBits_ + from * imageStride_,
                     static_cast<size_t>(lines * rh * imageStride_));
        lastPaint_.movedLines += lines;
        i += lines - 1;
    }
}

QRegion TATable1::OverlayRegion() const
{
    // Row 0 and unplaced rows give empty rectangles and add nothing.
    QRegion region;
    for (int r : toggled_)
        region += FrameRect(r);
    region += FrameRect(cursorRow_);
    return region;
}

void TATable1::DrawRow(uint8_t r, std::string_view text, int firstLine, int endLine)
{
    const uint8_t status = text.empty() ? 0 : static_cast<uint8_t>(text[0]);
    Colour back = BackgroundColour;
    Colour fore = TextColour;
    // Later flags win: with ShadedBackground and Pink both set, the background is pink and the
    // text dark.
    if (r == 0)
        back = SysColour::BtnFace;
    if (status & RowStatus::DarkText)
        fore = SysColour::DarkShadow3D;
    if (status & RowStatus::ShadedBackground) {
        back = SysColour::ScrollBar;
        fore = SysColour::DarkShadow3D;
    }
    if (status & RowStatus::Span)
        back = SysColour::ScrollBar;
    if (status & RowStatus::Pink)
        back = kPink;

    const int rh = layout_.RowHeight;
    // Cells start after the border (2 pixels in 3D, else 1) and the tree with its divider; 3D with
    // a 20-pixel tree gives 23.
    const int cellsLeft = (layout_.Ctl3D ? 2 : 1) + (layout_.TreeOn ? layout_.TreeWidth + 1 : 0);
    const int right = layout_.RowRight();
    const CellColours colours{fore, ResolveColour(fore), ResolveColour(back), cellsLeft};
    const int spanSlot = GridLayout::SpanSlotOf(status);
    for (int line = firstLine; line < endLine; ++line) {
        const GridLayout::Line& l = layout_.LineAt(line);
        const int top = layout_.LineTop(line);
        // Leaves the line's bottom pixel row for the separator drawn below.
        FillPixels(Rect{cellsLeft, top, right + 1, top + rh - 1}, back);
        const auto [first, end] = layout_.GroupSlots(l.group);
        int x = layout_.LineStartX();
        for (int k = first; k < end && x < right; ++k) {
            const GridLayout::Slot& slot = layout_.Slots()[static_cast<size_t>(k)];
            const int cellRight = x + slot.width;
            // From the span slot on, the rest of the text from that column's offset is drawn as
            // one cell up to the row's right edge. ColOffset counts from 1, and 0 means no offset.
            if (spanSlot >= 0 && k - first >= spanSlot) {
                const size_t offset = layout_.ColOffset[slot.col];
                if (offset > 0 && offset - 1 < text.size())
                    DrawCell(text.substr(offset - 1, kMaxSpanCharacters), -1, x, right, top, colours);
                break;
            }
            // Cells scrolled wholly left of the cell area are skipped; a divider is drawn only
            // when it falls within the row.
            if (cellRight > cellsLeft) {
                DrawCell(layout_.CellText(text, slot.col + 1), slot.col, x, std::min(cellRight, right), top,
                         colours);
                if (cellRight <= right)
                    LinePixels(cellRight, top, cellRight, top + rh - 1, r == 0 ? kGrey : kSilver);
            }
            x = cellRight + 1;
        }
        const bool lastOfRow = line + 1 == endLine;
        // A row's last line gets a grey bottom line, which for the header runs from x 0 across
        // border and tree.
        LinePixels(lastOfRow && r == 0 ? 0 : cellsLeft, top + rh - 1, right + 1, top + rh - 1,
                   lastOfRow ? kGrey : kSilver);
    }
    // The tree area is filled once for all of the row's lines; only data rows get symbols.
    if (layout_.TreeOn) {
        const int top = layout_.LineTop(firstLine);
        FillPixels(
            Rect{layout_.Ctl3D ? 2 : 1, top, layout_.TreeWidth + 1, top + (endLine - firstLine) * rh - 1},
            r == 0 ? SysColour::BtnFace : BackgroundColour);
        LinePixels(layout_.TreeWidth + 1, top, layout_.TreeWidth + 1, top + (endLine - firstLine) * rh,
                   kGrey);
        if (r > 0)
            DrawTreeSymbols(text, top);
    }
}

void TATable1::DrawCell(std::string_view cell, int col, int left, int right, int top,
                        const CellColours& colours)
{
    // Trailing blanks are dropped; a blank cell, or one two pixels wide or less, draws nothing.
    cell = TrimRightBlanks(cell);
    if (cell.empty() || right - left <= 2)
        return;
    Colour textColour = colours.fore;
    Colour textRgb = colours.foreRgb;
    std::string shown;
    // Emphasis applies only to real columns; span cells come with col -1.
    if (col >= 0 && GridLayout::IsEmphasised(cell)) {
        shown = KamToWin(layout_.ShownCell(cell, col));
        textColour = EmphasisColour;
        textRgb = ResolveColour(EmphasisColour);
    } else {
        shown = KamToWin(cell);
    }
    const Rect box{left + 1, top, right - 1, top + layout_.RowHeight - 1};
    // A cell on the row's background and wholly inside what may be drawn
    // looks the same wherever it lies.
    const CanvasState& state = canvas_.State();
    // left + 1 >= fillLeft keeps the box over the row fill, not the border or tree. The key holds
    // the resolved colours, box size and shown text, and the text origin is fixed relative to the
    // box, so equal keys give equal pixels.
    const bool reuse = cellImages_ && left + 1 >= colours.fillLeft && box.left >= 0 && box.top >= 0 &&
                       box.right <= canvasImage_.width() && box.bottom <= canvasImage_.height() &&
                       (!state.clipped || box.Intersected(state.clip) == box);
    if (reuse) {
        CellImages::MakeKey(cellKey_, fontTag_, textRgb, colours.backRgb, box.Width(), box.Height(), shown);
        if (const QImage* pixels = SharedCellImages().Find(cellKey_)) {
            PutPixels(*pixels, box.left, box.top);
            return;
        }
    }
    // A clear brush leaves the background laid by FillPixels in place.
    canvas_.SetBrushStyle(BrushStyle::Clear);
    canvas_.SetFontColour(textColour);
    canvas_.TextRect(box, left + 2, top + 1, shown);
    canvas_.SetBrushStyle(BrushStyle::Solid);
    // The pixels are read back from the image right after drawing, while the canvas is still open.
    if (reuse)
        SharedCellImages().Insert(cellKey_, TakePixels(box));
}

QRgb TATable1::PixelOf(Colour colour)
{
    for (const auto& [c, rgb] : pixelColours_)
        if (c == colour)
            return rgb;
    const QRgb rgb = ToQColor(colour).rgb();
    pixelColours_.emplace_back(colour, rgb);
    return rgb;
}

void TATable1::FillPixels(const Rect& r, Colour colour)
{
    // Rect right and bottom are exclusive; each RGB32 pixel is 4 bytes.
    const Rect area = r.Intersected(band_);
    if (area.IsEmpty())
        return;
    // wmemset stores wchar_t units, so this builds only where wchar_t is 32 bits.
    static_assert(sizeof(wchar_t) == sizeof(QRgb), "wmemset fills 32-bit pixels");
    const QRgb rgb = PixelOf(colour);
    const int width = area.Width();
    uchar* row = imageBits_ + area.top * imageStride_ + area.left * 4;
    if (width == 1) {
        // A cell divider: one pixel a row.
        for (int y = area.top; y < area.bottom; ++y, row += imageStride_)
            *reinterpret_cast<QRgb*>(row) = rgb;
        return;
    }
    // The C library fills 32-bit words several at a store; a call through
    // the painter costs more than a row of a list takes that way.
    for (int y = area.top; y < area.bottom; ++y, row += imageStride_)
        std::wmemset(reinterpret_cast<wchar_t*>(row), static_cast<wchar_t>(rgb), static_cast<size_t>(width));
}

void TATable1::LinePixels(int x0, int y0, int x1, int y1, Colour colour)
{
    // Both coordinates equal (a single point) or both different (a diagonal) go to the canvas.
    if ((x0 == x1) == (y0 == y1)) {
        // Not along one axis: the canvas draws it (clipped to the band
        // already when the band is not the whole image).
        canvas_.SetPen(colour, 1);
        canvas_.MoveTo(x0, y0);
        canvas_.LineTo(x1, y1);
        return;
    }
    // The end point is left out: a vertical line from y 10 to 15 fills rows 10 to 14.
    if (x0 == x1)
        FillPixels(Rect{x0, std::min(y0, y1), x0 + 1, std::max(y0, y1)}, colour);
    else
        FillPixels(Rect{std::min(x0, x1), y0, std::max(x0, x1), y0 + 1}, colour);
}

// The raster painter writes straight into the image's memory, so a cell's
// pixels may be copied in and out while the canvas paints.
void TATable1::PutPixels(const QImage& pixels, int x, int y)
{
    // No bounds checks: callers keep the rectangle inside the image, as DrawCell does before
    // reuse.
    const size_t bytes = static_cast<size_t>(pixels.width()) * 4;
    for (int row = 0; row < pixels.height(); ++row)
        std::memcpy(imageBits_ + (y + row) * imageStride_ + x * 4, pixels.constScanLine(row), bytes);
}

QImage TATable1::TakePixels(const Rect& box) const
{
    QImage pixels(box.Width(), box.Height(), QImage::Format_RGB32);
    const size_t bytes = static_cast<size_t>(box.Width()) * 4;
    for (int row = 0; row < box.Height(); ++row)
        std::memcpy(pixels.scanLine(row), imageBits_ + (box.top + row) * imageStride_ + box.left * 4, bytes);
    return pixels;
}

void TATable1::DrawTreeSymbols(std::string_view text, int top)
{
    // Symbols follow the first 0xFF byte after the status byte, one per tree column.
    const size_t marker = text.find('\xFF', 1);
    if (marker == std::string_view::npos)
        return;
    // With RowHeight 18, columns are 16 pixels apart and boxes 15 wide, so symbol k sits at x =
    // 16k + 2; drawing stops once a box would pass TreeWidth + 1.
    const int cell = std::max(1, layout_.RowHeight - 2);
    const int box = std::max(1, layout_.RowHeight - 3);
    for (size_t i = marker + 1; i < text.size(); ++i) {
        const char c = text[i];
        const int k = static_cast<int>(i - marker - 1);
        const int x = cell * k + 2;
        if (x + box > layout_.TreeWidth + 1)
            break;
        if (!IsTreeSymbol(c))
            continue;
        const bool lower = c >= 'a' && c <= 'z';
        const int y = top + 1;
        canvas_.SetPen(kGrey, 1);
        canvas_.SetBrush(lower ? SysColour::ScrollBar : BackgroundColour);
        canvas_.Rectangle(Rect{x, y, x + box, y + box});
        canvas_.SetPen(lower ? kSilver : kBlack, 1);
        const int mid = box / 2;
        switch (c) {
        case '+':
            canvas_.MoveTo(x + 2, y + mid);
            canvas_.LineTo(x + box - 2, y + mid);
            canvas_.MoveTo(x + mid, y + 2);
            canvas_.LineTo(x + mid, y + box - 2);
            break;
        case '-':
            canvas_.MoveTo(x + 2, y + mid);
            canvas_.LineTo(x + box - 2, y + mid);
            break;
        case '?':
            canvas_.SetBrushStyle(BrushStyle::Clear);
            canvas_.SetFontColour(kBlack);
            canvas_.TextRect(Rect{x + 1, y + 1, x + box - 1, y + box - 1}, x + 2, y, "?");
            canvas_.SetBrushStyle(BrushStyle::Solid);
            break;
        case 'Y':
        case 'y':
            canvas_.Polyline({{x + 2, y + mid}, {x + mid - 1, y + box - 3}, {x + box - 2, y + 2}});
            break;
        default: break;
        }
    }
}

QRect TATable1::FrameRect(int row) const
{
    // Row 0 and rows without lines have no frame.
    if (row <= 0)
        return {};
    const int first = layout_.FirstLineOf(static_cast<uint8_t>(row));
    const int count = layout_.LineCountOf(static_cast<uint8_t>(row));
    if (first < 0 || count == 0)
        return {};
    const int x0 = layout_.RowLeft();
    const int x1 = std::min(layout_.RowRight(), layout_.Width - 1);
    const int top = layout_.LineTop(first);
    // The frame starts one pixel left of and above the row, and its right edge stays within the
    // widget; QRect from two points includes both corners.
    return QRect(QPoint(x0 - 1, top - 1), QPoint(x1, top + count * layout_.RowHeight - 1));
}

QRect TATable1::RowRect(int row) const
{
    return FrameRect(row);
}

void TATable1::InvertRow(QPainter& p, uint8_t r)
{
    const QRect rect = FrameRect(r);
    if (rect.isEmpty())
        return;
    // With BtnFace as source, pixels equal to BtnFace turn white; the composition mode is reset
    // for later drawing with the same painter.
    p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    p.fillRect(rect, ToQColor(SysColour::BtnFace));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TATable1::SetCursor(int row)
{
    const int next = layout_.NextRow();
    // Rows outside 1 to NextRow - 1 become 0, which shows no cursor.
    const int r = (row > 0 && row < next) ? row : 0;
    if (r == cursorRow_)
        return;
    // Only the old and new frames are updated; the image itself is not touched.
    QRegion changed = FrameRect(cursorRow_);
    cursorRow_ = r;
    changed += FrameRect(cursorRow_);
    update(changed);
}

void TATable1::ToggleRowFrame(int row)
{
    if (FrameRect(row).isEmpty())
        return;
    // Toggling a row twice removes it; the list is emptied on every Paint.
    auto it = std::find(toggled_.begin(), toggled_.end(), row);
    if (it != toggled_.end())
        toggled_.erase(it);
    else
        toggled_.push_back(row);
    update(FrameRect(row));
}

void TATable1::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    if (canvasImage_.isNull()) {
        p.fillRect(rect(), ToQColor(SysColour::ScrollBar));
        return;
    }
    // Only the exposed part of the image is copied; the overlays are drawn on top each time.
    const QRect shown = event->rect() & canvasImage_.rect();
    p.drawImage(shown.topLeft(), canvasImage_, shown);
    for (int r : toggled_)
        InvertRow(p, static_cast<uint8_t>(r));
    const QRect cursor = FrameRect(cursorRow_);
    if (!cursor.isEmpty())
        InvertCursorFrame(p, cursor);
}

void InvertCursorFrame(QPainter& p, const QRect& frame)
{
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    // A frame too small for two rings keeps the shape the pen gives it.
    if (frame.width() < 5 || frame.height() < 5) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        // drawRect with a 1-pixel pen covers one pixel more right and down, hence the -1
        // adjustments.
        p.drawRect(frame.adjusted(0, 0, -1, -1));
        p.drawRect(frame.adjusted(1, 1, -2, -2));
        return;
    }
    // Two one-pixel rings as thin fills: the raster fills them span by span,
    // where a pen's outline in a raster operation goes through the stroker,
    // which cost a wide row's frame more than the rest of the paint.
    for (const QRect& r : {frame, frame.adjusted(1, 1, -1, -1)}) {
        // The sides leave out the corner pixels the top and bottom strips already cover, since
        // inverting a pixel twice would undo it.
        p.fillRect(QRect(r.left(), r.top(), r.width(), 1), Qt::black);
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), Qt::black);
        p.fillRect(QRect(r.left(), r.top() + 1, 1, r.height() - 2), Qt::black);
        p.fillRect(QRect(r.right(), r.top() + 1, 1, r.height() - 2), Qt::black);
    }
}

// ------------------------------------------------------------------ Print

void TATable1::PrintRow(Canvas& canvas, std::string_view text, int& y) const
{
    // The row's status selects which column groups print; each matching group prints one line of
    // its columns in print-slot order.
    const uint8_t selector = GridLayout::SelectorOf(text.empty() ? 0 : static_cast<uint8_t>(text[0]));
    const auto& printSlots = layout_.PrintSlots();
    const int half = layout_.PrintCharWidth / 2;
    for (int g = 0; g <= layout_.GroupCount; ++g) {
        if (layout_.GroupSel[static_cast<size_t>(g)] != selector)
            continue;
        const auto [first, end] = layout_.GroupColumns(g);
        int x = 0;
        for (const GridLayout::Slot& s : printSlots) {
            if (s.col < first || s.col >= end)
                continue;
            const std::string_view cell = TrimRightBlanks(layout_.CellText(text, s.col + 1));
            // Text stops half a character before the slot's right edge and never passes the print
            // width.
            const int right = std::min(x + s.width - half, layout_.PrintWidth);
            if (!cell.empty() && right > x) {
                const bool emphasised = GridLayout::IsEmphasised(cell);
                canvas.SetBold(emphasised);
                canvas.SetBrushStyle(BrushStyle::Clear);
                canvas.TextRect(Rect{x, y + 1, right, y + layout_.PrintRowHeight + 1}, x, y + 1,
                                KamToWin(layout_.ShownCell(cell, s.col)));
                canvas.SetBold(false);
            }
            x += s.width + 1;
        }
        y += layout_.PrintRowHeight + 1;
    }
}

void TATable1::mousePressEvent(QMouseEvent* event)
{
    emit mousePressed(event);
}

void TATable1::mouseReleaseEvent(QMouseEvent* event)
{
    emit mouseReleased(event);
}

void TATable1::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click is passed on as another press.
    emit mousePressed(event);
}

void TATable1::mouseMoveEvent(QMouseEvent* event)
{
    emit mouseMoved(event);
}

void ApplyListSettings(TATable1& grid, const ConfigValues& settings)
{
    // SetCtl3D paints before the colours are set, so they take effect at the next Paint.
    grid.SetListFont(CanvasFontOfSetting(settings.ListFont));
    grid.SetCtl3D(true);
    grid.BackgroundColour = ColourOfQColor(ProgramColour(settings.ColourTable, ColourIndex::FieldBackground));
    grid.TextColour = ColourOfQColor(ProgramColour(settings.ColourTable, ColourIndex::Text));
    grid.EmphasisColour = ColourOfQColor(ProgramColour(settings.ColourTable, ColourIndex::Highlight));
}
