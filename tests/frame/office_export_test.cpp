// "sBE" and "sBW" on a window that writes two rows: with a fake office
// program first on PATH (recorded, or really started and failing), without
// one, and on an empty window; the CSV as the real suite reads it.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <sys/stat.h>

#include "datastore/text_table.h"
#include "frame/commands/office_export.h"
#include "frame/windows/data_form.h"
#include "platform/fs.h"
#include "platform/gui/shell.h"
#include "platform/main_thread_call.h"
#include "platform/message_sink.h"
#include "tests/frame/data_form_test_support.h"

namespace {

class RowsWindow : public QWidget, public TDataForm {
public:
    RowsWindow() : QWidget(nullptr), TDataForm(this) {}
    ~RowsWindow() override { FormDestroy(); }
    bool IsEmpty() override { return empty; }
    void Exportuj() override
    {
        TDataForm::Exportuj();
        ExportFile.Write(ExportFormat == ExportFormatCode::Csv ? "kod;n\xE1zev\r\n0000113;\"Alfa\"\r\n"
                                                               : "{\\b 0000113 Alfa}\\par\r\n}");
    }
    void Schrankuj() override { ++copies; }
    bool empty = false;
    int copies = 0;
};

class OfficeExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dftest::EnsureApp();
        // The failure report comes through the main-thread calls, which a
        // main window closed by an earlier test of this process released.
        ResumeMainThreadCalls();
        ASSERT_TRUE(dir.isValid());
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        bin = dir.path().toStdString() + "/bin";
        ASSERT_EQ(MakeFolder(bin, 0755), 0);
    }
    void TearDown() override
    {
        setenv("PATH", oldPath.c_str(), 1);
        SetShell(nullptr);
    }
    // An office program first on PATH that runs `body`, where $DONE names
    // the mark a body leaves in "done" beside it just before it ends.
    void FakeOffice(const std::string& body = "exit 0")
    {
        ::unlink((bin + "/done").c_str());
        const std::string script = "#!/bin/sh\nDONE='" + bin + "/done'\n" + body + "\n";
        ASSERT_EQ(WriteFileAtomic(bin + "/soffice", script), 0);
        ::chmod((bin + "/soffice").c_str(), 0755);
        setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    }
    // Runs the event loop until `done` or the bound.
    template <class F>
    static bool Pump(F done, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    QTemporaryDir dir;
    std::string oldPath, oldTmp, bin;
    RecordingShell shell;
    RecordingMessageSink boxes;
    ScopedMessageSink installed{&boxes};
    dftest::ScopedUiTexts texts{dftest::ProgramTable("ces")};
};

TEST_F(OfficeExportTest, TheSpreadsheetGetsASemicolonCsvAndTheWriterAnRtf)
{
    FakeOffice();
    SetShell(&shell);
    RowsWindow w;
    ASSERT_TRUE(ExportToSpreadsheet(&w));
    ASSERT_TRUE(ExportToWordProcessor(&w));
    EXPECT_EQ(w.copies, 2); // the clipboard first, as the copy command fills it
    const auto calls = shell.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].target.endsWith(QStringLiteral("/soffice")));
    ASSERT_EQ(calls[0].arguments.size(), 4);
    EXPECT_EQ(calls[0].arguments[0], QStringLiteral("--calc"));
    // Column 1 holds a code with leading zeros: read as a text.
    EXPECT_EQ(calls[0].arguments[1], QStringLiteral("--infilter=CSV:59,34,33,1,1/2"));
    EXPECT_EQ(calls[0].arguments[2], QStringLiteral("-n"));
    const std::string csv = calls[0].arguments[3].toStdString();
    EXPECT_TRUE(csv.size() > 4 && csv.compare(csv.size() - 4, 4, ".csv") == 0);
    std::string bytes;
    ASSERT_EQ(ReadWholeFile(csv, bytes), 0);
    EXPECT_EQ(bytes, "kod;n\xE1zev\r\n0000113;\"Alfa\"\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(csv.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(OfficeFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    EXPECT_EQ(calls[1].arguments.value(0), QStringLiteral("--writer"));
    const std::string rtf = calls[1].arguments.value(2).toStdString();
    ASSERT_EQ(ReadWholeFile(rtf, bytes), 0);
    EXPECT_EQ(bytes.rfind("{\\rtf1", 0), 0u);
    EXPECT_TRUE(boxes.Requests().empty());
}

TEST_F(OfficeExportTest, AnEmptyWindowStartsNothing)
{
    FakeOffice();
    SetShell(&shell);
    RowsWindow w;
    w.empty = true;
    EXPECT_FALSE(ExportToSpreadsheet(&w));
    EXPECT_EQ(w.copies, 0);
    EXPECT_TRUE(shell.Calls().empty());
}

TEST_F(OfficeExportTest, WithoutTheSuiteTheClipboardIsFilledAndAMessageShows)
{
    setenv("PATH", bin.c_str(), 1); // nothing there
    SetShell(&shell);
    RowsWindow w;
    EXPECT_FALSE(ExportToWordProcessor(&w));
    EXPECT_EQ(w.copies, 1);
    EXPECT_TRUE(shell.Calls().empty());
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_TRUE(boxes.Requests()[0].text.contains(QStringLiteral("LibreOffice Writer")));
}

TEST(CsvTextColumns, CodesWithLeadingZerosAndLongDigitStringsStayTexts)
{
    struct Case {
        const char* csv;
        std::vector<int> columns;
    };
    const Case cases[] = {
        {"K\xF3"
         "d;N\xE1zev\r\n0000113;Alfa\r\n",
         {1}},
        {"a;b;c\r\n1;2;3\r\n10;200;3000\r\n", {}},
        {"\"0001\";x\r\n", {1}},                  // quoted, still a number to the suite
        {"x;8594001234567;12345678901\r\n", {2}}, // an EAN; eleven digits are a number
        {"x;\"a;0001\"\r\n", {}},                 // the ";" is inside the text
        {"x;\"0001\nsecond\"\r\n0;1\r\n", {}},    // a line break inside a text
        {"zru\x9A"
         "eno;0\r\n0000113;5;0,5;007\r\n",
         {1, 4}}, // any row decides
        {"1,5;0\r\n", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CsvTextColumns(c.csv), c.columns) << c.csv;
    EXPECT_EQ(OfficeArguments(OfficeTarget::Spreadsheet, QStringLiteral("f.csv"), {1, 4}).value(1),
              QStringLiteral("--infilter=CSV:59,34,33,1,1/2/4/2"));
}

// A suite really started: how it ends within the watch decides.
TEST_F(OfficeExportTest, AnOfficeProgramThatFailsAtOnceShowsTheMessage)
{
    struct Case {
        const char* name;
        std::string body;
        bool sheet;
        QString shown; // empty: no box
    };
    const QString calc = ProgramDisplayText("Office", "errExcel");
    const QString writer = ProgramDisplayText("Office", "errWord");
    const std::vector<Case> cases = {
        {"application error",
         "echo 'Unspecified Application Error' >&2; echo 'Warning: no java' >&2; touch \"$DONE\"; exit 1",
         true,
         calc + QString::fromStdString(bin) +
             QString::fromUtf8("/soffice: Unspecified Application Error (skončil s kódem 1)")},
        {"killed", "touch \"$DONE\"; kill -SEGV $$", false,
         writer + QString::fromStdString(bin) + QString::fromUtf8("/soffice (ukončen signálem 11)")},
        {"handed to a running suite", "echo 'handed over' >&2; touch \"$DONE\"; exit 0", true, {}},
        {"failing after the watch", "sleep 1; touch \"$DONE\"; exit 1", false, {}},
    };
    const int watch = SetOfficeWatchMs(600);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = boxes.Requests().size();
        FakeOffice(c.body);
        RowsWindow w;
        ASSERT_TRUE(c.sheet ? ExportToSpreadsheet(&w) : ExportToWordProcessor(&w));
        EXPECT_EQ(w.copies, 1);
        // Until the fake has ended, and a little beyond for the report.
        ASSERT_TRUE(Pump([&] { return FileExists(bin + "/done"); }, 20000));
        Pump([&] { return boxes.Requests().size() > before; }, c.shown.isEmpty() ? 800 : 10000);
        const std::vector<MessageRequest> shown = boxes.Requests();
        if (c.shown.isEmpty()) {
            EXPECT_EQ(shown.size(), before) << shown.back().text.toStdString();
        } else {
            ASSERT_EQ(shown.size(), before + 1);
            EXPECT_EQ(shown.back().text, c.shown);
        }
    }
    SetOfficeWatchMs(watch);
}

// The CSV and its import options as the real suite reads them: codes keep
// their zeros, Czech letters come through code page 1250.
TEST_F(OfficeExportTest, TheSuiteReadsTheCsvAsTheUserSeesIt)
{
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    const std::string csv = "K\xF3"
                            "d;N\xE1zev;EAN;Po\xE8"
                            "et\r\n"
                            "0000113;\"\xC8\xEDpky \x9Elu\x9Dou\xE8k\xE9\";8594001234567;12\r\n";
    const QString in = dir.filePath(QStringLiteral("rows.csv"));
    ASSERT_EQ(WriteFileAtomic(in.toStdString(), csv), 0);
    const QStringList args = OfficeArguments(OfficeTarget::Spreadsheet, in, CsvTextColumns(csv));
    QProcess convert;
    convert.setWorkingDirectory(dir.path());
    convert.start(
        office, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                 QStringLiteral("--headless"), QStringLiteral("--norestore"), args.value(1),
                 QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1"),
                 QStringLiteral("--outdir"), dir.filePath(QStringLiteral("out")), in});
    ASSERT_TRUE(convert.waitForFinished(180000)) << "conversion timed out";
    std::string out;
    ASSERT_EQ(ReadWholeFile(dir.filePath(QStringLiteral("out/rows.csv")).toStdString(), out), 0)
        << convert.readAllStandardError().toStdString();
    // The suite quotes what it holds as a text: the code and the EAN, not
    // the count.
    EXPECT_NE(out.find("\"K\xC3\xB3"
                       "d\";\"N\xC3\xA1zev\";\"EAN\";\"Po\xC4\x8D"
                       "et\""),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\"0000113\";"), std::string::npos) << out;
    EXPECT_NE(out.find("\xC4\x8C\xC3\xADpky \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xA9"), std::string::npos)
        << out;
    EXPECT_NE(out.find(";\"8594001234567\";12"), std::string::npos) << out;
}

} // namespace
