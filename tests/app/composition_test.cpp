// The program's composition run as the program runs it, without showing its
// main window: every row of the command table reaches a handler except the
// rows of parts still to come, every hook the built parts call is filled,
// and the lists offer the user's sign list once one is loaded.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <set>
#include <string>
#include <vector>

#include "app/composition.h"
#include "datastore/db_table.h"
#include "datastore/language.h"
#include "datastore/run_log.h"
#include "datastore/service_hooks.h"
#include "datastore/user_files.h"
#include "frame/commands/dispatcher.h"
#include "frame/entry_points.h"
#include "frame/hooks.h"
#include "frame/windows/main_form.h"
#include "frame/windows/style.h"
#include "lists/dialogs/text_search_dialog.h"
#include "lists/drugs/drug_lists.h"
#include "lists/toolkit/list_window.h"
#include "platform/gui/html_view.h"
#include "tests/lists/lists_test_support.h"
#include "viewers/medication_list.h"
#include "viewers/viewer_hooks.h"
#include "viewers/viewer_window.h"

namespace {

// Handlers of command-table rows whose windows are still to be built.  A
// name leaves this list when its handler lands (the test below then says
// so).
const std::set<std::string, std::less<>> kPendingHandlers = {};

// Hook members whose callers are built but whose providers are not; the same
// rule: a name leaves the list when its provider lands.
const std::set<std::string, std::less<>> kPendingHooks = {};

// One hook member: its name and whether it is filled.
struct Slot {
    std::string name;
    bool filled;
};

// Every member of every hook table the program fills, as the composition
// left them.  The main window's own part (the language hook refreshWindow)
// is added by the window while it lives, so it is left out.
std::vector<Slot> ComposedSlots()
{
    std::vector<Slot> out;
    auto add = [&out](const char* table, const char* member, bool filled) {
        out.push_back({std::string(table) + "." + member, filled});
    };
#define QEVW_SLOT(table, object, member) add(table, #member, static_cast<bool>((object).member))
    const LanguageHooks language = CurrentLanguageHooks();
    QEVW_SLOT("LanguageHooks", language, programFolder);
    QEVW_SLOT("LanguageHooks", language, dataFolder);
    QEVW_SLOT("LanguageHooks", language, dataSet);
    QEVW_SLOT("LanguageHooks", language, languageCode);
    QEVW_SLOT("LanguageHooks", language, setLanguage);
    QEVW_SLOT("LanguageHooks", language, showError);
    QEVW_SLOT("LanguageHooks", language, closeDataWindows);

    const UserFileHooks files = CurrentUserFileHooks();
    QEVW_SLOT("UserFileHooks", files, signListName);
    QEVW_SLOT("UserFileHooks", files, notesName);
    QEVW_SLOT("UserFileHooks", files, notesFolder);
    QEVW_SLOT("UserFileHooks", files, maximDir);
    QEVW_SLOT("UserFileHooks", files, clearSignList);
    QEVW_SLOT("UserFileHooks", files, showError);
    QEVW_SLOT("UserFileHooks", files, showMessage);
    QEVW_SLOT("UserFileHooks", files, enableMaximTimer);
    QEVW_SLOT("UserFileHooks", files, reimbColumns);
    QEVW_SLOT("UserFileHooks", files, maximOn);

    const UpdateServices update = CurrentUpdateServices();
    QEVW_SLOT("UpdateServices", update, statCount);
    QEVW_SLOT("UpdateServices", update, statAddLog4);
    QEVW_SLOT("UpdateServices", update, statCountLog2);
    QEVW_SLOT("UpdateServices", update, statCountDuration);
    QEVW_SLOT("UpdateServices", update, statCountProduct);
    QEVW_SLOT("UpdateServices", update, statSaveCounters);
    QEVW_SLOT("UpdateServices", update, statSaveProducts);
    QEVW_SLOT("UpdateServices", update, statShouldSend);
    QEVW_SLOT("UpdateServices", update, statShouldSendProducts);
    QEVW_SLOT("UpdateServices", update, statSend);
    QEVW_SLOT("UpdateServices", update, statSendProducts);
    QEVW_SLOT("UpdateServices", update, isOnline);
    QEVW_SLOT("UpdateServices", update, fetchNewXml);
    QEVW_SLOT("UpdateServices", update, loadServerList);
    QEVW_SLOT("UpdateServices", update, findProgramPackage);
    QEVW_SLOT("UpdateServices", update, prepareDataUpdate);
    QEVW_SLOT("UpdateServices", update, runDataUpdate);
    QEVW_SLOT("UpdateServices", update, updateZlpPackage);
    QEVW_SLOT("UpdateServices", update, newsCachePath);
    QEVW_SLOT("UpdateServices", update, fetchNews);
    QEVW_SLOT("UpdateServices", update, findBestVersionFolder);
    QEVW_SLOT("UpdateServices", update, startInstallerMode);
    QEVW_SLOT("UpdateServices", update, composeStartPageNotice);
    QEVW_SLOT("UpdateServices", update, fetchPicture);
    QEVW_SLOT("UpdateServices", update, serverVariant);

    MainEntryPoints calls = SetMainEntryPoints({});
    QEVW_SLOT("MainEntryPoints", calls, buildMainMenu);
    QEVW_SLOT("MainEntryPoints", calls, layoutToolbar);
    QEVW_SLOT("MainEntryPoints", calls, menuClick);
    QEVW_SLOT("MainEntryPoints", calls, executeCommand);
    QEVW_SLOT("MainEntryPoints", calls, switchDataSet);
    QEVW_SLOT("MainEntryPoints", calls, loadMacro);
    QEVW_SLOT("MainEntryPoints", calls, macroStep);
    QEVW_SLOT("MainEntryPoints", calls, startLoader);
    QEVW_SLOT("MainEntryPoints", calls, requestLoaderStop);
    QEVW_SLOT("MainEntryPoints", calls, waitLoaderEnd);
    QEVW_SLOT("MainEntryPoints", calls, freeRunTables);
    QEVW_SLOT("MainEntryPoints", calls, loadMaximList);
    QEVW_SLOT("MainEntryPoints", calls, refreshListMarks);
    QEVW_SLOT("MainEntryPoints", calls, dropRowHints);
    SetMainEntryPoints(std::move(calls));

    ViewerServices viewers = SetViewerServices({});
    QEVW_SLOT("ViewerServices", viewers, runBatchDuplicityCheck);
    QEVW_SLOT("ViewerServices", viewers, openRequestedItem);
    QEVW_SLOT("ViewerServices", viewers, requestCommandCode);
    QEVW_SLOT("ViewerServices", viewers, showMaximalDoses);
    QEVW_SLOT("ViewerServices", viewers, startMaximJoin);
    QEVW_SLOT("ViewerServices", viewers, makeRecordViewer);
    QEVW_SLOT("ViewerServices", viewers, makeNotesViewer);
    SetViewerServices(std::move(viewers));

    PageHooks pages = SetPageHooks({});
    QEVW_SLOT("PageHooks", pages, makeInstWin);
    QEVW_SLOT("PageHooks", pages, makeHlpWin);
    QEVW_SLOT("PageHooks", pages, makeMknWin);
    QEVW_SLOT("PageHooks", pages, makeDuplicity);
    QEVW_SLOT("PageHooks", pages, makePrazdno);
    QEVW_SLOT("PageHooks", pages, goToTopic);
    QEVW_SLOT("PageHooks", pages, goToCode);
    QEVW_SLOT("PageHooks", pages, loadListFromText);
    QEVW_SLOT("PageHooks", pages, loadListFromSource);
    QEVW_SLOT("PageHooks", pages, openPassedList);
    SetPageHooks(std::move(pages));

    ViewerWindowHooks viewer = SetViewerWindowHooks({});
    QEVW_SLOT("ViewerWindowHooks", viewer, chooseParagraphs);
    QEVW_SLOT("ViewerWindowHooks", viewer, openMaxDoseEditor);
    QEVW_SLOT("ViewerWindowHooks", viewer, checkZlpEntry);
    QEVW_SLOT("ViewerWindowHooks", viewer, openRecordViewer);
    QEVW_SLOT("ViewerWindowHooks", viewer, openProductWebPage);
    QEVW_SLOT("ViewerWindowHooks", viewer, requestedParagraph);
    QEVW_SLOT("ViewerWindowHooks", viewer, requestedSection);
    SetViewerWindowHooks(std::move(viewer));

    TextSearchChooser chooser = SetTextSearchChooser({});
    add("TextSearchChooser", "chooser", static_cast<bool>(chooser));
    SetTextSearchChooser(std::move(chooser));

    add("DrugResultListOpener", "opener", CurrentDrugResultListOpener() != nullptr);
    add("GoodsResultListOpener", "opener", CurrentGoodsResultListOpener() != nullptr);
    add("RefreshMenusHook", "hook", static_cast<bool>(SetRefreshMenusHook({})));
    add("DropDownMenuHook", "hook", static_cast<bool>(SetDropDownMenuHook({})));
#undef QEVW_SLOT
    return out;
}

// The data window of a command the user opened last (the newest of its
// kind): a list window, a record viewer.
template <class Window>
Window* Newest(const char* code)
{
    Window* found = nullptr;
    for (TDataForm* f : AllDataForms())
        if (auto* w = dynamic_cast<Window*>(f); w != nullptr && w->Kind == KindOf(code))
            found = w;
    return found;
}

// Each test composes the program afresh over the demo folder and puts every
// table back afterwards.
class Composition : public liststest::HostedTest {
protected:
    void SetUp() override
    {
        dftest::EnsureApp();
        savedDataDir_ = DataDir();
        SetDataDir(QEVW_DEMO_DATA_DIR "/");
        handlers_ = SetCommandHandlers({});
        language_ = CurrentLanguageHooks();
        files_ = CurrentUserFileHooks();
        update_ = CurrentUpdateServices();
        calls_ = SetMainEntryPoints({});
        viewers_ = SetViewerServices({});
        pages_ = SetPageHooks({});
        // The viewer's table starts with its paragraph chooser, as in the
        // program; a copy goes back afterwards.
        viewer_ = SetViewerWindowHooks({});
        SetViewerWindowHooks(viewer_);
        chooser_ = SetTextSearchChooser({});
        refresh_ = SetRefreshMenusHook({});
        dropDown_ = SetDropDownMenuHook({});
        ComposeStartServices();
        ComposeProgram();
        HostedTest::SetUp();
    }
    void TearDown() override
    {
        HostedTest::TearDown();
        SetDropDownMenuHook(std::move(dropDown_));
        SetRefreshMenusHook(std::move(refresh_));
        SetTextSearchChooser(std::move(chooser_));
        SetViewerWindowHooks(std::move(viewer_));
        SetPageHooks(std::move(pages_));
        SetViewerServices(std::move(viewers_));
        SetMainEntryPoints(std::move(calls_));
        SetUpdateServices(std::move(update_));
        SetUserFileHooks(std::move(files_));
        SetLanguageHooks(std::move(language_));
        SetCommandHandlers(std::move(handlers_));
        SetDataDir(savedDataDir_);
    }

private:
    std::string savedDataDir_;
    CommandHandlers handlers_;
    LanguageHooks language_;
    UserFileHooks files_;
    UpdateServices update_;
    MainEntryPoints calls_;
    ViewerServices viewers_;
    PageHooks pages_;
    ViewerWindowHooks viewer_;
    TextSearchChooser chooser_;
    RefreshMenusHook refresh_;
    DropDownMenuHook dropDown_;
};

TEST_F(Composition, EveryCommandRowHasItsHandlerButThoseStillToBeBuilt)
{
    std::set<std::string, std::less<>> seen;
    for (const CommandRow& row : CommandTable()) {
        const std::string name(row.handler);
        seen.insert(name);
        if (kPendingHandlers.count(name) != 0)
            EXPECT_FALSE(HasCommandHandler(name))
                << name << " (" << row.pattern << ") is registered now: take it off the pending list";
        else
            EXPECT_TRUE(HasCommandHandler(name)) << name << " (" << row.pattern << ") has no handler";
    }
    for (const std::string& name : kPendingHandlers)
        EXPECT_EQ(seen.count(name), 1u) << name << " names no row of the command table";
}

// A window without an icon of its own (the main window, a dialog) shows
// the program's logo, never the toolkit's.
TEST_F(Composition, AWindowWithoutAnIconOfItsOwnShowsTheProgramsLogo)
{
    ASSERT_FALSE(QApplication::windowIcon().isNull());
    const QImage logo(QStringLiteral(":/about/logo.png"));
    ASSERT_FALSE(logo.isNull());
    QDialog dialog;
    EXPECT_FALSE(dialog.testAttribute(Qt::WA_SetWindowIcon));
    EXPECT_EQ(dialog.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    EXPECT_EQ(QApplication::windowIcon()
                  .pixmap(logo.size())
                  .toImage()
                  .convertToFormat(QImage::Format_ARGB32_Premultiplied),
              logo.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

TEST_F(Composition, EveryHookTheBuiltPartsCallIsFilled)
{
    std::set<std::string, std::less<>> seen;
    for (const Slot& slot : ComposedSlots()) {
        seen.insert(slot.name);
        if (kPendingHooks.count(slot.name) != 0)
            EXPECT_FALSE(slot.filled) << slot.name << " is filled now: take it off the pending list";
        else
            EXPECT_TRUE(slot.filled) << slot.name << " is left empty";
    }
    for (const std::string& name : kPendingHooks)
        EXPECT_EQ(seen.count(name), 1u) << name << " names no hook member";
}

// The "U" button of the drug lists (the user's sign list): offered once a
// sign list is loaded, and not while none is.
TEST_F(Composition, TheDrugListsOfferTheUserSignListOnceOneIsLoaded)
{
    liststest::ListTestEnvironment environment;
    liststest::PrepareDrugLists();
    for (const bool loaded : {false, true}) {
        Config().Update([loaded](ConfigValues& v) { v.SignListName = loaded ? "VIDUD" : ""; });
        LoadSignList();
        ASSERT_EQ(SignListSnapshot()->active, loaded);
        OpenDrugList(KindOf("DNA"));
        liststest::Settle();
        TVyb* list = Newest<TVyb>("DNA");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->ButtonLetters.find('U') != std::string::npos, loaded) << list->ButtonLetters;
        QToolButton* button = list->ButtonOfLetter('U');
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->isVisibleTo(list), loaded);
        EXPECT_EQ(button->isEnabled(), loaded);
        dftest::DeleteDataWindows(host);
        liststest::Settle();
    }
    Config().Update([](ConfigValues& v) { v.SignListName.clear(); });
    FreeUserFileState();
    OpenTable(MainTable, TFileId(), TFileId(), 0);
    DbStatus = 0;
}

// The leaflet's red "Přípravek" button and Shift+F2 open the product data of
// the product the leaflet shows (also after it followed its list to
// another), at their paragraph 4, following the same list.
TEST_F(Composition, TheLeafletsProductButtonOpensItsProductDataAtParagraph4)
{
    liststest::ListTestEnvironment environment;
    // The dispatcher as the program has it (the environment keeps the lists'
    // entry points only).
    MainEntryPoints calls = SetMainEntryPoints({});
    AddCommandEntryPoints(calls);
    SetMainEntryPoints(std::move(calls));
    liststest::PrepareDrugLists();
    OpenDrugList(KindOf("DNA"));
    liststest::Settle();
    TVyb* list = Newest<TVyb>("DNA");
    ASSERT_NE(list, nullptr);
    QTest::keyClicks(list->Edt, "amlodipin");
    liststest::Settle();
    ExecuteCommand(list, KindOf("dLL"), 0);
    liststest::Settle();
    TProhlizecN* leaflet = Newest<TProhlizecN>("dLL");
    ASSERT_NE(leaflet, nullptr);
    ASSERT_TRUE(leaflet->ShowsPage());

    struct Case {
        const char* how;
        bool key;
        bool open; // a product data window follows the list already
    };
    for (const Case c : {Case{"the button", false, false}, Case{"Shift+F2", true, false},
                         Case{"the button, the product data open", false, true}}) {
        SCOPED_TRACE(c.how);
        // The list moves on; the leaflet follows it.
        host->area->setActiveSubWindow(list->SubWindow());
        QTest::keyClick(list->Edt, Qt::Key_Down);
        QTest::keyClick(list->Edt, Qt::Key_Return);
        liststest::Settle();
        const int32_t shown = leaflet->CurrentRecord();
        ASSERT_EQ(shown, list->LinkValues[1]);
        TProhlizecN* open = nullptr;
        if (c.open) {
            // Opened from the list (Ctrl+1), at its own first tab.
            ExecuteCommand(list, KindOf("dMA"), 0);
            liststest::Settle();
            open = Newest<TProhlizecN>("dMA");
            ASSERT_NE(open, nullptr);
            QTRY_VERIFY_WITH_TIMEOUT(!open->FirstTabTimer()->isActive(), 2000);
            ASSERT_NE(open->Tabs()->currentIndex(), 4);
        }
        host->area->setActiveSubWindow(leaflet->SubWindow());
        liststest::Settle();
        QToolButton* button = leaflet->Button("FnPresc");
        ASSERT_TRUE(button->isVisibleTo(leaflet) && button->isEnabled()) << "a product with a product page";
        if (c.key)
            QTest::keyClick(leaflet->View(), Qt::Key_F2, Qt::ShiftModifier);
        else
            QTest::mouseClick(button, Qt::LeftButton);
        liststest::Settle();
        TProhlizecN* data = Newest<TProhlizecN>("dMA");
        ASSERT_NE(data, nullptr) << "no product data window";
        if (c.open) {
            EXPECT_EQ(data, open) << "the open window is raised, no second one opened";
        }
        EXPECT_EQ(data->DocumentKind, 'M');
        EXPECT_EQ(data->CurrentRecord(), shown);
        EXPECT_EQ(data->Master.get(), list) << "it follows the list the leaflet follows";
        EXPECT_EQ(ActiveDataForm(), data);
        ASSERT_TRUE(data->FirstTabTimer()->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!data->FirstTabTimer()->isActive(), 2000);
        EXPECT_EQ(data->Tabs()->currentIndex(), 4);
        data->CloseWindow();
        liststest::Settle();
    }
}

// A list of codes handed over by another program (or pasted on the start
// page) reaches the main window's request target: a drug result list, and
// in the goods data set a goods result list, with nothing in the run log.
TEST_F(Composition, AHandedOverListOpensTheDrugOrTheGoodsResultList)
{
    liststest::ListTestEnvironment environment;
    liststest::PrepareDrugLists();
    const int32_t drug = liststest::RecordOfKey("kl", "klkod", "0000113");
    const int32_t goods = liststest::RecordOfKey("pfa", "pfakod", "10010");
    ASSERT_GT(drug, 0);
    ASSERT_GT(goods, 0);
    const size_t logged = RunLogText().size();
    RequestTarget& target = CurrentRequestTarget();
    target.ShowDrugResultList({drug}, "Seznam");
    target.ShowGoodsResultList({goods}, "Seznam");
    liststest::Settle();
    EXPECT_EQ(RunLogText().substr(logged).find("not available"), std::string::npos)
        << RunLogText().substr(logged);
    for (const auto& [kind, record] : {std::pair{"DQU", drug}, std::pair{"PQU", goods}}) {
        TVyb* list = nullptr;
        for (TDataForm* f : AllDataForms())
            if (auto* w = dynamic_cast<TVyb*>(f); w != nullptr && w->Kind == KindOf(kind))
                list = w;
        ASSERT_NE(list, nullptr) << kind;
        ASSERT_EQ(list->Rec.RowCount, 1) << kind;
        EXPECT_EQ(list->Rec.Rows[1].Offer1, record) << kind;
        EXPECT_EQ(list->Rec.StatusText, "Seznam") << kind;
    }
}

} // namespace
