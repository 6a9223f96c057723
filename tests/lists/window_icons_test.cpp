// Every data window of the lists shows an icon of its own, never the
// toolkit's default nor the program's: each list the menus, the buttons and Enter open, the
// lists that follow a master, the goods header and the condition windows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <set>
#include <string>

#include "datastore/user_files.h"
#include "lists/conditions/condition_window.h"
#include "lists/dialogs/text_search_dialog.h"
#include "tests/lists/code_list_fixture.h"

namespace {

using liststest::Settle;

class WindowIcons : public codelisttest::ListsOnDemoData {
protected:
    void SetUp() override
    {
        ListsOnDemoData::SetUp();
        liststest::PrepareDrugLists();
        Config().Update([](ConfigValues& v) { v.ReimbColumnLetters = "AB"; });
        // The program's own icon for the windows without one, as it runs.
        QPixmap logo(16, 16);
        logo.fill(Qt::green);
        QApplication::setWindowIcon(QIcon(logo));
    }
    void TearDown() override
    {
        liststest::ForgetDialogs();
        ListsOnDemoData::TearDown();
        LoadCodeTables();
        QApplication::setWindowIcon(QIcon());
    }

    // Runs the command (under `master` when given) and presses Enter in the
    // newest list of `enterIn`, when given, on its first row.
    void Road(const char* command, TDataForm* master = nullptr, const char* enterIn = nullptr)
    {
        ExecuteCommand(master != nullptr ? master : host, KindOf(command), 0);
        Settle();
        if (enterIn != nullptr) {
            TVyb* w = ListOf(enterIn);
            ASSERT_NE(w, nullptr) << enterIn;
            QTest::keyClick(w->Edt, Qt::Key_Return);
            Settle();
        }
    }

    // The kinds of the open data windows without an icon of their own, and
    // every kind seen.
    void Check(std::set<std::string>& seen, std::set<std::string>& bare)
    {
        for (TDataForm* f : AllDataForms()) {
            if (f == MainDataForm() || f->Widget() == nullptr)
                continue;
            const std::string kind = KindLetters(f->Kind);
            seen.insert(kind);
            const QWidget* w = f->Widget();
            // The title bar shows the sub-window's icon: the window's own.
            const QMdiSubWindow* sub = f->SubWindow();
            if (!w->testAttribute(Qt::WA_SetWindowIcon) || w->windowIcon().isNull() || sub == nullptr ||
                sub->windowIcon().cacheKey() != w->windowIcon().cacheKey())
                bare.insert(kind);
        }
    }
    void CloseAll()
    {
        for (TDataForm* f : AllDataForms())
            if (f != MainDataForm())
                f->CloseWindow();
        Settle();
    }
};

TEST_F(WindowIcons, EveryListAndConditionWindowHasAnIconOfItsOwn)
{
    std::set<std::string> seen;
    std::set<std::string> bare;
    const auto round = [&](const std::function<void()>& open) {
        open();
        Check(seen, bare);
        CloseAll();
    };

    // The drug data set: the full lists, the code lists and what Enter
    // opens from them, the condition window.
    for (const char* code : {"DNA", "DCA", "DEA", "DRA", "DRE", "CNA", "CCA", "XQD"})
        round([&] { Road(code); });
    round([&] { Road("VAC", nullptr, "VAC"); });
    round([&] { Road("VHC", nullptr, "VHC"); });
    round([&] { Road("VCC", nullptr, "VCC"); });
    round([&] { Road("VIC", nullptr, "VIC"); });
    // The reimbursement lists, each after its kind chooser.
    const auto answered = [&](const char* command, const char* enterIn) {
        liststest::AnswerChooser(liststest::Tick("AB"));
        Road(command, nullptr, enterIn);
    };
    round([&] { answered("XRN", nullptr); });
    round([&] { answered("XRA", "RAT"); });
    round([&] { answered("XRR", "RRA"); });
    // The windows that follow a drug or a substance.
    round([&] {
        TVyb* drugs = OpenTyped("DNA", "PARA");
        ASSERT_NE(drugs, nullptr);
        for (const char* code : {"CXD", "CXN", "CXS", "rCY", "rCX", "rHA", "DBA"}) {
            host->area->setActiveSubWindow(drugs->SubWindow());
            Road(code, drugs);
        }
    });
    round([&] {
        TVyb* substances = OpenTyped("CNA", "PARACETAMOL");
        ASSERT_NE(substances, nullptr);
        for (const char* code : {"DXC", "CBA", "cSY", "cSS"}) {
            host->area->setActiveSubWindow(substances->SubWindow());
            Road(code, substances);
        }
    });
    // The drugs a text search found.
    round([&] {
        liststest::AnswerDialog<TTextSet>([](TTextSet& d) {
            d.findChild<QPlainTextEdit*>("Slova")->setPlainText("bolest");
            auto* ok = d.findChild<QPushButton*>("OKBtn");
            QTest::mouseClick(ok, Qt::LeftButton);
            while (d.Searching())
                QTest::qWait(10);
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        Road("XTD");
    });

    // The goods.
    LoadCodeTables(DataSetCode::Goods, 0);
    for (const char* code : {"PNA", "PCA", "PEA", "PRA"})
        round([&] { Road(code); });
    round([&] { Road("FAC", nullptr, "FAC"); });
    round([&] { Road("FFC", nullptr, "FFC"); });
    round([&] { Road("FCC", nullptr, "FCC"); });
    round([&] {
        TVyb* goods = OpenTyped("PNA", "PLE");
        ASSERT_NE(goods, nullptr);
        Road("pMA", goods);
    });

    // The devices.
    LoadCodeTables(DataSetCode::Devices, 0);
    for (const char* code : {"TNA", "TCA", "XQT"})
        round([&] { Road(code); });
    for (const char* code : {"UTC", "UKC", "UFC", "UCC", "UAC"})
        round([&] { Road(code, nullptr, code); });

    // Every road opened a window of its own kind and the ones Enter opens.
    for (const char* kind : {"DNA", "XQD", "XQT", "RNA", "RAT", "RRA", "CXS", "rCY", "DXC", "cSS", "XTD",
                             "pMA", "PRA", "PAC", "TTY", "TAN", "DAT", "DCN"})
        EXPECT_TRUE(seen.count(kind) == 1) << kind << " never opened";
    std::string missing;
    for (const std::string& kind : bare)
        missing += kind + " ";
    EXPECT_TRUE(bare.empty()) << "without an icon of their own: " << missing;
}

} // namespace
