// The main menu built from the program's compiled text tables, the Window
// menu, the sign-list menu and the speed buttons.

#include "tests/frame/command_test_support.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>

#include <set>

#include "datastore/db_table.h"
#include "frame/windows/main_form.h"
#include "platform/fs.h"

namespace {

using cmdtest::CommandFixture;
using cmdtest::Kam;

// Every data-part flag together, so no item is hidden for a missing part; the row with
// DataPart::Always alone shows the opposite.
constexpr uint16_t kAllParts =
    DataPart::Always | DataPart::Kodex | DataPart::Spc | DataPart::Cvzp | DataPart::Pfa | DataPart::Pzt;

class Menus : public CommandFixture {
protected:
    // Collects the object names of the visible main-menu items, and with enabledOnly only the
    // enabled ones; a name is one leading character followed by the command letters.
    std::set<std::string> VisibleNames(bool enabledOnly = false) const
    {
        std::set<std::string> out;
        for (QAction* a : MainMenuItems())
            if (a->isVisible() && (!enabledOnly || a->isEnabled()))
                out.insert(a->objectName().toStdString());
        return out;
    }
    static bool Has(const std::set<std::string>& s, const char* name) { return s.count(name) != 0; }
};

TEST_F(Menus, EveryItemOfBothLanguagesIsADispatcherRowAndNoVisibleShortcutRepeats)
{
    // Both language tables must pass the same checks.
    for (const char* language : {"ces", "ang"}) {
        dftest::ScopedUiTexts texts{dftest::ProgramTable(language)};
        const std::vector<MenuEntry> entries = ReadMenuEntries();
        ASSERT_GT(entries.size(), 50u) << language;
        std::set<char> firsts;
        // topLevel turns false at the first key not starting with 'M' and never turns back, so any
        // 'M' key after that fails the order check.
        bool topLevel = true;
        for (const MenuEntry& e : entries) {
            if (e.key[0] != 'M') {
                topLevel = false;
            } else {
                EXPECT_TRUE(topLevel) << "top-level entries come first: " << e.key;
                // A top-level name must not begin with 'M', and no two top-level names may share a
                // first character.
                EXPECT_NE(e.name[0], 'M') << e.key;
                EXPECT_TRUE(firsts.insert(e.name[0]).second)
                    << "two top-level names begin with " << e.name[0];
                EXPECT_TRUE(e.shortcut.empty()) << e.key;
                continue;
            }
            // Separators carry no name to check.
            if (e.caption == "-")
                continue;
            ASSERT_EQ(e.name.size(), 4u) << language << " " << e.key;
            // These two open submenus instead of dispatching, so they have no dispatcher row.
            if (e.name == "SSWL" || e.name == "MSPL")
                continue; // the Window and sign-list submenus
            // Drops the leading character; the remaining three letters must be a code the
            // dispatcher has a row for, which ties the menu table to the dispatch table.
            const uint16_t code = KindOf(std::string_view(e.name).substr(1));
            EXPECT_NE(FindCommandRow(code), nullptr) << language << " " << e.key << " " << e.name;
            if (!e.shortcut.empty()) {
                // A shortcut given in the table must turn into a non-empty key sequence.
                EXPECT_FALSE(ShortcutText(e.shortcut).isEmpty()) << e.shortcut;
            }
        }
        for (DataSetCode set :
             {DataSetCode::Drugs, DataSetCode::Goods, DataSetCode::Devices, DataSetCode::All}) {
            // Visibility differs per data set, and repeated letters or shortcuts matter only among
            // the items that are visible together.
            FillMainMenu(host, set, kAllParts);
            // A menu's letters must differ, or a letter only moves between
            // the items that share it instead of choosing one.
            std::vector<QMenu*> menus;
            for (QAction* a : host->menuBar()->actions())
                if (a->menu() != nullptr)
                    menus.push_back(a->menu());
            for (QMenu* m : menus) {
                std::set<QChar> letters;
                for (QAction* a : m->actions()) {
                    if (!a->isVisible() || a->isSeparator())
                        continue;
                    // mnemonic yields the &-marked letter as a key sequence, or an empty sequence
                    // when the text marks none.
                    const QKeySequence k = QKeySequence::mnemonic(a->text());
                    if (k.isEmpty())
                        continue;
                    EXPECT_TRUE(letters.insert(QChar(k[0].key())).second)
                        << language << " set " << int(set) << " " << a->text().toStdString();
                }
            }
            // Shortcuts are compared across the whole main menu rather than per submenu, since a
            // shortcut fires from anywhere.
            std::set<QString> keys;
            for (QAction* a : MainMenuItems()) {
                if (!a->isVisible() || a->shortcut().isEmpty())
                    continue;
                EXPECT_TRUE(keys.insert(a->shortcut().toString()).second)
                    << language << " set " << int(set) << " " << a->shortcut().toString().toStdString();
            }
        }
    }
}

TEST_F(Menus, VisibleAndEnabledItemsFollowTheDataSetTheDataPartsAndTheActiveRecord)
{
    dftest::ScopedUiTexts texts{dftest::ProgramTable("ces")};
    struct Case {
        DataSetCode set;
        uint16_t parts;
        std::vector<const char*> shown;
        std::vector<const char*> hidden;
    };
    // Each row pairs a data set and its parts with names that must be visible and names that must
    // be hidden; the second row drops every part but Always.
    const Case cases[] = {
        {DataSetCode::Drugs,
         kAllParts,
         {"Vsez", "dpri", "Pcen", "MDNA", "DdMA", "HrCY", "fsOF", "tsOT", "PXRN", "SsPW"},
         {"Tpro", "tpro", "FPNA", "GpAR", "TTNA", "msOM"}},
        {DataSetCode::Drugs, DataPart::Always, {"MDNA", "DdMA"}, {"Pcen", "HrCY", "fsOF", "tsOT", "PXRN"}},
        {DataSetCode::Goods,
         kAllParts,
         {"Vsez", "dpri", "FPNA", "GpAR", "msOM", "tsOT"},
         {"MDNA", "DdMA", "Pcen", "Tpro", "fsOF"}},
        {DataSetCode::Devices,
         kAllParts,
         {"Tpro", "tpro", "TTNA", "ZtPR", "msOM", "fsOF"},
         {"Vsez", "dpri", "Pcen", "MDNA", "tsOT"}},
        {DataSetCode::All,
         kAllParts,
         {"Vsez", "Tpro", "dpri", "tpro", "MDNA", "FPNA", "TTNA", "HrCY", "msOM"},
         {}},
    };
    for (const Case& c : cases) {
        FillMainMenu(host, c.set, c.parts);
        // Refreshing with no active window applies the visibility rules before they are checked.
        RefreshMainMenus(nullptr);
        const std::set<std::string> visible = VisibleNames();
        for (const char* n : c.shown)
            EXPECT_TRUE(Has(visible, n)) << int(c.set) << " " << n;
        for (const char* n : c.hidden)
            EXPECT_FALSE(Has(visible, n)) << int(c.set) << " " << n;
    }

    // Enabling: without a record only the commands that need none.
    FillMainMenu(host, DataSetCode::Drugs, kAllParts);
    RefreshMainMenus(nullptr);
    // Drugs with no active record: commands needing no record are enabled, record commands are
    // not, and the Window list is off because no window exists.
    std::set<std::string> enabled = VisibleNames(true);
    for (const char* n : {"MDNA", "SsPW", "SSHC", "dpri", "MSUN"})
        EXPECT_TRUE(Has(enabled, n)) << n;
    for (const char* n : {"DdMA", "HrCY", "CDXC", "DsBX"})
        EXPECT_FALSE(Has(enabled, n)) << n;
    EXPECT_FALSE(MenuItemNamed("SSWL")->isEnabled());

    // A list offering a drug record, and a dependent list under it offering
    // a substance: the walk goes to the master while the window depends.
    auto* drugs = new dftest::ProbeWindow(KindOf("DNA"), "drugs");
    drugs->LinkKinds = {LinkKind::None, LinkKind::Drug, LinkKind::None};
    drugs->LinkValues = {0, 12, 0};
    drugs->Master = host;
    auto* parts = new dftest::ProbeWindow(KindOf("CXD"), "parts");
    parts->LinkKinds = {LinkKind::Drug, LinkKind::Substance, LinkKind::None};
    parts->LinkValues = {12, 5, 0};
    parts->Master = drugs;
    parts->Dependent = true;
    // With parts active, both the drug and the substance commands are enabled, and the Window list
    // is enabled because windows now exist.
    RefreshMainMenus(parts);
    enabled = VisibleNames(true);
    for (const char* n : {"DdMA", "HrCY", "CDXC", "DsBX"})
        EXPECT_TRUE(Has(enabled, n)) << n;
    EXPECT_TRUE(MenuItemNamed("SSWL")->isEnabled());
    // An independent window does not lend its master's record.
    parts->Dependent = false;
    // Made independent and left with no substance value, parts offers only drug 12.
    parts->LinkValues = {12, 0, 0};
    RefreshMainMenus(parts);
    enabled = VisibleNames(true);
    EXPECT_TRUE(Has(enabled, "DdMA")); // its own link of kind 6
    EXPECT_FALSE(Has(enabled, "CDXC"));
}

TEST_F(Menus, SpecialItemsChecksPriceCaptionsAndTheDuplicityItem)
{
    dftest::ScopedUiTexts texts{dftest::ProgramTable("ces")};
    // A data table whose version texts feed the price captions checked below.
    test_support::ScopedTextTable data{
        DataTexts, test_support::CompileTable("[Verze]\nSpotY=2025 čtvrtletí\nSpotX=24\n")};
    Config().Update([](ConfigValues& v) {
        v.tipUser = false;
        v.tipData = true;
    });
    FillMainMenu(host, DataSetCode::Drugs, kAllParts);
    // The check marks follow tipUser and tipData as set above.
    EXPECT_FALSE(MenuItemNamed("SSHT")->isChecked());
    EXPECT_TRUE(MenuItemNamed("SSHD")->isChecked());
    // Characters 3 and 4 of the data text go to the caption's end; a data
    // text under 4 characters leaves the caption.
    EXPECT_TRUE(MenuItemNamed("HrCY")->text().endsWith(QStringLiteral("2.5")))
        << MenuItemNamed("HrCY")->text().toStdString();
    EXPECT_TRUE(MenuItemNamed("HrCX")->text().endsWith(QStringLiteral("x.x")));
    EXPECT_TRUE(MenuItemNamed("HrHA")->text().endsWith(QStringLiteral("cen")));
    // "Dupl.dup1" present: the web check in the help menu and on the bar.
    EXPECT_TRUE(MenuItemNamed("vRMD")->isVisible());
    ASSERT_NE(MenuItemNamed("fuj"), nullptr);
    // The extra item carries a fixed command code in its data.
    EXPECT_EQ(MenuItemNamed("fuj")->data().toUInt(), 18852u);
    // Empty: neither.
    dftest::ScopedUiTexts empty{test_support::CompileTable(
        "[Menu]\nMA=&Pomoc||vnap\nvA=&Kontrola||vRMD\nvB=&Obsah||SSHC\n[Dupl]\ndup1=\n")};
    FillMainMenu(host, DataSetCode::Drugs, kAllParts);
    EXPECT_FALSE(MenuItemNamed("vRMD")->isVisible());
    EXPECT_EQ(MenuItemNamed("fuj"), nullptr);
}

TEST_F(Menus, AShortcutThatDoesNotParseIsDroppedWithARunLogLine)
{
    // Three items: "Ctrl+Del" parses, "Ctrl+Nic+Nic" does not, and "BkSp" is read as Backspace.
    dftest::ScopedUiTexts texts{
        test_support::CompileTable("[Menu]\nMA=&Soubor||Soub\nSA=&Tisk|Ctrl+Del|SsPW\nSB=&Kopie|Ctrl+Nic+Nic|"
                                   "SsBC\nSC=&Zpět|BkSp|SsPF\n")};
    FillMainMenu(host, DataSetCode::Drugs, kAllParts);
    EXPECT_EQ(MenuItemNamed("SsPW")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    // The unparsed shortcut leaves the item without one instead of failing the menu build.
    EXPECT_TRUE(MenuItemNamed("SsBC")->shortcut().isEmpty());
    EXPECT_EQ(MenuItemNamed("SsPF")->shortcut(), QKeySequence(Qt::Key_Backspace));
    EXPECT_NE(RunLogText().find("SsBC"), std::string::npos) << RunLogText();
}

TEST_F(Menus, TheWindowMenuIsATreeOfTheRegisteredWindows)
{
    dftest::ScopedUiTexts texts{dftest::ProgramTable("ces")};
    FillMainMenu(host, DataSetCode::Drugs, kAllParts);
    // With no window registered, the menu holds only the disabled placeholder "wnil", and the
    // Window item is off.
    QMenu* menu = WindowMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->objectName(), QStringLiteral("wnil"));
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_FALSE(MenuItemNamed("SSWL")->isEnabled());

    // Builds a probe list window with a title, a master and a dependency flag.
    auto make = [this](const char* title, TDataForm* master, bool dependent) {
        auto* w = new dftest::ProbeWindow(KindOf("DNA"), title);
        w->Title = Kam(title);
        w->Master = master;
        w->Dependent = dependent;
        return w;
    };
    auto* a = make("Léky A&B", host, false);
    auto* b = make("Látky", host, false);
    auto* a1 = make("Složení", a, true);
    auto* a2 = make("Ceny", a, false);
    auto* a11 = make("Synonyma", a1, true);
    // Lets pending events register the new windows before the menu is rebuilt.
    dftest::Settle();
    RebuildWindowMenu();
    QStringList captions;
    QStringList names;
    for (QAction* x : menu->actions()) {
        captions << x->text();
        names << x->objectName();
    }
    // A child follows its parent: "|- " marks a dependent child and "|  " indents an independent
    // one or a deeper level; "&" is doubled so that the title shows literally instead of making a
    // mnemonic.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Léky A&&B"), QStringLiteral("|- Složení"),
                                     QStringLiteral("|  |- Synonyma"), QStringLiteral("|  Ceny"),
                                     QStringLiteral("Látky")}));
    // Object names number the windows in creation order (a w1, b w2, a1 w3, a2 w4, a11 w5), not in
    // menu order.
    EXPECT_EQ(names, (QStringList{"w1", "w3", "w5", "w4", "w2"}));
    EXPECT_TRUE(MenuItemNamed("SSWL")->isEnabled());

    // Unchanged windows keep the very same items.
    const QList<QAction*> before = menu->actions();
    // A rebuild with nothing changed must reuse the same QAction objects, so held pointers and an
    // open menu stay valid.
    RebuildWindowMenu();
    EXPECT_EQ(menu->actions(), before);

    // A click raises the window of the item and counts.
    QAction* lekyItem = before[0];
    // The line edit is a's focus child; raising a must hand the focus back to it.
    auto* keys = new QLineEdit(a); // where a list takes its keys
    a->Show();
    keys->setFocus();
    // Showing a2 and b after a leaves a behind them, so the click has to raise it.
    a2->Show();
    b->Show();
    MenuItemClick(lekyItem);
    EXPECT_TRUE(Counted("oWL"));
    EXPECT_EQ(ActiveDataForm(), a);
    EXPECT_EQ(a->focusWidget(), keys) << "the keys go where they went in the window, not to its frame";
    // A maximised window is reached maximised, a minimised one comes back.
    a->SubWindow()->showMaximized();
    b->SubWindow()->showMinimized();
    MenuItemClick(before[4]);
    EXPECT_EQ(ActiveDataForm(), b);
    EXPECT_FALSE(b->SubWindow()->isMinimized());
    MenuItemClick(lekyItem);
    EXPECT_EQ(ActiveDataForm(), a);
    EXPECT_TRUE(a->SubWindow()->isMaximized());
    // The window goes while its item is still there: the click does nothing
    // but refill the menu.
    counted.clear();
    QAction* synonyma = before[2];
    // The window goes while its QAction is still held in before.
    delete a11;
    dftest::Settle();
    // Clicking the stale item counts nothing; once events settle, the menu has been refilled with
    // the four windows left.
    MenuItemClick(synonyma);
    EXPECT_FALSE(Counted("oWL"));
    dftest::Settle();
    EXPECT_EQ(menu->actions().size(), 4);
}

// Points the data folder at a temporary folder and restores the old path in TearDown so later
// tests see the original; SignListName "Moje" makes that list the checked item.
class SignLists : public Menus {
protected:
    void SetUp() override
    {
        Menus::SetUp();
        ASSERT_TRUE(notes.isValid());
        ASSERT_TRUE(data.isValid());
        savedDataDir_ = DataDir();
        SetDataDir(data.path().toStdString() + "/");
        Config().Update([this](ConfigValues& v) {
            v.NotesFolder = notes.path().toStdString() + "/";
            v.SignListName = "Moje";
        });
    }
    void TearDown() override
    {
        SetDataDir(savedDataDir_);
        Menus::TearDown();
    }
    void Touch(const QTemporaryDir& dir, const char* name)
    {
        // Only a file's name and existence matter for listing, so four zero bytes are enough.
        WriteFileAtomic(dir.path().toStdString() + "/" + name, std::string(4, '\0'));
    }
    QTemporaryDir notes;
    QTemporaryDir data;
    dftest::ScopedUiTexts texts{dftest::ProgramTable("ces")};

private:
    std::string savedDataDir_;
};

TEST_F(SignLists, ListsTheFolderByNameSkipsTheDataSetsOwnAndKeepsTheCounter)
{
    // A list in the data folder belongs to the data set and appears as a fixed item right after
    // "None".
    Touch(data, "VIDUD.SGN");
    // Mixed-case extensions must all be listed, and the .txt file must not be.
    for (const char* n : {"kl.sgn", "Moje.SGN", "A&B.SGN", "zaloha.sgn", "atc.SGN", "poznamky.txt"})
        Touch(notes, n);
    FillMainMenu(host, DataSetCode::Drugs, kAllParts);
    QMenu* menu = SignListMenu();
    ASSERT_NE(menu, nullptr);
    struct Item {
        QString caption;
        QString name;
        uint32_t tag;
        bool checked;
    };
    std::vector<Item> items;
    for (QAction* a : menu->actions())
        items.push_back({a->text(), a->objectName(), a->data().toUInt(), a->isChecked()});
    // Sorted ignoring case: A&B, atc, kl, Moje, zaloha; atc and kl skipped
    // but counted.
    ASSERT_EQ(items.size(), 7u);
    // Item order: "None" (q_), the data set's list (q_VIDUD), the notes-folder lists, a separator
    // (q__2) and "Other list..." (q__3) tagged with the SUU code.
    EXPECT_EQ(items[0].name, QStringLiteral("q_"));
    EXPECT_EQ(items[0].tag, 0x12000u);
    EXPECT_EQ(items[1].name, QStringLiteral("q_VIDUD"));
    EXPECT_EQ(items[1].tag, 0x12001u);
    EXPECT_EQ(items[2].caption, QStringLiteral("A&&B"));
    // Tags count through the sorted files: A&B takes 0x12010, the skipped atc and kl still use up
    // 0x12011 and 0x12012, so Moje gets 0x12013 and zaloha 0x12014.
    EXPECT_EQ(items[2].tag, 0x12010u);
    EXPECT_EQ(items[3].caption, QStringLiteral("Moje"));
    EXPECT_EQ(items[3].tag, 0x12013u);
    EXPECT_TRUE(items[3].checked);
    EXPECT_EQ(items[4].caption, QStringLiteral("zaloha"));
    EXPECT_EQ(items[4].tag, 0x12014u);
    EXPECT_EQ(items[5].name, QStringLiteral("q__2"));
    EXPECT_EQ(items[6].name, QStringLiteral("q__3"));
    EXPECT_EQ(items[6].tag, uint32_t(KindOf("SUU")));
    // Only Moje is checked, since it matches SignListName.
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const Item& i) { return i.checked; }), 1);
}

TEST_F(SignLists, TheFolderIsListedWhenTheMenuIsFirstNeeded)
{
    Touch(notes, "A&B.SGN");
    FillMainMenu(host, DataSetCode::Drugs, kAllParts);
    QAction* item = MenuItemNamed("MSPL");
    ASSERT_NE(item, nullptr);
    QMenu* menu = item->menu();
    ASSERT_NE(menu, nullptr);
    // Building the menus leaves the notes folder alone; a list saved since
    // is there when the menu opens.
    EXPECT_TRUE(menu->actions().isEmpty());
    Touch(notes, "Moje.SGN");
    // Emitting aboutToShow stands for opening the menu; the folder is read at this point, so the
    // file saved after FillMainMenu appears.
    emit menu->aboutToShow();
    QStringList captions;
    for (QAction* a : menu->actions())
        captions << a->text();
    // "None", the two lists, the separator and "Other list..."
    ASSERT_EQ(captions.size(), 5);
    EXPECT_EQ(captions[1], QStringLiteral("A&&B"));
    EXPECT_EQ(captions[2], QStringLiteral("Moje"));
    // Listed once: opening it again or asking for it keeps the same items.
    const QList<QAction*> first = menu->actions();
    emit menu->aboutToShow();
    EXPECT_EQ(SignListMenu(), menu);
    EXPECT_EQ(menu->actions(), first);
}

TEST_F(SignLists, AClickLoadsTheChosenListAndRepositionsTheDrugLists)
{
    Touch(notes, "A&B.SGN");
    FillMainMenu(host, DataSetCode::Drugs, kAllParts);
    std::vector<std::string> loaded;
    int repositioned = 0;
    CommandServices s;
    // Records SignListName at load time, which shows the click stores the chosen name before the
    // list is loaded.
    s.loadSignList = [&] {
        loaded.push_back(Config().Read([](const ConfigValues& v) { return v.SignListName; }));
    };
    s.repositionDrugLists = [&] { ++repositioned; };
    SetCommandServices(std::move(s));
    QAction* ab = nullptr;
    QAction* none = nullptr;
    for (QAction* a : SignListMenu()->actions()) {
        if (a->text() == QStringLiteral("A&&B"))
            ab = a;
        if (a->objectName() == QStringLiteral("q_"))
            none = a;
    }
    ASSERT_NE(ab, nullptr);
    ab->trigger();
    EXPECT_TRUE(ab->isChecked());
    // "None" loads with an empty name, and checking it unchecks the list chosen before.
    none->trigger();
    EXPECT_TRUE(none->isChecked());
    EXPECT_FALSE(ab->isChecked());
    EXPECT_EQ(loaded, (std::vector<std::string>{"A&B", ""}));
    // Each click repositions the drug lists once.
    EXPECT_EQ(repositioned, 2);
}

TEST_F(Menus, TheMenuOfATagDropsDownWhileTheApplicationIsActive)
{
    dftest::ScopedUiTexts texts{dftest::ProgramTable("ces")};
    FillMainMenu(host, DataSetCode::Drugs, kAllParts);
    RefreshMainMenus(nullptr);
    host->activateWindow();
    QApplication::setActiveWindow(host);
    dftest::Settle();
    // The drop-down needs an active application; without one the popup cannot be observed.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        GTEST_SKIP() << "the platform reports no active application";
    // Tag 3 is the device menu, hidden in the drug data set: it stays shut.
    DropDownMainMenu(3);
    dftest::Settle();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    DropDownMainMenu(2);
    dftest::Settle();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    // The popup must be top-level item 2's own menu, opened with its first item MDNA active.
    EXPECT_EQ(popup, TopLevelItem(2)->menu());
    auto* menu = qobject_cast<QMenu*>(popup);
    ASSERT_NE(menu->activeAction(), nullptr);
    EXPECT_EQ(menu->activeAction()->objectName(), QStringLiteral("MDNA"));
    // The images are saved for inspection only; nothing compares them.
    host->grab().save(QStringLiteral(QEVW_BINARY_DIR "/menu_drugs_ces_bar.png"));
    menu->grab().save(QStringLiteral(QEVW_BINARY_DIR "/menu_drugs_ces_popup.png"));
    menu->close();
}

TEST_F(Menus, SpeedButtonsArePlacedByDataSetAndList)
{
    dftest::ScopedUiTexts texts{dftest::ProgramTable("ces")};
    // Lists the visible buttons by their x position, sorted left to right; hidden or missing
    // buttons are left out.
    auto positions = [this]() {
        std::vector<std::pair<std::string, int>> out;
        for (const SpeedButtonSpec& spec : SpeedButtons()) {
            QToolButton* b = SpeedButtonNamed(host->toolBar, spec.name);
            if (b != nullptr && !b->isHidden())
                out.emplace_back(spec.name, b->x());
        }
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        return out;
    };
    // The built-in list without the duplicity button.
    const std::string defaults = "-dMA-dAK-dLL-dSP-DBA-CXD-DXC-sPW-sBE-sBW-RMR-SSI-";
    // The program table has Dupl.dup1, so adding RMD makes DuplSB show.
    LayoutSpeedButtons(host->toolBar, DataSetCode::Drugs, defaults + "RMD-");
    using P = std::vector<std::pair<std::string, int>>;
    // Buttons sit 28 apart within a group, and a group break adds 14 more: LslozSB 168 to KlekySB
    // 210, KlekySB 210 to PrintSB 252.
    EXPECT_EQ(positions(), (P{{"MainSB", 28},
                              {"LkdxSB", 56},
                              {"LpilSB", 84},
                              {"LspcSB", 112},
                              {"LsAtcSB", 140},
                              {"LslozSB", 168},
                              {"KlekySB", 210},
                              {"PrintSB", 252},
                              {"ExcelSB", 280},
                              {"WordSB", 308},
                              {"MknSB", 336},
                              {"DuplSB", 364},
                              {"sToolSB", 392}}));
    // All data sets: only the output buttons, after three empty groups.
    LayoutSpeedButtons(host->toolBar, DataSetCode::All, defaults);
    // The three empty groups add 14 each, so PrintSB starts at 42.
    EXPECT_EQ(positions(),
              (P{{"PrintSB", 42}, {"ExcelSB", 70}, {"WordSB", 98}, {"MknSB", 126}, {"sToolSB", 154}}));
    // Without "Dupl.dup1" the duplicity button never shows.
    dftest::ScopedUiTexts bare{test_support::CompileTable("[Pruh]\nPrintSB=Tisk\n")};
    LayoutSpeedButtons(host->toolBar, DataSetCode::Goods, "-dMA-RMD-sPW-sOM-");
    EXPECT_EQ(positions(), (P{{"LekySB", 0}, {"MainSB", 56}, {"PrintSB", 98}}));

    // Every button has its glyph and a tag that is its code.
    for (const SpeedButtonSpec& spec : SpeedButtons()) {
        EXPECT_FALSE(SpeedButtonGlyph(KindOf(spec.letters)).isNull()) << spec.name;
        // The tag property holds the button's own code, so a click can dispatch it directly.
        EXPECT_EQ(SpeedButtonNamed(host->toolBar, spec.name)->property("tag").toUInt(), KindOf(spec.letters));
    }
    // The spec table holds 27 buttons.
    EXPECT_EQ(SpeedButtons().size(), 27u);
}

TEST_F(Menus, EveryButtonShowsItsGlyphAndADisabledButtonAGreyedOne)
{
    dftest::ScopedUiTexts texts{dftest::ProgramTable("ces")};
    // Laid out with the default toolbar selection from ConfigValues.
    LayoutSpeedButtons(host->toolBar, DataSetCode::Drugs, ConfigValues{}.ToolbarSelection);
    for (const SpeedButtonSpec& spec : SpeedButtons()) {
        SCOPED_TRACE(spec.name);
        const QIcon icon = SpeedButtonNamed(host->toolBar, spec.name)->icon();
        const QImage glyph = SpeedButtonGlyph(KindOf(spec.letters)).toImage();
        const QImage normal = icon.pixmap(QSize(24, 24), QIcon::Normal).toImage();
        // The normal pixmap equals the glyph once converted to its format; the disabled pixmap
        // must differ from it, meaning it is drawn greyed.
        EXPECT_EQ(normal.convertToFormat(glyph.format()), glyph);
        EXPECT_NE(icon.pixmap(QSize(24, 24), QIcon::Disabled).toImage().convertToFormat(glyph.format()),
                  glyph);
    }
    EXPECT_TRUE(SpeedButtonIcon(KindOf("DMA")).isNull()) << "a code without a glyph has no icon";
}

TEST_F(Menus, OutputButtonsNeedADataWindowAndRecordButtonsARecord)
{
    dftest::ScopedUiTexts texts{dftest::ProgramTable("ces")};
    FillMainMenu(host, DataSetCode::Drugs, kAllParts);
    LayoutSpeedButtons(host->toolBar, DataSetCode::Drugs, ConfigValues{}.ToolbarSelection);
    RefreshMainMenus(nullptr);
    // With no active window, the output buttons and the record buttons are off; MknSB needs
    // neither and stays on.
    for (const char* n : {"PrintSB", "ExcelSB", "WordSB", "MainSB", "LspcSB", "KlekySB"})
        EXPECT_FALSE(SpeedButtonNamed(host->toolBar, n)->isEnabled()) << n;
    EXPECT_TRUE(SpeedButtonNamed(host->toolBar, "MknSB")->isEnabled());
    auto* w = new dftest::ProbeWindow(KindOf("DNA"));
    w->LinkKinds = {LinkKind::None, LinkKind::Drug, LinkKind::None};
    w->LinkValues = {0, 3, 0};
    // A drug record in link slot 1 enables the output and drug-record buttons; KlekySB stays off
    // even then.
    RefreshMainMenus(w);
    for (const char* n : {"PrintSB", "ExcelSB", "WordSB", "MainSB", "LspcSB"})
        EXPECT_TRUE(SpeedButtonNamed(host->toolBar, n)->isEnabled()) << n;
    EXPECT_FALSE(SpeedButtonNamed(host->toolBar, "KlekySB")->isEnabled());
    // Goods records open the goods record only.
    w->LinkKinds = {LinkKind::None, LinkKind::Goods, LinkKind::None};
    RefreshMainMenus(w);
    EXPECT_TRUE(SpeedButtonNamed(host->toolBar, "MainSB")->isEnabled());
    EXPECT_FALSE(SpeedButtonNamed(host->toolBar, "LspcSB")->isEnabled());
}

TEST_F(Menus, ScreenshotsOfTheMenuAndToolbarInBothLanguagesAndDataSets)
{
    // A fixed size makes the screenshots the same from run to run.
    host->resize(900, 320);
    Config().Update([](ConfigValues& v) {
        v.ToolbarSelection =
            "-sOM-sOF-sOT-DNA-VHC-VAC-XTD-CNA-PNA-FAC-dMA-dAK-dAE-dLL-dSP-dIS-DBA-CXD-DXC-sPW-sBE-"
            "sBW-RMR-RMD-SSI-";
    });
    for (const char* language : {"ces", "ang"}) {
        dftest::ScopedUiTexts texts{dftest::ProgramTable(language)};
        for (DataSetCode set : {DataSetCode::Drugs, DataSetCode::Goods}) {
            FillMainMenu(host, set, kAllParts);
            LayoutSpeedButtons(host->toolBar, set);
            RefreshMainMenus(nullptr);
            QMenu* lists = TopLevelItem(2)->menu();
            ASSERT_NE(lists, nullptr);
            dftest::Settle();
            const QString base = QStringLiteral(QEVW_BINARY_DIR "/menu_%1_set%2")
                                     .arg(QLatin1String(language))
                                     .arg(static_cast<int>(set));
            EXPECT_TRUE(host->grab().save(base + QStringLiteral("_window.png")));
            // Sizes the unopened popup before it is grabbed.
            lists->adjustSize();
            EXPECT_TRUE(lists->grab().save(base + QStringLiteral("_lists.png")));
        }
    }
}

} // namespace
