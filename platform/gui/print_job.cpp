#include "platform/gui/print_job.h"

#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

PrintJob::~PrintJob() = default;

namespace {

// Whether the file holds a whole PDF document, which ends with its "%%EOF"
// mark: 0 yes, an errno when it cannot be read (gone with its folder), -1
// when it is cut short.  A device or a pipe is taken as it is.
int CheckWrittenPdf(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return 0;
    }
    // The mark closes the file, followed by a line break at most.
    char tail[32];
    const off_t from = st.st_size > static_cast<off_t>(sizeof tail) ? st.st_size - sizeof tail : 0;
    const ssize_t got = ::pread(fd, tail, sizeof tail, from);
    const int err = got < 0 ? errno : 0;
    ::close(fd);
    if (err != 0)
        return err;
    const std::string_view end(tail, static_cast<size_t>(got));
    return end.find("%%EOF") != std::string_view::npos ? 0 : -1;
}

} // namespace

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

bool PrinterPrintJob::End(PrintFailure& failure)
{
    if (!open_)
        return true;
    open_ = false;
    QPrinter& p = Printer();
    const bool failed = p.printerState() == QPrinter::Error || p.printerState() == QPrinter::Aborted;
    if (!canvas_->EndPaintChecked() || failed) {
        failure = {PrintFailure::Reason::Refused, 0, true};
        return false;
    }
    // The toolkit writes the file on the way and says nothing of a write
    // that failed or of a file taken away meanwhile: the file itself tells.
    if (const QString file = p.outputFileName(); !file.isEmpty()) {
        const int result = CheckWrittenPdf(file);
        if (result > 0) {
            failure = {PrintFailure::Reason::OutputFile, result, true};
            return false;
        }
        if (result < 0) {
            failure = {PrintFailure::Reason::CutShort, 0, true};
            return false;
        }
    }
    return true;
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

bool RecordingPrintJob::End(PrintFailure& failure)
{
    if (!open_)
        return true;
    open_ = false;
    events_.push_back({Event::Kind::End, QString(), canvas_.Calls().size()});
    if (endFailure_.reason != PrintFailure::Reason::None) {
        failure = endFailure_;
        failure.atEnd = true;
        endFailure_ = {};
        return false;
    }
    return true;
}

bool RecordingPrintJob::Setup(QWidget*)
{
    events_.push_back({Event::Kind::Setup, QString(), canvas_.Calls().size()});
    return true;
}
