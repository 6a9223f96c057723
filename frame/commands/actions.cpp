// The commands the frame carries out itself.

#include <QApplication>
#include <QClipboard>
#include <QMainWindow>
#include <QToolBar>

#include "datastore/kamenici.h"
#include "datastore/run_log.h"
#include "datastore/service_hooks.h"
#include "datastore/table_cache.h"
#include "datastore/text_table.h"
#include "frame/commands/command_services.h"
#include "frame/commands/dispatcher.h"
#include "frame/commands/kind_code.h"
#include "frame/commands/menus.h"
#include "frame/commands/office_export.h"
#include "frame/commands/product_commands.h"
#include "frame/commands/toolbar.h"
#include "frame/commands/viewer_windows.h"
#include "frame/config/config_file.h"
#include "frame/entry_points.h"
#include "frame/hooks.h"
#include "frame/message_box.h"
#include "frame/start/ipc.h"
#include "frame/start/shared_helpers.h"
#include "frame/start/web_check.h"
#include "frame/windows/data_form.h"
#include "frame/windows/main_form.h"
#include "frame/windows/placement.h"
#include "platform/cp1250.h"
#include "platform/fs.h"

namespace {

// The command's letters as KindLetters gives them, compared below against strings such as "RMR" or
// "SWC".
std::string Letters(const CommandCall& c)
{
    return KindLetters(c.code);
}

// The active data window when it is one and shows something.
TDataForm* ActiveWindowWithData()
{
    // Null when no data window is active, when the active one is the main one, or when it is
    // empty, so print, copy and export then do nothing.
    TDataForm* f = ActiveDataForm();
    if (f == nullptr || f == MainDataForm() || f->IsEmpty())
        return nullptr;
    return f;
}

QWidget* MainWidget()
{
    TDataForm* main = MainDataForm();
    return main != nullptr ? main->Widget() : nullptr;
}

// Counts the command, then picks the query: "RMR" gives /q=mkn, "RMO" gives /q=mkno, any other
// letters /q=dopl; the data-folder arguments follow.
void StartCopy(const CommandCall& c)
{
    StatCount(c.code);
    const std::string l = Letters(c);
    std::vector<std::string> args{l == "RMR" ? "/q=mkn" : l == "RMO" ? "/q=mkno" : "/q=dopl"};
    for (std::string& a : DataFolderArguments())
        args.push_back(std::move(a));
    LaunchWithHandshake(std::string(), args, nullptr, false);
}

// Update flips the chosen flag inside the configuration and returns its new value, which checks
// the menu item; only switching on is counted, then the file is saved.
void ToggleTips(const CommandCall& c, bool data)
{
    const bool on = Config().Update([data](ConfigValues& v) {
        bool& flag = data ? v.tipData : v.tipUser;
        flag = !flag;
        return flag;
    });
    if (QAction* item = MenuItemNamed(data ? "SSHD" : "SSHT"))
        item->setChecked(on);
    if (on)
        StatCount(StatCodeOfText(data ? "oHD" : "oHU"));
    SaveConfig(true);
}

void HelpTopic(const CommandCall& c)
{
    const std::string l = Letters(c);
    // "SHC" opens "Obsah_", "SHI" opens "Rejstr", any other letters "NapDok".
    RequestHelp(l == "SHC" ? "Obsah_" : l == "SHI" ? "Rejstr" : "NapDok");
}

void HelpOnWindow(const CommandCall&)
{
    // The active window's "helpKeyword" property picks the topic; no window, the main one or an
    // empty property fall back to "Obsah_".
    std::string keyword;
    TDataForm* f = ActiveDataForm();
    if (f != nullptr && f != MainDataForm() && f->Widget())
        keyword = f->Widget()->property("helpKeyword").toString().toStdString();
    RequestHelp(keyword.empty() ? "Obsah_" : keyword);
}

void ArrangeWindows(const CommandCall& c)
{
    if (Letters(c) == "SWC")
        CascadeDataWindows();
    else
        TileDataWindows();
}

void ApplyScheme(const CommandCall& c)
{
    // The third letter counted from 'X' plus 2: a third letter 'X' gives scheme 2, 'Y' gives 3.
    ApplyWindowScheme(static_cast<uint8_t>(Letters(c)[2] - 'X' + 2));
}

void ChooseSignListSource(const CommandCall&)
{
    // An empty path means the dialog was cancelled; nothing changes.
    const std::string path = ChooseExportFile(MainWidget(), false);
    if (path.empty())
        return;
    const std::string notes = Config().Read([](const ConfigValues& v) { return v.NotesFolder; });
    std::string file;
    std::string name;
    // The file must lie in the notes folder and its stem must convert to code page 1250; otherwise
    // the error box names the folder and the setting stays.
    if (!FileStemInFolder(path, notes, file) || !Utf8ToCp1250(file, name)) {
        ShowError(LookupText(UiTexts, "Chyby", "NotNotes") + KamOfUtf8(notes));
        return;
    }
    Config().Update([&](ConfigValues& v) { v.SignListName = name; });
    // The name is stored before this test, so an empty stem clears it in memory without saving or
    // rebuilding.
    if (name.empty())
        return;
    SaveConfig(true);
    SwitchRebuildSignList();
    // The drug lists open show the marks of the list now in force (or none,
    // when the rebuild gave the list up), as after a choice in the menu.
    RepositionDrugLists();
    // Counted only when the rebuild kept a list.
    if (!Config().Read([](const ConfigValues& v) { return v.SignListName.empty(); }))
        StatCount(StatCodeOfText("oOE"));
    // The list is now among the folder's lists: the menu shows it once.
    BuildSignListMenu();
}

// False when a window refused to close (see CloseDataWindowsButMain).
bool CloseDataWindowsLastToFirst()
{
    // A copy of at most kMaxDataWindows registry entries is walked from the last, so closing
    // windows does not change what the loop visits.
    std::vector<DataFormRef> registered;
    for (uint16_t i = 0; i < OpenDataWindows.Count && i < kMaxDataWindows; ++i)
        registered.push_back(OpenDataWindows.Items[i]);
    TDataForm* main = MainDataForm();
    for (auto it = registered.rbegin(); it != registered.rend(); ++it) {
        TDataForm* f = it->get();
        if (f == nullptr || f == main)
            continue;
        // The first refusal stops the walk and reports false; windows closed before it stay
        // closed.
        if (!f->CloseUnlinked())
            return false;
    }
    // Unregistered ones (beyond the registry) and the registry itself.
    return CloseDataWindowsButMain();
}

void SwitchDataSetCommand(const CommandCall& c)
{
    const char third = Letters(c)[2];
    // Third letter 'M' gives Drugs, 'F' gives Goods, any other letter Devices.
    const DataSetCode set = third == 'M'   ? DataSetCode::Drugs
                            : third == 'F' ? DataSetCode::Goods
                                           : DataSetCode::Devices;
    // The menu drops down only after a switch that happened: index 3 for devices, 2 otherwise.
    if (SwitchDataSetWithoutMenu(set))
        DropDownMainMenu(set == DataSetCode::Devices ? 3 : 2);
}

void ExitProgram(const CommandCall&)
{
    // Without a TMainForm the event loop is simply left.
    if (auto* form = dynamic_cast<TMainForm*>(MainDataForm()))
        form->Terminate(0);
    else
        QCoreApplication::exit(0);
}

void PrintWindow(const CommandCall&)
{
    if (TDataForm* f = ActiveWindowWithData())
        PrintDataWindow(f);
}

void CopyWindow(const CommandCall&)
{
    if (TDataForm* f = ActiveWindowWithData())
        f->Schrankuj();
}

void ExportWindow(const CommandCall&)
{
    // The window may be closed while the file dialog is open.
    const DataFormRef f = ActiveWindowWithData();
    if (!f)
        return;
    // Whether the window is a record viewer picks both the suffix and the filter texts.
    const bool viewer = dynamic_cast<RecordViewerWindow*>(f.get()) != nullptr;
    FileDialogRequest r;
    r.save = true;
    r.parent = MainWidget();
    r.defaultSuffix = ProgramDisplayText("HlaskyWin", viewer ? "ExportExt1" : "ExportExt2").toStdString();
    r.filter = ProgramDisplayText("HlaskyWin", viewer ? "Export1" : "Export2").toStdString();
    const std::string path = RunFileDialog(r);
    // f is tested again because the window may have gone while the dialog ran.
    if (!path.empty() && f)
        ExportDataWindow(f.get(), path);
}

void ExternalDocument(const CommandCall&)
{
    auto* viewer = dynamic_cast<RecordViewerWindow*>(ActiveWindowWithData());
    if (viewer == nullptr)
        return;
    const std::string fileName = viewer->DocumentFileName();
    const std::string name = ExternalDocumentName(fileName, viewer->TextKindLetter());
    if (QClipboard* clip = QGuiApplication::clipboard())
        clip->setText(Cp1250ToQString(name));
    // A '9' as the ninth character of the document's file name adds "9" to the name opened; the
    // clipboard keeps it without.
    const bool nine = fileName.size() >= 9 && fileName[8] == '9';
    OpenExternalDocument(nine ? name + "9" : name);
}

void Maximal(const CommandCall& c)
{
    const bool join = Letters(c) == "sBJ";
    // An unregistered hook is logged with the command's letters and nothing is shown.
    if (join ? !HasStartMaximJoin() : !HasShowMaximalDoses()) {
        AppendRunLog(std::string(join ? "StartMaximJoin" : "ShowMaximalDoses") + ": nothing registered (" +
                     Letters(c) + ")\r\n");
        return;
    }
    if (join)
        StartMaximJoin();
    else
        ShowMaximalDoses();
}

} // namespace

// Order matters: windows close first, then the set is stored and published, the old set's tables
// close, and menus and toolbar are rebuilt; false only when a window refused.
bool SwitchDataSetWithoutMenu(DataSetCode set)
{
    // The windows go first: one that refuses (a note with changes, the
    // question answered Cancel) keeps the program in the set it shows.
    if (!CloseDataWindowsLastToFirst())
        return false;
    TDataForm* main = MainDataForm();
    if (auto* form = dynamic_cast<TMainForm*>(main))
        form->DataSet = set;
    SetCurrentDataSet(set);
    PublishDataSet(set);
    // The tables open with the last data set go with its windows.
    CloseDataSetTables();
    auto* window = main != nullptr ? qobject_cast<QMainWindow*>(main->Widget()) : nullptr;
    FillMainMenu(window, set);
    RefreshMainMenus(nullptr);
    QToolBar* bar = MainToolBar();
    // A TMainForm's own toolbar is preferred over MainToolBar.
    if (auto* form = dynamic_cast<TMainForm*>(main))
        bar = form->ToolBar();
    LayoutSpeedButtons(bar, set);
    return true;
}

void RegisterFrameCommands()
{
    // Each command name maps to one handler; ShowMaximalDoses and StartMaximJoin share Maximal,
    // which tells them apart by their letters.
    RegisterCommandHandler("OpenRecordViewer",
                           [](const CommandCall& c) { OpenRecordViewer(c.code, c.fromMainWindow, 0); });
    RegisterCommandHandler("OpenNotesViewer", [](const CommandCall& c) { OpenNotesViewer(c.code); });
    RegisterCommandHandler("OpenProductPdf", [](const CommandCall& c) { OpenProductPdf(c.code); });
    RegisterCommandHandler("StartCopy", StartCopy);
    RegisterCommandHandler("OpenDuplicityCheck", [](const CommandCall&) { OpenWebCheck(true, "dup", ""); });
    // Only "RWP" passes the price page text; other letters pass an empty one.
    RegisterCommandHandler("OpenProductWebPage", [](const CommandCall& c) {
        OpenProductWebPage(std::string(),
                           Letters(c) == "RWP" ? LookupText(UiTexts, "WGra", "ceny") : std::string());
    });
    RegisterCommandHandler("ToggleToolTips", [](const CommandCall& c) { ToggleTips(c, false); });
    RegisterCommandHandler("ToggleDataTips", [](const CommandCall& c) { ToggleTips(c, true); });
    RegisterCommandHandler("HelpTopic", HelpTopic);
    RegisterCommandHandler("HelpOnWindow", HelpOnWindow);
    RegisterCommandHandler("ArrangeWindows", ArrangeWindows);
    RegisterCommandHandler("ApplyWindowScheme", ApplyScheme);
    RegisterCommandHandler("ImportNotes", [](const CommandCall&) {
        RunNotesImport();
        // The lists open show the imported notes' marks at once.
        RefreshListMarks();
    });
    RegisterCommandHandler("ChooseSignListSource", ChooseSignListSource);
    RegisterCommandHandler("SwitchDataSet", SwitchDataSetCommand);
    RegisterCommandHandler("ExitProgram", ExitProgram);
    RegisterCommandHandler("PrintWindow", PrintWindow);
    RegisterCommandHandler("EndPrintJob", [](const CommandCall&) { EndPrintJob(); });
    RegisterCommandHandler("PrinterSetup", [](const CommandCall&) { PrinterSetup(MainWidget()); });
    RegisterCommandHandler("CopyWindow", CopyWindow);
    RegisterCommandHandler("ExportWindow", ExportWindow);
    RegisterCommandHandler("OpenExternalDocument", ExternalDocument);
    RegisterCommandHandler("ShowMaximalDoses", Maximal);
    RegisterCommandHandler("StartMaximJoin", Maximal);
    RegisterOfficeExportCommands();
}
