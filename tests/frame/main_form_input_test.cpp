// Input of the main window reaching its page: keys and characters, mouse and
// wheel through Qt events, relayout and merged repaints on the timer's ticks;
// and screenshots of the empty page and of a page behind a data window.

#include "main_form_test_support.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace main_test;

namespace {

class MainFormInputTest : public MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        if (HasFailure())
            return;
        // The recording hooks must be set before the window starts, so the page the start builds
        // is a RecordingPage and log.last points at it for the tests below.
        SetPageHooks(RecordingHooks(log));
        window = MakeStarted();
        ASSERT_FALSE(window->Terminated());
        ASSERT_NE(log.last, nullptr);
        page = log.last;
        // Ticks come from the tests only.
        window->TimerTik()->stop();
    }
    void TearDown() override
    {
        // The window is reset here, inside TearDown, so it is destroyed before the base fixture's
        // TearDown runs; left to member destruction it would outlive that teardown.
        window.reset();
        MainFormFixture::TearDown();
    }
    // With the timer stopped in SetUp, each call runs the timer handler once, so a test counts
    // ticks exactly and can place itself on an odd or an even one.
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            window->TimerTikTimer();
    }

    PageLog log;
    std::unique_ptr<TMainForm> window;
    RecordingPage* page = nullptr;
};

using Ev = std::pair<int32_t, uint8_t>;

TEST_F(MainFormInputTest, KeysAndCharactersReachThePage)
{
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        std::vector<int32_t> handled;
        std::vector<Ev> expected;
        bool result;
    };
    const QString c = QString::fromUtf8("č");
    const QString C = QString::fromUtf8("Č");
    // Each expected list is every (code, shift) pair the page got, in order. An unhandled Tab
    // reaches the page three times, but once it is consumed as a key its character never follows.
    // A typed character goes as one code-page byte, and one with no byte, like the Cyrillic
    // letter, sends nothing. RouteKey returns true only where the page consumed an event.
    const std::vector<Case> cases = {
        {"F1", Qt::Key_F1, Qt::NoModifier, {}, {}, {{112, 0}}, false},
        {"F1 handled", Qt::Key_F1, Qt::NoModifier, {}, {112}, {{112, 0}}, true},
        {"Tab, then its character", Qt::Key_Tab, Qt::NoModifier, "\t", {}, {{9, 0}, {9, 8}, {9, 0}}, false},
        {"Tab handled as a key: no character", Qt::Key_Tab, Qt::NoModifier, "\t", {9}, {{9, 0}}, true},
        {"c-caron typed, then with the real shift",
         Qt::Key_C,
         Qt::NoModifier,
         c,
         {},
         {{0xE8, 8}, {0xE8, 0}},
         false},
        {"capital with Shift", Qt::Key_C, Qt::ShiftModifier, C, {}, {{0xC8, 8}, {0xC8, 1}}, false},
        {"Ctrl+V is 22", Qt::Key_V, Qt::ControlModifier, "v", {}, {{22, 8}, {22, 4}}, false},
        {"a typed character handled at once", Qt::Key_A, Qt::NoModifier, "a", {'a'}, {{'a', 8}}, true},
        {"Alt alone types nothing", Qt::Key_X, Qt::AltModifier, "x", {}, {}, false},
        {"Ctrl+Delete: key with shift flags", Qt::Key_Delete, Qt::ControlModifier, {}, {}, {{46, 4}}, false},
        {"a character outside the code page",
         Qt::Key_unknown,
         Qt::NoModifier,
         QString::fromUtf8("€"),
         {},
         {{0x80, 8}, {0x80, 0}},
         false},
        {"no byte for it", Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("ж"), {}, {}, false},
    };
    for (const Case& k : cases) {
        page->events.clear();
        const auto handled = k.handled;
        // The page consumes any code listed in handled and echoes every other code back unchanged,
        // which the window takes as not handled; handled is copied so the lambda owns its own
        // list.
        page->answer = [handled](int32_t code, uint8_t) {
            for (int32_t h : handled)
                if (h == code)
                    return PageEvent::Consumed;
            return code;
        };
        EXPECT_EQ(window->RouteKey(k.key, k.mods, k.text), k.result) << k.name;
        EXPECT_EQ(page->events, k.expected) << k.name;
    }
}

TEST_F(MainFormInputTest, NothingWhileInputIsBusy)
{
    // With the busy flag set, RouteKey turns both a bare key and a typed character away before the
    // page sees either, and returns false.
    InputBusy = true;
    EXPECT_FALSE(window->RouteKey(Qt::Key_F1, Qt::NoModifier, {}));
    EXPECT_FALSE(window->RouteKey(Qt::Key_A, Qt::NoModifier, "a"));
    EXPECT_TRUE(page->events.empty());
}

TEST_F(MainFormInputTest, RelayoutAndMergedRepaintsOnEvenTicks)
{
    Ticks(4); // the deferred first paint
    // Four ticks let the deferred first paint pass; one more if needed leaves the count even, so
    // the next tick is odd and the one after it paints.
    if (window->Tick() % 2 == 1)
        Ticks(1); // on an even tick now: the next one is odd
    const int paints = page->paints;
    const int layouts = page->layouts;
    // Answering code 1 makes the page ask for a relayout and code 2 a repaint; the left button's
    // events include code 1, and the right-button presses below are what request the repaint.
    page->answer = [](int32_t code, uint8_t) {
        return code == 1 ? PageEvent::Relayout : code == 2 ? PageEvent::Repaint : code;
    };
    QWidget* s = window->Surface();
    window->SurfaceMouseDown(Qt::LeftButton, QPoint(5, 5), {});
    window->SurfaceMouseUp(Qt::LeftButton, QPoint(5, 5), {});
    // The relayout happens at once, inside the mouse handling, while the repaint waits for the
    // timer.
    EXPECT_EQ(page->layouts, layouts + 1) << "272 lays the page out";
    EXPECT_EQ(page->paints, paints) << "no paint outside the timer";
    Ticks(1);
    EXPECT_EQ(page->paints, paints) << "odd tick: no paint";
    Ticks(1);
    EXPECT_EQ(page->paints, paints + 1) << "the next even tick paints";

    // Several requests, one paint.
    for (int i = 0; i < 3; ++i) {
        window->SurfaceMouseDown(Qt::RightButton, QPoint(5, 5), {});
        window->SurfaceMouseUp(Qt::RightButton, QPoint(5, 5), {});
    }
    // One odd and one even tick: the three repaint requests made before them merge into a single
    // paint.
    Ticks(2);
    EXPECT_EQ(page->paints, paints + 2);
    Ticks(4);
    EXPECT_EQ(page->paints, paints + 2) << "nothing asked, nothing painted";
    (void)s;
}

TEST_F(MainFormInputTest, QtEventsOnTheWindow)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QWidget* surface = window->Surface();
    page->events.clear();

    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    // One left click through Qt reaches the page as three events, with codes 270, 1 and 270.
    EXPECT_EQ(page->Codes(), (std::vector<int32_t>{270, 1, 270}));

    page->events.clear();
    // An upward wheel step of 120 reaches the page as the single code 14.
    QWheelEvent up(QPointF(30, 30), surface->mapToGlobal(QPointF(30, 30)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(surface, &up);
    EXPECT_EQ(page->Codes(), std::vector<int32_t>{14});

    page->events.clear();
    // The key goes to whatever has focus, falling back to the window, so it takes the path a real
    // key press takes.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    QTest::keyClick(target, Qt::Key_F1);
    EXPECT_EQ(page->Codes(), std::vector<int32_t>{112}) << "one key press, handled once";

    // A modal dialog takes the keys for itself.
    page->events.clear();
    // The dialog is modal over the main window; qWait gives it time to show and take focus before
    // the keys are sent, and neither F1 nor A may reach the page.
    QDialog dialog(window.get());
    dialog.setModal(true);
    dialog.show();
    QTest::qWait(20);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_F1);
    QTest::keyClick(&dialog, Qt::Key_A);
    EXPECT_TRUE(page->events.empty());
    dialog.close();
}

// A data window for the screenshot.
class SampleDataWindow : public QWidget, public TDataForm {
public:
    // The data window has no Qt parent, and TDataForm is handed the same object as its widget; the
    // label and title make it visible in screenshots.
    SampleDataWindow() : QWidget(nullptr), TDataForm(this)
    {
        Kind = 4545;
        auto* l = new QVBoxLayout(this);
        l->addWidget(new QLabel(QString::fromUtf8("Datové okno nad stránkou")));
        setWindowTitle(QStringLiteral("DNA"));
    }
};

TEST_F(MainFormInputTest, KeysInADataWindowReachThePageFirstAndOnce)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* data = new SampleDataWindow;
    auto* edit = new QLineEdit(data);
    data->layout()->addWidget(edit);
    // AttachToMdiArea gives the sub-window holding the data window, or null, which the assert
    // stops on.
    QMdiSubWindow* sub = data->AttachToMdiArea();
    ASSERT_NE(sub, nullptr);
    sub->show();
    window->MdiArea()->setActiveSubWindow(sub);
    edit->setFocus();
    QTest::qWait(10);
    // Focus must be on the edit, so the keys start there and any the edit ignores climb the parent
    // chain to the main window.
    ASSERT_EQ(QApplication::focusWidget(), edit);

    page->events.clear();
    QTest::keyClick(edit, Qt::Key_F1); // ignored by the edit: Qt passes it up the parents
    EXPECT_EQ(page->Codes(), std::vector<int32_t>{112});

    page->events.clear();
    QTest::keyClick(edit, Qt::Key_B);
    // The page sees 'b' twice, as key and as character; both unanswered, the letter still lands in
    // the edit.
    EXPECT_EQ(page->Codes(), (std::vector<int32_t>{'b', 'b'}));
    EXPECT_EQ(edit->text(), QStringLiteral("b")) << "unhandled, the key goes on to the edit";

    // From here a zero answer to the typed-character event consumes it, while keys are still
    // echoed back as unhandled.
    page->answer = [](int32_t code, uint8_t shift) { return shift == PageShift::Typed ? 0 : code; };
    QTest::keyClick(edit, Qt::Key_C);
    EXPECT_EQ(edit->text(), QStringLiteral("b")) << "handled by the page, the edit never sees it";
}

TEST_F(MainFormInputTest, ClosingADataWindowActivatesTheOneActiveBeforeIt)
{
    // A list, a window opened from it, and a third one opened from the
    // second: closing the third leads back to the second, not to the first
    // one the area holds.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QMdiArea* area = window->MdiArea();
    // Each opened window deletes itself on close and is made active at once, so the area's
    // activation history follows the order of opening.
    auto open = [area] {
        QMdiSubWindow* sub = (new SampleDataWindow)->AttachToMdiArea();
        if (sub != nullptr) {
            sub->setAttribute(Qt::WA_DeleteOnClose);
            sub->show();
            area->setActiveSubWindow(sub);
        }
        return sub;
    };
    std::vector<QMdiSubWindow*> subs;
    for (int i = 0; i < 3; ++i) {
        subs.push_back(open());
        ASSERT_NE(subs.back(), nullptr);
    }
    ASSERT_EQ(area->activeSubWindow(), subs[2]);
    subs[2]->close();
    // The wait lets the close and the reactivation that follows it run in the event loop before
    // the check.
    QTest::qWait(10);
    EXPECT_EQ(area->activeSubWindow(), subs[1]);

    // And the history holds when the user went back to the first window
    // before opening another.
    area->setActiveSubWindow(subs[0]);
    // Opened after the user went back to the first window, this one's predecessor is subs[0], even
    // though subs[1] is the later of the two in the area.
    QMdiSubWindow* last = open();
    ASSERT_NE(last, nullptr);
    last->close();
    QTest::qWait(10);
    EXPECT_EQ(area->activeSubWindow(), subs[0]);
}

TEST_F(MainFormInputTest, TheFirstFrameShowsThePageWithoutWaitingForATick)
{
    // Start has already painted the page into the back buffer, before any show.
    EXPECT_GT(window->FramesPainted(), 0u) << "the page is in the back buffer before the window shows";
    bool shown = false;
    // The callback is set before show, and with the timer stopped in SetUp only the window's own
    // paint can call it; the loop waits up to a second for it.
    window->onFirstFrame = [&shown] { shown = true; };
    window->show();
    QElapsedTimer clock;
    clock.start();
    while (!shown && clock.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(shown) << "no timer tick ran: the window's own first paint shows the page";
}

TEST_F(MainFormInputTest, TheFirstFrameShowsThePageAtTheSizeTheWindowShowsWith)
{
    // The window lays its surface out anew when it shows; the frame reported
    // as the first must hold the page drawn at that size, not the blank
    // buffer the resize left.
    bool shown = false;
    QSize buffer, surface;
    QRgb inside = 0;
    // Read at the moment of the first frame: the buffer must already match the surface size and
    // hold the page's colour at (100, 60).
    window->onFirstFrame = [&] {
        shown = true;
        const QImage& image = window->BackBuffer().Image();
        buffer = image.size();
        surface = window->Surface()->size();
        inside = image.pixel(100, 60); // inside the rectangle RecordingPage paints
    };
    // Resizing before show makes show lay the surface out at a new size, which is the resize this
    // test checks the first frame survives.
    window->resize(700, 500);
    window->show();
    QElapsedTimer clock;
    clock.start();
    while (!shown && clock.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(shown);
    EXPECT_EQ(buffer, surface);
    // Only the red, green and blue bytes are compared; the alpha byte is masked off on both sides.
    EXPECT_EQ(inside & 0xFFFFFFu, QColor(0x40, 0x80, 0xC0).rgb() & 0xFFFFFFu) << "the page is in the frame";
}

TEST_F(MainFormInputTest, ScreenshotsOfThePages)
{
    window->resize(640, 420);
    window->show();
    QTest::qWait(10);
    // Two ticks include one even tick, so any repaint asked for is drawn before the grab.
    Ticks(2);
    // QEVW_BINARY_DIR is a macro given at build time; the PNGs are written into that folder.
    const std::string dir = QEVW_BINARY_DIR;
    EXPECT_TRUE(window->grab().save(QString::fromStdString(dir + "/main_form_test_page.png")));

    auto* data = new SampleDataWindow;
    QMdiSubWindow* sub = data->AttachToMdiArea();
    ASSERT_NE(sub, nullptr);
    sub->setGeometry(200, 120, 300, 160);
    sub->show();
    Ticks(2);
    EXPECT_TRUE(window->grab().save(QString::fromStdString(dir + "/main_form_page_behind_data_window.png")));
    EXPECT_GT(window->FramesPainted(), 0u);
    // Destroyed with the data window still open.
    const DataFormRef ref(data);
    window.reset();
    EXPECT_FALSE(ref) << "the data window went with the main window";
}

// This test uses the plain fixture and makes its own window, so no recording hooks are set and the
// page starts with no items.
TEST_F(MainFormFixture, ScreenshotOfTheEmptyPage)
{
    auto w = MakeStarted();
    ASSERT_NE(w->Page(), nullptr);
    EXPECT_EQ(w->Page()->count(), 0);
    w->resize(480, 300);
    w->show();
    // FormPaint is called directly, since no timer tick runs before the grab.
    w->FormPaint();
    const QImage img = w->grab().toImage();
    EXPECT_TRUE(img.save(QString::fromStdString(std::string(QEVW_BINARY_DIR) + "/main_form_empty_page.png")));
    // The centre pixel must equal the form colour the default colour table gives, so nothing was
    // drawn over the middle of the empty page.
    const QColor form = ColourOfSetting(kDefaultColourTable[2]);
    EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() / 2), form) << "the form's colour";
}

} // namespace
