// The maximal-dose batch over a fixture folder (a file per error kind, two
// folders sharing a code, skipped names, both prefix forms), its outputs and
// counts, a failed write, the summary look-up and the request file.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "datastore/db_table.h"
#include "datastore/kamenici.h"
#include "datastore/system_reasons.h"
#include "datastore/table_layouts.h"
#include "datastore/text_table.h"
#include "frame/config/config_file.h"
#include "platform/coding.h"
#include "platform/fs.h"
#include "platform/gui/shell.h"
#include "platform/message_sink.h"
#include "support/failing_file_system.h"
#include "tests/support/text_tables.h"
#include "viewers/max_dose.h"
#include "viewers/max_dose_join.h"
#include "writers/dat_writer.h"
#include "writers/sez_writer.h"

namespace {

std::string Code(int record)
{
    return std::to_string(10000000 + 100 + record).substr(1);
}

std::string Read(const std::string& path)
{
    std::string s;
    return ReadWholeFile(path, s) == 0 ? s : std::string("<missing>");
}

struct Progress : MaxDoseProgress {
    std::string text;
    void Append(const std::string& t) override { text += t; }
};

std::string MaxFile(const std::vector<std::string>& codes, const std::string& atc, const std::string& status)
{
    std::string s = "{\"name\":\"x\",\"involvedDrugs\":[";
    for (const std::string& c : codes)
        s += "{\"code\":\"" + c + "\"},";
    s += "],\"ATC\":\"" + atc + "\",\"status\":\"" + status + "\",\"v\":1}";
    return s;
}

class MaxDoseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        data = dir.path().toStdString() + "/data/";
        root = dir.path().toStdString() + "/max/";
        QDir().mkpath(QString::fromStdString(data));
        const DatLayout kl(kKlLayout);
        std::vector<std::string> records;
        for (int r = 1; r <= 10; ++r) {
            std::string rec = kl.BlankRecord();
            kl.PutText(rec, "KOD", Code(r));
            kl.PutText(rec, "ATC", r <= 8 ? "N02BE01" : "A01AA01");
            records.push_back(rec);
        }
        ASSERT_EQ(WriteDatFile(data + "kl.dat", kl, records), 0);
        ASSERT_EQ(WriteSezFile(data + "klkod.sez", records, SezKeySpec{0, 7, 32, 7}), 0);
    }
    void Put(const std::string& rel, const std::string& bytes)
    {
        const std::string path = root + rel;
        QDir().mkpath(QString::fromStdString(path.substr(0, path.find_last_of('/'))));
        ASSERT_EQ(WriteFileAtomic(path, bytes), 0);
    }
    void Fixture()
    {
        Put("a/1ok.max", MaxFile({Code(1), Code(2)}, "N02BE01", "For Publication"));
        Put("a/2kinds.max", MaxFile({Code(1), "12345678", "0000999", Code(9)}, "N02BE02", "Strange status"));
        Put("a/3nostatus.max", "{\"involvedDrugs\":[{\"code\":\"" + Code(3) + "\"}],\"ATC\":\"N02BE01\"}");
        Put("a/4noarray.max", "{\"drugs\":[]}");
        Put("a/5noend.max", "{\"involvedDrugs\":[{\"code\":\"" + Code(4) + "\"}");
        // No ATC key: the status is searched from the file's start.
        Put("a/6noatc.max",
            "{\"involvedDrugs\":[{\"code\":\"" + Code(5) + "\"}],\"status\":\"In Progress\"}");
        Put("a/-skipped.max", MaxFile({Code(6)}, "N02BE01", "For Review"));
        Put("a/_skipped.max", MaxFile({Code(6)}, "N02BE01", "For Review"));
        Put("a/notes.txt", "not a max file");
        Put("B/7review.MAX", MaxFile({Code(2), Code(7)}, "N02BE01", "For Review"));
        Put("-hidden/8.max", MaxFile({Code(8)}, "N02BE01", "For Review"));
        Put(".dot/8.max", MaxFile({Code(8)}, "N02BE01", "For Review"));
        QDir().mkpath(QString::fromStdString(root + "empty"));
    }

    // The maximal-dose folder is the fixture's root and its editor a script
    // there, for the life of the object; the settings are restored after,
    // also when an assertion ends the test early.
    class EditorInRoot {
    public:
        explicit EditorInRoot(MaxDoseTest& t)
            : before_(
                  Config().Read([](const ConfigValues& v) { return std::pair(v.MaximDir, v.maximEditor); }))
        {
            t.Put("editor", "#!/bin/sh\n");
            Config().Update([&t](ConfigValues& v) {
                v.MaximDir = t.root;
                v.maximEditor = t.root + "editor";
            });
        }
        ~EditorInRoot()
        {
            Config().Update([this](ConfigValues& v) { std::tie(v.MaximDir, v.maximEditor) = before_; });
        }
        EditorInRoot(const EditorInRoot&) = delete;
        EditorInRoot& operator=(const EditorInRoot&) = delete;

    private:
        std::pair<std::string, std::string> before_;
    };

    QTemporaryDir dir;
    std::string data, root;
};

TEST_F(MaxDoseTest, TheBatchWritesTheGoldenSummaryErrorsAndCounts)
{
    Fixture();
    Progress p;
    MaxDoseCounts counts;
    const std::string result = RunMaxDoseBatch(data, root, p, &counts);
    // The bad codes of 2kinds are reported, not linked.
    EXPECT_EQ(Read(root + ".maxim.stx"), Code(1) + "=a\\1ok\r\n" + Code(2) + "=a\\1ok\r\n" + Code(9) +
                                             "=a\\2kinds\r\n" + Code(3) + "=a\\3nostatus\r\n" + Code(5) +
                                             "=a\\6noatc\r\n" + Code(7) + "=B\\7review\r\n");
    const std::string errors = Read(root + ".maxim.err");
    const std::string kinds = root + "a/2kinds.max";
    const std::string kindsText = Read(kinds);
    const size_t firstCode = kindsText.find("\"code\":") + 1;
    EXPECT_EQ(errors.rfind(kinds + "\r\n poloha:\"" + std::to_string(firstCode) + "\" typ:obsazen hodn1:\"" +
                               Code(1) + "\" hodn2:\"a\\1ok\"\r\n",
                           0),
              0u)
        << errors;
    for (const char* line :
         {"typ:chybnyKod hodn1:\"12345678\"", "typ:neniLek hodn1:\"1234567\"",
          "typ:neniLek hodn1:\"0000999\"", "typ:ruzneATC hodn1:\"A01AA01\" hodn2:\"N02BE01\"",
          "typ:nesouladATC hodn1:\"N02BE02\" hodn2:\"N02BE01\"", "typ:divnyStatus hodn1:\"Strange stat\"",
          "typ:bezStatus", "typ:neMaxJs", "typ:endDrugs", "typ:chybiATC",
          "typ:obsazen hodn1:\"" /* 7review's Code(2) */})
        EXPECT_NE(errors.find(line), std::string::npos) << line;
    EXPECT_EQ(errors.find("skipped"), std::string::npos);
    EXPECT_EQ(errors.find("hidden"), std::string::npos);
    EXPECT_EQ(counts.files, 7);
    EXPECT_EQ(counts.filesByStatus[1], 1);
    EXPECT_EQ(counts.filesByStatus[2], 1);
    EXPECT_EQ(counts.filesByStatus[3], 1);
    EXPECT_EQ(counts.codes, 6);
    EXPECT_EQ(counts.codesByStatus[0], 2); // 2kinds (bad status) and 3nostatus
    EXPECT_EQ(result.substr(0, result.find('\r')), "maximálek 7");
    EXPECT_NE(result.find("\rchyb " + std::to_string(counts.errorLines)), std::string::npos);
    EXPECT_NE(p.text.find("2kinds.max obsazen"), std::string::npos);
    EXPECT_NE(p.text.find("1ok.max     OK"), std::string::npos);
}

// The log names a file while it is checked, and its result after it: a
// file that takes long shows whose check it is.
TEST_F(MaxDoseTest, TheLogNamesAFileWhileItIsChecked)
{
    Put("a/1ok.max", MaxFile({Code(1)}, "N02BE01", "For Publication"));
    Put("a/2bad.max", "{\"drugs\":[]}");
    struct Watching : MaxDoseLister {
        const Progress* progress = nullptr;
        std::vector<std::string> seen; // the log as each file is read
        int Read(const std::string& path, std::string& out) override
        {
            seen.push_back(progress->text);
            return MaxDoseLister::Read(path, out);
        }
    };
    Progress p;
    Watching lister;
    lister.progress = &p;
    RunMaxDoseBatch(data, root, p, nullptr, RealFileSystem(), &lister);
    ASSERT_EQ(lister.seen.size(), 2u);
    EXPECT_EQ(lister.seen[0], "\r1ok.max");
    EXPECT_EQ(lister.seen[1], "\r1ok.max     OK\r2bad.max");
    EXPECT_EQ(p.text, "\r1ok.max     OK\r2bad.max neMaxJs");
}

TEST_F(MaxDoseTest, APrefixWithANameBeginningCountsItsFoldersOnly)
{
    Put("grpA/x.max", MaxFile({Code(1)}, "N02BE01", "For Publication"));
    Put("grpB/y.max", MaxFile({Code(2)}, "N02BE01", "For Publication"));
    Put("other/z.max", MaxFile({Code(3)}, "N02BE01", "For Publication"));
    Progress p;
    MaxDoseCounts counts;
    RunMaxDoseBatch(data, root + "grp", p, &counts);
    EXPECT_EQ(Read(root + "grp.maxim.stx"), Code(1) + "=A\\x\r\n" + Code(2) + "=B\\y\r\n");
    EXPECT_EQ(FindMaxDoseFileName(root + "grp", Code(2)), "B\\y");
    EXPECT_EQ(MaxDoseFilePath(root + "grp", "B\\y"), root + "grpB/y.max");
    EXPECT_FALSE(FileExists(root + "grp.maxim.err"));
}

TEST_F(MaxDoseTest, AnEmptyFolderGivesAnEmptySummaryAndNoErrors)
{
    QDir().mkpath(QString::fromStdString(root + "empty"));
    Put(".maxim.err", "old errors");
    Progress p;
    MaxDoseCounts counts;
    const std::string result = RunMaxDoseBatch(data, root, p, &counts);
    EXPECT_EQ(Read(root + ".maxim.stx"), "");
    EXPECT_FALSE(FileExists(root + ".maxim.err"));
    EXPECT_EQ(
        result,
        "maximálek 0\r  public/review/progres 0/0/0\rbalení léků 0\r  public/review/progres 0/0/0\rchyb 0");
}

TEST_F(MaxDoseTest, AFailedWriteKeepsTheOldFilesAndSaysWhy)
{
    Fixture();
    Put(".maxim.stx", "old summary");
    Put(".maxim.err", "old errors");
    test_support::FailingFileSystem fs;
    fs.failAt = test_support::FailingFileSystem::Step::Rename;
    Progress p;
    MaxDoseCounts counts;
    const std::string result = RunMaxDoseBatch(data, root, p, &counts, fs);
    EXPECT_FALSE(counts.written);
    EXPECT_EQ(Read(root + ".maxim.stx"), "old summary");
    EXPECT_EQ(Read(root + ".maxim.err"), "old errors");
    EXPECT_NE(result.find(".maxim.stx"), std::string::npos);
}

// The program's own table for a test.
TextTablePtr ProgramTable()
{
    TextTablePtr t;
    EXPECT_GE(LoadTextTable(t, std::string(QEVW_PROGRAM_DIR) + "/qevw.ces"), TextTableResult::FirstSuccess);
    return t;
}

// The log says why an output could not be written in the program's words
// (UTF-8, as the log is), never the system's English: the summary, the
// errors file, and an old errors file that cannot go.
TEST_F(MaxDoseTest, AFailedWriteSaysWhyInTheProgramsWords)
{
    const test_support::ScopedTextTable texts(UiTexts, ProgramTable());
    enum class Road { Summary, Errors, OldErrors };
    for (const Road road : {Road::Summary, Road::Errors, Road::OldErrors}) {
        SCOPED_TRACE(static_cast<int>(road));
        QDir(QString::fromStdString(root)).removeRecursively();
        test_support::FailingFileSystem fs;
        int err = EISDIR;
        if (road == Road::Summary) {
            Fixture();
            fs.failAt = test_support::FailingFileSystem::Step::Rename;
            fs.error = err = ENOSPC;
        } else {
            // A folder in the errors file's place takes neither a file nor a removal.
            if (road == Road::Errors)
                Fixture();
            else
                QDir().mkpath(QString::fromStdString(root + "empty"));
            Put(".maxim.err/kept", "x");
        }
        Progress p;
        MaxDoseCounts counts;
        const std::string result = RunMaxDoseBatch(data, root, p, &counts, fs);
        EXPECT_FALSE(counts.written);
        const std::string file = road == Road::Summary ? ".maxim.stx: " : ".maxim.err: ";
        EXPECT_NE(result.find(file + KamToQString(SystemReasonText(err)).toStdString()), std::string::npos)
            << result;
        EXPECT_EQ(result.find(SystemErrorText(err)), std::string::npos) << result;
    }
}

// An exception that ends the join is named in the program's words, not by
// the library's English what().
TEST_F(MaxDoseTest, AJoinEndedByAnExceptionSaysWhyInTheProgramsWords)
{
    const test_support::ScopedTextTable texts(UiTexts, ProgramTable());
    MaxJoin join;
    join.SetBatch([](const std::string&, const std::string&, MaxDoseProgress&) -> std::string {
        throw std::bad_alloc();
    });
    ASSERT_TRUE(join.Start(data, root));
    join.Stop();
    const std::string log = join.Log();
    EXPECT_NE(log.find("fatal: " + KamToQString(SystemReasonText(ENOMEM)).toStdString()), std::string::npos)
        << log;
    EXPECT_EQ(log.find(std::bad_alloc().what()), std::string::npos) << log;
}

// The look-up takes the rest of the line, so every file the join linked is
// found again, whatever the length of its folder and file names.
TEST_F(MaxDoseTest, TheLookUpFindsEveryFileTheJoinLinked)
{
    Put("analgetika/skupina1.max", MaxFile({Code(1), Code(2)}, "N02BE01", "For Publication"));
    Put("a/b.max", MaxFile({Code(3)}, "N02BE01", "For Publication"));
    Put(std::string(40, 'f') + "/" + std::string(60, 'n') + ".max",
        MaxFile({Code(4)}, "N02BE01", "For Review"));
    Progress p;
    RunMaxDoseBatch(data, root, p);
    for (int r : {1, 2, 3, 4}) {
        SCOPED_TRACE(r);
        const std::string name = FindMaxDoseFileName(root, Code(r));
        ASSERT_FALSE(name.empty());
        EXPECT_TRUE(FileExists(MaxDoseFilePath(root, name))) << name;
    }
    EXPECT_EQ(FindMaxDoseFileName(root, Code(1)), "analgetika\\skupina1");
    EXPECT_EQ(FindMaxDoseFileName(root, Code(5)), "");

    // A summary edited by hand: LF line ends, no end at the last line, an
    // empty name, a code that only begins another.
    Put(".maxim.stx",
        Code(1) + "=x\\lf only\n" + Code(2) + "=\r\n" + Code(3) + "0=no\r\n" + Code(4) + "=last");
    EXPECT_EQ(FindMaxDoseFileName(root, Code(1)), "x\\lf only");
    EXPECT_EQ(FindMaxDoseFileName(root, Code(2)), "");
    EXPECT_EQ(FindMaxDoseFileName(root, Code(3)), "");
    EXPECT_EQ(FindMaxDoseFileName(root, Code(4)), "last");
}

// A code that is not 7 digits and a quote, or names no product, is reported
// and never becomes a summary line; a line break inside it splits neither
// the summary nor the error list.
TEST_F(MaxDoseTest, ABadCodeIsReportedAndLeftOut)
{
    const std::vector<std::string> bad = {"12ab", Code(6) + "x", "000\r\n0106", "0000999", "", "00001"};
    int file = 0;
    for (const std::string& code : bad) {
        // Each bad code beside a good one in a file of its own.
        const std::string good = Code(1 + file);
        Put("g/f" + std::to_string(file) + ".max",
            "{\"involvedDrugs\":[{\"code\":\"" + code + "\"},{\"code\":\"" + good +
                "\"}],\"ATC\":\"N02BE01\",\"status\":\"For Publication\"}");
        ++file;
    }
    Progress p;
    MaxDoseCounts counts;
    RunMaxDoseBatch(data, root, p, &counts);
    std::string expected;
    for (int i = 0; i < file; ++i)
        expected += Code(1 + i) + "=g\\f" + std::to_string(i) + "\r\n";
    EXPECT_EQ(Read(root + ".maxim.stx"), expected);
    EXPECT_EQ(counts.codes, file);
    const std::string errors = Read(root + ".maxim.err");
    size_t lines = 0;
    for (size_t from = 0; from <= errors.size();) {
        size_t end = errors.find("\r\n", from);
        if (end == std::string::npos)
            end = errors.size();
        const std::string line = errors.substr(from, end - from);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        EXPECT_TRUE(line.rfind(root, 0) == 0 || line.rfind(" poloha:", 0) == 0) << line;
        ++lines;
        from = end + 2;
    }
    EXPECT_EQ(lines, static_cast<size_t>(file) + static_cast<size_t>(counts.errorLines));
}

// A folder or file name the summary cannot hold (a line break would split
// its line, a "\" would be read as a folder's end) is reported and left out;
// the files beside it are linked as ever.
TEST_F(MaxDoseTest, ANameTheSummaryCannotHoldIsReportedAndLeftOut)
{
    Put("c/ok.max", MaxFile({Code(3)}, "N02BE01", "For Publication"));
    struct Case {
        std::string rel;   // the file, below the prefix
        std::string shown; // the path the errors name
    };
    const Case cases[] = {
        {"line\nbreak/x.max", root + "line?break"},
        {"c/y\r\nz.max", root + "c/y??z.max"},
        {"c/back\\slash.max", root + "c/back\\slash.max"},
    };
    int code = 4;
    for (const Case& c : cases)
        Put(c.rel, MaxFile({Code(code++)}, "N02BE01", "For Publication"));
    Progress p;
    MaxDoseCounts counts;
    RunMaxDoseBatch(data, root, p, &counts);
    EXPECT_EQ(Read(root + ".maxim.stx"), Code(3) + "=c\\ok\r\n");
    EXPECT_EQ(counts.files, 1);
    EXPECT_EQ(counts.codes, 1);
    EXPECT_EQ(counts.errorLines, 3);
    const std::string errors = Read(root + ".maxim.err");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_NE(errors.find(c.shown + "\r\n poloha:\"0\" typ:nazev"), std::string::npos) << errors;
    }
    EXPECT_NE(p.text.find("y??z.max nazev"), std::string::npos) << p.text;
}

// A product's file the summary names but that is gone since the join (the
// editor deleted or renamed it) is reported as missing; the editor is not
// started on it, and no request stands in for it.
TEST_F(MaxDoseTest, AFileTheSummaryNamesButThatIsGoneIsReportedNotHandedToTheEditor)
{
    Put("a/kept.max", MaxFile({Code(1)}, "N02BE01", "For Publication"));
    Put("a/gone.max", MaxFile({Code(2)}, "N02BE01", "For Publication"));
    Progress p;
    RunMaxDoseBatch(data, root, p);
    ASSERT_TRUE(QFile::remove(QString::fromStdString(root + "a/gone.max")));
    const EditorInRoot editor(*this);
    RecordingShell shell;
    ScopedShell installedShell(&shell);
    RecordingMessageSink boxes;
    ScopedMessageSink installedSink(&boxes);
    test_support::ScopedTextTable ui{UiTexts, test_support::CompileTable("[Chyby]\nFileNo=Missing:\\x20\n")};

    MaxDoseCommands::OpenMaxDoseEditor(Code(1), "doc", "", 0);
    ASSERT_EQ(shell.Calls().size(), 1u);
    EXPECT_EQ(shell.Calls()[0].arguments, QStringList{QString::fromStdString(root + "a/kept.max")});
    EXPECT_TRUE(boxes.Requests().empty());

    MaxDoseCommands::OpenMaxDoseEditor(Code(2), "doc", "", 0);
    EXPECT_EQ(shell.Calls().size(), 1u) << "the editor is not started";
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].text.toStdString(), "Missing: " + root + "a/gone.max");
    EXPECT_FALSE(FileExists(root + "doc.spx"));
}

// A request file that cannot be written names the file and says why in the
// program's words; the editor is not started.
TEST_F(MaxDoseTest, ARequestThatCannotBeWrittenSaysWhyInTheProgramsWords)
{
    QDir().mkpath(QString::fromStdString(root + "doc.spx/taken")); // a folder in its place
    const EditorInRoot editor(*this);
    RecordingShell shell;
    ScopedShell installedShell(&shell);
    RecordingMessageSink boxes;
    ScopedMessageSink installedSink(&boxes);
    const test_support::ScopedTextTable texts(UiTexts, ProgramTable());

    MaxDoseCommands::OpenMaxDoseEditor(Code(1), "doc", std::string("head\x13\x01\x10", 7) + Code(1), 0);
    EXPECT_TRUE(shell.Calls().empty());
    ASSERT_EQ(boxes.Requests().size(), 1u);
    const std::string box = boxes.Requests()[0].text.toStdString();
    EXPECT_EQ(box.rfind(ProgramDisplayText("Chyby", "FileSave").toStdString() + root + "doc.spx (", 0), 0u)
        << box;
    EXPECT_NE(box.find(KamToQString(IoReasonText(IoResultFromErrno(EISDIR))).toStdString() + ")"),
              std::string::npos)
        << box;
}

TEST_F(MaxDoseTest, TheRequestFileListsCodesDateAndReference)
{
    const std::string text = std::string("head\x13\x01\x10", 7) + Code(1) + " " + Code(2) + " end" +
                             std::string("\x12\x0A\x10", 3) + "10. Datum\x0E 5.3.2024 (\x9F.j. 12/345/2020)";
    MaxDoseRequest r;
    r.codes = DocumentProductCodes(text);
    ReadSection10(text, r);
    r.documentNumber = 4321;
    EXPECT_EQ(r.codes, (std::vector<std::string>{Code(1), Code(2)}));
    EXPECT_EQ(r.date, "2024/03/05");
    EXPECT_EQ(r.reference, "12/345/2020");
    const std::string style = "<text textstyle=\"Kodex\" parastyle=\"Kodex\">";
    EXPECT_EQ(RvxmlExport(r), "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n<rvxml>\r\n"
                              "<document stringtags=\"0\">\r\n" +
                                  style + "01</text>\r\n<text>" + Code(1) + "</text>\r\n<text>" + Code(2) +
                                  "</text>\r\n" + style + "91</text>\r\n<text>2024/03/05</text>\r\n" + style +
                                  "92</text>\r\n<text>12/345/2020</text>\r\n" + style +
                                  "94</text>\r\n<text>4321</text>\r\n</document>\r\n</rvxml>\r\n");
    EXPECT_FALSE(HasProductCodeMarker("no marker"));
}

// Elements 91 and 92 follow the paragraph's date byte and "(č.j.", not
// whether the runs after them read as a date or a number.
TEST_F(MaxDoseTest, TheRequestNamesTheDateAndReferenceWhereverSectionTenMarksThem)
{
    const std::string style = "<text textstyle=\"Kodex\" parastyle=\"Kodex\">";
    struct Case {
        std::string paragraph;
        std::string elements; // what lies between the codes and element 94
    } cases[] = {
        // The demo's wording: the number starts with letters, so it reads empty.
        {"10. DATUM REVIZE TEXTU\x0E"
         "20. 5. 2025 (\x9F.j. SUKLS123959/2025)",
         style + "91</text>\r\n<text>2025/05/20</text>\r\n" + style + "92</text>\r\n<text></text>\r\n"},
        {"10. DATUM\x0E"
         "brzy",
         style + "91</text>\r\n<text></text>\r\n"},
        {"10. DATUM (\x9F.j. 7/2020)", style + "92</text>\r\n<text>7/2020</text>\r\n"},
        {"10. DATUM REVIZE TEXTU", ""},
    };
    for (const Case& c : cases) {
        MaxDoseRequest r;
        ReadSection10(std::string("\x12\x0A\x10", 3) + c.paragraph, r);
        EXPECT_EQ(RvxmlExport(r), "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n<rvxml>\r\n"
                                  "<document stringtags=\"0\">\r\n" +
                                      style + "01</text>\r\n" + c.elements + style +
                                      "94</text>\r\n<text>0</text>\r\n</document>\r\n</rvxml>\r\n")
            << c.paragraph;
    }
}

} // namespace

namespace {

// The demo's Suspedol (0000744) is of a specific treatment programme and
// shares its registration key with the current Paramedol 0000740 and 0000743.
TEST(MaxDoseDemoTest, AProgrammeProductTurnsToItsProgrammeCounterpart)
{
    SetDataDir(std::string(QEVW_DEMO_DATA_DIR) + "/");
    auto recordOf = [](const std::string& code) {
        TDbTable byCode;
        std::string rec;
        OpenTable(byCode, TFileId("kl"), TFileId("klkod"), kKlLayout.Length());
        FindRecord(byCode, code, rec);
        const int32_t r = DbStatus == 0 && rec.compare(0, 7, code) == 0 ? byCode.recNo : 0;
        DbStatus = 0;
        OpenTable(byCode, TFileId(), TFileId(), 0);
        return r;
    };
    const int32_t programme = recordOf("0000744"), registered = recordOf("0000740");
    ASSERT_GT(programme, 0);
    ASSERT_GT(registered, 0);

    TDbTable klrc;
    OpenTable(klrc, TFileId("kl"), TFileId("klrc"), kKlLayout.Length());
    ASSERT_EQ(DbStatus, 0);
    std::string rec;
    ReadRecord(klrc.dat, programme, rec);
    EXPECT_TRUE(IsSpecificProgrammeProduct(rec));
    EXPECT_EQ(ProgrammeCounterpart(rec, klrc), registered);
    ReadRecord(klrc.dat, registered, rec);
    EXPECT_FALSE(IsSpecificProgrammeProduct(rec));
    EXPECT_EQ(ProgrammeCounterpart(rec, klrc), 0);

    // Paramedol's SPC names the number 07/6102/20: the request adds the
    // programme product, not the registered ones.
    const std::string spc = std::string("\x13\x03\x10", 3) + "07/6102/20" + std::string("\x13\x01\x10", 3) +
                            "0000740 0000743" + std::string("\x12\x0A\x10", 3) + "10. DATUM REVIZE TEXTU";
    EXPECT_EQ(CollectRegCodes(spc, klrc), std::vector<std::string>{"0000744"});

    // The product shown: the programme product turns to its counterpart; a
    // product without an SPC gives nothing to show.
    const MaxDoseProduct ofProgramme = MaxDoseProductOf(programme, klrc);
    EXPECT_EQ(ofProgramme.record, registered);
    EXPECT_TRUE(ofProgramme.counterpart);
    EXPECT_TRUE(ofProgramme.hasDocument);
    const MaxDoseProduct ofRegistered = MaxDoseProductOf(registered, klrc);
    EXPECT_EQ(ofRegistered.record, registered);
    EXPECT_FALSE(ofRegistered.counterpart);
    EXPECT_TRUE(ofRegistered.hasDocument);
    int32_t withoutSpc = 0;
    for (int32_t r = 1; r < klrc.dat.count && withoutSpc == 0; ++r) {
        ReadRecord(klrc.dat, r, rec);
        if (static_cast<int32_t>(DecodeLE32(rec.data() + kDrugSpcOffset.Offset())) == -1)
            withoutSpc = r;
    }
    ASSERT_GT(withoutSpc, 0) << "the demo has products without an SPC";
    EXPECT_FALSE(MaxDoseProductOf(withoutSpc, klrc).hasDocument);
    EXPECT_FALSE(MaxDoseProductOf(klrc.dat.count, klrc).hasDocument) << "past the table's end";
    OpenTable(klrc, TFileId(), TFileId(), 0);
}

} // namespace
