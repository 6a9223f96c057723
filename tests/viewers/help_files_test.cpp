// Help files: topic titles and levels, the topic list of the manual with and
// without a second file, the doping list, generated pages, the content a
// placeholder asks for, and damaged files.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>
#include <vector>

#include "datastore/ctrl_text.h"
#include "datastore/db_table.h"
#include "datastore/run_log.h"
#include "datastore/text_table.h"
#include "platform/file_saver.h"
#include "platform/fs.h"
#include "tests/support/bytes.h"
#include "viewers/help_files.h"
#include "writers/help_writer.h"
#include "writers/x6_writer.h"

namespace {

using test_support::Bytes;

// Compiles `source` into help-file bytes of the given kind. A failed Finish is reported through
// EXPECT, not ASSERT, so the test goes on with whatever bytes were produced, and the first
// compiler error is printed with it.
std::string Compile(const std::string& source, HelpFileKind kind, bool compressed)
{
    HelpCompileOptions o;
    o.kind = kind;
    o.compressed = compressed;
    HelpCompiler c(o);
    c.AddSource(source, "src.txt");
    std::string bytes;
    // The emptiness check keeps the failure message from indexing an empty error list.
    EXPECT_TRUE(c.Finish(bytes)) << (c.Errors().empty() ? "" : c.Errors()[0].Text());
    return bytes;
}

// Numbered topics "Téma N" keyed T0, T1 ... ("@topic" lines).
std::string Topics(int n, const std::string& prefix = "T")
{
    // For example, Topics(2, "S") gives "@topic S 0\n@key S0\nx\n@topic S 1\n@key S1\nx\n": titles
    // carry a blank before the number, keys do not.
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "@topic " + prefix + " " + std::to_string(i) + "\n@key " + prefix + std::to_string(i) + "\nx\n";
    return s;
}

// Two temporary folders stand for the program folder and the data folder. Both are deleted when
// the struct goes out of scope, so each test or loop pass starts empty.
struct Folders {
    QTemporaryDir program;
    QTemporaryDir data;
    std::string Program() const { return WithTrailingSlash(program.path().toStdString()); }
    std::string Data() const { return WithTrailingSlash(data.path().toStdString()); }
    void Put(const std::string& folder, const std::string& name, const std::string& bytes) const
    {
        // An ASSERT in a void helper returns only from Put. A failed write is recorded, but the
        // calling test keeps running.
        ASSERT_EQ(WriteFileAtomic(folder + name, bytes), 0);
    }
};

// One part, two chapters and three topics make six records. In the list they follow two leading
// entries: part 2, chapter 3, ONE 4, TWO 5, chapter Druhá 6, THREE 7.
const std::string kManual =
    "@part Část\n@chapter Kapitola\n@topic Jedna\n@key ONE\nx\n@topic Dvě\n@key TWO\ny\n"
    "@chapter Druhá\n@topic Tři\n@key THREE\nz\n";

// Per the table, a code 18 parameter of 10 gives level 1, 9 gives level 2, and 8 or 11 give level
// 0. The title ends at the next code (14, 13, 24, 21 or 1), except that a code 20 pair stays
// inside it.
TEST(HelpFiles, TitlesAndLevels)
{
    struct Case {
        std::string text;
        bool found;
        std::string title;
        int level;
    };
    // A code 18 after 40 text bytes is still found, but not after 51, so the title is searched for
    // only near the start of the text.
    const std::vector<Case> cases = {
        {CtrlTextWriter().Code(18, {10}).Text("Kapitola").Code(14).Text("x").Take(), true, "Kapitola", 1},
        {CtrlTextWriter().Code(18, {9}).Text("Cast").Code(13).Take(), true, "Cast", 2},
        {CtrlTextWriter().Code(18, {8}).Text("A").Code(20, {1}).Text("B").Code(24, {0, 0, 5}).Take(), true,
         "A" + CtrlCodeBytes(20, {1}) + "B", 0},
        {CtrlTextWriter().Text(std::string(40, 'x')).Code(18, {11}).Text("T").Code(21, {1}).Take(), true, "T",
         0},
        {CtrlTextWriter().Text(std::string(51, 'x')).Code(18, {11}).Text("T").Take(), false, "", 0},
        {CtrlTextWriter().Code(14).Text("no title").Take(), false, "", 0},
        {CtrlTextWriter().Code(18, {10}).Text("Konec").Code(1).Take(), true, "Konec", 1},
    };
    for (const Case& c : cases) {
        const HelpTitle t = HelpTopicTitle(c.text);
        EXPECT_EQ(t.found, c.found) << c.title;
        EXPECT_EQ(t.title, c.title);
        if (t.found) {
            // The level is checked only for found titles, because the value of a missing one is
            // not defined by these cases.
            EXPECT_EQ(HelpTopicLevel(t.value), c.level) << c.title;
        }
    }
    // The plain title drops the code 20 pair's bytes and keeps only the text around it.
    EXPECT_EQ(HelpPlainTitle("A" + CtrlCodeBytes(20, {1}) + "B"), "AB");
    // The doping marker is the text after code 19 with parameter 1, up to the next code. It is cut
    // to five bytes ("ABCDEFG" gives "ABCDE"), and any other parameter gives no marker.
    EXPECT_EQ(DopingMarker(CtrlTextWriter().Code(19, {1}).Text("S1").Code(20, {1}).Text(" x").Take()), "S1");
    EXPECT_EQ(DopingMarker(CtrlTextWriter().Code(19, {1}).Text("ABCDEFG").Take()), "ABCDE");
    EXPECT_EQ(DopingMarker(CtrlTextWriter().Code(19, {2}).Text("S1").Take()), "");
}

// A long title is cut to 255 bytes, but never inside a code's parameters:
// the contents link built on it must still end with its closing code.
TEST(HelpFiles, ALongTitleEndsOnAnItemBoundaryAndItsLinkCloses)
{
    struct Case {
        int before;         // text bytes before a code 20 of one pair
        size_t titleLength; // what the title keeps
    };
    // A code 20 with one parameter takes 3 bytes: 252 + 3 = 255 fits, while 253 + 3 = 256 does
    // not, so the title stops at 253.
    const Case cases[] = {
        {252, 255},             // the code ends at byte 255: kept whole
        {253, 253},             // it would end past it: left out
        {254, 254}, {255, 255}, // it starts past the bound
        {300, 255},             // text alone is cut at the bound
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        // The "B" and code 14 after the pair fall past 255 bytes in every case, so the title never
        // reaches its end code.
        const std::string text = CtrlTextWriter()
                                     .Code(18, {8})
                                     .Text(std::string(static_cast<size_t>(c.before), 'x'))
                                     .Code(20, {1})
                                     .Text("B")
                                     .Code(14)
                                     .Take();
        const HelpTitle t = HelpTopicTitle(text);
        ASSERT_TRUE(t.found);
        EXPECT_EQ(t.title.size(), c.titleLength);
        HelpTopicEntry entry;
        entry.abbreviation = "LONG__";
        entry.title = t.title;
        // The link is HelpLinkTo's form: code 26 with the abbreviation, then the title, then code
        // 7. A title cut inside a pair would make the tokenizer report a truncated item.
        const std::string link = HelpLinkTo(entry);
        CtrlTokenizer walk(link);
        CtrlItem item, last;
        int links = 0;
        while (walk.Next(item)) {
            EXPECT_FALSE(item.truncated);
            links += item.IsCode(26) ? 1 : 0;
            last = item;
        }
        EXPECT_EQ(links, 1);
        EXPECT_TRUE(last.IsCode(7)) << "the link does not close";
    }
}

TEST(HelpFiles, TopicListOfTheManualAndASecondFile)
{
    Folders f;
    // The manual is compiled compressed here; the other tests use uncompressed files, so both
    // reading paths are covered.
    f.Put(f.Program(), "qevw.hla", Compile(kManual, HelpFileKind::Manual, true));
    HelpFiles files;
    HelpOpenResult r = OpenHelpFiles(files, f.Program(), f.Data());
    ASSERT_TRUE(r.ok);
    const HelpTopicList& list = files.list;
    // Two leading entries, the title page and the contents, precede the six manual records.
    ASSERT_EQ(list.Count(), 2 + 6);
    EXPECT_EQ(list.manualRecords, 6);
    EXPECT_EQ(list.entries[0].key, PackTopicKey("TITUL_"));
    EXPECT_EQ(list.entries[0].location, 0u);
    // The contents entry has no place in the file; its location marks it as a page generated from
    // the list.
    EXPECT_EQ(list.entries[1].location, kHelpGenerated + 1);
    EXPECT_EQ(list.entries[2].Level(), 2);
    EXPECT_EQ(list.entries[3].Level(), 1);
    EXPECT_TRUE(list.entries[3].Generated());
    EXPECT_FALSE(list.entries[4].Generated());
    EXPECT_EQ(list.entries[2].Offset(), 16);
    EXPECT_GT(list.entries[4].Offset(), list.entries[3].Offset());
    // The key written as ONE in the source is found as ONE___.
    EXPECT_EQ(list.Find(PackTopicKey("ONE___")), 4);
    // A lower-case key still finds THREE.
    EXPECT_EQ(list.Find(PackTopicKey("three_")), 7);
    EXPECT_EQ(list.Find(PackTopicKey("NONE")), -1);

    // Without a second file the title page shows the contents.
    HelpContentSources src;
    std::string text;
    // With default sources and no second file, entry 0 reads as the contents page, not as a
    // record.
    ReadHelpTopic(files, 0, src, text);
    EXPECT_EQ(text, BuildContentsPage(list, 1, "Obsah"));

    // A second file: its first record becomes the title page, the others follow.
    f.Put(f.Data(), "kalvo.hla",
          Compile("@topic Titulní strana\n@key TITUL_\nt\n@topic Data\nd\n", HelpFileKind::Second, false));
    r = OpenHelpFiles(files, f.Program(), f.Data());
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(files.list.Count(), 2 + 6 + 1);
    EXPECT_TRUE(files.hasSecond);
    // The accented letter of the UTF-8 source is stored as a single byte in the compiled title.
    EXPECT_EQ(files.list.entries[0].title, "Tituln\xa1 strana");
    EXPECT_EQ(files.list.entries[0].Offset(), 16);
    // A topic without @key gets an abbreviation made from its title in capitals, padded with
    // underscores to six characters.
    EXPECT_EQ(files.list.entries[8].abbreviation, "DATA__");
    ReadHelpTopic(files, 8, src, text);
    EXPECT_EQ(HelpTopicTitle(text).title, "Data");

    // "corvana.hla" comes before "kalvo.hla".
    f.Put(f.Data(), "corvana.hla", Compile("@topic Korvana\n@key TITUL_\nk\n", HelpFileKind::Second, false));
    r = OpenHelpFiles(files, f.Program(), f.Data());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(files.list.entries[0].title, "Korvana");
    EXPECT_EQ(files.list.Count(), 2 + 6);
}

// 2 + 250 manual entries leave room for four more under the 256 cap. S0 replaces the title page,
// S1 to S4 fill the list, and S5 to S9 are dropped and logged.
TEST(HelpFiles, ListHoldsAt256Topics)
{
    Folders f;
    f.Put(f.Program(), "qevw.hla", Compile(Topics(250), HelpFileKind::Manual, false));
    f.Put(f.Data(), "kalvo.hla", Compile(Topics(10, "S"), HelpFileKind::Second, false));
    // The log is cleared so the later search finds only what this open wrote.
    ClearRunLog();
    HelpFiles files;
    ASSERT_TRUE(OpenHelpFiles(files, f.Program(), f.Data()).ok);
    EXPECT_EQ(files.list.Count(), 256);
    EXPECT_TRUE(files.list.capped);
    // 252 entries of the manual, then S1 to S4 (S0 became the title page).
    EXPECT_EQ(files.list.entries[255].abbreviation, "S4____");
    EXPECT_NE(RunLogText().find("left out"), std::string::npos);
}

TEST(HelpFiles, GeneratedContentsAndChapterPages)
{
    Folders f;
    f.Put(f.Program(), "qevw.hla", Compile(kManual, HelpFileKind::Manual, false));
    HelpFiles files;
    ASSERT_TRUE(OpenHelpFiles(files, f.Program(), f.Data()).ok);
    const HelpTopicList& list = files.list;
    // Contents: its title, then chapters as paragraphs and topics as rows,
    // each a link with the stored key in capitals; two closing zeros.
    const std::string contents = BuildContentsPage(list, 1, "Obsah");
    CtrlTextWriter w;
    w.Code(18, {9}).Text("Obsah");
    // Starting at 2 skips the title page and the contents entry itself. Parts and chapters (level
    // above 0) open with code 18 parameter 5, topics with code 13.
    for (int i = 2; i < list.Count(); ++i) {
        if (list.entries[static_cast<size_t>(i)].Level() > 0)
            w.Code(18, {5});
        else
            w.Code(13);
        w.Raw(HelpLinkTo(list.entries[static_cast<size_t>(i)]));
    }
    w.Raw(std::string(2, '\0'));
    EXPECT_EQ(contents, w.Take());
    EXPECT_EQ(HelpLinkTo(list.entries[4]),
              CtrlTextWriter().CodeString(26, "ONE___").Text("Jedna").Code(7).Take());

    // A chapter lists the topics up to the next chapter; a part its chapters.
    std::string text;
    // Entry 3 is chapter Kapitola. Its page lists ONE and TWO and stops at entry 6, the next
    // chapter.
    ReadHelpTopic(files, 3, HelpContentSources{}, text);
    EXPECT_EQ(text, CtrlTextWriter()
                        .Code(18, {10})
                        .Text("Kapitola")
                        .Code(14)
                        .Raw(HelpLinkTo(list.entries[4]))
                        .Code(13)
                        .Raw(HelpLinkTo(list.entries[5]))
                        .Code(13)
                        .Raw(std::string(2, '\0'))
                        .Take());
    // The part at entry 2 lists both chapters but none of their topics.
    ReadHelpTopic(files, 2, HelpContentSources{}, text);
    EXPECT_NE(text.find(HelpLinkTo(list.entries[3])), std::string::npos);
    EXPECT_NE(text.find(HelpLinkTo(list.entries[6])), std::string::npos);
    EXPECT_EQ(text.find(HelpLinkTo(list.entries[4])), std::string::npos);
}

TEST(HelpFiles, DopingListIsKeyedByItsMarkers)
{
    Folders f;
    // The entry named DOP holds the list, whose [[S1]] links to the entry with marker S1.
    const std::string source = "@entry DOP Seznam\n[[S1]]\n@entry S1 Anabolika\nx\n";
    f.Put(f.Data(), "doping.dat", Compile(source, HelpFileKind::Doping, false));
    HelpFiles files;
    ASSERT_TRUE(OpenDopingFile(files, f.Data()).ok);
    ASSERT_EQ(files.list.Count(), 2);
    EXPECT_EQ(files.list.entries[0].title, "DOP");
    EXPECT_EQ(files.list.entries[1].key, PackTopicKey("S1"));

    // An entry without a marker.
    X6FileOptions o;
    o.compressed = false;
    X6Writer extra(o);
    X6Record noMarker;
    noMarker.text = CtrlTextWriter().Code(14).Text("bez").Take();
    X6Record marked;
    marked.text = CtrlTextWriter().Code(19, {1}).Text("S9").Take();
    extra.Add(noMarker);
    extra.Add(marked);
    f.Put(f.Data(), "doping.dat", extra.Finish());
    ASSERT_TRUE(OpenDopingFile(files, f.Data()).ok);
    ASSERT_EQ(files.list.Count(), 2);
    // A record without a marker gets the title "noname" and the key NONAME.
    EXPECT_EQ(files.list.entries[0].title, "noname");
    EXPECT_EQ(files.list.entries[0].key, PackTopicKey("NONAME"));
    EXPECT_EQ(files.list.entries[1].key, PackTopicKey("S9"));
}

// DataTexts is a global table. SetUp loads the demo data texts into it, and TearDown puts back the
// previous table so that other tests are not affected.
class HelpPlaceholders : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = DataTexts.Get();
        ASSERT_GE(LoadTextTable(DataTexts, std::string(QEVW_DEMO_DATA_DIR) + "/kalvo.ces"),
                  TextTableResult::FirstSuccess);
        src.dataFolder = WithTrailingSlash(QEVW_DEMO_DATA_DIR);
        src.dataTexts = DataTexts.Get().get();
        // When a placeholder names no known table, this text replaces it after a code 14.
        src.noTable = "NO TABLE";
    }
    void TearDown() override { DataTexts.Set(previous_); }

    // Builds a heading "Data", optionally a code 14, then the placeholder as a code 28 string, and
    // returns the expanded text.
    std::string Expand(const std::string& placeholder, bool withCode14 = true) const
    {
        CtrlTextWriter w;
        w.Code(18, {8}).Text("Data");
        if (withCode14)
            w.Code(14);
        w.CodeString(28, placeholder);
        return ExpandHelpPlaceholder(w.Take(), src);
    }
    // The heading that every expansion keeps in front of what it inserts.
    static std::string Head() { return CtrlTextWriter().Code(18, {8}).Text("Data").Take(); }

    HelpContentSources src;
    TextTablePtr previous_;
};

TEST_F(HelpPlaceholders, DataFileTable)
{
    const std::string text = Expand("##PZTOHL");
    ASSERT_EQ(text.substr(0, Head().size()), Head());
    const std::string table = text.substr(Head().size());
    // Nine bytes: the code byte plus two bytes for each of its four parameters.
    EXPECT_EQ(table.substr(0, 9), CtrlCodeBytes(24, {112, 1, 43, 511}));
    TDatFile dat;
    OpenDatFile(dat, src.dataFolder, TFileId("pztohl"), 0);
    ASSERT_TRUE(dat.IsOpen());
    int rows = 0;
    CtrlTokenizer walk(table);
    CtrlItem item;
    while (walk.Next(item))
        rows += item.IsCode(11) ? 1 : 0;
    // One row per code 11 item, one fewer than the file's record count.
    EXPECT_EQ(rows, dat.count - 1);
    // The table ends with a code 4 byte.
    EXPECT_EQ(table.back(), '\x04');
    // The first row: the record's first 4 bytes, code 6, the rest trimmed.
    std::string rec;
    ReadRecord(dat, 1, rec);
    std::string rest = rec.substr(4);
    while (!rest.empty() && rest.back() == ' ')
        rest.pop_back();
    // A row is code 11, the record's first four bytes, code 6, then the rest of the record without
    // trailing blanks.
    EXPECT_NE(table.find("\x0B" + rec.substr(0, 4) + "\x06" + rest), std::string::npos);
    // An unknown file drops the code 28 and leaves code 14 plus the noTable text after the
    // heading.
    EXPECT_EQ(Expand("##NOSUCH"), Head() + "\x0E"
                                           "NO TABLE");
}

TEST_F(HelpPlaceholders, SectionTables)
{
    std::string value;
    // GetTextEntry returns nonzero when the entry exists, so the expected value below is real
    // data.
    ASSERT_NE(GetTextEntry(src.dataTexts, "Vyd", "R_", value), 0);
    const std::string vyd = Expand("#[VYD");
    EXPECT_NE(vyd.find(CtrlCodeBytes(24, {112, 1, 43, 511})), std::string::npos);
    // Enumerated after the heading "__"; "_" becomes a hard blank.
    EXPECT_NE(vyd.find("\x0BR\x7F\x06" + value), std::string::npos);
    // The "__" heading line itself is not listed as a row.
    EXPECT_EQ(vyd.find("\x0B\x7F\x7F\x06"), std::string::npos);
    // This section uses the same table code with a different third parameter.
    EXPECT_NE(Expand("#[LFOR").find(CtrlCodeBytes(24, {112, 1, 93, 511})), std::string::npos);
    ASSERT_NE(GetTextEntry(src.dataTexts, "TBa", "K", value), 0);
    EXPECT_NE(Expand("#[TBA").find("\x0BK\x06" + value), std::string::npos);
    EXPECT_EQ(Expand("#[NIC"), Head() + "\x0E"
                                        "NO TABLE");
}

TEST_F(HelpPlaceholders, SymbolLegendAndWhatIsNoPlaceholder)
{
    const std::string legend = Expand("#[UHR");
    EXPECT_NE(legend.find(Bytes({18, 11, 16})), std::string::npos);
    EXPECT_EQ(legend.find(Bytes({19, 7, 16})), std::string::npos);
    // Without a code 14 before it only the code goes.
    EXPECT_EQ(Expand("#[UHR", false), legend);
    // An empty data folder has no legend file, so LoadSymbolLegend falls back to code 14 plus the
    // given text.
    QTemporaryDir empty;
    HelpContentSources none = src;
    none.dataFolder = WithTrailingSlash(empty.path().toStdString());
    EXPECT_EQ(LoadSymbolLegend(none.dataFolder, "NO TABLE"), "\x0E"
                                                             "NO TABLE");

    // Too short, not "#", or before the last 15 bytes: left alone.
    for (const std::string& text :
         {CtrlTextWriter().Code(18, {8}).Text("D").CodeString(28, "#[UH").Take(),
          CtrlTextWriter().Code(18, {8}).Text("D").CodeString(28, "X[UHR").Take(),
          CtrlTextWriter().Code(18, {8}).Text("D").CodeString(28, "#[UHR").Text(std::string(20, 'x')).Take()})
        EXPECT_EQ(ExpandHelpPlaceholder(text, src), text);
    // A pair whose bytes are 28 is no code 28.
    const std::string pair = CtrlTextWriter().Code(18, {8}).Text("D").Code(20, {3100}).Take();
    ASSERT_NE(pair.find('\x1C'), std::string::npos);
    EXPECT_EQ(ExpandHelpPlaceholder(pair, src), pair);
}

TEST(HelpFiles, DamagedFilesAreRefusedWithTheirStatus)
{
    const std::string broken = std::string(QEVW_FIXTURES_DIR) + "/broken/";
    for (const char* name :
         {"help_truncated.hla", "help_bad_magic.hla", "help_record_past_end.hla", "help_short_heads.hla"}) {
        std::string bytes;
        ASSERT_EQ(ReadWholeFile(broken + name, bytes), 0) << name;
        Folders f;
        // The same damaged bytes serve as both the manual and the doping file, so both openers are
        // checked against each fixture.
        f.Put(f.Program(), "qevw.hla", bytes);
        f.Put(f.Data(), "doping.dat", bytes);
        HelpFiles files;
        HelpOpenResult r = OpenHelpFiles(files, f.Program(), f.Data());
        EXPECT_FALSE(r.ok) << name;
        // A nonzero status tells damage apart from a missing file, which reports status 0.
        EXPECT_NE(r.status, 0) << name;
        EXPECT_EQ(r.file, f.Program() + "qevw.hla");
        r = OpenDopingFile(files, f.Data());
        EXPECT_FALSE(r.ok) << name;
        EXPECT_NE(r.status, 0) << name;
        // As the second file it is left out; the manual stands.
        f.Put(f.Program(), "qevw.hla", Compile(kManual, HelpFileKind::Manual, false));
        f.Put(f.Data(), "kalvo.hla", bytes);
        // The log is cleared each pass so the search sees only this fixture's message.
        ClearRunLog();
        r = OpenHelpFiles(files, f.Program(), f.Data());
        EXPECT_TRUE(r.ok) << name;
        EXPECT_FALSE(files.hasSecond) << name;
        EXPECT_NE(RunLogText().find("damaged"), std::string::npos) << name;
    }
    // A missing manual: status 0 and its full name.
    Folders f;
    HelpFiles files;
    const HelpOpenResult r = OpenHelpFiles(files, f.Program(), f.Data());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.file, f.Program() + "qevw.hla");
}

} // namespace
