// The main window's caption while data windows are maximised, restored,
// renamed and closed, and after the data-set switch has closed them all.

#include "tests/frame/command_test_support.h"

#include <QApplication>
#include <QMdiSubWindow>

#include <random>
#include <string>
#include <vector>

#include "frame/windows/main_caption.h"
#include "frame/windows/main_form.h"
#include "main_form_test_support.h"

namespace {

using cmdtest::CommandFixture;

enum class Op { OpenMaximised, OpenNormal, OpenDependent, Activate, Rename, Restore, Maximise, Close };

struct Step {
    Op op;
    int window; // the window's number: "w0", "w1" ...
};

class MainCaptionTest : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        FillMainMenu(host, DataSetCode::Drugs);
        host->activateWindow();
        QApplication::setActiveWindow(host);
        // The caption is built after the host is activated and the menu filled, and before any
        // window opens, so it sees every change that follows; the base is set once here and only
        // one test replaces it.
        caption = std::make_unique<MainCaption>(host, host->area);
        caption->SetBase(QString::fromUtf8(kBase));
        dftest::Settle();
    }
    void TearDown() override
    {
        caption.reset();
        // Puts the Drugs data set back whatever a test switched to, so each test starts from the
        // same set.
        SetCurrentDataSet(DataSetCode::Drugs);
        CommandFixture::TearDown();
    }

    // Gives null for a number past the list. The cast holds because Do is the only place that adds
    // entries, and it adds only ProbeWindows.
    dftest::ProbeWindow* Window(int n) const
    {
        return n < static_cast<int>(windows.size()) ? static_cast<dftest::ProbeWindow*>(windows[n].get())
                                                    : nullptr;
    }

    // One step as the commands do it; false when its window is gone.
    bool Do(const Step& s)
    {
        // Opening ignores s.window and names the window by how many have been created so far.
        // Closed windows stay in the list, so numbers are never reused: open, close, open gives w0
        // and then w1.
        if (s.op == Op::OpenMaximised || s.op == Op::OpenNormal || s.op == Op::OpenDependent) {
            const std::string name = "w" + std::to_string(windows.size());
            auto* w = new dftest::ProbeWindow(KindOf("DNA"), name.c_str());
            TDataForm* active = ActiveDataForm();
            // A dependent open with no active data form falls back to an ordinary window whose
            // master is the host.
            const bool dependent = s.op == Op::OpenDependent && active != nullptr;
            w->Master = dependent ? active : static_cast<TDataForm*>(host);
            w->Dependent = dependent;
            windows.emplace_back(w);
            w->PlaceAndShow(s.op == Op::OpenMaximised);
            dftest::Settle();
            return true;
        }
        // False for a number never opened or a window whose subwindow is gone after Close; the
        // random walk then skips the soundness check.
        dftest::ProbeWindow* w = Window(s.window);
        if (w == nullptr || w->SubWindow() == nullptr)
            return false;
        switch (s.op) {
        case Op::Activate: host->area->setActiveSubWindow(w->SubWindow()); break;
        // Each rename appends an apostrophe, so every rename gives a new title and a caption that
        // kept the old one fails the check.
        case Op::Rename: w->setWindowTitle(w->windowTitle() + "'"); break;
        case Op::Restore: w->SubWindow()->showNormal(); break;
        case Op::Maximise: w->SubWindow()->showMaximized(); break;
        case Op::Close: w->CloseWindow(); break;
        default: break;
        }
        // Settling after every step lets queued window events reach the caption before ExpectSound
        // reads the title.
        dftest::Settle();
        return true;
    }

    // What must hold after every step: the caption names at most one window,
    // a maximised one that is open, and the active window when that one is
    // maximised.
    void ExpectSound(const std::string& where) const
    {
        const QString title = host->windowTitle();
        const QString base = QString::fromUtf8(kBase);
        // Fatal here, because everything below slices the title right after the base.
        ASSERT_TRUE(title.startsWith(base)) << where << ": " << title.toStdString();
        const QString rest = title.mid(base.size());
        EXPECT_LE(rest.count(QStringLiteral(" - [")), 1) << where << ": " << title.toStdString();
        if (!rest.isEmpty()) {
            // The rest has the form " - [name]": mid(4, size - 5) drops the four leading
            // characters and the closing bracket, so " - [w0]" (size 7) gives mid(4, 2), which is
            // "w0".
            const QString named = rest.mid(4, rest.size() - 5);
            bool present = false;
            for (QMdiSubWindow* sub : host->area->subWindowList())
                present = present || (sub->isVisible() && sub->isMaximized() && sub->windowTitle() == named);
            EXPECT_TRUE(present) << where
                                 << ": the caption names no open maximised window: " << title.toStdString();
        }
        QMdiSubWindow* active = host->area->activeSubWindow();
        // An exact title is demanded only when the active window is maximised; a restored active
        // window leaves the caption free to name another maximised window or none.
        if (active != nullptr && active->isVisible() && active->isMaximized())
            EXPECT_EQ(title, base + " - [" + active->windowTitle() + "]") << where;
    }

    // The switch to the goods data set and back closes every window.
    void SwitchDataSets()
    {
        // Each command is settled before the next, so the windows closed by the first are gone
        // before the second runs.
        ExecuteCommand(host, KindOf("sOF"), 0);
        dftest::Settle();
        ExecuteCommand(host, KindOf("sOM"), 0);
        dftest::Settle();
    }

    static constexpr const char* kBase = "KALVO - zkušební data";
    std::unique_ptr<MainCaption> caption;
    // Every window opened in the current sequence, closed ones included, so the numbers in Steps
    // stay valid; cleared after each data-set switch.
    std::vector<DataFormRef> windows;
};

TEST_F(MainCaptionTest, NamesTheMaximisedWindowAndNoClosedOne)
{
    // Each sequence once left the caption naming a window no longer open.
    const std::vector<std::vector<Step>> sequences = {
        {{Op::OpenMaximised, 0},
         {Op::Close, 0},
         {Op::OpenMaximised, 0},
         {Op::OpenMaximised, 0},
         {Op::OpenDependent, 0},
         {Op::Restore, 3},
         {Op::Activate, 3},
         {Op::Rename, 1}},
        {{Op::OpenNormal, 0},
         {Op::Maximise, 0},
         {Op::OpenDependent, 0},
         {Op::Maximise, 1},
         {Op::Close, 1},
         {Op::OpenNormal, 0},
         {Op::Rename, 0}},
        {{Op::OpenMaximised, 0},
         {Op::OpenMaximised, 0},
         {Op::Maximise, 0},
         {Op::OpenNormal, 0},
         {Op::Rename, 0},
         {Op::Maximise, 0},
         {Op::Rename, 0}},
    };
    for (size_t i = 0; i < sequences.size(); ++i) {
        for (size_t k = 0; k < sequences[i].size(); ++k) {
            // Do's result is not needed here: each scripted step addresses a window that is still
            // open when it runs. Sequence 0, for instance, opens w0, closes it, and then opens w1,
            // w2 and w3.
            Do(sequences[i][k]);
            ExpectSound("sequence " + std::to_string(i) + " step " + std::to_string(k));
        }
        SwitchDataSets();
        EXPECT_EQ(host->windowTitle().toStdString(), kBase) << "sequence " << i << ": no window is open";
        // Emptying the list makes the next sequence name its windows from w0 again.
        windows.clear();
    }
}

TEST_F(MainCaptionTest, StaysSoundThroughRandomWalks)
{
    for (unsigned seed = 1; seed <= 120; ++seed) {
        // The seed alone fixes each walk, so a failure is reproduced from the seed printed with
        // it.
        std::mt19937 random(seed);
        for (int k = 0; k < 10; ++k) {
            // Casting modulo 8 relies on Op having exactly eight enumerators in this order; adding
            // one changes every walk.
            const auto op = static_cast<Op>(random() % 8);
            // Picks among all windows created, closed ones too, so some steps address a gone
            // window and Do returns false; with no windows yet every non-open step does.
            const int window = windows.empty() ? 0 : static_cast<int>(random() % windows.size());
            if (Do({op, window}))
                ExpectSound("seed " + std::to_string(seed) + " step " + std::to_string(k));
        }
        SwitchDataSets();
        // Fatal, because after a failed switch the next seed would start with windows still open.
        ASSERT_EQ(host->windowTitle().toStdString(), kBase) << "seed " << seed;
        windows.clear();
    }
}

TEST_F(MainCaptionTest, ANewBaseKeepsTheMaximisedWindowsTitle)
{
    Do({Op::OpenMaximised, 0});
    caption->SetBase(QStringLiteral("KALVO"));
    dftest::Settle();
    // The new base is combined with the title of the window that is already maximised, without
    // another window event.
    EXPECT_EQ(host->windowTitle(), QStringLiteral("KALVO - [w0]"));
    Do({Op::Close, 0});
    EXPECT_EQ(host->windowTitle(), QStringLiteral("KALVO"));
}

} // namespace

// The program's own main window keeps its caption the same way.
namespace {

class MainFormCaptionTest : public main_test::MainFormFixture {};

TEST_F(MainFormCaptionTest, TheDataCaptionAndTheMaximisedWindow)
{
    auto w = MakeStarted();
    ASSERT_NE(w->MdiArea(), nullptr);
    w->show();
    const QString base = QString::fromUtf8("KALVO - zkušební data");
    EXPECT_EQ(w->windowTitle(), base);
    // A probe window whose master is the program's main form, opened maximised.
    auto* probe = new dftest::ProbeWindow(KindOf("DNA"), "seznam");
    probe->Master = w.get();
    probe->PlaceAndShow(true);
    dftest::Settle();
    EXPECT_EQ(w->windowTitle(), base + " - [seznam]");
    probe->CloseWindow();
    dftest::Settle();
    EXPECT_EQ(w->windowTitle(), base);
}

} // namespace
