/*
 * Records what a grid paint draws and plans how to turn the shown image into the next one. Begin
 * copies the set-up and resets the counts, AddRow is called once per row in order (the header
 * first) with the lines the layout gave it, and FinishLines must come last to map every line to
 * its row. PlanGridRepaint compares two finished frames: a different set-up means a full paint;
 * otherwise it picks one scroll shift for the whole grid and gives each line Keep, Move or Draw.
 */
#include "lists/toolkit/grid_frame.h"

#include <algorithm>
#include <functional>

void GridFrame::Begin(const GridLayout& setUp, const CanvasFont& f, const std::array<Colour, kColours>& c,
                      int w, int h)
{
    valid = true;
    layout = setUp;
    layout.BeginLines();
    font = f;
    colours = c;
    width = w;
    height = h;
    rowCount = 0;
    linesUsed = 0;
}

void GridFrame::AddRow(std::string_view text, int firstLine, int lineCount)
{
    if (rows.size() <= static_cast<size_t>(rowCount))
        rows.emplace_back();
    Row& row = rows[static_cast<size_t>(rowCount)];
    row.text.assign(text);
    // The hash lets SameLine and LikeliestShift reject most unequal rows before comparing whole
    // texts.
    row.hash = std::hash<std::string_view>{}(text);
    row.firstLine = firstLine;
    row.lineCount = lineCount;
    ++rowCount;
}

void GridFrame::FinishLines(int used)
{
    // Clamped so a layout reporting more lines than the table holds cannot index past it.
    linesUsed = std::min(used, GridLayout::kMaxLines);
    // Cleared lines have row -1, so lines that no row reaches compare as frame only.
    lines.fill(Line{});
    for (int r = 0; r < rowCount; ++r) {
        const Row& row = rows[static_cast<size_t>(r)];
        for (int k = 0; k < row.lineCount && row.firstLine + k < linesUsed; ++k)
            lines[static_cast<size_t>(row.firstLine + k)] = Line{r, k, false};
    }
    for (int l = 0; l + 1 < linesUsed; ++l) {
        const Line& below = lines[static_cast<size_t>(l + 1)];
        if (below.row <= 0 || below.index != 0)
            continue;
        const std::string& text = rows[static_cast<size_t>(below.row)].text;
        lines[static_cast<size_t>(l)].markBelow =
            !text.empty() && (static_cast<uint8_t>(text[0]) & RowStatus::Marked) != 0;
    }
}

bool GridFrame::SameSetUp(const GridFrame& o) const
{
    return valid && o.valid && width == o.width && height == o.height && font == o.font &&
           colours == o.colours && layout == o.layout;
}

bool GridFrame::SameLine(int a, const GridFrame& o, int b) const
{
    // Out-of-range lines never match, so a shift reaching past the table leads to Draw, not Move.
    if (a < 0 || b < 0 || a >= GridLayout::kMaxLines || b >= GridLayout::kMaxLines)
        return false;
    const Line& x = lines[static_cast<size_t>(a)];
    const Line& y = o.lines[static_cast<size_t>(b)];
    if (x.row < 0 || y.row < 0)
        return x.row < 0 && y.row < 0;
    // The header never matches a data line, even with equal text.
    if ((x.row == 0) != (y.row == 0) || x.index != y.index || x.markBelow != y.markBelow)
        return false;
    const Row& p = rows[static_cast<size_t>(x.row)];
    const Row& q = o.rows[static_cast<size_t>(y.row)];
    return p.lineCount == q.lineCount && p.hash == q.hash && p.text == q.text;
}

namespace {

// The shift most lines of the next frame would move by: rows of the same
// text vote with their lines; 0 when no row moved.
int LikeliestShift(const GridFrame& shown, const GridFrame& next)
{
    constexpr int kSpan = GridLayout::kMaxLines;
    std::array<int, 2 * kSpan + 1> votes{};
    for (int r = 1; r < next.rowCount; ++r) {
        const GridFrame::Row& n = next.rows[static_cast<size_t>(r)];
        if (n.lineCount == 0)
            continue;
        for (int q = 1; q < shown.rowCount; ++q) {
            const GridFrame::Row& s = shown.rows[static_cast<size_t>(q)];
            const int d = s.firstLine - n.firstLine;
            if (d != 0 && s.lineCount == n.lineCount && s.hash == n.hash && d > -kSpan && d < kSpan)
                votes[static_cast<size_t>(d + kSpan)] += n.lineCount;
        }
    }
    int best = 0;
    int bestVotes = 0;
    // The strict comparison lets the smallest shift win a tie.
    for (int i = 0; i < static_cast<int>(votes.size()); ++i)
        if (votes[static_cast<size_t>(i)] > bestVotes) {
            bestVotes = votes[static_cast<size_t>(i)];
            best = i - kSpan;
        }
    return best;
}

} // namespace

GridRepaintPlan PlanGridRepaint(const GridFrame& shown, const GridFrame& next, int rowTop, int rowHeight,
                                int interiorTop, int interiorBottom)
{
    GridRepaintPlan plan;
    if (!shown.SameSetUp(next))
        return plan;
    plan.full = false;
    // Lines the shown frame used beyond the next frame's end are redrawn rather than left stale.
    plan.lineEnd = std::max(shown.linesUsed, next.linesUsed);
    plan.shift = LikeliestShift(shown, next);
    // Both ends of a move must lie wholly between the frame's edges, where every pixel row of the
    // frame is alike.
    auto inside = [&](int line) {
        const int top = rowTop + line * rowHeight;
        return top >= interiorTop && top + rowHeight - 1 <= interiorBottom;
    };
    for (int l = 0; l < plan.lineEnd; ++l) {
        GridRepaintPlan::Action& a = plan.actions[static_cast<size_t>(l)];
        const int from = l + plan.shift;
        if (next.SameLine(l, shown, l))
            a = GridRepaintPlan::Keep;
        else if (plan.shift != 0 && next.lines[static_cast<size_t>(l)].row >= 0 &&
                 next.SameLine(l, shown, from) && inside(l) && inside(from))
            a = GridRepaintPlan::Move;
        else
            a = GridRepaintPlan::Draw;
    }
    return plan;
}
