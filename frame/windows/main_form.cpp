/*
 * Builds and runs the program's main window: fonts, settings and the page surface at creation, the
 * numbered start steps in FormStart, a drawn page fed by timers and input, and the teardown in
 * ShutDown. Pages are made through the registered PageHooks, and a missing hook is logged and
 * replaced by a bare TPraded. The page draws into host_'s back buffer under canvasLock_, and the
 * surface widget only copies that buffer to the screen. Process-wide values such as the data set,
 * data parts, version text and folders live in one static block that getters read. The order is
 * construction, then Start, then the event loop; a Terminate before the loop only records its
 * code.
 */
#include "frame/windows/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cassert>
#include <chrono>

#include "datastore/db_table.h"
#include "datastore/device_mark.h"
#include "datastore/kamenici.h"
#include "datastore/language.h"
#include "datastore/run_log.h"
#include "datastore/service_hooks.h"
#include "datastore/startup_loader.h"
#include "datastore/table_layouts.h"
#include "datastore/text_table.h"
#include "frame/config/config_file.h"
#include "frame/config/placement_scheme.h"
#include "frame/entry_points.h"
#include "frame/hooks.h"
#include "frame/message_box.h"
#include "frame/pages/hint_window.h"
#include "frame/pages/hints.h"
#include "frame/pages/key_map.h"
#include "frame/start/ipc.h"
#include "frame/start/prestart.h"
#include "frame/windows/icon_holder.h"
#include "frame/windows/main_caption.h"
#include "frame/windows/placement.h"
#include "frame/windows/style.h"
#include "platform/cp1250.h"
#include "platform/fs.h"
#include "platform/guarded_value.h"
#include "platform/gui/http_transfer.h"
#include "platform/main_thread_call.h"
#include "platform/message_sink.h"

namespace {

// One table for the whole process, made at first use. SetPageHooks replaces its contents, and
// CurrentHooks returns a PageHooks by value, so each caller works with the hooks as they were when
// it asked.
HookTable<PageHooks>& Hooks()
{
    static HookTable<PageHooks> t;
    return t;
}
PageHooks CurrentHooks()
{
    return Hooks().Get();
}

// The data set and the parts are atomics read without the lock. The three strings share the mutex,
// and each getter below returns a copy taken under it. Until FormStart stores the real values,
// readers see Drugs and DataPart::Always.
struct MainValues {
    std::atomic<DataSetCode> dataSet{DataSetCode::Drugs};
    std::atomic<uint16_t> dataParts{DataPart::Always};
    std::mutex mutex;
    std::string versionText;
    std::string fontFolder;
    std::string appDataFolder;
};
MainValues& Values()
{
    static MainValues v;
    return v;
}

// When set, Terminate calls it instead of QCoreApplication::exit once the event loop runs; an
// empty function means the default exit.
std::function<void(int)>& ExitRoutine()
{
    static std::function<void(int)> r;
    return r;
}

// Only writes to the run log; each caller decides what follows, such as a bare page or no call at
// all.
void MissingHook(const char* name)
{
    AppendRunLog(std::string(name) + ": nothing registered\r\n");
}

// The display text (code page 1250) of a data code page text.
std::string LastFolderName(std::string path)
{
    // Trailing slashes go first: "/opt/app/v123456/" gives "v123456". A path without a slash comes
    // back whole, and a path of slashes only gives an empty string.
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ExistsInFolder(const std::string& folder, const char* name)
{
    return FileExists(ResolveInFolder(folder, name));
}

uint8_t MouseButtonBit(Qt::MouseButton b)
{
    // Any other button gives 0, which the surface handlers take as a sign to drop the event.
    switch (b) {
    case Qt::LeftButton: return InputTracker::Left;
    case Qt::RightButton: return InputTracker::Right;
    case Qt::MiddleButton: return InputTracker::Middle;
    default: return 0;
    }
}

// Mouse input on a page surface's bare background goes to the page.
template <class Base>
class PageInput : public Base {
public:
    // The form is not owned: each surface is created as a child of the form it reports to.
    PageInput(TMainForm* form, QWidget* parent) : Base(parent), form_(form) {}

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        form_->SurfaceMouseDown(e->button(), e->position().toPoint(), e->modifiers());
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        form_->SurfaceMouseUp(e->button(), e->position().toPoint(), e->modifiers());
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        form_->SurfaceMouseMove(e->position().toPoint(), e->modifiers());
    }
    void wheelEvent(QWheelEvent* e) override
    {
        // An ignored wheel event goes on to the parent widget, so only a turn the tracker used
        // stops here.
        if (form_->SurfaceWheel(e->angleDelta().y(), e->modifiers()))
            e->accept();
        else
            e->ignore();
    }

    TMainForm* form_;
};

// The surface of the program types without MDI: one widget showing the page.
// The first local file of dragged data that exists, empty when none.
QString FirstLocalFile(const QMimeData* mime)
{
    // Only local URLs naming an existing regular file count, so a dragged folder or web link is
    // refused; the first one that qualifies wins.
    if (mime == nullptr)
        return {};
    for (const QUrl& u : mime->urls())
        if (u.isLocalFile() && QFileInfo(u.toLocalFile()).isFile())
            return u.toLocalFile();
    return {};
}

class PageSurface : public PageInput<QWidget> {
public:
    PageSurface(TMainForm* form, QWidget* parent) : PageInput<QWidget>(form, parent)
    {
        // The page's buffer covers the whole widget or the form's colour fills the rest, so Qt
        // need not clear it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Move events then arrive with no button pressed, so the page sees the pointer hover.
        setMouseTracking(true);
        // The surface never takes the keyboard focus; keys reach the page through the form's
        // application-wide filter.
        setFocusPolicy(Qt::NoFocus);
        // The duplicity page takes a medication list dropped as a file.
        setAcceptDrops(form->ProgramType == ProgramKind::Duplicity);
    }

protected:
    void paintEvent(QPaintEvent*) override { form_->SurfacePaint(this); }
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        // Accepting only data that hold a usable file makes the cursor show a refusal for anything
        // else.
        if (FirstLocalFile(e->mimeData()).isEmpty())
            e->ignore();
        else
            e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override
    {
        const QString file = FirstLocalFile(e->mimeData());
        if (file.isEmpty())
            return;
        e->acceptProposedAction();
        form_->SurfaceDropFile(file);
    }
    // Every size change goes through FormResize, which resizes the page's buffer.
    void resizeEvent(QResizeEvent*) override { form_->FormResize(); }
};

// The MDI client of the normal type: no scroll bars; its bare background is
// the page.
class PageMdiArea : public PageInput<QMdiArea> {
public:
    PageMdiArea(TMainForm* form, QWidget* parent) : PageInput<QMdiArea>(form, parent)
    {
        // With both bars off, the viewport always has the area's full size, which the page's
        // buffer follows.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A closed window hands the focus back to the one the user came from
        // (a composition's substances back to the composition), not to the
        // first window the area holds.
        setActivationOrder(QMdiArea::ActivationHistoryOrder);
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
        viewport()->setMouseTracking(true);
    }

protected:
    // The area's own painting is replaced: the page's buffer is what shows behind the sub-windows.
    void paintEvent(QPaintEvent*) override { form_->SurfacePaint(viewport()); }
    void resizeEvent(QResizeEvent* e) override
    {
        // The base handling runs first; then the page follows the new viewport size.
        QMdiArea::resizeEvent(e);
        form_->FormResize();
    }
};

// A colour as the canvas takes it (0x00BBGGRR), resolved the way every
// window of the program resolves its colours.
Colour RgbColour(const QColor& c)
{
    // Red goes to the low byte, so (255,0,0) gives 0x0000FF and (0,0,255) gives 0xFF0000. Alpha is
    // dropped.
    return static_cast<Colour>(c.red()) | (static_cast<Colour>(c.green()) << 8) |
           (static_cast<Colour>(c.blue()) << 16);
}

// g_pageKind stores these as int so that it can be atomic. CreatePage writes it and ShowFirstTopic
// and serving read it.
enum class PageKind { None, Installer, Help, Diagnoses, Duplicity, Start };
// The kind of page the window made (for the first topic and served requests).
std::atomic<int> g_pageKind{0};

// The first topic of the help and classification pages: the one the command
// line names, else the contents or the start entry.
void ShowFirstTopic(TPraded* page)
{
    if (page == nullptr)
        return;
    const PageHooks hooks = CurrentHooks();
    // The first positional argument, when given, names the topic or code to open first.
    const std::string first = GetOption("1", ProgramStart().Positionals);
    const auto kind = static_cast<PageKind>(g_pageKind.load());
    // Only the diagnoses and help pages have a first topic. The other kinds keep the page as it
    // was made, and a missing hook is only logged.
    if (kind == PageKind::Diagnoses) {
        if (hooks.goToCode)
            hooks.goToCode(page, first.empty() ? "ZaDTCa" : first);
        else
            MissingHook("GoToCode");
    } else if (kind == PageKind::Help) {
        if (hooks.goToTopic)
            hooks.goToTopic(page, first.empty() ? "Obsah_" : first);
        else
            MissingHook("GoToTopic");
    }
}

// The main caption in the language of the data texts: the data set's own
// title, else the program's name.  At the start and after a switch.
QString DataSetCaption()
{
    std::string caption;
    // A non-zero result means the entry exists; its text is converted with KamToQString.
    if (GetTextEntry(DataTexts, "Verze", "Nadpis", caption) != 0)
        return KamToQString(caption);
    return QString::fromLatin1(kProgramCaption);
}

} // namespace

// --- Process-wide values ------------------------------------------------

PageHooks SetPageHooks(PageHooks hooks)
{
    return Hooks().Set(std::move(hooks));
}

uint16_t DataPartsOf(const std::string& dataDir)
{
    static const std::pair<const char*, uint16_t> parts[] = {
        {"kodex.dat", DataPart::Kodex},    {"spc.dat", DataPart::Spc},   {"cvzp.dat", DataPart::Cvzp},
        {"pfa.dat", DataPart::Pfa},        {"pzt.dat", DataPart::Pzt},   {"mkn.dat", DataPart::Mkn},
        {"klnaz.txt", DataPart::KlnazTxt}, {"mkno.dat", DataPart::Mkno},
    };
    // Each part file found adds its bit to Always. A folder holding only kodex.dat and mkn.dat
    // gives Always | Kodex | Mkn, and a folder with none of the files gives Always alone.
    uint16_t p = DataPart::Always;
    for (const auto& [name, bit] : parts)
        if (ExistsInFolder(dataDir, name))
            p |= bit;
    return p;
}

DataSetCode CurrentDataSet()
{
    return Values().dataSet;
}
void SetCurrentDataSet(DataSetCode dataSet)
{
    Values().dataSet = dataSet;
}
uint16_t CurrentDataParts()
{
    return Values().dataParts;
}
std::string CurrentVersionText()
{
    // FormCreate and FormStart write these strings under the same mutex, so a reader never sees
    // one half-written.
    std::lock_guard lock(Values().mutex);
    return Values().versionText;
}
std::string FontFolder()
{
    std::lock_guard lock(Values().mutex);
    return Values().fontFolder;
}
std::string AppDataFolder()
{
    std::lock_guard lock(Values().mutex);
    return Values().appDataFolder;
}
char DeviceBlankClassLetter()
{
    return DeviceMarkLetter();
}
SharedText& UpdateStatusText()
{
    static SharedText t;
    return t;
}

bool VersionFolderIsNewer(const std::string& best, const std::string& running)
{
    if (best.empty())
        return false;
    // Only the six characters from position 6 are compared, as text. For "abcdef240315" against
    // "abcdef240101", "240315" > "240101" gives true. A name of six characters or fewer gives an
    // empty part, which any non-empty part exceeds, and equal parts give false.
    auto part = [](const std::string& s) { return s.size() > 6 ? s.substr(6, 6) : std::string(); };
    return part(best) > part(running);
}

bool NoticeIsNewer(const std::string& notice, const std::string& programVersion)
{
    // Compares the notice's first five characters with the version as text: "2.150|label" against
    // "2.149" is newer. A notice shorter than five characters is compared whole.
    return notice.substr(0, 5) > programVersion;
}

// --- The window -----------------------------------------------------------

namespace {
// How long ShutDown waits for the loader, in milliseconds. SetLoaderStopBoundMs turns zero or a
// negative value back into 2000.
std::atomic<int> g_loaderStopBoundMs{2000};
// Set by EnableMaximTimer for code with no access to the form; the next tick clears it and starts
// timerMax_.
std::atomic<bool> g_timerMaxRequested{false};
} // namespace

void TMainForm::SetLoaderStopBoundMs(int ms)
{
    g_loaderStopBoundMs = ms > 0 ? ms : 2000;
}

void TMainForm::SetExitRoutine(std::function<void(int)> routine)
{
    ExitRoutine() = std::move(routine);
}

// tracker_ takes host_'s state, so host_ must be constructed before it. The whole of FormCreate
// runs inside the constructor, before Start.
TMainForm::TMainForm(MainFormOptions options)
    : QMainWindow(nullptr), TDataForm(this, Role::MainWindow), options_(std::move(options)),
      tracker_(host_.State(), MakeTrackerCalls())
{
    FormCreate();
}

InputTracker::Calls TMainForm::MakeTrackerCalls()
{
    InputTracker::Calls calls;
    // The tracker reaches the page only through Send, which returns the code unchanged while there
    // is no page.
    calls.send = [this](int32_t code, uint8_t shift) { return Send(code, shift); };
    // Hides the host's hint, the one reached through the global HideHint, and the plain label,
    // which exists only from step 12 of FormStart.
    calls.hideHint = [this] {
        host_.HideHint();
        ::HideHint();
        if (plainHint_)
            plainHint_->hide();
    };
    calls.hintShown = [this] { return host_.State().hintShown; };
    // Maps surface coordinates to global ones; without a surface the point comes back unchanged.
    calls.toScreen = [this](Point p) {
        QWidget* surface = Surface();
        const QPoint g = surface ? surface->mapToGlobal(QPoint(p.x, p.y)) : QPoint(p.x, p.y);
        return Point{g.x(), g.y()};
    };
    return calls;
}

TMainForm::~TMainForm()
{
    // ShutDown guards itself with destroyed_, so an earlier call leaves nothing for the destructor
    // to do.
    ShutDown();
}

void TMainForm::FormCreate()
{
    ResumeHandOffs();
    ResumeHttpTransfers();
    const StartValues& s = ProgramStart();
    // An injected lookup replaces the real environment, so the folder choices below can be driven
    // without changing the process.
    const EnvLookup env = options_.environment ? options_.environment : EnvLookup(RealEnvironment);
    ProgramType = s.ProgramType;
    setAcceptDrops(false);
    // Closing does not delete the window; the teardown waits for the destructor's ShutDown.
    setAttribute(Qt::WA_DeleteOnClose, false);

    // The icons come before the page that copies them.
    ikona_ = std::make_unique<TIkona>();

    // The fonts come from the shared root only when that root holds VEDAVIZO.DID; otherwise they
    // come from the program's folder.
    FontFolderPath = !s.SharedRoot.empty() && ExistsInFolder(s.SharedRoot, "VEDAVIZO.DID") ? s.SharedRoot
                                                                                           : s.ProgramFolder;
    {
        std::lock_guard lock(Values().mutex);
        Values().fontFolder = FontFolderPath;
    }
    RegisterFonts();
    // Runs after RegisterFonts because it locks the paths of the fonts that loaded; a path whose
    // lock fails is not marked.
    MarkFilesInUse(s.OwnExecutable);

    LoadStartConfiguration(s, env, options_.screen ? &*options_.screen : nullptr);
    // The application-data folder comes from the environment alone; it is
    // taken with the settings, not in the start routine, because the sweep
    // of leftovers that runs between the two looks into it (the usage
    // statistics live there).
    std::string appData = env("APPDATA");
    // Fallback order: APPDATA, then XDG_CONFIG_HOME, then HOME plus ".config". With HOME=/home/u
    // the folder becomes /home/u/.config/, and with none of them set it stays empty.
    if (appData.empty()) {
        appData = env("XDG_CONFIG_HOME");
        if (appData.empty())
            appData = env("HOME").empty() ? std::string() : WithTrailingSlash(env("HOME")) + ".config";
    }
    AppDataFolderPath = appData.empty() ? std::string() : WithTrailingSlash(appData);
    {
        std::lock_guard lock(Values().mutex);
        Values().appDataFolder = AppDataFolderPath;
    }
    const ConfigValues cfg = Config().Snapshot();
    host_.SetPageFont(CanvasFontOfSetting(cfg.TextFont));

    MessageSink* sink = options_.sink ? options_.sink : &CurrentMessageSink();
    // The event loop has not started, so Terminate only records Refused, and Start then skips
    // FormStart.
    if (!LoadUiTextTable(s, sink)) {
        Terminate(ExitCode::Refused);
        return;
    }
    VersionText = "qevw.exe-" + LookupText(UiTexts, "Uvod", "Ver");

    // Every type but help becomes the installer when the data folder lacks the text file of the
    // configured language; for code "xx" that is "kalvo.xx".
    if (ProgramType != ProgramKind::Help && !ExistsInFolder(DataDir(), ("kalvo." + cfg.LanguageCode).c_str()))
        ProgramType = ProgramKind::Installer;

    // The toolbar exists for every type, but FormStart shows it only for the normal type.
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("ToolBar"));
    toolBar_->setMovable(false);
    addToolBar(toolBar_);
    toolBar_->hide();

    // Only the normal type gets the MDI area, a colour from the colour table and the caption
    // keeper. The others draw on a plain surface in the palette's window colour.
    if (ProgramType == ProgramKind::Normal) {
        mdi_ = new PageMdiArea(this, this);
        setCentralWidget(mdi_);
        formColour_ = ColourOfSetting(cfg.ColourTable[ColourIndex::MainBackground]);
        SetMainDataForm(this, mdi_);
        caption_ = new MainCaption(this, mdi_);
    } else {
        plainSurface_ = new PageSurface(this, this);
        setCentralWidget(plainSurface_);
        formColour_ = palette().color(QPalette::Window);
        SetMainDataForm(this, nullptr);
    }

    // The page's background matches the colour SurfacePaint fills around a buffer smaller than the
    // widget.
    host_.SetBackground(RgbColour(formColour_));

    // A precise 20 ms tick drives macros, input tracking, page ticks and painting. It runs from
    // here on, but does nothing while PaintBlocked holds except start the list timer.
    timerTik_ = new QTimer(this);
    timerTik_->setTimerType(Qt::PreciseTimer);
    timerTik_->setInterval(20);
    connect(timerTik_, &QTimer::timeout, this, [this] { TimerTikTimer(); });
    timerTik_->start();
    // The 3 s list timer is not started here; TimerTikTimer starts it once it is requested.
    timerMax_ = new QTimer(this);
    timerMax_->setInterval(3000);
    connect(timerMax_, &QTimer::timeout, this, [this] { TimerMaxTimer(); });

    // Any change away from the active state hides every hint and the list row hints.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState st) {
        if (st != Qt::ApplicationActive)
            AppDeactivate();
    });
}

void TMainForm::RegisterFonts()
{
    for (const char* name : {"VEDAVIZO.DID", "TARELFIX.FON"}) {
        const std::string path = ResolveInFolder(FontFolderPath, name);
        if (!FileExists(path)) {
            AppendRunLog(std::string("Font ") + FontFolderPath + name + " missing\r\n");
            continue;
        }
        // A negative id means Qt could not load the file. Only loaded fonts are recorded, so
        // ShutDown removes just those and MarkFilesInUse locks just their paths.
        const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
        if (id < 0) {
            AppendRunLog("Font " + path + " not loadable, skipped\r\n");
            continue;
        }
        fontIds_.push_back(id);
        fontPaths_.push_back(path);
    }
    // The configured families name fonts of another platform; map them to
    // one font every installation has, so measures stay the same.
    for (const char* family : {"Tarel Pro CE", "Tarel Pro", "Arial CE"})
        QFont::insertSubstitution(QString::fromLatin1(family), QStringLiteral("DejaVu Sans"));
}

void TMainForm::MarkFilesInUse(const std::string& program)
{
    std::vector<std::string> paths = fontPaths_;
    if (!program.empty())
        paths.push_back(program);
    if (!DataDir().empty())
        paths.push_back(ResolveInFolder(DataDir(), "kl.dat"));
    for (const std::string& path : paths) {
        auto lock = std::make_unique<FileLock>();
        // A result of 0 counts as success. The lock then stays in inUseMarks_ for the form's life,
        // and a failed one is dropped without a note.
        if (lock->Take(path, false, 0) == 0)
            inUseMarks_.push_back(std::move(lock));
    }
}

QWidget* TMainForm::Surface() const
{
    // The MDI viewport for the normal type, else the plain surface; nullptr once ShutDown has
    // deleted the central widget.
    if (mdi_)
        return mdi_->viewport();
    return plainSurface_;
}

void TMainForm::Terminate(int code)
{
    // Before the loop runs, only the flag and the code are kept, and Start and FormStart check the
    // flag. Inside the loop, the exit routine or QCoreApplication::exit ends it.
    terminated_ = true;
    exitCode_ = code;
    if (inEventLoop_) {
        if (ExitRoutine())
            ExitRoutine()(code);
        else
            QCoreApplication::exit(code);
    }
}

void TMainForm::Start()
{
    if (!terminated_)
        FormStart();
    // Set only after FormStart, so a Terminate during the start never calls exit before a loop
    // exists.
    inEventLoop_ = true;
}

void TMainForm::FormStart()
{
    if (started_ || terminated_)
        return;
    started_ = true;
    const StartValues& s = ProgramStart();

    // 2: the key hook, then the base (clears Starting).
    qApp->installEventFilter(this);
    TDataForm::FormStart();

    // 3-5: the hand-over.
    DataParts = DataPart::Always;
    // With a hand-over a running instance may take the request, and then this run ends at once
    // with Normal. Otherwise the data set comes from the hand-over's answer.
    if (options_.handOver) {
        const uint8_t newWindow = Config().Read([](const ConfigValues& v) { return v.newWindowOption; });
        StartValues copy = s;
        copy.ProgramType = ProgramType;
        const HandOverResult h = StartHandOver(copy, newWindow);
        if (h.taken) {
            Terminate(ExitCode::Normal);
            return;
        }
        DataSet = h.dataSet;
    } else {
        // Without a hand-over only the normal type reads its data set from the options; every
        // other type uses Drugs.
        DataSet = ProgramType == ProgramKind::Normal ? DataSetOfOptions(s.Options) : DataSetCode::Drugs;
    }

    // 6: the main table and its format.
    if (ProgramType == ProgramKind::Normal || ProgramType == ProgramKind::Diagnoses ||
        ProgramType == ProgramKind::Duplicity || ProgramType == ProgramKind::Diagnoses2 ||
        ProgramType == ProgramKind::Help2)
        CheckMainTable();

    // 7: the newest version folder.
    if (ProgramType == ProgramKind::Installer || ProgramType == ProgramKind::Normal ||
        ProgramType == ProgramKind::Duplicity) {
        // CheckMainTable may already have turned the run into the installer, which still looks for
        // a newer version folder.
        FindBestVersionFolder();
        const std::string best = UpdateShared().BestVersionFolder();
        // The status text is set only when the best folder's version part beats that of the folder
        // this program runs from.
        if (VersionFolderIsNewer(best, LastFolderName(s.ProgramFolder)))
            UpdateStatusText().Set(KamToWin(LookupText(UiTexts, "Inst", "newVer")) + best);
    }

    // 8: the data texts and the caption.
    if (ProgramType != ProgramKind::Installer && !LoadDataTexts())
        return;
    // For the installer the data texts were not loaded, so the caption comes from whatever the
    // table holds, else the program's name.
    SetCaption(DataSetCaption());

    // 9: the data parts and the filter flags.
    if (DataSet != DataSetCode::None) {
        DataParts = DataPartsOf(DataDir());
        Config().Update([](ConfigValues& v) { v.FilterFlags &= 0xFFC; });
    }
    // Other threads read these through CurrentDataSet and CurrentDataParts.
    Values().dataSet = DataSet;
    Values().dataParts = DataParts;
    {
        std::lock_guard lock(Values().mutex);
        Values().versionText = VersionText;
    }

    // 10: placement.
    const QRect r = MainWindowRect(ProgramType, this, SampleWidth());
    // An invalid rectangle leaves the window where Qt placed it.
    if (r.isValid()) {
        move(r.topLeft());
        resize(r.size());
    }

    // 11: menu and toolbar of the normal type.
    const ConfigValues cfg = Config().Snapshot();
    if (ProgramType == ProgramKind::Normal) {
        if (cfg.maximize)
            setWindowState(windowState() | Qt::WindowMaximized);
        TranslateButtonHints();
        BuildMainMenu(this, DataSet);
        LayoutToolbar(toolBar_, DataSet);
        toolBar_->setVisible(cfg.ToolbarVisible);
    }

    // 12: the hint windows.
    hint_ = new TMyHintWindow(this);
    hint_->SetHintFont(FontOfSetting(cfg.DialogFont));
    SetSharedHintWindow(hint_);
    host_.State().hintWindow = hint_;
    // A frameless tooltip-type label in the palette's tooltip colours; the tracker's hideHint and
    // AppDeactivate hide it.
    plainHint_ = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
    plainHint_->setAutoFillBackground(true);
    plainHint_->setBackgroundRole(QPalette::ToolTipBase);
    plainHint_->setForegroundRole(QPalette::ToolTipText);

    // 13: publish.
    PublishProgramType(ProgramType);
    PublishDataSet(DataSet);
    // These handlers capture this, and ShutDown clears them before the form goes.
    SetStoredQueryHandler([this](const std::string& q) { ServeStoredQuery(q); });
    SetBringToFrontHandler([this] { BringToFront(); });
    {
        LanguageHooks language = CurrentLanguageHooks();
        language.refreshWindow = [this] { LanguageChanged(); };
        SetLanguageHooks(std::move(language));
    }

    // 14: a pending notice (a declined program package: its version, "|",
    // its label) older than this program is dropped.
    UpdateShared().SetStartPageNotice(Config().Read([](const ConfigValues& v) { return v.DeclinedPackage; }));
    // A notice not newer than this program is cleared: "1.200|x" against version "1.300" is
    // dropped. An empty notice is left alone.
    const std::string notice = UpdateShared().StartPageNotice();
    if (!notice.empty() && !NoticeIsNewer(notice, LookupText(UiTexts, "Uvod", "Ver")))
        UpdateShared().SetStartPageNotice(std::string());

    // 15: the application-data folder was taken with the settings.

    // 16: the page.
    CreatePage();
    if (terminated_)
        return;

    // 17: painting may start; lay the page out for the real client size.
    StatusText = "startuji";
    // From here ticks, input and painting reach the page.
    PaintBlocked = false;
    // Sizes the buffer to the real client area and marks it for painting.
    FormResize();
    // The first frame shows the first topic: it must not wait for an
    // activation, which a display without a window manager may never send.
    ShowFirstTopic(host_.Page());
    // The page is in the back buffer before the window first shows, so the
    // first paint shows it instead of waiting for the timer's next even tick.
    FormPaint();

    // 18: a macro file.
    if (HasOption("j", s.Options))
        LoadMacroFile(GetOption("j", s.Options));
}

void TMainForm::CheckMainTable()
{
    // The record length tells a data folder of another version.
    const TableLayout* table = &kKlLayout;
    const char* key = "klkod";
    // Goods and devices have their own main tables; every other data set probes the kl layout.
    if (DataSet == DataSetCode::Goods) {
        table = &kPfaLayout, key = "pfakod";
    } else if (DataSet == DataSetCode::Devices) {
        table = &kPztLayout, key = "pztkod";
    }
    const int format = table->Length();
    // A missing or damaged table is no "DB Error" here: the start goes on in
    // installer mode.
    const TDbErrorHook previous = ThreadDbErrorHook;
    // The previous hook is put back right after the probe; only DbStatus and the record length
    // leave it.
    ThreadDbErrorHook = +[](const TFileId&, int32_t, uint16_t) {};
    TDbTable t;
    // DbStatus is cleared first, so the status read afterwards belongs to this open alone.
    DbStatus = 0;
    OpenTable(t, TFileId(table->id), TFileId(key), 0);
    const int32_t status = DbStatus;
    const int length = t.RecordLength();
    OpenTable(t, TFileId(), TFileId(), 0);
    ThreadDbErrorHook = previous;
    DbStatus = 0;
    bool installer = status != 0;
    // A table that opens with a record length other than the layout's gets the message. A table
    // that fails to open turns the run into the installer without one.
    if (!installer && length != format) {
        ShowMessage(LookupText(UiTexts, "Chyby", "DbVer"));
        installer = true;
    }
    // Either case leaves no data set and no parts; the later steps of FormStart follow the new
    // type.
    if (installer) {
        DataSet = DataSetCode::None;
        DataParts = 0;
        ProgramType = ProgramKind::Installer;
    }
}

bool TMainForm::LoadDataTexts()
{
    const std::string lang = Config().Read([](const ConfigValues& v) { return v.LanguageCode; });
    const std::string file = DataDir() + "kalvo." + lang;
    const uint16_t r = LoadTextTable(DataTexts, file);
    // The help type starts even without these texts. Every other type shows the error, ends with
    // Refused, and makes FormStart stop at once.
    if (r < TextTableResult::FirstSuccess) {
        if (ProgramType == ProgramKind::Help)
            return true;
        const std::string text = "Unable to read \"" + file + "\":" + std::to_string(r);
        std::fprintf(stderr, "%s\n", text.c_str());
        MessageRequest m;
        m.icon = MessageIcon::Error;
        m.buttons = MessageButtons::Ok;
        m.caption = QString::fromLatin1(kProgramCaption);
        m.text = QString::fromStdString(text);
        (options_.sink ? *options_.sink : CurrentMessageSink()).Show(m);
        Terminate(ExitCode::Refused);
        return false;
    }
    VersionText += "-" + LookupText(DataTexts, "Verze", "Cislo");
    if (VersionText.size() > 127)
        VersionText.resize(127);
    LoadDeviceMarkLetter();
    return true;
}

void TMainForm::CreatePage()
{
    const PageHooks hooks = CurrentHooks();
    QWidget* surface = Surface();
    const int w = surface ? surface->width() : 0;
    const int h = surface ? surface->height() : 0;
    const PageContext ctx{host_.State(), host_.BackBuffer(), w, h, this};
    // Logs the missing hook and gives a bare page, so every type with a page still has one to
    // paint and to send input to.
    auto base = [&](const char* name) {
        MissingHook(name);
        return std::make_unique<TPraded>(host_.State(), host_.BackBuffer(), w, h);
    };
    std::unique_ptr<TPraded> page;
    PageKind kind = PageKind::None;
    switch (ProgramType) {
    case ProgramKind::Installer:
        // A registered installer-mode routine that refuses ends the run before any page exists.
        // With none registered the start goes on, and the absence is logged.
        if (HasStartInstallerMode() && !StartInstallerMode()) {
            Terminate(ExitCode::Refused);
            return;
        }
        if (!HasStartInstallerMode())
            MissingHook("StartInstallerMode");
        page = hooks.makeInstWin ? hooks.makeInstWin(ctx) : base("TInstWin");
        kind = PageKind::Installer;
        break;
    case ProgramKind::Help:
    case ProgramKind::Help2: {
        // Help makes its page with mode '?' and Help2 with 'D'; below, the diagnoses types pass
        // variant 0 or 1.
        const char mode = ProgramType == ProgramKind::Help ? '?' : 'D';
        page = hooks.makeHlpWin ? hooks.makeHlpWin(ctx, mode) : base("THlpWin");
        kind = PageKind::Help;
        break;
    }
    case ProgramKind::Diagnoses:
    case ProgramKind::Diagnoses2: {
        const int variant = ProgramType == ProgramKind::Diagnoses ? 0 : 1;
        page = hooks.makeMknWin ? hooks.makeMknWin(ctx, variant) : base("TMknWin");
        kind = PageKind::Diagnoses;
        break;
    }
    case ProgramKind::Duplicity:
        page = hooks.makeDuplicity ? hooks.makeDuplicity(ctx) : base("TDuplicity");
        kind = PageKind::Duplicity;
        break;
    case ProgramKind::Normal:
        RefreshMenus(ActiveDataForm());
        ComposeStartPageNotice();
        page = hooks.makePrazdno ? hooks.makePrazdno(ctx) : base("TPrazdno");
        kind = PageKind::Start;
        break;
    default: break; // the calculator mode has no page
    }
    // Stored even when no page was made, so the calculator mode reads as None.
    g_pageKind = static_cast<int>(kind);
    if (page)
        SetPage(std::move(page));
    // Only these two types run the background loader; loaderStarted_ tells ShutDown to stop it and
    // wait.
    if (ProgramType == ProgramKind::Normal || ProgramType == ProgramKind::Duplicity) {
        StartBackgroundLoader();
        loaderStarted_ = true;
    }
}

void TMainForm::SetPage(std::unique_ptr<TPraded> page)
{
    // The page is swapped under canvasLock_, which every paint takes, and the tracker is reset for
    // the new page.
    std::lock_guard lock(canvasLock_);
    host_.SetPage(std::move(page));
    tracker_.Reset();
}

int32_t TMainForm::Send(int32_t code, uint8_t shift)
{
    // A code that comes back unchanged means nothing used it; RouteKey relies on that.
    if (!host_.Page())
        return code;
    return host_.SendEvent(code, shift);
}

// --- Painting ---------------------------------------------------------------

void TMainForm::FormResize()
{
    // Nothing happens while painting is blocked or the canvas is busy. Otherwise the buffer takes
    // the new size and is marked deferred, so the next paint event draws the page into it before
    // showing it.
    QWidget* surface = Surface();
    if (PaintBlocked || surface == nullptr)
        return;
    if (!canvasLock_.try_lock())
        return;
    host_.Resize(surface->width(), surface->height());
    canvasLock_.unlock();
    PaintDeferred = true;
    surface->update();
}

void TMainForm::FormPaint()
{
    // While blocked, the request is kept in PaintDeferred for the first tick or paint event after
    // the block ends.
    if (PaintBlocked) {
        PaintDeferred = true;
        return;
    }
    QWidget* surface = Surface();
    if (host_.Page() != nullptr) {
        // A busy canvas skips this paint and leaves PaintDeferred as it was.
        if (!canvasLock_.try_lock())
            return;
        host_.PaintNow();
        canvasLock_.unlock();
    }
    PaintDeferred = false;
    if (surface == nullptr)
        return;
    // repaint() draws at once instead of queueing, so the frame is on the screen before FrameShown
    // reports it.
    if (isVisible())
        surface->repaint();
    if (isVisible())
        FrameShown();
}

void TMainForm::FrameShown()
{
    // The callback runs once, posted to the event loop instead of being called from inside a
    // paint.
    if (!firstFrameReported_ && onFirstFrame) {
        firstFrameReported_ = true;
        QTimer::singleShot(0, this, [this] {
            if (onFirstFrame)
                onFirstFrame();
        });
    }
    // The loader's network work goes once the event loop is back after the
    // first frame.
    if (!networkReleased_) {
        // Released once; the loader's network work waits for this first shown frame.
        networkReleased_ = true;
        QTimer::singleShot(0, this, [] { ReleaseLoaderNetwork(); });
    }
}

void TMainForm::SurfacePaint(QWidget* surface)
{
    QPainter p(surface);
    // try_to_lock: a busy canvas shows the form's colour instead of waiting for the lock.
    std::unique_lock lock(canvasLock_, std::try_to_lock);
    const QImage* image = nullptr;
    // A resize leaves the buffer blank until the page paints into it: the page
    // goes in now, so that no frame shows the window without it.
    if (lock.owns_lock() && PaintDeferred && !PaintBlocked && host_.Page() != nullptr) {
        host_.PaintNow();
        PaintDeferred = false;
    }
    if (lock.owns_lock() && host_.BackBuffer().Width() > 0)
        image = &host_.BackBuffer().Image();
    if (image != nullptr) {
        // FrameShown is reported from here only once the page has painted at least one frame.
        p.drawImage(0, 0, *image);
        // The page painted into the buffer is on the screen now.
        if (host_.FramesPainted() > 0 && isVisible())
            FrameShown();
        // Outside the buffer (a resize not yet done) the form's colour.
        if (image->width() < surface->width() || image->height() < surface->height()) {
            const QColor c = formColour_;
            // One fill covers the strip right of the image and the other the strip below it; the
            // rectangles reach past the widget and the painter clips them.
            p.fillRect(QRect(image->width(), 0, surface->width(), surface->height()), c);
            p.fillRect(QRect(0, image->height(), surface->width(), surface->height()), c);
        }
    } else {
        p.fillRect(surface->rect(), formColour_);
    }
}

// --- Timers -------------------------------------------------------------------

void TMainForm::TimerTikTimer()
{
    // The bitwise | evaluates both exchanges, so both flags are cleared on every tick.
    const bool wanted = timerMaxWanted_.exchange(false) | g_timerMaxRequested.exchange(false);
    if (wanted && timerMax_ && !timerMax_->isActive())
        timerMax_->start();
    // While blocked, only the list timer may start; macros, tracking and the page wait.
    if (PaintBlocked)
        return;
    MacroStep();
    PageState& st = host_.State();
    st.tick += 1;
    tracker_.Tick();
    TPraded* page = host_.Page();
    bool paint = false;
    // Ticks alternate: odd ticks advance the page, and even ticks paint when the page asks or a
    // paint is deferred. Tick 1 advances, tick 2 paints, so each happens at most every 40 ms.
    if (st.tick % 2 == 1) {
        if (page)
            page->Tick();
    } else {
        paint = (page && page->repaint) || PaintDeferred;
    }
    if (paint)
        FormPaint();
}

void TMainForm::RequestTimerMax()
{
    timerMaxWanted_ = true;
}

void EnableMaximTimer()
{
    g_timerMaxRequested = true;
}

void TMainForm::TimerMaxTimer()
{
    if (DataSet == DataSetCode::None)
        return;
    const std::string prefix = Config().Read([](const ConfigValues& v) { return v.MaximDir; });
    // A prefix ending in "/" keeps its list inside that folder.
    if (prefix.empty())
        return;
    // The folder part, up to and including the last slash, must exist: for "/data/max/list" that
    // is "/data/max/". A prefix without a slash skips the check.
    const size_t slash = prefix.rfind('/');
    if (slash != std::string::npos && !FolderExists(prefix.substr(0, slash + 1)))
        return;
    int64_t age = 0;
    // A list file whose time cannot be read ends this round without a change.
    if (!ModifiedTime(prefix + ".maxim.stx", &age))
        return;
    // Only a newer time reloads. A failed reload resets the age to 0, so the next round tries
    // again.
    if (age <= maximAge_)
        return;
    maximAge_ = age;
    if (!ReloadMaximList()) {
        maximAge_ = 0;
        return;
    }
    RefreshListMarks();
}

// --- Commands -------------------------------------------------------------

void TMainForm::ServeStoredQuery(const std::string& query)
{
    WaitLoaderGate();
    const PageHooks hooks = CurrentHooks();
    TPraded* page = host_.Page();
    // The published type, not ProgramType, chooses how the query is served.
    const uint8_t type = PublishedProgramType();
    // Announced before serving: serving may open a modal box that waits for the user.
    if (onServed)
        onServed(query);
    // A missing hook or page is only logged; the query is still logged as served and the window
    // still comes to the front.
    auto call = [&](const auto& hook, const char* name, const std::string& arg) {
        if (hook && page)
            hook(page, arg);
        else
            MissingHook(name);
    };
    switch (type) {
    case ProgramKind::Help:
    case ProgramKind::Help2:
        call(hooks.goToTopic, "GoToTopic", GetOption("1", query));
        if (page)
            page->repaint = true;
        break;
    case ProgramKind::Diagnoses:
    case ProgramKind::Diagnoses2:
        call(hooks.goToCode, "GoToCode", GetOption("1", query));
        if (page)
            page->repaint = true;
        break;
    case ProgramKind::Normal:
        // The data set stored with the request is switched to only when it names one that is not
        // current.
        SwitchDataSetForRequest(Ipc().StoredDataSet);
        // With the b option the query passes a list; otherwise it names an item to open.
        if (HasOption("b", query)) {
            call(hooks.openPassedList, "OpenPassedList", query);
        } else {
            if (!HasOpenRequestedItem())
                MissingHook("OpenRequestedItem");
            OpenRequestedItem(query);
        }
        break;
    case ProgramKind::Duplicity:
        // With b the list comes from the source it names; otherwise the query text itself is the
        // list.
        if (HasOption("b", query))
            call(hooks.loadListFromSource, "LoadListFromSource", GetOption("b", query));
        else
            call(hooks.loadListFromText, "LoadListFromText", query);
        break;
    default: break;
    }
    AppendRunLog("Served: " + query + "\r\n");
    // The installer stays where it is; every other type comes to the front after serving.
    if (type != ProgramKind::Installer)
        BringToFront();
}

void TMainForm::SwitchDataSetForRequest(DataSetCode wanted)
{
    // None and the current data set cause no switch.
    if (wanted != DataSetCode::None && wanted != DataSet)
        SwitchDataSet(wanted);
}

void TMainForm::LanguageChanged()
{
    // Rebuilds widgets, so it may run only on the main thread.
    assert(IsMainThread());
    if (ProgramType == ProgramKind::Normal) {
        TranslateButtonHints();
        // BuildMainMenu adds to the bar, so the old entries go first.
        menuBar()->clear();
        BuildMainMenu(this, DataSet);
        RefreshMenus(ActiveDataForm());
    }
    SetCaption(DataSetCaption());
    BringToFront();
}

void TMainForm::SetCaption(const QString& caption)
{
    // With the MDI area the caption keeper joins this base with a maximised window's title; the
    // other types set the base directly.
    if (caption_ != nullptr)
        caption_->SetBase(caption);
    else
        setWindowTitle(caption);
}

void TMainForm::SurfaceDropFile(const QString& path)
{
    const PageHooks hooks = CurrentHooks();
    TPraded* page = host_.Page();
    // Only a duplicity page with a source loader takes a dropped file; the path is passed on as
    // code page 1250 text.
    if (ProgramType != ProgramKind::Duplicity || page == nullptr || !hooks.loadListFromSource)
        return;
    hooks.loadListFromSource(page, QStringToCp1250(path));
}

void TMainForm::BringToFront()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // An open box or dialog stays in front of the window: what is handed over
    // meanwhile waits for its answer.
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != this) {
        modal->raise();
        modal->activateWindow();
    }
}

// --- Activation -----------------------------------------------------------

void TMainForm::AppDeactivate()
{
    host_.HideHint();
    ::HideHint();
    if (plainHint_)
        plainHint_->hide();
    DropListRowHints();
}

void TMainForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // FormActivate runs only on gaining activation, and only once FormStart has begun.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && started_)
        FormActivate();
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The status text changes only from the second show on; the first show keeps the start's text.
    if (shownOnce_)
        StatusText = "po startu";
    shownOnce_ = true;
}

// --- Input ------------------------------------------------------------------

void TMainForm::SurfaceMouseDown(Qt::MouseButton button, QPoint point, Qt::KeyboardModifiers modifiers)
{
    const uint8_t bit = MouseButtonBit(button);
    // Buttons other than the three and input while painting is blocked go nowhere.
    if (bit == 0 || PaintBlocked)
        return;
    tracker_.MouseDown(bit, Point{point.x(), point.y()}, ShiftFlagsOf(modifiers));
}

void TMainForm::SurfaceMouseUp(Qt::MouseButton button, QPoint point, Qt::KeyboardModifiers modifiers)
{
    const uint8_t bit = MouseButtonBit(button);
    if (bit == 0 || PaintBlocked)
        return;
    tracker_.MouseUp(bit, Point{point.x(), point.y()}, ShiftFlagsOf(modifiers));
}

void TMainForm::SurfaceMouseMove(QPoint point, Qt::KeyboardModifiers modifiers)
{
    if (PaintBlocked)
        return;
    tracker_.MouseMove(Point{point.x(), point.y()}, ShiftFlagsOf(modifiers));
}

bool TMainForm::SurfaceWheel(int angleDelta, Qt::KeyboardModifiers modifiers)
{
    // False leaves the wheel event ignored, so Qt passes it on.
    if (PaintBlocked || host_.Page() == nullptr)
        return false;
    return tracker_.Wheel(angleDelta, ShiftFlagsOf(modifiers));
}

bool TMainForm::RouteKey(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text)
{
    // In these cases the key goes on to Qt untouched.
    if (InputBusy.load() || host_.Page() == nullptr || PaintBlocked)
        return false;
    const uint8_t shift = ShiftFlagsOf(modifiers);
    const int32_t vk = VirtualKeyOfQtKey(qtKey);
    // A forwarded virtual key counts as used when the page changes its code.
    if (vk != 0 && PageKey::IsForwarded(vk) && Send(vk, shift) != vk)
        return true;
    const int32_t ch = TypedCharacterOf(qtKey, modifiers, text);
    if (ch == 0)
        return false;
    // A typed character goes first with the Typed flag and then with the real shift flags; use by
    // either consumes the key.
    if (Send(ch, PageShift::Typed) != ch)
        return true;
    return Send(ch, shift) != ch;
}

bool TMainForm::KeyHookApplies(QObject* watched) const
{
    // Only widgets count, never while a modal box or popup is open, and only while this window is
    // active, so dialogs keep their keys.
    if (!watched->isWidgetType())
        return false;
    if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr)
        return false;
    if (QApplication::activeWindow() != this)
        return false;
    // Qt hands one key press to the focus widget and then to its parents;
    // only the first delivery counts.
    QWidget* focus = QApplication::focusWidget();
    // With no focus widget the window itself is the first receiver.
    return watched == (focus != nullptr ? focus : static_cast<const QObject*>(this));
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // A used key is accepted and stops here; any other key goes on to its widget.
    if (event->type() == QEvent::KeyPress && KeyHookApplies(watched)) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (RouteKey(ke->key(), ke->modifiers(), ke->text())) {
            ke->accept();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- Closing ------------------------------------------------------------------

void TMainForm::closeEvent(QCloseEvent* event)
{
    // The close is always accepted. FormClose blocks painting and hides hints but frees nothing;
    // ShutDown does that.
    FormClose();
    event->accept();
}

void TMainForm::FormClose()
{
    setAcceptDrops(false);
    EndPrintJob();
    PaintBlocked = true;
    AppDeactivate();
}

void TMainForm::ShutDown()
{
    // Runs once, whether from the destructor or from an earlier call.
    if (destroyed_)
        return;
    destroyed_ = true;
    // A run that got as far as its page: one that ended at its start (a
    // hand-over, a refusal) has none, whatever ended the run later.
    const bool ranItsPage = host_.Page() != nullptr;
    // Blocking painting first keeps ticks, input and paint events off the page while it is torn
    // down.
    PaintBlocked = true;
    if (timerTik_)
        timerTik_->stop();
    if (timerMax_)
        timerMax_->stop();
    // The key filter and the handlers go before anything is freed, so no outside call reaches the
    // form after this.
    qApp->removeEventFilter(this);
    SetStoredQueryHandler({});
    SetBringToFrontHandler({});
    {
        LanguageHooks language = CurrentLanguageHooks();
        language.refreshWindow = nullptr;
        SetLanguageHooks(std::move(language));
    }

    // The loader may wait for this thread (a hand-off) or be inside a long
    // call: ask it to stop, let its waits end, and free what it reads only
    // once it has ended.
    bool ended = true;
    if (loaderStarted_) {
        RequestBackgroundLoaderStop();
        ReleaseHandOffs();
        StopHttpTransfers();
        // Waits at most g_loaderStopBoundMs. A loader still running keeps its run tables and the
        // data texts allocated.
        ended = WaitBackgroundLoaderEnd(g_loaderStopBoundMs.load());
        if (!ended)
            AppendRunLog("Background loader still running at shut-down; its tables stay\r\n");
    }
    // Only fonts that loaded have ids, so each removal matches one registration.
    for (int id : fontIds_)
        QFontDatabase::removeApplicationFont(id);
    fontIds_.clear();
    if (ended) {
        FreeRunTables();
        FreeTextTable(DataTexts);
    }
    {
        // Cleared under canvasLock_, the same lock SetPage swaps it under.
        std::lock_guard lock(canvasLock_);
        host_.ClearPage();
    }
    host_.State().hintWindow = nullptr;
    SetSharedHintWindow(nullptr);

    // The usage counters of a normal run that got as far as its page, also
    // when its menu ended it (Terminate).
    if (ProgramType == ProgramKind::Normal && ranItsPage) {
        // The peak is capped at 27 before it is added to the counter's code, so 30 windows count
        // as 27.
        const uint16_t peak = std::min<uint16_t>(PeakDataWindows, 27);
        ListRunCounters& c = ListCounters();
        StatAddLog4(StatCodeOfText("oRM"), c.wheelKeys.load());
        StatAddLog4(StatCodeOfText("oRK"), c.navigationKeys.load());
        StatAddLog4(StatCodeOfText("oRB"), c.scrollMoves.load());
        StatCount(static_cast<uint16_t>(StatCodeOfText("oT ") + peak));
        StatCountLog2(StatCodeOfText("oU "), DataWindowsCreated);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - CreatedAt).count();
        // The run's length is counted in days: 43200 s since CreatedAt gives 0.5.
        StatCountDuration(StatCodeOfText("iA "), seconds / 86400.0);
        StatSaveCounters(ProgramStart().ProgramFolder);
        StatSaveProducts(ProgramStart().ProgramFolder);
    }
    SetMainDataForm(nullptr, nullptr);
    // The caption stops watching this window and its area before they go.
    delete caption_;
    caption_ = nullptr;
    // The data windows go while this window is still whole: their own
    // destruction must not meet a half-destroyed main window.
    if (QWidget* central = takeCentralWidget())
        delete central;
    // With both pointers cleared, Surface() gives nullptr, and FormResize and FormPaint return
    // early from then on.
    mdi_ = nullptr;
    plainSurface_ = nullptr;
    // The base's own teardown comes last, after the data windows are gone.
    TDataForm::FormDestroy();
}
