#pragma once
// One print job that stays open across several prints.
//
// Printing draws through a Canvas (platform/gui/canvas.h) in printer pixels: text
// placed by its top-left corner, pages PageWidth() x PageHeight().  The job
// begins with Begin (its title is the one set before), goes on with NewPage
// and ends with End.  PrinterPrintJob is the real one (QPrinter with one
// QPainter through a PainterCanvas; a PDF file when an output file is set);
// RecordingPrintJob lists what happened, for tests.
//
// Main thread only.

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/canvas.h"
#include "platform/gui/recording_canvas.h"

class QPrinter;
class QWidget;

// Why a job did not start, or did not come out whole at its end; the caller
// words it in the program's language.
struct PrintFailure {
    enum class Reason {
        None,
        NoPrinter,  // no printer is installed and no file was chosen
        OutputFile, // the chosen file cannot be written (or is gone at the end): `error` is the errno
        Refused,    // the printer did not accept the job (or failed to finish it)
        CutShort,   // the file ends before the document does: a write failed on the way
    };
    Reason reason = Reason::None;
    int error = 0;
    bool atEnd = false; // the job began, and failed when it ended
};

class PrintJob {
public:
    virtual ~PrintJob();

    virtual bool IsOpen() const = 0;
    // The job's title as the print queue shows it; takes effect at the next
    // Begin.
    virtual void SetTitle(const QString& title) = 0;
    // Starts the job.  False, with the reason in `failure`, when it cannot
    // start (no printer, the output file cannot be written).
    virtual bool Begin(PrintFailure& failure) = 0;
    // Ends the current page and starts the next one.
    virtual void NewPage() = 0;
    // Ends the job (the document goes to the printer); nothing when no job
    // is open.  False, with the reason in `failure`, when the document did
    // not come out whole: the printer failed, or the file is gone or cut
    // short.
    virtual bool End(PrintFailure& failure) = 0;
    // The same where nobody is left to tell (replacing or closing the job).
    bool End()
    {
        PrintFailure ignored;
        return End(ignored);
    }
    // The canvas to draw on (and to measure with, also outside a job).
    virtual Canvas& Surface() = 0;
    // The printable page in printer pixels.
    virtual int PageWidth() = 0;
    virtual int PageHeight() = 0;
    // The printer set-up dialog; false when it was cancelled.  Never called
    // while a job is open.
    virtual bool Setup(QWidget* parent) = 0;
};

class PrinterPrintJob : public PrintJob {
public:
    PrinterPrintJob();
    ~PrinterPrintJob() override;

    // A PDF file instead of the printer (tests, "print to file"); an empty
    // path goes back to the system's default printer.
    void SetOutputFile(const QString& path);
    QPrinter& Printer();

    bool IsOpen() const override { return open_; }
    void SetTitle(const QString& title) override;
    bool Begin(PrintFailure& failure) override;
    void NewPage() override;
    using PrintJob::End;
    bool End(PrintFailure& failure) override;
    Canvas& Surface() override;
    int PageWidth() override;
    int PageHeight() override;
    bool Setup(QWidget* parent) override;

private:
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<PainterCanvas> canvas_;
    QString title_;
    bool open_ = false;
};

class RecordingPrintJob : public PrintJob {
public:
    struct Event {
        enum class Kind { Begin, NewPage, End, Setup } kind;
        QString title;      // Begin: the job's title
        size_t canvasCalls; // how many canvas calls were made before it
    };

    RecordingPrintJob(int pageWidth = 2000, int pageHeight = 2800);

    // Makes the next Begin fail for this reason.
    void FailNextBegin(PrintFailure failure) { failure_ = failure; }
    // Makes the next End of an open job fail for this reason.
    void FailNextEnd(PrintFailure failure) { endFailure_ = failure; }
    const std::vector<Event>& Events() const { return events_; }
    int JobsBegun() const;
    RecordingCanvas& Recorder() { return canvas_; }
    void Clear();

    bool IsOpen() const override { return open_; }
    void SetTitle(const QString& title) override { title_ = title; }
    bool Begin(PrintFailure& failure) override;
    void NewPage() override;
    using PrintJob::End;
    bool End(PrintFailure& failure) override;
    Canvas& Surface() override { return canvas_; }
    int PageWidth() override { return pageWidth_; }
    int PageHeight() override { return pageHeight_; }
    bool Setup(QWidget* parent) override;

private:
    RecordingCanvas canvas_;
    std::vector<Event> events_;
    PrintFailure failure_;
    PrintFailure endFailure_;
    QString title_;
    int pageWidth_;
    int pageHeight_;
    bool open_ = false;
};
