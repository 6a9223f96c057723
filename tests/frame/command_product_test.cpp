// What the commands open for a product: record viewers through the viewers'
// factory, the PDF documents, the web page.

#include "tests/frame/command_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string_view>
#include <sys/stat.h>

#include "datastore/db_table.h"
#include "frame/commands/dispatcher.h"
#include "frame/commands/document_kinds.h"
#include "frame/commands/kind_code.h"
#include "frame/commands/product_commands.h"
#include "frame/commands/viewer_windows.h"
#include "platform/fs.h"
#include "platform/gui/shell.h"

namespace {

using cmdtest::CommandFixture;
using cmdtest::Kam;

// A viewer that records how the command set it up.
class RecordingViewer : public dftest::ProbeWindow, public RecordViewerWindow {
public:
    // The kind given here is 0; the command sets the viewer's Kind itself, as RecordViewersByCode
    // checks against the command's kind.
    RecordingViewer() : ProbeWindow(0, "viewer") {}
    TDataForm& Form() override { return *this; }
    // Keeps the document letter and the extra number the command passed, so a test can compare
    // them with the kind it ran.
    void SetDocument(char l, uint16_t e) override
    {
        letter = l;
        extra = e;
    }
    void SetSearchWords(const std::array<std::string, 5>& w) override { words = w; }
    void SetupViewer(const std::string& key) override { titleKey = key; }
    void SetSlaveButton(bool on) override { slave = on; }
    std::string DocumentFileName() const override { return {}; }
    char TextKindLetter() const override { return 'R'; }
    // Each field keeps its zero, empty or false start until the command calls the matching setter,
    // so a missing call shows up as that start value.
    char letter = 0;
    uint16_t extra = 0;
    std::array<std::string, 5> words;
    std::string titleKey;
    bool slave = false;
};

// The notes viewer as the command sets it up.
class RecordingNotes : public dftest::ProbeWindow, public NotesViewerWindow {
public:
    // The notes viewer records nothing; tests only count these windows through the fixture's notes
    // list and use their sub-windows.
    RecordingNotes() : ProbeWindow(0, "notes") {}
    TDataForm& Form() override { return *this; }
    void SetDocumentLetter(char) override {}
    void SetTitle(const std::string&) override {}
    void SetSlaveButton(bool) override {}
};

class CommandProducts : public CommandFixture {
protected:
    // The data directory is pointed at a fresh temporary folder so that file checks see only what
    // Touch creates; TearDown puts the old directory back.
    void SetUp() override
    {
        CommandFixture::SetUp();
        // If the temporary folder could not be made, the test stops here rather than writing into
        // the real data directory.
        ASSERT_TRUE(data.isValid());
        savedDataDir_ = DataDir();
        SetDataDir(data.path().toStdString() + "/");
        ViewerServices v;
        // Each factory call adds the new window to viewers or notes, so a test can count exactly
        // how many windows a command opened and inspect them.
        v.makeRecordViewer = [this]() -> RecordViewerWindow* {
            auto* w = new RecordingViewer;
            viewers.push_back(w);
            return w;
        };
        v.makeNotesViewer = [this]() -> NotesViewerWindow* {
            auto* w = new RecordingNotes;
            notes.push_back(w);
            return w;
        };
        SetViewerServices(std::move(v));
    }
    void TearDown() override
    {
        SetDataDir(savedDataDir_);
        CommandFixture::TearDown();
    }
    // Only the file's presence matters to the commands under test; its content "x" is never read
    // here.
    void Touch(const std::string& name) { WriteFileAtomic(data.path().toStdString() + "/" + name, "x"); }
    // A list standing on a record of the link kind, active under the host.
    dftest::ProbeWindow* Master(LinkKind linkKind, int32_t value)
    {
        // The link the list offers sits in the middle slot; RecordViewersByCode shows the command
        // moving it to the viewer's first slot.
        auto* m = new dftest::ProbeWindow(KindOf("DNA"), "list");
        m->LinkKinds = {LinkKind::None, linkKind, LinkKind::None};
        m->LinkValues = {0, value, 0};
        m->Master = host;
        // The list is made the host's active sub-window and events are settled, because commands
        // such as RWC act on the active window's record.
        host->area->setActiveSubWindow(m->Show());
        dftest::Settle();
        return m;
    }

    QTemporaryDir data;
    std::vector<RecordingViewer*> viewers;
    std::vector<RecordingNotes*> notes;
    // Loads the program's text table, which the tests read through LookupText for section Chyby to
    // get the exact box texts they expect.
    dftest::ScopedUiTexts texts{dftest::ProgramTable("ces")};

private:
    std::string savedDataDir_;
};

TEST_F(CommandProducts, RecordViewersByCode)
{
    // Every file the file-checking kinds look for is created first, so no case stops at a
    // missing-file box.
    for (const char* f : {"kodex.dat", "kodexa.dat", "SPC.DAT", "letak.dat", "pfakodex.dat", "pztmet.dat"})
        Touch(f);
    UpdateServices u;
    // statCount records each key it is given so Counted can confirm the command logged its use;
    // isOnline reports a connection so the web-backed kinds dPI and pPI open too.
    u.statCount = [this](uint16_t key) { counted.push_back(key); };
    u.isOnline = [] { return 1; };
    SetUpdateServices(std::move(u));
    struct Case {
        const char* code;
        char letter;
        LinkKind linkKind;
        const char* title;
    };
    const Case cases[] = {
        {"dAB", 'B', LinkKind::Drug, "Brevir"},   {"dAE", 'E', LinkKind::Drug, "Engest"},
        {"dAK", 'K', LinkKind::Drug, "Clanek"},   {"dIA", 'A', LinkKind::Drug, "intKVO"},
        {"dIS", 'I', LinkKind::Drug, "intSPC"},   {"dLL", 'L', LinkKind::Drug, "Letak"},
        {"dMA", 'M', LinkKind::Drug, "Hlavni"},   {"dPI", 'P', LinkKind::Drug, "Foto"},
        {"dSP", 'S', LinkKind::Drug, "SPC"},      {"dXX", 'X', LinkKind::Drug, "Kontra"},
        {"pAR", 'R', LinkKind::Goods, "Clanek"},  {"pPI", 'Q', LinkKind::Goods, "Foto"},
        {"tMA", '1', LinkKind::Device, "TMetod"}, {"tPR", 'T', LinkKind::Device, "THlav"},
    };
    for (const Case& c : cases) {
        // Both lists are cleared per case, so the size check and Counted see only this command's
        // effects.
        viewers.clear();
        counted.clear();
        dftest::ProbeWindow* m = Master(c.linkKind, 42);
        ExecuteCommand(m, KindOf(c.code), 0);
        ASSERT_EQ(viewers.size(), 1u) << c.code;
        RecordingViewer* v = viewers[0];
        EXPECT_EQ(v->letter, c.letter) << c.code;
        EXPECT_EQ(v->LinkKinds, (std::array<LinkKind, 3>{c.linkKind, LinkKind::None, LinkKind::None}))
            << c.code;
        EXPECT_EQ(v->LinkValues[0], 42);
        EXPECT_EQ(v->Kind, KindOf(c.code));
        EXPECT_EQ(v->Master.get(), m);
        // A viewer opened from a list is dependent and shows the slave button; a viewer opened on
        // the main window's request gets neither, as the maximised-viewer test checks.
        EXPECT_TRUE(v->Dependent);
        EXPECT_TRUE(v->slave);
        EXPECT_EQ(v->titleKey, std::string("Prohlizec.") + c.title);
        // The viewer was loaded exactly once, with the list's value 42.
        EXPECT_EQ(v->received, std::vector<int32_t>{42});
        EXPECT_FALSE(v->windowIcon().isNull()) << c.code;
        EXPECT_TRUE(Counted(c.code)) << c.code;
        // The list is deleted and events settled before the next case, so the next Master list
        // starts as the only list.
        delete m;
        dftest::Settle();
    }
    // No case showed a box, because every file existed and the connection was reported up.
    EXPECT_TRUE(BoxTexts().empty());
}

// A viewer's loading may show a box, whose loop can close the viewer (another
// window's request): the command leaves it alone then.
TEST_F(CommandProducts, AViewerClosedWhileItLoadsIsLeftAlone)
{
    // The load closes the viewer and settles, so the window is freed inside the command; the
    // command must then leave it alone.
    class ClosedWhileLoading : public RecordingViewer {
    public:
        void ResetData(int32_t) override
        {
            CloseWindow();
            dftest::Settle(); // freed now
        }
    };
    // SetViewerServices hands back the services it replaces, so only the record-viewer factory is
    // swapped and the fixture's notes factory stays.
    ViewerServices v = SetViewerServices({});
    int made = 0;
    v.makeRecordViewer = [&made]() -> RecordViewerWindow* {
        ++made;
        return new ClosedWhileLoading;
    };
    SetViewerServices(std::move(v));
    Touch("letak.dat");
    dftest::ProbeWindow* m = Master(LinkKind::Drug, 42);
    ExecuteCommand(m, KindOf("dLL"), 0);
    dftest::Settle();
    EXPECT_EQ(made, 1);
    // Exactly one viewer was made, and none of its kind survives, so the command neither reopened
    // it nor kept it.
    for (TDataForm* f : AllDataForms())
        EXPECT_NE(f->Kind, KindOf("dLL"));
}

TEST_F(CommandProducts, AMissingFileOrConnectionOpensNothing)
{
    // The expected texts come from the loaded table, so the test follows whatever wording that
    // table holds.
    const std::string noData = KamToQString(LookupText(UiTexts, "Chyby", "NoData")).toStdString();
    const std::string noWeb = KamToQString(LookupText(UiTexts, "Chyby", "NoWeb")).toStdString();
    struct Case {
        const char* code;
        LinkKind linkKind;
        std::string box;
    };
    // Nothing is touched in this test, so the file-checked kinds show NoData; the photo kinds dPI
    // and pPI show NoWeb instead.
    const std::vector<Case> cases = {
        {"dAK", LinkKind::Drug, noData}, {"dAE", LinkKind::Drug, noData},  {"dSP", LinkKind::Drug, noData},
        {"dLL", LinkKind::Drug, noData}, {"pAR", LinkKind::Goods, noData}, {"tMA", LinkKind::Device, noData},
        {"dPI", LinkKind::Drug, noWeb},  {"pPI", LinkKind::Goods, noWeb},
    };
    for (const Case& c : cases) {
        const size_t before = BoxTexts().size();
        dftest::ProbeWindow* m = Master(c.linkKind, 7);
        ExecuteCommand(m, KindOf(c.code), 0);
        // Each failing command adds exactly one box.
        ASSERT_EQ(BoxTexts().size(), before + 1) << c.code;
        EXPECT_EQ(BoxTexts().back(), c.box) << c.code;
        delete m;
        dftest::Settle();
    }
    EXPECT_TRUE(viewers.empty());
    // The main record and the device record need no file.
    for (const auto& [code, kind] : {std::pair{"dMA", LinkKind::Drug}, std::pair{"tPR", LinkKind::Device}}) {
        dftest::ProbeWindow* m = Master(kind, 7);
        ExecuteCommand(m, KindOf(code), 0);
        delete m;
        dftest::Settle();
    }
    EXPECT_EQ(viewers.size(), 2u);
}

TEST_F(CommandProducts, TheMainWindowsRequestOpensAMaximisedViewerAndValueZeroOpensNothing)
{
    // The main window carries the record in its first link slot and asks in RequestedPosition
    // mode, with 1 as the third argument.
    host->LinkKinds = {LinkKind::Drug, LinkKind::None, LinkKind::None};
    host->LinkValues = {55, 0, 0};
    host->RequestMode = RequestModeCode::RequestedPosition;
    ExecuteCommand(host, KindOf("dMA"), 1);
    ASSERT_EQ(viewers.size(), 1u);
    RecordingViewer* v = viewers[0];
    EXPECT_EQ(v->LinkValues[0], 55);
    EXPECT_EQ(v->Master.get(), host);
    EXPECT_FALSE(v->Dependent);
    EXPECT_FALSE(v->slave);
    ASSERT_NE(v->SubWindow(), nullptr);
    EXPECT_TRUE(v->SubWindow()->isMaximized());

    // From the main window's request with no position: nothing.
    host->LinkValues = {0, 0, 0};
    ExecuteCommand(host, KindOf("dMA"), 1);
    // A list standing on nothing: nothing.
    dftest::ProbeWindow* m = Master(LinkKind::Drug, 0);
    ExecuteCommand(m, KindOf("dMA"), 0);
    EXPECT_EQ(viewers.size(), 1u);
    // No factory yet: a run-log line.
    SetViewerServices({});
    dftest::ProbeWindow* n = Master(LinkKind::Drug, 9);
    ExecuteCommand(n, KindOf("dMA"), 0);
    EXPECT_NE(RunLogText().find("TProhlizecN: nothing registered"), std::string::npos) << RunLogText();
}

TEST_F(CommandProducts, AViewerOpenBehindItsListComesToTheFrontAsTheActiveWindow)
{
    const struct {
        const char* code;
        bool minimised;
    } cases[] = {{"dNO", false}, {"dNO", true}, {"dMA", false}, {"dMA", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + (c.minimised ? ", minimised" : ""));
        viewers.clear();
        notes.clear();
        dftest::ProbeWindow* list = Master(LinkKind::Drug, 42);
        ExecuteCommand(list, KindOf(c.code), 0);
        ASSERT_EQ(viewers.size() + notes.size(), 1u);
        // Whichever list received the single window is the one to check.
        TDataForm& viewer = notes.empty() ? static_cast<TDataForm&>(*viewers[0]) : *notes[0];
        QMdiSubWindow* sub = viewer.SubWindow();
        ASSERT_NE(sub, nullptr);
        if (c.minimised)
            sub->showMinimized();
        // Activating the list puts the viewer behind it, which the next assertion confirms before
        // the second command.
        host->area->setActiveSubWindow(list->SubWindow());
        dftest::Settle();
        ASSERT_NE(host->area->activeSubWindow(), sub) << "the viewer is behind the list";

        // Running the same command again on the same list must reuse the open viewer: no new
        // window, restored if minimised, active and last in stacking order, which is the top.
        ExecuteCommand(list, KindOf(c.code), 0);
        dftest::Settle();
        EXPECT_EQ(viewers.size() + notes.size(), 1u) << "no second viewer";
        EXPECT_EQ(host->area->activeSubWindow(), sub);
        EXPECT_EQ(host->area->subWindowList(QMdiArea::StackingOrder).last(), sub) << "on top";
        EXPECT_TRUE(sub->isVisible());
        EXPECT_FALSE(sub->isMinimized());
        delete list;
        dftest::Settle();
    }
}

TEST_F(CommandProducts, TheViewerTakesTheListsSearchWordsForDisplay)
{
    CommandServices s;
    s.searchWordsOf = [](TDataForm*) {
        // Two of the five words are empty. The viewer gets the words in a single-byte code page,
        // so they are decoded with Cp1250ToQString before comparing.
        return std::array<std::string, 5>{Kam("léčba"), "", Kam("Žaludek"), "", ""};
    };
    SetCommandServices(std::move(s));
    dftest::ProbeWindow* m = Master(LinkKind::Drug, 3);
    ExecuteCommand(m, KindOf("dMA"), 0);
    ASSERT_EQ(viewers.size(), 1u);
    EXPECT_EQ(Cp1250ToQString(viewers[0]->words[0]), QStringLiteral("léčba"));
    EXPECT_EQ(Cp1250ToQString(viewers[0]->words[2]), QStringLiteral("Žaludek"));
}

TEST_F(CommandProducts, PdfDocumentsOfALetter)
{
    // For rTS only S_alfa.PDF is opened, not s_beta.pdf, while the extension matches in any case,
    // as L_letak.Pdf for rUL shows.
    Touch("s_beta.pdf");
    Touch("S_alfa.PDF");
    Touch("L_letak.Pdf");
    ExecuteCommand(host, KindOf("rTS"), 0);
    ExecuteCommand(host, KindOf("rUL"), 0);
    // No file starts with X, so rTX makes no shell call; it sends one request whose text starts
    // with FileNo and ends with the searched pattern.
    ExecuteCommand(host, KindOf("rTX"), 0);
    const auto calls = shell.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].target.endsWith(QStringLiteral("/S_alfa.PDF"))) << calls[0].target.toStdString();
    EXPECT_TRUE(calls[1].target.endsWith(QStringLiteral("/L_letak.Pdf")));
    ASSERT_EQ(sink.Requests().size(), 1u);
    const QString text = sink.Requests()[0].text;
    EXPECT_TRUE(text.startsWith(KamToQString(LookupText(UiTexts, "Chyby", "FileNo")))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("X*.PDF")));
    // A document nothing opens: the shell's error number.
    shell.SetAnswer(ShellResult::NoAssociation);
    ExecuteCommand(host, KindOf("rTS"), 0);
    ASSERT_EQ(sink.Requests().size(), 2u);
    EXPECT_EQ(sink.Requests()[1].text, QStringLiteral("Unable to start external program: error31"));
}

TEST_F(CommandProducts, TheWebPageOfTheActiveWindowsDrug)
{
    // A drug table of two records whose codes the page names.
    const std::string kl = data.path().toStdString() + "/kl.dat";
    {
        // A small table file with two records of seven-character codes; the list's value 2 selects
        // the second record, whose code the expected page addresses carry.
        std::string file = "D6";
        file += std::string("\x01\x00", 2);
        file += '\x01';
        file += std::string("\xE4\x2D", 2); // "KOD"
        file += '\x06';                     // 7 characters
        file.resize(14, '\0');
        file += "0000129";
        file += "0000152";
        WriteFileAtomic(kl, file);
    }
    dftest::ProbeWindow* m = Master(LinkKind::Drug, 2);
    ExecuteCommand(m, KindOf("RWC"), 0);
    ExecuteCommand(m, KindOf("RWP"), 0);
    const auto calls = shell.Calls();
    ASSERT_EQ(calls.size(), 2u);
    // The page is opened as an address, not as a file; RWP asks for the same page with an extra
    // query part.
    EXPECT_TRUE(calls[0].url);
    EXPECT_EQ(calls[0].target.toStdString(), "https://katalog.kalvo.example/pripravek/?kod=0000152");
    EXPECT_EQ(calls[1].target.toStdString(), "https://katalog.kalvo.example/pripravek/?kod=0000152&s=ceny");
    // No drug offered: nothing.
    dftest::ProbeWindow* other = Master(LinkKind::Goods, 2);
    ExecuteCommand(other, KindOf("RWC"), 0);
    EXPECT_EQ(shell.Calls().size(), 2u);
    // No "WGra.web1": the browser error.
    dftest::ScopedUiTexts bare{
        test_support::CompileTable("[Chyby]\nNoBrowser=Bez prohlížeče\n[WGra]\nweb1=\n")};
    // The Goods list became active when it was made, so the drug list is made active again before
    // RWC.
    host->area->setActiveSubWindow(m->SubWindow());
    ExecuteCommand(m, KindOf("RWC"), 0);
    EXPECT_EQ(shell.Calls().size(), 2u);
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().back(), "Bez prohlížeče");
}

// The real shell with a browser launcher of the test's own: where no browser
// stands behind the launcher it starts but ends at once with an error, and
// that end is the failure to report, as an unopenable document is.
TEST_F(CommandProducts, AWebPageWhoseLauncherFailsShowsTheBrowserError)
{
    // Only the test's own bin folder is on PATH, so the launcher lookup finds nothing but the
    // script each case writes there.
    const std::string bin = data.path().toStdString() + "/bin";
    ASSERT_EQ(MakeFolder(bin, 0755), 0);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const char* oldBrowser = std::getenv("BROWSER");
    const std::string savedBrowser = oldBrowser ? oldBrowser : "";
    ScopedShell real{nullptr};
    struct Case {
        const char* name;
        const char* launcher; // its file in bin
        bool byVariable;      // named by $BROWSER, not found as xdg-open
        const char* body;
        const char* shown; // the box; "" none
    };
    const std::string noBrowser = KamToQString(LookupText(UiTexts, "Chyby", "NoBrowser")).toStdString();
    const Case cases[] = {
        {"xdg-open finds no browser", "xdg-open", false, "exit 3", "31"},
        {"$BROWSER names a failing program", "nobrowser", true, "kill -TERM $$", "31"},
        {"the browser takes the page", "xdg-open", false, "exit 0", ""},
        {"no launcher at all", nullptr, false, "", "31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is rebuilt per case, so the previous launcher and its done marker are gone.
        std::filesystem::remove_all(bin);
        ASSERT_EQ(MakeFolder(bin, 0755), 0);
        const std::string done = bin + "/done";
        if (c.launcher) {
            const std::string path = bin + "/" + c.launcher;
            // The script first creates the done file, so the wait below knows the launcher has
            // run, then runs its case body: exit 3, a signal to itself, exit 0.
            ASSERT_EQ(WriteFileAtomic(path, "#!/bin/sh\n: > '" + done + "'\n" + c.body + "\n"), 0);
            ::chmod(path.c_str(), 0755);
        }
        setenv("PATH", bin.c_str(), 1);
        if (c.byVariable)
            setenv("BROWSER", c.launcher, 1);
        else
            unsetenv("BROWSER");
        const size_t before = BoxTexts().size();
        // Opened through the real shell, whose report of the launcher's end comes later through
        // the event loop.
        OpenProductWebPage("0000152", "");
        // Until the launcher has ended and its end could be reported, within bounds.
        QElapsedTimer t;
        t.start();
        const bool ends = c.launcher != nullptr;
        // With a launcher, the loop waits for its done file. After that it waits until a box
        // appears, or, where none is expected, until 800 ms pass without one. Ten seconds bound
        // the whole wait.
        const auto settled = [&] {
            if (ends && !FileExists(done))
                return false;
            return BoxTexts().size() > before || (!*c.shown && t.elapsed() > 800);
        };
        while (!settled() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const std::vector<std::string> boxes = BoxTexts();
        if (*c.shown) {
            ASSERT_EQ(boxes.size(), before + 1);
            // A failing launcher and a missing one give the same box: the NoBrowser text followed
            // by the number in the case's shown field.
            EXPECT_EQ(boxes.back(), noBrowser + c.shown);
        } else {
            EXPECT_EQ(boxes.size(), before) << boxes.back();
        }
    }
    setenv("PATH", oldPath.c_str(), 1);
    if (oldBrowser)
        setenv("BROWSER", savedBrowser.c_str(), 1);
    else
        unsetenv("BROWSER");
}

} // namespace

// The document kinds and the command table agree: every command the table
// hands to the viewer opener is a kind (else the menu item would open
// nothing), each kind has a letter and a command of its own, and a kind
// whose file the opener checks names it.
TEST(DocumentKinds, EachKindHasItsOwnLetterAndViewerCommand)
{
    std::set<char> letters;
    std::set<std::string_view> commands;
    for (const DocumentKindRow& kind : DocumentKinds()) {
        SCOPED_TRACE(kind.command);
        // insert returns false in second for a value already present, so a letter or command used
        // by two kinds fails here.
        EXPECT_TRUE(letters.insert(kind.letter).second);
        EXPECT_TRUE(commands.insert(kind.command).second);
        // Both lookups must return this same row, by address, not merely an equal one.
        EXPECT_EQ(DocumentKindOfCommand(KindOf(kind.command)), &kind);
        EXPECT_EQ(&DocumentKindOf(kind.letter), &kind);
        if (kind.openerChecksFile) {
            EXPECT_FALSE(kind.documentFile.empty());
        }
    }
    // Every table row whose handler is OpenRecordViewer must name a document kind, or its menu
    // item would open nothing.
    for (const CommandRow& row : CommandTable())
        if (row.handler == "OpenRecordViewer") {
            EXPECT_NE(DocumentKindOfCommand(KindOf(row.pattern)), nullptr) << row.pattern;
        }
    EXPECT_EQ(DocumentKindOfCommand(KindOf("dNO")), nullptr) << "the notes have a viewer of their own";
}
