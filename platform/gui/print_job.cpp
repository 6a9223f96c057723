#include "platform/gui/print_job.h"

#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

PrintJob::~PrintJob() = default;

// ------------------------------------------------------------ PrinterPrintJob

PrinterPrintJob::PrinterPrintJob() = default;

PrinterPrintJob::~PrinterPrintJob()
{
    End();
    canvas_.reset();
}

QPrinter& PrinterPrintJob::Printer()
{
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

void PrinterPrintJob::SetOutputFile(const QString& path)
{
    QPrinter& p = Printer();
    if (path.isEmpty()) {
        p.setOutputFormat(QPrinter::NativeFormat);
        p.setOutputFileName(QString());
    } else {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(path);
    }
}

void PrinterPrintJob::SetTitle(const QString& title)
{
    title_ = title;
}

Canvas& PrinterPrintJob::Surface()
{
    if (!canvas_)
        canvas_ = std::make_unique<PainterCanvas>(&Printer(), Printer().resolution());
    return *canvas_;
}

bool PrinterPrintJob::Begin(PrintFailure& failure)
{
    if (open_)
        return true;
    QPrinter& p = Printer();
    const QString file = p.outputFileName();
    if (file.isEmpty() &&
        (p.outputFormat() == QPrinter::PdfFormat || QPrinterInfo::availablePrinterNames().isEmpty())) {
        failure = {PrintFailure::Reason::NoPrinter, 0};
        return false;
    }
    if (!file.isEmpty()) {
        // Made when missing, as the printer will; its content stays until the
        // job writes it.
        const int fd =
            ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd < 0) {
            failure = {PrintFailure::Reason::OutputFile, errno};
            return false;
        }
        ::close(fd);
    }
    p.setDocName(title_);
    p.setCreator(title_);
    Canvas& c = Surface();
    // The painter, and with it the job, starts at the first drawing call; an
    // empty text over a clear brush starts it without drawing anything.
    const CanvasBrush brush = c.State().brush;
    c.SetBrushStyle(BrushStyle::Clear);
    c.TextRect(Rect{0, 0, 1, 1}, 0, 0, std::string_view());
    c.SetBrush(brush.colour, brush.style);
    if (!p.paintingActive() || p.printerState() == QPrinter::Error || p.printerState() == QPrinter::Aborted) {
        canvas_->EndPaint();
        failure = {PrintFailure::Reason::Refused, 0};
        return false;
    }
    open_ = true;
    return true;
}

void PrinterPrintJob::NewPage()
{
    if (open_)
        Printer().newPage();
}

bool PrinterPrintJob::End()
{
    if (!open_)
        return true;
    open_ = false;
    canvas_->EndPaint();
    return Printer().printerState() != QPrinter::Error;
}

int PrinterPrintJob::PageWidth()
{
    return Printer().width();
}

int PrinterPrintJob::PageHeight()
{
    return Printer().height();
}

bool PrinterPrintJob::Setup(QWidget* parent)
{
    End();
    QPrintDialog dialog(&Printer(), parent);
    return dialog.exec() == QDialog::Accepted;
}

// ----------------------------------------------------------- RecordingPrintJob

RecordingPrintJob::RecordingPrintJob(int pageWidth, int pageHeight)
    : pageWidth_(pageWidth), pageHeight_(pageHeight)
{}

int RecordingPrintJob::JobsBegun() const
{
    int n = 0;
    for (const Event& e : events_)
        n += e.kind == Event::Kind::Begin;
    return n;
}

void RecordingPrintJob::Clear()
{
    events_.clear();
    canvas_.Clear();
}

bool RecordingPrintJob::Begin(PrintFailure& failure)
{
    if (open_)
        return true;
    if (failure_.reason != PrintFailure::Reason::None) {
        failure = failure_;
        failure_ = {};
        return false;
    }
    events_.push_back({Event::Kind::Begin, title_, canvas_.Calls().size()});
    open_ = true;
    return true;
}

void RecordingPrintJob::NewPage()
{
    if (open_)
        events_.push_back({Event::Kind::NewPage, QString(), canvas_.Calls().size()});
}

bool RecordingPrintJob::End()
{
    if (!open_)
        return true;
    open_ = false;
    events_.push_back({Event::Kind::End, QString(), canvas_.Calls().size()});
    return true;
}

bool RecordingPrintJob::Setup(QWidget*)
{
    events_.push_back({Event::Kind::Setup, QString(), canvas_.Calls().size()});
    return true;
}
