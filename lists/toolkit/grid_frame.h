#pragma once
// What a grid paint drew, line by line, and the plan that turns the image of
// one paint into the next with the least drawing: lines whose content is the
// same stay, lines a scroll moved are moved as pixels, the rest are drawn.
//
// A screen line's pixels follow from its row's text and status (the status
// character carries every colour and the marked look), whether the row is
// the header, the line's place within its row and the row's line count, and
// whether the row starting on the next line is marked (its inverted frame
// reaches one pixel up, over this line's bottom edge).  The frame around the
// rows is the same on every pixel row between the top and bottom edges, so a
// line between them can move up or down unchanged.  Everything else (size,
// layout, font, colours) is the frame's set-up: when it changes, nothing is
// kept.  Pure: no widget, no painting.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lists/toolkit/grid_layout.h"
#include "platform/gui/canvas.h"

struct GridFrame {
    struct Row {
        std::string text; // as drawn, status character first
        size_t hash = 0;
        int firstLine = 0;
        int lineCount = 0;
    };
    struct Line {
        int row = -1;  // -1: no row (the frame shows)
        int index = 0; // the line's place within its row
        bool markBelow = false;
    };
    // The colours a paint resolves: the grid's own and the system colours of
    // the frame and the row looks.
    static constexpr size_t kColours = 8;

    bool valid = false;
    GridLayout layout; // the set-up, its lines cleared
    CanvasFont font;
    std::array<Colour, kColours> colours{};
    int width = 0;
    int height = 0;
    std::vector<Row> rows; // [0, rowCount): 0 is the header
    int rowCount = 0;
    std::array<Line, GridLayout::kMaxLines> lines{};
    int linesUsed = 0;

    // Starts a description of a paint with this set-up (row strings keep
    // their buffers).
    void Begin(const GridLayout& setUp, const CanvasFont& f, const std::array<Colour, kColours>& c, int w,
               int h);
    // Row r (= rowCount) with its text and the lines the layout gave it.
    void AddRow(std::string_view text, int firstLine, int lineCount);
    // The lines of the rows added, with the marks below them.
    void FinishLines(int used);
    bool SameSetUp(const GridFrame& o) const;
    // Whether line a of this frame draws the same pixels as line b of o.
    bool SameLine(int a, const GridFrame& o, int b) const;
};

struct GridRepaintPlan {
    enum Action : uint8_t { Keep, Move, Draw };
    bool full = true;
    // A moved line l shows what line l + shift showed.
    int shift = 0;
    // Per line up to lineEnd: beyond it both frames show only the frame.
    std::array<Action, GridLayout::kMaxLines> actions{};
    int lineEnd = 0;
};

// The plan from the shown frame to the next.  Lines whose pixel rows lie in
// [interiorTop, interiorBottom] (between the frame's edges) may move; rowTop
// is the first line's top and rowHeight each line's height.
GridRepaintPlan PlanGridRepaint(const GridFrame& shown, const GridFrame& next, int rowTop, int rowHeight,
                                int interiorTop, int interiorBottom);
