/*
 * Adapts the program's start values, settings, tables and message boxes to the LoaderServices
 * interface that the start-up loader calls, and puts the loader's start, stop, wait and clean-up
 * calls in the main entry points. FrameLoaderServices takes the start values, language index and
 * own window once, when it is made; the settings methods read and write the configuration at each
 * call. Calls that show a box or a menu go to the main thread, since the loader runs on its own.
 */
#include "app/loader_services.h"

#include <cassert>

#include "datastore/db_table.h"
#include "datastore/drug_helpers.h"
#include "datastore/kamenici.h"
#include "datastore/language.h"
#include "datastore/paragraph_codes.h"
#include "datastore/sign_sets.h"
#include "datastore/text_table.h"
#include "datastore/user_files.h"
#include "datastore/zlp_table.h"
#include "frame/config/config_file.h"
#include "frame/dates.h"
#include "frame/entry_points.h"
#include "frame/message_box.h"
#include "frame/start/command_line.h"
#include "frame/start/ipc.h"
#include "frame/start/shared_helpers.h"
#include "frame/windows/main_form.h"
#include "frame/windows/style.h"
#include "platform/gui/http_transfer.h"
#include "platform/main_thread_call.h"
#include "viewers/record_text.h"

namespace {

class FrameLoaderServices : public LoaderServices {
public:
    // Taken once: a later language switch or settings change does not reach Inputs, LoadCodeTables
    // or SendStartQuery of this object.
    FrameLoaderServices()
    {
        const StartValues& s = ProgramStart();
        in_.programType = PublishedProgramType();
        in_.dataSet = PublishedDataSet();
        in_.options = s.Options;
        in_.positionals = s.Positionals;
        in_.positionalCount = s.PositionalCount;
        in_.dataDir = DataDir();
        in_.programFolder = s.ProgramFolder;
        in_.installRoot = s.SharedRoot;
        in_.stationName = s.WorkstationName;
        languageIndex_ = Config().Read([](const ConfigValues& v) { return v.LanguageIndex; });
        ownWindow_ = Ipc().OwnWindow;
    }

    // Returns a copy of the snapshot, so the loader cannot change the stored inputs.
    LoaderInputs Inputs() override { return in_; }

    void LoadParagraphLists() override { ::LoadParagraphLists(); }

    void SetupEdition() override { ::SetupEdition(static_cast<uint8_t>(in_.dataSet)); }

    void LoadCodeTables() override
    {
        // Only language index 1 selects table language 1; index 0, 2 or any other passes 0.
        const CodeTablesResult r = ::LoadCodeTables(in_.dataSet, languageIndex_ == 1 ? 1 : 0);
        // The boxes are queued for the main thread; the loader goes on.
        for (const std::string& message : CodeTableMessages(r, in_.dataSet))
            ShowError(message);
    }

    void OpenRecordTables() override { OpenRecordTextTables(in_.dataSet); }

    uint32_t SendStartQuery(const std::string& query) override
    {
        // Returns whatever SendCopyData answers for the query sent to the program's own window.
        return SendCopyData(WithWindowsOption(query, in_.options), ownWindow_);
    }

    void DropDownMenu(int tag) override
    {
        // Posted without waiting: the loader goes on while the menu drops down.
        PostToMainThread([tag] {
            assert(IsMainThread());
            ::DropDownMenu(tag);
        });
    }

    int AskOkCancel(const std::string& text) override
    {
        // The loader's texts are in the display code page; the box takes
        // the data code page.
        std::string kam = text;
        WinToKamS(kam);
        // Unlike DropDownMenu, this waits for the user's answer; the converted text is captured by
        // value, so it lives on after this frame is left.
        return CallOnMainThread([kam] {
            assert(IsMainThread());
            return ::AskOkCancel(kam);
        });
    }

    LoaderSettings ReadSettings() override
    {
        // All loader settings are copied in a single Read call and handed back as one value.
        return Config().Read([](const ConfigValues& v) {
            LoaderSettings s;
            s.autoUpdate = v.AutoUpdateSetting;
            s.nextCheckDate = v.NextCheckDate;
            s.newsOption = v.NewsOption;
            s.newsDate = v.newsDate;
            s.zlpDate = v.zlpDate;
            s.zlpSize = v.zlpSize;
            s.connectionFlags = v.ConnectionFlags;
            return s;
        });
    }

    void SaveDeclinedPackage(const std::string& text) override
    {
        Config().Update([&text](ConfigValues& v) { v.DeclinedPackage = text; });
        // Written at once, so the declined package is remembered even if the run ends before the
        // main window saves.
        SaveConfig(false);
    }

    void ClearZlpSettings() override
    {
        Config().Update([](ConfigValues& v) {
            v.zlpDate.clear();
            v.zlpSize.clear();
        });
        // Both fields are cleared together and saved, so the loader's next run finds no stored
        // date or size.
        SaveConfig(false);
    }

    std::string TodayYmd() override { return DateTextYmd(0); }
    uint16_t TodayCode() override { return ::TodayCode(); }
    SharedText& StatusLine() override { return UpdateStatusText(); }
    std::string UiText(const std::string& section, const std::string& key) override
    {
        // The reverse of AskOkCancel: texts are kept in the data code page and the loader gets
        // them in the display one.
        return KamToWin(LookupText(UiTexts, section, key));
    }
    void StopNetwork() override { StopHttpTransfers(); }

private:
    LoaderInputs in_;
    uint8_t languageIndex_ = 0;
    uint32_t ownWindow_ = 0;
};

} // namespace

std::shared_ptr<LoaderServices> MakeFrameLoaderServices()
{
    return std::make_shared<FrameLoaderServices>();
}

void AddLoaderEntryPoints(MainEntryPoints& calls)
{
    // Each start builds a fresh services object, so it snapshots the values current at that
    // moment.
    calls.startLoader = [] { StartPomalyStart(MakeFrameLoaderServices()); };
    calls.requestLoaderStop = [] { RequestPomalyStartStop(); };
    calls.waitLoaderEnd = [](int ms) { return WaitPomalyStartEnd(ms); };
    // Reports success only when LoadMaximList returns 0.
    calls.loadMaximList = [] { return ::LoadMaximList() == 0; };
    calls.freeRunTables = [] {
        FreeCodeTables();
        FreeUserFileState();
        ClearSignSets(SignSets(), 0, -2);
    };
}
