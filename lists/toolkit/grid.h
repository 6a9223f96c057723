#pragma once
// TATable1: the owner-drawn grid of every list.  It owns no data: it holds a
// column geometry, a display order and a header line (GridLayout does the
// arithmetic) and pulls the row texts from its cell-text source while it
// paints.  A paint renders at once into the grid's own image through the
// canvas, so the rows are pulled once and NextRow is known when Paint
// returns; the widget then shows the image and draws the cursor frame and the
// toggled row frames over it.
//
// A paint draws only what changed since the last one: lines showing the same
// row as before stay, lines a scroll moved are moved as pixels, and the rest
// are drawn again (grid_frame.h says what makes two lines alike).  A change
// of size, layout, font or colours draws everything.  Only the changed part
// of the widget is shown again.
//
// Row texts are bytes in the data code page; character 1 is the status
// character (see grid_layout.h).  The tree column shows, after a character
// 255 in the row text, one symbol box per character of "+-?NPYnpy".

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lists/toolkit/grid_frame.h"
#include "lists/toolkit/grid_layout.h"
#include "platform/gui/canvas.h"

struct ConfigValues;

class TATable1 : public QWidget {
    Q_OBJECT
public:
    // The text of row r (1-based) with its status character, or kEndOfRows.
    using CellTextProc = std::function<void(uint8_t row, std::string& text)>;

    explicit TATable1(QWidget* parent = nullptr);

    GridLayout& Layout() { return layout_; }
    const GridLayout& Layout() const { return layout_; }

    // The list font; the row height and character width follow it.
    void SetListFont(const CanvasFont& font);
    const CanvasFont& ListFont() const { return font_; }
    int RowHeight() const { return layout_.RowHeight; }
    int CharWidth() const { return layout_.CharWidth; }

    // Parses and lays out; the GeometryFlag values.
    uint32_t SetGeometry(std::string_view geometry, std::string_view order);
    void SetCtl3D(bool on);
    void SetHScroll(bool on);
    bool HScroll() const { return layout_.HScroll; }
    void SetTreeMode(bool on);
    bool TreeOn() const { return layout_.TreeOn; }
    void SetTreeWidth(int cells);
    void SetHOffset(int x);
    // Moves and sizes the control (the height is capped at 64 row heights).
    void SetBounds(int x, int y, int width, int height);
    void SetWidth(int width);
    void SetHeight(int height);
    int VisibleLines() const { return layout_.VisibleLines; }
    // The full width of the laid-out columns and the drawn area's right edge.
    int TotalWidth() const { return layout_.TotalWidth; }
    int VisibleWidth() const { return layout_.VisibleWidth; }
    // The width the grid needs to show every column at its full length
    // (tree column included), whatever its width now.
    int NaturalWidth() const;
    // Whether the columns need more room than the grid has.
    bool Overflows() const;
    int OverflowWidth() const;

    // The cursor row (0 = none): kept only below NextRow.
    void SetCursor(int row);
    int CursorRow() const { return cursorRow_; }
    uint8_t NextRow() const { return layout_.NextRow(); }
    // Draws the row's marking frame over the shown image; a second call
    // takes it away.  A paint drops every toggled frame.
    void ToggleRowFrame(int row);

    int RowAt(int x, int y) const { return layout_.RowAt(x, y); }
    int CellAt(int x, int y, int& width, int& left) const { return layout_.CellAt(x, y, width, left); }
    std::string GetCellText(std::string_view text, int colPlus1) const
    {
        return std::string(layout_.CellText(text, colPlus1));
    }
    // The screen rectangle (grid coordinates) of row r's lines; empty when
    // the row has none.
    QRect RowRect(int row) const;

    // Renders the rows into the image now and schedules the presentation.
    void Paint();
    // The image the last paint rendered (cursor and toggled frames are not
    // in it).
    const QImage& Image();
    // Paints of the image so far (tests).
    uint64_t PaintCount() const { return paints_; }
    // Off: every paint draws the whole grid (on by default).
    void SetIncrementalPaint(bool on);
    // Off: every cell is drawn from its text, none copied from the cells
    // drawn before (cell_images.h; on by default).
    void SetCellImages(bool on);
    // What the last paint did: the whole grid, or lines moved and drawn.
    struct PaintStats {
        bool full = true;
        int movedLines = 0;
        int drawnLines = 0;
    };
    const PaintStats& LastPaint() const { return lastPaint_; }

    // Print and output rows (see GridLayout).
    void PrintLayout(int pageWidth, int lineHeight, int charWidth)
    {
        layout_.PrintLayout(pageWidth, lineHeight, charWidth);
    }
    // One printed line per group the row selects, from x = 0 at y; y moves on.
    void PrintRow(Canvas& canvas, std::string_view text, int& y) const;
    void RtfTableHead(std::string& out, int charWidth) { layout_.RtfTableHead(out, charWidth); }
    void RtfRow(std::string& out, std::string_view text) const { layout_.RtfRow(out, text); }
    void TextRow(std::string& out, std::string_view text, int type) const
    {
        layout_.TextRow(out, text, type);
    }

    // The heading line in the row-text layout, blank-padded to 255.
    std::string Header;
    // Colours (canvas colour words): the cells' background and text, and the
    // emphasised cells.
    Colour BackgroundColour = SysColour::Window;
    Colour TextColour = SysColour::WindowText;
    Colour EmphasisColour = 0x0000FF;
    CellTextProc CellText;

signals:
    void mousePressed(QMouseEvent* event);
    void mouseReleased(QMouseEvent* event);
    void mouseMoved(QMouseEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void PlaceRows(int width, int height);
    void PlaceRow(uint8_t r, std::string_view text);
    // Draws the pixel rows [top, bottom): the frame, the rows crossing them,
    // the marked rows' inversions; clipped to them unless `clip` is false.
    void DrawBand(int top, int bottom, bool clip);
    void DrawFrame(int width, int height);
    void MoveLines(const GridRepaintPlan& plan);
    QRegion OverlayRegion() const;
    void DrawRow(uint8_t r, std::string_view text, int firstLine, int endLine);
    void DrawTreeSymbols(std::string_view text, int top);
    // A row's text colour, and resolved for keys: the text and the
    // background; the left edge of the background fill.
    struct CellColours {
        Colour fore;
        Colour foreRgb;
        Colour backRgb;
        int fillLeft;
    };
    void DrawCell(std::string_view cell, int col, int left, int right, int top, const CellColours& colours);
    // Solid fills and one-pixel lines along an axis (the canvas's pixels for
    // them) written into the image within the band being drawn.
    void FillPixels(const Rect& r, Colour colour);
    void LinePixels(int x0, int y0, int x1, int y1, Colour colour);
    QRgb PixelOf(Colour colour);
    void PutPixels(const QImage& pixels, int x, int y);
    QImage TakePixels(const Rect& box) const;
    QRect FrameRect(int row) const;
    void InvertRow(QPainter& painter, uint8_t r);

    static constexpr int kMaxCachedGridRows = 63;

    GridLayout layout_;
    CanvasFont font_;
    QImage canvasImage_;
    uchar* imageBits_ = nullptr;
    qsizetype imageStride_ = 0;
    Rect band_;
    std::vector<std::pair<Colour, QRgb>> pixelColours_;
    PainterCanvas canvas_;
    int cursorRow_ = 0;
    std::vector<int> toggled_;
    uint64_t paints_ = 0;
    bool incremental_ = true;
    bool cellImages_ = true;
    std::string fontTag_;
    std::string cellKey_;
    PaintStats lastPaint_;
    // What the image shows, and the paint being made.
    GridFrame shown_;
    GridFrame next_;
};

// The settings' list font, a sunken frame and the program's colours of
// fields, text and highlighted text.
void ApplyListSettings(TATable1& grid, const ConfigValues& settings);

// The cursor's double frame over the rows: the frame's outer one-pixel ring
// and the ring inside it inverted.
void InvertCursorFrame(QPainter& p, const QRect& frame);
