/*
 * Runs the maximal-dose batch on one worker thread owned by a program-wide MaxJoin, shows its log
 * in the Tviz dialog, and wires up the commands that show a product's maximal doses or start the
 * outside editor. The worker writes the log under MaxJoin's mutex, and the dialog's timer copies
 * it out. The two share only that string and the busy and stop flags. StartMaximJoin makes or
 * reuses the one dialog, starts the batch and runs the dialog modally, and the dialog refuses to
 * close until busy falls. ShowMaximalDoses runs that join first when the summary file is missing.
 */
#include "viewers/max_dose_join.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>

#include "datastore/db_table.h"
#include "datastore/kamenici.h"
#include "datastore/run_log.h"
#include "datastore/service_hooks.h"
#include "datastore/system_reasons.h"
#include "datastore/table_layouts.h"
#include "datastore/text_table.h"
#include "frame/commands/product_commands.h"
#include "frame/config/config_file.h"
#include "frame/hooks.h"
#include "frame/message_box.h"
#include "frame/windows/data_form.h"
#include "platform/cp1250.h"
#include "platform/fs.h"
#include "platform/gui/shell.h"
#include "ui_tviz.h"
#include "viewers/max_dose.h"
#include "viewers/viewer_hooks.h"

namespace {

constexpr int kTickMs = 200;

// The progress of the batch goes into the join's log.
class JoinProgress : public MaxDoseProgress {
public:
    // Holds a reference: this object lives on the worker's stack inside the batch call, while the
    // join is the program's static one, so the join outlives it.
    explicit JoinProgress(MaxJoin& join) : join_(join) {}
    void Append(const std::string& text) override { join_.Append(text); }
    bool StopRequested() override { return join_.StopRequested(); }

private:
    MaxJoin& join_;
};

// The one log window. The QPointer turns null by itself when the dialog is deleted, which
// WA_DeleteOnClose does after each close, so the next command builds a new one.
QPointer<Tviz>& WindowSlot()
{
    static QPointer<Tviz> window;
    return window;
}

std::string MaxDoseFolder()
{
    // The start command trims this setting to its first blank-free word and uses that as the
    // batch's path prefix.
    return Config().Read([](const ConfigValues& v) { return v.MaximDir; });
}

std::string EditorProgram()
{
    // OpenMaxDoseEditor keeps only the part before the first "|" as the program path.
    return Config().Read([](const ConfigValues& v) { return v.maximEditor; });
}

} // namespace

// --- The join ----------------------------------------------------------------------

MaxJoin::~MaxJoin()
{
    // The static join is destroyed at program exit. Asking the worker to stop and joining it keeps
    // a running batch from writing into a destroyed object.
    Stop();
}

bool MaxJoin::Start(const std::string& dataFolder, const std::string& prefix)
{
    // exchange sets the flag and returns its old value, so of two callers only the first sees
    // false and starts. The flag stays set until the worker's last line clears it.
    if (busy_.exchange(true))
        return false;
    // A finished worker still holds its thread until joined, and assigning a new std::thread over
    // a joinable one would call std::terminate.
    if (worker_.joinable())
        worker_.join();
    // A stop asked of the previous run must not end this one.
    stop_ = false;
    SetLog(prefix);
    // The batch is copied into the lambda, so SetBatch during a run affects only the next run. The
    // strings are copied because the caller's may be gone before the thread reads them.
    worker_ = std::thread([this, dataFolder, prefix, batch = batch_] {
        std::string result;
        try {
            JoinProgress progress(*this);
            result =
                batch ? batch(dataFolder, prefix, progress) : RunMaxDoseBatch(dataFolder, prefix, progress);
        } catch (const std::exception& e) {
            // The log is the user's: the reason in the program's words (the
            // log is UTF-8); the library's own text goes to the run log.
            AppendRunLog(std::string("Maxim join: ") + e.what() + "\r\n");
            result = "fatal: " + Cp1250ToUtf8(KamToWin(ExceptionReasonText(e)));
        } catch (...) {
            // An exception of any other type leaves only this word, and nothing goes to the run
            // log.
            result = "fatal";
        }
        // The result replaces the whole log instead of being appended, so the progress lines go
        // and the header becomes the first line.
        SetLog("Výsledek propojení maximálek:\r" + result);
        busy_ = false; // last: the window may close from here on
    });
    return true;
}

std::string MaxJoin::Log() const
{
    std::lock_guard lock(mutex_);
    return log_;
}

void MaxJoin::SetLog(std::string text)
{
    std::lock_guard lock(mutex_);
    log_ = std::move(text);
}

void MaxJoin::Append(const std::string& text)
{
    std::lock_guard lock(mutex_);
    log_ += text;
    // The log keeps its last lines only.
    constexpr size_t kLimit = 150;
    // Each call drops at most one leading line (through its CR), or 20 bytes when there is no CR,
    // so a long append can leave the log above the limit. Example: a 160-byte log whose first CR
    // is at index 30 loses 31 bytes and keeps 129.
    if (log_.size() > kLimit) {
        const size_t cr = log_.find('\r');
        log_.erase(0, cr == std::string::npos ? 20 : cr + 1);
    }
}

void MaxJoin::Stop()
{
    // The batch reads this flag through JoinProgress::StopRequested. join then blocks until the
    // worker has set its final log and cleared busy.
    stop_ = true;
    if (worker_.joinable())
        worker_.join();
}

MaxJoin& TheMaxJoin()
{
    static MaxJoin join;
    return join;
}

// --- The log window ------------------------------------------------------------------

Tviz::Tviz(MaxJoin& join, QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::Tviz>()), join_(join)
{
    ui_->setupUi(this);
    // The dialog deletes itself once closed, which also clears WindowSlot's pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    // The timer is parented to the dialog, so it is deleted with it. It starts at once, so the log
    // is copied even before exec.
    Tikal_ = new QTimer(this);
    Tikal_->setInterval(kTickMs);
    connect(Tikal_, &QTimer::timeout, this, &Tviz::TikalTimer);
    Tikal_->start();
}

Tviz::~Tviz() = default;

QPlainTextEdit* Tviz::Memo() const
{
    return ui_->mm;
}

void Tviz::TikalTimer()
{
    // The log separates lines with CR, but QPlainTextEdit breaks lines at LF, so the CRs are
    // replaced before comparing.
    QString text = QString::fromUtf8(join_.Log());
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Text is set only when it differs, so an unchanged log does not reset the view and selection
    // on each tick.
    if (ui_->mm->toPlainText() != text)
        ui_->mm->setPlainText(text);
    QWidget* vp = ui_->mm->viewport();
    const bool busy = join_.Busy();
    if (busy && vp->cursor().shape() != Qt::WaitCursor)
        vp->setCursor(Qt::WaitCursor);
    else if (!busy && vp->cursor().shape() == Qt::WaitCursor)
        vp->unsetCursor();
}

void Tviz::closeEvent(QCloseEvent* event)
{
    // While the worker runs the close is ignored, so the window stays until the final log has been
    // shown.
    if (join_.Busy()) {
        event->ignore();
        return;
    }
    Tikal_->stop();
    ui_->mm->clear();
    QDialog::closeEvent(event);
}

void Tviz::reject()
{
    // Escape reaches reject rather than closeEvent, so it is refused in the same way while busy.
    if (!join_.Busy())
        QDialog::reject();
}

Tviz* MaxJoinWindow()
{
    return WindowSlot().data();
}

// --- Commands ------------------------------------------------------------------------

namespace MaxDoseCommands {

void StartMaximJoin()
{
    QPointer<Tviz>& window = WindowSlot();
    MaxJoin& join = TheMaxJoin();
    // During a run the existing window is only brought forward; no second batch is started.
    if (window && join.Busy()) {
        window->raise();
        window->activateWindow();
        return;
    }
    if (!window)
        window = new Tviz(join, MainDataForm() ? MainDataForm()->Widget() : nullptr);
    std::string prefix = MaxDoseFolder();
    // Leading blanks are dropped and the value is cut at the next blank, so "  /data/max/ extra"
    // gives "/data/max/". An empty or all-blank setting ends here without a join.
    const size_t start = prefix.find_first_not_of(' ');
    prefix = start == std::string::npos ? std::string() : prefix.substr(start);
    prefix = prefix.substr(0, prefix.find(' '));
    if (prefix.empty())
        return;
    window->setWindowTitle(QStringLiteral("Maxim propojeni"));
    join.Start(DataDir(), prefix);
    // One refresh now, so the prefix shows before the first timer tick.
    window->TikalTimer();
    // Modal: it returns only when the dialog closes, which closeEvent and reject allow only after
    // the batch has finished.
    window->exec();
}

namespace {

// The drug a window offers: its links of kind 6, the offered ones first.
int32_t WindowDrug(const TDataForm* w)
{
    if (w == nullptr)
        return 0;
    // Link slots are tried from the last to the first. The first drug link with a positive record
    // number wins, and 0 means the window offers no drug.
    for (int i : {2, 1, 0})
        if (w->LinkKinds[static_cast<size_t>(i)] == LinkKind::Drug &&
            w->LinkValues[static_cast<size_t>(i)] > 0)
            return w->LinkValues[static_cast<size_t>(i)];
    return 0;
}

} // namespace

void ShowMaximalDoses()
{
    // The join's window and the boxes below let the window be closed meanwhile.
    const DataFormRef active = ActiveDataForm();
    if (!active || active->IsEmpty())
        return;
    // Without the summary no product's file can be found, so the join runs first. When
    // StartMaximJoin runs a join, it returns only after the batch has ended.
    if (!FileExists(MaxDoseFolder() + ".maxim.stx"))
        MaxDoseCommands::StartMaximJoin();
    if (!active)
        return;
    const int32_t record = WindowDrug(active.get());
    if (record < 1)
        return;
    TDbTable kl;
    OpenTable(kl, TFileId("kl"), TFileId("klrc"), static_cast<uint16_t>(kKlLayout.Length()));
    // A failed open leaves DbStatus nonzero and gives an empty MaxDoseProduct, whose false
    // hasDocument ends the command below. DbStatus is reset so later table calls start clean.
    const MaxDoseProduct product = DbStatus == 0 ? MaxDoseProductOf(record, kl) : MaxDoseProduct{};
    DbStatus = 0;
    OpenTable(kl, TFileId(), TFileId(), 0);
    // A product of a specific treatment programme: the current product
    // registered under the same number carries the file.
    if (product.counterpart) {
        ShowMessage(LookupText(UiTexts, "Hlasky", "neSoub"));
        // The message box lets the window close, so the link is changed only while the window
        // still exists.
        if (!active)
            return;
        // Only the first drug slot, scanned from the last, takes the counterpart's record, so the
        // viewer opened below shows that product.
        for (int i : {2, 1, 0})
            if (active->LinkKinds[static_cast<size_t>(i)] == LinkKind::Drug) {
                active->LinkValues[static_cast<size_t>(i)] = product.record;
                break;
            }
    }
    // Without an SPC there is no document to give the outside editor.
    if (!product.hasDocument)
        return;
    // An SPC viewer open already is reset at the maximal-dose paragraph too.
    OpenRecordViewer(StatCodeOfText("dSP"), false, 5);
}

void OpenMaxDoseEditor(const std::string& code, const std::string& documentName, const std::string& text,
                       uint16_t documentNumber)
{
    std::string program = EditorProgram();
    program = program.substr(0, program.find('|'));
    // A missing or empty program path ends the command silently, with no message.
    if (program.empty() || !FileExists(program))
        return;
    const std::string folder = MaxDoseFolder();
    std::string target;
    // An empty name means the summary has no line for the code, so a request file is written
    // instead.
    const std::string name = FindMaxDoseFileName(folder, code);
    if (!name.empty()) {
        // The summary is as old as the last join: the editor may have
        // deleted or renamed the file since.
        target = MaxDoseFilePath(folder, name);
        if (!FileExists(target)) {
            ShowError(LookupText(UiTexts, "Chyby", "FileNo") + KamOfUtf8(target));
            return;
        }
    } else {
        if (!HasProductCodeMarker(text))
            return;
        MaxDoseRequest request;
        request.codes = DocumentProductCodes(text);
        TDbTable klrc;
        OpenTable(klrc, TFileId("kl"), TFileId("klrc"), static_cast<uint16_t>(kKlLayout.Length()));
        // Registration-number codes are added only when "kl" opened, and DbStatus is reset either
        // way.
        if (DbStatus == 0)
            for (std::string& c : CollectRegCodes(text, klrc))
                request.codes.push_back(std::move(c));
        DbStatus = 0;
        OpenTable(klrc, TFileId(), TFileId(), 0);
        ReadSection10(text, request);
        request.documentNumber = documentNumber;
        // The request file is named after the document and placed in the maximal-dose folder. A
        // nonzero result of WriteFileAtomic is a reason that IoReasonText turns into words.
        target = folder + documentName + ".spx";
        if (int r = WriteFileAtomic(target, RvxmlExport(request))) {
            ShowError(LookupText(UiTexts, "Chyby", "FileSave") + KamOfUtf8(target) + " (" + IoReasonText(r) +
                      ")");
            return;
        }
    }
    const int started =
        CurrentShell().StartDetached(QString::fromStdString(program), {QString::fromStdString(target)});
    // A result of 32 or less counts as a failure, and its number is shown with the program.
    if (started <= 32)
        ShowError(KamOfUtf8(program) + ": " + std::to_string(started));
}

} // namespace MaxDoseCommands

void RegisterMaxDoseServices()
{
    using namespace MaxDoseCommands;
    // The current set is taken out, this file's entries are filled in and the set is put back, so
    // entries set elsewhere stay. The window hooks are handled the same way.
    ViewerServices services = SetViewerServices({});
    services.startMaximJoin = [] { MaxDoseCommands::StartMaximJoin(); };
    services.showMaximalDoses = [] { MaxDoseCommands::ShowMaximalDoses(); };
    SetViewerServices(std::move(services));
    ViewerWindowHooks hooks = SetViewerWindowHooks({});
    hooks.openMaxDoseEditor = [](const std::string& code, const std::string& name, const std::string& text,
                                 uint16_t number) {
        MaxDoseCommands::OpenMaxDoseEditor(code, name, text, number);
    };
    SetViewerWindowHooks(std::move(hooks));
}
