// The viewer's documents: records of X6 document files in every layout, the
// broken ones, plain-text files, the photo page and the kind-specific edits.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "datastore/kamenici.h"
#include "datastore/packed_text.h"
#include "platform/fs.h"
#include "tests/support/bytes.h"
#include "viewers/viewer_document.h"
#include "writers/x6_writer.h"

namespace {

using Result = ViewerDocument::Result;
constexpr auto B = test_support::Bytes;

// Builds one item in the layout the writer is told to use: the letter 'B', two zero bytes, then
// the value low byte first (0x1234 gives 'B', 0, 0, 0x34, 0x12); a compressed item has three more
// zero bytes, eight in all.
std::string BItem(uint16_t value, bool compressed)
{
    std::string item = B({'B', 0, 0, value & 0xFF, value >> 8});
    if (compressed)
        item.append(3, '\0');
    return item;
}

// A filler item with no 'B' in front, the same size as a B item of the same layout: eight bytes
// compressed, five stored.
std::string OtherItem(bool compressed)
{
    return std::string(compressed ? 8 : 5, 'x');
}

// A long text of varied bytes, so that lengths pass 16 bits.
std::string LongText(size_t length)
{
    std::string s;
    const std::string words[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet ", "\x87\xA0st ", "4.5 "};
    // The index moves on one word every three steps: i = 0, 1 and 2 all pick word 0, and i = 3
    // picks word 1. The bytes above 0x7F in one word keep the text from being plain ASCII.
    for (size_t i = 0; s.size() < length; ++i)
        s.append(words[(i * 7 + i / 3) % 7]);
    // The last word is cut so that the text has exactly the length asked for.
    s.resize(length);
    return s;
}

} // namespace

TEST(ViewerDocumentRead, LayoutsItemsAndRecordName)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    // Each case is one writer layout, described by its what string. The longer lengths push the
    // text length past 16 bits.
    struct Case {
        const char* what;
        bool compressed;
        int headSize;
        bool flag;
        bool wide;
        size_t length;
    } cases[] = {
        {"stored, 16-byte heads", false, 16, false, false, 300},
        {"stored, 6-byte heads, numbered headings", false, 0, true, false, 300},
        {"compressed narrow, 14-byte heads", true, 14, false, false, 300},
        {"compressed narrow past 16 bits", true, 16, true, false, 70000},
        {"compressed wide past 16 bits", true, 16, false, true, 200000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        X6FileOptions options;
        options.compressed = c.compressed;
        options.headSize = c.headSize;
        X6Writer w(options);
        X6Record first;
        first.text = LongText(40);
        first.items.assign(10, OtherItem(c.compressed));
        w.Add(first);
        X6Record rec;
        rec.text = LongText(c.length);
        // Four items, with the B value 0 first, so bValue must skip it and report 0x1234.
        rec.items = {OtherItem(c.compressed), BItem(0, c.compressed), BItem(0x1234, c.compressed),
                     BItem(7, c.compressed)};
        rec.key = {0xFB, 0xEF, 0xBE, 0xFF, 0xFF, 0xFF};
        rec.flag = c.flag;
        rec.forceWide = c.wide;
        // Add returns the record's offset in the file, and that offset is what the reader is
        // given.
        const uint32_t offset = w.Add(rec);
        ASSERT_EQ(w.WriteTo(folder + "/kodexa.dat"), 0);

        const ViewerDocument doc = ReadViewerDocument('E', "KODEXA", offset, folder);
        ASSERT_EQ(doc.result, Result::Ok);
        EXPECT_EQ(doc.items, 4);
        EXPECT_EQ(doc.bValue, 0x1234) << "the first non-zero B value";
        // The SPC layout is expected whenever the flag or the wide layout is set.
        EXPECT_EQ(doc.spcLayout, c.flag || c.wide);
        EXPECT_EQ(doc.recordName, c.headSize >= 14 ? "----" : "") << "trailing _ removed";
        // A compressed text comes back with two zero bytes after it.
        const std::string expected = c.compressed ? rec.text + std::string(2, '\0') : rec.text;
        EXPECT_EQ(doc.text.size(), expected.size());
        // Compared with == so that a failure does not print texts of up to 200000 bytes.
        EXPECT_TRUE(doc.text == expected);

        // An article kind needs 10 items: the record of 4 counts as missing,
        // the first one of 10 is read.
        EXPECT_EQ(ReadViewerDocument('A', "kodexa.dat", offset, folder).result, Result::TooFewItems);
        EXPECT_EQ(ReadViewerDocument('K', "kodexa.dat", 16, folder).result, Result::Ok);
    }
}

// Nine items are one too few for kinds A, B and K, while kind X reads the same record without
// complaint.
TEST(ViewerDocumentRead, NineItemsMakeAnArticleMissing)
{
    QTemporaryDir dir;
    X6Writer w;
    X6Record rec;
    rec.text = LongText(40);
    rec.items.assign(9, OtherItem(true));
    w.Add(rec);
    // Written as kodex.dat and read below by the bare name "kodex".
    ASSERT_EQ(w.WriteTo(dir.path().toStdString() + "/kodex.dat"), 0);
    for (char kind : {'A', 'B', 'K'})
        EXPECT_EQ(ReadViewerDocument(kind, "kodex", 16, dir.path().toStdString()).result,
                  Result::TooFewItems);
    EXPECT_EQ(ReadViewerDocument('X', "kodex", 16, dir.path().toStdString()).result, Result::Ok);
}

TEST(ViewerDocumentRead, BrokenRecordsAreDamagedWithoutReadingPastThem)
{
    const std::string folder = std::string(QEVW_FIXTURES_DIR) + "/broken";
    // Each fixture is broken in the way its name says. Every one must report Damaged and leave the
    // text empty, with nothing read past the end.
    for (const char* name : {"doc_packed_beyond_slack", "doc_head_past_end", "doc_items_past_end",
                             "doc_text_past_end", "doc_no_marker"}) {
        const ViewerDocument doc = ReadViewerDocument('L', name, 16, folder);
        EXPECT_EQ(doc.result, Result::Damaged) << name;
        EXPECT_TRUE(doc.text.empty()) << name;
    }
    // An offset beyond the end of the file is Damaged too, not an I/O error.
    EXPECT_EQ(ReadViewerDocument('L', "doc_no_marker", 1 << 20, folder).result, Result::Damaged)
        << "an offset past the end";
    // Only a file that cannot be opened gives IoError, and its cause is kept in ioStatus.
    const ViewerDocument missing = ReadViewerDocument('L', "no_such_file", 16, folder);
    EXPECT_EQ(missing.result, Result::IoError);
    EXPECT_EQ(missing.ioStatus, IoResult::NotFound);
}

TEST(ViewerDocumentRead, ADecodedLengthThatDiffersKeepsTheText)
{
    QTemporaryDir dir;
    X6Writer w;
    X6Record rec;
    rec.text = LongText(500);
    w.Add(rec);
    // Finish returns the file's bytes without writing them, so one byte can be changed first.
    std::string file = w.Finish();
    // The record starts at offset 16, so this byte lies two bytes into its head; the comment calls
    // it the text length.
    file[16 + 2] = static_cast<char>(static_cast<uint8_t>(file[16 + 2]) + 1); // T one too many
    ASSERT_EQ(WriteFileAtomic(dir.path().toStdString() + "/spc.dat", file), 0);
    const ViewerDocument doc = ReadViewerDocument('S', "spc", 16, dir.path().toStdString());
    EXPECT_EQ(doc.result, Result::LengthMismatch);
    // The mismatch is reported, but the decoded text is still handed back, with the same two
    // trailing zero bytes as any compressed text.
    EXPECT_EQ(doc.text, rec.text + std::string(2, '\0'));
}

TEST(ViewerDocumentRead, PlainTextFilesAreConvertedFromTheOffset)
{
    const std::string folder = std::string(QEVW_FIXTURES_DIR) + "/documents";
    // Offset 0 is the start of the plain file. A plain text never has the SPC layout and never
    // carries a B value.
    ViewerDocument doc = ReadViewerDocument('K', "plain_kodex", 0, folder);
    ASSERT_EQ(doc.result, Result::Ok);
    EXPECT_FALSE(doc.spcLayout);
    EXPECT_EQ(doc.bValue, 0);
    const std::string start =
        B({19, 12, 16}) + " Lorem ipsum  dolor sit" + B({19, 113, 16}) + " Amet\r consectetur";
    EXPECT_EQ(doc.text.substr(0, start.size()), start);
    // Offset 200 starts a second document inside the same plain file, and conversion runs only
    // from there.
    doc = ReadViewerDocument('K', "plain_kodex", 200, folder);
    EXPECT_EQ(doc.text, B({19, 20, 16}) + " Druhy dokument  dalsi radek");
}

TEST(PlainTextConversion, NumberedLines)
{
    struct Case {
        const char* what;
        std::string text;
        std::string out;
    } cases[] = {
        {"12, 12, 13", "12a\r\n12b\r\n13c", B({19, 12, 16}) + "a b" + B({19, 113, 16}) + "c"},
        {"a single 5 after 10 is 50, 40 above", "10 a\r\n5 b",
         B({19, 10, 16}) + " a" + B({19, 0xD2, 0x1F}) + " b"},
        {"11 is 10", "11a\r\n10b", B({19, 10, 16}) + "a\rb"},
        {"continuations: 99 with CR, 20 with a blank", "20a\n20b\n99c\n99d",
         B({19, 20, 16}) + "a b" + B({19, 99, 16}) + "c\rd"},
        {"a line ending in \" #\" ends in a CR", "20 a #\n20 b", B({19, 20, 16}) + " a\r b"},
        {"LF-only line ends, no number on a line", "20 a\nno number\n", B({19, 20, 16}) + " ano number"},
        {"a text starting with digits", "123 x", B({19, 12, 16}) + "3 x"},
        {"(99 - 59) x 100 + 99 = 4099 does not fit: 99", "59 a\n99 b",
         B({19, 59, 16}) + " a" + B({19, 99, 16}) + " b"},
        {"a zero byte ends the text", std::string("20 a\0 20 b", 10), B({19, 20, 16}) + " a"},
        {"a continuation needs more than two bytes written", "1\n1\n", B({19, 10, 16}) + "\r"},
    };
    // Each expected output is written as paragraph codes of three bytes, followed by the joined
    // text. The what strings state the rule that each case checks.
    for (const Case& c : cases)
        EXPECT_EQ(PlainTextToCtrlText(c.text), c.out) << c.what;
    // The output outgrows the input: three bytes per paragraph code.
    EXPECT_GT(PlainTextToCtrlText("1\n2\n3\n4\n").size(), std::string("1\n2\n3\n4\n").size());
}

TEST(PhotoPage, OnlineOfflineAndBase)
{
    // The tables convert the offline notice from its code page into the page's windows-1250
    // charset.
    BuildKamTables();
    const std::string head =
        "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n"
        "<meta http-equiv=\"content-type\" content=\"text/html; charset=windows-1250\">\r\n"
        "</head>\r\n<body>\r\n";
    // Online, the code is trimmed of its blanks and gets ".png" after the base address; the
    // offline text passed last is not used.
    EXPECT_EQ(BuildPhotoPage(" 0012345 ", true, "https://h/files/photos/", "x"),
              head +
                  "<img src=\"https://h/files/photos/0012345.png\" width=\"98%\">\r\n</body>\r\n</html>\r\n");
    std::string noWeb = "Nen\xA1 p\xA9ipojen\xA1 <&>";
    // Offline, the base address is not used. The text is converted byte for byte, its <, & and >
    // are escaped, and it goes into an h3.
    EXPECT_EQ(BuildPhotoPage("0012345", false, "https://h/", noWeb),
              head + "<h3>Nen\xED p\xF8ipojen\xED &lt;&amp;&gt;</h3>\r\n</body>\r\n</html>\r\n");
}

TEST(DocumentEdits, InsertionsRewritesAndSelections)
{
    const std::string text = B({19, 3, 16}) + "a" + B({19, 8, 16}) + "b" + B({0});
    std::string t = text;
    // Section 8 exists, so X goes in right before its three-byte code, and the fallback 9 is not
    // used.
    InsertBeforeSection(t, 8, 9, "X");
    EXPECT_EQ(t, B({19, 3, 16}) + "a" + "X" + B({19, 8, 16}) + "b" + B({0}));
    t = text;
    // Section 9 is absent, so the fallback 3 is used; section 3 opens the text, so X lands at the
    // very start.
    InsertBeforeSection(t, 9, 3, "X");
    EXPECT_EQ(t, "X" + text) << "the fallback value";
    t = text;
    // Neither 7 nor the fallback -1 names a section, so X goes before the final zero byte.
    InsertBeforeSection(t, 7, -1, "X");
    EXPECT_EQ(t, B({19, 3, 16}) + "a" + B({19, 8, 16}) + "bX" + B({0})) << "no such code: before the end";
    // A 19 inside a parameter pair is no code.
    t = B({24, 19, 0x07, 19, 0x17}) + "a";
    EXPECT_FALSE(HasSection(t, 7));
    EXPECT_TRUE(HasSection(text, 3));

    // The braced span "{b", byte 13, "c}" is removed together with its own 13. The 13 left outside
    // braces becomes 14, and the unclosed "{f" stays.
    t = "a{b" + B({13}) + "c}d" + B({13}) + "e{f";
    RewriteContraText(t);
    EXPECT_EQ(t, "ad" + B({14}) + "e{f");
    t = B({24, '{', 0x07, '}', 0x17}) + "x";
    RewriteContraText(t);
    EXPECT_EQ(t, B({24, '{', 0x07, '}', 0x17}) + "x") << "braces in parameters are no braces";

    // Three sections with headings 4.4, 4.5 and 4.6. Each subparagraph is one byte in the result,
    // so 4.5 is written as 0x45.
    const std::string spc = B({18, 11, 16}) + "4.4 x 4.3" + B({18, 11, 16}) + "4.5 see 4.2 and 4.3" +
                            B({18, 11, 16}) + "4.6 y 4.2";
    // The result is 4.5 itself plus the subparagraphs that 4.5's own text names (4.2 and 4.3); the
    // mentions in 4.4 and 4.6 do not count.
    EXPECT_EQ(InteractionSelection(spc), "\x42\x43\x45");
    // When 4.5 names nothing, only 4.5 is left, even though 4.6 mentions 4.2.
    EXPECT_EQ(InteractionSelection(B({18, 11, 16}) + "4.5 none" + B({18, 11, 16}) + "4.6 4.2"), "\x45");
}
