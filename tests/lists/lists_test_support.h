#pragma once
// Shared by the list tests: the GUI application, the data-window host of the
// frame tests, and where screenshots go.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "datastore/db_table.h"
#include "datastore/drug_helpers.h"
#include "datastore/service_hooks.h"
#include "datastore/sign_sets.h"
#include "datastore/text_table.h"
#include "datastore/user_files.h"
#include "frame/commands/command_services.h"
#include "frame/commands/dispatcher.h"
#include "frame/commands/kind_code.h"
#include "frame/config/placement_scheme.h"
#include "frame/data_form_test_support.h"
#include "frame/entry_points.h"
#include "frame/windows/style.h"
#include "lists/codes/reimbursement_kinds.h"
#include "lists/drugs/product_history_lists.h"
#include "lists/list_entry_points.h"
#include "lists/toolkit/grid.h"
#include "lists/toolkit/list_window.h"
#include "lists/toolkit/nul_edit.h"
#include "platform/message_sink.h"
#include "tests/support/text_tables.h"

namespace liststest {

using dftest::EnsureApp;
using dftest::Kam;
using dftest::ScreenshotDir;
using dftest::Settle;

// A base that makes the application before any widget member of a fixture.
struct WithApp {
    WithApp() { EnsureApp(); }
};

// Saves a grab into the build folder's screenshots for a person to look at.
inline void SaveShot(const QImage& image, const char* name)
{
    const QString path = QString::fromStdString(ScreenshotDir() + "/" + name);
    EXPECT_TRUE(image.save(path)) << path.toStdString();
}

// A list window's options: the longest prefix, the edit kind, the button
// letters.
inline std::string Options(int maxLength, char kind, const char* letters = "")
{
    return std::string(1, static_cast<char>(maxLength)) + kind + letters;
}

// Sizes a list window's sub-window so that its client is `width` wide and
// its grid offers `lines` lines.
inline void SizeForLines(TVyb* w, int lines, int width = 520)
{
    const int rh = w->Tb->RowHeight();
    const int s = w->LineHeight + 3;
    const int gridHeight = (lines + 1) * rh + 3;
    const int clientHeight = gridHeight + s + 3 * TVyb::Margin - 1;
    QMdiSubWindow* sub = w->SubWindow();
    ASSERT_NE(sub, nullptr);
    sub->resize(sub->width() - w->width() + width, sub->height() - w->height() + clientHeight);
    Settle();
}

// What a list-window test installs for its run, and puts back at its end:
// the usual settings (free placement, no typing hint, no caption blinking),
// usage counts and menu drop-downs recorded, the lists' entry points, the
// list counters and the edit's pending key cleared.
class ListTestEnvironment {
public:
    ListTestEnvironment()
    {
        EnsureApp();
        BuildKamTables();
        Config().Update([](ConfigValues& v) {
            v.placementMode = WindowMode::Free;
            v.tipUser = false;
            v.BlinkOff = 1;
        });
        UpdateServices services;
        services.statCount = [this](uint16_t key) { counts.push_back(key); };
        services.statCountDuration = [this](uint16_t key, double days) {
            durations.push_back(key);
            EXPECT_GE(days, 0.0);
        };
        oldServices_ = SetUpdateServices(std::move(services));
        oldDropDown_ = SetDropDownMenuHook([this](int tag) { dropDowns.push_back(tag); });
        MainEntryPoints calls;
        AddListEntryPoints(calls);
        oldCalls_ = SetMainEntryPoints(std::move(calls));
        ListCounters().Clear();
        TANulEdit::ClearPendingKey();
    }
    ~ListTestEnvironment()
    {
        SetMainEntryPoints(std::move(oldCalls_));
        SetDropDownMenuHook(std::move(oldDropDown_));
        SetUpdateServices(std::move(oldServices_));
    }
    ListTestEnvironment(const ListTestEnvironment&) = delete;
    ListTestEnvironment& operator=(const ListTestEnvironment&) = delete;

    std::vector<uint16_t> counts;
    std::vector<uint16_t> durations;
    std::vector<int> dropDowns;

private:
    dftest::ScopedConfig config_;
    UpdateServices oldServices_;
    DropDownMenuHook oldDropDown_;
    MainEntryPoints oldCalls_;
};

// The rows of a demo source as field maps (quoted fields may hold commas).
inline std::vector<std::map<std::string, std::string>> DemoRows(const char* file)
{
    std::ifstream in(std::string(QEVW_SOURCE_DIR "/demo/") + file);
    std::vector<std::string> header;
    std::vector<std::map<std::string, std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cells(1);
        bool quoted = false;
        for (char c : line) {
            if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted)
                cells.emplace_back();
            else
                cells.back() += c;
        }
        if (header.empty()) {
            header = cells;
            continue;
        }
        std::map<std::string, std::string> row;
        for (size_t i = 0; i < header.size() && i < cells.size(); ++i)
            row[header[i]] = cells[i];
        rows.push_back(std::move(row));
    }
    return rows;
}

// The record number of a key in a table of the data folder (0: none).
inline int32_t RecordOfKey(const char* table, const char* index, const std::string& key)
{
    TDbTable t;
    OpenTable(t, TFileId(table), TFileId(index), 0);
    std::string buf;
    FindRecord(t, key, buf);
    const int32_t r = DbStatus == 0 ? t.recNo : 0;
    OpenTable(t, TFileId(), TFileId(), 0);
    DbStatus = 0;
    return r;
}

// What the drug-list openers find ready in the running program: the list
// settings the tests assume, the code tables, the edition's sign sets and
// the drug signs of the data folder.
inline void PrepareDrugLists()
{
    Config().Update([](ConfigValues& v) {
        v.FilterFlags = 0;
        v.KeySelectOption = 128;
        v.SeptacOption = 1;
        v.longDrugColumns = false;
    });
    LoadCodeTables();
    SetupEdition(1);
    TDbTable t;
    OpenTable(t, TFileId("kl"), TFileId("klkod"), 0);
    LoadSignSets(SignSets(), DataDir(), "kl", t.dat.count - 1);
    OpenTable(t, TFileId(), TFileId(), 0);
    DbStatus = 0;
}

// Answers the next modal dialog of class Dialog once it shows: `act` does
// what the user would and closes it.  `shown` counts the dialogs that
// appeared.  Answerers still waiting from an earlier step or test give up
// once ForgetDialogs moves on.
inline int gDialogGeneration = 0;
inline void ForgetDialogs()
{
    ++gDialogGeneration;
}

template <class Dialog>
void AnswerDialog(std::function<void(Dialog&)> act, int* shown = nullptr)
{
    // The function reaches itself only weakly: the pending timer owns it, so
    // it is freed once the last attempt has run.
    auto attempt = std::make_shared<std::function<void(int)>>();
    const int generation = gDialogGeneration;
    *attempt = [act, shown, self = std::weak_ptr(attempt), generation](int left) {
        if (generation != gDialogGeneration)
            return;
        if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            if (shown != nullptr)
                ++*shown;
            act(*d);
            return;
        }
        auto again = self.lock();
        if (left > 0 && again)
            QTimer::singleShot(10, [again, left] { (*again)(left - 1); });
    };
    QTimer::singleShot(0, [attempt] { (*attempt)(100); });
}

// The reimbursement kind chooser answered so.
inline void ForgetChoosers()
{
    ForgetDialogs();
}
inline void AnswerChooser(std::function<void(TUhrada&)> act, int* shown = nullptr)
{
    AnswerDialog<TUhrada>(std::move(act), shown);
}

// Ticks exactly the kinds of `keys` and presses OK.
inline std::function<void(TUhrada&)> Tick(std::string keys)
{
    return [keys](TUhrada& d) {
        for (size_t i = 0; i < d.Boxes().size(); ++i)
            d.Boxes()[i]->setChecked(keys.find(d.Keys()[i]) != std::string::npos);
        d.accept();
    };
}

// A shown host main window for each test; every data window goes with it at
// the end.  A fixture that installs more calls SetUp() after its own set-up
// and TearDown() before its own clean-up.
class HostedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = new dftest::TestHost;
        host->show();
    }
    void TearDown() override
    {
        dftest::DeleteDataWindows(host);
        delete host;
        Settle();
    }

    dftest::TestHost* host = nullptr;
};

// The list commands over the demo folder under a shown host main window:
// the program's UI texts, the demo data texts, the dispatcher with the list
// handlers, and a recording message sink.  Every data window goes with the
// host at the end.
class DemoListsTest : public HostedTest {
protected:
    void SetUp() override
    {
        EnsureApp();
        savedDataDir_ = DataDir();
        SetDataDir(QEVW_DEMO_DATA_DIR "/");
        savedHandlers_ = SetCommandHandlers({});
        savedServices_ = SetCommandServices({});
        MainEntryPoints calls;
        AddCommandEntryPoints(calls);
        savedCalls_ = SetMainEntryPoints(std::move(calls));
        RegisterListCommands();
        previousSink_ = SetMessageSink(&sink);
        Config().Update([](ConfigValues& v) {
            v.placementMode = WindowMode::Free;
            v.BlinkOff = 1;
            v.tipUser = false;
        });
        HostedTest::SetUp();
    }
    void TearDown() override
    {
        HostedTest::TearDown();
        SetMessageSink(previousSink_);
        SetMainEntryPoints(std::move(savedCalls_));
        SetCommandServices(std::move(savedServices_));
        SetCommandHandlers(std::move(savedHandlers_));
        SetDataDir(savedDataDir_);
    }

    // The list window of a command (the newest of its kind).
    TVyb* ListOf(const char* code) const
    {
        TVyb* found = nullptr;
        for (TDataForm* f : AllDataForms())
            if (auto* w = dynamic_cast<TVyb*>(f); w != nullptr && w->Kind == KindOf(code))
                found = w;
        return found;
    }

    // The list a command opens from the main window, with `typed` typed
    // into it (nullptr when none opened).
    TVyb* OpenTyped(const char* command, const char* typed)
    {
        ExecuteCommand(host, KindOf(command), 0);
        Settle();
        TVyb* w = ListOf(command);
        if (w != nullptr) {
            QTest::keyClicks(w->Edt, typed);
            Settle();
        }
        return w;
    }

    static std::vector<std::string> RowTexts(const TVyb* w)
    {
        std::vector<std::string> out;
        for (int i = 1; i <= w->Rec.RowCount; ++i)
            out.push_back(w->Rec.Rows[static_cast<size_t>(i)].Text.Str());
        return out;
    }

    RecordingMessageSink sink;
    dftest::ScopedConfig config;
    dftest::ScopedUiTexts texts{dftest::ProgramTable("ces")};
    test_support::ScopedTextTable data{DataTexts, [] {
                                           TextTablePtr t;
                                           LoadTextTable(t, QEVW_DEMO_DATA_DIR "/kalvo.ces");
                                           return t;
                                       }()};

private:
    std::string savedDataDir_;
    CommandHandlers savedHandlers_;
    CommandServices savedServices_;
    MainEntryPoints savedCalls_;
    MessageSink* previousSink_ = nullptr;
};

} // namespace liststest
