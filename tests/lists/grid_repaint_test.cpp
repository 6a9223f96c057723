// The grid draws only what changed since its last paint.  Two grids get the
// same rows and the same changes: one draws incrementally, the other draws
// everything every time; their images must be the same after every step.
// The steps scroll by one or several rows, mark and unmark rows (a marked
// row's frame reaches over the row above), change texts, shorten and lengthen
// the list, mix one- and two-line rows (a two-line row may be cut at the
// bottom), and change the header, the tree column, the horizontal offset, the
// size, the font, the colours and the frame style.

#include <gtest/gtest.h>

#include <QDir>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "lists/lists_test_support.h"
#include "lists/toolkit/grid.h"

using namespace liststest;

namespace {

// Selector 0 rows take two lines (groups 0 and 2), selector 1 rows one
// (group 1); the tree symbols follow a character 255.
constexpr const char* kGeometry = "2/7,9/20,;29/8,255;2/7,9/20";
constexpr const char* kOrder = "0,1,3,5,6";

struct Model {
    std::vector<std::string> rows; // every row of the list, status first
    std::set<int> marked;          // indexes into rows
    int top = 0;                   // the first row shown

    std::string Shown(uint8_t r) const
    {
        const int i = top + r - 1;
        if (r < 1 || i >= static_cast<int>(rows.size()))
            return std::string(kEndOfRows);
        std::string text = rows[static_cast<size_t>(i)];
        if (marked.count(i) != 0)
            text[0] = static_cast<char>(static_cast<uint8_t>(text[0]) ^ 0x80);
        return text;
    }
};

std::string RowText(int i)
{
    // Statuses: one-line rows mostly, two-line rows, dark text, shaded, pink,
    // a span row and an emphasised cell now and then.
    uint8_t status = (i % 5 == 2) ? 0x00 : 0x01;
    if (i % 7 == 3)
        status |= 0x08;
    if (i % 11 == 4)
        status |= 0x10;
    if (i % 13 == 6)
        status |= 0x40;
    if (i % 17 == 8)
        status = 0x21;
    std::string code = std::to_string(1000000 + i * 37);
    std::string name = (i % 9 == 1 ? "\x01" : "") + std::string("Name ") + std::to_string(i) + " TBL";
    name.resize(20, ' ');
    std::string text = std::string(1, static_cast<char>(status)) + code + name + "30 MG   ";
    if (i % 3 == 0)
        text += "\xFF" + std::string(i % 2 == 0 ? "+N" : "-y?");
    return text;
}

class GridRepaint : public ::testing::Test, public WithApp {
protected:
    GridRepaint()
    {
        for (int i = 0; i < 400; ++i)
            model.rows.push_back(RowText(i));
        for (TATable1* g : {&incremental, &full}) {
            g->CellText = [this](uint8_t r, std::string& text) { text = model.Shown(r); };
            g->SetGeometry(kGeometry, kOrder);
            g->SetCtl3D(true);
            g->SetTreeWidth(3);
            g->Header = std::string(1, '\0') + "Code   Name                Strength";
            g->Header.resize(255, ' ');
        }
        full.SetIncrementalPaint(false);
        full.SetCellImages(false);
        Both([](TATable1& g) { g.SetBounds(0, 0, 420, g.RowHeight() * 24 + 3); });
    }

    void Both(const std::function<void(TATable1&)>& change)
    {
        change(incremental);
        change(full);
    }

    // Paints both grids; false (with both images saved) when they differ.
    bool PaintAlike(const std::string& step)
    {
        incremental.Paint();
        full.Paint();
        if (incremental.Image() == full.Image())
            return true;
        SaveShot(incremental.Image(), "grid_repaint_incremental.png");
        SaveShot(full.Image(), "grid_repaint_full.png");
        ADD_FAILURE() << "the incremental image differs after " << step;
        return false;
    }

    Model model;
    TATable1 incremental;
    TATable1 full;
};

TEST_F(GridRepaint, KeepsMovesAndDrawsOnlyChangedLines)
{
    ASSERT_TRUE(PaintAlike("the first paint"));
    EXPECT_TRUE(incremental.LastPaint().full);
    // Selector 0 rows take two lines, selector 1 rows one.
    ASSERT_EQ(incremental.Layout().LineCountOf(3), 2);
    ASSERT_EQ(incremental.Layout().LineCountOf(2), 1);

    ASSERT_TRUE(PaintAlike("nothing changed"));
    EXPECT_FALSE(incremental.LastPaint().full);
    EXPECT_EQ(incremental.LastPaint().drawnLines, 0);
    EXPECT_EQ(incremental.LastPaint().movedLines, 0);

    // One row on: the rest moves up, the new rows at the bottom are drawn.
    model.top = 1;
    ASSERT_TRUE(PaintAlike("one row down"));
    EXPECT_GE(incremental.LastPaint().movedLines, incremental.VisibleLines() - 4);
    EXPECT_LE(incremental.LastPaint().drawnLines, 4);

    model.top = 0;
    ASSERT_TRUE(PaintAlike("one row up"));
    EXPECT_GE(incremental.LastPaint().movedLines, incremental.VisibleLines() - 4);

    // A mark draws its row and the line above it, nothing else.
    model.marked = {4};
    ASSERT_TRUE(PaintAlike("a mark"));
    EXPECT_EQ(incremental.LastPaint().movedLines, 0);
    EXPECT_LE(incremental.LastPaint().drawnLines, 3);
}

TEST_F(GridRepaint, EveryStepLooksLikeAFullPaint)
{
    ASSERT_TRUE(PaintAlike("the first paint"));
    std::mt19937 random(41);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const int last = static_cast<int>(model.rows.size()) - 1;
    int incrementalPaints = 0;
    for (int step = 0; step < 400; ++step) {
        std::string what;
        switch (pick(16)) {
        case 0:
        case 1:
        case 2:
            what = "scroll by one";
            model.top = std::clamp(model.top + (pick(2) == 0 ? 1 : -1), 0, last);
            break;
        case 3:
        case 4:
            what = "scroll by several, a row changed among them";
            model.top = std::clamp(model.top + pick(31) - 15, 0, last);
            if (pick(2) == 0)
                model.rows[static_cast<size_t>(std::min(last, model.top + pick(12)))] = RowText(pick(400));
            break;
        case 5:
        case 6:
        case 7: {
            what = "mark or unmark";
            const int i = model.top + pick(20);
            if (!model.marked.insert(i).second)
                model.marked.erase(i);
            if (pick(3) == 0 && !model.marked.insert(i + 1).second)
                model.marked.erase(i + 1);
            break;
        }
        case 8:
            what = "change a row";
            model.rows[static_cast<size_t>(std::min(last, model.top + pick(20)))] = RowText(pick(400));
            break;
        case 9:
            what = "near the end";
            model.top = last - pick(25);
            break;
        case 10: {
            what = "the header";
            const size_t at = 1 + static_cast<size_t>(pick(20));
            const char letter = static_cast<char>('A' + pick(26));
            Both([&](TATable1& g) { g.Header[at] = letter; });
            break;
        }
        case 11:
            what = "the tree column";
            Both([](TATable1& g) { g.SetTreeMode(!g.TreeOn()); });
            break;
        case 12: {
            what = "the horizontal offset";
            const int x = pick(40);
            Both([x](TATable1& g) {
                g.SetHScroll(true);
                g.SetHOffset(x);
            });
            break;
        }
        case 13: {
            what = "the size";
            const int lines = 8 + pick(20);
            const int extra = pick(6); // a two-line row may be cut at the bottom
            const int width = 300 + pick(200);
            Both([&](TATable1& g) { g.SetBounds(0, 0, width, g.RowHeight() * lines + extra); });
            break;
        }
        case 14: {
            what = "the font or the colours";
            const bool font = pick(2) == 0;
            const Colour back = pick(2) == 0 ? SysColour::Window : 0xE0FFFF;
            const int size = 9 + pick(3);
            Both([&](TATable1& g) {
                if (font)
                    g.SetListFont(CanvasFont{"DejaVu Sans", size});
                else
                    g.BackgroundColour = back;
            });
            break;
        }
        default:
            what = "the frame";
            Both([](TATable1& g) { g.SetCtl3D(!g.Layout().Ctl3D); });
            break;
        }
        ASSERT_TRUE(PaintAlike("step " + std::to_string(step) + ": " + what));
        incrementalPaints += incremental.LastPaint().full ? 0 : 1;
    }
    // Most steps kept the set-up, so most paints were incremental.
    EXPECT_GT(incrementalPaints, 200);
}

} // namespace
