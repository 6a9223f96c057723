// Printing of data windows: the header, rules and new pages between
// documents, one job across windows, failures, and a real PDF.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "frame/config/placement_scheme.h"
#include "frame/report_hook.h"
#include "tests/frame/data_form_test_support.h"
#include "tests/support/file_size_limit.h"

using namespace dftest;

namespace {

using Kind = CanvasCall::Kind;
using Event = RecordingPrintJob::Event;

// The recording job's page is 2000 wide and 1000 high: the rule below spans x from 0 to 2000, and
// 1000 is the height the four-line limit is measured against. Each test starts with the
// paper-saving option off and Arial CE at 10 points.
class DataFormPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        host = new TestHost;
        Config().Update([](ConfigValues& v) {
            v.PrintFont = ConfigFont{"Arial CE", 10, 0};
            v.PrintSavingOption = false;
        });
    }
    void TearDown() override
    {
        // Any job a test left open is ended before its windows and the host are deleted.
        EndPrintJob();
        DeleteDataWindows(host);
        delete host;
        Settle();
    }
    ProbeWindow* Titled(const char* title)
    {
        auto* w = new ProbeWindow(PackKindCode("DFA"), title);
        w->Master = host;
        w->Title = Kam(title);
        return w;
    }
    // The job events of a kind, in order.
    std::vector<Event::Kind> EventKinds() const
    {
        std::vector<Event::Kind> kinds;
        for (const Event& e : job->Events())
            kinds.push_back(e.kind);
        return kinds;
    }

    ScopedConfig config;
    ScopedUiTexts texts{ProgramTable("ces")};
    ScopedPrintJob<RecordingPrintJob> job{2000, 1000};
    TestHost* host = nullptr;
};

// An otherwise empty window that is not empty: the base prints its header.
class Printable : public ProbeWindow {
public:
    using ProbeWindow::ProbeWindow;
    // ProbeWindow counts as empty, and PrintDataWindow refuses an empty window, as the
    // empty-window test shows. Overriding IsEmpty lets the base print the header alone.
    bool IsEmpty() override { return false; }
};

} // namespace

TEST_F(DataFormPrint, TheHeaderOfOneDocument)
{
    auto* w = new Printable(PackKindCode("DFA"), "w");
    w->Master = host;
    w->Title = Kam("Léky ");
    w->Subtitle = Kam("č.1");
    ASSERT_TRUE(PrintDataWindow(w));
    // With the option off, the job begins and ends inside this one print.
    EXPECT_EQ(EventKinds(), (std::vector<Event::Kind>{Event::Kind::Begin, Event::Kind::End}));
    EXPECT_EQ(job->Events()[0].title, QStringLiteral("KALVO - tisk"));

    // "0" is 16 pixels high at 10 points on the recording canvas.
    EXPECT_EQ(PrintLineHeight, 16);
    const auto texts = job->Recorder().CallsOf(Kind::TextOut);
    ASSERT_EQ(texts.size(), 1u);
    // The title and subtitle are joined and drawn once, as code page 1250 bytes, at the top-left
    // corner.
    EXPECT_EQ(texts[0].text, "L\xe9ky \xe8.1");
    EXPECT_EQ(texts[0].points[0], (Point{0, 0}));
    EXPECT_TRUE(texts[0].state.font.bold);
    EXPECT_EQ(texts[0].state.font.family, "Arial") << "the CE suffix is dropped";
    EXPECT_EQ(texts[0].state.font.size, 10);
    EXPECT_FALSE(job->Recorder().State().font.bold) << "back to normal";
    // After the header PrintY has advanced one line plus half a line: 16 + 16 / 2 = 24.
    EXPECT_EQ(PrintY, 16 + 8);
}

// A rule is drawn while PrintY is below 1000 − 4 × 16 = 936. At 935 the rule lies at 935 + 8 = 943
// and the title at 943 + 16 + 5 = 964 (16 / 3 = 5 in integers). At 936 a new page starts and the
// title goes to (0, 0).
TEST_F(DataFormPrint, RuleOrNewPageAtTheFourLineLimit)
{
    Config().Update([](ConfigValues& v) { v.PrintSavingOption = true; });
    auto* first = new Printable(PackKindCode("DFA"), "first");
    first->Title = Kam("první");
    auto* second = new Printable(PackKindCode("DFA"), "second");
    second->Title = Kam("druhý");
    const int lh = 16; // PrintLineHeight at 10 points
    const struct {
        int printY;
        bool rule;
    } cases[] = {
        {100, true},
        {1000 - 4 * lh - 1, true}, // just under the limit
        {1000 - 4 * lh, false},    // four lines no longer fit
        {990, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printY);
        job->Clear();
        ASSERT_TRUE(PrintDataWindow(first));
        // The first print's PrintY is overwritten, so the second window starts at the height under
        // test.
        PrintY = c.printY;
        const size_t before = job->Recorder().Calls().size();
        ASSERT_TRUE(PrintDataWindow(second));
        const std::vector<CanvasCall>& calls = job->Recorder().Calls();
        if (c.rule) {
            EXPECT_EQ(EventKinds(), std::vector<Event::Kind>{Event::Kind::Begin});
            ASSERT_EQ(calls[before].kind, Kind::Line);
            const int y = c.printY + lh / 2;
            EXPECT_EQ(calls[before].points[0], (Point{0, y}));
            EXPECT_EQ(calls[before].points[1], (Point{2000, y}));
            EXPECT_EQ(calls[before].state.pen.width, 3);
            ASSERT_EQ(calls[before + 1].kind, Kind::TextOut);
            EXPECT_EQ(calls[before + 1].points[0], (Point{0, y + lh + lh / 3}));
        } else {
            EXPECT_EQ(EventKinds(), (std::vector<Event::Kind>{Event::Kind::Begin, Event::Kind::NewPage}));
            ASSERT_EQ(calls[before].kind, Kind::TextOut);
            EXPECT_EQ(calls[before].points[0], (Point{0, 0}));
        }
        // Ending the job makes the next case begin with a fresh job.
        EndPrintJob();
    }
}

TEST_F(DataFormPrint, OneJobWithTheOptionAndOnePerPrintWithout)
{
    auto* a = new Printable(PackKindCode("DFA"), "a");
    a->Title = Kam("a");
    auto* b = new Printable(PackKindCode("DFA"), "b");
    b->Title = Kam("b");
    using K = Event::Kind;

    // Without the option each print is a complete job of its own.
    ASSERT_TRUE(PrintDataWindow(a));
    ASSERT_TRUE(PrintDataWindow(b));
    EXPECT_EQ(EventKinds(), (std::vector<K>{K::Begin, K::End, K::Begin, K::End}));

    job->Clear();
    Config().Update([](ConfigValues& v) { v.PrintSavingOption = true; });
    ASSERT_TRUE(PrintDataWindow(a));
    ASSERT_TRUE(PrintDataWindow(b));
    EXPECT_EQ(EventKinds(), std::vector<K>{K::Begin});
    // Within one job the second document is separated from the first by a single rule.
    EXPECT_EQ(job->Recorder().CallsOf(Kind::Line).size(), 1u) << "a rule between the documents";
    EndPrintJob(); // "sPF"
    EXPECT_EQ(EventKinds(), (std::vector<K>{K::Begin, K::End}));

    // A batch keeps the job open without the option; the set-up ends it.
    job->Clear();
    Config().Update([](ConfigValues& v) { v.PrintSavingOption = false; });
    {
        // The batch keeps the job open after its scope even without the option. PrinterSetup then
        // ends it before its own Setup event.
        ScopedPrintBatch batch;
        ASSERT_TRUE(PrintDataWindow(a));
        ASSERT_TRUE(PrintDataWindow(b));
    }
    EXPECT_TRUE(job->IsOpen());
    EXPECT_TRUE(PrinterSetup(nullptr));
    EXPECT_EQ(EventKinds(), (std::vector<K>{K::Begin, K::End, K::Setup}));

    // Closing the main window ends an open job.
    job->Clear();
    Config().Update([](ConfigValues& v) { v.PrintSavingOption = true; });
    ASSERT_TRUE(PrintDataWindow(a));
    // Closing the host ends the job that the option kept open.
    host->close();
    EXPECT_EQ(EventKinds(), (std::vector<K>{K::Begin, K::End}));
}

TEST_F(DataFormPrint, EmptyWindowsAndJobsThatCannotStart)
{
    auto* empty = Titled("empty");
    // An empty window returns false before any job begins.
    EXPECT_FALSE(PrintDataWindow(empty));
    EXPECT_TRUE(job->Events().empty());

    auto* w = new Printable(PackKindCode("DFA"), "w");
    // FailNextBegin affects only the next start, so the print after the error succeeds.
    job->FailNextBegin({PrintFailure::Reason::NoPrinter, 0});
    ScopedErrorRecorder errors;
    EXPECT_FALSE(PrintDataWindow(w));
    ASSERT_EQ(errors.Texts().size(), 1u);
    EXPECT_EQ(errors.Texts()[0], Kam("Tisk nelze zahájit: není nainstalována žádná tiskárna"));
    EXPECT_FALSE(job->IsOpen());
    // The next print starts normally.
    EXPECT_TRUE(PrintDataWindow(w));
}

TEST(DataFormPrintPdf, TheDemoListOnPaper)
{
    EnsureApp();
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (pdftotext.isEmpty() || pdfinfo.isEmpty())
        GTEST_SKIP() << "poppler-utils is not installed";
    ScopedConfig config;
    ScopedUiTexts texts{ProgramTable("ces")};
    Config().Update([](ConfigValues& v) {
        v.PrintFont = ConfigFont{"DejaVu Sans", 10, 0};
        v.PrintSavingOption = false;
    });
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("print.pdf"));
    // PrinterPrintJob writes a real PDF to the given file instead of recording calls.
    ScopedPrintJob<PrinterPrintJob> job;
    job->SetOutputFile(pdf);

    TestHost host;
    auto* list = new DemoList(PackKindCode("DNA"), 150); // a few pages
    list->Master = &host;
    ASSERT_TRUE(PrintDataWindow(list));
    // The option is off, so the print ends its own job and the file is complete.
    EXPECT_FALSE(job->IsOpen());
    ASSERT_TRUE(QFile::exists(pdf));

    QProcess info;
    info.start(pdfinfo, {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(infoText.contains(QStringLiteral("KALVO - tisk"))) << infoText.toStdString();
    const QRegularExpression pagesLine(QStringLiteral("Pages:\\s+(\\d+)"));
    const QRegularExpressionMatch m = pagesLine.match(infoText);
    ASSERT_TRUE(m.hasMatch()) << infoText.toStdString();
    // 150 rows must spill onto a second page.
    EXPECT_GE(m.captured(1).toInt(), 2);

    QProcess text;
    text.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString shown = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(shown.contains(QStringLiteral("Přípravky {A\\B} podle názvu")))
        << shown.left(400).toStdString();
    // The last row proves that the later pages were printed too.
    EXPECT_TRUE(shown.contains(KamToQString(list->rows.back().name)));
    // The list is deleted before the host on the stack goes out of scope.
    delete list;
}

// A job that cannot start is reported with its reason in the program's
// language, never in the system's or the toolkit's English.
TEST(DataFormPrintPdf, AJobThatCannotStartIsReportedInTheProgramsWords)
{
    EnsureApp();
    struct Case {
        const char* language;
        QString file; // empty: a PDF without a file, as no printer leaves it
        const char* box;
    };
    const Case cases[] = {
        {"ang", QStringLiteral("/nonexistent-folder/x/print.pdf"),
         "Printing cannot start: no such file or folder"},
        {"ces", QStringLiteral("/nonexistent-folder/x/print.pdf"),
         "Tisk nelze zahájit: soubor nebo složka neexistuje"},
        {"ces", QString(), "Tisk nelze zahájit: není nainstalována žádná tiskárna"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.file.toStdString());
        ScopedUiTexts texts{ProgramTable(c.language)};
        ScopedPrintJob<PrinterPrintJob> job;
        job->SetOutputFile(c.file);
        // With an empty file name the printer stays a PDF printer without an output file, which is
        // reported as no printer installed.
        job->Printer().setOutputFormat(QPrinter::PdfFormat);
        TestHost host;
        auto* w = new Printable(PackKindCode("DFA"), "w");
        ScopedErrorRecorder errors;
        EXPECT_FALSE(PrintDataWindow(w));
        ASSERT_EQ(errors.Texts().size(), 1u);
        EXPECT_EQ(KamToQString(errors.Texts()[0]).toStdString(), c.box);
        EXPECT_FALSE(job->IsOpen());
        // Each case deletes its window before its host is destroyed.
        delete w;
    }
}

// A job that began but whose document did not come out whole is reported as
// it ends, in the program's words, and the print is not taken for done: a
// file whose folder went away while the job was kept open, ended by the
// command, and a file whose writes failed part way (as on a full disk),
// ended by the print itself.
TEST(DataFormPrintPdf, AJobThatFailsAsItEndsIsReportedInTheProgramsWords)
{
    EnsureApp();
    struct Case {
        const char* language;
        bool folderGoes; // else the writes fail part way
        const char* box;
    };
    const Case cases[] = {
        {"ces", true, "Tisk se nepodařilo dokončit: soubor nebo složka neexistuje"},
        {"ang", true, "Printing could not be finished: no such file or folder"},
        {"ces", false, "Tisk se nepodařilo dokončit: soubor je kratší, než má být"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.folderGoes ? " folder goes" : " writes fail"));
        ScopedConfig config;
        ScopedUiTexts texts{ProgramTable(c.language)};
        Config().Update([&c](ConfigValues& v) {
            v.PrintFont = ConfigFont{"DejaVu Sans", 10, 0};
            // The option keeps the job open only in the folder case, so that case ends through
            // EndPrintJob while the other ends inside the print.
            v.PrintSavingOption = c.folderGoes;
        });
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("tisk"));
        ASSERT_TRUE(QDir().mkpath(folder));
        ScopedPrintJob<PrinterPrintJob> job;
        job->SetOutputFile(folder + QStringLiteral("/print.pdf"));
        TestHost host;
        auto* list = new DemoList(PackKindCode("DNA"), 150);
        list->Master = &host;
        ScopedErrorRecorder errors;
        if (c.folderGoes) {
            ASSERT_TRUE(PrintDataWindow(list));
            ASSERT_TRUE(job->IsOpen()) << "the paper-saving option keeps the job";
            // The folder disappears while the job is still open, so writing the document fails
            // only at EndPrintJob.
            ASSERT_TRUE(QDir(folder).removeRecursively());
            EXPECT_FALSE(EndPrintJob());
        } else {
            // The size limit, 2048 bytes, lasts only for this block, so the print's writes fail
            // part way and the print itself must report it.
            const test_support::ScopedFileSizeLimit limit(2048);
            EXPECT_FALSE(PrintDataWindow(list));
        }
        // In both cases the failed job is closed, not left open.
        EXPECT_FALSE(job->IsOpen());
        ASSERT_EQ(errors.Texts().size(), 1u);
        EXPECT_EQ(KamToQString(errors.Texts()[0]).toStdString(), c.box);
        delete list;
    }
}

// The same through the print job's own seam: the list's print ends the job
// itself, and the print command still learns that it failed.
TEST_F(DataFormPrint, AFailureAtTheEndIsNotTakenForAPrint)
{
    auto* list = new DemoList(PackKindCode("DNA"), 5);
    list->Master = host;
    // Only the next end fails, as Refused. The print returns false even though the job began, and
    // the print after it succeeds without adding an error.
    job->FailNextEnd({PrintFailure::Reason::Refused, 0});
    ScopedErrorRecorder errors;
    EXPECT_FALSE(PrintDataWindow(list));
    ASSERT_EQ(errors.Texts().size(), 1u);
    EXPECT_EQ(errors.Texts()[0], Kam("Tisk se nepodařilo dokončit: tiskárna úlohu nepřijala"));
    EXPECT_TRUE(PrintDataWindow(list)) << "the next job is a job of its own";
    EXPECT_EQ(errors.Texts().size(), 1u);
}
