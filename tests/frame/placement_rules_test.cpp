// The placement decisions as pure functions: records, categories, cascades,
// fitting, storing a scheme, the main window's rectangle and taskbar margins.

#include <gtest/gtest.h>

#include "frame/windows/placement.h"
#include "tests/support/placement_records.h"

namespace {

using test_support::Rec;

// Tests the placement rules as plain functions on values: record lookup, turning per-mille records
// into pixels, cascading and fitting, design sizes, the window menu's cascade, the decision by
// mode, storing a scheme, taskbar margins and the main window's rectangle. Records come from
// Rec(mode, kind, left, top, width, height) in per mille of the client area. Request fills a
// PlacementRequest with a 1000x600 client and a 100x40 minimum, so the DecidePlacement cases
// differ only in mode, kind, bounds and the corners of other windows. Most tests are tables of
// cases run in one loop with each case's name as the failure message.
PlacementRequest Request(uint8_t mode, const char* kind, QRect bounds = QRect(5, 6, 300, 200))
{
    PlacementRequest r;
    r.mode = mode;
    r.kind = PackKindCode(kind);
    r.bounds = bounds;
    r.client = QSize(1000, 600);
    r.minimum = QSize(100, 40);
    return r;
}

} // namespace

TEST(PlacementRules, ExactRecordCategoryRoundsAndFallback)
{
    PlacementSchemes s;
    // Two DMA records for mode 2 (at 3 and 7), one for mode 3, and CNA and DHD records whose
    // categories the comments give.
    s.table[3] = Rec(2, "DMA", 100, 100, 500, 500);
    s.table[7] = Rec(2, "DMA", 200, 200, 500, 500);
    s.table[8] = Rec(3, "DMA", 300, 300, 500, 500);
    s.table[10] = Rec(2, "CNA", 0, 0, 400, 300); // category 53
    s.table[11] = Rec(2, "DHD", 0, 0, 400, 300); // category 34
    const struct {
        const char* name;
        uint8_t mode;
        uint16_t kind;
        int record;
    } cases[] = {
        {"two records of one kind: the higher number", 2, PackKindCode("DMA"), 7},
        {"bit 15 of the kind plays no part", 2, static_cast<uint16_t>(PackKindCode("DMA") | 0x8000), 7},
        {"the other scheme has its own", 3, PackKindCode("DMA"), 8},
        // DNA is category 54: 53 agrees once the two low bits are ignored,
        // 34 only later.
        {"nearest relative by category", 2, PackKindCode("DNA"), 10},
        {"a family of its own", 2, PackKindCode("DFA"), 11}, // 34 exactly
        {"no record in the scheme at all", 4, PackKindCode("DMA"), -1},
    };
    // The result is the index into the table, or -1 when the mode has no record at all.
    for (const auto& c : cases)
        EXPECT_EQ(FindPlacementRecord(s.table, c.mode, c.kind), c.record) << c.name;

    // With a single record, every kind without its own falls back to it in
    // the last round, also a kind outside the category table.
    PlacementSchemes one;
    // The single record for mode 3 lies at index 42; every kind below, ZZZ included, finds it.
    one.table[42] = Rec(3, "VFC", 0, 0, 500, 500);
    for (const char* kind : {"DMA", "TCD", "DAK", "ZZZ"})
        EXPECT_EQ(FindPlacementRecord(one.table, 3, PackKindCode(kind)), 42) << kind;
}

TEST(PlacementRules, RecordRectanglesTruncate)
{
    // Per mille of the client, truncated: for 1001x701 the top is 302 x 701 / 1000 = 211.702,
    // giving 211, and the height 699 x 701 / 1000 = 489.999, giving 489; for 1000x600 they are
    // 181.2 and 419.4, giving 181 and 419.
    const PlacementRecord r = Rec(2, "DFA", 208, 302, 779, 699);
    EXPECT_EQ(RecordRect(r, QSize(1001, 701)), QRect(208, 211, 779, 489));
    EXPECT_EQ(RecordRect(r, QSize(1000, 600)), QRect(208, 181, 779, 419));
}

TEST(PlacementRules, CascadeAndFit)
{
    const QRect r(10, 10, 300, 200);
    // With no other corners the rectangle is returned as it is.
    EXPECT_EQ(CascadeRect(r, 20, 20, {}), r);
    EXPECT_EQ(CascadeRect(r, 20, 20, {QPoint(10, 10)}), QRect(30, 30, 300, 200));
    // The corners may come in any order: every scan starts again.
    EXPECT_EQ(CascadeRect(r, 20, 20, {QPoint(30, 30), QPoint(10, 10)}), QRect(50, 50, 300, 200));
    EXPECT_EQ(CascadeRect(r, 0, 0, {QPoint(10, 10)}), r) << "no shifts, no cascade";
    // A negative shift works too: (10, 10) matches the first corner and goes to (5, 10), which
    // matches the second and goes to (0, 10).
    EXPECT_EQ(CascadeRect(r, -5, 0, {QPoint(10, 10), QPoint(5, 10)}), QRect(0, 10, 300, 200));

    // Fitting cuts the size down to what is left of the client but not below the minimum; only
    // when that much room is missing is the rectangle moved up and left.
    const QSize client(800, 600);
    const QSize minimum(150, 80);
    const struct {
        const char* name;
        QRect in;
        QRect out;
    } cases[] = {
        {"inside", QRect(10, 10, 300, 200), QRect(10, 10, 300, 200)},
        {"cut at the bottom right, not moved", QRect(600, 500, 400, 300), QRect(600, 500, 200, 100)},
        {"cut to exactly the minimum", QRect(650, 520, 400, 300), QRect(650, 520, 150, 80)},
        {"too little room: moved up and left", QRect(780, 590, 400, 300), QRect(650, 520, 150, 80)},
        {"past the edge", QRect(900, 700, 300, 200), QRect(650, 520, 150, 80)},
        {"smaller than the minimum: kept, moved", QRect(780, 590, 50, 30), QRect(750, 570, 50, 30)},
    };
    // For (780, 590) only 20x10 is left, below 150x80, so the minimum is kept and moved to 800 -
    // 150 = 650 and 600 - 80 = 520; a rectangle already smaller than the minimum keeps its own
    // size, at 750, 570.
    for (const auto& c : cases)
        EXPECT_EQ(FitToClient(c.in, client, minimum), c.out) << c.name;
    // The 150x80 minimum exceeds the 100x50 client, so the move would reach -50; the position
    // stops at 0.
    EXPECT_EQ(FitToClient(QRect(10, 10, 400, 300), QSize(100, 50), minimum), QRect(0, 0, 150, 80))
        << "never moved past 0";
}

TEST(PlacementRules, DesignRectangles)
{
    // Design rectangles start at the top left and step 24 pixels past corners already taken;
    // unlike FitToClient, a cascaded window that runs past the edge keeps its size and is moved
    // back.
    const QSize client(800, 600);
    const QSize minimum(150, 80);
    const struct {
        const char* name;
        QSize design;
        std::vector<QPoint> others;
        QRect out;
    } cases[] = {
        {"the design size at the top left", QSize(300, 200), {}, QRect(0, 0, 300, 200)},
        {"past the other windows' corners",
         QSize(300, 200),
         {QPoint(24, 24), QPoint(0, 0)},
         QRect(48, 48, 300, 200)},
        {"a corner elsewhere is no obstacle", QSize(300, 200), {QPoint(5, 0)}, QRect(0, 0, 300, 200)},
        {"larger than the client: cut to it", QSize(1200, 900), {}, QRect(0, 0, 800, 600)},
        {"cut, then cascaded back inside", QSize(1200, 900), {QPoint(0, 0)}, QRect(0, 0, 800, 600)},
        {"deep in the cascade: moved back",
         QSize(500, 400),
         {QPoint(0, 0), QPoint(24, 24), QPoint(48, 48), QPoint(72, 72), QPoint(96, 96), QPoint(120, 120),
          QPoint(144, 144), QPoint(168, 168), QPoint(192, 192), QPoint(216, 216)},
         QRect(240, 200, 500, 400)},
        {"below the minimum: the minimum", QSize(40, 20), {}, QRect(0, 0, 150, 80)},
        {"no design size: the minimum", QSize(), {}, QRect(0, 0, 150, 80)},
    };
    // Deep case: ten corners push the window to (240, 240); 240 + 400 passes 600, so it is moved
    // up to y = 200 with its full 500x400 instead of being cut.
    for (const auto& c : cases)
        EXPECT_EQ(DesignRect(c.design, minimum, client, 24, c.others), c.out) << c.name;
    // An empty client size means the area is not laid out, so no cut is made.
    EXPECT_EQ(DesignRect(QSize(300, 200), minimum, QSize(), 24, {}), QRect(0, 0, 300, 200))
        << "an area not laid out yet cuts nothing";
}

TEST(PlacementRules, TheWindowMenusCascade)
{
    // Windows are placed in order, each 24 pixels further than the last and cut at the right and
    // bottom edges.
    const QSize minimum(150, 80);
    const struct {
        const char* name;
        QSize client;
        std::vector<QSize> sizes;
        std::vector<QRect> out;
    } cases[] = {
        {"each at its size, a step further each",
         QSize(800, 600),
         {QSize(300, 200), QSize(500, 400), QSize(200, 100)},
         {QRect(0, 0, 300, 200), QRect(24, 24, 500, 400), QRect(48, 48, 200, 100)}},
        {"cut at the right and bottom edges",
         QSize(800, 600),
         {QSize(1200, 900), QSize(300, 590)},
         {QRect(0, 0, 800, 600), QRect(24, 24, 300, 576)}},
        {"no room for the smallest window further on: from the top left again",
         QSize(200, 120),
         {QSize(300, 200), QSize(300, 200), QSize(300, 200)},
         {QRect(0, 0, 200, 120), QRect(24, 24, 176, 96), QRect(0, 0, 200, 120)}},
        {"below the minimum: the minimum", QSize(800, 600), {QSize(40, 20)}, {QRect(0, 0, 150, 80)}},
        {"an area not laid out yet cuts nothing",
         QSize(),
         {QSize(300, 200), QSize(300, 200)},
         {QRect(0, 0, 300, 200), QRect(24, 24, 300, 200)}},
    };
    for (const auto& c : cases) {
        std::vector<CascadeWindow> windows;
        for (const QSize& s : c.sizes)
            windows.push_back({s, minimum});
        // Third case: the first window is cut to 200x120 and the second at (24, 24) to 176x96; at
        // (48, 48) only 152x72 would remain, below the 80 minimum height, so the third starts
        // again at (0, 0).
        EXPECT_EQ(CascadeRects(windows, c.client, 24), c.out) << c.name;
    }
}

TEST(PlacementRules, DecisionsByMode)
{
    PlacementSchemes s;
    // One record for mode 2 only, with shifts of 20 at index 0, the shifts this mode uses.
    s.table[0] = Rec(2, "DFA", 208, 0, 779, 302);
    s.shiftRight[0] = 20;
    s.shiftDown[0] = 20;

    PlacementRequest maxed = Request(0, "DFA");
    // Mode 0 maximises whatever the table holds.
    EXPECT_TRUE(DecidePlacement(s, maxed).maximised);

    const QRect here(5, 6, 300, 200);
    // Modes 1 and 3 keep the bounds given: free mode does not move windows, and mode 3 has no
    // record here.
    for (const uint8_t mode : {uint8_t{1}, uint8_t{3}}) {
        const PlacementResult r = DecidePlacement(s, Request(mode, "DFA", here));
        EXPECT_FALSE(r.maximised);
        EXPECT_EQ(r.bounds, here) << "mode " << int(mode) << ": nothing for it";
    }
    // The record's height 302 of a 600-pixel client is 181.2, truncated to 181.
    EXPECT_EQ(DecidePlacement(s, Request(2, "DFA")).bounds, QRect(208, 0, 779, 181));

    PlacementRequest noKind = Request(2, "DFA", here);
    noKind.kind = 0;
    // A window without a kind keeps its bounds even in a scheme mode.
    EXPECT_EQ(DecidePlacement(s, noKind).bounds, here);
    // A client of zero width or height keeps the bounds too.
    for (const QSize client : {QSize(0, 600), QSize(1000, 0)}) {
        PlacementRequest empty = Request(2, "DFA", here);
        empty.client = client;
        EXPECT_EQ(DecidePlacement(s, empty).bounds, here) << "an empty client area keeps the bounds";
    }

    // The second window of a kind goes 20/20 further, the third 40/40.
    PlacementRequest second = Request(2, "DFA");
    second.others = {QPoint(208, 0)};
    EXPECT_EQ(DecidePlacement(s, second).bounds.topLeft(), QPoint(228, 20));
    PlacementRequest third = Request(2, "DFA");
    third.others = {QPoint(208, 0), QPoint(228, 20)};
    const QRect t = DecidePlacement(s, third).bounds;
    EXPECT_EQ(t.topLeft(), QPoint(248, 40));
    // 248 + 779 = 1027 passes the 1000-pixel client, so the width is cut to 752.
    EXPECT_EQ(t.right() + 1, 1000) << "then cut at the client's edge";
}

TEST(PlacementRules, StoringAScheme)
{
    PlacementTable table{};
    // StoreWindowScheme reuses the record that already holds the kind for the scheme rather than
    // adding a second.
    table[0] = Rec(3, "DNA", 1, 1, 1, 1); // reused for DNA in scheme 3
    table[1] = Rec(2, "DFA", 5, 5, 5, 5); // another scheme: untouched
    // Scheme 0 marks the record free; the old category is overwritten with the kind's own.
    table[2].category = 99;               // a free record with a stale category
    const QSize client(1000, 600);
    StoreWindowScheme(table, 3,
                      {{PackKindCode("DNA"), QRect(100, 60, 500, 300)},
                       {static_cast<uint16_t>(PackKindCode("DMA") | 0x8000), QRect(333, 7, 667, 593)},
                       {0, QRect(0, 0, 10, 10)}},
                      client);
    EXPECT_EQ(table[0], Rec(3, "DNA", 100, 100, 500, 500));
    EXPECT_EQ(table[1], Rec(2, "DFA", 5, 5, 5, 5));
    // 7 and 593 of 600 pixels become 7 x 1000 / 600 = 11.67 and 988.3, truncated to 11 and 988;
    // bit 15 of the kind is dropped on storing.
    EXPECT_EQ(table[2], Rec(3, "DMA", 333, 11, 667, 988)) << "per mille truncated, category of the kind";
    EXPECT_EQ(table[3].scheme, 0) << "a window without a kind is skipped";

    PlacementTable untouched = table;
    // A client of zero height leaves the table exactly as it was.
    StoreWindowScheme(table, 3, {{PackKindCode("DNA"), QRect(1, 1, 1, 1)}}, QSize(1000, 0));
    EXPECT_EQ(table, untouched) << "an empty client area stores nothing";

    PlacementTable full{};
    for (PlacementRecord& r : full)
        r = Rec(2, "VFC", 0, 0, 1, 1);
    // Every record belongs to another scheme, so the DNA window finds no free record and nothing
    // is stored.
    StoreWindowScheme(full, 3, {{PackKindCode("DNA"), QRect(1, 1, 1, 1)}}, client);
    for (const PlacementRecord& r : full)
        EXPECT_EQ(r.scheme, 2) << "no record free: the window is skipped";

    // Stored and re-applied, a window comes back where it was (within the
    // rounding of per mille).
    PlacementSchemes s;
    const QRect where(123, 45, 456, 321);
    // Stored in scheme 4 and decided again in mode 4 with the same 1000x600 client, the rectangle
    // returns within one pixel.
    StoreWindowScheme(s.table, 4, {{PackKindCode("CXD"), where}}, client);
    const QRect back = DecidePlacement(s, Request(4, "CXD")).bounds;
    EXPECT_LE(std::abs(back.left() - where.left()), 1);
    EXPECT_LE(std::abs(back.top() - where.top()), 1);
    EXPECT_LE(std::abs(back.width() - where.width()), 1);
    EXPECT_LE(std::abs(back.height() - where.height()), 1);
}

TEST(PlacementRules, TaskbarMargins)
{
    const QRect screen(0, 0, 1920, 1080);
    // The margins are the gap on each side between the screen and its available area; a second
    // screen at x = 1920 shows they work from the screen's own origin.
    EXPECT_EQ(TaskbarMarginsOf(screen, QRect(0, 0, 1920, 1040)), QMargins(0, 0, 0, 40));
    EXPECT_EQ(TaskbarMarginsOf(screen, QRect(60, 0, 1860, 1080)), QMargins(60, 0, 0, 0));
    EXPECT_EQ(TaskbarMarginsOf(screen, QRect(0, 40, 1920, 1040)), QMargins(0, 40, 0, 0));
    EXPECT_EQ(TaskbarMarginsOf(screen, QRect(0, 0, 1860, 1080)), QMargins(0, 0, 60, 0));
    EXPECT_EQ(TaskbarMarginsOf(QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 984)), QMargins(0, 0, 0, 40));
    // Both flags start true, so the test shows that ReadTaskbar writes false to each.
    bool autoHide = true;
    bool onTop = true;
    ReadTaskbar(autoHide, onTop);
    EXPECT_FALSE(autoHide);
    EXPECT_FALSE(onTop);
}

TEST(PlacementRules, MainWindowRectangleByProgramType)
{
    MainWindowInput in;
    // The window's current rectangle, used as it is by type 6 and for its top by type 1.
    in.current = QRect(100, 50, 800, 600);
    in.sampleWidth = 640; // 640 x 105 / 64 = 1050
    in.sizePos = QRect(300, 200, 1000, 700);
    in.screen = QSize(1920, 1080);
    in.desktop = QRect(0, 0, 1920, 1040);
    in.margins = QMargins(0, 0, 0, 40);
    const struct {
        uint8_t type;
        int sizePosLeft;
        QRect out;
    } cases[] = {
        {3, 300, QRect(300, 200, 1000, 700)}, {0, 300, QRect(300, 200, 1000, 700)},
        {9, 300, QRect(300, 200, 1000, 700)}, // any other type is the normal one
        {1, 300, QRect(300, 50, 640, 440)},   // installer: saved left, current top
        {2, 300, QRect(870, 0, 1050, 1040)},  // at the right edge, cut to the desktop
        {2, 700, QRect(20, 0, 1050, 1040)},   // saved right of a third: at the left
        {4, 300, QRect(870, 0, 1050, 1040)},  {5, 700, QRect(20, 0, 1050, 1040)},
        {6, 300, QRect(100, 50, 800, 600)}, // calculator: as it is
        {7, 300, QRect(850, 0, 1050, 1040)},  {7, 700, QRect(5, 0, 1050, 1040)},
        {8, 300, QRect(870, 0, 1050, 1040)},  {8, 700, QRect(5, 0, 1050, 1040)},
    };
    // Types 2, 4, 5, 7 and 8 use the 1050 width and the full desktop height, at the right edge
    // when the saved left is 300 (1920 - 1050 = 870, or 850 for type 7) and at the left when it is
    // 700, beyond a third of 1920.
    for (const auto& c : cases) {
        MainWindowInput i = in;
        i.programType = c.type;
        i.sizePos.moveLeft(c.sizePosLeft);
        if (c.type == 3 || c.type == 0 || c.type == 9)
            i.sizePos = QRect(300, 200, 1000, 700);
        EXPECT_EQ(ComputeMainWindowRect(i), c.out) << "type " << int(c.type) << " left " << c.sizePosLeft;
    }

    // A saved rectangle larger than the desktop is cut to it and moved onto it.
    MainWindowInput big = in;
    big.sizePos = QRect(-50, -30, 2500, 1500);
    // The 2500x1500 rectangle is cut to the 1920x1040 desktop and moved to its origin.
    EXPECT_EQ(ComputeMainWindowRect(big), QRect(0, 0, 1920, 1040));
    // Off the bottom right: moved back.
    big.sizePos = QRect(1500, 900, 800, 600);
    // 1500 + 800 passes 1920, so x becomes 1920 - 800 = 1120; 900 + 600 passes 1040, so y becomes
    // 440.
    EXPECT_EQ(ComputeMainWindowRect(big), QRect(1120, 440, 800, 600));
    // A taskbar at the top keeps the window below it.
    MainWindowInput top = in;
    top.desktop = QRect(0, 40, 1920, 1040);
    top.margins = QMargins(0, 40, 0, 0);
    top.sizePos = QRect(300, 10, 1000, 700);
    // A taskbar 40 pixels high at the top moves y from 10 down to 40, the desktop's top.
    EXPECT_EQ(ComputeMainWindowRect(top), QRect(300, 40, 1000, 700));
}
