// The windows a new user opens first, on the demo data in a main window of
// 1400 x 900 (offscreen): the drug name list from the main window, then the
// leaflet and the product data of the product it stands on.  Each must be
// usable: maximised, or at its design size inside the data area.

#include <gtest/gtest.h>

#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>

#include "datastore/service_hooks.h"
#include "datastore/topic_keys.h"
#include "frame/hooks.h"
#include "frame/start/ipc.h"
#include "frame/start/shared_helpers.h"
#include "lists/drugs/drug_lists.h"
#include "platform/gui/shell.h"
#include "tests/lists/lists_test_support.h"
#include "viewers/help_files.h"
#include "viewers/notes_viewer.h"
#include "viewers/viewer_window.h"

namespace {

using liststest::Settle;

class FirstWindows : public liststest::DemoListsTest {
protected:
    void SetUp() override
    {
        DemoListsTest::SetUp();
        liststest::PrepareDrugLists();
        savedViewers_ = SetViewerServices({});
        SetViewerServices(savedViewers_);
        RegisterRecordViewerFactory();
        host->resize(1400, 900);
        Settle();
    }
    void TearDown() override
    {
        DemoListsTest::TearDown();
        SetViewerServices(std::move(savedViewers_));
        OpenTable(MainTable, TFileId(), TFileId(), 0);
        DbStatus = 0;
    }

    TDataForm* Newest(const char* code) const
    {
        TDataForm* found = nullptr;
        for (TDataForm* f : AllDataForms())
            if (f->Kind == KindOf(code) && f->SubWindow() != nullptr)
                found = f;
        return found;
    }
    QSize Client() const { return host->area->viewport()->size(); }
    // The window a command opens for the list's product, as the menu opens
    // it with the list active.
    TDataForm* OpenFrom(TVyb* list, const char* code)
    {
        host->area->setActiveSubWindow(list->SubWindow());
        ExecuteCommand(list, KindOf(code), 0);
        Settle();
        return Newest(code);
    }

    // Shown normal: its design size (cut to the data area), all of it inside.
    void ExpectAtDesignSize(TDataForm* f) const
    {
        QMdiSubWindow* sub = f->SubWindow();
        ASSERT_NE(sub, nullptr);
        EXPECT_FALSE(sub->isMaximized());
        const QSize design = f->DesignSize().grownBy(sub->contentsMargins()).boundedTo(Client());
        EXPECT_EQ(sub->size(), design.expandedTo(sub->minimumSizeHint()));
        EXPECT_GE(sub->width(), 300);
        EXPECT_GE(sub->height(), 200);
        EXPECT_TRUE(QRect(QPoint(0, 0), Client()).contains(sub->geometry())) << sub->x() << "," << sub->y();
    }

private:
    ViewerServices savedViewers_;
};

} // namespace

TEST_F(FirstWindows, MaximisedListThenLeafletStayMaximisedAndRestoreToTheirDesignSizes)
{
    OpenDrugList(KindOf("DNA"));
    Settle();
    TVyb* list = ListOf("DNA");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->SubWindow()->isMaximized()) << "opened from the main window";
    QTest::keyClicks(list->Edt, "paramed");
    Settle();

    ExecuteCommand(list, KindOf("dLL"), 0);
    Settle();
    TDataForm* leaflet = Newest("dLL");
    ASSERT_NE(leaflet, nullptr);
    EXPECT_EQ(leaflet->Master.get(), list);
    EXPECT_EQ(ActiveDataForm(), leaflet);
    EXPECT_TRUE(leaflet->SubWindow()->isMaximized()) << "the window below is maximised";
    EXPECT_TRUE(list->SubWindow()->isMaximized()) << "and stays so behind it";
    EXPECT_EQ(leaflet->SubWindow()->size(), Client());

    // The Window menu's way back to the list keeps both maximised.
    host->area->setActiveSubWindow(list->SubWindow());
    Settle();
    EXPECT_TRUE(list->SubWindow()->isMaximized());
    EXPECT_TRUE(leaflet->SubWindow()->isMaximized());

    // Restored, each shows at its design size.
    leaflet->SubWindow()->showNormal();
    list->SubWindow()->showNormal();
    Settle();
    ExpectAtDesignSize(list);
    ExpectAtDesignSize(leaflet);
    EXPECT_NE(leaflet->SubWindow()->pos(), list->SubWindow()->pos()) << "cascaded, not one over the other";
}

TEST_F(FirstWindows, UnderANormalListTheLeafletAndTheProductDataOpenAtTheirDesignSizes)
{
    OpenDrugList(KindOf("DNA"));
    Settle();
    TVyb* list = ListOf("DNA");
    ASSERT_NE(list, nullptr);
    list->SubWindow()->showNormal();
    Settle();
    ExpectAtDesignSize(list);
    QTest::keyClicks(list->Edt, "paramed");
    Settle();

    for (const char* code : {"dLL", "dMA"}) {
        SCOPED_TRACE(code);
        TDataForm* viewer = OpenFrom(list, code);
        ASSERT_NE(viewer, nullptr);
        ExpectAtDesignSize(viewer);
        EXPECT_GE(viewer->SubWindow()->width(), 500) << "about 80 characters of the text font";
    }
}

// Rows chosen in a list (by the keys and by a click) go to the leaflet and
// the photo that follow it, and the list keeps the keyboard: the next key
// moves the list, not the page of a viewer.
TEST_F(FirstWindows, TheListKeepsTheKeyboardWhileItsViewersFollowIt)
{
    UpdateServices online = CurrentUpdateServices();
    online.isOnline = [] { return 1; };
    const UpdateServices saved = SetUpdateServices(online);
    host->show();
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host));
    OpenDrugList(KindOf("DNA"));
    Settle();
    TVyb* list = ListOf("DNA");
    ASSERT_NE(list, nullptr);
    list->SubWindow()->showNormal();
    QTest::keyClicks(list->Edt, "a");
    Settle();
    std::vector<TDataForm*> viewers;
    for (const char* code : {"dLL", "dPI"}) {
        viewers.push_back(OpenFrom(list, code));
        ASSERT_NE(viewers.back(), nullptr) << code;
    }
    host->area->setActiveSubWindow(list->SubWindow());
    list->Edt->setFocus();
    Settle();

    const auto listHasTheKeyboard = [&] {
        EXPECT_EQ(ActiveDataForm(), list);
        EXPECT_TRUE(list->isAncestorOf(QApplication::focusWidget()))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "nothing");
    };
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        QTest::keyClick(list->Edt, Qt::Key_Down);
        QTest::keyClick(list->Edt, Qt::Key_Return);
        Settle();
        for (TDataForm* v : viewers)
            EXPECT_EQ(dynamic_cast<TProhlizecN*>(v)->CurrentRecord(), list->LinkValues[1]) << "it follows";
        listHasTheKeyboard();
    }
    // A click on a row.
    const int32_t before = list->LinkValues[1];
    const QPoint row(list->Tb->width() / 3, list->Tb->RowHeight() * 5 / 2);
    QTest::mouseClick(list->Tb, Qt::LeftButton, {}, row);
    Settle();
    if (list->LinkValues[1] != before)
        for (TDataForm* v : viewers)
            EXPECT_EQ(dynamic_cast<TProhlizecN*>(v)->CurrentRecord(), list->LinkValues[1]);
    listHasTheKeyboard();
    SetUpdateServices(saved);
}

// Nápověda › Nápověda k oknu over the product's texts, its product data and
// its notes opens the manual on the texts' topic, which the manual has.
TEST_F(FirstWindows, HelpOnAViewerOpensTheManualOnTheTextsTopic)
{
    RecordingShell shell;
    ScopedShell scopedShell{&shell};
    QTemporaryDir sockets; // no running copy takes the request
    SetSocketFolderOverride(sockets.path().toStdString() + "/");
    const IpcState savedIpc = Ipc();
    Ipc().OwnExeName = QEVW_PROGRAM_DIR "/qevw"; // a real program, never started
    ViewerServices services = SetViewerServices({});
    SetViewerServices(services);
    RegisterNotesViewerFactory();
    OpenDrugList(KindOf("DNA"));
    Settle();
    TVyb* list = ListOf("DNA");
    ASSERT_NE(list, nullptr);
    QTest::keyClicks(list->Edt, "amlodipin");
    Settle();

    HelpFiles manual;
    ASSERT_TRUE(OpenHelpFiles(manual, std::string(QEVW_PROGRAM_DIR) + "/", DataDir()).ok);
    for (const char* code : {"dLL", "dSP", "dMA", "dAK", "dNO"}) {
        SCOPED_TRACE(code);
        TDataForm* viewer = OpenFrom(list, code);
        ASSERT_NE(viewer, nullptr);
        ASSERT_EQ(ActiveDataForm(), viewer);
        const size_t before = shell.Calls().size();
        ExecuteCommand(host, KindOf("SHA"), 0);
        ASSERT_EQ(shell.Calls().size(), before + 1);
        const QStringList args = shell.Calls().back().arguments;
        const qsizetype q = args.indexOf(QStringLiteral("/q=help"));
        ASSERT_GE(q, 0);
        ASSERT_LT(q + 1, args.size());
        const std::string topic = args[q + 1].toStdString();
        EXPECT_EQ(topic, "OkTeIn");
        EXPECT_GE(manual.list.Find(PackTopicKey(topic)), 2) << "a topic of the manual";
    }
    SetViewerServices(std::move(services));
    Ipc() = savedIpc;
    SetSocketFolderOverride("");
}
