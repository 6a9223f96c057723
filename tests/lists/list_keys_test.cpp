// The keys a user presses in a list window of the demo data: the menu's
// shortcuts reach their commands while the list holds the keyboard, and
// Shift+F8 switches the tree only in a list that has one.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <map>

#include "datastore/user_files.h"
#include "frame/commands/menus.h"
#include "frame/pages/hint_window.h"
#include "frame/pages/hints.h"
#include "frame/windows/main_form.h"
#include "lists/dialogs/text_search_dialog.h"
#include "lists/toolkit/grid.h"
#include "tests/lists/lists_test_support.h"

namespace {

using liststest::Settle;

class ListKeys : public liststest::DemoListsTest {
protected:
    void SetUp() override
    {
        DemoListsTest::SetUp();
        liststest::PrepareDrugLists();
        DeclareEditionSignSets(); // the ATC lists need "atc"
    }
    void TearDown() override
    {
        liststest::ForgetChoosers();
        ResetMenuState();
        DemoListsTest::TearDown();
    }

    // The list a command opens, of kind `kind` when it is not the command's.
    TVyb* Open(const char* command, const char* kind = nullptr)
    {
        ExecuteCommand(host, KindOf(command), 0);
        Settle();
        return ListOf(kind != nullptr ? kind : command);
    }

    static void Press(TVyb* w, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(w->Edt, key, modifiers);
        Settle();
    }
};

// Every item of the menus, submenus included.
void CollectActions(QMenu* menu, std::vector<QAction*>& out)
{
    for (QAction* a : menu->actions()) {
        if (a->menu() != nullptr)
            CollectActions(a->menu(), out);
        else
            out.push_back(a);
    }
}

TEST_F(ListKeys, EveryMenuShortcutReachesItsCommandWhileAListHasTheKeyboard)
{
    TVyb* w = Open("DNA");
    ASSERT_NE(w, nullptr);
    Press(w, Qt::Key_P);
    ASSERT_GT(w->Rec.RowCount, 0);
    FillMainMenu(host, DataSetCode::Drugs, DataPart::Always | DataPart::Kodex | DataPart::Spc);
    RefreshMainMenus(w);
    // From here on every command only says that it was reached.
    std::vector<std::string> reached;
    for (const CommandRow& row : CommandTable())
        RegisterCommandHandler(std::string(row.handler),
                               [&reached](const CommandCall& c) { reached.push_back(KindLetters(c.code)); });
    host->activateWindow();
    QApplication::setActiveWindow(host);
    w->Edt->setFocus();
    Settle();
    ASSERT_EQ(QApplication::focusWidget(), w->Edt);

    std::vector<QAction*> items;
    for (QAction* top : host->menuBar()->actions())
        if (top->menu() != nullptr)
            CollectActions(top->menu(), items);
    int pressed = 0;
    for (QAction* a : items) {
        if (a->shortcut().isEmpty() || !a->isVisible() || !a->isEnabled())
            continue;
        const std::string keys = a->shortcut().toString().toStdString();
        const std::string letters = KindLetters(static_cast<uint16_t>(a->data().toUInt()));
        reached.clear();
        QTest::keySequence(w->Edt, a->shortcut());
        Settle();
        EXPECT_EQ(reached, std::vector<std::string>{letters}) << keys;
        EXPECT_EQ(w->Edt->text(), "P") << keys; // the edit took nothing of it
        ++pressed;
    }
    // Print, copy, export, the end, two lists and three product windows.
    EXPECT_GE(pressed, 9);

    // Any other Ctrl key a menu may be given reaches it too; the line edit's
    // own editing keys (select all, copy, undo ...) are no keys of this edit.
    for (const char* key = "ABCDEFGHIJKLMNOPQRSTUWXYZ0123456789"; *key != 0; ++key) {
        const QKeySequence sequence(QStringLiteral("Ctrl+") + QLatin1Char(*key));
        // Not the menu's own, and not the sub-window's close.
        if (std::any_of(items.begin(), items.end(), [&](QAction* a) { return a->shortcut() == sequence; }) ||
            QKeySequence::keyBindings(QKeySequence::Close).contains(sequence))
            continue;
        QAction extra(host);
        extra.setShortcut(sequence);
        host->addAction(&extra);
        int triggered = 0;
        QObject::connect(&extra, &QAction::triggered, [&triggered] { ++triggered; });
        QTest::keySequence(w->Edt, sequence);
        Settle();
        EXPECT_EQ(triggered, 1) << sequence.toString().toStdString();
        EXPECT_EQ(w->Edt->text(), "P") << sequence.toString().toStdString();
        host->removeAction(&extra);
    }

    // The keys the edit uses stay its own: typing, Backspace, the paste.
    reached.clear();
    Press(w, Qt::Key_A);
    EXPECT_EQ(w->Edt->text(), "PA");
    Press(w, Qt::Key_Backspace);
    EXPECT_EQ(w->Edt->text(), "P");
    QGuiApplication::clipboard()->setText(QStringLiteral("aracetamol"));
    Press(w, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w->Edt->text(), "PARACETAMOL");
    EXPECT_TRUE(reached.empty());
}

TEST_F(ListKeys, ShiftF8SwitchesTheTreeOnlyInAListWithTheTreeButton)
{
    struct Case {
        const char* what;
        std::function<TVyb*()> open;
        bool tree;
    };
    const Case cases[] = {
        {"drugs by name",
         [&] {
             TVyb* w = Open("DNA");
             if (w != nullptr)
                 Press(w, Qt::Key_I);
             return w;
         },
         false},
        {"countries of the holders", [&] { return Open("VCC"); }, false},
        {"reimbursed drugs of an ATC group",
         [&] {
             liststest::AnswerChooser(liststest::Tick("AB"));
             TVyb* atc = Open("XRA", "RAT");
             if (atc == nullptr)
                 return atc;
             QTest::keyClicks(atc->Edt, "C10AA");
             Press(atc, Qt::Key_Return);
             TVyb* group = ListOf("RAT");
             return group != atc ? group : nullptr;
         },
         false},
        {"ATC groups", [&] { return Open("VAC"); }, true},
        {"ATC groups of the reimbursed drugs",
         [&] {
             liststest::AnswerChooser(liststest::Tick("AB"));
             return Open("XRA", "RAT");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TVyb* w = c.open();
        ASSERT_NE(w, nullptr);
        ASSERT_GT(w->Rec.RowCount, 0);
        EXPECT_EQ(w->FnTree->isHidden(), !c.tree);
        const std::vector<std::string> rows = RowTexts(w);
        const char letter = w->Rec.Letter;
        const bool tabDown = w->FnTabKey->isChecked();
        const size_t messages = sink.Requests().size();

        Press(w, Qt::Key_F8, Qt::ShiftModifier);
        EXPECT_EQ(sink.Requests().size(), messages);
        EXPECT_EQ(w->Tb->TreeOn(), c.tree);
        if (c.tree) {
            EXPECT_EQ(w->Rec.Letter, letter - 'A' + 'a');
            Press(w, Qt::Key_F8, Qt::ShiftModifier);
            EXPECT_FALSE(w->Tb->TreeOn());
        }
        EXPECT_EQ(w->Rec.Letter, letter);
        EXPECT_EQ(RowTexts(w), rows);
        EXPECT_EQ(w->FnTabKey->isChecked(), tabDown);
        for (TDataForm* f : AllDataForms())
            if (dynamic_cast<TVyb*>(f) != nullptr)
                f->CloseWindow();
        Settle();
    }
}

TEST_F(ListKeys, AListOpenedRightAfterTheTextSearchTakesTheKeys)
{
    struct Case {
        const char* list;
        const char* search;
        const char* found;
        const char* word;
    };
    for (const Case c : {Case{"DNA", "XTD", "XTD", "bolest"}, Case{"PNA", "XTP", "XTP", "vody"}}) {
        SCOPED_TRACE(c.search);
        if (c.list[0] == 'P')
            LoadCodeTables(DataSetCode::Goods, 0);
        TVyb* below = Open(c.list);
        ASSERT_NE(below, nullptr);
        host->activateWindow();
        QApplication::setActiveWindow(host);
        Press(below, Qt::Key_A);
        const std::string word = c.word;
        // Words typed, Hledat, and Hledat again once the scan has ended.
        liststest::AnswerDialog<TTextSet>([word](TTextSet& d) {
            auto* memo = d.findChild<QPlainTextEdit*>("Slova");
            memo->setPlainText(QString::fromStdString(word));
            auto* ok = d.findChild<QPushButton*>("OKBtn");
            QTest::mouseClick(ok, Qt::LeftButton);
            while (d.Searching())
                QTest::qWait(10);
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        ExecuteCommand(host, KindOf(c.search), 0);
        Settle();
        TVyb* found = ListOf(c.found);
        ASSERT_NE(found, nullptr);
        ASSERT_GT(found->Rec.RowCount, 2);
        host->activateWindow();
        Settle();
        EXPECT_EQ(ActiveDataForm(), found);
        EXPECT_EQ(QApplication::focusWidget(), found->Edt);
        // The keys the user presses next reach the new list.
        const int32_t first = found->CurPos;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        Settle();
        EXPECT_NE(found->CurPos, first);
        EXPECT_EQ(below->Edt->text(), "A");
        for (TDataForm* f : AllDataForms())
            if (dynamic_cast<TVyb*>(f) != nullptr)
                f->CloseWindow();
        Settle();
    }
}

// The columns of the sub-window's title bar, in global x, where the caption's
// letters are drawn: those of its label that differ from the commonest colour
// of their row (first, last; -1 without any).
std::pair<int, int> CaptionColumns(QMdiSubWindow* sub, int titleHeight)
{
    const QImage bar = sub->grab(QRect(0, 0, sub->width(), titleHeight)).toImage();
    const qreal ratio = bar.devicePixelRatio();
    // The caption stands between the icon and the buttons, in the label.
    QStyleOptionTitleBar option;
    option.initFrom(sub);
    option.rect = QRect(0, 0, sub->width(), titleHeight);
    option.titleBarFlags = sub->windowFlags();
    option.titleBarState = sub->windowState();
    option.subControls = QStyle::SC_All;
    const QRect label =
        sub->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, sub);
    // A few pixels in from its ends, where the buttons' edges may reach.
    const int from = static_cast<int>((label.left() + 4) * ratio),
              to = static_cast<int>((label.right() - 4) * ratio);
    int first = -1, last = -1;
    for (int y = 0; y < bar.height(); ++y) {
        // The row's background is its commonest colour.
        std::map<QRgb, int> colours;
        for (int x = from; x < to; ++x)
            ++colours[bar.pixel(x, y)];
        const QRgb background =
            std::max_element(colours.begin(), colours.end(), [](const auto& a, const auto& b) {
                return a.second < b.second;
            })->first;
        for (int x = from; x < to; ++x)
            if (bar.pixel(x, y) != background) {
                first = first < 0 ? x : std::min(first, x);
                last = std::max(last, x);
            }
    }
    if (first < 0)
        return {-1, -1};
    return {sub->mapToGlobal(QPoint(static_cast<int>(first / ratio), 0)).x(),
            sub->mapToGlobal(QPoint(static_cast<int>(last / ratio), 0)).x()};
}

// The first column right of global x `after` where the title bar draws
// anything but its row's commonest colour (the first button's edge), in
// global x; -1 when none.
int FirstDrawnColumnAfter(QMdiSubWindow* sub, int titleHeight, int after)
{
    const QImage bar = sub->grab(QRect(0, 0, sub->width(), titleHeight)).toImage();
    const qreal ratio = bar.devicePixelRatio();
    const int from = static_cast<int>((sub->mapFromGlobal(QPoint(after, 0)).x() + 1) * ratio);
    int found = -1;
    // The rows between the bar's top and bottom edges.
    for (int y = static_cast<int>(4 * ratio); y < bar.height() - static_cast<int>(4 * ratio); ++y) {
        std::map<QRgb, int> colours;
        for (int x = from; x < bar.width(); ++x)
            ++colours[bar.pixel(x, y)];
        const QRgb background =
            std::max_element(colours.begin(), colours.end(), [](const auto& a, const auto& b) {
                return a.second < b.second;
            })->first;
        for (int x = from; x < bar.width(); ++x)
            if (bar.pixel(x, y) != background) {
                found = found < 0 ? x : std::min(found, x);
                break;
            }
    }
    return found < 0 ? -1 : sub->mapToGlobal(QPoint(static_cast<int>(found / ratio), 0)).x();
}

// The typing hint of a freshly opened list stands beside its caption, not
// over it nor over the title bar's buttons, and leaves by itself.
TEST_F(ListKeys, TheTypingHintLeavesTheCaptionReadable)
{
    Config().Update([](ConfigValues& v) { v.tipUser = true; });
    TMyHintWindow hints;
    SetSharedHintWindow(&hints);
    TVyb* w = Open("VCC");
    ASSERT_NE(w, nullptr);
    QMdiSubWindow* sub = w->SubWindow();
    ASSERT_NE(sub, nullptr);
    ASSERT_FALSE(sub->isMaximized());
    ASSERT_TRUE(hints.isVisible());
    EXPECT_EQ(hints.Text(), ProgramDisplayText("Cudl", "kbd"));
    const int titleHeight = w->mapTo(sub, QPoint(0, 0)).y();
    const auto [first, last] = CaptionColumns(sub, titleHeight);
    ASSERT_GE(first, 0) << "no caption drawn";
    const QRect hint = hints.geometry();
    const QRect title(sub->mapToGlobal(QPoint(0, 0)), QSize(sub->width(), titleHeight));
    const bool beside = hint.left() > last || hint.right() < first;
    EXPECT_TRUE(beside || !hint.intersects(title))
        << "hint " << hint.left() << ".." << hint.right() << ", caption " << first << ".." << last;
    const int buttons = FirstDrawnColumnAfter(sub, titleHeight, last);
    ASSERT_GT(buttons, 0) << "no buttons drawn";
    EXPECT_TRUE(hint.right() < buttons || !hint.intersects(title))
        << "hint " << hint.left() << ".." << hint.right() << ", first button from " << buttons;
    liststest::SaveShot(host->grab().toImage(), "typing_hint.png");
    // Gone after its pause, with nothing typed.
    QTest::qWait(2800);
    EXPECT_FALSE(hints.isVisible());
    SetSharedHintWindow(nullptr);
}

// A list that opens maximised shows the hint too: the resizes that finish
// its placement move it below the caption, and it leaves after its pause
// or at the first key, as in a window of its own size.
TEST_F(ListKeys, TheTypingHintOfAMaximisedListOutlastsItsPlacement)
{
    Config().Update([](ConfigValues& v) { v.tipUser = true; });
    TMyHintWindow hints;
    SetSharedHintWindow(&hints);
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "a key typed" : "nothing typed");
        // Opened from the menu: maximised once it is filled and placed.
        TVyb* w = Open("DNA");
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->SubWindow(), nullptr);
        ASSERT_TRUE(w->SubWindow()->isMaximized());
        QTest::qWait(300); // every resize of the placement has come
        ASSERT_TRUE(hints.isVisible());
        EXPECT_EQ(hints.Text(), ProgramDisplayText("Cudl", "kbd"));
        const QRect client(w->mapToGlobal(QPoint(0, 0)), w->size());
        EXPECT_TRUE(client.contains(hints.geometry().topLeft())) << "below the caption, inside the list";
        if (typed) {
            Press(w, Qt::Key_A);
            EXPECT_FALSE(hints.isVisible());
        } else {
            QTest::qWait(2800);
            EXPECT_FALSE(hints.isVisible());
        }
        w->CloseWindow();
        Settle();
    }
    SetSharedHintWindow(nullptr);
}

} // namespace
