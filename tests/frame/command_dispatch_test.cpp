// The dispatcher: which handler a code reaches, and the steps before it.

#include "tests/frame/command_test_support.h"

#include <QMdiArea>
#include <QToolButton>

namespace {

using cmdtest::CommandFixture;
using cmdtest::Kam;

// Adds nothing to CommandFixture; the tests use its host window, its seen list of handler calls,
// its counted option keys and its run log.
class Dispatch : public CommandFixture {};

TEST_F(Dispatch, EveryRowReachesItsHandlerWithItsOwnCode)
{
    // Registers a recorder under every handler name, so each dispatch appends one entry to seen
    // giving the handler, the code letters, the lookup and whether the call came from the main
    // window.
    RecordEveryHandler();
    struct Case {
        const char* code;
        const char* handler;
    };
    // One code per row of the table, and the catch-all rows with several.
    const Case cases[] = {
        {"VAC", "OpenAtcList"},
        {"VAA", "OpenAtcList"},
        {"VCC", "OpenCountryList"},
        {"VHC", "OpenHolderList"},
        {"VIC", "OpenIndicationGroupList"},
        {"XRN", "OpenReimbursementList"},
        {"XRA", "OpenReimbursementAtcList"},
        {"XRR", "OpenAtcReferenceList"},
        {"XTD", "OpenTextFoundList"},
        {"XTP", "OpenGoodsTextFoundList"},
        {"XQD", "OpenDrugCondition"},
        {"XQT", "OpenDeviceCondition"},
        {"DAA", "OpenDrugSubList"},
        {"DBA", "OpenDrugSubList"},
        {"DXC", "OpenSubstanceDrugList"},
        {"DNA", "OpenDrugList"},
        {"DCA", "OpenDrugList"},
        {"DRE", "OpenDrugList"},
        {"DMA", "OpenDrugList"},
        {"DAB", "OpenDrugList"},
        {"CXD", "OpenCompositionList"},
        {"CXN", "OpenCompositionList"},
        {"CXS", "OpenCompositionList"},
        {"CBA", "OpenComponentSynonymList"},
        {"CNA", "OpenComponentList"},
        {"CXA", "OpenComponentList"},
        {"FAC", "OpenGoodsCategoryList"},
        {"FCC", "OpenGoodsCountryList"},
        {"FFC", "OpenGoodsMakerList"},
        {"PNA", "OpenGoodsList"},
        {"PMA", "OpenGoodsList"},
        {"TNA", "OpenDeviceList"},
        {"UAC", "OpenDeviceHolderList"},
        {"UCC", "OpenDeviceCountryList"},
        {"UFC", "OpenDeviceMakerList"},
        {"UKC", "OpenDeviceClassList"},
        {"UTC", "OpenDeviceTypeList"},
        {"dAB", "OpenRecordViewer"},
        {"dAE", "OpenRecordViewer"},
        {"dAK", "OpenRecordViewer"},
        {"dIA", "OpenRecordViewer"},
        {"dIS", "OpenRecordViewer"},
        {"dLL", "OpenRecordViewer"},
        {"dMA", "OpenRecordViewer"},
        {"dPI", "OpenRecordViewer"},
        {"dSP", "OpenRecordViewer"},
        {"dXX", "OpenRecordViewer"},
        {"dNO", "OpenNotesViewer"},
        {"pAR", "OpenRecordViewer"},
        {"pPI", "OpenRecordViewer"},
        {"pMA", "OpenLekHlavList"},
        {"tMA", "OpenRecordViewer"},
        {"tPR", "OpenRecordViewer"},
        {"rCY", "OpenConsumptionList"},
        {"rHA", "OpenPriceHistory"},
        {"rTS", "OpenProductPdf"},
        {"rUL", "OpenProductPdf"},
        {"cSY", "OpenComponentSynonymList"},
        {"RMR", "StartCopy"},
        {"RMO", "StartCopy"},
        {"RDP", "StartCopy"},
        {"RMD", "OpenDuplicityCheck"},
        {"RWC", "OpenProductWebPage"},
        {"RWP", "OpenProductWebPage"},
        {"SSF", "TNastav1"},
        {"SSL", "TNastav2"},
        {"SSC", "TNastav3"},
        {"SSW", "TNastav4"},
        {"SSI", "TNastav5"},
        {"SSV", "TNastav6"},
        {"SOS", "TStatistika"},
        {"SHP", "TOAplikaci"},
        {"SHT", "ToggleToolTips"},
        {"SHD", "ToggleDataTips"},
        {"SHC", "HelpTopic"},
        {"SHI", "HelpTopic"},
        {"SHH", "HelpTopic"},
        {"SHA", "HelpOnWindow"},
        {"SWC", "ArrangeWindows"},
        {"SWT", "ArrangeWindows"},
        {"SWX", "ApplyWindowScheme"},
        {"SWY", "ApplyWindowScheme"},
        {"SWZ", "ApplyWindowScheme"},
        {"SUN", "ImportNotes"},
        {"SUU", "ChooseSignListSource"},
        {"sOM", "SwitchDataSet"},
        {"sOF", "SwitchDataSet"},
        {"sOT", "SwitchDataSet"},
        {"sOX", "ExitProgram"},
        {"sPW", "PrintWindow"},
        {"sPF", "EndPrintJob"},
        {"sPS", "PrinterSetup"},
        {"sBC", "CopyWindow"},
        {"sBF", "ExportWindow"},
        {"sBE", "ExportToSpreadsheet"},
        {"sBW", "ExportToWordProcessor"},
        {"sBX", "OpenExternalDocument"},
        {"sBM", "ShowMaximalDoses"},
        {"sBJ", "StartMaximJoin"},
    };
    // seen is emptied per row, so the size check proves that a code reaches exactly one handler
    // and not several; the code is streamed so that a failing row names itself.
    for (const Case& c : cases) {
        seen.clear();
        ExecuteCommand(host, KindOf(c.code), 0);
        ASSERT_EQ(seen.size(), 1u) << c.code;
        EXPECT_EQ(seen[0].handler, c.handler) << c.code;
        // Catch-all handlers such as OpenRecordViewer serve many codes, so the handler must also
        // be told which code reached it.
        EXPECT_EQ(seen[0].letters, c.code);
    }
}

TEST_F(Dispatch, TheCaseOfTheFirstLetterPicksTheGroup)
{
    RecordEveryHandler();
    // Only bit 15 differs.
    EXPECT_EQ(KindOf("DMA") | 0x8000, KindOf("dMA"));
    ExecuteCommand(host, KindOf("DMA"), 0);
    // A code passed as a plain number rather than built by KindOf is dispatched the same way and
    // lands in the lower-case group's record viewer.
    ExecuteCommand(host, 37281, 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].handler, "OpenDrugList");
    EXPECT_EQ(seen[1].handler, "OpenRecordViewer");
}

TEST_F(Dispatch, CodesNoRowTakesDoNothing)
{
    RecordEveryHandler();
    // Some of these have a known group but a tail that no row takes, and some belong to no group
    // at all; every one must fall through without a call.
    for (const char* code : {"VZZ", "XAA", "EAA", "dZZ", "pXX", "tXX", "rAA", "cXA", "RXX", "SSX", "sOA",
                             "sBZ", "SWL", "AAA", "uAA"})
        ExecuteCommand(host, KindOf(code), 0);
    // Codes without all three letters name no command either.
    for (uint16_t code : {uint16_t(0), uint16_t(1), uint16_t(KindOf("DN")), uint16_t(0x8000)})
        ExecuteCommand(host, code, 0);
    // An unmatched code also writes nothing to the run log, unlike a matched row whose handler is
    // missing, in the next test.
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(RunLogText().empty()) << RunLogText();
}

TEST_F(Dispatch, AnUnregisteredHandlerLeavesOneRunLogLineNamingIt)
{
    // Without RecordEveryHandler the row is found but nothing is registered under its handler
    // name, so the run log gets one CRLF-ended line with the handler and the letters.
    ExecuteCommand(host, KindOf("VAC"), 0);
    EXPECT_EQ(RunLogText(), "OpenAtcList: nothing registered (VAC)\r\n");
    // Cleared between calls so the second expectation sees only its own line.
    ClearRunLog();
    ExecuteCommand(host, KindOf("sBM"), 0);
    EXPECT_EQ(RunLogText(), "ShowMaximalDoses: nothing registered (sBM)\r\n");
}

TEST_F(Dispatch, RequestBytesAndModeAreClearedForEverySenderButTheMainWindow)
{
    RecordEveryHandler();
    // A second data window, used as a sender that is not the main window.
    auto* other = new dftest::ProbeWindow(KindOf("DNA"));
    struct Case {
        TDataForm* sender;
        int32_t value;
        bool kept;
        bool fromMainWindow;
    };
    // host with value 1 keeps the request state and counts as the main window; host with value 0
    // keeps the state but is not reported as the main window; another window or nullptr clears the
    // mode and both request bytes.
    const Case cases[] = {
        {host, 1, true, true},
        {host, 0, true, false},
        {other, 1, false, false},
        {nullptr, 1, false, false},
    };
    for (const Case& c : cases) {
        seen.clear();
        // The request state is set again for every row, because a clearing row would otherwise
        // leave zeros that the next row would misread.
        host->RequestMode = RequestModeCode::RequestedPosition;
        RequestedParagraph = 0x45;
        RequestedSection = 7;
        ExecuteCommand(c.sender, KindOf("dSP"), c.value);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].fromMainWindow, c.fromMainWindow);
        // RequestedPosition is expected to compare equal to 6 here.
        EXPECT_EQ(host->RequestMode, c.kept ? 6 : 0);
        EXPECT_EQ(RequestedParagraph, c.kept ? 0x45 : 0);
        EXPECT_EQ(RequestedSection, c.kept ? 7 : 0);
    }
}

TEST_F(Dispatch, TheLookupRequestGoesToTheCommandOnceAndIsCleared)
{
    RecordEveryHandler();
    host->LookupRequest = Kam("PARALEN");
    ExecuteCommand(host, KindOf("DNA"), 0);
    // The second DNA call finds the request already used up, so its handler gets an empty lookup.
    ExecuteCommand(host, KindOf("DNA"), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].lookup, Kam("PARALEN"));
    EXPECT_EQ(seen[1].lookup, "");
    EXPECT_TRUE(host->LookupRequest.empty());
    // Also a command that takes no lookup uses it up.
    host->LookupRequest = "X";
    // SHC's handler takes no lookup, yet the dispatcher still clears it, so a stale lookup cannot
    // reach a later command.
    ExecuteCommand(host, KindOf("SHC"), 0);
    EXPECT_TRUE(host->LookupRequest.empty());
}

TEST_F(Dispatch, TheFirstCommandCountsTheOptionsInEffectOnce)
{
    RecordEveryHandler();
    // Each option key has two sides; these settings pick one side for each, and the first command
    // after a reset counts the keys of the sides in effect once.
    Config().Update([](ConfigValues& v) {
        v.ToolbarVisible = true;
        v.SignListName = "MOJE";
        v.FilterFlags = 0x100 | 0x04 | 0x40;
        v.paragraphCurrent.start[0] = 0x41; // K
        v.paragraphCurrent.first[0] = "AB"; // K
        v.tipUser = true;
        v.tipData = false;
        v.SeptacOption = 1;
        v.windowMode = WindowMode::Sch2;
    });
    // A pending lookup is one of the counted conditions.
    host->LookupRequest = "P";
    ExecuteCommand(host, KindOf("DNA"), 0);
    for (const char* key : {"oSP", "oOE", "oLE", "oFB", "oFS", "oFU", "oPK", "oQK", "oHU", "oHW", "oWS"})
        EXPECT_EQ(CountOf(key), 1u) << key;
    for (const char* key : {"oSI", "oFA", "oFO", "oFZ", "oPS", "oQS", "oHD", "oWO"})
        EXPECT_FALSE(Counted(key)) << key;
    // Counting is one-shot: a second command must add nothing to counted.
    const size_t after = counted.size();
    ExecuteCommand(host, KindOf("DNA"), 0);
    EXPECT_EQ(counted.size(), after);

    // Another run with other settings counts the other side.
    counted.clear();
    // Rearms the one-shot so that the next command counts again.
    ResetFirstCommand();
    Config().Update([](ConfigValues& v) {
        // Starting from default ConfigValues means only the fields set below differ from the
        // defaults.
        v = ConfigValues{};
        v.tipUser = false;
        v.tipData = true;
        v.SeptacOption = 0;
        v.windowMode = WindowMode::Max;
    });
    ExecuteCommand(host, KindOf("SHC"), 0);
    for (const char* key : {"oSI", "oHD", "oWO"})
        EXPECT_EQ(CountOf(key), 1u) << key;
    for (const char* key : {"oSP", "oOE", "oLE", "oHU", "oHW", "oWS"})
        EXPECT_FALSE(Counted(key)) << key;
    // The main window's one-shot request counts as a pending lookup.
    counted.clear();
    ResetFirstCommand();
    // Giving host a list kind stands for a pending one-shot request; the kind is reset to 0
    // afterwards so host stops looking like it carries one.
    host->Kind = KindOf("DNA");
    ExecuteCommand(host, KindOf("SHC"), 0);
    EXPECT_TRUE(Counted("oSP"));
    host->Kind = 0;
}

TEST_F(Dispatch, WindowCommandsAreCountedByTheirOwnCodeBeforeTheyRun)
{
    // The first command's option counts would otherwise mix with the window-command counts checked
    // below.
    ExecuteCommand(host, KindOf("SHC"), 0); // the first command's counts out of the way
    Record("ArrangeWindows");
    Record("ApplyWindowScheme");
    size_t countedWhenRun = 0;
    // The handler reads the count while it runs, which proves the count is taken before the
    // handler is called, not after it.
    RegisterCommandHandler("ArrangeWindows", [&](const CommandCall&) { countedWhenRun = CountOf("SWC"); });
    ExecuteCommand(host, KindOf("SWC"), 0);
    EXPECT_EQ(countedWhenRun, 1u);
    ExecuteCommand(host, KindOf("SWY"), 0);
    EXPECT_EQ(CountOf("SWY"), 1u);
    // Other groups are not counted by the dispatcher.
    ExecuteCommand(host, KindOf("SHC"), 0);
    // SHC belongs to another group, so the dispatcher never counts it under its own code.
    EXPECT_FALSE(Counted("SHC"));
}

TEST_F(Dispatch, TheToolbarDialogLaysTheToolbarOutWhenItsListOrFlagChanged)
{
    // The initial layout gives the toolbar its buttons before the dialog's command runs.
    LayoutSpeedButtons(host->toolBar, DataSetCode::Drugs, "-dMA-");
    struct Case {
        const char* newList;
        bool newVisible;
        bool laidOut;
    };
    // Rows: list and flag unchanged means no relayout; a new list with sPW means a relayout that
    // shows PrintSB; a flag turned on means a relayout that shows the toolbar.
    const Case cases[] = {
        {"-dMA-", false, false},
        {"-dMA-sPW-", false, true},
        {"-dMA-", true, true},
    };
    for (const Case& c : cases) {
        // Settings and toolbar go back to the same starting state on every row, so each row's
        // change is measured against "-dMA-" hidden.
        Config().Update([](ConfigValues& v) {
            v.ToolbarSelection = "-dMA-";
            v.ToolbarVisible = false;
        });
        host->toolBar->setVisible(false);
        LayoutSpeedButtons(host->toolBar, DataSetCode::Drugs, "-dMA-");
        // The TNastav5 handler stands in for the toolbar dialog (code SSI) and changes the
        // settings as that dialog would.
        RegisterCommandHandler("TNastav5", [&c](const CommandCall&) {
            Config().Update([&c](ConfigValues& v) {
                v.ToolbarSelection = c.newList;
                v.ToolbarVisible = c.newVisible;
            });
        });
        ExecuteCommand(host, KindOf("SSI"), 0);
        QToolButton* print = SpeedButtonNamed(host->toolBar, "PrintSB");
        ASSERT_NE(print, nullptr);
        // PrintSB shows only after a relayout with a list containing sPW; without a relayout it
        // stays hidden, as the "-dMA-" layout left it.
        EXPECT_EQ(!print->isHidden(), c.laidOut && std::string(c.newList).find("sPW") != std::string::npos)
            << c.newList;
        EXPECT_EQ(!host->toolBar->isHidden(), c.laidOut && c.newVisible) << c.newList;
    }
}

// The files dialog's OK switches the language itself, once its tables are
// read (tests/maintenance/settings_files_test.cpp, tests/frame/language_test.cpp):
// the command runs the dialog and switches nothing after it, whatever the
// dialog left in the settings.
TEST_F(Dispatch, TheFilesDialogsCommandLeavesTheLanguageSwitchToTheDialog)
{
    std::vector<char> switched;
    CommandServices s;
    // Records every language switch the dispatcher requests through the command services.
    s.loadLanguage = [&](char l) { switched.push_back(l); };
    SetCommandServices(std::move(s));
    int dialogs = 0;
    // Values alternate and repeat, so a switch on a change, on no change or on a switch back would
    // all be caught.
    for (const uint8_t chosen : {uint8_t(0), uint8_t(1), uint8_t(1), uint8_t(0)}) {
        RegisterCommandHandler("TNastav2", [chosen, &dialogs](const CommandCall&) {
            ++dialogs;
            Config().Update([chosen](ConfigValues& v) { v.LanguageIndex = chosen; });
        });
        ExecuteCommand(host, KindOf("SSL"), 0);
    }
    EXPECT_EQ(dialogs, 4);
    // All four dialogs ran, yet the dispatcher asked for no switch after any of them.
    EXPECT_TRUE(switched.empty());
}

TEST_F(Dispatch, RefreshesTheMenusAfterEveryCommand)
{
    RecordEveryHandler();
    std::vector<TDataForm*> refreshed;
    // The hook receives the active form after each dispatch.
    SetRefreshMenusHook([&](TDataForm* active) { refreshed.push_back(active); });
    ExecuteCommand(host, KindOf("DNA"), 0);
    ExecuteCommand(host, KindOf("SHC"), 0);
    EXPECT_EQ(refreshed.size(), 2u);
}

} // namespace
