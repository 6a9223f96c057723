// A list, or the window it is to follow, closed while a box or a chooser
// runs its own loop inside a call of the list (something else's request, a
// master that goes): the call goes on with windows that still exist.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

#include "lists/list_fake.h"
#include "lists/toolkit/list_source.h"

using namespace listfake;
using liststest::Settle;

namespace {

class ListUnderABox : public FakeListTest {};

// A source whose answer to Shift+F2 waits in a loop of its own, as a
// chooser's exec() does; while it runs, `during` runs in that loop.
class ChooserList : public FakeList {
public:
    using FakeList::FakeList;
    std::function<void()> during;
    bool listAfterChooser = false;
    QPointer<TVyb> window;

    ListAction React(VybRec& rec, ListAction action) override
    {
        if (action != ListAction::ShiftF2)
            return FakeList::React(rec, action);
        QEventLoop chooser;
        QTimer::singleShot(0, &chooser, [this] { during(); });
        QTimer::singleShot(50, &chooser, [&chooser] { chooser.quit(); });
        chooser.exec();
        // The answer goes into the list's own state.
        listAfterChooser = !window.isNull();
        rec.ButtonState ^= 1;
        return ListAction::RefillInPlace;
    }
};

// A source that asks before its list opens (as the reimbursement lists ask
// for kinds), while the window the list is to follow closes.
class AskingList : public FakeList {
public:
    using FakeList::FakeList;
    using FakeList::Prepare;
    bool Prepare(TDataForm* master) override
    {
        master->CloseWindow();
        Settle();
        return true;
    }
};

} // namespace

TEST_F(ListUnderABox, AListClosedUnderAChooserOfItsButtonClosesAfterIt)
{
    ChooserList list(NumberedRows(60));
    TVyb* w = Open(list, 10, Options(7, '9', "EX"), 640);
    list.window = w;
    ASSERT_NE(w->SubWindow(), nullptr);
    list.during = [&list] { list.window->CloseWindow(); };
    w->FnExsDrg->click();
    EXPECT_TRUE(list.listAfterChooser) << "the list was freed under the chooser";
    Settle();
    EXPECT_TRUE(list.window.isNull()) << "the list did not close after the chooser";
}

TEST_F(ListUnderABox, AListWhoseMasterClosesWhileItsSourceAsksDoesNotOpen)
{
    auto* master = new dftest::ProbeWindow(PackKindCode("kLM"), "master");
    master->LinkKinds = {LinkKind::None, LinkKind::Drug, LinkKind::None};
    master->LinkValues[1] = 7;
    master->Master = host;
    host->area->setActiveSubWindow(master->Show());
    Settle();
    const DataFormRef followed(master);
    auto source = std::make_shared<AskingList>(NumberedRows(5));
    ListWindowSpec spec = listdemo::DemoSpec(Kam("Zkušební seznam "), source->geometry, source->order,
                                             Options(7, '9'), source->header);
    spec.code = PackKindCode("kLD");
    spec.links = {LinkKind::Drug, LinkKind::None, LinkKind::None};
    TVyb* opened = OpenListWindow(spec, source);
    EXPECT_FALSE(followed) << "the master did not close";
    EXPECT_EQ(opened, nullptr) << "a list opened to follow a window that is gone";
}
