// The commands the frame carries out itself: starting copies, help, tips,
// window arrangement, the data-set switch, output of the active window and
// the document for the external program.

#include "tests/frame/command_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QToolButton>

#include "datastore/db_table.h"
#include "datastore/table_cache.h"
#include "frame/commands/product_commands.h"
#include "frame/commands/viewer_windows.h"
#include "frame/report_hook.h"
#include "frame/start/command_line.h"
#include "frame/start/ipc.h"
#include "frame/windows/main_form.h"
#include "platform/fs.h"
#include "platform/gui/shell.h"

namespace {

using cmdtest::CommandFixture;
using cmdtest::Kam;

// A data window with something to show, print, copy and export.
class FullWindow : public dftest::ProbeWindow {
public:
    // The kind goes straight to the probe window. The name defaults to "full" when a test needs
    // only one such window.
    explicit FullWindow(uint16_t kind, const char* name = "full") : ProbeWindow(kind, name) {}
    // This is what IsEmpty reports. While it is true, the output test expects printing, copying
    // and both exports to leave the window alone.
    bool empty = false;
    // Counts the calls to Schrankuj, so a test can tell whether the copy command reached the
    // window; it stays 0 while the window reports empty.
    int copies = 0;
    // Holds the ExportFormat seen at each export, in call order; the tests read back() for the
    // latest one.
    std::vector<uint16_t> exportFormats;
    bool IsEmpty() override { return empty; }
    void Schrankuj() override { ++copies; }
    // Records the format before handing over to the base export, then appends the marker "BODY" to
    // ExportFile. The export test reads the chosen file back and looks for this marker, so the
    // base must have opened the file by then.
    void Exportuj() override
    {
        exportFormats.push_back(ExportFormat);
        TDataForm::Exportuj();
        ExportFile.Write("BODY");
    }
};

// The HTML viewer as the external-program command reads it.
class FakeViewer : public FullWindow, public RecordViewerWindow {
public:
    // This window is both a data form of kind "dSP" and a RecordViewerWindow. Form() returns the
    // same object, so the command's two views of the viewer agree.
    FakeViewer() : FullWindow(KindOf("dSP"), "viewer") {}
    TDataForm& Form() override { return *this; }
    // The viewer setters do nothing here. Only DocumentFileName and TextKindLetter feed the
    // external-program command, and the tests set their values through fileName and kind.
    void SetDocument(char, uint16_t) override {}
    void SetSearchWords(const std::array<std::string, 5>&) override {}
    void SetupViewer(const std::string&) override {}
    void SetSlaveButton(bool) override {}
    std::string DocumentFileName() const override { return fileName; }
    char TextKindLetter() const override { return kind; }
    // The test rewrites fileName and kind before each case; kind starts as 'R'.
    std::string fileName;
    char kind = 'R';
};

// Every test here shares the frame fixture, the Czech UI texts and a fresh temporary folder for
// the files it writes.
class Commands : public CommandFixture {
protected:
    // The base setup runs first. The folder check then stops a test early, before Folder() hands
    // out paths under a directory that was never made.
    void SetUp() override
    {
        CommandFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
    }
    // Master is set before Show so the window opens inside the host. Its sub-window is made
    // active, and the event loop is settled so the frame's idea of the active window is current
    // when the next command runs.
    QMdiSubWindow* Activate(dftest::ProbeWindow* w)
    {
        w->Master = host;
        QMdiSubWindow* sub = w->Show();
        host->area->setActiveSubWindow(sub);
        dftest::Settle();
        return sub;
    }
    // The trailing slash lets callers append a file or folder name directly, as in Folder() +
    // "notes/".
    std::string Folder() const { return dir.path().toStdString() + "/"; }

    // Loads the program's "ces" text table for the lifetime of each test; the export test looks up
    // its error text from the loaded texts.
    dftest::ScopedUiTexts texts{dftest::ProgramTable("ces")};
    // QTemporaryDir removes the folder and its contents when the fixture is destroyed, so files
    // written by one test never reach the next.
    QTemporaryDir dir;
};

// Each of the three diagnosis commands must make exactly one shell call. Its first argument begins
// "/y=" and its second is the query. A third argument "/d=<data folder>" is passed only when the
// data folder differs from the program folder, and a path with a space stays one argument. Worked
// case: "RDP" sets the data folder to "/opt/qevw/", the same as the program folder, so it gets two
// arguments.
TEST_F(Commands, DiagnosisCopiesStartWithTheirQueryAndTheDataFolderAsOneArgument)
{
    // The loop overwrites the global start values and data folder, so both are kept here and put
    // back after the last case.
    const StartValues saved = ProgramStart();
    const std::string savedDir = DataDir();
    struct Case {
        const char* code;
        const char* query;
        std::string dataDir;
        bool withFolder;
    };
    const std::string program = "/opt/qevw/";
    const Case cases[] = {
        {"RMR", "/q=mkn", "/home/user/My Data/", true},
        {"RMO", "/q=mkno", "/home/user/My Data/", true},
        {"RDP", "/q=dopl", program, false},
    };
    for (const Case& c : cases) {
        ProgramStart().ProgramFolder = program;
        SetDataDir(c.dataDir);
        // Comparing against the count taken here proves that exactly one new call was made for
        // each command, not merely that some call exists.
        const size_t before = shell.Calls().size();
        ExecuteCommand(host, KindOf(c.code), 0);
        ASSERT_EQ(shell.Calls().size(), before + 1) << c.code;
        const QStringList args = shell.Calls().back().arguments;
        ASSERT_GE(args.size(), 2) << c.code;
        EXPECT_TRUE(args[0].startsWith(QStringLiteral("/y="))) << c.code;
        EXPECT_EQ(args[1].toStdString(), c.query);
        if (c.withFolder) {
            ASSERT_EQ(args.size(), 3);
            EXPECT_EQ(args[2].toStdString(), "/d=" + c.dataDir);
        } else {
            EXPECT_EQ(args.size(), 2);
        }
        // Every diagnosis command is also counted under its own code.
        EXPECT_TRUE(Counted(c.code)) << c.code;
    }
    ProgramStart() = saved;
    SetDataDir(savedDir);
}

// Starting with tipUser on and tipData off, SHT turns tipUser off and SHD turns tipData on. Only
// the switch that was turned on is counted (oHD, not oHU), and a second SHT then turns tipUser
// back on and records oHU.
TEST_F(Commands, TipSwitchesToggleTheirSettingAndCountOnlyWhenSwitchedOn)
{
    Config().Update([](ConfigValues& v) {
        v.tipUser = true;
        v.tipData = false;
    });
    ExecuteCommand(host, KindOf("SHC"), 0); // the first command's counts
    // Clearing after a first command leaves only what SHT and SHD add, so their counts are not
    // mixed with anything the first command recorded.
    counted.clear();
    ExecuteCommand(host, KindOf("SHT"), 0);
    ExecuteCommand(host, KindOf("SHD"), 0);
    EXPECT_FALSE(Config().Read([](const ConfigValues& v) { return v.tipUser; }));
    EXPECT_TRUE(Config().Read([](const ConfigValues& v) { return v.tipData; }));
    EXPECT_FALSE(Counted("oHU"));
    EXPECT_TRUE(Counted("oHD"));
    ExecuteCommand(host, KindOf("SHT"), 0);
    EXPECT_TRUE(Counted("oHU"));
}

TEST_F(Commands, CascadeAndTileArrangeTheDataWindows)
{
    auto* a = new dftest::ProbeWindow(KindOf("DNA"), "a");
    auto* b = new dftest::ProbeWindow(KindOf("DCA"), "b");
    QMdiSubWindow* sa = Activate(a);
    QMdiSubWindow* sb = Activate(b);
    // Both windows start on exactly the same rectangle, so any difference afterwards comes from
    // the command alone.
    sa->setGeometry(0, 0, 100, 80);
    sb->setGeometry(0, 0, 100, 80);
    // Tiling must give the two windows separate, non-overlapping places. Cascading afterwards
    // makes them overlap again, but each at its own corner.
    ExecuteCommand(host, KindOf("SWT"), 0);
    EXPECT_NE(sa->geometry().topLeft(), sb->geometry().topLeft());
    EXPECT_FALSE(sa->geometry().intersects(sb->geometry()));
    ExecuteCommand(host, KindOf("SWC"), 0);
    EXPECT_TRUE(sa->geometry().intersects(sb->geometry()));
    EXPECT_NE(sa->geometry().topLeft(), sb->geometry().topLeft());
}

// Every arrangement of the Window menu leaves the window that was active the
// active one, with the keys where they went in it (a list's edit, a viewer's
// page), not on a sub-window's frame where Escape reaches nobody; also when
// the windows were maximised, which each arrangement restores first.
TEST_F(Commands, AfterEveryArrangementTheActiveWindowHasTheKeys)
{
    // QApplication reports a focus widget only inside the active top-level window, so the host is
    // made active before any focus checks.
    host->activateWindow();
    QApplication::setActiveWindow(host);
    // Five arrangement commands run twice each, maximised and normal, which makes ten rounds.
    // Every round uses three fresh windows.
    for (const char* command : {"SWC", "SWT", "SWX", "SWY", "SWZ"}) {
        for (const bool maximised : {true, false}) {
            SCOPED_TRACE(std::string(command) + (maximised ? " maximised" : " normal"));
            std::vector<QWidget*> keys;
            std::vector<dftest::ProbeWindow*> windows;
            for (const char* name : {"list", "viewer", "other"}) {
                auto* w = new dftest::ProbeWindow(KindOf("DNA"), name);
                // Each window gets a line edit as the widget that holds its keys. It is a child of
                // the window, so it is deleted with the window.
                keys.push_back(new QLineEdit(w));
                Activate(w);
                // Focus is given after activation, so each window's last focused widget is its own
                // line edit.
                keys.back()->setFocus();
                if (maximised)
                    w->SubWindow()->showMaximized();
                windows.push_back(w);
            }
            // The viewer in the middle is the active one.
            host->area->setActiveSubWindow(windows[1]->SubWindow());
            // The middle window is made active and its edit focused. The ASSERT confirms this
            // starting point before the command, so a failure afterwards is the command's doing.
            keys[1]->setFocus();
            dftest::Settle();
            ASSERT_EQ(QApplication::focusWidget(), keys[1]);

            ExecuteCommand(host, KindOf(command), 0);
            dftest::Settle();
            EXPECT_EQ(ActiveDataForm(), windows[1]);
            EXPECT_EQ(QApplication::focusWidget(), keys[1]) << "the keys are with the active window";
            // Deleting the windows and settling leaves the area empty, so the next round starts
            // from nothing.
            for (dftest::ProbeWindow* w : windows)
                delete w;
            dftest::Settle();
        }
    }
}

TEST_F(Commands, TheCascadeShowsEveryWindowAtTheSizeItOpenedWith)
{
    // The sizes below are bounded by the viewport of the MDI area, not by the host window.
    const QSize client = host->area->viewport()->size();
    // Bottom to top; the huge one is larger than the data area.
    const struct {
        const char* name;
        QSize design;
    } opened[] = {{"huge", QSize(5000, 4000)}, {"small", QSize(300, 200)}, {"wide", QSize(600, 250)}};
    std::vector<dftest::ProbeWindow*> windows;
    for (const auto& o : opened) {
        auto* w = new dftest::ProbeWindow(KindOf("DNA"), o.name);
        // The design size is set before the window is placed, so it is the size the window opens
        // with.
        w->resize(o.design);
        w->Master = host;
        // The window is placed through its own call with mode 1 instead of Activate, so that the
        // opening size recorded is the design size.
        w->UmistiFormularInMode(1);
        host->area->setActiveSubWindow(w->SubWindow());
        windows.push_back(w);
    }
    dftest::Settle();
    // What the user did meanwhile: one window made small, the top one
    // maximised.
    windows[1]->SubWindow()->setGeometry(400, 300, 120, 90);
    // Maximising the top window checks that the cascade restores a maximised window before placing
    // it.
    windows[2]->SubWindow()->showMaximized();
    dftest::Settle();

    ExecuteCommand(host, KindOf("SWC"), 0);
    dftest::Settle();
    // The stacking order runs from bottom to top, so stacked[i] is expected to be the window
    // opened as opened[i].
    const QList<QMdiSubWindow*> stacked = host->area->subWindowList(QMdiArea::StackingOrder);
    ASSERT_EQ(stacked.size(), 3);
    // The bottom window sits at (0,0), so the top of the second one gives the per-window offset.
    // Window i must then sit at (step*i, step*i).
    const int step = stacked[1]->geometry().top();
    EXPECT_GE(step, 8) << "a title bar further down each";
    for (int i = 0; i < stacked.size(); ++i) {
        QMdiSubWindow* sub = stacked[i];
        SCOPED_TRACE(sub->windowTitle().toStdString());
        const QPoint at(step * i, step * i);
        EXPECT_FALSE(sub->isMaximized());
        EXPECT_EQ(sub->geometry().topLeft(), at);
        // A sub-window's size is its content size plus its frame margins, bounded by the room left
        // from its corner. For example, "small" at i = 1 keeps 300x200 plus margins unless the
        // viewport minus (step, step) is smaller. "huge" at i = 0 is cut to the whole viewport.
        const QSize opening = opened[i].design.grownBy(sub->contentsMargins());
        EXPECT_EQ(sub->size(), opening.boundedTo(client - QSize(at.x(), at.y())))
            << "the size it opened with";
    }
    EXPECT_EQ(stacked[0]->size(), client) << "the huge one fills the data area";
    // The window the user shrank to 120x90 gets its opening size back.
    EXPECT_EQ(stacked[1]->size(), QSize(300, 200).grownBy(stacked[1]->contentsMargins()))
        << "not shrunk to a title bar";
}

TEST_F(Commands, OutputCommandsSkipAMissingOrEmptyWindow)
{
    dftest::ScopedPrintJob<RecordingPrintJob> job;
    // Every handler is turned into a recorder here; the frame's own handlers are then put back
    // only for the output commands below.
    RecordEveryHandler();
    // Recorders replaced the frame's own: put them back for the output rows.
    SetCommandHandlers({});
    RegisterFrameCommands();
    // Every file dialog is counted and answers an empty name. A count of 0 at the end shows that
    // neither export reached its dialog.
    int dialogs = 0;
    CommandServices s;
    s.fileDialog = [&](const FileDialogRequest&) {
        ++dialogs;
        return std::string();
    };
    // From here on, commands reach the counting dialog through the command services.
    SetCommandServices(std::move(s));
    // No data window at all.
    for (const char* code : {"sPW", "sBC", "sBF", "sBX"})
        ExecuteCommand(host, KindOf(code), 0);
    // An empty one.
    auto* w = new FullWindow(KindOf("DNA"));
    w->empty = true;
    Activate(w);
    for (const char* code : {"sPW", "sBC", "sBF", "sBX"})
        ExecuteCommand(host, KindOf(code), 0);
    // None of the four commands may ask for a file, copy, start a print job or show a message box,
    // whether there is no window or an empty one.
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(w->copies, 0);
    EXPECT_EQ(job->JobsBegun(), 0);
    EXPECT_TRUE(BoxTexts().empty());
    // With data the copy runs.
    w->empty = false;
    // Once the window has data, the same copy command reaches it, which shows that the skip above
    // came from the empty check.
    ExecuteCommand(host, KindOf("sBC"), 0);
    EXPECT_EQ(w->copies, 1);
}

// The format follows the extension of the chosen name, without regard to case. "a.TXT" gives Text,
// "b.csv" gives Csv, and both "c.rtf" and "d.doc" give Rtf.
TEST_F(Commands, ExportToAFilePicksTheFormatByTheChosenNameAndReportsAFailedWrite)
{
    auto* w = new FullWindow(KindOf("DNA"));
    w->Title = Kam("Léky");
    Activate(w);
    std::string answer;
    std::vector<FileDialogRequest> asked;
    CommandServices s;
    // Every request is kept so the test can inspect the dialog's mode, default suffix and filter.
    // The dialog answers whatever the test put in answer.
    s.fileDialog = [&](const FileDialogRequest& r) {
        asked.push_back(r);
        return answer;
    };
    SetCommandServices(std::move(s));
    struct Case {
        const char* name;
        uint16_t format;
    };
    const Case cases[] = {{"a.TXT", ExportFormatCode::Text},
                          {"b.csv", ExportFormatCode::Csv},
                          {"c.rtf", ExportFormatCode::Rtf},
                          {"d.doc", ExportFormatCode::Rtf}};
    for (const Case& c : cases) {
        answer = Folder() + c.name;
        ExecuteCommand(host, KindOf("sBF"), 0);
        ASSERT_FALSE(w->exportFormats.empty());
        EXPECT_EQ(w->exportFormats.back(), c.format) << c.name;
        std::string bytes;
        // A return value of 0 means the file was read. It must hold the marker that Exportuj wrote
        // after the base export.
        ASSERT_EQ(ReadWholeFile(answer, bytes), 0) << c.name;
        EXPECT_NE(bytes.find("BODY"), std::string::npos);
    }
    ASSERT_FALSE(asked.empty());
    // For a data list, the dialog is a save dialog proposing "rtf", with CSV among its filters.
    EXPECT_TRUE(asked[0].save);
    EXPECT_EQ(asked[0].defaultSuffix, "rtf");
    EXPECT_NE(asked[0].filter.find("*.csv"), std::string::npos);

    // A record viewer offers its own formats.
    auto* v = new FakeViewer;
    Activate(v);
    answer.clear();
    ExecuteCommand(host, KindOf("sBF"), 0);
    EXPECT_EQ(asked.back().filter.find("*.csv"), std::string::npos);
    EXPECT_TRUE(v->exportFormats.empty()); // cancelled

    // A write into a folder that is not there: the base's error.
    Activate(w);
    // Collects the error texts reported while the recorder is in scope, so the failed write can be
    // counted.
    ScopedErrorRecorder errors;
    // A plain file named "afile" means "afile/x.txt" cannot be created, because its folder is a
    // file.
    WriteFileAtomic(Folder() + "afile", "x");
    answer = Folder() + "afile/x.txt"; // a file where the folder should be
    ExecuteCommand(host, KindOf("sBF"), 0);
    ASSERT_EQ(errors.Texts().size(), 1u);
    // An rfind starting at position 0 matches only at the start, so this checks that the single
    // error begins with the FileSave text of the "Chyby" section.
    EXPECT_EQ(errors.Texts()[0].rfind(LookupText(UiTexts, "Chyby", "FileSave"), 0), 0u) << errors.Texts()[0];
}

// The file dialog runs a loop of its own, and the window may be closed under
// it (another window's request): nothing is exported then.
TEST_F(Commands, AWindowClosedWhileItsExportDialogIsOpenIsNotExported)
{
    auto* w = new FullWindow(KindOf("DNA"));
    Activate(w);
    // The reference turns false once the window is gone, which is how the test sees that the close
    // inside the dialog really took effect.
    const DataFormRef window(w);
    const std::string path = Folder() + "gone.rtf";
    CommandServices s;
    // The dialog closes the window and settles the loop before it answers a valid path. The export
    // must then notice that the window is gone and write nothing to that path.
    s.fileDialog = [&](const FileDialogRequest&) {
        w->CloseWindow();
        dftest::Settle();
        return path;
    };
    SetCommandServices(std::move(s));
    ExecuteCommand(host, KindOf("sBF"), 0);
    EXPECT_FALSE(window) << "the window did not close";
    EXPECT_FALSE(FileExists(path));
}

// Each case gives the viewer's file name and text kind, the name expected on the clipboard and the
// name whose extension picks the program. R and r give .kox, S .spx, L .lex, e .ang and X .dat.
// For "CH0000009" the handed extension gains a trailing 9, which is looked up in a separate table.
TEST_F(Commands, TheExternalProgramGetsTheDocumentNameByTextKind)
{
    struct Case {
        std::string file;
        char kind;
        const char* clipboard;
        const char* handed;
    };
    const Case cases[] = {
        {"AB1234567", 'R', "AB1234567.kox", "AB1234567.kox"},
        {"AB1234567", 'r', "AB1234567.kox", "AB1234567.kox"},
        {"AB1234567", 'S', "AB1234567.spx", "AB1234567.spx"},
        {"AB1234567", 'L', "AB1234567.lex", "AB1234567.lex"},
        {"AB1234567", 'e', "AB1234567.ang", "AB1234567.ang"},
        {"AB1234567", 'X', "AB1234567.dat", "AB1234567.dat"},
        {"123456780", 'X', "123456780.dat", "123456780.dat"},
        {"CH0000009", 'X', "CH0000009.kox", "CH0000009.kox9"},
        {"CH0000009", 'S', "CH0000009.spx", "CH0000009.spx9"},
        {std::string(90, 'A'), 'S', nullptr, nullptr},
    };
    // The document folder holds the files; every extension has its program.
    QDir().mkpath(QString::fromStdString(Folder() + "docs/C"));
    for (const char* f : {"AB1234567.kox", "AB1234567.spx", "AB1234567.lex", "AB1234567.ang", "AB1234567.dat",
                          "123456780.dat"})
        WriteFileAtomic(Folder() + "docs/" + f, "x");
    // Only the .kox file of "CH0000009" exists, in the subfolder C. The .spx9 case therefore finds
    // no file to pass.
    WriteFileAtomic(Folder() + "docs/C/CH0000009.kox", "x");
    Config().Update([this](ConfigValues& v) {
        // Each entry is separated by "|" and maps an extension to a folder and a program. The
        // table for the "9" extensions is written in upper case, while the handed names are lower
        // case. A quoted program path with a space must come through as one target.
        v.chirItems = "|.KOX9=" + Folder() + "docs /usr/bin/viewer9 /a";
        v.jipkaItems = "|kox=" + Folder() + "docs /usr/bin/viewer|spx=" + Folder() +
                       "docs /usr/bin/spxview|.spx9=" + Folder() +
                       "docs \"/opt/my viewer/run\"|lex=" + Folder() + "docs lexview|ang=" + Folder() +
                       "docs angview|dat=" + Folder() + "docs datview";
    });
    auto* v = new FakeViewer;
    Activate(v);
    for (const Case& c : cases) {
        v->fileName = c.file;
        v->kind = c.kind;
        const size_t before = shell.Calls().size();
        ExecuteCommand(host, KindOf("sBX"), 0);
        if (c.clipboard == nullptr) {
            // Cut at 85 characters.
            EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), std::string(85, 'A') + ".spx");
            continue;
        }
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.clipboard);
        ASSERT_EQ(shell.Calls().size(), before + 1) << c.handed;
        const RecordingShell::Call call = shell.Calls().back();
        EXPECT_FALSE(call.url);
        const std::string handed = c.handed;
        // The extension runs from the first dot, so "CH0000009.kox9" gives ".kox9" and
        // "AB1234567.spx" gives ".spx".
        const std::string ext = handed.substr(handed.find('.'));
        if (ext == ".kox9") {
            EXPECT_EQ(call.target.toStdString(), "/usr/bin/viewer9");
            ASSERT_EQ(call.arguments.size(), 1);
            // The document is found in the C subfolder of the configured folder and passed as the
            // only argument.
            EXPECT_EQ(call.arguments[0].toStdString(), Folder() + "docs/C/CH0000009.kox");
        } else if (ext == ".spx9") {
            EXPECT_EQ(call.target.toStdString(), "/opt/my viewer/run");
            EXPECT_TRUE(call.arguments.isEmpty()); // no such file: the program alone
        } else {
            ASSERT_EQ(call.arguments.size(), 1) << handed << " " << call.target.toStdString();
            // For the other cases the single argument is the configured "docs" folder joined with
            // the clipboard name.
            EXPECT_EQ(call.arguments[0].toStdString(), Folder() + "docs/" + c.clipboard);
        }
    }
    // An extension without an entry starts nothing.
    Config().Update([](ConfigValues& v) {
        v.chirItems.clear();
        v.jipkaItems.clear();
    });
    // With both tables empty no extension has an entry, so no shell call may follow.
    v->fileName = "AB1234567";
    v->kind = 'R';
    const size_t before = shell.Calls().size();
    ExecuteCommand(host, KindOf("sBX"), 0);
    EXPECT_EQ(shell.Calls().size(), before);
}

TEST_F(Commands, TheDataSetSwitchClosesTheWindowsLastToFirstAndRebuildsMenuAndToolbar)
{
    dftest::ScopedUiTexts menuTexts{dftest::ProgramTable("ces")};
    FillMainMenu(host, DataSetCode::Drugs);
    // The toolbar selection lists command codes between dashes; laying it out for Drugs gives the
    // starting toolbar that the switch must rebuild.
    Config().Update([](ConfigValues& v) { v.ToolbarSelection = "-sOM-sOF-sOT-DNA-PNA-TNA-sPW-"; });
    LayoutSpeedButtons(host->toolBar, DataSetCode::Drugs);
    host->activateWindow();
    QApplication::setActiveWindow(host);
    std::vector<std::string> closed;
    std::vector<dftest::ProbeWindow*> windows;
    for (const char* name : {"first", "second", "third"}) {
        // Adding the index gives each window its own kind. The destroy hook logs names in the
        // order the windows actually go, which is the order compared below.
        auto* w = new dftest::ProbeWindow(KindOf("DNA") + static_cast<uint16_t>(windows.size()), name);
        w->onDestroyed = [&closed, name] { closed.push_back(name); };
        Activate(w);
        windows.push_back(w);
    }
    ASSERT_EQ(OpenDataWindows.Count, 3);
    std::vector<int> droppedDown;
    SetDropDownMenuHook([&](int tag) { droppedDown.push_back(tag); });
    // A table the drug lists opened, held open with the data set.
    const std::string savedDir = DataDir();
    // A table opened on the demo data stays held by the data set after the local TDbTable goes out
    // of scope. The switch must release it, which the check against 0 shows.
    SetDataDir(QEVW_DEMO_DATA_DIR);
    {
        TDbTable t;
        OpenTable(t, "kl", "klnaz", 0);
        ASSERT_EQ(DbStatus, 0);
    }
    ASSERT_GT(DataSetTablesHeld(), 0u);

    ExecuteCommand(host, KindOf("sOT"), 0);
    dftest::Settle();
    // Windows close last to first: the one opened last goes first.
    EXPECT_EQ(closed, (std::vector<std::string>{"third", "second", "first"}));
    EXPECT_EQ(OpenDataWindows.Count, 0);
    EXPECT_EQ(DataSetTablesHeld(), 0u);
    // The data folder is restored only after the held tables have been checked.
    SetDataDir(savedDir);
    EXPECT_EQ(CurrentDataSet(), DataSetCode::Devices);
    EXPECT_TRUE(host->isVisible());
    // The device lists' menu shows, the drug lists' menu is gone.
    QAction* devices = TopLevelItem(3);
    ASSERT_NE(devices, nullptr);
    EXPECT_TRUE(devices->isVisible());
    EXPECT_FALSE(TopLevelItem(2)->isVisible());
    EXPECT_TRUE(MenuItemNamed("TTNA")->isVisible());
    EXPECT_FALSE(MenuItemNamed("MDNA")->isVisible());
    // The toolbar of the devices: back to drugs and goods, the device list.
    EXPECT_FALSE(SpeedButtonNamed(host->toolBar, "LekySB")->isHidden());
    EXPECT_FALSE(SpeedButtonNamed(host->toolBar, "PfaSB")->isHidden());
    // After the switch the toolbar offers the way back to drugs and goods and the device name
    // list, and hides the drug and device buttons that do not apply.
    EXPECT_TRUE(SpeedButtonNamed(host->toolBar, "PztSB")->isHidden());
    EXPECT_FALSE(SpeedButtonNamed(host->toolBar, "PztNazSB")->isHidden());
    EXPECT_TRUE(SpeedButtonNamed(host->toolBar, "LekNazSB")->isHidden());

    ExecuteCommand(host, KindOf("sOM"), 0);
    EXPECT_EQ(CurrentDataSet(), DataSetCode::Drugs);
    EXPECT_TRUE(TopLevelItem(2)->isVisible());
    EXPECT_FALSE(SpeedButtonNamed(host->toolBar, "LekNazSB")->isHidden());
    // The data set is put back to Drugs so that later tests start from the drug lists.
    SetCurrentDataSet(DataSetCode::Drugs);
}

// A window that refuses to close (a note with changes, its question answered
// Cancel) stops the switch: the data set, its menu and toolbar, and the
// windows opened before it stay.
TEST_F(Commands, AWindowThatRefusesToCloseStopsTheDataSetSwitch)
{
    dftest::ScopedUiTexts menuTexts{dftest::ProgramTable("ces")};
    SetCurrentDataSet(DataSetCode::Drugs);
    FillMainMenu(host, DataSetCode::Drugs);
    Config().Update([](ConfigValues& v) { v.ToolbarSelection = "-sOM-sOF-sOT-DNA-PNA-TNA-"; });
    LayoutSpeedButtons(host->toolBar, DataSetCode::Drugs);
    auto* list = new dftest::ProbeWindow(KindOf("DNA"), "list");
    Activate(list);
    bool keep = true;
    auto* editor = new dftest::ProbeWindow(KindOf("dNO"), "note");
    // The note refuses to close while keep is true. Because closing runs last to first, it is
    // asked before the list, so the list must not even begin closing.
    editor->mayClose = [&keep] { return !keep; };
    Activate(editor);

    ExecuteCommand(host, KindOf("sOT"), 0);
    dftest::Settle();
    EXPECT_EQ(CurrentDataSet(), DataSetCode::Drugs);
    // Closing() stays false for both windows, which shows that the list was never asked to close
    // once the note refused.
    EXPECT_FALSE(list->Closing());
    EXPECT_FALSE(editor->Closing());
    EXPECT_EQ(OpenDataWindows.Count, 2);
    EXPECT_TRUE(TopLevelItem(2)->isVisible()) << "the drugs' menu stays";
    EXPECT_FALSE(SpeedButtonNamed(host->toolBar, "LekNazSB")->isHidden());

    keep = false;
    // With the refusal lifted, the same command completes: both windows close and the devices'
    // menu shows.
    ExecuteCommand(host, KindOf("sOT"), 0);
    dftest::Settle();
    EXPECT_EQ(CurrentDataSet(), DataSetCode::Devices);
    EXPECT_EQ(OpenDataWindows.Count, 0);
    EXPECT_TRUE(TopLevelItem(3)->isVisible()) << "the devices' menu";
    SetCurrentDataSet(DataSetCode::Drugs);
}

TEST_F(Commands, HelpOnTheActiveWindowUsesItsKeywordElseTheContents)
{
    // The help topic is the argument that follows "/q=help". The lambda gives an empty string when
    // there was no call, no such argument, or nothing after it.
    auto topicOfLastCall = [this]() -> std::string {
        if (shell.Calls().empty())
            return {};
        const QStringList args = shell.Calls().back().arguments;
        const qsizetype q = args.indexOf(QStringLiteral("/q=help"));
        return q >= 0 && q + 1 < args.size() ? args[q + 1].toStdString() : std::string();
    };
    ExecuteCommand(host, KindOf("SHA"), 0);
    // With no data window open, help falls back to the contents topic.
    EXPECT_EQ(topicOfLastCall(), "Obsah_");
    auto* w = new dftest::ProbeWindow(KindOf("rHA"));
    // The window's "helpKeyword" property chooses the topic once that window is active.
    w->setProperty("helpKeyword", QStringLiteral("HisCen"));
    Activate(w);
    ExecuteCommand(host, KindOf("SHA"), 0);
    EXPECT_EQ(topicOfLastCall(), "HisCen");
}

} // namespace

namespace {

TEST_F(Commands, ASignListSourceMustLieInTheNotesFolder)
{
    const std::string notes = Folder() + "notes/";
    QDir().mkpath(QString::fromStdString(notes));
    WriteFileAtomic(notes + "Moje.TXT", "0000129\r\n");
    // The SGN file beside the chosen TXT source is four zero bytes.
    WriteFileAtomic(notes + "Moje.SGN", std::string(4, '\0'));
    Config().Update([&](ConfigValues& v) {
        v.NotesFolder = notes;
        v.SignListName.clear();
    });
    FillMainMenu(host, DataSetCode::Drugs);
    std::string answer;
    int rebuilt = 0;
    std::vector<FileDialogRequest> asked;
    CommandServices s;
    // Every open request is kept for inspection and answered with the current value of answer;
    // rebuildSignList counts the rebuilds.
    s.fileDialog = [&](const FileDialogRequest& r) {
        asked.push_back(r);
        return answer;
    };
    s.rebuildSignList = [&] { ++rebuilt; };
    SetCommandServices(std::move(s));

    // Elsewhere: refused, naming the notes folder; nothing kept.
    answer = Folder() + "Jiny.txt";
    ExecuteCommand(host, KindOf("SUU"), 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked[0].save);
    // The open dialog starts in the notes folder. A file chosen elsewhere is refused with a box
    // naming that folder, and nothing is rebuilt or stored.
    EXPECT_EQ(asked[0].folder, notes);
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_NE(BoxTexts().back().find(notes), std::string::npos) << BoxTexts().back();
    EXPECT_EQ(rebuilt, 0);
    EXPECT_TRUE(Config().Read([](const ConfigValues& v) { return v.SignListName; }).empty());

    // In the notes folder: the name without extension, rebuilt, counted, and
    // listed once in the sign-list menu, checked.
    answer = notes + "Moje.TXT";
    ExecuteCommand(host, KindOf("SUU"), 0);
    // Only the base name is stored. "Moje.TXT" becomes "Moje", which then shows once, checked, in
    // the sign-list menu.
    EXPECT_EQ(Config().Read([](const ConfigValues& v) { return v.SignListName; }), "Moje");
    EXPECT_EQ(rebuilt, 1);
    EXPECT_TRUE(Counted("oOE"));
    int shown = 0;
    for (QAction* a : SignListMenu()->actions())
        if (a->text() == QStringLiteral("Moje")) {
            ++shown;
            EXPECT_TRUE(a->isChecked());
        }
    EXPECT_EQ(shown, 1);
    // The source of the chosen list is proposed next time.
    answer.clear();
    ExecuteCommand(host, KindOf("SUU"), 0);
    // Cancelling the third dialog still records the request, whose proposed file is the source
    // chosen before.
    EXPECT_EQ(asked.back().proposed, notes + "Moje.TXT");
}

// The lists open show the new marks at once: after another sign-list source
// the drug lists are placed again (as after a choice in the sign-list menu),
// after a notes import every list refills in place; each after the new marks
// were loaded.  A source refused leaves them alone.
TEST_F(Commands, ANewSignListSourceOrANotesImportRefreshesTheOpenLists)
{
    const std::string notes = Folder() + "notes/";
    QDir().mkpath(QString::fromStdString(notes));
    WriteFileAtomic(notes + "Moje.TXT", "0000129\r\n");
    Config().Update([&](ConfigValues& v) { v.NotesFolder = notes; });
    FillMainMenu(host, DataSetCode::Drugs);
    std::vector<std::string> calls;
    std::string answer;
    CommandServices s;
    s.fileDialog = [&](const FileDialogRequest&) { return answer; };
    // Every service appends its name, so the test compares the exact order of the calls, not just
    // which ones happened.
    s.rebuildSignList = [&] { calls.push_back("rebuild"); };
    s.importNotes = [&] { calls.push_back("import"); };
    s.repositionDrugLists = [&] { calls.push_back("reposition"); };
    SetCommandServices(std::move(s));
    // Setting an empty set returns the previous entry points. Only refreshListMarks is replaced
    // before they are set again, so the other entry points stay as they were.
    MainEntryPoints entries = SetMainEntryPoints({});
    entries.refreshListMarks = [&] { calls.push_back("refresh marks"); };
    SetMainEntryPoints(std::move(entries));
    struct Case {
        const char* command;
        std::string chosen;
        std::vector<std::string> expected;
    };
    // An accepted source rebuilds the marks, then places the drug lists again. A source outside
    // the notes folder calls nothing. A notes import loads the marks, then refreshes them in the
    // open lists.
    const Case cases[] = {
        {"SUU", notes + "Moje.TXT", {"rebuild", "reposition"}},
        {"SUU", Folder() + "Moje.TXT", {}},
        {"SUN", "", {"import", "refresh marks"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.chosen);
        calls.clear();
        answer = c.chosen;
        ExecuteCommand(host, KindOf(c.command), 0);
        EXPECT_EQ(calls, c.expected);
    }
}

// The notes folder as QEVNOTES may write it: the file dialog answers the
// folder's plain path, and it is the same folder all the same.  A folder
// beside it is not.
TEST_F(Commands, ASignListSourceInTheNotesFolderIsTakenHoweverTheFolderIsWritten)
{
    const std::string notes = Folder() + "notes/";
    QDir().mkpath(QString::fromStdString(notes));
    QDir().mkpath(QString::fromStdString(Folder() + "other"));
    // "link" is a symbolic link to the notes folder, so paths through it name the same folder in a
    // different spelling.
    ASSERT_TRUE(
        QFile::link(QString::fromStdString(Folder() + "notes"), QString::fromStdString(Folder() + "link")));
    WriteFileAtomic(notes + "Moje.TXT", "0000129\r\n");
    WriteFileAtomic(Folder() + "other/Moje.TXT", "0000129\r\n");
    FillMainMenu(host, DataSetCode::Drugs);
    std::string answer;
    CommandServices s;
    s.fileDialog = [&](const FileDialogRequest&) { return answer; };
    s.rebuildSignList = [] {};
    SetCommandServices(std::move(s));
    struct Case {
        std::string folder; // as the settings hold it
        std::string chosen; // as the dialog answers it
        bool taken;
    };
    // The settings and the dialog may spell the same folder differently: a doubled slash, "./",
    // "other/..", or the link, on either side. All of these are accepted. A path that leaves
    // through ".." into "other" is refused, whichever side it is on.
    const Case cases[] = {
        {Folder() + "/notes/", notes + "Moje.TXT", true},
        {Folder() + "./notes/", notes + "Moje.TXT", true},
        {Folder() + "other/../notes/", notes + "Moje.TXT", true},
        {Folder() + "link/", notes + "Moje.TXT", true},
        {notes, Folder() + "link/Moje.TXT", true},
        {notes, Folder() + "notes/../other/Moje.TXT", false},
        {Folder() + "link/../other/", notes + "Moje.TXT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " / " + c.chosen);
        Config().Update([&](ConfigValues& v) {
            v.NotesFolder = c.folder;
            v.SignListName.clear();
        });
        const size_t boxes = BoxTexts().size();
        answer = c.chosen;
        ExecuteCommand(host, KindOf("SUU"), 0);
        EXPECT_EQ(Config().Read([](const ConfigValues& v) { return v.SignListName; }), c.taken ? "Moje" : "");
        // A refusal shows exactly one box; an accepted source shows none.
        EXPECT_EQ(BoxTexts().size(), boxes + (c.taken ? 0 : 1)) << "refused with the notes folder's box";
    }
}

} // namespace
