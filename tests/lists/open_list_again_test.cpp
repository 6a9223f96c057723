// The roads to a list taken again.  A list that is already open comes to
// the front: the menu item, Enter in the code list it follows, the command
// under its master.  With every window maximised only the active window
// shows, so the list must become the area's active window on top, and the
// keys the user types next must reach it.  A text search, though, always
// shows its own hits in a list of its own.  And a list opened under its
// master shows from the start that it follows it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "frame/pages/hints.h"
#include "lists/dialogs/text_search_dialog.h"
#include "tests/lists/code_list_fixture.h"

namespace {

using liststest::Kam;
using liststest::Settle;

// One road to a list: from the main window (`master` nullptr) or from a
// list opened first (with `typed` typed into it), by a command or by Enter
// in that list.
struct Road {
    const char* what;
    DataSetCode set;
    const char* master;
    const char* typed;
    const char* command; // nullptr: Enter in the master
    bool kinds;          // the reimbursement kinds are asked for first
};

const Road kRoads[] = {
    {"Seznamy › Léčiva podle názvu", DataSetCode::Drugs, nullptr, nullptr, "DNA", false},
    {"Seznamy › Léčiva podle kódu", DataSetCode::Drugs, nullptr, nullptr, "DCA", false},
    {"Seznamy › Léčiva podle EAN", DataSetCode::Drugs, nullptr, nullptr, "DEA", false},
    {"Seznamy › Léčiva podle registračního čísla", DataSetCode::Drugs, nullptr, nullptr, "DRA", false},
    {"Seznamy › Léčiva podle registrace EU", DataSetCode::Drugs, nullptr, nullptr, "DRE", false},
    {"Seznamy › ATC skupiny", DataSetCode::Drugs, nullptr, nullptr, "VAC", false},
    {"Seznamy › Držitelé registrace", DataSetCode::Drugs, nullptr, nullptr, "VHC", false},
    {"Seznamy › Země držitelů", DataSetCode::Drugs, nullptr, nullptr, "VCC", false},
    {"Seznamy › Indikační skupiny", DataSetCode::Drugs, nullptr, nullptr, "VIC", false},
    {"Seznamy › Účinné látky", DataSetCode::Drugs, nullptr, nullptr, "CNA", false},
    {"Enter in the ATC groups", DataSetCode::Drugs, "VAC", nullptr, nullptr, false},
    {"Enter in the holders", DataSetCode::Drugs, "VHC", nullptr, nullptr, false},
    {"Enter in the countries", DataSetCode::Drugs, "VCC", nullptr, nullptr, false},
    {"Enter in the indication groups", DataSetCode::Drugs, "VIC", nullptr, nullptr, false},
    {"Přípravek › Přípravky s látkou", DataSetCode::Drugs, "CNA", "PARACETAMOL", "DXC", false},
    {"Přípravek › Složení přípravku", DataSetCode::Drugs, "DNA", "PARA", "CXD", false},
    {"Přípravek › Historie cen", DataSetCode::Drugs, "DNA", "PARA", "rHA", false},
    {"Ceny › Úhradové skupiny", DataSetCode::Drugs, nullptr, nullptr, "XRN", true},
    {"Ceny › ATC hrazených léčiv", DataSetCode::Drugs, nullptr, nullptr, "XRA", true},
    {"Ceny › ATC referenční skupiny", DataSetCode::Drugs, nullptr, nullptr, "XRR", true},
    {"Enter in the ATC groups of the reimbursed drugs", DataSetCode::Drugs, "XRA", nullptr, nullptr, true},
    {"Enter in the ATC reference groups", DataSetCode::Drugs, "XRR", nullptr, nullptr, true},
    {"Seznamy › Parafarmaka podle názvu", DataSetCode::Goods, nullptr, nullptr, "PNA", false},
    {"Seznamy › Kategorie parafarmak", DataSetCode::Goods, nullptr, nullptr, "FAC", false},
    {"Enter in the goods categories", DataSetCode::Goods, "FAC", nullptr, nullptr, false},
    {"Prostředky › Prostředky podle názvu", DataSetCode::Devices, nullptr, nullptr, "TNA", false},
    {"Prostředky › Typy prostředků", DataSetCode::Devices, nullptr, nullptr, "UTC", false},
    {"Enter in the device types", DataSetCode::Devices, "UTC", nullptr, nullptr, false},
};

// The widgets a key press is delivered to while it lives, first first.
class KeyReceivers : public QObject {
public:
    KeyReceivers() { qApp->installEventFilter(this); }
    ~KeyReceivers() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && target->isWidgetType())
            widgets.push_back(static_cast<QWidget*>(target));
        return false;
    }
    std::vector<QWidget*> widgets;
};

class OpenListAgain : public codelisttest::ListsOnDemoData {
protected:
    void SetUp() override
    {
        ListsOnDemoData::SetUp();
        liststest::PrepareDrugLists();
        Config().Update([](ConfigValues& v) {
            v.placementMode = WindowMode::Max;
            v.ReimbColumnLetters = "AB";
        });
        host->resize(1000, 700);
        host->activateWindow();
        QApplication::setActiveWindow(host);
        Settle();
    }
    void TearDown() override
    {
        liststest::ForgetDialogs();
        ListsOnDemoData::TearDown();
        LoadCodeTables();
    }

    static std::set<TDataForm*> Lists()
    {
        std::set<TDataForm*> out;
        for (TDataForm* f : AllDataForms())
            if (dynamic_cast<TVyb*>(f) != nullptr && !f->Closing())
                out.insert(f);
        return out;
    }

    // The window the user works in: its sub-window active, the keys in it.
    void WorkIn(TDataForm* f, QWidget* keys)
    {
        host->area->setActiveSubWindow(f->SubWindow());
        keys->setFocus();
        Settle();
    }

    // The one list window `open` opened (nullptr: none, or more than one).
    TVyb* NewList(const std::function<void()>& open)
    {
        const std::set<TDataForm*> before = Lists();
        open();
        Settle();
        TVyb* found = nullptr;
        int n = 0;
        for (TDataForm* f : Lists())
            if (before.count(f) == 0) {
                found = dynamic_cast<TVyb*>(f);
                ++n;
            }
        return n == 1 ? found : nullptr;
    }

    // The road taken the first time: the master it starts in opened first
    // (nullptr from the main window), then the list it opens.
    void FirstTime(const Road& road, TVyb*& master, TVyb*& list)
    {
        LoadCodeTables(road.set, 0);
        if (road.master != nullptr) {
            if (road.kinds)
                liststest::AnswerChooser(liststest::Tick("AB"));
            master = NewList([&] {
                ExecuteCommand(host, KindOf(road.master), 0);
                Settle();
                if (road.typed != nullptr)
                    QTest::keyClicks(ListOf(road.master)->Edt, road.typed);
            });
            ASSERT_NE(master, nullptr);
        }
        list = NewList([&] { Take(road, master); });
        ASSERT_NE(list, nullptr) << "the road opened no list";
    }

    void CloseAll()
    {
        for (TDataForm* f : AllDataForms())
            if (f != MainDataForm())
                f->CloseWindow();
        Settle();
    }

    void Take(const Road& road, TVyb* master)
    {
        liststest::ForgetDialogs();
        if (road.kinds)
            liststest::AnswerChooser(liststest::Tick("AB"));
        if (master != nullptr)
            WorkIn(master, master->Edt);
        if (road.command == nullptr)
            QTest::keyClick(master->Edt, Qt::Key_Return);
        else
            ExecuteCommand(master != nullptr ? static_cast<TDataForm*>(master) : host, KindOf(road.command),
                           0);
        Settle();
    }
};

TEST_F(OpenListAgain, TheOpenListComesToTheFrontAsTheActiveWindowAndTakesTheKeys)
{
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.what);
        TVyb* master = nullptr;
        TVyb* list = nullptr;
        const size_t lists = Lists().size();
        ASSERT_NO_FATAL_FAILURE(FirstTime(road, master, list));

        // Another window over everything, with the keys.
        auto* cover = new dftest::ProbeWindow(KindOf("dLL"), "leaflet");
        auto* coverKeys = new QLineEdit(cover);
        cover->Show()->showMaximized();
        WorkIn(cover, coverKeys);
        ASSERT_EQ(ActiveDataForm(), cover);

        // Again: no second window; the list is the active, maximised window
        // on top, and the keys go to it.
        Take(road, master);
        EXPECT_EQ(Lists().size(), lists + (master != nullptr ? 2 : 1));
        ASSERT_NE(list->SubWindow(), nullptr);
        EXPECT_EQ(ActiveDataForm(), list);
        EXPECT_EQ(host->area->subWindowList(QMdiArea::StackingOrder).last(), list->SubWindow());
        EXPECT_TRUE(list->SubWindow()->isMaximized());
        QWidget* keys = QApplication::focusWidget();
        EXPECT_TRUE(keys != nullptr && (keys == list || list->isAncestorOf(keys)))
            << (keys != nullptr ? keys->metaObject()->className() : "no widget") << " has the keys";
        // A key pressed in the main window goes to the list.
        KeyReceivers receivers;
        QTest::keyClick(host->windowHandle(), Qt::Key_1);
        Settle();
        ASSERT_FALSE(receivers.widgets.empty());
        EXPECT_TRUE(list->isAncestorOf(receivers.widgets.front()))
            << receivers.widgets.front()->metaObject()->className() << " got the key";
        EXPECT_TRUE(coverKeys->text().isEmpty());

        CloseAll();
    }
}

// A second text search while the list of the first is open: a list of its
// own with its own hits; the first keeps its words and rows.
TEST_F(OpenListAgain, EveryTextSearchOpensItsOwnResultList)
{
    struct Search {
        DataSetCode set;
        const char* command;
        const char* first;
        const char* second;
    };
    for (const Search& s : {Search{DataSetCode::Drugs, "XTD", "bolest", "horečka"},
                            Search{DataSetCode::Goods, "XTP", "vody", "krém"}}) {
        SCOPED_TRACE(s.command);
        LoadCodeTables(s.set, 0);
        const auto search = [&](const char* word) {
            return NewList([&] {
                liststest::AnswerDialog<TTextSet>([word](TTextSet& d) {
                    d.findChild<QPlainTextEdit*>("Slova")->setPlainText(QString::fromUtf8(word));
                    auto* ok = d.findChild<QPushButton*>("OKBtn");
                    QTest::mouseClick(ok, Qt::LeftButton);
                    while (d.Searching())
                        QTest::qWait(10);
                    QTest::mouseClick(ok, Qt::LeftButton);
                });
                ExecuteCommand(host, KindOf(s.command), 0);
            });
        };
        // Each list names its word and shows it found in every row.
        const auto holds = [](const TVyb* w, const char* word) {
            const std::vector<std::string> rows = RowTexts(w);
            return !rows.empty() && w->Rec.StatusText == Kam(word) &&
                   std::all_of(rows.begin(), rows.end(),
                               [&](const std::string& r) { return r.find(Kam(word)) != std::string::npos; });
        };
        TVyb* first = search(s.first);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(holds(first, s.first));
        const std::vector<std::string> firstRows = RowTexts(first);

        TVyb* second = search(s.second);
        ASSERT_NE(second, nullptr) << "the second search opened no list of its own";
        EXPECT_EQ(ActiveDataForm(), second);
        EXPECT_TRUE(holds(second, s.second));
        EXPECT_TRUE(holds(first, s.first));
        EXPECT_EQ(RowTexts(first), firstRows);

        CloseAll();
    }
}

// A list opened under its master follows it, and its follow button says so
// from the start: down, with the hint that following is on; one click stops
// following and puts it up, as typing does.
TEST_F(OpenListAgain, TheFollowButtonOfAFollowingListIsDownFromTheStart)
{
    const auto hint = [](bool on) { return KamToQString(ButtonHintText('*', 0, on)); };
    int checked = 0;
    int typed = 0;
    for (const Road& road : kRoads) {
        if (road.master == nullptr)
            continue;
        SCOPED_TRACE(road.what);
        TVyb* master = nullptr;
        TVyb* list = nullptr;
        ASSERT_NO_FATAL_FAILURE(FirstTime(road, master, list));
        if (list->ButtonLetters.find('*') != std::string::npos) {
            ++checked;
            EXPECT_EQ(list->Master.get(), master);
            EXPECT_TRUE(list->Dependent);
            EXPECT_TRUE(list->FnSlave->isVisible());
            EXPECT_TRUE(list->FnSlave->isEnabled());
            EXPECT_TRUE(list->FnSlave->isChecked());
            EXPECT_EQ(list->FnSlave->toolTip(), hint(true));

            list->FnSlave->click();
            Settle();
            EXPECT_FALSE(list->Dependent);
            EXPECT_FALSE(list->FnSlave->isChecked());
            EXPECT_EQ(list->FnSlave->toolTip(), hint(false));
            list->FnSlave->click();
            Settle();
            EXPECT_TRUE(list->Dependent);
            EXPECT_TRUE(list->FnSlave->isChecked());
            EXPECT_EQ(list->FnSlave->toolTip(), hint(true));
            // Typing stops following too.
            if (list->MaxPrefixLength() > 0) {
                ++typed;
                QTest::keyClicks(list->Edt, "N");
                Settle();
                EXPECT_FALSE(list->Dependent);
                EXPECT_FALSE(list->FnSlave->isChecked());
                EXPECT_EQ(list->FnSlave->toolTip(), hint(false));
            }
        }
        CloseAll();
    }
    EXPECT_GE(checked, 8) << "the roads opened fewer following lists with a follow button";
    EXPECT_GE(typed, 1) << "no following list took typing";
}

} // namespace
