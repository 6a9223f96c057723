/*
 * Exercises the text search engine from typed input to found records: ParseSearchWords turns typed
 * text into at most five words, and ScanWord finds one word in a byte range. ParagraphMarks and
 * ParagraphFilter limit hits to chosen paragraphs, Engine scans a whole file in batches on several
 * workers, and MapHitsToRecords turns hit positions into table records. Helpers write temporary X6
 * files with X6Writer and keep each record's offset. Search runs an Engine to its end and returns
 * the last Progress snapshot and the hits. Most file tests check against a reference: a
 * brute-force scan, the same texts stored uncompressed, or the same search on one worker.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "datastore/db_table.h"
#include "datastore/kamenici.h"
#include "datastore/packed_text.h"
#include "datastore/table_layouts.h"
#include "lists/search/text_search_engine.h"
#include "platform/coding.h"
#include "platform/fs.h"
#include "writers/dat_writer.h"
#include "writers/sez_writer.h"
#include "writers/x6_writer.h"

using namespace text_search;

namespace {

// Builds a three-byte code: the code byte, the low eight bits of v, then 16 plus the bits above
// them, so a 12-bit value keeps the third byte between 16 and 31; Code(19, 104) gives 19, 104, 16
// and Code(19, 300) would give 19, 44, 17.
std::string Code(int c, int v) // a code with one 12-bit value
{
    return std::string{static_cast<char>(c), static_cast<char>(v & 0xFF), static_cast<char>(16 + (v >> 8))};
}

// What one finished run leaves: the Progress snapshot taken after Wait, with per-word counts,
// samples, messages and the gauge, and the list of kept hits.
struct ScanRun {
    Progress progress;
    std::vector<Hit> hits;
};

// Runs one search to its end with the defaults most tests use: no paragraph filter, one worker and
// 1 MiB batches. Words are assigned straight into the word array and not passed through
// ParseSearchWords, so escapes or line breaks in them are not interpreted.
ScanRun Search(const std::string& path, char letter, std::vector<std::string> words,
               ParagraphFilter filter = {}, int workers = 1, size_t batchBytes = 1 << 20)
{
    Options o;
    o.path = path;
    o.letter = letter;
    for (const std::string& w : words)
        o.words.word[static_cast<size_t>(o.words.count++)] = w;
    o.filter = filter;
    o.workers = workers;
    o.batchBytes = batchBytes;
    Engine engine(o);
    // EXPECT rather than ASSERT, so a failed Start is reported with the path and the run still
    // waits and returns its snapshot.
    EXPECT_EQ(engine.Start(), 0) << path;
    engine.Wait();
    return {engine.Snapshot(), engine.Hits()};
}

// Writes the texts as one X6 file in the temporary folder and, when offsets is given, appends each
// record's offset in the order of texts; the file tests compare hit positions with these offsets,
// because a hit in an X6 file is reported at its record's start.
std::string WriteX6(const QTemporaryDir& dir, const std::string& name, const std::vector<std::string>& texts,
                    X6FileOptions options = {}, std::vector<uint32_t>* offsets = nullptr)
{
    X6Writer w(options);
    for (const std::string& t : texts) {
        X6Record r;
        r.text = t;
        // Only a compressed file marks a text longer than 60000 bytes wide; the 70000-byte texts
        // of later tests take this path.
        r.forceWide = options.compressed && t.size() > 60000;
        const uint32_t at = w.Add(r);
        if (offsets)
            offsets->push_back(at);
    }
    const std::string path = dir.path().toStdString() + "/" + name;
    EXPECT_EQ(w.WriteTo(path), 0);
    return path;
}

// The selection is the paragraph codes followed by one marker byte; in these tests '-' leaves
// those paragraphs out and '+' keeps only them.
ParagraphFilter Filter(std::string codes, char marker)
{
    return ParagraphFilter::FromSelection(codes + marker);
}

} // namespace

TEST(TextSearchWords, TypedTextBecomesWords)
{
    struct Case {
        const char* what;
        std::string typed;
        std::vector<std::string> words;
    } cases[] = {
        {"hex escape", "a#$41b", {"aAb"}},
        {"escape in either case", "#$4a#$4A", {"JJ"}},
        {"escape at the end stays literal", "x#$4", {"x#$4"}},
        {"one letter gets a blank", "a\rbc", {"a ", "bc"}},
        {"an empty line ends the words", "ab\r\rcd", {"ab"}},
        {"CR LF and LF alike", "ab\r\ncd\nef", {"ab", "cd", "ef"}},
        {"a sixth word is ignored", "a1\ra2\ra3\ra4\ra5\ra6", {"a1", "a2", "a3", "a4", "a5"}},
        {"control characters are ignored", "a\tb", {"ab"}},
        {"Czech letters in the data code page", "\xE8\x61j", {"\x87\x61j"}}, // "čaj"
        {"nothing typed", "", {}},
    };
    // The count is asserted first, so the loop below never indexes past the parsed words.
    for (const Case& c : cases) {
        const SearchWords w = ParseSearchWords(c.typed);
        ASSERT_EQ(w.count, static_cast<int>(c.words.size())) << c.what;
        for (size_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(w.word[i], c.words[i]) << c.what;
    }
    // A typed word of 41 letters is cut to its first 40.
    const SearchWords longWord = ParseSearchWords(std::string(41, 'x'));
    EXPECT_EQ(longWord.word[0], std::string(40, 'x'));
}

// Random texts and words compare ScanWord, at both step widths, with a byte-by-byte reference that
// accepts the word's first letter as typed or as its UpperTable capital, and the other letters
// only exactly.
TEST(TextSearchScan, FindsWhatAPlainSearchFinds)
{
    std::mt19937 rng(5);
    const std::string alphabet = "abAB \x87\x80";
    for (int round = 0; round < 2000; ++round) {
        // Up to 160 bytes: the 32- and 16-byte steps and the byte-wise rest.
        std::string data(rng() % (round % 2 ? 60 : 160), ' ');
        for (char& c : data)
            c = alphabet[rng() % alphabet.size()];
        std::string word(2 + rng() % 4, ' ');
        for (char& c : word)
            c = alphabet[rng() % 4 == 0 ? 4 : rng() % alphabet.size()];
        if (word[0] >= 'A' && word[0] <= 'B')
            word[0] = static_cast<char>(word[0] + 32);    // typed in lower case
        if (rng() % 5 == 0 && data.size() >= word.size()) // at 0 or at the very end
            data.replace(rng() % 2 ? 0 : data.size() - word.size(), word.size(), word);
        // From is zero in about two rounds of three, otherwise anywhere up to the text's end; to
        // may be one past the end, which the reference loop bounds by the text size.
        const size_t from = rng() % 3 == 0 ? rng() % (data.size() + 1) : 0;
        const size_t to = rng() % 3 == 0 ? rng() % (data.size() + 2) : data.size();

        std::vector<uint32_t> expected;
        const unsigned char capital = UpperTable[static_cast<unsigned char>(word[0])];
        // A match counts when it starts in [from, to), even if it runs past to; only the text's
        // end bounds its last byte. With a 10-byte text, to = 5 and a 3-letter word, starts 0 to 4
        // are tried, and a match at 4 ends at byte 6.
        for (size_t p = from; p < to && p + word.size() <= data.size(); ++p)
            if ((data[p] == word[0] || static_cast<unsigned char>(data[p]) == capital) &&
                data.compare(p + 1, word.size() - 1, word, 1) == 0)
                expected.push_back(static_cast<uint32_t>(p));
        // The processor's widest steps, and the SSE2 steps of processors
        // without AVX2 over the whole text, not only its tail.
        for (ScanSteps steps : {ScanSteps::Best, ScanSteps::NoAvx2}) {
            std::vector<uint32_t> got;
            // ScanWord appends to got, which starts empty for each step width.
            ScanWord(data, from, to, word, got, steps);
            ASSERT_EQ(got, expected) << "word \"" << word << "\" in \"" << data << "\", steps "
                                     << static_cast<int>(steps);
        }
    }
}

TEST(TextSearchFilter, ParagraphsOfSummaryAndSpcTexts)
{
    // Summary: paragraphs 3, 4 and 14; the word in each and before the first.
    const std::string summary = "pes " + Code(19, 3) + "pes " + Code(19, 104) + "pes " + Code(19, 14) + "pes";
    const std::vector<std::pair<uint32_t, int>> marks = ParagraphMarks(summary, false);
    ASSERT_EQ(marks.size(), 3u);
    // Value 104 gives code 0x04 and value 14 gives 0x14: the value's two last decimal digits
    // become the code's two hex digits.
    EXPECT_EQ(marks[1].second, 0x04); // 104 mod 100
    EXPECT_EQ(marks[2].second, 0x14);

    // SPC: headings "4.", "4.5", "4.12", "10."; a style 19 heading is no mark.
    const std::string spc = Code(18, 10) + "4. Klinick\xA0 " + Code(18, 11) + "4.5 Interakce " +
                            Code(18, 11) + "4.12 Dal\xA8\xA1 " + Code(18, 19) + "9.9 nic " + Code(18, 10) +
                            "10. Datum";
    std::vector<int> codes;
    for (const auto& m : ParagraphMarks(spc, true))
        codes.push_back(m.second);
    // Heading numbers become codes the same way: "4." gives 0x40, "4.5" gives 0x45, "4.12" gives
    // 0x4C with 12 in the low digit, and "10." gives 0xA0.
    EXPECT_EQ(codes, (std::vector<int>{0x40, 0x45, 0x4C, 0xA0}));
    // Code 19 carrying a value 18 is skipped whole in a summary text.
    EXPECT_EQ(ParagraphMarks(Code(19, 18) + "x", false).size(), 1u);
    EXPECT_EQ(ParagraphMarks(Code(19, 18) + "x", false)[0].second, 0x18);

    QTemporaryDir dir;
    // The same summary serves the letters 'k' and 'L' in kodex.dat and 'r' in pfakodex.dat;
    // spc.dat adds two "pes", one under the heading "10." and one under "4.5".
    const std::string kodex = WriteX6(dir, "kodex.dat", {summary});
    const std::string spcFile = WriteX6(dir, "spc.dat", {spc + " pes " + Code(18, 11) + "4.5 pes"});
    const std::string goods = WriteX6(dir, "pfakodex.dat", {summary});
    struct Case {
        const char* what;
        std::string path;
        char letter;
        ParagraphFilter filter;
        int64_t count;
    } cases[] = {
        {"no filter", kodex, 'k', {}, 4},
        {"paragraph 4 left out", kodex, 'k', Filter("\x04", '-'), 2},
        {"only paragraph 4", kodex, 'k', Filter("\x04", '+'), 1},
        {"an inverted selection keeps the same hits", kodex, 'k', Filter(std::string("\x03\x14", 2), '+'), 2},
        {"switched off", kodex, 'k', ParagraphFilter::FromSelection("\x04-\xFF"), 4},
        {"section 4.5 left out", spcFile, 'S', Filter("\x45", '-'), 1},
        {"a goods paragraph left out", goods, 'r', Filter("\x14", '-'), 2},
        {"leaflets are never filtered", kodex, 'L', Filter("\x04", '-'), 4},
    };
    // The counts show that once a filter is in use, the word before the first mark belongs to no
    // paragraph: leaving out paragraph 4 keeps only the hits under 3 and 14, so 2 of the 4.
    for (const Case& c : cases) {
        const ScanRun r = Search(c.path, c.letter, {"pes"}, c.filter);
        EXPECT_EQ(r.progress.counts[0], c.count) << c.what;
        EXPECT_EQ(r.hits.empty(), c.count == 0) << c.what;
    }
    // The samples show the paragraph while a filter is in use.
    Options o;
    // Only section 4.5 is kept, so the one hit lies under the last heading and its sample begins
    // with that heading's text.
    const ScanRun shown = Search(spcFile, 'S', {"pes"}, Filter("\x45", '+'));
    EXPECT_EQ(shown.progress.samples[0], "4.5 pes") << shown.progress.samples[0];
}

// Forty texts, one of them 70000 bytes long, are written in each of the four record head layouts
// and searched on three workers with large and tiny batches.
TEST(TextSearchFiles, EveryHeadLayoutAndBlockSize)
{
    QTemporaryDir dir;
    std::mt19937 rng(9);
    std::vector<std::string> texts;
    for (int i = 0; i < 40; ++i) {
        std::string t = Code(19, 12) + "Text " + std::to_string(i) + " ";
        const size_t length = i == 7 ? 70000 : 10 + rng() % 3000; // one wide record
        while (t.size() < length)
            t += (rng() % 7 == 0) ? "Amoxicilin " : "tableta a voda ";
        texts.push_back(t);
    }
    struct Layout {
        const char* what;
        bool compressed;
        int headSize;
    } layouts[] = {{"stored, 6-byte heads", false, 0},
                   {"compressed, 8-byte heads", true, 0},
                   {"stored, 14-byte heads", false, 14},
                   {"compressed, 16-byte heads", true, 16}};
    for (const Layout& l : layouts) {
        X6FileOptions opt;
        opt.compressed = l.compressed;
        opt.headSize = l.headSize;
        std::vector<uint32_t> offsets;
        const std::string path = WriteX6(dir, "kodex.dat", texts, opt, &offsets);
        std::vector<Hit> expected;
        int64_t count = 0;
        // The reference counts every "moxicilin", which here occurs only inside "Amoxicilin"; the
        // word typed in lower case matches that capital through the first-letter rule, and each
        // text with any match gives one hit at its record offset with word bit 1.
        for (size_t i = 0; i < texts.size(); ++i) {
            size_t n = 0;
            for (size_t p = texts[i].find("moxicilin"); p != std::string::npos;
                 p = texts[i].find("moxicilin", p + 1))
                ++n;
            count += static_cast<int64_t>(n);
            if (n)
                expected.push_back({offsets[i], 1});
        }
        // Batches far smaller than one record must grow to hold it.
        for (size_t batch : {size_t{1} << 20, size_t{512}}) {
            // Three workers with 512-byte batches split the file into far more batches than
            // records, yet the counts, the hit order and an empty message list must stay the same
            // as with 1 MiB.
            const ScanRun r = Search(path, 'k', {"amoxicilin"}, {}, 3, batch);
            EXPECT_EQ(r.progress.counts[0], count) << l.what;
            ASSERT_EQ(r.hits.size(), expected.size()) << l.what;
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_EQ(r.hits[i].position, expected[i].position) << l.what;
            EXPECT_TRUE(r.progress.messages.empty()) << l.what;
            // The gauge stands at 100 once the scan has ended.
            EXPECT_EQ(r.progress.gauge, 100);
        }
    }
}

TEST(TextSearchFiles, DamagedBlocksAreReportedOnceAndTheScanGoesOn)
{
    // The committed broken documents: each gives one message and ends.
    for (const char* name :
         {"doc_packed_beyond_slack", "doc_head_past_end", "doc_items_past_end", "doc_text_past_end"}) {
        const ScanRun r = Search(std::string(QEVW_FIXTURES_DIR "/broken/") + name + ".dat", 'k', {"77"});
        EXPECT_EQ(r.progress.messages.size(), 1u) << name;
        EXPECT_TRUE(r.progress.finished) << name;
        // rfind from position 0 returns 0 only when the message begins with the prefix.
        EXPECT_EQ(r.progress.messages[0].rfind("Internal error: ", 0), 0u) << name;
    }

    // Good, too large, wrongly decoding twice, good: the texts that decode
    // are searched, each kind of message shows once.
    QTemporaryDir dir;
    // The searched text carries a paragraph mark like the others; the noise record starts with the
    // word, followed by random bytes from 32 to 251 up to 700 bytes.
    const std::string text = Code(19, 12) + "hledany text";
    std::string noise = "hledany ";
    std::mt19937 rng(4);
    while (noise.size() < 700)
        noise.push_back(static_cast<char>(32 + rng() % 220));
    std::vector<uint32_t> offsets;
    const std::string path = WriteX6(dir, "kodex.dat", {text, noise, text, text, text}, {}, &offsets);
    std::string bytes;
    ASSERT_EQ(ReadWholeFile(path, bytes), 0);
    // The value at head byte 6 must exceed 1010, so that the 10 written at byte 2 stays more than
    // 1000 below it, the case the "Small buf" message reports.
    ASSERT_GT(DecodeLE16(bytes.data() + offsets[1] + 6), 1010);
    EncodeLE16(bytes.data() + offsets[1] + 2, 10); // packed far beyond its text + 1000
    bytes[offsets[1] + 4] = static_cast<char>(bytes[offsets[1] + 4] & ~0x0C);
    // Raising the head field at byte 2 by 5 in records 2 and 3 makes both decode to another
    // length; the two give one message between them, the one holding '#'.
    for (int i : {2, 3}) // decodes to another length than the head says
        EncodeLE16(bytes.data() + offsets[static_cast<size_t>(i)] + 2,
                   static_cast<uint16_t>(DecodeLE16(bytes.data() + offsets[static_cast<size_t>(i)] + 2) + 5));
    ASSERT_EQ(WriteFileAtomic(path, bytes), 0);
    const ScanRun r = Search(path, 'k', {"hledany"});
    ASSERT_EQ(r.progress.messages.size(), 2u);
    EXPECT_EQ(r.progress.messages[0], "Internal error: Small buf - 10");
    EXPECT_NE(r.progress.messages[1].find('#'), std::string::npos) << r.progress.messages[1];
    // Four hits among five records, with record 1 missing: the record with the small buffer yields
    // none, while records 2 and 4 still give theirs.
    ASSERT_EQ(r.hits.size(), 4u);
    EXPECT_EQ(r.hits[0].position, offsets[0]);
    EXPECT_EQ(r.hits[1].position, offsets[2]);
    EXPECT_EQ(r.hits[3].position, offsets[4]);
}

TEST(TextSearchFiles, PlainTextAcrossChunksAndTinyFiles)
{
    QTemporaryDir dir;
    // The file holds plain text, not X6 records, so hit positions are the byte offsets of the
    // matches, as ScanWord gives them over the whole file.
    const std::string path = dir.path().toStdString() + "/kodex.dat";
    // Lines with paragraph numbers; the word straddles every chunk border.
    std::string plain = "12uvod\r\n";
    while (plain.size() < 5000)
        plain += "04 nejaky text penicilin dale\r\n13 jiny text\r\n";
    const size_t chunk = 1024;
    for (size_t border = chunk; border < plain.size(); border += chunk)
        plain.replace(border - 4, 9, "PENICILIN");
    ASSERT_EQ(WriteFileAtomic(path, plain), 0);
    std::vector<uint32_t> expected;
    ScanWord(plain, 0, plain.size(), "penicilin", expected);
    for (int workers : {1, 4}) {
        const ScanRun r = Search(path, 'k', {"penicilin"}, {}, workers, chunk);
        EXPECT_EQ(r.progress.counts[0], static_cast<int64_t>(expected.size()));
        ASSERT_EQ(r.hits.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(r.hits[i].position, expected[i]);
    }
    // Paragraph 4 left out: only the words on lines of other paragraphs.
    const ScanRun filtered = Search(path, 'k', {"penicilin"}, Filter("\x40", '-'), 2, chunk);
    EXPECT_LT(filtered.progress.counts[0], static_cast<int64_t>(expected.size()));

    const std::string tiny = dir.path().toStdString() + "/letak.dat";
    ASSERT_EQ(WriteFileAtomic(tiny, "5 kratky text\r\n"), 0);
    // A file far smaller than one batch still ends with the gauge at 100, and its sample is the
    // line without its CR LF.
    const ScanRun small = Search(tiny, 'L', {"text"});
    EXPECT_EQ(small.progress.counts[0], 1);
    EXPECT_EQ(small.progress.gauge, 100);
    EXPECT_EQ(small.progress.samples[0], "5 kratky text");
}

TEST(TextSearchFiles, OneWorkerAndManyGiveTheSameSearch)
{
    QTemporaryDir dir;
    std::mt19937 rng(1);
    std::vector<std::string> texts;
    const char* const pieces[] = {"voda ", "Voda ", "sirup ", "tablety ", "nic ", "\r"};
    for (int i = 0; i < 300; ++i) {
        // Texts cycle through paragraph values 12 to 16, so leaving out 0x13 drops the hits in one
        // text of five.
        std::string t = Code(19, 12 + i % 5);
        for (int k = 0; k < 200; ++k)
            t += pieces[rng() % 6];
        texts.push_back(t);
    }
    const std::string path = WriteX6(dir, "kodex.dat", texts);
    // "ta" also matches inside "tablety" and "voda" matches "Voda" through the capital rule, so
    // one text can set several word bits; six workers must give the same counts, samples, hit
    // count and per-hit word bits as one.
    const ScanRun one = Search(path, 'k', {"voda", "sirup", "ta"}, Filter("\x13", '-'), 1, 4096);
    const ScanRun many = Search(path, 'k', {"voda", "sirup", "ta"}, Filter("\x13", '-'), 6, 4096);
    EXPECT_EQ(one.progress.counts, many.progress.counts);
    EXPECT_EQ(one.progress.samples, many.progress.samples);
    EXPECT_EQ(one.progress.hitCount, many.progress.hitCount);
    ASSERT_EQ(one.hits.size(), many.hits.size());
    for (size_t i = 0; i < one.hits.size(); ++i) {
        EXPECT_EQ(one.hits[i].position, many.hits[i].position);
        EXPECT_EQ(one.hits[i].words, many.hits[i].words);
    }
}

TEST(TextSearchFiles, PackedTextsSearchAsTheirStoredCopies)
{
    // The packed records are decoded a group at a time and their samples
    // made before the next group overwrites them: the same texts stored
    // give the counts, samples and hit records the packed file must give,
    // for any batch size and number of workers.  The hits are few, so that
    // the last ones (the samples) lie in several groups; one is at a text's
    // first byte; with and without a paragraph filter.
    QTemporaryDir dir;
    std::mt19937 rng(17);
    std::vector<std::string> texts;
    for (int i = 0; i < 500; ++i) {
        // Text 0 begins with "voda ", which puts a hit on a text's first byte.
        std::string t = i == 0 ? "voda " : "";
        t += Code(19, 12 + i % 3) + "Text " + std::to_string(i) + " ";
        // Text 250 is the 70000-byte wide record.
        const size_t length = i == 250 ? 70000 : 500 + rng() % 5000;
        while (t.size() < length / 2)
            t += "tableta a pilulka ";
        // Only texts with i % 25 == 7 get a word, twenty of the 500, placed halfway through, so
        // the hits lie far apart.
        if (i % 25 == 7)
            t += rng() % 2 ? "Voda " : "sirup ";
        while (t.size() < length)
            t += "tableta a pilulka ";
        texts.push_back(t);
    }
    std::vector<uint32_t> packedAt, storedAt;
    const std::string packed = WriteX6(dir, "kodex.dat", texts, {}, &packedAt);
    X6FileOptions stored;
    // The same texts written uncompressed are the reference; their record offsets differ from the
    // packed ones.
    stored.compressed = false;
    const std::string plain = WriteX6(dir, "kodexa.dat", texts, stored, &storedAt);
    for (const ParagraphFilter& filter : {ParagraphFilter{}, Filter("\x13", '-')}) {
        const ScanRun expected = Search(plain, 'k', {"voda", "sirup"}, filter, 1);
        ASSERT_GE(expected.hits.size(), 8u);
        for (auto [workers, batch] : {std::pair{1, size_t{1} << 20}, std::pair{3, size_t{64} << 10}}) {
            const ScanRun r = Search(packed, 'k', {"voda", "sirup"}, filter, workers, batch);
            EXPECT_EQ(r.progress.counts, expected.progress.counts);
            EXPECT_EQ(r.progress.hitCount, expected.progress.hitCount);
            EXPECT_EQ(r.progress.samples, expected.progress.samples);
            EXPECT_TRUE(r.progress.messages.empty());
            ASSERT_EQ(r.hits.size(), expected.hits.size());
            for (size_t i = 0; i < r.hits.size(); ++i) {
                // Offsets differ between the two files, so each reference hit is turned into its
                // text index through storedAt, and the packed hit must sit at packedAt of that
                // index.
                const auto at = std::find(storedAt.begin(), storedAt.end(), expected.hits[i].position);
                ASSERT_NE(at, storedAt.end());
                EXPECT_EQ(r.hits[i].position, packedAt[static_cast<size_t>(at - storedAt.begin())]) << i;
                EXPECT_EQ(r.hits[i].words, expected.hits[i].words) << i;
            }
        }
    }
}

TEST(TextSearchFiles, HitsBeyondEightThousandAreCountedNotKept)
{
    QTemporaryDir dir;
    std::vector<std::string> texts(8001, "x lek y");
    const std::string path = WriteX6(dir, "kodex.dat", texts);
    // Each of the 8001 texts holds "lek" once, so 8001 hits are counted while only kMaxHits are
    // kept and tooManyHits is set.
    const ScanRun r = Search(path, 'k', {"lek"}, {}, 4, 64 * 1024);
    EXPECT_EQ(r.hits.size(), kMaxHits);
    EXPECT_TRUE(r.progress.tooManyHits);
    EXPECT_EQ(r.progress.counts[0], 8001);

    std::vector<std::string> exactly(8000, "x lek y");
    // With exactly 8000 hits the list is at kMaxHits but tooManyHits stays false, so the flag
    // means a hit was dropped, not that the list is full.
    const ScanRun atCap = Search(WriteX6(dir, "kodexa.dat", exactly), 'E', {"lek"}, {}, 4, 64 * 1024);
    EXPECT_EQ(atCap.hits.size(), kMaxHits);
    EXPECT_FALSE(atCap.progress.tooManyHits);
}

TEST(TextSearchFiles, CancelKeepsTheBlocksMergedBeforeIt)
{
    QTemporaryDir dir;
    // 3000 texts of 2007 bytes, each with one "hledat" at its end, spread the scan over many
    // 4096-byte batches.
    std::vector<std::string> texts(3000, std::string(2000, 'a') + " hledat");
    const std::string path = WriteX6(dir, "kodex.dat", texts);
    Options o;
    o.path = path;
    o.words = ParseSearchWords("hledat");
    o.workers = 3;
    o.batchBytes = 4096;
    Engine engine(o);
    ASSERT_EQ(engine.Start(), 0);
    // Polls until a merged hit shows or the scan ends, then cancels.
    while (engine.Snapshot().hitCount == 0 && !engine.Snapshot().finished)
        std::this_thread::yield();
    engine.Cancel();
    engine.Wait();
    const Progress p = engine.Snapshot();
    EXPECT_TRUE(p.finished);
    // Kept hits and counted words agree, so the count covers only the blocks merged before the
    // cancel.
    EXPECT_EQ(static_cast<int64_t>(engine.Hits().size()), p.counts[0]);
    EXPECT_GT(p.counts[0], 0);
    // Merged strictly in order: the kept hits are the first texts.
    for (size_t i = 1; i < engine.Hits().size(); ++i)
        EXPECT_LT(engine.Hits()[i - 1].position, engine.Hits()[i].position);
}

namespace {

// A drug table and its kodex index in a folder; CC values as given.
struct DrugFixture {
    // Owns the temporary folder; as the first member it is built before table opens files in it
    // and destroyed after table.
    QTemporaryDir dir;
    std::string folder;
    TDbTable table;

    struct Drug {
        int64_t cc;
        char sr;
        char uh;
    };

    // Writes kl.dat with one record per drug: KOD numbered from 1 and padded with zeros on the
    // left, SR and UH as given, and the same cc in CC, LC, AC and SC. It then builds kodex.sez
    // keyed on the summary offset and opens the text index of 'k'.
    explicit DrugFixture(const std::vector<Drug>& drugs)
    {
        folder = dir.path().toStdString() + "/";
        const DatLayout kl(kKlLayout);
        std::vector<std::string> records;
        for (size_t i = 0; i < drugs.size(); ++i) {
            std::string rec = kl.BlankRecord();
            kl.PutRight(rec, "KOD", std::to_string(i + 1), '0');
            kl.PutText(rec, "SR", std::string(1, drugs[i].sr));
            kl.PutText(rec, "UH", std::string(1, drugs[i].uh));
            for (const char* f : {"CC", "LC", "AC", "SC"})
                kl.PutInt(rec, f, drugs[i].cc);
            records.push_back(rec);
        }
        EXPECT_EQ(WriteDatFile(folder + "kl.dat", kl, records), 0);
        EXPECT_EQ(
            WriteSezFile(folder + "kodex.sez", records, SezKeySpec{kDrugSummaryOffset.Offset(), 4, 160, 4}),
            0);
        EXPECT_TRUE(OpenTextIndex(table, folder, *FindTextSource('k')));
    }

    // The cases below show what plain selects: false maps hits given at text starts, true maps
    // positions that may lie anywhere inside a text.
    MapResult Map(const std::vector<Hit>& hits, bool plain, std::function<bool(int32_t)> marked = {})
    {
        return MapHitsToRecords(table, *FindTextSource('k'), hits, plain, marked);
    }
};

std::vector<int32_t> Records(const MapResult& m)
{
    std::vector<int32_t> out;
    for (uint32_t e : m.entries)
        out.push_back(ResultRecord(e));
    return out;
}

} // namespace

TEST(TextSearchMapping, ResultEntriesCarryRecordAndWords)
{
    // ResultEntry places the words 19 bits up, 0x15 << 19 = 0xA80000, and adds the record, giving
    // 0xA92345; ResultRecord and ResultWords take the two parts back.
    EXPECT_EQ(ResultEntry(0x12345, 0x15), 0xA92345u);
    EXPECT_EQ(ResultRecord(0xA92345u), 0x12345);
    EXPECT_EQ(ResultWords(0xA92345u), 0x15);
    EXPECT_EQ(ResultEntry(7, 1), 0x080007u); // word 1 = 0x08 of the third byte
}

TEST(TextSearchMapping, SharedTextsOrphansAndPlainPositions)
{
    // Texts at 100 (drugs 1-4), 200 (drugs 6, 7), 300 (nobody), 400 (drug 8).
    DrugFixture f({{100, '-', ' '},
                   {100, 'R', ' '},
                   {100, '-', 'B'},
                   {100, '-', '0'},
                   {-1, 'R', 'B'},
                   {200, 'R', ' '},
                   {200, 'R', ' '},
                   {400, '-', ' '}});
    struct Case {
        const char* what;
        std::vector<Hit> hits;
        bool plain;
        std::function<bool(int32_t)> marked;
        std::vector<int32_t> records;
    } cases[] = {
        {"reimbursed before registered", {{100, 1}}, false, {}, {3}},
        {"marked by the user before all", {{100, 1}}, false, [](int32_t r) { return r == 4; }, {4}},
        {"the nearest on ties", {{200, 2}}, false, {}, {7}},
        {"a text no drug points at", {{300, 1}}, false, {}, {}},
        {"offset -1 never matches", {{-1, 1}, {0xFFFFFFFFll, 1}}, false, {}, {}},
        {"the last text", {{400, 1}}, false, {}, {8}},
        {"plain: a text's first byte", {{200, 1}}, true, {}, {7}},
        {"plain: inside the last text", {{4711, 1}}, true, {}, {8}},
        {"plain: before the first text", {{99, 1}}, true, {}, {}},
        {"plain: the orphan's bytes belong to the text before", {{350, 1}}, true, {}, {7}},
    };
    // The drug with UH 'B' (record 3) wins text 100 over the SR 'R' drug, and a marked record wins
    // over both. Of the two equal drugs at 200, record 7 is taken. In plain mode a position goes
    // to the last drug text starting at or before it, so 4711 falls in text 400, and 350 falls in
    // text 200 because no drug starts a text at 300.
    for (const Case& c : cases)
        EXPECT_EQ(Records(f.Map(c.hits, c.plain, c.marked)), c.records) << c.what;

    // Words of hits in one text gather in one entry; another text, another entry.
    const MapResult m = f.Map({{100, 1}, {150, 4}, {200, 16}}, true);
    ASSERT_EQ(m.entries.size(), 2u);
    EXPECT_EQ(ResultWords(m.entries[0]), 5);
    EXPECT_EQ(ResultWords(m.entries[1]), 16);
}

TEST(TextSearchMapping, GoodsTakeTheirEntryWithoutScoring)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    const DatLayout pfa(kPfaLayout);
    std::vector<std::string> records;
    for (int64_t cc : {50, 50, 90}) {
        std::string rec = pfa.BlankRecord();
        pfa.PutInt(rec, "CC", cc);
        records.push_back(rec);
    }
    ASSERT_EQ(WriteDatFile(folder + "pfa.dat", pfa, records), 0);
    ASSERT_EQ(
        WriteSezFile(folder + "pfakodex.sez", records, SezKeySpec{kGoodsTextOffset.Offset(), 4, 160, 4}), 0);
    TDbTable t;
    ASSERT_TRUE(OpenTextIndex(t, folder, *FindTextSource('r')));
    const MapResult m = MapHitsToRecords(t, *FindTextSource('r'), {{50, 1}, {90, 2}}, false, {});
    // Records 1 and 2 share text 50 and record 2 is expected; record 3 has text 90.
    EXPECT_EQ(Records(m), (std::vector<int32_t>{2, 3}));
}

TEST(TextSearchMapping, FiveThousandRecordsAtMost)
{
    std::vector<DrugFixture::Drug> drugs;
    for (int i = 0; i < 5001; ++i)
        drugs.push_back({16 + 10 * i, 'R', ' '});
    DrugFixture f(drugs);
    std::vector<Hit> hits;
    for (int i = 0; i < 5000; ++i)
        hits.push_back({16 + 10 * i, 1});
    // Each drug has its own text at 16 + 10i, so each hit maps to one record; 5000 hits fill
    // kMaxRecords without setting tooMany.
    const MapResult at = f.Map(hits, false);
    EXPECT_EQ(at.entries.size(), kMaxRecords);
    EXPECT_FALSE(at.tooMany);
    hits.push_back({16 + 10 * 5000, 1});
    const MapResult over = f.Map(hits, false);
    EXPECT_EQ(over.entries.size(), kMaxRecords);
    // The 5001st hit sets tooMany and is the one dropped: the last kept entry is record 5000.
    EXPECT_TRUE(over.tooMany);
    EXPECT_EQ(ResultRecord(over.entries.back()), 5000);
}

TEST(TextSearchOracle, DemoTextsGiveTheRecordsOfAPlainScan)
{
    std::mt19937 rng(2026);
    for (char letter : {'k', 'L', 'S', 'r'}) {
        const TextSource& src = *FindTextSource(letter);
        const std::string path = std::string(QEVW_DEMO_DATA_DIR "/") + std::string(src.file) + ".dat";
        TPackedTextFile reader;
        ASSERT_TRUE(OpenPackedText(reader, path)) << path;
        std::vector<std::pair<int64_t, std::string>> texts;
        std::string text;
        int status = 0;
        // Each record's offset is nextOffset taken before it is read.
        for (int64_t at = reader.nextOffset; ReadNextPackedRecord(reader, text, status);
             at = reader.nextOffset) {
            ASSERT_EQ(status, 0);
            texts.emplace_back(at, text);
        }
        ASSERT_FALSE(texts.empty());
        TDbTable table;
        ASSERT_TRUE(OpenTextIndex(table, QEVW_DEMO_DATA_DIR "/", src));

        for (int round = 0; round < 6; ++round) {
            // Words cut from the texts' letters, the first letter's case at random.
            std::vector<std::string> words;
            // The bound is drawn anew on each check, so a round has one to three words.
            while (words.size() < 1 + rng() % 3) {
                const std::string& t = texts[rng() % texts.size()].second;
                const size_t at = rng() % t.size();
                std::string w;
                // Words stop at the first byte below 'A', so they hold no blanks, digits or other
                // low bytes; the length bound is drawn anew at each step, and words under two
                // letters are dropped.
                for (size_t i = at; i < t.size() && w.size() < 2 + rng() % 8; ++i) {
                    if (static_cast<unsigned char>(t[i]) < 'A')
                        break;
                    w.push_back(t[i]);
                }
                if (w.size() < 2)
                    continue;
                if (rng() % 2 && w[0] >= 'A' && w[0] <= 'Z')
                    w[0] = static_cast<char>(w[0] + 32);
                words.push_back(w);
            }
            std::vector<Hit> expected;
            // A text gets bit w when word w occurs in it as typed or with its first letter made
            // capital; texts with no bit give no hit.
            for (const auto& [offset, t] : texts) {
                uint8_t bits = 0;
                for (size_t w = 0; w < words.size(); ++w) {
                    std::string capital = words[w];
                    capital[0] = static_cast<char>(UpperTable[static_cast<unsigned char>(capital[0])]);
                    for (const std::string& form : {words[w], capital})
                        if (std::search(t.begin(), t.end(), form.begin(), form.end()) != t.end())
                            bits = static_cast<uint8_t>(bits | (1u << w));
                }
                if (bits)
                    expected.push_back({offset, bits});
            }
            // One worker and five, both with 8192-byte batches: the one-worker hits must equal the
            // reference, and all three hit lists must map to the same record entries.
            const ScanRun one = Search(path, letter, words, {}, 1, 8192);
            const ScanRun many = Search(path, letter, words, {}, 5, 8192);
            ASSERT_EQ(one.hits.size(), expected.size()) << letter << " " << words[0];
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(one.hits[i].position, expected[i].position);
                EXPECT_EQ(one.hits[i].words, expected[i].words);
            }
            EXPECT_EQ(one.progress.samples, many.progress.samples);
            EXPECT_EQ(one.progress.counts, many.progress.counts);
            const std::vector<uint32_t> found = MapHitsToRecords(table, src, one.hits, false, {}).entries;
            EXPECT_EQ(found, MapHitsToRecords(table, src, expected, false, {}).entries);
            EXPECT_EQ(found, MapHitsToRecords(table, src, many.hits, false, {}).entries);
        }
    }
}

TEST(TextSearchMapping, DemoSharedSummaryAndOrphan)
{
    const TextSource& src = *FindTextSource('k');
    const std::string path = QEVW_DEMO_DATA_DIR "/kodex.dat";
    TDbTable table;
    ASSERT_TRUE(OpenTextIndex(table, QEVW_DEMO_DATA_DIR "/", src));
    // Reads one record of the table's dat file and returns its drug code field as text.
    auto codeOf = [&table](int32_t record) {
        std::string buf;
        ReadRecord(table.dat, record, buf);
        return std::string(FieldBytes(buf, kDrugCode));
    };
    auto codes = [&](const MapResult& m) {
        std::vector<std::string> out;
        for (uint32_t e : m.entries)
            out.push_back(codeOf(ResultRecord(e)));
        return out;
    };
    // One summary of a registered (0000401), a reimbursed (0000295) and a
    // user-marked (0001172) drug.
    const ScanRun shared = Search(path, 'k', {"trojice"});
    ASSERT_EQ(shared.hits.size(), 1u);
    // Without marks the shared summary maps to the reimbursed drug alone; with 0001172 marked it
    // maps to that drug alone.
    EXPECT_EQ(codes(MapHitsToRecords(table, src, shared.hits, false, {})),
              std::vector<std::string>{"0000295"});
    const auto marked = [&](int32_t record) { return codeOf(record) == "0001172"; };
    EXPECT_EQ(codes(MapHitsToRecords(table, src, shared.hits, false, marked)),
              std::vector<std::string>{"0001172"});
    // A summary no drug points at is found and maps to nobody.
    const ScanRun orphan = Search(path, 'k', {"sirotek"});
    ASSERT_EQ(orphan.hits.size(), 1u);
    EXPECT_TRUE(MapHitsToRecords(table, src, orphan.hits, false, {}).entries.empty());
}
