// The condition window driven as a user drives it (menu items, the ATC
// chooser with typed keys, the mask edit), the search it runs, and the drug
// result lists it and the medication requests open.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "datastore/db_status.h"
#include "datastore/drug_helpers.h"
#include "datastore/kamenici.h"
#include "datastore/sign_sets.h"
#include "datastore/table_layouts.h"
#include "frame/commands/kind_code.h"
#include "frame/windows/main_form.h"
#include "lists/conditions/condition_search.h"
#include "lists/conditions/condition_window.h"
#include "lists/conditions/result_lists.h"
#include "tests/lists/lists_test_support.h"

namespace {

using liststest::DemoRows;
using liststest::Settle;

// Each demo row comes back as a map from column name to text, so tests can count expected hits
// with their own predicate rather than through the search code under test.
std::vector<std::map<std::string, std::string>> DemoDrugs()
{
    return DemoRows("kl.csv");
}

// Each test opens a condition window through the host's command, drives it with real menu triggers
// and key clicks, then checks the result list the search opened against counts taken straight from
// the demo CSV files.
class ConditionWindow : public liststest::DemoListsTest {
protected:
    void SetUp() override
    {
        DemoListsTest::SetUp();
        liststest::PrepareDrugLists();
    }
    void TearDown() override
    {
        // One test switches the current data set to All, so it is put back to Drugs before the
        // next test runs.
        SetCurrentDataSet(DataSetCode::Drugs);
        DemoListsTest::TearDown();
        // DbStatus is a shared status that table calls set, so it is cleared after the base
        // teardown and a failed read does not carry into the next test.
        DbStatus = 0;
    }

    // Runs the command, then scans every open data form for a TPodminka. If several are open, the
    // last one in the scan wins, and nullptr comes back when none is found.
    TPodminka* Open(const char* command = "XQD")
    {
        ExecuteCommand(host, KindOf(command), 0);
        Settle();
        TPodminka* found = nullptr;
        for (TDataForm* f : AllDataForms())
            if (auto* w = dynamic_cast<TPodminka*>(f))
                found = w;
        // A fixed 620 by 420 sub-window gives every screenshot the same size, and a form with no
        // sub-window is left as it is.
        if (found != nullptr && found->SubWindow() != nullptr)
            found->SubWindow()->setGeometry(0, 0, 620, 420);
        Settle();
        return found;
    }

    // QPointer goes null once the widget is destroyed, so a test can check that the window closed
    // without touching a dangling pointer.
    static TPodminka* Live(const QPointer<QWidget>& w)
    {
        return w ? dynamic_cast<TPodminka*>(w.data()) : nullptr;
    }

    // The menu action of a criterion (valueIndex -1) or of a value whose
    // stored code is `value`.
    static QAction* ActionOf(TPodminka* w, int criterion, const std::string& value = {})
    {
        // std::function lets the lambda call itself for submenus. Each value action carries a
        // three-item list of criterion, value index (-1 for the criterion's own item) and a third
        // item not read here. For example, ActionOf(w, 14, "R") returns the action whose first
        // item is 14 and whose Model().Values() entry at the second item is "R".
        std::function<QAction*(QMenu*)> find = [&](QMenu* menu) -> QAction* {
            for (QAction* a : menu->actions()) {
                // Submenus are searched depth-first. An action that opens a submenu is never
                // itself a match, even when nothing inside it matches.
                if (a->menu() != nullptr) {
                    if (QAction* inner = find(a->menu()))
                        return inner;
                    continue;
                }
                const QVariantList d = a->data().toList();
                // Actions whose data is not a three-item list, or that belong to another
                // criterion, are passed over.
                if (d.size() != 3 || d[0].toInt() != criterion)
                    continue;
                const int valueIndex = d[1].toInt();
                if (value.empty() && valueIndex < 0)
                    return a;
                if (!value.empty() && valueIndex >= 0 &&
                    w->Model().Values()[static_cast<size_t>(valueIndex)] == value)
                    return a;
            }
            return nullptr;
        };
        return find(w->CriteriaMenu());
    }

    // Enter commits the typed text. Settle then lets the window process it before the test reads
    // the model or the edit's visibility.
    void TypeIntoEdit(TPodminka* w, const char* text)
    {
        QTest::keyClicks(w->EditBox(), text);
        QTest::keyClick(w->EditBox(), Qt::Key_Return);
        Settle();
    }

    // Chooses an ATC group in the chooser by typing its code and Enter.
    void ChooseAtc(TPodminka* w, const char* code, const char* shot = nullptr)
    {
        // Criterion 6's own item (value index -1) is the one that opens the chooser.
        QAction* atc = ActionOf(w, 6);
        ASSERT_NE(atc, nullptr);
        atc->trigger();
        Settle();
        TVyb* chooser = w->Chooser();
        ASSERT_NE(chooser, nullptr);
        // The criteria button stays disabled for as long as the chooser is open.
        EXPECT_FALSE(w->CriteriaButton()->isEnabled());
        QTest::keyClicks(chooser->Edt, code);
        Settle();
        // The screenshot is taken before Enter, while the chooser still shows the typed code.
        if (shot != nullptr)
            liststest::SaveShot(host->grab().toImage(), shot);
        QTest::keyClick(chooser->Edt, Qt::Key_Return);
        Settle();
        // Enter closes the chooser and gives the criteria button back.
        EXPECT_EQ(w->Chooser(), nullptr);
        EXPECT_TRUE(w->CriteriaButton()->isEnabled());
    }

    // Rows are passed by non-const reference because std::map's operator[] is non-const.
    static size_t DemoCount(const std::function<bool(std::map<std::string, std::string>&)>& pass)
    {
        size_t n = 0;
        for (auto& row : DemoDrugs())
            n += pass(row) ? 1 : 0;
        return n;
    }

    // Message texts from the sink are turned into the same std::string form that LookupText
    // returns, so they can be compared directly and in order.
    std::vector<std::string> Errors() const
    {
        std::vector<std::string> out;
        for (const MessageRequest& r : sink.Requests())
            out.push_back(QStringToKam(r.text));
        return out;
    }
};

TEST_F(ConditionWindow, AtcAndStateFromTheMenusListTheDemoProducts)
{
    // Both data sets must yield the same window behaviour and the same hit count. Screenshots are
    // saved only on the first pass.
    for (DataSetCode set : {DataSetCode::Drugs, DataSetCode::All}) {
        SetCurrentDataSet(set);
        TPodminka* w = Open();
        ASSERT_NE(w, nullptr);
        // The search stays disabled while the model holds no condition.
        EXPECT_FALSE(w->SearchAction()->isEnabled());
        QPointer<QWidget> alive(w);
        const bool first = set == DataSetCode::Drugs;
        ChooseAtc(w, "N02", first ? "condition_window_atc_chooser.png" : nullptr);
        QAction* registered = ActionOf(w, 14, "R");
        ASSERT_NE(registered, nullptr);
        registered->trigger();
        Settle();
        ActionOf(w, 1)->trigger();
        Settle();
        ASSERT_TRUE(w->EditBox()->isVisible());
        TypeIntoEdit(w, "para");
        EXPECT_FALSE(w->EditBox()->isVisible());
        // One condition per step: the ATC group, the registration state R, and the typed name.
        ASSERT_EQ(w->Model().Count(), 3);
        // Grid column 1 shows the typed "para" in upper case.
        EXPECT_EQ(w->Grid()->item(0, 1)->text(), "PARA");
        EXPECT_TRUE(w->SearchAction()->isEnabled());
        if (first)
            liststest::SaveShot(host->grab().toImage(), "condition_window_three_conditions.png");

        w->SearchAction()->trigger();
        Settle();
        EXPECT_EQ(Live(alive), nullptr); // the window closed after the search
        TVyb* list = ListOf("DQU");
        ASSERT_NE(list, nullptr);
        // rfind(prefix, 0) == 0 is a prefix test. A row counts only when its ATC starts with N02,
        // its SR is R, and the first four characters of its NAZ, upper-cased, are PARA. The size
        // check skips names shorter than four.
        const size_t expected = DemoCount([](auto& r) {
            return r["ATC"].rfind("N02", 0) == 0 && r["SR"] == "R" && r["NAZ"].size() >= 4 &&
                   QString::fromStdString(r["NAZ"]).left(4).toUpper() == "PARA";
        });
        // A zero expectation would let an empty list pass, so at least one demo product must
        // match.
        EXPECT_GT(expected, 0u);
        EXPECT_EQ(list->Rec.Count, static_cast<int32_t>(expected));
        EXPECT_EQ(list->Rec.RowCount, expected);
        // The status line is the "Nalez" text, one space and the count. With 3 hits, for example,
        // it ends in " 3".
        EXPECT_EQ(list->Rec.StatusText,
                  LookupText(UiTexts, "Podminka", "Nalez") + " " + std::to_string(expected));
        if (first) {
            list->SubWindow()->setGeometry(0, 0, 900, 300);
            Settle();
            liststest::SaveShot(host->grab().toImage(), "condition_result_drugs.png");
        }
        // The list is closed so that the second pass starts without this one open.
        list->CloseWindow();
        Settle();
    }
}

// The visible state of a criterion's item in the top level of the menu.
bool TopItemVisible(TPodminka* w, const QString& caption)
{
    // Only the menu's top level is searched, and the first action whose caption matches decides
    // the result.
    for (QAction* a : w->CriteriaMenu()->actions())
        if (a->text() == caption)
            return a->isVisible();
    // ADD_FAILURE is non-fatal, so the calling test goes on and the false result makes its EXPECT
    // fail as well.
    ADD_FAILURE() << caption.toStdString() << " is no top-level item";
    return false;
}

TEST_F(ConditionWindow, CompositionChosenInTheSubstanceChooserListsItsDrugs)
{
    // The composition filter is set to 0 before the window opens, so criterion 11's item is
    // present and enabled.
    Config().Update([](ConfigValues& v) { v.CompositionFilter = 0; });
    TPodminka* w = Open();
    ASSERT_NE(w, nullptr);
    QAction* composition = ActionOf(w, 11);
    ASSERT_NE(composition, nullptr);
    ASSERT_TRUE(composition->isEnabled());
    composition->trigger();
    Settle();
    TVyb* chooser = w->Chooser();
    ASSERT_NE(chooser, nullptr);
    // Criterion 11 opens a chooser of a different kind from the ATC one, checked here by its kind
    // code.
    EXPECT_EQ(chooser->Kind, KindOf("CNA"));
    EXPECT_FALSE(w->CriteriaButton()->isEnabled());
    QTest::keyClicks(chooser->Edt, "ibuprofen");
    Settle();
    liststest::SaveShot(host->grab().toImage(), "condition_window_substance_chooser.png");
    QTest::keyClick(chooser->Edt, Qt::Key_Return);
    Settle();
    EXPECT_EQ(w->Chooser(), nullptr);
    ASSERT_EQ(w->Model().Count(), 1);
    // The substance's code, right-aligned in five characters.
    const std::string code = w->Model().Entries()[0].substr(1);
    EXPECT_EQ(code, " 1002");
    // The grid shows the same five-character code that the entry stores.
    EXPECT_EQ(QStringToKam(w->Grid()->item(0, 1)->text()), code);
    // A drug criterion now: the components' submenu is gone.
    EXPECT_FALSE(TopItemVisible(w, KamToQString(w->Model().Name(12))));
    EXPECT_TRUE(TopItemVisible(w, KamToQString(w->Model().Name(1))));

    w->SearchAction()->trigger();
    Settle();
    TVyb* list = ListOf("DQU");
    ASSERT_NE(list, nullptr);
    // A set collects distinct LEK codes, so a drug listing substance 1002 in several klc rows is
    // expected only once.
    std::set<std::string> drugs;
    for (auto& r : DemoRows("klc.csv"))
        if (r["KOM"] == "1002")
            drugs.insert(r["LEK"]);
    // More than one drug must match, so the test checks a real list and not a single lookup.
    EXPECT_GT(drugs.size(), 1u);
    EXPECT_EQ(list->Rec.Count, static_cast<int32_t>(drugs.size()));
    std::set<std::string> listed;
    // Rows are 1-based. The field at FieldPos{2,7,0} of each row is the value compared with the
    // LEK codes.
    for (int i = 1; i <= list->Rec.RowCount; ++i)
        listed.insert(
            std::string(FieldBytes(list->Rec.Rows[static_cast<size_t>(i)].Text.View(), FieldPos{2, 7, 0})));
    // The list may hold fewer rows than hits, so only min(hits, rows) distinct codes are expected.
    // A duplicated row would shrink the set and fail this check.
    EXPECT_EQ(listed.size(), std::min<size_t>(drugs.size(), list->Rec.RowCount));
    for (const std::string& c : listed)
        EXPECT_EQ(drugs.count(c), 1u) << c;
}

TEST_F(ConditionWindow, ComponentNameSearchListsTheSubstancesFound)
{
    // With the synonym filter at 0, every kk name counts toward the expected number, not only main
    // names.
    Config().Update([](ConfigValues& v) { v.SynonymFilter = 0; });
    TPodminka* w = Open();
    ASSERT_NE(w, nullptr);
    QAction* name = ActionOf(w, 29);
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(name->isEnabled());
    name->trigger();
    Settle();
    ASSERT_TRUE(w->EditBox()->isVisible());
    // Criterion 29 takes a typed name, like criterion 1 in the drug tests.
    TypeIntoEdit(w, "para");
    ASSERT_EQ(w->Model().Count(), 1);
    // A substance criterion: the drug criteria are gone, the submenu stays.
    EXPECT_FALSE(TopItemVisible(w, KamToQString(w->Model().Name(1))));
    EXPECT_FALSE(TopItemVisible(w, KamToQString(w->Model().Name(11))));
    EXPECT_TRUE(TopItemVisible(w, KamToQString(w->Model().Name(12))));

    w->SearchAction()->trigger();
    Settle();
    // A substance condition opens the "CQU" list and never the drug list.
    EXPECT_EQ(ListOf("DQU"), nullptr);
    TVyb* list = ListOf("CQU");
    ASSERT_NE(list, nullptr);
    size_t expected = 0;
    // The names are first turned into the same byte form and folded to upper case, as the list's
    // rows will be, so the prefix test matches how the rows themselves are compared below.
    for (auto& r : DemoRows("kk.csv"))
        expected +=
            KamFoldUpper(QStringToKam(QString::fromStdString(r["NAZ"]))).rfind("PARA", 0) == 0 ? 1 : 0;
    // At least two names must match, so the count has something to prove.
    EXPECT_GT(expected, 1u);
    EXPECT_EQ(list->Rec.Count, static_cast<int32_t>(expected));
    EXPECT_EQ(list->Rec.RowCount, expected);
    EXPECT_EQ(list->Rec.StatusText,
              LookupText(UiTexts, "Podminka", "Nalez") + " " + std::to_string(expected));
    EXPECT_EQ(list->Rec.IconCaption, LookupText(UiTexts, "Podminka", "Pdm"));
    // The window title starts with the "VybKomp"/"n5" text, whatever follows it.
    EXPECT_TRUE(list->windowTitle().startsWith(KamToQString(LookupText(UiTexts, "VybKomp", "n5"))));
    for (int i = 1; i <= list->Rec.RowCount; ++i) {
        const std::string_view row = list->Rec.Rows[static_cast<size_t>(i)].Text.View();
        // Each row's bytes 13 to 16, folded to upper case, must be PARA, which ties every row to
        // the typed name.
        EXPECT_EQ(KamFoldUpper(row.substr(13, 4)), "PARA") << i;
    }
    list->SubWindow()->setGeometry(0, 0, 900, 260);
    Settle();
    liststest::SaveShot(host->grab().toImage(), "condition_result_substances.png");
}

TEST_F(ConditionWindow, DeviceNameSearchGivesTwoLineDeviceRows)
{
    // The "XQT" command opens the condition window used for devices rather than drugs.
    TPodminka* w = Open("XQT");
    ASSERT_NE(w, nullptr);
    ActionOf(w, 1)->trigger();
    Settle();
    ASSERT_TRUE(w->EditBox()->isVisible());
    TypeIntoEdit(w, "kryt");
    ASSERT_EQ(w->Model().Count(), 1);
    w->SearchAction()->trigger();
    Settle();
    TVyb* list = ListOf("TQU");
    ASSERT_NE(list, nullptr);
    size_t expected = 0;
    for (auto& r : DemoRows("pzt.csv"))
        expected += QString::fromStdString(r["NAZ"]).left(4).toUpper() == "KRYT" ? 1 : 0;
    EXPECT_GT(expected, 1u);
    EXPECT_EQ(list->Rec.Count, static_cast<int32_t>(expected));
    // ASSERT rather than EXPECT, because the loop below indexes rows up to RowCount.
    ASSERT_EQ(list->Rec.RowCount, expected);
    EXPECT_EQ(list->Rec.StatusText,
              LookupText(UiTexts, "Podminka", "Nalez") + " " + std::to_string(expected));
    EXPECT_EQ(list->Rec.IconCaption, LookupText(UiTexts, "Podminka", "Pdm"));
    // Each row is the device list's row of the record it offers.
    TDbTable devices;
    // The device table is opened directly, so every row can be checked against the record it
    // names.
    OpenTable(devices, TFileId("pzt"), TFileId("pztkod"), kPztLayout.Length());
    ASSERT_EQ(DbStatus, 0);
    for (size_t i = 1; i <= list->Rec.RowCount; ++i) {
        const TVybRow& row = list->Rec.Rows[i];
        // Offer1 and Aux both hold the pzt record number, and the row is then read back through
        // Aux.
        EXPECT_EQ(row.Offer1, row.Aux);
        std::string record;
        ReadRecord(devices.dat, row.Aux, record);
        ASSERT_EQ(DbStatus, 0);
        EXPECT_EQ(FieldBytes(record, kDeviceName).substr(0, 4), "Kryt");
        // Each row's text must equal DeviceRowText of its record with 'K', so both list kinds
        // build identical rows.
        EXPECT_EQ(row.Text.View(), DeviceRowText(record, 'K')) << i;
    }
    // Entries 0 and past the table are stepped over.
    DeviceResultList holes({0, list->Rec.Rows[1].Aux, 9999999});
    // An empty CheckTables result means the list is ready to fetch.
    ASSERT_TRUE(holes.CheckTables().empty());
    VybRec rec;
    rec.FetchMode = FetchModeCode::Last;
    TVybRow row;
    std::string text;
    holes.Fetch(rec, row, text);
    // Last walks back past the 9999999 entry at index 2 and lands on index 1, the only real record
    // in the set.
    EXPECT_EQ(row.Pos, 1);
    EXPECT_EQ(text, list->Rec.Rows[1].Text.View());
    list->SubWindow()->setGeometry(0, 0, 1100, 300);
    Settle();
    liststest::SaveShot(host->grab().toImage(), "condition_result_devices.png");
    list->CloseWindow();
    Settle();
}

TEST_F(ConditionWindow, DeviceTypeChosenInItsCodeListFindsTheDevicesOfThatType)
{
    TPodminka* w = Open("XQT");
    ASSERT_NE(w, nullptr);
    QAction* type = ActionOf(w, 4);
    ASSERT_NE(type, nullptr);
    ASSERT_TRUE(type->isEnabled());
    type->trigger();
    Settle();
    TVyb* chooser = w->Chooser();
    ASSERT_NE(chooser, nullptr);
    // Enter with nothing typed takes whichever type the code list offers first, so the test reads
    // back which type that was.
    QTest::keyClick(chooser->Edt, Qt::Key_Return);
    Settle();
    EXPECT_EQ(w->Chooser(), nullptr);
    ASSERT_EQ(w->Model().Count(), 1);
    w->SearchAction()->trigger();
    Settle();
    TVyb* list = ListOf("TQU");
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->Rec.RowCount, 0u);
    TDbTable devices;
    OpenTable(devices, TFileId("pzt"), TFileId("pztkod"), kPztLayout.Length());
    std::string record;
    ReadRecord(devices.dat, list->Rec.Rows[1].Aux, record);
    ASSERT_EQ(DbStatus, 0);
    // The chosen type is recovered from the first result record rather than assumed.
    const std::string chosen(FieldBytes(record, kDeviceType));
    size_t expected = 0;
    const auto rows = DemoRows("pzt.csv");
    for (auto r : rows)
        expected += r["TYP"] == chosen ? 1 : 0;
    // Fewer matches than demo rows shows that the type really filtered the devices.
    EXPECT_LT(expected, rows.size());
    EXPECT_EQ(list->Rec.Count, static_cast<int32_t>(expected));
    list->CloseWindow();
    Settle();
}

TEST_F(ConditionWindow, EnterDropsTheMenuAndEscapeCloses)
{
    TPodminka* w = Open();
    ASSERT_NE(w, nullptr);
    QPointer<QWidget> alive(w);
    // Enter on the window itself, not on an edit, pops up the criteria menu.
    QTest::keyClick(w, Qt::Key_Return);
    Settle();
    EXPECT_TRUE(w->CriteriaMenu()->isVisible());
    // The menu is hidden first, so Escape goes to the window and not to the open popup.
    w->CriteriaMenu()->hide();
    Settle();
    QTest::keyClick(w, Qt::Key_Escape);
    Settle();
    // Escape destroys the window, which nulls the QPointer.
    EXPECT_EQ(Live(alive), nullptr);
}

TEST_F(ConditionWindow, EscapeQueuedBeforeTheSearchListsTheFirstPassOnly)
{
    TPodminka* w = Open();
    ASSERT_NE(w, nullptr);
    ChooseAtc(w, "N02");
    // Running the same search directly with the window's entries gives the full hit count, against
    // which the cut-short list is compared.
    const size_t all = RunConditionSearch(w->Model().Entries(), false,
                                          [] {
                                              ConditionSearchSettings s;
                                              s.documentLetters = FlagLetters();
                                              return s;
                                          }())
                           .hits.size();
    // More than one hit is needed, or a list of one could not show that the search stopped early.
    ASSERT_GT(all, 1u);
    // The Escape is queued before the search starts, so it is delivered while the search processes
    // events. The list then holds only what the first pass found, here a single record.
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    w->SearchAction()->trigger();
    Settle();
    TVyb* list = ListOf("DQU");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Rec.Count, 1);
}

TEST_F(ConditionWindow, DateTestTakesOnlyAWholeDate)
{
    TPodminka* w = Open();
    ASSERT_NE(w, nullptr);
    // Criterion 28's value "A" asks for a date typed through the mask edit.
    QAction* before = ActionOf(w, 28, "A");
    ASSERT_NE(before, nullptr);
    before->trigger();
    Settle();
    ASSERT_TRUE(w->EditBox()->isVisible());
    // Seven digits leave the date incomplete, so Enter is refused.
    TypeIntoEdit(w, "2024013");
    EXPECT_TRUE(w->EditBox()->isVisible()); // refused, still waiting
    EXPECT_EQ(w->Model().Count(), 0);
    // The refused text stays in the edit, so one more digit completes 2024/01/31.
    TypeIntoEdit(w, "1");
    EXPECT_FALSE(w->EditBox()->isVisible());
    ASSERT_EQ(w->Model().Count(), 1);
    EXPECT_EQ(w->Model().Entries()[0].substr(1), "A<2024/01/31");
    // The grid puts the first letter of FlagLetters() where the entry stores "A".
    EXPECT_EQ(QStringToKam(w->Grid()->item(0, 1)->text()), FlagLetters().substr(0, 1) + "<2024/01/31");
}

TEST_F(ConditionWindow, EveryMaskedValueIsTypedAsItShowsAndSearchedWhole)
{
    struct Case {
        int criterion;
        const char* item; // the value item that asks for the typing
        const char* typed;
        const char* shown;  // the edit before Enter
        const char* stored; // the condition's value
        const char* rc;     // the demo registration number it finds (none: no search)
    };
    // Each case is typed into a fresh window, and the edit's display text is checked against the
    // mask before Enter.
    const Case cases[] = {
        {16, nullptr, "07 12307", "07/ 123/07", "?07 12307", "=07 12307"},
        {16, nullptr, "07c12307", "07/C123/07", "?07C12307", nullptr},
        // EU numbers as the list shows them: an old three-digit product
        // number typed goes behind a blank, a four-digit one fills its places.
        {17, nullptr, "197049001", "EU/1/97/ 049/001", "197 049001", "197 049001"},
        {17, nullptr, "EU/1/97/049/001", "EU/1/97/ 049/001", "197 049001", "197 049001"},
        {17, nullptr, "1241742002", "EU/1/24/1742/002", "1241742002", nullptr},
        {28, "A", "20240131", "2024/01/31", "A<2024/01/31", nullptr},
        {28, "H", "12", "12 ", "H@12", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TPodminka* w = Open();
        ASSERT_NE(w, nullptr);
        QPointer<QWidget> alive(w);
        // A case without an item triggers the criterion's own action, value index -1.
        QAction* item = c.item != nullptr ? ActionOf(w, c.criterion, c.item) : ActionOf(w, c.criterion);
        ASSERT_NE(item, nullptr);
        item->trigger();
        Settle();
        ASSERT_TRUE(w->EditBox()->isVisible());
        QTest::keyClicks(w->EditBox(), c.typed);
        // displayText shows the mask's fill and separators, for example "07 12307" shown as "07/
        // 123/07".
        EXPECT_EQ(w->EditBox()->displayText().toStdString(), c.shown);
        QTest::keyClick(w->EditBox(), Qt::Key_Return);
        Settle();
        ASSERT_EQ(w->Model().Count(), 1);
        EXPECT_EQ(w->Model().Entries()[0].substr(1), c.stored);
        // Cases that are not searched close their window, so the next case opens a clean one.
        if (c.rc == nullptr) {
            w->CloseWindow();
            Settle();
            continue;
        }
        w->SearchAction()->trigger();
        Settle();
        EXPECT_EQ(Live(alive), nullptr);
        TVyb* list = ListOf("DQU");
        ASSERT_NE(list, nullptr);
        const std::string rc = c.rc;
        // The rc text is compared with the RC column exactly as it is written in the CSV.
        const size_t expected = DemoCount([&rc](auto& r) { return r["RC"] == rc; });
        // At least two products must share the number, so a search that stopped at the first match
        // would fail the count.
        EXPECT_GE(expected, 2u);
        EXPECT_EQ(list->Rec.Count, static_cast<int32_t>(expected));
        list->CloseWindow();
        Settle();
    }
}

class ConditionWindowBadData : public ConditionWindow {
protected:
    void SetUp() override
    {
        // Each run works on its own copy of the demo data, so files can be removed or damaged
        // without touching the shared folder. remove_all clears anything left by an earlier run.
        folder_ = testing::TempDir() + "cond_bad_data/";
        std::filesystem::remove_all(folder_);
        std::filesystem::copy(QEVW_DEMO_DATA_DIR, folder_, std::filesystem::copy_options::recursive);
        ConditionWindow::SetUp();
        // SetDataDir runs after the base set-up, so from here on the copy is the folder in use.
        SetDataDir(folder_);
        // Signs loaded from another folder would hide the damage.
        ClearSignSets(SignSets(), 0, -1);
        // The drug lists are prepared again, now against the copied folder.
        liststest::PrepareDrugLists();
    }
    std::string folder_;
};

TEST_F(ConditionWindowBadData, MissingFilesShowTheirMessagesAndKeepTheConditions)
{
    // Removing these two files makes criteria 6 and 18 fail when they need them.
    std::filesystem::remove(folder_ + "atc.sgn");
    std::filesystem::remove(folder_ + "cvzp.dat");
    TPodminka* w = Open();
    ASSERT_NE(w, nullptr);
    // No ATC signs: no chooser.
    ActionOf(w, 6)->trigger();
    Settle();
    EXPECT_EQ(w->Chooser(), nullptr);
    EXPECT_TRUE(w->CriteriaButton()->isEnabled());
    // No register: the value is not taken.
    ActionOf(w, 18, "B")->trigger();
    Settle();
    EXPECT_EQ(w->Model().Count(), 0);
    // Both messages appear, each once, in the order the two criteria were tried.
    EXPECT_EQ(Errors(), (std::vector<std::string>{LookupText(UiTexts, "Chyby", "ErrSgn"),
                                                  LookupText(UiTexts, "Chyby", "NoData")}));

    // Damaged drug signs: the search cannot list, the window stays as it was.
    {
        // The braces close the stream, so the one-byte "X" is on disk before the sign sets are
        // cleared and read again.
        std::ofstream(folder_ + "kl.sgn", std::ios::trunc) << "X";
    }
    // Clearing the loaded signs forces the damaged kl.sgn to be read instead of a copy already in
    // memory.
    ClearSignSets(SignSets(), 0, -1);
    ActionOf(w, 14, "R")->trigger();
    Settle();
    QPointer<QWidget> alive(w);
    w->SearchAction()->trigger();
    Settle();
    // A failed search leaves the window open, its condition kept, and no drug list opened.
    ASSERT_NE(Live(alive), nullptr);
    EXPECT_EQ(w->Model().Count(), 1);
    EXPECT_EQ(ListOf("DQU"), nullptr);
    EXPECT_EQ(Errors().back(), LookupText(UiTexts, "Chyby", "ErrSgn"));
    // A second search gives the same answer.
    w->SearchAction()->trigger();
    Settle();
    EXPECT_NE(Live(alive), nullptr);
    EXPECT_EQ(w->Model().Count(), 1);
}

// ---------------------------------------------------------------- result lists

class ResultLists : public ConditionWindow {
protected:
    // rec is taken by value, so the caller's record is not changed by setting FetchMode. A
    // negative Pos means no row was fetched, and an empty vector comes back.
    static std::vector<std::string> Fetched(DrugResultList& list, VybRec rec, uint8_t mode)
    {
        rec.FetchMode = mode;
        TVybRow row;
        std::string text;
        list.Fetch(rec, row, text);
        if (row.Pos < 0)
            return {};
        return {std::string(FieldBytes(text, FieldPos{2, 7, 0}))};
    }
};

TEST_F(ResultLists, WalkTheSetByFetchModeAndStepOverMissingEntries)
{
    // RecordOfKey looks up the record numbers of two known drug codes, and both must exist.
    const int32_t a = liststest::RecordOfKey("kl", "klkod", "0000113");
    const int32_t b = liststest::RecordOfKey("kl", "klkod", "0000129");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    {
        DrugResultList one({a});
        ASSERT_TRUE(one.CheckTables().empty());
        VybRec rec;
        TVybRow shown;
        shown.Pos = 0;
        // A shown row at Pos 0 stands for the set's only entry. Before and After then find
        // nothing, while Last fetches that entry again.
        rec.Rows[1] = shown;
        rec.RowCount = 1;
        EXPECT_TRUE(Fetched(one, rec, FetchModeCode::Before).empty());
        EXPECT_TRUE(Fetched(one, rec, FetchModeCode::After).empty());
        EXPECT_EQ(Fetched(one, rec, FetchModeCode::Last), std::vector<std::string>{"0000113"});
    }
    TVyb* w = ShowDrugResultList({0, a, 9999999, b}, "");
    Settle();
    ASSERT_NE(w, nullptr);
    // Count counts every entry, including the 0 and 9999999 holes, while only the two real records
    // become rows.
    EXPECT_EQ(w->Rec.Count, 4);
    // An empty title gives "Medikace" as the status text, the icon caption and part of the window
    // title.
    EXPECT_EQ(w->Rec.StatusText, "Medikace");
    EXPECT_EQ(w->Rec.IconCaption, "Medikace");
    EXPECT_TRUE(w->windowTitle().contains("Medikace"));
    ASSERT_EQ(w->Rec.RowCount, 2);
    EXPECT_EQ(w->Rec.Rows[1].Aux, a);
    EXPECT_EQ(w->Rec.Rows[2].Aux, b);
    liststest::SaveShot(host->grab().toImage(), "result_list_medikace.png");
    // A second list is a window of its own.
    TVyb* second = ShowDrugResultList({b}, "Seznam 2");
    Settle();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, w);
    // The icon caption is the title's first word, so "Seznam 2" gives "Seznam".
    EXPECT_EQ(second->Rec.IconCaption, "Seznam");
}

TEST_F(ResultLists, AFilterWordExcludingEveryRecordShowsNoRows)
{
    std::vector<int32_t> human;
    for (const char* code : {"0000113", "0000129", "0000152"})
        human.push_back(liststest::RecordOfKey("kl", "klkod", code));
    DrugResultList list(human);
    ASSERT_TRUE(list.CheckTables().empty());
    VybRec rec;
    rec.ButtonState = 0;
    EXPECT_EQ(Fetched(list, rec, FetchModeCode::First), std::vector<std::string>{"0000113"});
    // Bit 0x01 keeps only veterinary products, so these three human products all drop out and
    // neither direction finds a row.
    rec.ButtonState = 0x01; // veterinary products only
    EXPECT_TRUE(Fetched(list, rec, FetchModeCode::First).empty());
    EXPECT_TRUE(Fetched(list, rec, FetchModeCode::Last).empty());
}

// The records of substance code `code` in "kk", main name first.
std::vector<int32_t> SubstanceRecords(const std::string& code)
{
    // The table is opened by its kkkod key, the code is found, and the loop then reads on in key
    // order, collecting record numbers while the code still matches.
    TDbTable t;
    OpenTable(t, TFileId("kk"), TFileId("kkkod"), kKkLayout.Length());
    std::vector<int32_t> out;
    std::string record;
    FindRecord(t, code, record);
    for (int32_t p = t.Position(); DbStatus == 0 && FieldBytes(record, kSubstanceCode) == code;
         ReadByOrder(t, ++p, record))
        out.push_back(t.recNo);
    // The walk can end on a failed read past the table's end, so DbStatus is cleared before
    // returning.
    DbStatus = 0;
    return out;
}

TEST_F(ResultLists, SubstanceResultListHidesSynonymsWithButtonN)
{
    const std::vector<int32_t> records = SubstanceRecords(" 1001");
    ASSERT_GT(records.size(), 2u);
    std::vector<int32_t> set = records;
    // Holes are put in: a 0 after the main name and 9999999 at the end, to check that the list
    // steps over them.
    set.insert(set.begin() + 1, 0);
    set.push_back(9999999);
    TVyb* w = ShowComponentConditionResult(set);
    Settle();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Kind, KindOf("CQU"));
    EXPECT_EQ(w->LinkKinds[1], LinkKind::Substance);
    // Count includes the two holes, while RowCount covers only the real records.
    EXPECT_EQ(w->Rec.Count, static_cast<int32_t>(set.size()));
    ASSERT_EQ(w->Rec.RowCount, records.size());
    TDbTable kk;
    OpenTable(kk, TFileId("kk"), TFileId("kkkod"), kKkLayout.Length());
    for (size_t i = 0; i < records.size(); ++i) {
        const TVybRow& row = w->Rec.Rows[i + 1];
        std::string record;
        ReadRecord(kk.dat, records[i], record);
        EXPECT_EQ(row.Offer1, records[i]);
        // Status, code and kind, then the substance part of the lists' rows.
        EXPECT_EQ(row.Text.View(), std::string(1, '\0') + std::string(FieldBytes(record, kSubstanceCode)) +
                                       std::string(FieldBytes(record, kSubstanceRecordKind)) +
                                       SubstanceRowText(record))
            << i;
    }
    w->SubWindow()->setGeometry(0, 0, 900, 240);
    Settle();
    liststest::SaveShot(host->grab().toImage(), "result_list_substances.png");
    // N: main names only, and back.
    w->SendAction(ActionCodeOf(ListAction::ShiftF3));
    Settle();
    ASSERT_EQ(w->Rec.RowCount, 1);
    EXPECT_EQ(w->Rec.Rows[1].Offer1, records[0]);
    // Bytes 6 and 7 of the main name's row read " 0".
    EXPECT_EQ(w->Rec.Rows[1].Text.View().substr(6, 2), " 0");
    w->SendAction(ActionCodeOf(ListAction::ShiftF3));
    Settle();
    EXPECT_EQ(w->Rec.RowCount, records.size());

    // One entry, a synonym: modes 3 and 4 give no row, 6 that entry; with N
    // nothing.
    ComponentResultList one({records[1]});
    ASSERT_TRUE(one.CheckTables().empty());
    VybRec rec;
    rec.Rows[1].Pos = 0;
    rec.RowCount = 1;
    TVybRow row;
    std::string text;
    for (const uint8_t mode : {FetchModeCode::Before, FetchModeCode::After}) {
        rec.FetchMode = mode;
        one.Fetch(rec, row, text);
        EXPECT_EQ(row.Pos, -1) << int(mode);
    }
    rec.FetchMode = FetchModeCode::Last;
    one.Fetch(rec, row, text);
    EXPECT_EQ(row.Pos, 0);
    EXPECT_EQ(row.Offer1, records[1]);
    // With bit 0x10 set (N on), the synonym entry yields no row.
    rec.ButtonState = 0x10;
    one.Fetch(rec, row, text);
    EXPECT_EQ(row.Pos, -1);
    // Its own N; everything else is the drug lists' (Enter chooses).
    EXPECT_EQ(one.React(rec, ListAction::ShiftF3), ListAction::RefillInPlace);
    EXPECT_EQ(rec.ButtonState, 0);
    EXPECT_EQ(one.React(rec, ListAction::RowClicked), ListAction::Enter);
}

TEST_F(ResultLists, GoodsResultListShowsTheGoodsRowsAndStepsOverMissingEntries)
{
    const int32_t a = liststest::RecordOfKey("pfa", "pfakod", "10010");
    const int32_t b = liststest::RecordOfKey("pfa", "pfakod", "10112");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // As with drugs, the 0 and 9999999 holes are counted in Count but never shown as rows.
    TVyb* w = ShowGoodsResultList({0, a, 9999999, b}, "");
    Settle();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Kind, KindOf("PQU"));
    EXPECT_EQ(w->LinkKinds[1], LinkKind::Goods);
    EXPECT_EQ(w->Rec.Count, 4);
    EXPECT_EQ(w->Rec.StatusText, "Medikace");
    EXPECT_EQ(w->Rec.IconCaption, "Medikace");
    EXPECT_TRUE(w->windowTitle().contains("Medikace"));
    ASSERT_EQ(w->Rec.RowCount, 2);
    TDbTable pfa;
    OpenTable(pfa, TFileId("pfa"), TFileId("pfakod"), kPfaLayout.Length());
    for (const auto& [i, recNo] : {std::pair{1, a}, std::pair{2, b}}) {
        std::string record;
        ReadRecord(pfa.dat, recNo, record);
        EXPECT_EQ(w->Rec.Rows[static_cast<size_t>(i)].Offer1, recNo);
        // Each goods row is a zero status byte followed by GoodsRowText of its pfa record.
        EXPECT_EQ(w->Rec.Rows[static_cast<size_t>(i)].Text.View(),
                  std::string(1, '\0') + GoodsRowText(record));
    }
    w->SubWindow()->setGeometry(0, 0, 1000, 200);
    Settle();
    liststest::SaveShot(host->grab().toImage(), "result_list_goods.png");
    // A title: its first word is the icon caption; a window of its own.
    TVyb* second = ShowGoodsResultList({b}, liststest::Kam("Schránka 2"));
    Settle();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, w);
    // The title's first word becomes the icon caption, and the second list opens as a separate
    // window.
    EXPECT_EQ(second->Rec.IconCaption, liststest::Kam("Schránka"));
}

} // namespace
