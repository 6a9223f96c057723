// The roads to the lists that only a command code used to reach: each has
// an item of the main menu in both languages, and the item opens its list
// over the demo data (under the window it follows, where it follows one).

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include <string>
#include <tuple>

#include "frame/commands/menus.h"
#include "frame/windows/main_form.h"
#include "tests/lists/code_list_fixture.h"

namespace {

using liststest::Settle;

class ListRoads : public codelisttest::ListsOnDemoData {
protected:
    void SetUp() override
    {
        ListsOnDemoData::SetUp();
        liststest::PrepareDrugLists();
    }
    void TearDown() override
    {
        ResetMenuState();
        ListsOnDemoData::TearDown();
        LoadCodeTables();
    }

    // The menu of a data set, its items enabled for the active window.
    void Menus(DataSetCode set, TDataForm* active)
    {
        FillMainMenu(host, set,
                     DataPart::Always | DataPart::Kodex | DataPart::Spc | DataPart::Cvzp | DataPart::Pfa |
                         DataPart::Pzt);
        RefreshMainMenus(active);
    }

    // Chooses the menu item and gives the list of `kind` it opened.
    TVyb* Choose(const char* item, const char* kind)
    {
        QAction* a = MenuItemNamed(item);
        EXPECT_NE(a, nullptr) << item;
        if (a == nullptr)
            return nullptr;
        EXPECT_TRUE(a->isVisible()) << item;
        EXPECT_TRUE(a->isEnabled()) << item;
        a->trigger();
        Settle();
        return ListOf(kind);
    }
};

TEST_F(ListRoads, EveryListHasAMenuItemInBothLanguages)
{
    const char* const items[] = {"MCCA", "CCBA", "CcSS", "DCXN", "DCXS", "FPEA", "FPRA"};
    for (const char* language : {"ces", "ang"}) {
        dftest::ScopedUiTexts table{dftest::ProgramTable(language)};
        const std::vector<MenuEntry> entries = ReadMenuEntries();
        for (const char* item : items) {
            const bool found = std::any_of(entries.begin(), entries.end(),
                                           [&](const MenuEntry& e) { return e.name == item; });
            EXPECT_TRUE(found) << language << " " << item;
        }
    }
}

TEST_F(ListRoads, TheMenuItemsOpenTheirLists)
{
    Menus(DataSetCode::Drugs, nullptr);
    TVyb* codes = Choose("MCCA", "CCA");
    ASSERT_NE(codes, nullptr);
    EXPECT_EQ(codes->Rec.Letter, 'C');

    // The base and the synonym list follow a substance: a salt (PARACETAMOL
    // has no base, its list stays empty) and one with synonyms.
    TVyb* names = OpenTyped("CNA", "");
    ASSERT_NE(names, nullptr);
    Menus(DataSetCode::Drugs, names);
    for (const auto& [item, kind, substance] :
         {std::tuple{"CCBA", "CBA", "METOPROLOL-T"}, std::tuple{"CcSS", "cSS", "PARACETAMOL"}}) {
        while (!names->Edt->text().isEmpty())
            QTest::keyClick(names->Edt, Qt::Key_Backspace);
        QTest::keyClicks(names->Edt, substance);
        Settle();
        host->area->setActiveSubWindow(names->SubWindow());
        RefreshMainMenus(names);
        TVyb* w = Choose(item, kind);
        ASSERT_NE(w, nullptr) << item;
        EXPECT_EQ(w->Master.get(), names) << item;
        EXPECT_GT(w->Rec.RowCount, 0) << item;
    }

    // The compositions follow a drug.
    TVyb* drugs = OpenTyped("DNA", "PARACETAMOL");
    ASSERT_NE(drugs, nullptr);
    for (const auto& [item, kind] : {std::pair{"DCXN", "CXN"}, std::pair{"DCXS", "CXS"}}) {
        host->area->setActiveSubWindow(drugs->SubWindow());
        Menus(DataSetCode::Drugs, drugs);
        TVyb* w = Choose(item, kind);
        ASSERT_NE(w, nullptr) << item;
        EXPECT_EQ(w->Master.get(), drugs) << item;
        EXPECT_GT(w->Rec.RowCount, 0) << item;
    }

    // The goods by EAN and by their further code.
    LoadCodeTables(DataSetCode::Goods, 0);
    Menus(DataSetCode::Goods, nullptr);
    for (const auto& [item, kind, letter] :
         {std::tuple{"FPEA", "PEA", 'E'}, std::tuple{"FPRA", "PRA", 'R'}}) {
        TVyb* w = Choose(item, kind);
        ASSERT_NE(w, nullptr) << item;
        EXPECT_EQ(w->Rec.Letter, letter) << item;
        EXPECT_GT(w->Rec.RowCount, 0) << item;
    }
}

} // namespace
