// A list's output: export as CSV, text and RTF, the clipboard copy, and the
// print run, over the fake list and the demo drug table; marked ranges
// beyond the cached rows and unmarked runs from the typed prefix.  Files are
// read back by other programs where they are installed: Python's csv module,
// LibreOffice, pdftotext and pdfinfo.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <sstream>

#include "datastore/table_layouts.h"
#include "datastore/text_table.h"
#include "frame/report_hook.h"
#include "lists/list_fake.h"
#include "platform/cp1250.h"
#include "platform/fs.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/print_job.h"
#include "platform/message_sink.h"
#include "tests/support/failing_file_system.h"

using namespace listfake;
using liststest::Settle;

namespace {

// Reads the whole file into a string. A non-zero answer from ReadWholeFile is a non-fatal failure
// naming the path, and whatever was read is still returned.
std::string ReadBytes(const QString& path)
{
    std::string out;
    EXPECT_EQ(ReadWholeFile(path.toStdString(), out), 0) << path.toStdString();
    return out;
}

// CR LF lines.
std::vector<std::string> Lines(std::string_view text)
{
    // Splits only at CR LF, so a bare LF stays inside its line. A trailing CR LF adds no empty
    // last line, because the loop stops once at reaches the end. For example, "a\r\n\r\nb\r\n"
    // gives {"a", "", "b"}, and empty text gives no lines.
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string_view::npos) {
            out.emplace_back(text.substr(at));
            break;
        }
        out.emplace_back(text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

// Returns an empty string when the program is not found on the search path. Callers test isEmpty()
// to skip.
QString Tool(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// The CSV file as Python's csv module reads it (";", code page 1250), one
// list of cells per record; false when Python is missing.
bool ReadCsvWithPython(const QString& path, std::vector<std::vector<QString>>& records)
{
    const QString python = Tool("python3");
    if (python.isEmpty())
        return false;
    QProcess p;
    // newline='' lets the csv reader see the CR LF itself, so line ends inside quoted cells are
    // kept. The file path goes to Python as sys.argv[1].
    p.start(python, {QStringLiteral("-c"),
                     QStringLiteral("import csv, json, sys\n"
                                    "with open(sys.argv[1], encoding='cp1250', newline='') as f:\n"
                                    "    print(json.dumps(list(csv.reader(f, delimiter=';'))))\n"),
                     path});
    // A timeout after 30 seconds is only a non-fatal failure; the output is still parsed below.
    EXPECT_TRUE(p.waitForFinished(30000));
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput());
    // When the output is not a JSON array, Python's error stream, for example a decoding
    // traceback, is shown with the failure.
    EXPECT_TRUE(doc.isArray()) << p.readAllStandardError().toStdString();
    // Cleared so that a second call replaces the records of the first. True is returned even after
    // a bad parse, whose failure was already recorded.
    records.clear();
    for (const QJsonValue& record : doc.array()) {
        std::vector<QString> cells;
        for (const QJsonValue& cell : record.toArray())
            cells.push_back(cell.toString());
        records.push_back(cells);
    }
    return true;
}

// The cell texts of an RTF table row as our rows write them: groups
// "{...}\cell", "\'hh" escapes and "\\", "\{", "\}" undone (code page 1250).
std::vector<std::vector<std::string>> RtfCells(std::string_view rtf)
{
    std::vector<std::vector<std::string>> rows;
    size_t at = 0;
    // Each table row runs from a "\intbl" to the next "\row". The scan resumes at that "\row", so
    // the next row's "\intbl" is found after it.
    while ((at = rtf.find("\\intbl", at)) != std::string_view::npos) {
        const size_t end = rtf.find("\\row", at);
        std::vector<std::string> cells;
        size_t c = at;
        // Every '{' before the row's "\row" opens one cell. The test c < end stops cells from
        // being taken from the following row.
        while ((c = rtf.find('{', c)) != std::string_view::npos && c < end) {
            std::string cell;
            size_t i = c + 1;
            // The header row's cells open with "\b " for bold. It is dropped so the header's texts
            // compare like any other row.
            if (rtf.substr(i, 3) == "\\b ")
                i += 3;
            for (; i < end && rtf[i] != '}'; ++i) {
                // "\'hh" holds one byte as two hex digits: "\'e1" gives byte 0xE1. i += 3, plus
                // the loop's ++i, moves past the backslash, quote and both digits.
                if (rtf[i] == '\\' && rtf[i + 1] == '\'') {
                    cell += static_cast<char>(std::stoi(std::string(rtf.substr(i + 2, 2)), nullptr, 16));
                    i += 3;
                } else if (rtf[i] == '\\') {
                    cell += rtf[++i];
                } else {
                    cell += rtf[i];
                }
            }
            while (!cell.empty() && cell.back() == ' ')
                cell.pop_back(); // RTF cells keep the column's blanks
            cells.push_back(cell);
            // The next cell is sought after this cell's closing brace.
            c = i + 1;
        }
        rows.push_back(cells);
        at = end;
    }
    return rows;
}

// Rows that show what an output must keep: separators and quotes, Czech
// letters, a cancelled and a pink ("@") row.
std::vector<FakeRow> TellingRows(int n)
{
    // Needs n of at least 10, since rows 5, 6, 8 and 9 are overwritten. Row 5 carries ';' and
    // quotes for CSV quoting. Row 6 carries braces and a backslash that RTF must escape.
    std::vector<FakeRow> rows = NumberedRows(n);
    rows[5].name = "Sirup; \"forte\" 5%";
    rows[6].name = Kam("Čípky {dětské} \\ 10");
    rows[8].status = 0x08;
    rows[8].name = "Cancelled drug";
    rows[9].status = 0x40;
    rows[9].name = "Pink drug";
    return rows;
}

// Each test gets its own temporary folder for output files. texts installs the "ces" program texts
// for the fixture's lifetime.
class ListOutputRuns : public FakeListTest {
protected:
    void SetUp() override
    {
        FakeListTest::SetUp();
        // An ASSERT in SetUp stops the test when the temporary folder could not be made.
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        // ExportFile is reset to no file system here because a test may install a
        // FailingFileSystem that lives on its stack. The reset must come before that object is
        // gone.
        ExportFile.SetFileSystem(nullptr);
        FakeListTest::TearDown();
    }
    // Path builds a file name inside the temporary folder.
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    dftest::ScopedUiTexts texts{dftest::ProgramTable("ces")};
};

// The rows a run covers, in the fake list's text: code and trimmed name.
std::vector<std::pair<std::string, std::string>> Expected(const FakeList& list, int32_t first, int32_t last)
{
    // The range is inclusive: first 120 and last 299 give 180 pairs. Names go through KamToWin,
    // the byte form the text and RTF outputs are compared against. CSV cells are compared after
    // Cp1250ToQString.
    std::vector<std::pair<std::string, std::string>> out;
    for (int32_t p = first; p <= last; ++p)
        out.emplace_back(list.RowAt(p).code, KamToWin(list.RowAt(p).name));
    return out;
}

} // namespace

TEST_F(ListOutputRuns, ExportsCoverTheMarkedRangeOrTheListFromThePrefix)
{
    FakeList& list = List(TellingRows(300));
    TVyb* w = Open(list, 10);
    const struct {
        const char* name;
        const char* typed;
        int32_t markFirst, markLast;
        int32_t first, last; // the rows expected
    } cases[] = {
        {"everything", "", -1, -1, 0, 299},
        {"from the prefix", "0000120", -1, -1, 120, 299},
        {"marked beyond the cache", "", 3, 140, 3, 140},
        {"one marked row", "", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The edit line is cleared before each case so the typed prefix of one case does not carry
        // into the next.
        w->Edt->clear();
        QTest::keyClicks(w->Edt, QString::fromLatin1(c.typed));
        // The marks are set directly, not by keys, so a range such as 3..140 can reach far past
        // the ten rows the window holds.
        w->MarkFirst = c.markFirst;
        w->MarkLast = c.markLast;
        // Taken before the exports so that the end of the case can check the window still shows
        // the same rows.
        const std::vector<int32_t> shownBefore = ShownPositions(w);
        const auto expected = Expected(list, c.first, c.last);

        // CSV through Python's csv module.
        const QString csv = Path("rows.csv");
        ASSERT_TRUE(ExportDataWindow(w, csv.toStdString()));
        std::vector<std::vector<QString>> records;
        if (ReadCsvWithPython(csv, records)) {
            // One record more than the rows, for the heading record.
            ASSERT_EQ(records.size(), expected.size() + 1);
            EXPECT_EQ(records[0], (std::vector<QString>{QStringLiteral("Kod"), QString::fromUtf8("Název")}));
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_EQ(records[i + 1], (std::vector<QString>{QString::fromStdString(expected[i].first),
                                                                Cp1250ToQString(expected[i].second)}))
                    << "row " << i;
        }

        // Text: the title, a blank line, then the header and the rows.
        const QString txt = Path("rows.txt");
        ASSERT_TRUE(ExportDataWindow(w, txt.toStdString()));
        const std::vector<std::string> lines = Lines(ReadBytes(txt));
        // Three lines more than the rows: the title, a blank line and the header.
        ASSERT_EQ(lines.size(), expected.size() + 3);
        EXPECT_EQ(lines[0], KamToWin(w->Title + w->Subtitle));
        EXPECT_EQ(lines[1], "");
        // "Kod" is padded to eight bytes before the name heading, whose á is the single code-page
        // byte 0xE1.
        EXPECT_EQ(lines[2].substr(0, 13), "Kod     N\xE1zev");
        // The compared prefix is 8 plus the name's length, which matches code, space and name when
        // the code has seven characters, as the typed prefix "0000120" does.
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(lines[i + 3].substr(0, 8 + expected[i].second.size()),
                      expected[i].first + " " + expected[i].second);

        // RTF: well formed, the header in bold, every row's cells.
        const QString rtf = Path("rows.rtf");
        ASSERT_TRUE(ExportDataWindow(w, rtf.toStdString()));
        const std::string bytes = ReadBytes(rtf);
        EXPECT_EQ(dftest::RtfProblem(bytes), "");
        // The header row in bold.
        const size_t head = bytes.find("\\b\\intbl{Kod");
        ASSERT_NE(head, std::string::npos);
        // The 15 bytes from the header's "\row" are "\row", CR LF, "\b0" and "\intbl": bold is
        // switched off as the first data row starts.
        EXPECT_EQ(bytes.substr(bytes.find("\\row\r\n", head), 15), "\\row\r\n\\b0\\intbl");
        const auto cells = RtfCells(bytes);
        // One RTF row more than the expected rows, for the header.
        ASSERT_EQ(cells.size(), expected.size() + 1);
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(cells[i + 1], (std::vector<std::string>{expected[i].first, expected[i].second}))
                << "row " << i;

        // The window shows what it showed, marks and all.
        EXPECT_EQ(ShownPositions(w), shownBefore);
        EXPECT_EQ(w->MarkFirst, c.markFirst);
    }
    // Four cases with three exports each make 12 exports. Each is expected to add one "oCF" code
    // and one code built as 0x9400 with bits 5 to 14 of Kind shifted down.
    EXPECT_EQ(std::count(counts.begin(), counts.end(), StatCodeOfText("oCF")), 12);
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 0x9400 | ((w->Kind & 0x7FE0) >> 5)), 12);
}

TEST_F(ListOutputRuns, TheDemoDrugTableExportsEveryRecordAndTheMarkedOnes)
{
    listdemo::TableList table;
    std::string error;
    // The table is opened from the demo data folder with the names "kl" and "klnaz", and any
    // failure text is shown with the assertion.
    ASSERT_TRUE(table.Open(std::string(QEVW_DEMO_DATA_DIR) + "/", "kl", "klnaz", error)) << error;
    auto* w = new TVyb;
    // The window's kind, link kinds, master and letter are set before OpenIn fills it from the
    // table.
    w->Kind = PackKindCode("kLN");
    w->LinkKinds = {LinkKind::None, LinkKind::Drug, LinkKind::None};
    w->Master = host;
    w->Rec.Letter = 'N';
    table.OpenIn(*w, Kam("Léky "), Options(45, 'A', "?"));
    Settle();
    const QString csv = Path("demo.csv");
    std::vector<std::vector<QString>> records;
    ASSERT_TRUE(ExportDataWindow(w, csv.toStdString()));
    // The export has already run and must succeed; only the reading back is skipped without
    // Python.
    if (!ReadCsvWithPython(csv, records))
        GTEST_SKIP() << "python3 is not installed";
    // Every leaf record of the table plus one heading record.
    EXPECT_EQ(records.size(), static_cast<size_t>(table.Leaves()) + 1);

    w->MarkFirst = 40;
    w->MarkLast = 140; // well past the cached rows
    ASSERT_TRUE(ExportDataWindow(w, csv.toStdString()));
    ASSERT_TRUE(ReadCsvWithPython(csv, records));
    // Positions 40 to 140 inclusive are 101 rows, plus the heading, giving 102.
    ASSERT_EQ(records.size(), 102u);
    // The rows in name order from the 41st on; the window shows the name
    // (its first 30 characters) among the columns its width has room for.
    const std::vector<QString>& head = records[0];
    const size_t name =
        static_cast<size_t>(std::find(head.begin(), head.end(), QStringLiteral("NAZ")) - head.begin());
    ASSERT_LT(name, head.size()) << head.front().toStdString();
    std::string record;
    for (int32_t p : {40, 140}) {
        ReadByOrder(table.Table(), p, record);
        ASSERT_EQ(DbStatus, 0);
        // Position p lands in record p - 39: position 40 is record 1, the first after the heading,
        // and position 140 is record 101.
        EXPECT_EQ(records[static_cast<size_t>(p - 39)][name],
                  KamToQString(GetFieldTrim(record, kDrugName.start, 30)))
            << p;
    }
}

TEST_F(ListOutputRuns, ACopyFillingTheBlockEndsRtfAndTextAtTheSameRow)
{
    const struct {
        const char* name;
        int rows;
        int32_t markFirst, markLast;
        size_t copied; // list rows copied; 0 = as many as fit
    } cases[] = {{"a few marked rows", 40, 6, 12, 7}, {"a list larger than the block", 3000, -1, -1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeList& list = List(TellingRows(c.rows));
        TVyb* w = Open(list, 10);
        w->MarkFirst = c.markFirst;
        w->MarkLast = c.markLast;
        w->Schrankuj();
        std::string rtf;
        ASSERT_TRUE(ClipboardRtf(rtf));
        const std::string plain = QStringToCp1250(ClipboardText());
        // The RTF never exceeds kClipBlockSize, and it ends with kRtfTail even when rows were cut.
        EXPECT_LE(rtf.size(), kClipBlockSize);
        EXPECT_EQ(dftest::RtfProblem(rtf), "");
        EXPECT_EQ(rtf.substr(rtf.size() - kRtfTail.size()), kRtfTail);
        const auto cells = RtfCells(rtf);
        const std::vector<std::string> lines = Lines(plain);
        // The RTF and the plain text must stop at the same row, so both have as many rows as
        // lines.
        ASSERT_EQ(cells.size(), lines.size());
        if (c.copied > 0) {
            // One line more than the copied rows, for the header.
            EXPECT_EQ(lines.size(), c.copied + 1);
        } else {
            EXPECT_LT(lines.size(), static_cast<size_t>(c.rows));
            // A cut copy must have filled the block to within 200 bytes of its size.
            EXPECT_GT(rtf.size(), kClipBlockSize - 200) << "the block is full";
        }
        EXPECT_EQ(lines[0], "Kod\tN\xE1zev");
        // The last row of both is the same list row.
        const std::string& last = lines.back();
        // Plain text lines are the code and the name separated by a tab.
        EXPECT_EQ(last.substr(0, last.find('\t')), cells.back()[0]);
        EXPECT_EQ(last.substr(last.find('\t') + 1), cells.back()[1]);
        const int32_t first = c.markFirst < 0 ? 0 : c.markFirst;
        // The last line's position is the first position plus the line count minus 2, one for the
        // header and one for counting from zero. For example, marks from 6 with 8 lines give
        // position 12.
        EXPECT_EQ(cells.back()[0], list.RowAt(first + static_cast<int32_t>(lines.size()) - 2).code);
        // The window is closed and the events settled, so each case starts with only its own list
        // open.
        w->CloseWindow();
        Settle();
    }
}

TEST_F(ListOutputRuns, AnExportThatCannotBeWrittenReportsItAndKeepsTheOldFile)
{
    FakeList& list = List(TellingRows(30));
    TVyb* w = Open(list, 10);
    const QString target = Path("old.csv");
    // The old content is written first so the test can show a failed export leaves it untouched.
    ASSERT_EQ(WriteFileAtomic(target.toStdString(), "the user's old file"), 0);
    // What a folder without write permission answers (the tests may run as
    // root, whom permissions do not stop).
    test_support::FailingFileSystem fs;
    // Creating the output file fails with EACCES, as a folder without write permission answers.
    fs.failAt = test_support::FailingFileSystem::Step::Create;
    fs.error = EACCES;
    // This file system is removed again in TearDown.
    ExportFile.SetFileSystem(&fs);
    ScopedErrorRecorder errors;
    EXPECT_FALSE(ExportDataWindow(w, target.toStdString()));
    EXPECT_EQ(ReadBytes(target), "the user's old file");
    ASSERT_EQ(errors.Texts().size(), 1u);
    // rfind with position 0 is a starts-with test: the single error message must begin with the
    // "FileSave" text of "Chyby".
    EXPECT_EQ(errors.Texts()[0].rfind(LookupText(UiTexts, "Chyby", "FileSave"), 0), 0u) << errors.Texts()[0];
}

TEST_F(ListOutputRuns, LibreOfficeReadsTheExportedAndTheCopiedRtf)
{
    const QString office = Tool("libreoffice");
    const QString pdftotext = Tool("pdftotext");
    if (office.isEmpty() || pdftotext.isEmpty())
        GTEST_SKIP() << "libreoffice or pdftotext is not installed";
    FakeList& list = List(TellingRows(60));
    TVyb* w = Open(list, 10);
    w->MarkFirst = 4;
    w->MarkLast = 45;
    ASSERT_TRUE(ExportDataWindow(w, Path("export.rtf").toStdString()));
    w->Schrankuj();
    std::string copied;
    ASSERT_TRUE(ClipboardRtf(copied));
    QFile file(Path("copy.rtf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(copied.data(), static_cast<qint64>(copied.size()));
    file.close();

    QProcess convert;
    convert.setWorkingDirectory(dir.path());
    // A user profile inside the temporary folder keeps the conversion apart from any installed
    // profile. Both RTF files are converted to PDF into the same folder.
    convert.start(office,
                  {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                   QStringLiteral("--headless"), QStringLiteral("--norestore"),
                   QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"),
                   dir.path(), Path("export.rtf"), Path("copy.rtf")});
    // The conversion may take up to three minutes.
    ASSERT_TRUE(convert.waitForFinished(180000)) << "conversion timed out";
    for (const char* name : {"export.pdf", "copy.pdf"}) {
        SCOPED_TRACE(name);
        const QString pdf = Path(name);
        ASSERT_TRUE(QFile::exists(pdf)) << convert.readAllStandardError().toStdString();
        QProcess text;
        text.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(30000));
        // simplified() folds line breaks and runs of blanks into single spaces, so texts split
        // over PDF lines still match.
        const QString shown = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        EXPECT_TRUE(shown.contains(QString::fromUtf8("Název"))) << shown.toStdString();
        // Every marked row from 4 to 45 appears, and row 46, just past the range, does not.
        for (int32_t p = 4; p <= 45; ++p)
            EXPECT_TRUE(shown.contains(QString::fromStdString(list.RowAt(p).code))) << p;
        EXPECT_FALSE(shown.contains(QString::fromStdString(list.RowAt(46).code)));
        EXPECT_TRUE(shown.contains(QString::fromUtf8("Čípky {dětské} \\ 10"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromUtf8("Žluťoučký kůň 13"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("Sirup; \"forte\" 5%")));
    }
}

// --- Print ------------------------------------------------------------------------

namespace {

// A PDF print job that tells when a page starts.
class PdfJob : public PrintJob {
public:
    // Every call is passed to an inner PrinterPrintJob that writes the PDF to the given path.
    explicit PdfJob(const QString& path) { inner.SetOutputFile(path); }
    PrinterPrintJob inner;
    std::function<void()> onNewPage;

    bool IsOpen() const override { return inner.IsOpen(); }
    void SetTitle(const QString& title) override { inner.SetTitle(title); }
    bool Begin(PrintFailure& failure) override { return inner.Begin(failure); }
    // onNewPage runs before the inner job starts the page, so the hook sees the state from just
    // before the page break.
    void NewPage() override
    {
        if (onNewPage)
            onNewPage();
        inner.NewPage();
    }
    bool End(PrintFailure& failure) override { return inner.End(failure); }
    Canvas& Surface() override { return inner.Surface(); }
    int PageWidth() override { return inner.PageWidth(); }
    int PageHeight() override { return inner.PageHeight(); }
    bool Setup(QWidget* parent) override { return inner.Setup(parent); }
};

// Returns the tool's standard output as UTF-8; a run longer than 30 seconds is a non-fatal
// failure.
QString RunTool(const char* tool, const QStringList& args)
{
    QProcess p;
    p.start(Tool(tool), args);
    EXPECT_TRUE(p.waitForFinished(30000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST_F(ListOutputRuns, APrintOfThreePagesRepeatsTheHeaderOnEachPage)
{
    if (Tool("pdftotext").isEmpty() || Tool("pdfinfo").isEmpty())
        GTEST_SKIP() << "pdftotext or pdfinfo is not installed";
    FakeList& list = List(TellingRows(400));
    TVyb* w = Open(list, 10);
    // How many rows two pages take, from a print of the whole list.
    int rowsOnTwoPages = 0;
    {
        dftest::ScopedPrintJob<PdfJob> job(Path("probe.pdf"));
        // pages starts at 1 because no NewPage precedes the first page. The second NewPage makes
        // it 3, as page 3 begins.
        int pages = 1;
        job->onNewPage = [&] {
            if (++pages == 3)
                rowsOnTwoPages = list.fetches - 1; // the row that did not fit was fetched
        };
        // Fetches are counted from zero for this print only.
        list.fetches = 0;
        ASSERT_TRUE(PrintDataWindow(w));
        ASSERT_GT(rowsOnTwoPages, 20);
    }
    const QString pdf = Path("three.pdf");
    dftest::ScopedPrintJob<PdfJob> job(pdf);
    w->MarkFirst = 0;
    // Positions 0 to rowsOnTwoPages + 3 are four rows more than two pages hold, so a third page is
    // needed.
    w->MarkLast = rowsOnTwoPages + 3;
    ASSERT_TRUE(PrintDataWindow(w));
    EXPECT_FALSE(job->IsOpen());
    const QString info = RunTool("pdfinfo", {pdf});
    // pdfinfo must report exactly three pages.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")))) << info.toStdString();
    for (int page = 1; page <= 3; ++page) {
        const QString text =
            RunTool("pdftotext", {QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-f"),
                                  QString::number(page), QStringLiteral("-l"), QString::number(page), pdf,
                                  QStringLiteral("-")});
        EXPECT_TRUE(text.contains(QStringLiteral("Kod")) && text.contains(QString::fromUtf8("Název")))
            << "page " << page << ": " << text.toStdString();
        if (page == 1) {
            EXPECT_TRUE(text.contains(QString::fromUtf8("Zkušební seznam")));
            EXPECT_TRUE(text.contains(QStringLiteral("Cancelled drug")));
            EXPECT_TRUE(text.contains(QStringLiteral("Pink drug")));
        }
        if (page == 3) {
            // The last marked row is on page 3, and the row after it is not printed.
            EXPECT_TRUE(text.contains(QString::fromStdString(list.RowAt(rowsOnTwoPages + 3).code)));
            EXPECT_FALSE(text.contains(QString::fromStdString(list.RowAt(rowsOnTwoPages + 4).code)));
        }
    }
    // Two print runs, the probe and the three-page print, give two "oCP" codes.
    EXPECT_EQ(std::count(counts.begin(), counts.end(), StatCodeOfText("oCP")), 2);
    // The first page for a person to look at.
    if (!Tool("pdftoppm").isEmpty())
        RunTool("pdftoppm", {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                             QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                             QStringLiteral("1"), QStringLiteral("-singlefile"), pdf,
                             QString::fromStdString(liststest::ScreenshotDir() + "/list_print_page1")});
}

TEST_F(ListOutputRuns, EscapeStopsAPrintAndWhatArrivedMeanwhileActsAfterIt)
{
    FakeList& list = List(TellingRows(300));
    TVyb* w = Open(list, 10);
    host->area->setActiveSubWindow(w->SubWindow());
    w->Dependent = true;
    dftest::ScopedPrintJob<RecordingPrintJob> job;
    RecordingMessageSink sink(MessageAnswer::Yes);
    ScopedMessageSink installed(&sink);

    // First run: a key, a click, a new value from the master and a second
    // print arrive while it prints; none acts before the run has ended.
    QPointer<TVyb> alive(w);
    int printed = 0;
    // Fetches with Command 1 are counted as printed rows. On the fifth one, input is queued for
    // the window while the run is still going.
    list.onFetch = [&](VybRec& rec) {
        if (rec.Command != 1 || ++printed != 5)
            return;
        // postEvent only queues the key press and release, so they can act only when the event
        // loop handles them.
        QCoreApplication::postEvent(w->Edt, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
        QCoreApplication::postEvent(w->Edt, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier));
        const QPointF at = QPointF(w->Tb->RowRect(6).center());
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                w->Tb, new QMouseEvent(type, at, w->Tb->mapToGlobal(at), Qt::LeftButton,
                                       type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                       Qt::NoModifier));
        // A new value from the master and a second print request are queued with zero-delay timers
        // on the window. The second print must answer false.
        QTimer::singleShot(0, w, [w] { w->ResetData(7); });
        QTimer::singleShot(0, w, [w] { EXPECT_FALSE(PrintDataWindow(w)) << "a second print is refused"; });
    };
    list.commands.clear();
    list.commandsWhileBusy.clear();
    ASSERT_TRUE(PrintDataWindow(w));
    EXPECT_FALSE(w->Busy);
    EXPECT_GT(printed, 290) << "the run went to the end";
    // commandsWhileBusy records a true entry for every command the list received while the window
    // was busy; there must be none.
    EXPECT_EQ(std::count(list.commandsWhileBusy.begin(), list.commandsWhileBusy.end(), true), 0);
    const std::vector<uint16_t> after = list.commands;
    // After the run, the queued Down key, row click and new value have each reached the list.
    for (uint16_t code : {ActionCode::Down, ActionCode::RowClicked, ActionCode::Reposition})
        EXPECT_NE(std::find(after.begin(), after.end(), code), after.end()) << code;
    // No question is asked when the run is not interrupted.
    EXPECT_TRUE(sink.Requests().empty());

    // Second run: Escape held, the question answered Yes; a close waits too.
    printed = 0;
    // The recording job is cleared so the second run's texts and job count stand alone.
    job->Clear();
    list.onFetch = [&](VybRec& rec) {
        if (rec.Command != 1 || ++printed != 5)
            return;
        // The queued Escape stops the print. The sink answers the question with Yes, and the
        // queued close must wait for the run's end.
        QCoreApplication::postEvent(w->Edt, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        QTimer::singleShot(0, w, [w] { w->CloseWindow(); });
    };
    ASSERT_TRUE(PrintDataWindow(w));
    // Exactly one question is asked, the "PrnCanc" text.
    ASSERT_EQ(sink.Requests().size(), 1u);
    EXPECT_EQ(sink.Requests()[0].text, KamToQString(LookupText(UiTexts, "Chyby", "PrnCanc")));
    EXPECT_LT(printed, 10);
    const std::vector<std::string> printedTexts = job->Recorder().Texts();
    ASSERT_FALSE(printedTexts.empty());
    // The last text printed is the "PrnIntr" notice.
    EXPECT_EQ(printedTexts.back(), KamToWin(LookupText(UiTexts, "Chyby", "PrnIntr")));
    // Only the second run's job was begun since the Clear.
    EXPECT_EQ(job->JobsBegun(), 1);
    EXPECT_FALSE(job->IsOpen());
    Settle();
    // The window is gone only after Settle, so the close acted once the run had ended.
    EXPECT_TRUE(alive.isNull()) << "the close acted after the run";
}
