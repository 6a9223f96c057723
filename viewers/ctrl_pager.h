#pragma once
// A rich text shown in a page's text area with the page's own scroll bar:
// the scroll position (a line and a wrapped row within it), the last page,
// scrolling by rows and by pixels, the thumb and its drag, painting, hit
// testing and printing.  The help page and the classification page each own
// one; what a click or a key means stays with the page.
//
// And the history of visited topics or codes: one class, one instance per
// page kind.

#include <QImage>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/canvas.h"
#include "viewers/ctrl_view.h"

class PrintJob;
struct PrintFailure;

class CtrlTextPager {
public:
    CtrlTextView view;

    // The text area, the scroll-bar column and the margin on every side of
    // the text.  Call Measure after a change of the text area's width.
    void SetGeometry(const Rect& text, const Rect& bar, int margin);
    const Rect& TextRect() const { return text_; }
    const Rect& BarRect() const { return bar_; }
    int Margin() const { return margin_; }
    // Rows a page counts for the thumb's length (the page says).
    void SetRowsPerPage(int rows) { rowsPerPage_ = rows; }
    int RowsPerPage() const { return rowsPerPage_; }

    // Lays the view's text out, measures it for the text area and goes to
    // line 1, row 0.  The layout result.
    int Show();
    // Measures the view for the text area's width less two margins and finds
    // the last page; the total height.
    int32_t Measure();

    // --- Position --------------------------------------------------------
    int Line() const { return line_; }
    int Row() const { return row_; }
    // Clamped to the text: line 1..N, row 0..its rows - 1.
    void SetPosition(int line, int row);
    // The first line of the last page: the smallest L whose lines L..N fit
    // the text area less two margins; at least 1.
    int LastPageLine() const { return lastPage_; }
    bool OnLastPage() const { return line_ > lastPage_ || (line_ == lastPage_ && row_ == 0); }
    // The whole text fits the text area.
    bool FitsOnePage() const { return lastPage_ <= 1; }
    int64_t TotalRows() const { return view.totalRows; }
    // Rows above the position.
    int64_t RowsAbove() const;

    // Scrolling; false when the position did not change.  Up stops at line
    // 1 row 0, down at the last page's first line, row 0.
    bool ScrollRows(int rows);     // positive: down
    bool ScrollPixels(int pixels); // positive: down; each line counts height div rows per row
    bool GoHome();
    bool GoEnd();

    // --- Scroll bar --------------------------------------------------------
    struct Thumb {
        int arrow = 0; // the arrow squares' size (the bar's width)
        int track = 0; // bar height - 2 arrows - 4
        bool shown = false;
        int top = 0; // in page coordinates
        int height = 0;
    };
    Thumb ThumbGeometry() const;
    // Starts a drag when the point is on the thumb.
    bool BeginDrag(Point p);
    void EndDrag() { dragging_ = false; }
    bool Dragging() const { return dragging_; }
    // Follows the mouse's y while dragging, when it moved 2 pixels or more
    // since the last step; true when the position was set.
    bool DragTo(int y);

    // The scrolling events of a page: the wheel (3 rows), PageUp and PageDown
    // (`pageStep` pixels), End, Home, Up and Down (a row), and a mouse
    // button change (a press on the thumb, `onBar`, starts a drag; a release
    // ends one).  NotScrolling for any other code.
    enum class EventResult { NotScrolling, Moved, Stayed };
    EventResult HandleScrollEvent(int32_t code, Point mouse, uint8_t mouseButtons, bool onBar, int pageStep);

    // --- Painting -----------------------------------------------------------
    // The text area: background, then the lines from the position down.
    // On an image canvas the pager keeps the picture it drew: a repaint of
    // the same text at the same place copies it, a scroll moves what stays
    // on the screen and draws only the lines that come into view, each
    // looking as a paint of the whole area would draw it.  What the picture
    // follows: the view's lines (its generation), colours, search terms,
    // font, styles, the canvas, the text area and the position.  A colour
    // hook must answer alike for a line while the text stays.
    void PaintText(Canvas& canvas);
    // Off: every paint draws every line (on by default).
    void SetPictureCache(bool on);
    // What the last PaintText did: the whole area drawn, the picture copied,
    // or moved with `drawnRows` pixel rows drawn.
    enum class PaintKind { Whole, Copied, Moved };
    struct PaintStats {
        PaintKind kind = PaintKind::Whole;
        int drawnRows = 0;
    };
    const PaintStats& LastPaint() const { return lastPaint_; }
    // The scroll bar: background, raised arrow squares with triangles (grey
    // when the text fits), the thumb.
    void PaintScrollBar(Canvas& canvas) const;

    // The line and the offset in it of the character under the point (the
    // line's length past its end); false outside the text.
    bool HitTest(Point p, int& line, int& offset);

    // Prints from the position to the text's end in the job (begun and ended
    // here) with the font, on new pages from the first row that did not fit,
    // at most `maxPages` pages (0: all); the view is measured for the screen
    // again afterwards.  False with the reason when the job cannot start or
    // its document does not come out whole.
    bool Print(PrintJob& job, const CanvasFont& printFont, PrintFailure& failure, int maxPages = 0);

private:
    // Where a paint put a line: from which wrapped row, its top and bottom.
    struct Placed {
        int line = 0;
        int fromRow = 0;
        int top = 0;
        int bottom = 0;
    };
    // What a picture was drawn from, the position aside.
    struct PictureKey {
        const Canvas* canvas = nullptr;
        uint64_t generation = 0;
        const char* text = nullptr;
        size_t textSize = 0;
        Rect area;
        int margin = 0;
        CanvasFont font;
        CtrlColours colours;
        std::vector<std::string> searchTerms;
        ParagraphStyleTable styles{};
        CtrlStyleMap styleMap{};
        uint8_t mapMode = 0;
        bool antialias = false;
        bool operator==(const PictureKey& o) const;
    };
    PictureKey KeyOf(const Canvas& canvas) const;
    // A line of plain rows (a paragraph, neither a table row nor a box):
    // its row height and the space above its first row.
    struct RowGeometry {
        bool plain = false;
        int rowHeight = 0;
        int above = 0;
    };
    RowGeometry RowGeometryOf(int line) const;
    // The lines from the position down, as a paint of the area places them.
    std::vector<Placed> PlaceLines();
    // Draws the lines of `placed` that can reach the pixel rows [top, bottom)
    // of the area, clipped to them, over the background.
    void DrawBand(Canvas& canvas, const std::vector<Placed>& placed, int top, int bottom);
    void DrawWhole(Canvas& canvas);
    // The picture's rows [top, bottom) (area coordinates) from the canvas.
    void KeepRows(ImageCanvas& canvas, int top, int bottom);
    bool MovePicture(Canvas& canvas, ImageCanvas& image);

    // Pixels per row of a line (at least 1).
    int PixelsPerRow(int line) const;
    int RowsOf(int line) const;
    void FindLastPage();
    void SetRowPosition(int64_t target);

    Rect text_;
    Rect bar_;
    int margin_ = 4;
    int rowsPerPage_ = 0;
    int line_ = 1;
    int row_ = 0;
    int lastPage_ = 1;
    bool dragging_ = false;
    int dragStartY_ = 0;
    int dragThumbTop_ = 0;
    int dragLastY_ = 0;
    bool pictureCache_ = true;
    PaintStats lastPaint_;
    // The picture of the text area as last drawn, and what it shows.
    bool pictureValid_ = false;
    PictureKey pictureKey_;
    int pictureLine_ = 0;
    int pictureRow_ = 0;
    std::vector<Placed> picturePlaced_;
    bool pictureMeasured_ = true; // its lines drawn as high as measured
    QImage picture_;
};

// A page's Ctrl+P: ends a running job, runs the print dialog and, when it
// is confirmed, prints the pager's text from its position in the shared job
// titled "Hlasky.TiskJob"; a job that cannot start shows "Chyby.NoPrint",
// one whose document does not come out whole "Chyby.PrnEnd".  The view goes
// back to the screen canvas.  True when the text was printed.
bool PrintPagerText(CtrlTextPager& pager, Canvas* screen, const std::function<bool()>& printSetup,
                    const CanvasFont& printFont, int maxPages = 0);

// The visited topics (or codes) of a page kind: where each was left, newest
// last.  At most 255 entries: a push beyond drops the oldest.
class TopicHistory {
public:
    static constexpr int kMaxEntries = 255;
    static constexpr size_t kMaxName = 51;

    struct Entry {
        int line = 1;
        int row = 0;
        std::string name; // at most 51 characters
    };

    void Push(int line, int row, std::string_view name);
    // The newest entry, removed; false when there is none.
    bool Pop(Entry& out);
    int Count() const { return static_cast<int>(entries_.size()); }
    bool Empty() const { return entries_.empty(); }
    void Clear() { entries_.clear(); }

private:
    std::deque<Entry> entries_;
};

// The help page's history, one for the whole run.
TopicHistory& HelpHistory();
