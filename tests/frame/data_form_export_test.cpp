// Export of data windows: headers, the format by the file name, the demo
// export as RTF, text and CSV, failures that must leave the old file, and a
// conversion of the RTF by an office program.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>

#include "frame/config/placement_scheme.h"
#include "frame/report_hook.h"
#include "platform/fs.h"
#include "tests/frame/data_form_test_support.h"
#include "tests/support/failing_file_system.h"

using namespace dftest;

namespace {

// Reads the whole file through ReadWholeFile and returns what it got. A nonzero result is a
// non-fatal failure tagged with the path, and the partial bytes are still returned, so a missing
// file also shows up as a mismatch in the caller's comparison.
std::string ReadBytes(const QString& path)
{
    std::string out;
    EXPECT_EQ(ReadWholeFile(path.toStdString(), out), 0) << path.toStdString();
    return out;
}

// Each test gets a fresh temporary directory, a shown TestHost and a print font of Arial CE at 9
// points. The RTF headers below expect \fs18 because the font size goes into RTF in half points (9
// × 2).
class DataFormExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        ASSERT_TRUE(dir.isValid());
        host = new TestHost;
        host->show();
        Config().Update([](ConfigValues& v) { v.PrintFont = ConfigFont{"Arial CE", 9, 0}; });
    }
    void TearDown() override
    {
        // The global ExportFile may still point at a FailingFileSystem that lived on a test's
        // stack. Resetting it here keeps later tests from writing through that object.
        ExportFile.SetFileSystem(nullptr);
        // Windows are deleted while the host they name as Master still exists, and the host goes
        // last.
        DeleteDataWindows(host);
        delete host;
        Settle();
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // A window that keeps the base's Exportuj: the header alone.
    ProbeWindow* TitledWindow()
    {
        // The braces and backslash in the title exercise RTF escaping, and é and č exercise the
        // code page 1250 bytes.
        auto* w = new ProbeWindow(PackKindCode("DFA"), "titled");
        w->Master = host;
        w->Title = Kam("Léky {A\\B}");
        w->Subtitle = Kam(" č.1");
        return w;
    }

    ScopedConfig config;
    ScopedUiTexts texts{ProgramTable("ces")};
    QTemporaryDir dir;
    TestHost* host = nullptr;
};

} // namespace

// The format follows the last three characters of the path, case-insensitively, and no dot is
// required: "/tmp/atxt" is text. Anything else falls back to RTF, including ".doc", a path shorter
// than three characters and an empty path.
TEST(DataFormExportRules, FormatByTheLastThreeCharacters)
{
    const struct {
        const char* path;
        uint16_t format;
    } cases[] = {
        {"/tmp/a.txt", ExportFormatCode::Text},
        {"/tmp/a.TXT", ExportFormatCode::Text},
        {"/tmp/a.csv", ExportFormatCode::Csv},
        {"/tmp/a.Csv", ExportFormatCode::Csv},
        {"/tmp/a.rtf", ExportFormatCode::Rtf},
        {"/tmp/a.doc", ExportFormatCode::Rtf},
        {"/tmp/atxt", ExportFormatCode::Text},
        {"tx", ExportFormatCode::Rtf},
        {"", ExportFormatCode::Rtf},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportFormatOfPath(c.path), c.format) << c.path;
}

TEST(DataFormExportRules, RtfEscapingAndHead)
{
    // Backslash and braces get a backslash prefix, while bytes below space and bytes 0x80 and
    // above become \'hh in lowercase hex. Printable ASCII such as space and tilde passes through
    // unchanged.
    EXPECT_EQ(RtfEscape("a\\b{c}d"), "a\\\\b\\{c\\}d");
    EXPECT_EQ(RtfEscape(std::string("\x01\r\n\t", 4)), "\\'01\\'0d\\'0a\\'09");
    EXPECT_EQ(RtfEscape("\xe8\xe1\x9a\x80\xff"), "\\'e8\\'e1\\'9a\\'80\\'ff");
    EXPECT_EQ(RtfEscape(" ~"), " ~");
    // The head fixes code page 1250 and charset 238 and escapes the font name. It writes the size
    // doubled (11 → \fs22), and the bold flag leaves no trace in it.
    EXPECT_EQ(RtfHead(ConfigFont{"Tarel {Pro} CE", 11, 1}),
              "{\\rtf1\\ansi\\ansicpg1250 \\deff0{\\fonttbl {\\f0\\fnil\\fcharset238 Tarel \\{Pro\\} "
              "CE;}}\\fs22\r\n");
}

// The header is Title followed by Subtitle. RTF wraps it in a bold paragraph after the head and a
// tagged destination, text puts it on its own line followed by an empty line, and CSV writes
// nothing, so no header row precedes the data.
TEST_F(DataFormExport, HeadersOfTheThreeFormats)
{
    ProbeWindow* w = TitledWindow();
    // The title in code page 1250: "Léky {A\B} č.1".
    const std::string title = "L\xe9ky {A\\B} \xe8.1";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"h.rtf",
         "{\\rtf1\\ansi\\ansicpg1250 \\deff0{\\fonttbl {\\f0\\fnil\\fcharset238 Arial CE;}}\\fs18\r\n"
         "{\\*\\Exported from KALVO}{\\b L\\'e9ky \\{A\\\\B\\} \\'e8.1 \\par}\\pard\r\n"},
        {"h.txt", title + "\r\n\r\n"},
        {"h.csv", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each format goes to its own new file, so every file holds the header alone.
        EXPECT_TRUE(ExportDataWindow(w, Path(c.name).toStdString()));
        EXPECT_EQ(ReadBytes(Path(c.name)), c.bytes);
    }
}

TEST_F(DataFormExport, TheDemoListInEveryFormat)
{
    auto* list = new DemoList(PackKindCode("DNA"));
    list->Master = host;
    ASSERT_GT(list->rows.size(), 10u);
    list->AttachToMdiArea()->show();
    // ExportActiveWindow exports whichever subwindow is active, so the list must be made active
    // first.
    host->area->setActiveSubWindow(list->SubWindow());

    // Through the active-window entry, as the export command calls it.
    ASSERT_TRUE(ExportActiveWindow(Path("list.rtf").toStdString()));
    const std::string rtf = ReadBytes(Path("list.rtf"));
    // An empty string from RtfProblem is the expected result for a well-formed RTF.
    EXPECT_EQ(RtfProblem(rtf), "");
    EXPECT_NE(rtf.find("P\\'f8\\'edpravky \\{A\\\\B\\} podle n\\'e1zvu"), std::string::npos);
    const std::string firstName = KamToWin(list->rows.front().name);
    EXPECT_NE(rtf.find(RtfEscape(firstName)), std::string::npos);

    ASSERT_TRUE(ExportActiveWindow(Path("list.txt").toStdString()));
    const std::string text = ReadBytes(Path("list.txt"));
    // rfind(..., 0) == 0 checks that the text starts with the heading, the heading being followed
    // by CRLF and an empty line.
    EXPECT_EQ(text.rfind("P\xf8\xedpravky {A\\B} podle n\xe1zvu\r\n\r\n", 0), 0u);
    EXPECT_NE(text.find(firstName + "\r\n"), std::string::npos);

    ASSERT_TRUE(ExportActiveWindow(Path("list.csv").toStdString()));
    const std::string csv = ReadBytes(Path("list.csv"));
    // The first line is already a data row: the code, a semicolon and the name, ending in CRLF.
    EXPECT_EQ(csv.rfind(KamToWin(list->rows.front().code) + ";" + firstName + "\r\n", 0), 0u) << "no header";
    // One newline per row means every row ends its line and nothing else in the file contains one.
    EXPECT_EQ(static_cast<size_t>(std::count(csv.begin(), csv.end(), '\n')), list->rows.size());
}

TEST_F(DataFormExport, AFailedExportLeavesTheOldFile)
{
    // With 3000 rows the RTF exceeds 1 << 16 bytes, so the "later write" case fails only after at
    // least one write has gone through.
    auto* list = new DemoList(PackKindCode("DNA"), 3000); // several buffers' worth
    list->Master = host;
    const QString target = Path("old.rtf");
    const std::string old = "{\\rtf1 the user's old file}";
    // The old file is in place before any failing export, so each case can check that it survived
    // byte for byte.
    ASSERT_EQ(WriteFileAtomic(target.toStdString(), old), 0);

    using Step = test_support::FailingFileSystem::Step;
    const struct {
        const char* name;
        Step failAt;
        size_t failAfterBytes;
    } cases[] = {{"first write", Step::Write, 0},
                 {"a later write", Step::Write, 1 << 16},
                 {"rename", Step::Rename, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::FailingFileSystem fs;
        fs.failAt = c.failAt;
        // A rename failure reports EACCES and a write failure ENOSPC, which selects the suffix of
        // the expected message below.
        fs.error = c.failAt == Step::Rename ? EACCES : ENOSPC;
        fs.failAfterBytes = c.failAfterBytes;
        ExportFile.SetFileSystem(&fs);
        ScopedErrorRecorder errors;
        EXPECT_FALSE(ExportDataWindow(list, target.toStdString()));
        if (c.failAfterBytes > 0) {
            EXPECT_GE(fs.writes, 2) << "the export got past its first buffer";
        }
        EXPECT_EQ(ReadBytes(target), old);
        // The directory must hold only old.rtf, so the temporary file written before the failure
        // has been removed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.rtf")})
            << "no temporary file is left";
        ASSERT_EQ(errors.Texts().size(), 1u);
        // The system's reason in the program's words.
        const std::string expected =
            Kam("Nelze uložit ") + target.toStdString() +
            Kam(fs.error == ENOSPC ? " (na disku není místo)" : " (přístup odepřen)");
        EXPECT_EQ(errors.Texts()[0], expected);
    }
    // Without failures the same export replaces the file.
    ExportFile.SetFileSystem(nullptr);
    // This export through the real file system must replace the old file with a well-formed RTF.
    EXPECT_TRUE(ExportDataWindow(list, target.toStdString()));
    EXPECT_EQ(RtfProblem(ReadBytes(target)), "");
}

TEST_F(DataFormExport, AnOfficeProgramReadsTheRtf)
{
    const QString office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // The test is skipped rather than failed when either tool is absent.
    if (office.isEmpty() || pdftotext.isEmpty())
        GTEST_SKIP() << "libreoffice or pdftotext is not installed";

    auto* list = new DemoList(PackKindCode("DNA"), 40);
    list->Master = host;
    const QString rtf = Path("demo.rtf");
    ASSERT_TRUE(ExportDataWindow(list, rtf.toStdString()));

    // A profile of its own, so that no running office instance or user
    // setting is involved.
    QProcess convert;
    convert.setWorkingDirectory(dir.path());
    convert.start(
        office, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                 QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                 QStringLiteral("pdf"), QStringLiteral("--outdir"), dir.path(), rtf});
    // The conversion waits up to 120 seconds before the test stops.
    ASSERT_TRUE(convert.waitForFinished(120000)) << "conversion timed out";
    const QString pdf = Path("demo.pdf");
    // When no PDF appears, the office program's standard error is shown as the reason.
    ASSERT_TRUE(QFile::exists(pdf)) << convert.readAllStandardError().toStdString();

    QProcess text;
    text.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    // Long names may wrap inside their table cell.
    const QString shown = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    EXPECT_TRUE(shown.contains(QStringLiteral("Přípravky {A\\B} podle názvu"))) << shown.toStdString();
    // The first row and a middle row show that the table body, not only its start, came through.
    for (const DemoRow& row : {list->rows.front(), list->rows[list->rows.size() / 2]})
        EXPECT_TRUE(shown.contains(KamToQString(row.name).simplified()))
            << KamToQString(row.name).toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8("Název")));
}
