// Placement applied to the MDI area: modes, cascades, storing and
// re-applying a scheme, and screenshots of the layouts.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollBar>

#include "frame/windows/placement.h"
#include "tests/frame/data_form_test_support.h"

using namespace dftest;

namespace {

// Exercises window placement inside a TestHost's MDI area with ProbeWindow and the demo list and
// detail windows, comparing the results with the pure placement rules. SetUp resets every scheme
// to its default records and shows the host with scroll bars off, so the viewport is the client
// size the rules cut against; TearDown deletes the data windows before the host. Placed creates a
// window under the host and places it in a mode number: 0 maximised, 1 free, 2 to 4 schemes 1 to
// 3. Expected looks up the record FindPlacementRecord picks for a mode and kind and turns it into
// a rectangle for the current viewport. Settle runs after showing, closing or state changes,
// before geometry is read.
class PlacementMdi : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        // Each scheme from kFirstScheme to kLastScheme gets its default records, so every test
        // starts from the same table whatever an earlier test stored.
        Config().Update([](ConfigValues& v) {
            v.schemes = PlacementSchemes{};
            for (int s = kFirstScheme; s <= kLastScheme; ++s)
                SetDefaultScheme(v.schemes, s);
        });
        host = new TestHost;
        // Without scroll bars the viewport keeps the area's full size, which Client and the
        // placement cuts both use.
        host->area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        host->area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        host->show();
        Settle();
    }
    void TearDown() override
    {
        // Data windows go first, while the host they name as Master still exists.
        DeleteDataWindows(host);
        delete host;
        Settle();
    }
    QSize Client() const { return host->area->viewport()->size(); }
    ProbeWindow* Placed(const char* kind, uint8_t mode)
    {
        auto* w = new ProbeWindow(PackKindCode(kind), kind);
        w->Master = host;
        w->UmistiFormularInMode(mode);
        return w;
    }
    // An unknown kind fails the EXPECT_GE and yields an empty rectangle, so the caller's
    // comparison fails as well.
    QRect Expected(int scheme, const char* kind) const
    {
        const PlacementSchemes s = Config().Read([](const ConfigValues& v) { return v.schemes; });
        const int i = FindPlacementRecord(s.table, static_cast<uint8_t>(scheme), PackKindCode(kind));
        EXPECT_GE(i, 0) << kind;
        return i >= 0 ? RecordRect(s.table[static_cast<size_t>(i)], Client()) : QRect();
    }

    ScopedConfig config;
    TestHost* host = nullptr;
};

} // namespace

TEST_F(PlacementMdi, ModesMaximisedFreeAndScheme)
{
    // Mode 0 both maximises and shows the window.
    ProbeWindow* maxed = Placed("DMA", 0);
    EXPECT_TRUE(maxed->SubWindow()->isMaximized());
    EXPECT_TRUE(maxed->SubWindow()->isVisible());
    maxed->CloseWindow();
    Settle();

    auto* free = new ProbeWindow(PackKindCode("DMA"), "free");
    free->Master = host;
    // Attached and moved by hand, so free mode can show that it keeps an existing geometry.
    QMdiSubWindow* sub = free->AttachToMdiArea();
    sub->setGeometry(17, 23, 300, 200);
    free->UmistiFormularInMode(1);
    EXPECT_EQ(sub->geometry(), QRect(17, 23, 300, 200)) << "left where it was";
    EXPECT_FALSE(sub->isMaximized());

    // Scheme 1 has a record of its own for DMA.
    free->UmistiFormularInMode(2);
    EXPECT_EQ(sub->geometry(), Expected(2, "DMA"));
    // From maximised back to a scheme: normal state, scheme rectangle.
    sub->showMaximized();
    // Maximised first, so the scheme mode must also bring the window back to the normal state.
    free->UmistiFormularInMode(4);
    EXPECT_FALSE(sub->isMaximized());
    EXPECT_EQ(sub->geometry(), Expected(4, "DMA"));
}

TEST_F(PlacementMdi, FreeModeOpensAtTheDesignSizeAndKeepsMaximisedWindowsMaximised)
{
    // A probe window's design size is its widget's size, 240 x 160.
    ProbeWindow* first = Placed("DNA", 1);
    QMdiSubWindow* sub = first->SubWindow();
    const QMargins frame = sub->contentsMargins();
    // The first free window opens at (0, 0), its 240x160 widget grown by the sub-window's frame
    // margins.
    EXPECT_EQ(sub->geometry(), QRect(QPoint(0, 0), QSize(240, 160).grownBy(frame)));
    ProbeWindow* second = Placed("DMA", 1);
    // The step on both axes is frame.top(), the title bar height.
    EXPECT_EQ(second->SubWindow()->geometry(),
              QRect(QPoint(frame.top(), frame.top()), QSize(240, 160).grownBy(frame)))
        << "one title bar right and down of the first";

    // Over a maximised active window a new one opens maximised; the one
    // below stays maximised, and restores to its design size.
    host->area->setActiveSubWindow(sub);
    sub->showMaximized();
    Settle();
    // Placed while the maximised window is active, so it opens maximised too.
    ProbeWindow* third = Placed("DLL", 1);
    Settle();
    EXPECT_TRUE(third->SubWindow()->isMaximized());
    EXPECT_TRUE(sub->isMaximized());
    EXPECT_FALSE(second->SubWindow()->isMaximized()) << "only the window below counts";
    host->area->setActiveSubWindow(second->SubWindow());
    Settle();
    EXPECT_TRUE(sub->isMaximized()) << "activating another window restores nothing";
    EXPECT_TRUE(third->SubWindow()->isMaximized());
    third->SubWindow()->showNormal();
    // Restored, it takes the design size plus the frame.
    EXPECT_EQ(third->SubWindow()->size(), QSize(240, 160).grownBy(frame));

    // A window larger than the data area is cut to it.
    auto* large = new ProbeWindow(PackKindCode("DAK"), "large");
    large->resize(5000, 4000);
    large->Master = host;
    // A normal window is made active first, so the large window is not opened maximised.
    host->area->setActiveSubWindow(second->SubWindow());
    large->UmistiFormularInMode(1);
    // The 5000x4000 window is cut to exactly the viewport size.
    EXPECT_EQ(large->SubWindow()->size(), Client());
}

TEST_F(PlacementMdi, UnderTheMainWindowASchemesPlaceWinsOverMaximised)
{
    const struct {
        const char* name;
        uint8_t mode;
        bool emptySchemes;
        const char* kind;
        bool maximised;
    } cases[] = {
        {"maximised mode", 0, false, "DFA", true},
        {"free mode", 1, false, "DFA", true},
        {"scheme 1, a record of its own", 2, false, "DFA", false},
        {"scheme 3, a record of its own", 4, false, "DNA", false},
        {"scheme 2, a relative's record", 3, false, "PNA", false},
        {"a scheme without records", 3, true, "DNA", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The mode comes from the configuration here, because PlaceAndShow takes no mode; with
        // emptySchemes no records exist, so the scheme mode maximises the window.
        Config().Update([&c](ConfigValues& v) {
            v.placementMode = c.mode;
            v.schemes = PlacementSchemes{};
            if (!c.emptySchemes)
                for (int s = kFirstScheme; s <= kLastScheme; ++s)
                    SetDefaultScheme(v.schemes, s);
        });
        auto* w = new ProbeWindow(PackKindCode(c.kind), c.kind);
        w->Master = host;
        w->PlaceAndShow(true);
        QMdiSubWindow* sub = w->SubWindow();
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->isMaximized(), c.maximised);
        if (!c.maximised)
            EXPECT_EQ(sub->geometry(), Expected(c.mode, c.kind)) << "the scheme's rectangle";
        w->CloseWindow();
        Settle();
    }
}

TEST_F(PlacementMdi, SecondAndThirdWindowsOfAKindCascade)
{
    // Index 1 holds the shifts of mode 3 (scheme 2), the mode the windows below use.
    Config().Update([](ConfigValues& v) {
        v.schemes.shiftRight[1] = 20;
        v.schemes.shiftDown[1] = 20;
    });
    const QRect first = Expected(3, "DNA");
    std::vector<ProbeWindow*> windows;
    for (int i = 0; i < 3; ++i) {
        windows.push_back(Placed("DNA", 3));
        const QRect r = windows.back()->SubWindow()->geometry();
        // Window i is shifted 20 x i from the record's corner: 0, 20, 40.
        EXPECT_EQ(r.topLeft(), first.topLeft() + QPoint(20 * i, 20 * i)) << "window " << i;
        // Whatever the shift, the window is cut so it ends inside the viewport.
        EXPECT_LE(r.right(), Client().width() - 1) << "cut to the client area";
        EXPECT_LE(r.bottom(), Client().height() - 1);
    }
    // A window without a kind takes no part in the cascade.
    windows[1]->Kind = 0;
    ProbeWindow* fourth = Placed("DNA", 3);
    EXPECT_EQ(fourth->SubWindow()->geometry().topLeft(), first.topLeft() + QPoint(20, 20));
}

TEST_F(PlacementMdi, AStoredSchemeIsReapplied)
{
    ProbeWindow* a = Placed("DNA", 1);
    ProbeWindow* b = Placed("CXD", 1);
    ProbeWindow* c = Placed("DAK", 1);
    a->SubWindow()->setGeometry(10, 20, 400, 300);
    b->SubWindow()->setGeometry(420, 20, 500, 250);
    c->SubWindow()->setGeometry(100, 350, 600, 200);
    // The normal rectangle is taken before minimising; the scheme restores c to this and not to
    // its minimised geometry.
    const QRect cRestored = c->SubWindow()->geometry();
    c->SubWindow()->showMinimized();
    Settle();
    SaveWindowScheme(3);

    const std::vector<std::pair<ProbeWindow*, QRect>> expected = {
        {a, QRect(10, 20, 400, 300)}, {b, QRect(420, 20, 500, 250)}, {c, cRestored}};
    c->SubWindow()->showNormal();
    for (const auto& [w, r] : expected)
        w->SubWindow()->setGeometry(0, 0, 150, 100);
    ApplyWindowScheme(3);
    for (const auto& [w, r] : expected) {
        SCOPED_TRACE(KindCodeText(w->Kind));
        const QRect g = w->SubWindow()->geometry();
        // One pixel of tolerance covers the rounding to per mille and back.
        EXPECT_LE(std::abs(g.left() - r.left()), 1);
        EXPECT_LE(std::abs(g.top() - r.top()), 1);
        EXPECT_LE(std::abs(g.width() - r.width()), 1);
        EXPECT_LE(std::abs(g.height() - r.height()), 1);
    }
    // The mode itself is not changed by applying a scheme.
    EXPECT_EQ(Config().Read([](const ConfigValues& v) { return v.placementMode; }), WindowMode::Free);
}

// For each mode, lays out two lists each with a dependent detail, selects rows and saves a grab of
// the host as a PNG under ScreenshotDir.
TEST_F(PlacementMdi, Screenshots)
{
    const struct {
        const char* name;
        uint8_t mode;
    } modes[] = {{"MAX", 0}, {"FREE", 1}, {"SCH1", 2}, {"SCH2", 3}, {"SCH3", 4}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        auto* list = new DemoList(PackKindCode("VFC"));
        list->Master = host;
        list->UmistiFormularInMode(m.mode);
        auto* detail = new DemoDetail(PackKindCode("DFA"));
        // As Master and Dependent of the list, the detail is filled from the list's current row,
        // which the checks after setCurrentRow read back.
        detail->Master = list;
        detail->Dependent = true;
        detail->UmistiFormularInMode(m.mode);
        auto* names = new DemoList(PackKindCode("DNA"));
        names->Master = host;
        names->UmistiFormularInMode(m.mode);
        auto* more = new DemoDetail(PackKindCode("DMA"));
        more->Master = names;
        more->Dependent = true;
        more->UmistiFormularInMode(m.mode);
        list->list->setCurrentRow(2);
        names->list->setCurrentRow(5);
        EXPECT_FALSE(detail->fields.empty()) << "the detail follows the list";
        EXPECT_EQ(detail->fields[1], list->rows[2].name);
        Settle();
        const QImage shot = host->grab().toImage();
        EXPECT_TRUE(shot.save(QString::fromStdString(ScreenshotDir() + "/placement_" + m.name + ".png")));
        // Everything but the main window is closed so the next mode starts from an empty area.
        CloseDataWindowsButMain();
        Settle();
    }

    Config().Update([](ConfigValues& v) {
        // Index 2 holds the shifts of mode 4, so the three DMA windows below cascade by 24 pixels.
        v.schemes.shiftRight[2] = 24;
        v.schemes.shiftDown[2] = 24;
    });
    for (int i = 0; i < 3; ++i) {
        auto* w = new DemoList(PackKindCode("DMA"));
        w->Master = host;
        w->list->setCurrentRow(i);
        w->UmistiFormularInMode(4);
    }
    Settle();
    EXPECT_TRUE(
        host->grab().toImage().save(QString::fromStdString(ScreenshotDir() + "/placement_cascade.png")));
}

// Checks the placement calls made with a null window on the primary screen: the margins match
// those computed from screen and available geometry, and a 5000x4000 saved rectangle yields the
// desktop's size.
TEST(PlacementMainWindow, TheProgramTypesOnTheOffscreenScreen)
{
    EnsureApp();
    ScopedConfig config;
    Config().Update([](ConfigValues& v) {
        v.mainLeft = 10;
        v.mainTop = 20;
        v.mainWidth = 5000;
        v.mainHeight = 4000;
    });
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(TaskbarMargins(nullptr),
              TaskbarMarginsOf(QGuiApplication::primaryScreen()->geometry(), desktop));
    const QRect r = MainWindowRect(3, nullptr, 500);
    EXPECT_TRUE(desktop.contains(r)) << "an oversized saved rectangle is kept on the desktop";
    EXPECT_EQ(r.size(), desktop.size());
}
