/*
 * Reads one record of a document file into a ViewerDocument and prepares texts for the viewer.
 * ReadViewerDocument opens the file as packed text and falls back to ReadPlainDocument when the
 * magic does not match. It then checks the record head, takes the record name and "B" value from
 * the head and items, and reads the text, unpacking it when the file is compressed.
 * PlainTextToCtrlText turns numbered plain lines into CtrlText and BuildPhotoPage writes a small
 * HTML page. The section helpers below walk a CtrlText with CtrlTokenizer and edit it before the
 * viewer converts it.
 */
#include "viewers/viewer_document.h"

#include <algorithm>

#include "datastore/hex_base64.h"
#include "datastore/kamenici.h"
#include "datastore/packed_text.h"
#include "frame/start/shared_helpers.h"
#include "platform/ascii.h"
#include "platform/coding.h"
#include "platform/fs.h"
#include "viewers/ctrl_html.h"

namespace {

// The article kinds; only these are rejected as TooFewItems when their record holds fewer than
// kArticleMinItems items.
bool IsArticleKind(char kind)
{
    return kind == 'A' || kind == 'B' || kind == 'K';
}

// Marks the result as an I/O error with the reader's status and drops any text read so far, so an
// IoError result never carries a partial text.
ViewerDocument IoFailure(ViewerDocument doc, int status)
{
    doc.result = ViewerDocument::Result::IoError;
    doc.ioStatus = status;
    doc.text.clear();
    return doc;
}

ViewerDocument ReadPlainDocument(ViewerDocument doc, int64_t offset)
{
    ReadOnlyFile file;
    if (int r = file.Open(doc.path))
        return IoFailure(std::move(doc), r);
    const int64_t size = file.Size();
    std::string raw;
    // An offset before 0, or at or past the end, reads nothing and still answers Ok: a 1000-byte
    // file read at 1000 converts an empty text. At most kPlainDocumentLimit bytes are read, so a
    // 500000-byte file read at 0 gives 199999 bytes.
    if (offset >= 0 && offset < size) {
        raw.resize(static_cast<size_t>(std::min<int64_t>(size - offset, kPlainDocumentLimit)));
        size_t got = 0;
        const int r = file.ReadAt(offset, raw.data(), raw.size(), &got);
        // A short read is accepted, and the buffer is cut to the bytes that actually came.
        if (r != 0 && r != IoResult::ShortRead)
            return IoFailure(std::move(doc), r);
        raw.resize(got);
    }
    doc.text = PlainTextToCtrlText(raw);
    return doc;
}

} // namespace

ViewerDocument ReadViewerDocument(char kind, std::string_view fileName, int64_t offset,
                                  std::string_view dataFolder)
{
    ViewerDocument doc;
    std::string name(fileName);
    // The extension check ignores case: "kodex" gets ".dat" and "KODEX.DAT" is kept as it is,
    // while "kodex.da" becomes "kodex.da.dat".
    if (name.size() < 4 || AsciiLower(name.substr(name.size() - 4)) != ".dat")
        name.append(".dat");
    doc.path = ResolveInFolder(WithTrailingSlash(dataFolder), name);

    TPackedTextFile reader;
    // BadMagic means the file is not packed text, so it is read as numbered plain lines from the
    // same offset; any other open failure is an I/O error.
    if (!OpenPackedText(reader, doc.path)) {
        if (reader.status == PackedTextStatus::BadMagic)
            return ReadPlainDocument(std::move(doc), offset);
        return IoFailure(std::move(doc), reader.status);
    }

    PackedRecordHead head;
    std::string items;
    int r = ReadPackedHead(reader, offset, head, &items);
    // A head read without error still counts as a bad record unless its marker is 0xFFFF, and bad
    // records answer Damaged with no text rather than IoError.
    if (r == 0 && head.marker != 0xFFFF)
        r = PackedTextStatus::BadRecord;
    if (r == PackedTextStatus::BadRecord) {
        doc.result = ViewerDocument::Result::Damaged;
        return doc;
    }
    if (r != 0)
        return IoFailure(std::move(doc), r);

    doc.items = head.itemCount;
    // Either of the two length-flag bits selects the SPC layout.
    doc.spcLayout = (head.lengthFlags & 0x80) != 0 || (head.lengthFlags & 0x02) != 0;
    // Only heads of at least 14 bytes carry the record key; it is written in base64url with all
    // trailing "_" removed, so "AbC__" becomes "AbC".
    if (reader.headSize >= 14) {
        std::string key(reinterpret_cast<const char*>(head.kept.data()), head.kept.size());
        doc.recordName = Base64UrlEncode(key);
        while (!doc.recordName.empty() && doc.recordName.back() == '_')
            doc.recordName.pop_back();
    }
    // Items are walked in steps of the file's item size, and a trailing piece shorter than one
    // item is ignored. Only the first "B" item whose little-endian 16-bit value at bytes 3 and 4
    // is non-zero sets bValue.
    for (size_t i = 0; i + reader.itemSize <= items.size(); i += reader.itemSize) {
        const auto* item = reinterpret_cast<const uint8_t*>(items.data() + i);
        if (item[0] == 'B' && DecodeLE16(item + 3) != 0) {
            doc.bValue = DecodeLE16(item + 3);
            break;
        }
    }
    // The article check comes after the name and "B" value are filled, so a TooFewItems result
    // still carries them, but no text is read.
    if (IsArticleKind(kind) && doc.items < kArticleMinItems) {
        doc.result = ViewerDocument::Result::TooFewItems;
        return doc;
    }

    // A short read keeps the bytes that arrived; what that means depends on whether the record is
    // compressed.
    std::string data(head.dataLength, '\0');
    size_t got = 0;
    r = reader.file.ReadAt(head.dataOffset, data.data(), data.size(), &got);
    if (r != 0 && r != IoResult::ShortRead)
        return IoFailure(std::move(doc), r);
    data.resize(got);
    // An uncompressed record is the text itself; if fewer than dataLength bytes came, the partial
    // text is kept and flagged Damaged.
    if (!reader.compressed) {
        doc.text = std::move(data);
        if (got < head.dataLength)
            doc.result = ViewerDocument::Result::Damaged;
        return doc;
    }
    // Compressed data more than 1000 bytes longer than the text it decodes to counts as damaged:
    // with textLength 5000, a dataLength of 6001 is rejected and 6000 is unpacked.
    if (head.dataLength > head.textLength + 1000) {
        doc.result = ViewerDocument::Result::Damaged;
        return doc;
    }
    // Any non-zero answer from the unpacker sets LengthMismatch but leaves in doc.text whatever
    // was decoded, which the page reader still shows, together with an error.
    if (UnpackRecordText(data, head.dataLength, head.textLength, doc.text, ProgramHuffTables(),
                         UnpackLengths::AnyWithinSlack) != 0)
        doc.result = ViewerDocument::Result::LengthMismatch;
    return doc;
}

std::string PlainTextToCtrlText(std::string_view text)
{
    CtrlTextWriter w;
    std::string& out = w.Buffer();
    // previous is the paragraph number last emitted as code 19 and current the number of the line
    // being read; a control byte resets current to 0.
    int previous = 0;
    int current = 0;
    bool lineStart = true;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // Conversion stops at the first byte 0, even when the view goes on past it.
    for (size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
        const char b = text[i];
        // Only a digit at the very start of a line is a paragraph number; digits later in the line
        // are plain text.
        if (lineStart && isDigit(b)) {
            lineStart = false;
            // One digit counts as tens and a following digit as units: "4" gives 40, "45" gives
            // 45, and "11" is folded to 10.
            current = (b - '0') * 10;
            if (i + 1 < text.size() && isDigit(text[i + 1]))
                current += text[++i] - '0';
            if (current == 11)
                current = 10;
            // A new number emits code 19. When it rises from a non-zero previous by less than 41,
            // the value also carries the step: previous 10 and current 40 give 30*100+40 = 3040,
            // while previous 60 and current 99 give 3999.
            if (current != previous) {
                int v = current;
                if (previous > 0 && current > previous && current - previous < 41)
                    v = (current - previous) * 100 + current;
                if (v > 4095)
                    v = current; // it would not fit the 12-bit value
                w.Code(19, {v});
                previous = current;
            } else if (out.size() > 2) {
                // A line that ended in "#" has that "#" turned into a CR and one blank just before
                // it removed, so "dose #" continues as "dose" and a CR.
                if (out.back() == '#') {
                    out.back() = '\r';
                    if (out.size() >= 2 && out[out.size() - 2] == ' ')
                        out.erase(out.size() - 2, 1);
                } else {
                    // Otherwise paragraphs 1 to 11 and 99 continue on a new line, and all others
                    // on the same line after a blank.
                    out.push_back((current >= 1 && current <= 11) || current == 99 ? '\r' : ' ');
                }
            }
            // The paragraph digits themselves are never copied to the output.
            continue;
        }
        // Any control byte, CR and LF included, ends the line and is not copied; the next byte may
        // start a paragraph number again.
        if (static_cast<unsigned char>(b) < 32) {
            current = 0;
            lineStart = true;
            continue;
        }
        // Any other byte is copied as it is and ends the chance of a number on this line.
        lineStart = false;
        out.push_back(b);
    }
    return w.Take();
}

std::string BuildPhotoPage(std::string_view code, bool online, std::string_view photoBase,
                           std::string_view noWebText)
{
    // The page declares code page 1250, so the heading is converted from the data code page before
    // it is escaped.
    std::string page = "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n"
                       "<meta http-equiv=\"content-type\" content=\"text/html; charset=windows-1250\">\r\n"
                       "</head>\r\n<body>\r\n";
    if (online) {
        page.append("<img src=\"");
        // The picture URL is photoBase, then the trimmed product code, then ".png", escaped as a
        // whole for the attribute.
        std::string url(photoBase);
        url.append(TrimBlanks(code));
        url.append(".png");
        AppendHtmlEscaped(page, url);
        page.append("\" width=\"98%\">\r\n");
    } else {
        page.append("<h3>");
        AppendHtmlEscaped(page, KamToWin(noWebText));
        page.append("</h3>\r\n");
    }
    page.append("</body>\r\n</html>\r\n");
    return page;
}

// --- Changes to a text ---------------------------------------------------------

namespace {

// The offset of the first code 19 with `value`, or -1.
int FindSection(std::string_view text, int value)
{
    // Only code items are matched, and of each code 19 only its first parameter is compared with
    // value.
    CtrlTokenizer tok(text);
    CtrlItem item;
    while (tok.Next(item))
        if (item.IsCode(19) && CtrlPairValue(text, item, 0) == value)
            return item.offset;
    return -1;
}

} // namespace

bool HasSection(std::string_view text, int value)
{
    return FindSection(text, value) >= 0;
}

void InsertBeforeSection(std::string& text, int value, int fallback, std::string_view insertion)
{
    // With value 9 absent and fallback 10 present, the insertion goes before the first code 19
    // with 10. With fallback -1, or with both absent, it goes at the end before the closing 0.
    int at = FindSection(text, value);
    if (at < 0 && fallback >= 0)
        at = FindSection(text, fallback);
    if (at < 0) {
        // At the end, before the code 0 that closes the text.
        at = static_cast<int>(CtrlTextUpToEnd(text).size());
    }
    text.insert(static_cast<size_t>(at), insertion);
}

void RewriteContraText(std::string& text)
{
    // Where the braces are, item by item: a "{" or "}" inside a parameter
    // pair is no brace.
    std::string out;
    out.reserve(text.size());
    CtrlTokenizer tok(text);
    CtrlItem item;
    std::string pending; // from an open "{" on, kept until its "}" comes
    bool open = false;
    // Code items pass through whole, with code 13 replaced by the single byte 0x0E; while a brace
    // is open they go to pending and are dropped with it.
    while (tok.Next(item)) {
        const std::string_view bytes =
            std::string_view(text).substr(static_cast<size_t>(item.offset), static_cast<size_t>(item.length));
        if (!item.IsText()) {
            const std::string code = item.IsCode(13) ? std::string(1, '\x0E') : std::string(bytes);
            (open ? pending : out).append(code);
            continue;
        }
        // Braces do not nest: a second "{" inside an open part is ordinary text and the first "}"
        // closes the part, so "a{b{c}d}" becomes "ad}".
        for (char c : bytes) {
            if (!open && c == '{') {
                open = true;
                pending.assign(1, c);
            } else if (open && c == '}') {
                open = false; // the part is dropped
                pending.clear();
            } else {
                (open ? pending : out).push_back(c);
            }
        }
    }
    out.append(pending); // an unclosed "{" removes nothing
    text = std::move(out);
}

std::string InteractionSelection(std::string_view text)
{
    // The text of section 4.5: after its heading (code 18 with style 11)
    // up to the heading of 4.6, else 8000 bytes on.
    size_t start = std::string_view::npos;
    size_t end = std::string_view::npos;
    CtrlTokenizer tok(text);
    CtrlItem item;
    // Only headings that are code 18 with first parameter 11 are looked at. The text right after
    // such a heading must begin with "4.5" to start the part, and a later one with "4.6" to end
    // it.
    while (tok.Next(item)) {
        if (!item.IsCode(18) || CtrlPairValue(text, item, 0) != 11)
            continue;
        const std::string_view after = text.substr(static_cast<size_t>(item.End()));
        if (start == std::string_view::npos) {
            if (after.substr(0, 3) == "4.5")
                start = static_cast<size_t>(item.End());
        } else if (after.substr(0, 3) == "4.6") {
            end = static_cast<size_t>(item.offset);
            break;
        }
    }
    std::string codes;
    if (start != std::string_view::npos) {
        // Without a 4.6 heading the part runs 8000 bytes, cut at the end of the text.
        if (end == std::string_view::npos)
            end = std::min(text.size(), start + 8000);
        const std::string_view part = text.substr(start, end - start);
        // The leading blank keeps text such as "14.2" from matching " 4.2".
        if (part.find(" 4.2") != std::string_view::npos)
            codes.push_back('\x42');
        if (part.find(" 4.3") != std::string_view::npos)
            codes.push_back('\x43');
    }
    // The code for 4.5 is added in every case, even when no 4.5 heading was found.
    codes.push_back('\x45');
    return codes;
}
