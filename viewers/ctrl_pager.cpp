/*
 * Scrolls, paints and prints a measured control text view. The position is a line counted from 1
 * and a row within that line counted from 0. SetGeometry gives the text and bar rectangles. Show
 * lays the text out, and Measure wraps it to the width inside the margins, finds lastPage_ (the
 * first line of the last full page) and clamps the position. Scrolling down, ending and dragging
 * stop at lastPage_ row 0, and each move reports whether the position changed so the caller can
 * repaint. PaintText copies, shifts or redraws a cached picture of the text area, depending on
 * whether its key and line placements still match. Print swaps the paper's canvas and font into
 * the view, then restores them and remeasures.
 */
#include "viewers/ctrl_pager.h"

#include <algorithm>
#include <cstring>

#include "datastore/kamenici.h"
#include "datastore/text_table.h"
#include "frame/message_box.h"
#include "frame/pages/page.h"
#include "frame/windows/data_form.h"
#include "platform/gui/print_job.h"

// ---------------------------------------------------------------- geometry

void CtrlTextPager::SetGeometry(const Rect& text, const Rect& bar, int margin)
{
    // Only stores the rectangles. lastPage_ and the thumb follow a new size only after Measure or
    // Show runs again.
    text_ = text;
    bar_ = bar;
    margin_ = margin;
}

int CtrlTextPager::Show()
{
    const int r = LayoutCtrlText(view);
    line_ = 1;
    row_ = 0;
    dragging_ = false;
    Measure();
    return r;
}

int32_t CtrlTextPager::Measure()
{
    // Width inside both margins, at least 1: width 10 with margin 8 gives 1, so a too-narrow rect
    // still measures.
    const int32_t width = std::max(text_.Width() - 2 * margin_, 1);
    const int32_t h = MeasureCtrlText(view, width);
    // FindLastPage needs the heights just measured. SetPosition then clamps the old position,
    // because a new width can change how many rows each line wraps to.
    FindLastPage();
    SetPosition(line_, row_);
    return h;
}

int CtrlTextPager::RowsOf(int line) const
{
    // Outside 1..lineCount, or for a line recorded with zero rows, a line counts as one row, so
    // row 0 always exists.
    if (line < 1 || line > view.lineCount)
        return 1;
    return std::max<int>(view.lines[static_cast<size_t>(line - 1)].rows, 1);
}

int CtrlTextPager::PixelsPerRow(int line) const
{
    if (line < 1 || line > view.lineCount)
        return 1;
    const CtrlLineRecord& r = view.lines[static_cast<size_t>(line - 1)];
    // Average pixels per row: height 50 over 3 rows gives 16. It is at least 1, so ScrollPixels
    // always makes progress.
    return std::max<int>(r.height / std::max<int>(r.rows, 1), 1);
}

void CtrlTextPager::FindLastPage()
{
    // Room is the text height less both margins, in 64 bits.
    const int64_t room = int64_t(text_.Height()) - 2 * margin_;
    int64_t sum = 0;
    int first = view.lineCount + 1;
    // Sums whole line heights from the end upward, and the last line that still fits starts the
    // last page. With room 100 and heights 30, 40, 50, the sums are 50 (first 3) and 90 (first 2),
    // then 120 breaks, so lastPage_ is 2.
    for (int l = view.lineCount; l >= 1; --l) {
        sum += view.lines[static_cast<size_t>(l - 1)].height;
        if (sum > room)
            break;
        first = l;
    }
    // If even the last line is taller than the room, first stays lineCount + 1 and clamps to
    // lineCount. An empty view gives 1.
    lastPage_ = std::clamp(first, 1, std::max(view.lineCount, 1));
}

void CtrlTextPager::SetPosition(int line, int row)
{
    // Clamps only to the line count and that line's rows, not to lastPage_.
    line_ = std::clamp(line, 1, std::max(view.lineCount, 1));
    row_ = std::clamp(row, 0, RowsOf(line_) - 1);
}

int64_t CtrlTextPager::RowsAbove() const
{
    int64_t n = 0;
    // Every earlier line counts at least one row, and row_ is added for the current line.
    // ThumbGeometry uses this as the thumb's offset in TotalRows units.
    for (int l = 1; l < line_ && l <= view.lineCount; ++l)
        n += std::max<int>(view.lines[static_cast<size_t>(l - 1)].rows, 1);
    return n + row_;
}

// --------------------------------------------------------------- scrolling

namespace {

// One row down (false at the end), or up (false at line 1, row 0).
bool StepDown(int& line, int& row, int rows, int lineCount)
{
    // Moves to the next row within the line while rows remain, then to row 0 of the next line.
    if (row + 1 < rows) {
        ++row;
        return true;
    }
    if (line < lineCount) {
        ++line;
        row = 0;
        return true;
    }
    return false;
}

} // namespace

bool CtrlTextPager::ScrollRows(int rows)
{
    const int oldLine = line_;
    const int oldRow = row_;
    if (rows > 0) {
        // OnLastPage is checked before each step, so scrolling down stops once the last page is
        // reached.
        for (int i = 0; i < rows && !OnLastPage(); ++i)
            if (!StepDown(line_, row_, RowsOf(line_), view.lineCount))
                break;
        // If the steps left the position past lastPage_ row 0, it is set back to that point.
        if (line_ > lastPage_ || (line_ == lastPage_ && row_ > 0)) {
            line_ = lastPage_;
            row_ = 0;
        }
    } else {
        for (int i = 0; i < -rows; ++i) {
            if (row_ > 0) {
                --row_;
            } else if (line_ > 1) {
                --line_;
                row_ = RowsOf(line_) - 1;
            } else {
                break;
            }
        }
    }
    // True only if the position changed, so a scroll at either end reports no move.
    return line_ != oldLine || row_ != oldRow;
}

bool CtrlTextPager::ScrollPixels(int pixels)
{
    const int oldLine = line_;
    const int oldRow = row_;
    // Takes the magnitude in 64 bits, so negating the lowest int cannot overflow.
    int64_t left = pixels > 0 ? pixels : -int64_t(pixels);
    while (left > 0) {
        // Each one-row step subtracts the row height of the line it started from, so pixels are
        // rounded up to whole rows. 100 pixels over 16-pixel rows take 7 steps (112 pixels).
        const int ppr = PixelsPerRow(line_);
        if (!ScrollRows(pixels > 0 ? 1 : -1))
            break;
        left -= ppr;
    }
    return line_ != oldLine || row_ != oldRow;
}

bool CtrlTextPager::GoHome()
{
    // Returns false when already at the top, so no repaint is asked for.
    if (line_ == 1 && row_ == 0)
        return false;
    line_ = 1;
    row_ = 0;
    return true;
}

bool CtrlTextPager::GoEnd()
{
    // The end is lastPage_ row 0, the same place where scrolling down stops.
    if (line_ == lastPage_ && row_ == 0)
        return false;
    line_ = lastPage_;
    row_ = 0;
    return true;
}

// --------------------------------------------------------------- scroll bar

CtrlTextPager::Thumb CtrlTextPager::ThumbGeometry() const
{
    Thumb t;
    // Arrow buttons are square, as tall as the bar is wide. The track is the bar height less both
    // arrows and two pixels of gap at each end.
    t.arrow = bar_.Width();
    t.track = bar_.Height() - 2 * t.arrow - 4;
    const int64_t total = TotalRows();
    // When everything fits, there are no rows or there is no track, t is returned with shown
    // false.
    if (FitsOnePage() || total <= 0 || t.track <= 0)
        return t;
    t.shown = true;
    // The thumb height is rowsPerPage_ as a share of the track, at least one arrow tall. 20 rows
    // per page of 200 on a 150-pixel track gives 15, raised to the arrow width if that is larger.
    t.height = static_cast<int>(std::clamp<int64_t>(int64_t(std::max(rowsPerPage_, 0)) * t.track / total,
                                                    t.arrow, std::max(t.track, t.arrow)));
    const int bottomTop = bar_.bottom - t.arrow - 2 - t.height;
    // The top follows RowsAbove in proportion. With bar top 0, arrow 16 and track 150, 50 of 200
    // rows above gives 0 + 16 + 37 + 2 = 55.
    int top = static_cast<int>(bar_.top + t.arrow + int64_t(t.track) * RowsAbove() / total + 2);
    // On the last page the thumb sits at its lowest place, whatever the proportion gives.
    if (OnLastPage())
        top = bottomTop;
    // Clamped to the track. The max keeps the range valid when the thumb is taller than the track.
    t.top = std::clamp(top, bar_.top + t.arrow + 2, std::max(bottomTop, bar_.top + t.arrow + 2));
    return t;
}

bool CtrlTextPager::BeginDrag(Point p)
{
    const Thumb t = ThumbGeometry();
    // A drag starts only on a shown thumb: x within the bar and y within the thumb, with the right
    // and bottom edges excluded.
    if (!t.shown || p.x < bar_.left || p.x >= bar_.right || p.y < t.top || p.y >= t.top + t.height)
        return false;
    dragging_ = true;
    // The starting pointer y and thumb top are kept, so DragTo moves the thumb by the pointer's
    // total travel from the start.
    dragStartY_ = p.y;
    dragThumbTop_ = t.top;
    dragLastY_ = p.y;
    return true;
}

void CtrlTextPager::SetRowPosition(int64_t target)
{
    int line = 1;
    while (line < view.lineCount && target >= RowsOf(line)) {
        target -= RowsOf(line);
        ++line;
    }
    // Any rows left past the last line are clamped to its last row.
    int row = static_cast<int>(std::clamp<int64_t>(target, 0, RowsOf(line) - 1));
    // As when scrolling, a position past lastPage_ row 0 is pulled back to it.
    if (line > lastPage_ || (line == lastPage_ && row > 0)) {
        line = lastPage_;
        row = 0;
    }
    line_ = std::max(line, 1);
    row_ = row;
}

bool CtrlTextPager::DragTo(int y)
{
    // Pointer moves under two pixels are ignored, and dragLastY_ keeps the last y that was acted
    // on.
    if (!dragging_ || std::abs(y - dragLastY_) < 2)
        return false;
    dragLastY_ = y;
    const Thumb t = ThumbGeometry();
    // If the thumb is no longer shown, for example because the text now fits one page, the drag
    // ends.
    if (!t.shown || t.track <= 0) {
        dragging_ = false;
        return false;
    }
    const int minTop = bar_.top + t.arrow + 2;
    const int maxTop = std::max(minTop, bar_.bottom - t.arrow - 2 - t.height);
    // The new top is the start top plus the pointer's travel, clamped to the track.
    const int top = std::clamp(dragThumbTop_ + (y - dragStartY_), minTop, maxTop);
    // The thumb is shorter than the share of a page, so its lowest place
    // would stop short of the end: there it shows the last page.
    if (top >= maxTop) {
        line_ = lastPage_;
        row_ = 0;
        return true;
    }
    // The thumb's offset in the track maps linearly back to a row: offset 37 on a 150-pixel track
    // of 200 rows gives row 49.
    SetRowPosition(int64_t(top - minTop) * TotalRows() / t.track);
    return true;
}

CtrlTextPager::EventResult CtrlTextPager::HandleScrollEvent(int32_t code, Point mouse, uint8_t mouseButtons,
                                                            bool onBar, int pageStep)
{
    // One event becomes at most one move. Any code not listed returns NotScrolling, so the caller
    // can handle it.
    bool moved = false;
    switch (code) {
    // The wheel moves three rows; the arrow keys move one.
    case PageEvent::WheelUp: moved = ScrollRows(-3); break;
    case PageEvent::WheelDown: moved = ScrollRows(3); break;
    // Page keys move by pageStep pixels, so a page covers the same screen distance whatever the
    // row heights.
    case PageKey::PageUp: moved = ScrollPixels(-pageStep); break;
    case PageKey::PageDown: moved = ScrollPixels(pageStep); break;
    case PageKey::End: moved = GoEnd(); break;
    case PageKey::Home: moved = GoHome(); break;
    case PageKey::Up: moved = ScrollRows(-1); break;
    case PageKey::Down: moved = ScrollRows(1); break;
    case PageEvent::ButtonChange:
        // Bit 0 of mouseButtons is the button checked. Pressed on the bar, it starts a drag;
        // released during a drag, it ends the drag, which counts as a move so the bar repaints.
        if (onBar && (mouseButtons & 1) != 0) {
            moved = BeginDrag(mouse);
        } else if ((mouseButtons & 1) == 0 && dragging_) {
            EndDrag();
            moved = true;
        }
        break;
    default: return EventResult::NotScrolling;
    }
    return moved ? EventResult::Moved : EventResult::Stayed;
}

// ----------------------------------------------------------------- painting

bool CtrlTextPager::PictureKey::operator==(const PictureKey& o) const
{
    // Every input of the drawing takes part, including the canvas's antialias state and the view's
    // generation. The picture is reused only when all of them match.
    return canvas == o.canvas && generation == o.generation && text == o.text && textSize == o.textSize &&
           area == o.area && margin == o.margin && font == o.font && colours == o.colours &&
           searchTerms == o.searchTerms && styles == o.styles && styleMap == o.styleMap &&
           mapMode == o.mapMode && antialias == o.antialias;
}

CtrlTextPager::PictureKey CtrlTextPager::KeyOf(const Canvas& canvas) const
{
    // The text is keyed by its data pointer and size, not by its contents.
    return {&canvas,
            view.generation,
            view.text.data(),
            view.text.size(),
            text_,
            margin_,
            view.font,
            view.colours,
            view.searchTerms,
            view.styles,
            view.styleMap,
            view.mapMode,
            canvas.State().antialias};
}

void CtrlTextPager::SetPictureCache(bool on)
{
    pictureCache_ = on;
    // Any switch drops the kept picture, so the next paint draws the whole area.
    pictureValid_ = false;
}

std::vector<CtrlTextPager::Placed> CtrlTextPager::PlaceLines()
{
    // Places lines from the current position by their measured heights, without drawing.
    // MovePicture compares these placements with the old ones.
    std::vector<Placed> placed;
    const int bottom = text_.bottom - margin_;
    int top = text_.top + margin_;
    // PaintText reaches this only with lineCount above 0, so the clamp range is valid.
    const int first = std::clamp(line_, 1, view.lineCount);
    for (int l = first; l <= view.lineCount && top < bottom; ++l) {
        const int fromRow = l == first ? row_ : 0;
        int height = view.lines[static_cast<size_t>(l - 1)].height;
        if (fromRow > 0) {
            // The line's rest: what its measure gives from that row on.
            auto known = std::find_if(picturePlaced_.begin(), picturePlaced_.end(),
                                      [&](const Placed& p) { return p.line == l && p.fromRow == fromRow; });
            // A partial first line reuses its height from the last whole draw if that draw started
            // at the same row. Otherwise MeasureOnly mode moves r.top down by the height the rest
            // would take.
            if (known != picturePlaced_.end()) {
                height = known->bottom - known->top;
            } else {
                CtrlPaintRequest req{l, CtrlPaintMode::MeasureOnly, fromRow};
                Rect r{text_.left + margin_, top, text_.right - margin_, bottom};
                PaintCtrlText(view, req, {}, r);
                height = r.top - top;
            }
        }
        placed.push_back({l, fromRow, top, top + height});
        top += height;
    }
    return placed;
}

void CtrlTextPager::DrawWhole(Canvas& canvas)
{
    // Clears the text area, then draws lines from the current position until the rect inside the
    // margins is used up. Each PaintCtrlText call moves r.top past the line it drew.
    canvas.SetBrush(view.colours.background, BrushStyle::Solid);
    canvas.FillRect(text_);
    // Rebuilt with where each line was actually drawn, for PlaceLines and MovePicture to reuse.
    picturePlaced_.clear();
    if (view.lineCount <= 0)
        return;
    canvas.SetClipRect(text_);
    Rect r{text_.left + margin_, text_.top + margin_, text_.right - margin_, text_.bottom - margin_};
    const int first = std::clamp(line_, 1, view.lineCount);
    // Stays true only if every whole line drew exactly its measured height. Otherwise MovePicture
    // refuses to shift the picture.
    pictureMeasured_ = true;
    for (int l = first; l <= view.lineCount && r.top < r.bottom; ++l) {
        const int top = r.top;
        const int fromRow = l == first ? row_ : 0;
        CtrlPaintRequest req{l, fromRow, 0};
        PaintCtrlText(view, req, {}, r);
        picturePlaced_.push_back({l, fromRow, top, r.top});
        // A move places lines by their measured heights: they must be the drawn ones.
        if (fromRow == 0 && r.top - top != view.lines[static_cast<size_t>(l - 1)].height)
            pictureMeasured_ = false;
    }
    canvas.ResetClip();
}

namespace {

// How far a line's drawing may reach beyond its top and bottom: a boxed
// paragraph's frame, a table row's rules two pixels up, a superscript's
// rise and a subscript's fall, in a heading's taller rows.
int LineOverhang(const CtrlTextView& view)
{
    // lineHeight 16 and unit 8 give 22 + 4 + 4 = 30 pixels.
    return (view.lineHeight * 11) / 8 + view.unit / 2 + 4;
}

} // namespace

void CtrlTextPager::DrawBand(Canvas& canvas, const std::vector<Placed>& placed, int top, int bottom)
{
    // The band is cut to the text area. An empty band draws nothing and adds nothing to drawnRows.
    top = std::max(top, text_.top);
    bottom = std::min(bottom, text_.bottom);
    if (top >= bottom)
        return;
    const Rect band{text_.left, top, text_.right, bottom};
    canvas.SetBrush(view.colours.background, BrushStyle::Solid);
    canvas.FillRect(band);
    canvas.SetClipRect(band);
    const int reach = LineOverhang(view);
    for (const Placed& p : placed) {
        // A line is skipped only when even its overhang cannot reach the band. Each drawn line
        // starts at its placed top and is clipped to the band.
        if (p.bottom + reach <= top || p.top - reach >= bottom)
            continue;
        Rect r{text_.left + margin_, p.top, text_.right - margin_, text_.bottom - margin_};
        CtrlPaintRequest req{p.line, p.fromRow, 0};
        PaintCtrlText(view, req, {}, r);
    }
    canvas.ResetClip();
    // drawnRows adds up the pixel rows redrawn during this paint.
    lastPaint_.drawnRows += bottom - top;
}

void CtrlTextPager::KeepRows(ImageCanvas& canvas, int top, int bottom)
{
    const QImage& shown = canvas.Image();
    // Copies rows top..bottom, counted from the text top, of the canvas image into picture_. The
    // copy is given up if the image cuts the area off or is not 32-bit RGB, since rows are copied
    // at 4 bytes a pixel.
    const QRect area = QRect(text_.left, text_.top, text_.Width(), text_.Height()) & shown.rect();
    if (area.width() != text_.Width() || area.height() != text_.Height() ||
        shown.format() != QImage::Format_RGB32) {
        pictureValid_ = false;
        return;
    }
    // picture_ is recreated only when its size changes. Rows outside top..bottom keep what it
    // already held.
    if (picture_.size() != area.size())
        picture_ = QImage(area.size(), QImage::Format_RGB32);
    const size_t bytes = static_cast<size_t>(area.width()) * 4;
    for (int y = std::max(top, 0); y < std::min(bottom, area.height()); ++y)
        std::memcpy(picture_.scanLine(y), shown.constScanLine(area.top() + y) + area.left() * 4, bytes);
}

CtrlTextPager::RowGeometry CtrlTextPager::RowGeometryOf(int line) const
{
    const CtrlLineRecord& rec = view.lines[static_cast<size_t>(line - 1)];
    // Table rows get the default geometry.
    if (CtrlLineKind::IsTableRow(rec.kind))
        return {};
    // The low four bits of the line kind select the paragraph style.
    const ParagraphStyle& style = view.styles[rec.kind & 0x0F];
    if (style.type == 4)
        return {}; // a box's frame follows where the drawing starts
    const int type = style.type;
    // Types 1 to 3 scale the row height by (8 + type) / 8: lineHeight 16 and type 2 give 20. The
    // space above is in sixteenths of a line height.
    const int rowHeight = type >= 1 && type <= 3 ? (view.lineHeight * (8 + type)) >> 3 : view.lineHeight;
    return {true, rowHeight, style.above * view.lineHeight / 16};
}

bool CtrlTextPager::MovePicture(Canvas& canvas, ImageCanvas& image)
{
    // Shifting relies on measured heights matching the drawn ones; without that nothing is moved.
    if (!pictureMeasured_)
        return false;
    const std::vector<Placed> next = PlaceLines();
    // Per line of the new picture: whether the old one shows it too, by how
    // much it moved and from where down its pixels are the old ones.  A
    // paragraph of plain rows is the same drawing from whatever row it
    // starts; other lines must start alike.
    struct Match {
        bool found = false;
        int shift = 0; // old y - new y
        int commonTop = 0;
    };
    // Each new line is matched with the first old placement of the same line, and the loop breaks
    // after it whether or not it matched.
    std::vector<Match> matches(next.size());
    for (size_t i = 0; i < next.size(); ++i) {
        const Placed& n = next[i];
        for (const Placed& o : picturePlaced_) {
            if (o.line != n.line)
                continue;
            if (o.fromRow == n.fromRow && o.bottom - o.top == n.bottom - n.top) {
                matches[i] = {true, o.top - n.top, n.top};
            } else if (const RowGeometry g = RowGeometryOf(n.line); g.plain) {
                // Row k lies at top + above + (k - fromRow) * rowHeight in both.
                const int shift = (o.top - o.fromRow * g.rowHeight) - (n.top - n.fromRow * g.rowHeight);
                // With rowHeight 16, old top 100 from row 2 and new top 52 from row 0, the shift
                // is 68 - 52 = 16 and the common rows begin at row 2.
                const int firstCommon = std::max(o.fromRow, n.fromRow);
                matches[i] = {true, shift, n.top + g.above + (firstCommon - n.fromRow) * g.rowHeight};
            }
            break;
        }
    }
    // The longest run of lines moved by one shift, wholly the old ones but
    // for the first one's head.
    size_t best = 0;
    size_t bestEnd = 0;
    int bestPixels = 0;
    // A run is a series of matched lines with one non-zero shift, where every line after the first
    // matches from its very top. The run covering the most pixels from its first common row wins.
    for (size_t i = 0; i < next.size();) {
        if (!matches[i].found || matches[i].shift == 0) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < next.size() && matches[end].found && matches[end].shift == matches[i].shift &&
               matches[end].commonTop == next[end].top)
            ++end;
        const int pixels = next[end - 1].bottom - matches[i].commonTop;
        if (pixels > bestPixels) {
            best = i;
            bestEnd = end;
            bestPixels = pixels;
        }
        i = end;
    }
    // With no such run the caller draws the whole area.
    if (bestPixels <= 0)
        return false;
    const int shift = matches[best].shift;
    // The pixel rows it can bring along: away from what is drawn anew by
    // what a line may draw beyond itself, and inside the old picture.
    const int reach = LineOverhang(view);
    // The kept rows stay one overhang inside the run at each end, so rows that a redrawn line may
    // draw into are drawn anew. Both source and destination stay within the text area: a shift of
    // 16 limits keepBottom to text_.bottom - 16.
    const int keepTop = std::max({matches[best].commonTop + reach, text_.top, text_.top - shift});
    const int keepBottom = std::min({next[bestEnd - 1].bottom - reach, text_.bottom, text_.bottom - shift});
    if (keepTop >= keepBottom)
        return false;
    // Move the kept rows within the picture, show them, draw the rest.
    const int rows = keepBottom - keepTop;
    const qsizetype stride = picture_.bytesPerLine();
    // memmove, because the source and destination rows overlap within picture_.
    std::memmove(picture_.scanLine(keepTop - text_.top), picture_.constScanLine(keepTop + shift - text_.top),
                 static_cast<size_t>(rows) * static_cast<size_t>(stride));
    // drawnRows starts at 0, and DrawBand adds the redrawn bands to it.
    lastPaint_ = {PaintKind::Moved, 0};
    canvas.DrawImage({text_.left, keepTop, text_.right, keepBottom}, picture_,
                     {0, keepTop - text_.top, text_.Width(), keepBottom - text_.top});
    DrawBand(canvas, next, text_.top, keepTop);
    DrawBand(canvas, next, keepBottom, text_.bottom);
    // Only the redrawn bands are copied back from the canvas image, since the moved rows in
    // picture_ already hold them.
    KeepRows(image, 0, keepTop - text_.top);
    KeepRows(image, keepBottom - text_.top, text_.Height());
    picturePlaced_ = next;
    return true;
}

void CtrlTextPager::PaintText(Canvas& canvas)
{
    view.canvas = &canvas;
    // The picture is kept only on an image canvas with caching on. Any other canvas draws the
    // whole area each time and drops the picture.
    auto* image = pictureCache_ ? dynamic_cast<ImageCanvas*>(&canvas) : nullptr;
    if (image == nullptr || view.lineCount <= 0 || text_.IsEmpty()) {
        pictureValid_ = false;
        lastPaint_ = {PaintKind::Whole, text_.Height()};
        DrawWhole(canvas);
        return;
    }
    PictureKey key = KeyOf(canvas);
    // With the same key, an unchanged position copies the picture and a changed one tries to shift
    // it. A changed key or a failed shift draws everything and takes a new picture.
    if (pictureValid_ && key == pictureKey_) {
        if (line_ == pictureLine_ && row_ == pictureRow_) {
            lastPaint_ = {PaintKind::Copied, 0};
            canvas.DrawImage(text_, picture_, {0, 0, text_.Width(), text_.Height()});
            return;
        }
        if (MovePicture(canvas, *image)) {
            pictureLine_ = line_;
            pictureRow_ = row_;
            return;
        }
    }
    lastPaint_ = {PaintKind::Whole, text_.Height()};
    DrawWhole(canvas);
    pictureValid_ = true;
    pictureKey_ = std::move(key);
    pictureLine_ = line_;
    pictureRow_ = row_;
    // KeepRows can still mark the picture invalid if the image cannot be copied.
    KeepRows(*image, 0, text_.Height());
}

void CtrlTextPager::PaintScrollBar(Canvas& canvas) const
{
    canvas.SetPen(SysColour::ScrollBar, 0);
    canvas.SetBrush(SysColour::ScrollBar, BrushStyle::Solid);
    canvas.FillRect(bar_);
    const int s = bar_.Width();
    // The bar background is filled even when the bar is too thin for arrows.
    if (s <= 0 || bar_.IsEmpty())
        return;
    // The arrows are greyed when all the text fits on one page.
    const Colour arrow = FitsOnePage() ? SysColour::GrayText : SysColour::BtnText;
    const Rect up{bar_.left, bar_.top, bar_.right, bar_.top + s};
    const Rect down{bar_.left, bar_.bottom - s, bar_.right, bar_.bottom};
    DrawScrollBarPart(canvas, up);
    DrawScrollBarArrow(canvas, up, s, true, arrow);
    DrawScrollBarPart(canvas, down);
    DrawScrollBarArrow(canvas, down, s, false, arrow);
    const Thumb t = ThumbGeometry();
    if (t.shown)
        DrawScrollBarPart(canvas, {bar_.left, t.top, bar_.right, t.top + t.height});
}

bool CtrlTextPager::HitTest(Point p, int& line, int& offset)
{
    // Needs a canvas set by an earlier paint and a point strictly inside the text area.
    if (view.lineCount <= 0 || view.canvas == nullptr || !text_.ContainsStrictly(p))
        return false;
    Rect r{text_.left + margin_, text_.top + margin_, text_.right - margin_, text_.bottom - margin_};
    const int first = std::clamp(line_, 1, view.lineCount);
    // Runs HitTest mode line by line from the current position. The first line whose bottom (r.top
    // after the call) passes the point holds it, and the offset comes back in req.mode.
    for (int l = first; l <= view.lineCount && r.top < text_.bottom; ++l) {
        CtrlPaintRequest req{l, CtrlPaintMode::HitTest, l == first ? row_ : 0};
        PaintCtrlText(view, req, p, r);
        if (p.y < r.top) {
            line = l;
            offset = req.mode;
            return true;
        }
    }
    return false;
}

// ----------------------------------------------------------------- printing

bool CtrlTextPager::Print(PrintJob& job, const CanvasFont& printFont, PrintFailure& failure, int maxPages)
{
    // If Begin fails, false is returned before the view is changed.
    if (!job.Begin(failure))
        return false;
    // The screen canvas and font are saved here. They are restored after End, and Measure then
    // remeasures for the screen, because the view is measured for the page width below.
    Canvas* screen = view.canvas;
    const CanvasFont screenFont = view.font;
    Canvas& paper = job.Surface();
    view.canvas = &paper;
    view.font = printFont;
    const int pageWidth = job.PageWidth();
    const int pageHeight = job.PageHeight();
    MeasureCtrlText(view, pageWidth);

    int line = std::clamp(line_, 1, std::max(view.lineCount, 1));
    // Printing starts at the shown line and row, or at row 0 if the line had to be clamped.
    int row = line == line_ ? row_ : 0;
    int y = 0;
    int pages = 1;
    while (line <= view.lineCount) {
        const CtrlLineRecord& rec = view.lines[static_cast<size_t>(line - 1)];
        const int rows = std::max<int>(rec.rows, 1);
        // Where the line's rows lie: after its space above, one row height each.
        int above = 0;
        int lh = view.lineHeight;
        if (!CtrlLineKind::IsTableRow(rec.kind)) {
            const ParagraphStyle& st = view.styles[rec.kind & 0x0F];
            above = st.above * view.lineHeight / 16;
            if (st.type >= 1 && st.type <= 3)
                lh = (view.lineHeight * (8 + st.type)) >> 3;
        }
        lh = std::max(lh, 1);
        // Rows of this line that still fit below y: page 1000, y 940, above 10 and row height 20
        // give 2.
        int fit = (pageHeight - y - above) / lh;
        if (fit <= 0 && y == 0)
            fit = 1; // a row taller than the page: it goes on a page of its own
        Rect r{0, y, pageWidth, pageHeight};
        CtrlPaintRequest req{line, row, 0};
        // If the rest of the line fits, it is drawn whole and y moves past it.
        if (fit >= rows - row) {
            PaintCtrlText(view, req, {}, r);
            y = r.top;
            ++line;
            row = 0;
            continue;
        }
        if (fit > 0) {
            // Otherwise the rows that fit are drawn, clipped at their bottom, and the next page
            // continues from the row after them.
            paper.SetClipRect({0, 0, pageWidth, std::min(pageHeight, y + above + fit * lh)});
            PaintCtrlText(view, req, {}, r);
            paper.ResetClip();
            row += fit;
        }
        // A maxPages of 0 or less means no limit. At the limit the loop stops before starting a
        // new page, and the rest is not printed.
        if (maxPages > 0 && pages >= maxPages)
            break;
        ++pages;
        job.NewPage();
        y = 0;
    }
    const bool ended = job.End(failure);
    view.canvas = screen;
    view.font = screenFont;
    Measure();
    return ended;
}

bool PrintPagerText(CtrlTextPager& pager, Canvas* screen, const std::function<bool()>& printSetup,
                    const CanvasFont& printFont, int maxPages)
{
    // Any previous job is ended before setup. A missing or declined setup prints nothing.
    EndPrintJob();
    if (!printSetup || !printSetup())
        return false;
    PrintJob& job = CurrentPrintJob();
    job.SetTitle(ProgramDisplayText("Hlasky", "TiskJob"));
    PrintFailure failure;
    const bool printed = pager.Print(job, printFont, failure, maxPages);
    // The error is shown to the user here, and the return value still reports the failure.
    if (!printed)
        ShowError(PrintFailureText(failure));
    // After printing, the view's canvas is set to the screen canvas passed in.
    pager.view.canvas = screen;
    return printed;
}

// ------------------------------------------------------------------ history

void TopicHistory::Push(int line, int row, std::string_view name)
{
    // A full history drops its oldest entry, so it holds at most kMaxEntries and Pop returns the
    // newest entry first.
    if (static_cast<int>(entries_.size()) >= kMaxEntries)
        entries_.pop_front();
    // The name is cut to at most kMaxName characters.
    entries_.push_back({line, row, std::string(name.substr(0, std::min(name.size(), kMaxName)))});
}

bool TopicHistory::Pop(Entry& out)
{
    if (entries_.empty())
        return false;
    // The newest entry is moved out. An empty history returns false and leaves out untouched.
    out = std::move(entries_.back());
    entries_.pop_back();
    return true;
}

TopicHistory& HelpHistory()
{
    // One history for the whole program, created on first use.
    static TopicHistory history;
    return history;
}
