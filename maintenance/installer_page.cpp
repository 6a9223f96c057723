/*
 * Runs the installer-mode page: it draws the step circles and the current step's panel, maps
 * clicks and typed keys to commands, and starts the installer or copier thread from the page's
 * tick. Every fifth tick reads the atomic fields of `installer_` to decide on a repaint, and the
 * tick after runs `InstallerWork`, which joins finished threads and may start a worker. `Paint`
 * builds a snapshot plus an `InstallerPageInput`, hands them to `PageDrawing`, and keeps the
 * returned buttons and shortened lines for `HandleEvent`. The workers share `installer_`,
 * `services_`, `runningPlace_` and `stop_` with the page. `StopProgram` raises `stop_`, waits
 * briefly, closes the log and ends the program through `calls_.end`.
 */
#include "maintenance/installer_page.h"

#include <QCloseEvent>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cmath>

#include "datastore/kamenici.h"
#include "datastore/run_log.h"
#include "datastore/service_hooks.h"
#include "datastore/text_table.h"
#include "frame/message_box.h"
#include "frame/pages/page_events.h"
#include "frame/start/command_line.h"
#include "frame/start/ipc.h"
#include "frame/windows/main_form.h"
#include "maintenance/about_box.h"
#include "maintenance/folder_log.h"
#include "maintenance/http_client.h"
#include "maintenance/net_settings_dialog.h"
#include "maintenance/server_list.h"
#include "maintenance/version_folders.h"
#include "platform/cp1250.h"
#include "platform/main_thread_call.h"

namespace {

constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kBlack = 0x000000;
constexpr Colour kDone = 0x338800;
constexpr Colour kWaiting = 0x999999;
constexpr Colour kFailed = 0x0000CC;
// Added to a circle's fill to give its outline colour, e.g. kDone 0x338800 + 0x222222 = 0x55AA22.
constexpr Colour kOutline = 0x222222;
constexpr Colour kBarBack = 0xDDDDDD;
// Inner width over inner height at or above this puts the panel beside the column of circles
// instead of between them.
constexpr double kWideAspect = 1.3;
constexpr int kStopWaitMs = 2000;
constexpr const char* kEllipsis = "\x85"; // code page 1250

namespace Command {
// Typed key codes and button codes share these values, so `HandleEvent` can pass either straight
// to `RunCommand`.
constexpr int32_t Enter = 13, About = 15, Network = 23, Escape = 27;
}

std::string DefaultText(const char* section, const char* key)
{
    return KamToWin(ProgramText(section, key));
}

// Wall-clock time in days, the unit `DownloadEstimate` works in; 43200 seconds count as 0.5.
double NowDays()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count() / 86400.0;
}

// The drawing of one page: circles, panel and buttons.
class PageDrawing {
public:
    // `h` is the font height and `q_` a quarter of it for small gaps; with h = 16, q = 4 and a
    // circle is 2h + q = 36 pixels across.
    PageDrawing(Canvas& c, int width, int height, const InstallerSnapshot& s, const InstallerPageInput& in,
                int h)
        : c_(c), width_(width), height_(height), s_(s), in_(in), h_(h), q_(h / 4)
    {}

    // Builds `drawn_` while drawing, so it is meant to run once per object; the result is moved
    // out at the end.
    InstallerPageDrawn Draw()
    {
        c_.SetFont(in_.font);
        c_.SetBrush(kWhite);
        c_.SetPen(kWhite, 1);
        c_.FillRect({0, 0, width_, height_});
        const int left = h_;
        const int top = h_;
        const int innerWidth = std::max(1, width_ - 2 * h_);
        const int innerHeight = std::max(1, height_ - 2 * h_);
        const double aspect = double(innerWidth) / double(innerHeight);
        const uint16_t step = s_.step;
        // Narrow: circles up to the current step, the panel indented by 2h under them, then the
        // remaining circles.
        if (aspect < kWideAspect) {
            int y = top;
            for (int n = 1; n <= step; ++n)
                y = Circle(n, left, y);
            y = Panel(left + 2 * h_, y, width_ - h_);
            for (int n = step + 1; n <= s_.stepCount; ++n)
                y = Circle(n, left, y);
        } else {
            int y = top;
            for (int n = 1; n <= s_.stepCount; ++n)
                y = Circle(n, left, y);
            // `widest_` is only known after every circle's label is measured, so the panel follows
            // the loop; its top is one font height below the current circle's top, e.g. h = 16,
            // step 3 gives 32 + 128 = 160 against a circle top of 144.
            Panel(left + 2 * widest_, 2 * h_ + (step - 1) * 4 * h_, width_ - h_);
        }
        return std::move(drawn_);
    }

private:
    std::string Text(const char* key) const { return in_.text("Inst", key); }

    void Write(int x, int y, const std::string& text, Colour colour, bool bold)
    {
        c_.SetBrushStyle(BrushStyle::Clear);
        c_.SetBold(bold);
        c_.SetFontColour(colour);
        c_.TextOut(x, y, text);
        c_.SetBold(false);
    }

    // The longest form of label + detail within `room` pixels that keeps the
    // detail's beginning and end around an ellipsis.
    std::string Shortened(const std::string& label, const std::string& detail, int room)
    {
        // Keeps `keep - keep/2` leading and `keep/2` trailing bytes: "abcdefgh" with keep 5 gives
        // label + "abc" + ellipsis + "gh".
        auto form = [&](size_t keep) {
            return label + detail.substr(0, keep - keep / 2) + kEllipsis +
                   detail.substr(detail.size() - keep / 2);
        };
        // `Line` calls this only with a non-empty detail; at least one byte is always dropped, and
        // if nothing fits `lo` stays 0 and only label plus ellipsis remain.
        size_t lo = 0, hi = detail.size() - 1; // characters of the detail kept
        while (lo < hi) {
            // Rounding the midpoint up makes `lo = mid` always move, so the search ends.
            const size_t mid = (lo + hi + 1) / 2;
            if (c_.TextWidth(form(mid)) <= room)
                lo = mid;
            else
                hi = mid - 1;
        }
        return form(lo);
    }

    // A line of label + detail at (x, y) in black; when it would pass
    // `right`, the detail is cut in its middle and kept whole for the hint.
    void Line(int x, int y, const std::string& label, const std::string& detail, int right)
    {
        std::string shown = label + detail;
        // Only the detail is ever shortened; the recorded box is one line high so a hint request
        // over it finds the whole text.
        if (!detail.empty() && x + c_.TextWidth(shown) > right) {
            shown = Shortened(label, detail, right - x);
            drawn_.cut.push_back({{x, y, right, y + h_}, detail});
        }
        Write(x, y, shown, kBlack, false);
    }

    // Circle n at (x, y); the next circle's y.
    int Circle(int n, int x, int y)
    {
        // Step values past the count (the end states) draw nothing here, which lets the narrow
        // layout loop up to `step`.
        if (n > s_.stepCount)
            return y;
        // A failure is shown on the last circle, with "!" and the failure colour.
        const bool failed = s_.step == InstallStep::Failed && n == s_.stepCount;
        const Colour fill = failed ? kFailed : (n > s_.step ? kWaiting : kDone);
        c_.SetBrush(fill);
        c_.SetPen(fill + kOutline, 1);
        c_.Ellipse({x, y, x + 2 * h_ + q_, y + 2 * h_ + q_});
        // Passed steps show "o", the current and waiting steps their number.
        const std::string mark = failed ? "!" : (n < s_.step ? "o" : std::to_string(n));
        Write(x + 3 * q_ + 1, y + 2 * q_, mark, kWhite, true);
        const std::string label = Text(("st" + std::to_string(n)).c_str());
        Write(x + 3 * h_, y + 2 * q_, label, kBlack, false);
        widest_ = std::max(widest_, c_.TextWidth(label));
        // Only passed steps 1 to 7 get a result line under their label.
        if (n < s_.step && n < 8 && !s_.results[size_t(n)].empty())
            Line(x + 3 * h_, y + 2 * h_ - q_, std::string(), s_.results[size_t(n)], width_ - h_);
        return y + 4 * h_;
    }

    // A button with its text at (x, y); its right edge.
    int Button(int x, int y, const std::string& text, int32_t code)
    {
        c_.SetBold(true);
        // Measured in bold because the text is written bold.
        const int w = c_.TextWidth(text) + h_ + 3 * q_;
        c_.SetBold(false);
        const Rect r{x, y, x + w, y + 2 * h_ + 3 * q_};
        c_.SetBrush(kDone);
        c_.SetPen(kDone, 1);
        c_.FillRect(r);
        Write(x + 3 * q_, y + 3 * q_, text, kWhite, true);
        drawn_.buttons.push_back({r, code});
        return r.right;
    }

    // The panel of the current step from (left, top) to `right`; its bottom.
    int Panel(int left, int top, int right)
    {
        const int line = h_ + q_;
        int y = top;
        const uint16_t step = s_.step;
        // In the connection line, the status text beats a server list error, which beats the
        // online/offline text; the no-package state overrides all three.
        if (step == InstallStep::Waiting) {
            Line(left, y, Text("key2"), in_.chosenPackage, right);
            y += line + 2 * q_;
            std::string connection =
                in_.online
                    ? Text("fast1") + std::to_string(PackageMegabytes(in_.expectedSize)) + Text("fast2")
                    : Text("none");
            if (!in_.serverListError.empty())
                connection = in_.serverListError;
            if (!in_.statusText.empty())
                connection = in_.statusText;
            const bool noPackage = s_.state == InstallState::NoPackage;
            if (noPackage)
                connection = Text("noPkg") + in_.chosenPackage;
            Line(left, y, std::string(), connection, right);
            y += line;
            Button(left, y, Text("sys0"), Command::Escape);
            // The Network button's offset is measured with the sys1 text, not with the shown sys0
            // button.
            const int gap = c_.TextWidth(Text("sys1")) + 3 * h_ + 3 * q_;
            if (!in_.online || !in_.serverListError.empty() || noPackage)
                Button(left + gap, y, Text("sys5"), Command::Network);
            return y + 2 * h_ + 3 * q_ + h_;
        }
        // The bar is 3 pixels high and rounds up: width 200, progress 1 of 3 gives ceil(66.67) =
        // 67; with total 0 it is drawn full.
        if (step >= InstallStep::Download && step <= InstallStep::DataTest) {
            const std::string n = std::to_string(step);
            Line(left, y, Text(("ac" + n).c_str()), s_.details[step], right);
            y += line;
            const int width = std::max(1, right - left);
            c_.SetBrush(kBarBack);
            c_.FillRect({left, y, left + width, y + 3});
            int done = width;
            if (s_.total > 0)
                done = std::min(width, int(std::ceil(double(width) * s_.progress / s_.total)));
            c_.SetBrush(kDone);
            c_.FillRect({left, y, left + std::max(0, done), y + 3});
            y += 3 + q_;
            // During the download the tail is the time estimate, in the later steps the worker's
            // last message.
            const std::string tail = step == InstallStep::Download ? in_.estimate : s_.lastMessage;
            Line(left, y, Text(("dt" + n).c_str()), tail, right);
            y += line;
            Button(left, y, Text("sys0"), Command::Escape);
            return y + 2 * h_ + 3 * q_ + h_;
        }
        if (step == InstallStep::Finished) {
            Line(left, y, std::string(), Text("oktx"), right);
            y += line;
            const int r = Button(left, y, Text("ok_1"), Command::Enter);
            Button(r + h_, y, Text("ok_2"), Command::Escape);
            return y + 2 * h_ + 3 * q_ + h_;
        }
        if (step == InstallStep::Failed) {
            // Keeps the button above the bottom margin: height 400, h 16, q 4 gives 400 - 48 - 44
            // = 308 as the lowest top.
            const int bottomLimit = height_ - 3 * h_ - (2 * h_ + 3 * q_);
            y = std::max(0, std::min(y, bottomLimit));
            Button(left, y, Text("sys0"), Command::Escape);
            return y + 2 * h_ + 3 * q_ + h_;
        }
        return y;
    }

    Canvas& c_;
    int width_;
    int height_;
    const InstallerSnapshot& s_;
    const InstallerPageInput& in_;
    int h_;
    int q_;
    int widest_ = 0;
    InstallerPageDrawn drawn_;
};

// Closing the window counts as Escape.
class CloseAsEscape : public QObject {
public:
    explicit CloseAsEscape(std::function<bool()> onClose) : onClose_(std::move(onClose)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A close is let through only when `onClose_` returns true; otherwise it is ignored and
        // filtered out.
        if (event->type() == QEvent::Close && !onClose_()) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool()> onClose_;
};

} // namespace

// Edges do not count, and the first match wins; 0 matches no command in `RunCommand`.
int32_t InstallerButtonAt(const std::vector<InstallerButton>& buttons, Point p)
{
    for (const InstallerButton& b : buttons)
        if (b.rect.left < p.x && p.x < b.rect.right && b.rect.top < p.y && p.y < b.rect.bottom)
            return b.code;
    return 0;
}

InstallerPageDrawn DrawInstallerPage(Canvas& canvas, int width, int height, const InstallerSnapshot& s,
                                     const InstallerPageInput& in, int& fontHeight)
{
    // The caller keeps the height between paints; `Build` sets it to 0 so the next paint measures
    // again, and at least 1 is passed on.
    if (fontHeight <= 4) {
        canvas.SetFont(in.font);
        fontHeight = std::abs(canvas.TextHeight("\xC8g"));
    }
    return PageDrawing(canvas, width, height, s, in, std::max(fontHeight, 1)).Draw();
}

// Dividing by 1.16e-5 turns days into seconds. Elapsed 0.001 days with 250 of 1000 done gives
// 0.001 * 750 / 250 = 0.003 days, 259 s + 1 = 260 s, shown as (260 + 40) / 60 = 5 min; adding 40
// rounds up from 20 s past a minute.
std::string DownloadEstimate(double& start, double now, int32_t progress, int32_t total)
{
    if (start == 0) {
        start = now;
        return {};
    }
    // More than a hundredth must be done, e.g. total 1000 needs progress 11 or more.
    if (total / 100 < progress && progress > 0) {
        const long seconds = std::lround((now - start) * (total - progress) / progress / 1.16e-5) + 1;
        if (seconds < 100)
            return std::to_string(seconds) + " sec";
        return std::to_string((seconds + 40) / 60) + " min";
    }
    return " oo";
}

TInstWin::TInstWin(PageState& state, Canvas& canvas, int width, int height, TMainForm* owner,
                   InstallerServices services)
    : TPraded(state, canvas, width, height), owner_(owner), services_(std::move(services))
{
    // The QPointer and `PostToMainThread` let workers set the title or restore the window from
    // their own threads, and they skip a window already destroyed.
    QPointer<QWidget> window(owner);
    services_.setTitle = [window](const std::string& title) {
        PostToMainThread([window, title] {
            if (window)
                window->setWindowTitle(Cp1250ToQString(title));
        });
    };
    services_.restoreWindow = [window] {
        PostToMainThread([window] {
            if (window && window->isMinimized())
                window->showNormal();
        });
    };
    calls_.end = [owner](int code) {
        if (owner != nullptr)
            owner->Terminate(code);
    };
    calls_.ask = [](std::string_view text) { return AskYesNoCancel(text); };
    calls_.openAbout = [owner] { RunDialog<TOAplikaci>(owner); };
    calls_.openNetSettings = [owner] { return RunDialog<TSetNet>(owner) == QDialog::Accepted; };
    calls_.startGetList = [] { StartGetList(); };
    calls_.parseList = [] { return ParseUpdateList(true, false); };
    calls_.now = NowDays;
    calls_.text = DefaultText;
    if (owner != nullptr) {
        // The first close runs Escape, which may ask and be declined; the window closes only once
        // the program is stopping.
        closeFilter_ = std::make_unique<CloseAsEscape>([this] {
            if (!stopped_)
                RunCommand(Command::Escape);
            return stopped_;
        });
        owner->installEventFilter(closeFilter_.get());
    }
}

// The filter goes first so a close during teardown cannot call into this page; `stop_` asks the
// installer to end before both threads are joined.
TInstWin::~TInstWin()
{
    if (owner_ != nullptr && closeFilter_)
        owner_->removeEventFilter(closeFilter_.get());
    stop_ = true;
    if (installerThread_.joinable())
        installerThread_.join();
    if (copierThread_.joinable())
        copierThread_.join();
    if (networkStopped_)
        ResumeNetwork();
}

std::string TInstWin::Text(const char* section, const char* key) const
{
    return calls_.text(section, key);
}

// Forces the next `Paint` to measure the font again.
void TInstWin::Build()
{
    fontHeight_ = 0;
    TPraded::Build();
}

// Out of every five ticks, one checks for changes (and forces a repaint every 100 ticks) and the
// next does the work; the rest do nothing.
void TInstWin::Tick()
{
    ++ticks_;
    if (ticks_ % 5 == 0) {
        InstallerSnapshot now;
        now.step = installer_.step.load();
        now.stepCount = installer_.stepCount.load();
        now.state = installer_.state.load();
        now.progress = installer_.progress.load();
        if (now.progress != seen_.progress || now.step != seen_.step || now.stepCount != seen_.stepCount ||
            now.state != seen_.state || ticks_ % 100 == 0)
            repaint = true;
        seen_ = now;
    } else if (ticks_ % 5 == 1) {
        InstallerWork();
    }
}

void TInstWin::Paint()
{
    const InstallerSnapshot s = installer_.Snapshot();
    const UpdateSharedValues& u = UpdateShared();
    InstallerPageInput in;
    in.chosenPackage = u.ChosenPackage();
    in.expectedSize = u.ExpectedPackageSize();
    // While waiting, `progress` carries the online value stored by `StartInstallWorker`.
    in.online = s.step == InstallStep::Waiting ? s.progress != 0 : true;
    in.serverListError = u.ServerListError();
    in.statusText = UpdateStatusText().Get();
    // The first call during the download stores the start time in `downloadStart_`.
    if (s.step == InstallStep::Download)
        in.estimate = DownloadEstimate(downloadStart_, calls_.now(), s.progress, s.total);
    in.font = state.pageFont;
    in.text = calls_.text;
    drawn_ = DrawInstallerPage(*canvas, width, height, s, in, fontHeight_);
}

// Joins only threads that have set their done flag, so the main thread does not block on a running
// worker.
void TInstWin::JoinFinished()
{
    if (installerDone_.load() && installerThread_.joinable())
        installerThread_.join();
    if (copierDone_.load() && copierThread_.joinable())
        copierThread_.join();
}

void TInstWin::InstallerWork()
{
    JoinFinished();
    const uint16_t step = installer_.step.load();
    // A step of 0 or more than 3 past the count is treated as not started.
    if (step == 0 || step > installer_.stepCount.load() + 3)
        installer_.step = InstallStep::Waiting;
    StartInstallWorker();
    // Once the copier has started the copy, this program ends.
    if (installer_.state.load() == InstallState::CopyStarted && !stopped_)
        StopProgram();
}

InstallerPlace TInstWin::Place() const
{
    InstallerPlace p;
    p.programFolder = ProgramStart().ProgramFolder;
    p.installBase = InstallBase();
    p.package = UpdateShared().ChosenPackage();
    p.expectedSize = UpdateShared().ExpectedPackageSize();
    return p;
}

// Acts only while waiting. On its first run a state of 0 becomes Ready, and the online value goes
// into `progress` for the panel. A fetch of the server list starts when online and none is ready
// or running. The install runs here when the program folder's package name equals the package name
// without its last 4 characters; otherwise the copier runs.
void TInstWin::StartInstallWorker()
{
    if (installer_.step.load() != InstallStep::Waiting)
        return;
    if (firstWork_) {
        firstWork_ = false;
        if (installer_.state.load() == 0)
            installer_.state = InstallState::Ready;
    }
    const int32_t online = services_.isOnline();
    installer_.progress = online;
    UpdateSharedValues& u = UpdateShared();
    if (online != 0 && !u.serverListReady.load() && !u.serverListFetchStarted.load())
        calls_.startGetList();
    // Each finished fetch is parsed once (a parse writes the run log).
    if (!u.serverListReady.load()) {
        // Clearing the flag while no list is ready lets the next finished fetch be parsed.
        listParsed_ = false;
    } else if (!listParsed_ && u.ServerListError().empty()) {
        listParsed_ = true;
        const std::string wanted = u.ChosenPackage();
        if (!wanted.empty() && u.ExpectedPackageSize() == 0 && !calls_.parseList() &&
            !u.ChosenPackage().empty())
            installer_.state = InstallState::NoPackage;
    }
    const std::string package = u.ChosenPackage();
    // Negative states, an unknown size, being offline or a package not accepted by
    // `IsInstallablePackage` all keep the page waiting.
    if (online == 0 || u.ExpectedPackageSize() == 0 || installer_.state.load() < 0 ||
        !IsInstallablePackage(package))
        return;
    if (PackageNameOfFolder(ProgramStart().ProgramFolder) == package.substr(0, package.size() - 4))
        StartInstaller();
    else
        StartCopier();
}

// One installer thread at a time; the thread reads `runningPlace_` through `this`.
void TInstWin::StartInstaller()
{
    if (installerThread_.joinable() || stopped_)
        return;
    runningPlace_ = Place();
    if (!IsInstallablePackage(runningPlace_.package))
        return;
    installerDone_ = false;
    installerThread_ = std::thread([this] {
        RunInstaller(installer_, services_, runningPlace_, calls_.text, stop_);
        installerDone_ = true;
    });
}

void TInstWin::StartCopier()
{
    // Once per run: the copy it starts ends this program.
    if (copierStarted_ || stopped_)
        return;
    copierStarted_ = true;
    runningPlace_ = Place();
    copierDone_ = false;
    copierThread_ = std::thread([this] {
        RunExeCopier(installer_, services_, runningPlace_, calls_.text);
        copierDone_ = true;
    });
}

// Clicks use the buttons of the last paint; a hint shows the first shortened line under the mouse,
// converted with `WinToKamS`. Every event is reported as consumed.
int32_t TInstWin::HandleEvent(int32_t code, uint8_t shift)
{
    if (code == PageEvent::LeftClick || code == PageEvent::OtherClick) {
        RunCommand(InstallerButtonAt(drawn_.buttons, state.mousePoint));
    } else if (code == PageEvent::HintRequest) {
        for (const InstallerCutText& cut : drawn_.cut)
            if (cut.rect.ContainsStrictly(state.mousePoint)) {
                std::string hint = cut.text;
                WinToKamS(hint);
                ShowHintAt(state.hintPoint, hint);
                break;
            }
    } else if (shift == PageShift::Typed) {
        RunCommand(code);
    }
    return PageEvent::Consumed;
}

void TInstWin::RunCommand(int32_t code)
{
    const int32_t st = installer_.state.load();
    switch (code) {
    case Command::Enter:
        if (st == InstallState::Installed && installer_.step.load() == InstallStep::Finished) {
            // With no install base the program file in the program folder is started, otherwise
            // the launcher under the base.
            const std::string base = InstallBase();
            // "/nw": the copy that started this update usually still runs, and
            // the new version would hand its start over to it and end.
            ShellOpen(base.empty() ? ProgramStart().ProgramFolder + kProgramFileName : base + kLauncherName,
                      {"/nw"}, false);
            StopProgram();
        } else if (st == InstallState::Ready && installer_.step.load() == InstallStep::Waiting &&
                   !installerThread_.joinable()) {
            StartInstaller();
        }
        break;
    case Command::About: calls_.openAbout(); break;
    case Command::Network:
        // After confirmed settings a no-package state is cleared and the next ready list is parsed
        // again.
        if (calls_.openNetSettings() && installer_.state.load() == InstallState::NoPackage) {
            installer_.state = InstallState::Ready;
            listParsed_ = false;
        }
        break;
    case Command::Escape:
        if (st == InstallState::Downloading || st == InstallState::Unpacking || st == InstallState::Testing) {
            // While a worker downloads, unpacks or tests, any answer other than 6 keeps the
            // program running.
            if (calls_.ask(ProgramText("Inst", "qStop")) != 6)
                break;
        }
        StopProgram();
        break;
    default: break;
    }
    // Any code, known or not, asks for a repaint.
    repaint = true;
}

int TInstWin::ExitCodeNow() const
{
    const int32_t st = installer_.state.load();
    if ((st == InstallState::Installed && installer_.step.load() == InstallStep::Finished) ||
        st == InstallState::CopyStarted)
        return 0;
    return 2;
}

// Polls every 5 ms until the deadline, then joins whatever has finished.
bool TInstWin::WaitWorkers(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    auto running = [this] {
        return (installerThread_.joinable() && !installerDone_.load()) ||
               (copierThread_.joinable() && !copierDone_.load());
    };
    while (running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    JoinFinished();
    return !running();
}

// Runs only once, because of `stopped_`. The network is stopped only while the installer thread
// still runs, and the destructor resumes it. The wait comes before the log, so the last log line
// shows the state after the workers had their time.
void TInstWin::StopProgram()
{
    if (stopped_)
        return;
    stopped_ = true;
    stop_ = true;
    const bool downloading = installerThread_.joinable() && !installerDone_.load();
    if (downloading) {
        StopNetwork();
        networkStopped_ = true;
    }
    // A worker that does not end in time is joined when the page goes.
    WaitWorkers(kStopWaitMs);
    {
        InstallerLogHandle& h = InstallerLog();
        std::lock_guard lock(h.mutex);
        if (h.log.IsOpen()) {
            h.log.Append(TakeRunLog());
            h.log.Line(InstallerWhereLine(installer_));
            h.log.Close();
        }
    }
    calls_.end(ExitCodeNow());
}

// The page is made with the default `RealInstallerServices`.
void AddInstallerPageHooks(PageHooks& hooks)
{
    hooks.makeInstWin = [](const PageContext& ctx) -> std::unique_ptr<TPraded> {
        return std::make_unique<TInstWin>(ctx.state, ctx.canvas, ctx.width, ctx.height, ctx.owner);
    };
}
