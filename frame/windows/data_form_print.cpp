/*
 * Prints a data window's title through one shared PrintJob held in a function-local slot. A
 * printer job is created there on first use. PrintY and PrintLineHeight carry the vertical
 * position between headers. A print on a job that is still open therefore continues below a rule
 * or on a new page. After each print the job is ended, unless a ScopedPrintBatch is active or the
 * print-saving option is set. Failed job ends are counted, so PrintDataWindow can tell whether its
 * job ended well even when another step ended it.
 */
#include "frame/windows/data_form.h"

#include "datastore/kamenici.h"
#include "datastore/system_reasons.h"
#include "datastore/text_table.h"
#include "frame/report_hook.h"
#include "frame/windows/data_form_private.h"
#include "frame/windows/style.h"
#include "platform/cp1250.h"
#include "platform/gui/print_job.h"

using data_form_detail::AssertMainThread;

// Vertical position on the current page in the surface's units. It is reset to 0 when a job begins
// or a new page starts.
int32_t PrintY = 0;
int32_t PrintLineHeight = 0;

namespace {

std::unique_ptr<PrintJob>& JobSlot()
{
    static std::unique_ptr<PrintJob> job;
    return job;
}

// Nesting count of live ScopedPrintBatch objects; while it is above zero, jobs are kept open
// between prints.
int& PrintBatchDepth()
{
    static int depth = 0;
    return depth;
}

// How many jobs failed as they ended: a print whose job another step ended
// (a list ends its own) learns of the failure from here.
int& FailedJobEnds()
{
    static int failed = 0;
    return failed;
}

} // namespace

PrintJob& CurrentPrintJob()
{
    std::unique_ptr<PrintJob>& job = JobSlot();
    if (!job)
        job = std::make_unique<PrinterPrintJob>();
    return *job;
}

// Ends the old job without counting or reporting a failure, then installs the new one and hands
// back the old one. Passing null empties the slot, so the next print makes a printer job again.
std::unique_ptr<PrintJob> SetPrintJob(std::unique_ptr<PrintJob> job)
{
    std::unique_ptr<PrintJob>& slot = JobSlot();
    if (slot)
        slot->End();
    std::swap(slot, job);
    return job;
}

// True when there is no job or it ends well. A failure is counted and reported, and the job stays
// in the slot.
bool EndPrintJob()
{
    std::unique_ptr<PrintJob>& job = JobSlot();
    PrintFailure failure;
    if (!job || job->End(failure))
        return true;
    ++FailedJobEnds();
    ReportError(PrintFailureText(failure));
    return false;
}

bool EndPrintJobUnlessKept()
{
    const bool keep =
        PrintBatchDepth() > 0 || Config().Read([](const ConfigValues& v) { return v.PrintSavingOption; });
    // A kept job is not ended and counts as success.
    return keep || EndPrintJob();
}

bool PrinterSetup(QWidget* parent)
{
    // Ends any open job first, so setup starts from a job that is not open. A failed end has
    // already been reported.
    EndPrintJob();
    return CurrentPrintJob().Setup(parent);
}

ScopedPrintBatch::ScopedPrintBatch()
{
    ++PrintBatchDepth();
}

ScopedPrintBatch::~ScopedPrintBatch()
{
    --PrintBatchDepth();
}

std::string PrintFailureText(const PrintFailure& failure)
{
    // atEnd picks which message is used. Refused and None share the same reason text.
    std::string text = LookupText(UiTexts, "Chyby", failure.atEnd ? "PrnEnd" : "NoPrint");
    switch (failure.reason) {
    case PrintFailure::Reason::NoPrinter: text += LookupText(UiTexts, "Duvod", "Tiskarna"); break;
    case PrintFailure::Reason::OutputFile: text += SystemReasonText(failure.error); break;
    case PrintFailure::Reason::CutShort: text += LookupText(UiTexts, "Duvod", "Kratky"); break;
    case PrintFailure::Reason::Refused:
    case PrintFailure::Reason::None: text += LookupText(UiTexts, "Duvod", "TiskOdmitl"); break;
    }
    return text;
}

void TDataForm::PrintHeader(const std::string& title)
{
    AssertMainThread("Tisk");
    PrintJob& job = CurrentPrintJob();
    job.SetTitle(ProgramDisplayText("Hlasky", "TiskJob"));
    Canvas& c = job.Surface();
    const ConfigFont printFont = Config().Read([](const ConfigValues& v) { return v.PrintFont; });
    CanvasFont font = CanvasFontOfSetting(printFont);
    c.SetFont(font);
    c.SetBrushStyle(BrushStyle::Clear);
    PrintLineHeight = c.TextHeight("0");

    if (job.IsOpen()) {
        // Example with line height 20 on a page 1000 high: at PrintY 900, 900 + 80 < 1000, so a
        // rule is drawn at 910 and PrintY becomes 910 + 20 + 6 = 936. At PrintY 930 a new page
        // starts instead.
        if (PrintY + 4 * PrintLineHeight < job.PageHeight()) {
            c.SetPen(0, 3);
            PrintY += PrintLineHeight / 2;
            c.MoveTo(0, PrintY);
            c.LineTo(job.PageWidth(), PrintY);
            PrintY += PrintLineHeight + PrintLineHeight / 3;
        } else {
            job.NewPage();
            PrintY = 0;
        }
    } else {
        PrintFailure failure;
        // A failed start is thrown as PrintJobError, which PrintDataWindow catches and reports.
        if (!job.Begin(failure))
            throw PrintJobError(failure);
        PrintY = 0;
    }
    c.SetBold(true);
    c.TextOut(0, PrintY, KamToWin(title));
    // The title is bold; after it, the font's own bold setting is restored.
    c.SetBold(font.bold);
    PrintY += PrintLineHeight + PrintLineHeight / 2;
}

void TDataForm::Tisk()
{
    PrintHeader(Title + Subtitle);
}

bool PrintDataWindow(TDataForm* form)
{
    AssertMainThread("PrintDataWindow");
    if (form == nullptr || form->IsEmpty())
        return false;
    // Only ends that fail during this call change the count, so this print's result ignores
    // failures left from earlier jobs.
    const int failedBefore = FailedJobEnds();
    try {
        form->Tisk();
    } catch (const PrintJobError& e) {
        EndPrintJob();
        ReportError(PrintFailureText(e.failure));
        return false;
    } catch (...) {
        EndPrintJob(); // what was printed so far still comes out
        throw;
    }
    // The result is not needed here, because a failed end raises FailedJobEnds, which the return
    // value checks.
    EndPrintJobUnlessKept();
    return FailedJobEnds() == failedBefore;
}
