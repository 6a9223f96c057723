/*
 * Indexes a packed text file of classification entries and answers look-ups, word searches and
 * code recognition for the page that shows them. ScanFile walks the record heads from just after
 * the file header, following each head's next offset, and keeps one key and one offset per record.
 * ReadEntryText later reopens the file by the kept path and unpacks one record's text.
 * NormaliseMknCode and ChooseMknEntry turn a typed or followed code into an entry index: they use
 * a binary search when the keys from entry 1 on are in order and a backwards scan otherwise, and
 * they fall back to the entry keyed by kMknStartCode. The remaining functions work on
 * control-coded display text: they find word hits in a folded word list, build a hit list from
 * them, and find the code, reference or colour that belongs to a position or a line.
 */
#include "viewers/mkn_file.h"

#include <algorithm>
#include <cstring>

#include "datastore/db_status.h"
#include "datastore/kamenici.h"
#include "datastore/packed_text.h"
#include "platform/ascii.h"
#include "viewers/ctrl_text_meaning.h"

namespace {

// The identity the data-store error hook names the file by: its name
// without folder and extension.
TFileId FileIdOfPath(const std::string& path)
{
    // find_last_of returns npos when there is no slash, and npos + 1 wraps to 0, so the whole path
    // is kept. The name is then cut at its first dot, so "a/mkn.old.dat" gives "mkn".
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (const size_t dot = name.find('.'); dot != std::string::npos)
        name.resize(dot);
    return TFileId(name);
}

TopicKey KeyOfHead(const PackedRecordHead& head)
{
    // The entry key is packed from the bytes the parsed head kept; entries are compared and
    // searched only in this packed form.
    return PackTopicKey(std::string_view(reinterpret_cast<const char*>(head.kept.data()), head.kept.size()));
}

// Heads that hold no code (bytes 8-13) cannot key an entry.
constexpr uint16_t kSmallestCodeHead = 14;

constexpr int kRecordReadFailed = 11; // the error hook's location code
// Scan reads take at most this many bytes, or the whole file when it is smaller.
constexpr int64_t kScanWindow = 65536;

bool IsCapital(unsigned char c)
{
    return c >= 'A' && c <= 'Z';
}

bool IsMorphologyLead(unsigned char c)
{
    return c == '8' || c == '9';
}

bool IsSmallLetter(unsigned char c)
{
    // The byte is mapped through the KamPlain table first, so any byte whose mapped form is a to z
    // counts, not only ASCII a to z.
    return KamPlain[c] >= 'a' && KamPlain[c] <= 'z';
}

} // namespace

// ------------------------------------------------------------ entry table

int MknClassification::ScanFile(const std::string& path)
{
    // Every call resets the table, so a failed scan never leaves entries of an earlier file. The
    // path is kept for ReadEntryText, which reopens the file for each read.
    path_ = path;
    entries_.clear();
    defaultEntry_ = 0;
    TPackedTextFile reader;
    if (!OpenPackedText(reader, path))
        return reader.status;
    const int64_t size = reader.file.Size();
    // A file too short for its header puts BadRecord into both DbStatus and the return value and
    // leaves no entries.
    if (size < kPackedHeaderSize) {
        ClosePackedText(reader);
        return DbStatus = PackedTextStatus::BadRecord;
    }
    // The error hook gets offset 0 here, so the failure is reported under the file's name before
    // any head is read.
    if (reader.headSize < kSmallestCodeHead) {
        ClosePackedText(reader);
        DbStatus = DbCode::BadFormat;
        CallDbErrorHook(FileIdOfPath(path), 0, kRecordReadFailed);
        return DbCode::BadFormat;
    }
    // The heads are parsed from a window of the file read in large pieces:
    // one read per head would cost a system call per entry.
    std::vector<uint8_t> window(static_cast<size_t>(std::min<int64_t>(kScanWindow, size)));
    int64_t windowAt = 0;
    int64_t windowLength = 0;
    // readHead refills the window only when the head is not wholly inside it, and each refill
    // starts at the head itself. For example, with a 65536-byte window at 0 and a 20-byte head at
    // 65530, the refill reads from 65530. It returns 0, an I/O code, or BadRecord when the head or
    // its next offset passes the file's end.
    const auto readHead = [&](int64_t at, PackedRecordHead& head) {
        head = PackedRecordHead{};
        head.offset = at;
        if (at + reader.headSize > size)
            return PackedTextStatus::BadRecord;
        if (windowLength == 0 || at < windowAt || at + reader.headSize > windowAt + windowLength) {
            size_t got = 0;
            const int r = reader.file.ReadAt(
                at, window.data(), static_cast<size_t>(std::min<int64_t>(int64_t(window.size()), size - at)),
                &got);
            windowAt = at;
            windowLength = static_cast<int64_t>(got);
            // ShortRead is accepted because the read length is already clipped to the bytes left
            // in the file; only a window too short to hold one head is rejected.
            if (r != 0 && r != IoResult::ShortRead)
                return r;
            if (windowLength < reader.headSize)
                return PackedTextStatus::BadRecord;
        }
        ParsePackedHead(window.data() + (at - windowAt), reader.headSize, reader.itemSize, reader.compressed,
                        head);
        return head.nextOffset > size ? PackedTextStatus::BadRecord : 0;
    };
    int status = 0;
    int64_t offset = kPackedHeaderSize;
    // Records are chained by their next offsets. Each head that reads without error adds an entry
    // before the chain is checked, so the record that ends the chain is still indexed.
    while (offset < size) {
        PackedRecordHead head;
        const int r = readHead(offset, head);
        if (r != 0) {
            // The records after one that passes the end cannot be located;
            // those before it stay.
            status = DbStatus = r;
            CallDbErrorHook(FileIdOfPath(path), static_cast<int32_t>(std::min<int64_t>(offset, INT32_MAX)),
                            kRecordReadFailed);
            break;
        }
        entries_.push_back({KeyOfHead(head), offset});
        // The walk ends at a head whose marker is not 0xFFFF, or whose next offset does not move
        // forward. The second test also stops a chain that would loop back.
        if (head.marker != 0xFFFF || head.nextOffset <= offset)
            break;
        offset = head.nextOffset;
    }
    ClosePackedText(reader);
    // Entry 0 is left out of the order check and out of the binary searches, so the first record
    // may hold any key. For example, keys Z, A, B still count as sorted.
    sorted_ = std::is_sorted(entries_.begin() + std::min<size_t>(1, entries_.size()), entries_.end(),
                             [](const MknEntry& a, const MknEntry& b) { return a.key < b.key; });
    // The last entry keyed by kMknStartCode becomes the fallback for codes that are not found.
    // When there is none, entry 0 stays the fallback.
    const TopicKey start = PackTopicKey(kMknStartCode);
    for (int i = Count() - 1; i >= 0; --i)
        if (entries_[static_cast<size_t>(i)].key == start) {
            defaultEntry_ = i;
            break;
        }
    // DbStatus is written again after the reader is closed, so callers see the scan's own result:
    // 0, or the error of the head that stopped the walk. The entries before that head stay usable.
    DbStatus = status;
    return status;
}

namespace {

// The last of entries 1.. whose key is not above `key`, or 0 for none.
int LastNotAbove(const std::vector<MknEntry>& entries, TopicKey key)
{
    // upper_bound gives the first entry from 1 on whose key is above key, and the entry before it
    // is the result. With keys [x, 10, 20, 30], key 25 gives index 2 and key 5 gives 0, meaning
    // that no entry from 1 on qualifies.
    const auto it = std::upper_bound(entries.begin() + 1, entries.end(), key,
                                     [](TopicKey k, const MknEntry& e) { return k < e.key; });
    return static_cast<int>(it - entries.begin()) - 1;
}

} // namespace

int MknClassification::FindCode(TopicKey key) const
{
    if (sorted_ && !Empty()) {
        const int i = LastNotAbove(entries_, key);
        if (i >= 1 && entries_[static_cast<size_t>(i)].key == key)
            return i;
        // Entry 0 is outside the sorted range, so it is checked on its own. A code that matches
        // nothing falls back to the default entry rather than failing.
        return entries_[0].key == key ? 0 : defaultEntry_;
    }
    // Unsorted tables are scanned from the end, so the last of several equal keys wins, as it does
    // in the sorted search. The result is -1 only when the table is empty.
    for (int i = Count() - 1; i >= 0; --i)
        if (entries_[static_cast<size_t>(i)].key == key)
            return i;
    return Empty() ? -1 : defaultEntry_;
}

int MknClassification::FindCodeFloor(TopicKey key) const
{
    if (sorted_ && !Empty()) {
        const int i = LastNotAbove(entries_, key);
        if (i >= 1)
            return i;
        // Unlike FindCode, this gives the nearest entry at or below the key. Entry 0 is taken only
        // when no later entry qualifies and its own key is not above the key.
        return entries_[0].key <= key ? 0 : defaultEntry_;
    }
    for (int i = Count() - 1; i >= 0; --i)
        if (entries_[static_cast<size_t>(i)].key <= key)
            return i;
    return Empty() ? -1 : defaultEntry_;
}

MknEntryText MknClassification::ReadEntryText(int entry) const
{
    MknEntryText out;
    if (entry < 0 || entry >= Count()) {
        out.status = PackedTextStatus::BadRecord;
        return out;
    }
    TPackedTextFile reader;
    if (!OpenPackedText(reader, path_)) {
        out.status = reader.status;
        return out;
    }
    if (reader.headSize < kSmallestCodeHead) {
        out.status = DbCode::BadFormat;
        return out;
    }
    PackedRecordHead head;
    const int r = ReadPackedHead(reader, entries_[static_cast<size_t>(entry)].offset, head);
    const int64_t size = reader.file.Size();
    // A record cut short by the file's end is read as far as it goes.
    if (r != 0 && (r != PackedTextStatus::BadRecord || head.dataOffset == 0 || head.dataOffset > size)) {
        out.status = r;
        return out;
    }
    // The data length is clipped to the bytes after the data offset. For example, dataLength 500
    // at offset 9800 in a 10000-byte file reads 200 bytes.
    std::string data(static_cast<size_t>(std::min<int64_t>(head.dataLength, size - head.dataOffset)), '\0');
    size_t got = 0;
    const int rr = reader.file.ReadAt(head.dataOffset, data.data(), data.size(), &got);
    if (rr != 0 && rr != IoResult::ShortRead) {
        out.status = rr;
        return out;
    }
    data.resize(got);
    // The text counts as short when a head error was let through above, or when fewer bytes
    // arrived than the head promises. The text is returned either way, with lengthDiffers set so
    // the caller can warn.
    const bool shortRead = r != 0 || got < head.dataLength;
    if (reader.compressed) {
        // Compressed records are unpacked with the file's own tables when it carries them, and
        // with the program's tables otherwise.
        const int u = UnpackRecordText(data, head.dataLength, head.textLength, out.text,
                                       reader.tables ? *reader.tables : ProgramHuffTables(),
                                       UnpackLengths::PackedWithinText);
        if (u != 0 || shortRead) {
            out.lengthDiffers = true;
            out.status = PackedTextStatus::BadRecord;
        }
    } else {
        out.text = std::move(data);
        if (shortRead) {
            out.lengthDiffers = true;
            out.status = PackedTextStatus::BadRecord;
        }
    }
    // The engine stops at the first 0 byte.
    out.text.push_back('\0');
    return out;
}

// ------------------------------------------------------------- choosing

MknCodeChoice NormaliseMknCode(std::string_view code)
{
    MknCodeChoice c;
    // The hit-list code shows the start entry but sets hitList, so the caller runs a word search
    // instead of reading an entry.
    if (code == kMknHitListCode) {
        c.current = std::string(kMknStartCode);
        c.normalised = c.current;
        c.key = PackTopicKey(c.normalised);
        c.hitList = true;
        return c;
    }
    // Codes are cut to 255 bytes. current keeps this form for display, and only a copy is
    // normalised.
    c.current = std::string(code.substr(0, std::min<size_t>(code.size(), 255)));
    std::string s = c.current;
    c.morphology = !s.empty() && IsMorphologyLead(static_cast<unsigned char>(s[0]));
    // Traced: "A01-A09" loses the hyphen at index 3 and becomes "A01A09". The morphology code
    // "8000/3" is cut to "8000" and its fourth character becomes 'A', giving "800A". "A01.2" is
    // cut to "A01".
    if (s.size() > 3 && s[3] == '-')
        s.erase(3, 1);
    if (c.morphology && s.size() > 4 && s[4] == '/')
        s.resize(4);
    if (c.morphology && s.size() == 4)
        s[3] = 'A';
    if (s.size() > 3 && s[3] == '.')
        s.resize(3);
    c.normalised = s;
    c.key = PackTopicKey(s);
    // These codes are answered by entry 0 without a look-up. The floor search applies only to
    // four-character morphology codes, all of which now end in 'A'.
    c.entryZero = s == "UZISCR" || s == "MKN10" || s == "SVZO20" || s == "MKNO-";
    c.floor = !c.entryZero && c.morphology && s.size() == 4;
    return c;
}

int ChooseMknEntry(const MknClassification& file, const MknCodeChoice& choice)
{
    if (file.Empty())
        return -1;
    if (choice.entryZero)
        return 0;
    // The result is -1 only for an empty file; otherwise both look-ups return some entry, since
    // each falls back to the default.
    return choice.floor ? file.FindCodeFloor(choice.key) : file.FindCode(choice.key);
}

// -------------------------------------------------------------- searching

MknSearchResult SearchMknWords(std::string_view list, std::string_view folded, std::string_view typed)
{
    MknSearchResult out;
    // At least three typed characters are needed. folded must be the list folded to the same
    // length, because positions found in it index the unfolded list.
    if (typed.size() < 3 || folded.size() != list.size())
        return out;
    const std::string t = KamFoldUpper(typed);
    const size_t n = t.size();
    if (list.size() < kMknFirstHitByte + n)
        return out;
    const char* base = folded.data();
    // Start positions run from kMknFirstHitByte to size - n. memchr jumps to the next place where
    // the first folded character occurs, and the whole term is compared there.
    const size_t last = folded.size() - n; // the last start position
    size_t p = kMknFirstHitByte;
    while (p <= last && static_cast<int>(out.hits.size()) < kMknMaxHits) {
        const void* at = std::memchr(base + p, t[0], last + 1 - p);
        if (!at)
            break;
        p = static_cast<size_t>(static_cast<const char*>(at) - base);
        // A match counts only where a word starts, judged by CtrlWordStartsAfter on the byte
        // before it in the unfolded list. The loop stops after kMknMaxHits hits.
        if (CtrlWordStartsAfter(static_cast<unsigned char>(list[p - 1])) &&
            std::memcmp(base + p, t.data(), n) == 0) {
            out.hits.push_back(static_cast<int32_t>(p));
            const std::string_view spelling = list.substr(p, n);
            // Up to five distinct spellings, as they stand in the unfolded list, are kept as terms
            // for highlighting.
            if (out.terms.size() < 5 &&
                std::find(out.terms.begin(), out.terms.end(), spelling) == out.terms.end())
                out.terms.emplace_back(spelling);
        }
        ++p;
    }
    return out;
}

namespace {

// The line around position p: [start, end) between bytes below 32.
struct ListLine {
    size_t start = 0;
    size_t end = 0;
};

ListLine LineAround(std::string_view list, size_t p)
{
    ListLine l;
    size_t s = p;
    // Lines are bounded by bytes below 32, so control codes also end a line here. The line around
    // p is empty when p itself is such a byte.
    while (s > 0 && static_cast<unsigned char>(list[s - 1]) >= 32)
        --s;
    size_t e = p;
    while (e < list.size() && static_cast<unsigned char>(list[e]) >= 32)
        ++e;
    l.start = s;
    l.end = e;
    return l;
}

bool IsCodeLine(std::string_view list, const ListLine& l)
{
    // A code line has at least two bytes and a digit as its second byte, as in "A01".
    return l.end - l.start >= 2 && IsAsciiDigit(static_cast<unsigned char>(list[l.start + 1]));
}

} // namespace

std::string BuildMknHitList(std::string_view list, const std::vector<int32_t>& hits)
{
    std::string out;
    out.reserve(40000);
    for (const int32_t hit : hits) {
        // Hits that fall outside the list are skipped.
        if (hit < 0 || static_cast<size_t>(hit) >= list.size())
            continue;
        const ListLine line = LineAround(list, static_cast<size_t>(hit));
        const std::string_view text =
            list.substr(line.start, std::min(line.end - line.start, kMknMaxHitLine));
        std::string prefix;
        std::string heading;
        if (!IsCodeLine(list, line)) {
            // A line that starts with a small letter continues something above it. While the loop
            // walks up, each line ending in ':' overwrites heading, so the one nearest the code
            // line is used.
            const bool continuation = !text.empty() && IsSmallLetter(static_cast<unsigned char>(text[0]));
            // Upwards to the entry's code line; the walk stops at the list's start.
            size_t s = line.start;
            while (s > 0) {
                const ListLine above = LineAround(list, s - 1);
                const std::string_view a = list.substr(above.start, above.end - above.start);
                if (IsCodeLine(list, above)) {
                    // The prefix is the code line's first word, at most 7 bytes. When the line has
                    // no space, find returns npos and min takes 7.
                    const size_t word = std::min<size_t>(a.find(' '), 7);
                    prefix = std::string(a.substr(0, word)) + ": ";
                    break;
                }
                if (continuation && !a.empty() && a.back() == ':')
                    heading = std::string(a.substr(0, std::min(a.size(), kMknMaxHitLine))) + " ";
                if (above.start == 0)
                    break;
                s = above.start;
            }
        }
        // Each hit starts with byte 14, then the prefix and heading. A hit with no code line above
        // it gets the bytes 20, 1, 16 before its text instead.
        out.push_back(14);
        out += prefix;
        out += heading;
        if (prefix.empty()) {
            out.push_back(20);
            out.push_back(1);
            out.push_back(16);
        }
        out += text;
    }
    // The hit list ends in a 0 byte, like the text from ReadEntryText.
    out.push_back('\0');
    return out;
}

// ------------------------------------------------------- codes in a text

namespace {

unsigned char At(std::string_view text, int i)
{
    // Indices out of range read as 0, so a look past a line's end sees a byte below 32 instead of
    // failing.
    return i >= 0 && i < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[i]) : 0;
}

// The words of a "[viz ...]" reference from `from` up to "]" (at most 99
// characters), abbreviated.
std::string ReferenceTopic(std::string_view text, int from, int end)
{
    std::string words;
    for (int i = from; i < end && words.size() < 99; ++i) {
        if (text[i] == ']' || At(text, i) < 32)
            break;
        words.push_back(text[i]);
    }
    return AbbreviateTopic(words);
}

// A code start at i within [lo, hi): a capital letter or "8"/"9" before two digits.
bool CodeStartAt(std::string_view text, int i, int lo, int hi)
{
    // Both digits must lie before hi, so i + 2 >= hi rejects a start whose second digit would fall
    // outside the range.
    if (i < lo || i + 2 >= hi)
        return false;
    const unsigned char c = At(text, i);
    return (IsCapital(c) || IsMorphologyLead(c)) && IsAsciiDigit(At(text, i + 1)) &&
           IsAsciiDigit(At(text, i + 2));
}

// The code starting at i (a found start), or "" when a morphology start
// does not count.
std::string CodeFrom(std::string_view text, int i, int lo, int hi, int& start)
{
    // take clamps the start to lo and the length to hi, and it reports the start through start so
    // the caller can compute the line offset.
    const auto take = [&](int from, int n) {
        from = std::max(from, lo);
        start = from;
        return std::string(
            text.substr(static_cast<size_t>(from), static_cast<size_t>(std::min(n, hi - from))));
    };
    if (IsMorphologyLead(At(text, i))) {
        // A start on the second digit of "89.." belongs to the code one place left.
        if (i - 1 >= lo && IsMorphologyLead(At(text, i - 1)) && IsAsciiDigit(At(text, i + 1)))
            --i;
        const unsigned char after = i + 3 < hi ? At(text, i + 3) : 0;
        // A morphology code must be followed by a byte up to 32, a hyphen or a digit. Otherwise
        // the empty result makes the caller try other positions.
        if (!(after <= 32 || after == '-' || IsAsciiDigit(after)))
            return {};
        // "8000/3" takes six bytes, "8000 " takes four and "800 " takes three.
        if (At(text, i + 4) == '/' && i + 5 < hi && IsAsciiDigit(At(text, i + 5)))
            return take(i, 6);
        if (IsAsciiDigit(after))
            return take(i, 4);
        return take(i, 3);
    }
    // A capital after a digit and a hyphen is the second half of a range. Seven bytes are taken
    // from four places left, so a start at the second 'A' of "A01-A09" yields "A01-A09".
    if (i - 2 >= lo && At(text, i - 1) == '-' && IsAsciiDigit(At(text, i - 2)))
        return take(i - 4, 7);
    if (At(text, i + 3) == '-' && i + 5 < hi && IsAsciiDigit(At(text, i + 5)))
        return take(i, 7);
    // A decimal code: "A01.2" gives five bytes, and "A01.2*" or "A01.2+" give six so that the mark
    // is included. '_' is also accepted in the decimal place.
    if (At(text, i + 3) == '.' && i + 4 < hi && (IsAsciiDigit(At(text, i + 4)) || At(text, i + 4) == '_')) {
        const unsigned char mark = i + 5 < hi ? At(text, i + 5) : 0;
        return take(i, mark == '*' || mark == '+' ? 6 : 5);
    }
    return take(i, 3);
}

} // namespace

MknFoundCode MknCodeAtPosition(std::string_view text, int lineStart, int lineEnd, int position,
                               MknCodeMode mode)
{
    MknFoundCode f;
    // Both bounds are clamped into the text, so callers may pass line bounds that are out of
    // range. An empty line finds nothing.
    lineStart = std::clamp(lineStart, 0, static_cast<int>(text.size()));
    lineEnd = std::clamp(lineEnd, lineStart, static_cast<int>(text.size()));
    if (lineEnd <= lineStart)
        return f;
    const std::string_view line =
        text.substr(static_cast<size_t>(lineStart), static_cast<size_t>(lineEnd - lineStart));
    // Line mode judges the whole line. A line ending in byte 7 gives its abbreviated plain text
    // with result 1, and a line that is one "[viz ...]" gives the words inside it with result 2.
    if (mode == MknCodeMode::Line) {
        // The line's own bytes end before the closing zeros of the text.
        std::string_view own = line;
        while (!own.empty() && own.back() == 0)
            own.remove_suffix(1);
        if (!own.empty() && own.back() == 7) {
            f.code = AbbreviateTopic(MknPlainText(own));
            f.result = 1;
            return f;
        }
        const std::string plain = MknPlainText(own);
        // substr(5, size - 6) drops "[viz " and the final "]", so "[viz A01]" gives "A01" before
        // abbreviation.
        if (plain.rfind("[viz ", 0) == 0 && plain.size() > 6 && plain.back() == ']') {
            f.code = AbbreviateTopic(plain.substr(5, plain.size() - 6));
            f.result = 2;
        }
        return f;
    }
    position = std::clamp(position, lineStart, lineEnd - 1);
    // A "[viz ...]" reference begun shortly before.
    for (int i = position; i >= std::max(lineStart, position - 40); --i) {
        if (text.compare(static_cast<size_t>(i), 5, "[viz ") == 0) {
            f.code = ReferenceTopic(text, i + 5, lineEnd);
            f.result = 30;
            return f;
        }
    }
    // The paragraph around the position: between the codes 13 before and after.
    int lo = position;
    while (lo > lineStart && At(text, lo - 1) != 13)
        --lo;
    int hi = position;
    while (hi < lineEnd && At(text, hi) != 13)
        ++hi;
    // Candidates are tried outward from the position, up to 8 places each way, the right side
    // first at each distance. The result is the code's offset in the line: a code starting 4 bytes
    // into the line gives 4.
    for (int round = 0; round < 9; ++round) {
        int found = -1;
        if (CodeStartAt(text, position + round, lo, hi))
            found = position + round;
        else if (round > 0 && CodeStartAt(text, position - round, lo, hi))
            found = position - round;
        if (found < 0)
            continue;
        int start = found;
        f.code = CodeFrom(text, found, lo, hi, start);
        if (f.code.empty())
            continue;
        f.result = start - lineStart;
        return f;
    }
    return f;
}

MknFoundCode MknCodeAt(std::string_view text, int lineStart, int lineEnd, int position)
{
    // Codes near the position are tried first; line mode runs only when Found() reports nothing.
    MknFoundCode f = MknCodeAtPosition(text, lineStart, lineEnd, position, MknCodeMode::Code);
    if (!f.Found())
        f = MknCodeAtPosition(text, lineStart, lineEnd, position, MknCodeMode::Line);
    return f;
}

std::string MknPlainText(std::string_view line)
{
    std::string out;
    int pos = 0;
    const int n = static_cast<int>(line.size());
    while (pos < n) {
        const unsigned char c = static_cast<unsigned char>(line[pos]);
        // A 0 byte ends the plain text.
        if (c == 0)
            break;
        if (c >= 32) {
            out.push_back(c == 127 ? ' ' : static_cast<char>(c));
            ++pos;
            continue;
        }
        // Control items other than bytes 13 and 9 leave nothing behind. ControlItemLength gives
        // the bytes each item spans, and at least one byte is skipped, so the loop always
        // advances.
        if (c == 13 || c == 9)
            out.push_back(' ');
        pos += std::max(ControlItemLength(line, pos), 1);
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

uint32_t MknLineColourOf(std::string_view text, int line, int lineStart, int lineEnd, bool second,
                         uint32_t colour)
{
    // With second set, a line whose first bytes hold 20, 2, 16 takes the deep colour at once.
    if (second) {
        // Lines opened by an emphasis (20, 2) are the morphology's own lines.
        const int stop = std::min(lineEnd, lineStart + 5);
        for (int i = lineStart; i + 2 < stop; ++i)
            if (At(text, i) == 20 && At(text, i + 1) == 2 && At(text, i + 2) == 16)
                return MknColour::Deep;
    }
    // MknCodeAt is asked about the line's fifth byte. Its result is a code's byte offset, 1 or 2
    // for a line-level match, or 30 for a reference. The first line with a code at offset 4 keeps
    // the given colour. Offsets of 7 or more, including references, give the deep colour unless
    // second is set.
    const MknFoundCode f = MknCodeAt(text, lineStart, lineEnd, lineStart + 4);
    if (!f.Found() || (line == 1 && f.result == 4))
        return colour;
    if (f.result >= 7)
        return second ? colour : MknColour::Deep;
    // Codes take the dagger colour when the whole text starts with the bytes 18, 11.
    const bool dagger = text.size() >= 2 && At(text, 0) == 18 && At(text, 1) == 11;
    return dagger ? MknColour::CodeOfDaggerEntry : MknColour::Code;
}
