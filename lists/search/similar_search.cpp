#include "lists/search/similar_search.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "datastore/db_table.h"
#include "datastore/kamenici.h"
#include "datastore/key_index.h"
#include "datastore/table_layouts.h"
#include "datastore/user_files.h"
#include "platform/ascii.h"

namespace {

// The pairs of letter groups a name may be misspelt by, as cells of two
// characters (a blank second character: a one-letter cell).  The last two
// cells of each table never apply at the first letter: "S" and "Z" begin
// different names.
constexpr std::string_view kNameFrom = "F PHT THI Y C K X KSV W L T ( [ S Z ";
constexpr std::string_view kNameTo = "PHF THT Y I K C KSX W V LLTT[ ( Z S ";
constexpr std::string_view kAtcFrom = "F PHT THI Y C K V W S Z ";
constexpr std::string_view kAtcTo = "PHF THT Y I K C W V Z S ";
static_assert(kNameFrom.size() == kNameTo.size() && kAtcFrom.size() == kAtcTo.size());

// More words than this from one substitution flood a list that has rows of
// its own: they are dropped.
constexpr size_t kMaxWordsOfOneVariant = 5;

// The line starting at `start` (a line start of body), without its line feed.
std::string_view LineAt(std::string_view body, size_t start)
{
    const size_t end = body.find('\n', start);
    return body.substr(start, (end == std::string_view::npos ? body.size() : end) - start);
}

// A line without its two trailing characters (the blank and the flag).
std::string_view WordOfLine(std::string_view line)
{
    return line.substr(0, line.size() >= 2 ? line.size() - 2 : 0);
}

// The word file up to its terminating 0 (or its end, when it has none).
std::string_view FindBody(std::string_view wordFile)
{
    const void* zero = std::memchr(wordFile.data(), 0, wordFile.size());
    return zero == nullptr ? wordFile : wordFile.substr(0, static_cast<const char*>(zero) - wordFile.data());
}

bool StartsInnerWord(char before)
{
    return before == ' ' || before == '(' || before == '-' || before == '/';
}

// The inner words of a word file: every place of its body that follows a
// blank, "(", "-" or "/" inside a line, ordered by the bytes from there to
// the line's end (then by place).  The words beginning with a text are one
// run of it, found by two binary searches instead of a scan of the file.
class InnerWordIndex {
public:
    explicit InnerWordIndex(std::string_view body)
    {
        size_t lineStart = 0;
        while (lineStart < body.size()) {
            size_t lineEnd = body.find('\n', lineStart);
            if (lineEnd == std::string_view::npos)
                lineEnd = body.size();
            for (size_t p = lineStart + 1; p < lineEnd; ++p)
                if (StartsInnerWord(body[p - 1]))
                    starts_.push_back({HeadOf(body.substr(p, lineEnd - p)), static_cast<uint32_t>(p),
                                       static_cast<uint32_t>(lineEnd - p)});
            lineStart = lineEnd + 1;
        }
        // By the first eight bytes, sixteen bits a pass from the lowest: a
        // stable sort, so places of one head stay in file order.
        std::vector<Start> sorted(starts_.size());
        std::vector<uint32_t> next(65537);
        for (int shift = 0; shift < 64; shift += 16) {
            std::fill(next.begin(), next.end(), 0);
            for (const Start& x : starts_)
                ++next[((x.head >> shift) & 0xFFFF) + 1];
            for (size_t d = 1; d < next.size(); ++d)
                next[d] += next[d - 1];
            for (const Start& x : starts_)
                sorted[next[(x.head >> shift) & 0xFFFF]++] = x;
            starts_.swap(sorted);
        }
        // A run of one head whose texts go on past it: by the rest.
        for (size_t i = 0; i < starts_.size();) {
            size_t end = i + 1;
            bool longer = starts_[i].length > 8;
            for (; end < starts_.size() && starts_[end].head == starts_[i].head; ++end)
                longer = longer || starts_[end].length > 8;
            if (longer && end - i > 1)
                std::stable_sort(
                    starts_.begin() + static_cast<std::ptrdiff_t>(i),
                    starts_.begin() + static_cast<std::ptrdiff_t>(end),
                    [&](const Start& x, const Start& y) { return Text(body, x) < Text(body, y); });
            i = end;
        }
    }

    // Calls take(place) for each inner word beginning with `text` (places
    // are offsets in the body), in file order, while it returns true.
    template <typename Take>
    void ForEach(std::string_view body, std::string_view text, Take&& take) const
    {
        if (text.empty())
            return;
        auto head = [&](const Start& s) { return Text(body, s).substr(0, text.size()); };
        const auto first = std::partition_point(starts_.begin(), starts_.end(),
                                                [&](const Start& s) { return head(s) < text; });
        const auto end =
            std::partition_point(first, starts_.end(), [&](const Start& s) { return head(s) == text; });
        std::vector<uint32_t> places;
        places.reserve(static_cast<size_t>(end - first));
        for (auto it = first; it != end; ++it)
            places.push_back(it->at);
        // In file order, a batch at a time: a common word needs only its
        // first few lines before the hits are full.
        size_t done = 0;
        size_t batch = 64;
        while (done < places.size()) {
            const auto from = places.begin() + static_cast<std::ptrdiff_t>(done);
            const size_t count = std::min(batch, places.size() - done);
            const auto to = from + static_cast<std::ptrdiff_t>(count);
            if (to != places.end())
                std::nth_element(from, to - 1, places.end());
            std::sort(from, to);
            for (auto it = from; it != to; ++it)
                if (!take(*it))
                    return;
            done += count;
            batch *= 4;
        }
    }

private:
    struct Start {
        uint64_t head;   // the first eight bytes, the first the highest (0 past the line's end)
        uint32_t at;     // offset in the body
        uint32_t length; // bytes to the line's end
    };
    static uint64_t HeadOf(std::string_view text)
    {
        uint64_t head = 0;
        for (size_t i = 0; i < 8; ++i)
            head = (head << 8) | (i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
        return head;
    }
    static std::string_view Text(std::string_view body, const Start& s)
    {
        return body.substr(s.at, s.length);
    }
    std::vector<Start> starts_;
};

// The word files read so far, by name; the buffers never move while kept.
struct CachedWords {
    std::string folder;
    std::string words;
    size_t bodyLength = 0;
    std::unique_ptr<InnerWordIndex> inner; // made by the first inner-word search
};

std::map<std::string, CachedWords, std::less<>>& WordFileCache()
{
    static std::map<std::string, CachedWords, std::less<>> files;
    return files;
}

// The cache's entry of a buffer CachedWordFile handed out, else null.
CachedWords* CachedEntryOf(std::string_view wordFile)
{
    for (auto& [name, c] : WordFileCache())
        if (c.words.data() == wordFile.data() && c.words.size() == wordFile.size())
            return &c;
    return nullptr;
}

// The word file's body; a cached file's length was found once, when it was read.
std::string_view Body(std::string_view wordFile)
{
    if (const CachedWords* c = CachedEntryOf(wordFile))
        return wordFile.substr(0, c->bodyLength);
    return FindBody(wordFile);
}

// Calls take(place) for each place of the body where `text` begins an inner
// word, in file order, while it returns true.  A cached file keeps its index
// from the first search on; any other buffer gets one for this call.
template <typename Take>
void ForEachInnerWord(std::string_view wordFile, std::string_view body, std::string_view text, Take&& take)
{
    if (CachedWords* c = CachedEntryOf(wordFile)) {
        if (!c->inner)
            c->inner = std::make_unique<InnerWordIndex>(body);
        c->inner->ForEach(body, text, take);
        return;
    }
    InnerWordIndex(body).ForEach(body, text, take);
}

// Calls take(lineStart, line) once for each line holding `text` as an inner
// word, in file order, while it returns true; lineStart is the line's offset
// in the body, line its bytes without the line feed.
template <typename Take>
void ForEachInnerWordLine(std::string_view wordFile, std::string_view body, std::string_view text,
                          Take&& take)
{
    size_t nextLine = 0; // the lines before it were taken
    ForEachInnerWord(wordFile, body, text, [&](size_t at) {
        if (at < nextLine)
            return true;
        size_t lineStart = at;
        while (lineStart > 0 && body[lineStart - 1] != '\n')
            --lineStart;
        const std::string_view line = LineAt(body, lineStart);
        nextLine = lineStart + line.size() + 1;
        return take(lineStart, line);
    });
}

// The start of the first line (after the leading line feed) whose bytes are
// not below `key` over key's length; body.size() when there is none.  The
// lines are sorted by bytes, so the lines beginning with `key` follow it.
size_t LowerBoundLine(std::string_view body, std::string_view key)
{
    if (body.empty() || body[0] != '\n')
        return body.size();
    size_t lo = 1;
    size_t hi = body.size();
    // Every line starting before lo is below key, every line from hi on is
    // not; both are line starts (or the end).
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        size_t start = mid;
        while (start > lo && body[start - 1] != '\n')
            --start;
        const std::string_view line = LineAt(body, start);
        if (line.substr(0, key.size()) < key)
            lo = start + line.size() + 1;
        else
            hi = start;
    }
    return std::min(lo, body.size());
}

// Calls take(word, flag, position) for every line beginning with `key`, in
// order, while it returns true; position is 1-based in the word-file buffer.
template <typename Take>
void ForEachWordWithPrefix(std::string_view body, std::string_view key, Take&& take)
{
    size_t start = LowerBoundLine(body, key);
    while (start < body.size()) {
        const std::string_view line = LineAt(body, start);
        if (line.substr(0, key.size()) != key)
            return;
        const char flag = line.size() >= 2 ? line.back() : '\0';
        if (!take(WordOfLine(line), static_cast<uint8_t>(flag), static_cast<int32_t>(start + 1)))
            return;
        start += line.size() + 1;
    }
}

bool BeginsWith(std::string_view s, std::string_view head)
{
    return s.substr(0, head.size()) == head;
}

// The typed text as the word files hold names.
std::string FoldedPrefix(std::string_view prefix)
{
    return KamFoldUpper(prefix);
}

struct Cell {
    std::string_view from;
    std::string_view to;
};

Cell CellOf(std::string_view from, std::string_view to, size_t i)
{
    auto trimmed = [](std::string_view c) { return c[1] == ' ' ? c.substr(0, 1) : c; };
    return {trimmed(from.substr(2 * i, 2)), trimmed(to.substr(2 * i, 2))};
}

// The misspellings of `prefix` by the cells of a table, in the order they
// are tried: cell by cell, each from its last possible place to its first.
// A variant that only lengthens the prefix is left out: the words it finds
// already begin with the prefix.
template <typename Visit>
void ForEachVariant(std::string_view prefix, std::string_view from, std::string_view to, Visit&& visit)
{
    const size_t cells = from.size() / 2;
    for (size_t i = 0; i < cells; ++i) {
        const Cell c = CellOf(from, to, i);
        const size_t firstPlace = i + 2 >= cells ? 1 : 0; // S/Z never at the first letter
        if (prefix.size() < c.from.size())
            continue;
        for (size_t p = prefix.size() - c.from.size() + 1; p-- > firstPlace;) {
            if (prefix.substr(p, c.from.size()) != c.from)
                continue;
            std::string variant(prefix.substr(0, p));
            variant += c.to;
            variant += prefix.substr(p + c.from.size());
            if (BeginsWith(variant, prefix))
                continue;
            visit(variant);
        }
    }
}

// Adds the similar writings of the typed text to `hits` (bit 30), each
// variant's words taken by `fits` and at most kMaxWordHits in all.
template <typename Fits>
void CollectVariants(std::string_view body, std::string_view prefix, std::string_view from,
                     std::string_view to, bool rangeHasRows, std::vector<int32_t>& hits, Fits&& fits)
{
    ForEachVariant(prefix, from, to, [&](const std::string& variant) {
        if (hits.size() >= kMaxWordHits)
            return;
        const size_t before = hits.size();
        std::string_view previous = "...";
        ForEachWordWithPrefix(body, variant, [&](std::string_view word, uint8_t flag, int32_t position) {
            if (hits.size() >= kMaxWordHits)
                return false;
            if (fits(flag) && !BeginsWith(word, previous) && !BeginsWith(word, prefix)) {
                hits.push_back(static_cast<int32_t>(static_cast<uint32_t>(position) | kSimilarWordEntry));
                previous = word;
            }
            return true;
        });
        if (rangeHasRows && hits.size() - before > kMaxWordsOfOneVariant)
            hits.resize(before);
    });
}

// The record numbers of the range's positions that pass the list's filter,
// from the position the list was left at.
void AppendRangeRecords(const TypedRange& range, TDbTable& table, std::vector<int32_t>& out)
{
    int32_t first = range.rangeFirst;
    // Without the strict option the range is the whole index and the list
    // stands at the found position: the records start there, not at the top.
    if (!range.strict)
        first = std::max(first, range.rangeFirst + range.topPos);
    for (int32_t pos = first; pos <= range.rangeLast; ++pos) {
        if (range.hits == nullptr || !BitTest(*range.hits, pos))
            continue;
        int32_t recNo = 0;
        IndexEntryRecNo(table.sez, recNo, pos);
        if (DbStatus > 0)
            break;
        if (recNo > 0)
            out.push_back(recNo);
    }
}

} // namespace

std::string WordAt(std::string_view wordFile, int32_t entry)
{
    const int32_t position = WordEntryPosition(entry);
    if (position < 1 || static_cast<size_t>(position) > wordFile.size())
        return {};
    const std::string_view rest = wordFile.substr(static_cast<size_t>(position) - 1);
    size_t end = 0;
    while (end < rest.size() && rest[end] != '\n' && rest[end] != '\0')
        ++end;
    return std::string(WordOfLine(rest.substr(0, end)));
}

std::vector<int32_t> InnerWordLines(std::string_view wordFile, std::string_view text, size_t maxLines)
{
    std::vector<int32_t> lines;
    if (maxLines == 0)
        return lines;
    ForEachInnerWordLine(wordFile, Body(wordFile), text, [&](size_t lineStart, std::string_view) {
        lines.push_back(static_cast<int32_t>(lineStart + 1));
        return lines.size() < maxLines;
    });
    return lines;
}

bool WordPrefixIsRare(std::string_view wordFile, std::string_view prefix, int n)
{
    const std::string_view body = Body(wordFile);
    int found = 0;
    ForEachWordWithPrefix(body, FoldedPrefix(prefix),
                          [&](std::string_view, uint8_t, int32_t) { return ++found < n; });
    return found < n;
}

std::vector<int32_t> SimilarNameSearch(std::string_view wordFile, const TypedRange& range, TDbTable& table)
{
    const std::string_view body = Body(wordFile);
    if (body.empty())
        return {};
    const std::string prefix = FoldedPrefix(range.prefix);
    std::vector<int32_t> hits;

    if (range.count == 0) {
        // Nothing of the range passes the filter: offer the names it hides.
        std::string_view previous = "...";
        ForEachWordWithPrefix(body, prefix, [&](std::string_view word, uint8_t, int32_t at) {
            if (hits.size() >= kMaxWordHits)
                return false;
            if (!BeginsWith(word, previous))
                hits.push_back(static_cast<int32_t>(static_cast<uint32_t>(at) | kHiddenWordEntry));
            previous = word;
            return true;
        });
    }

    if (range.similar) {
        // The flag character's bits 1-4 and 5-6 against the filter word's
        // sign bits 4-7, 2-3 and 0-1.
        const uint16_t f = range.filter;
        uint8_t mask = static_cast<uint8_t>((f & 0xF0) >> 3);
        uint8_t expected = 0x1E;
        if ((f & 0x03) != 0) {
            mask |= 0x40;
            if ((f & 0x01) == 0)
                expected |= 0x40;
        }
        if ((f & 0x0C) != 0) {
            mask |= 0x20;
            if ((f & 0x04) == 0)
                expected |= 0x20;
        }
        CollectVariants(body, prefix, kNameFrom, kNameTo, range.count != 0, hits,
                        [&](uint8_t flag) { return ((flag ^ expected) & mask) == 0; });
    }

    if (!hits.empty())
        AppendRangeRecords(range, table, hits);
    return hits;
}

std::vector<int32_t> SimilarWordSearch(std::string_view wordFile, const TypedRange& range, TDbTable& table,
                                       TDbTable& nameTable, const SimilarWordTable& words)
{
    const std::string_view body = Body(wordFile);
    if (body.empty())
        return {};
    const int32_t savedStatus = DbStatus;
    const std::string prefix = FoldedPrefix(range.prefix);
    const bool activeOnly = words.active.length > 0 && (range.filter & 0x01) != 0;
    std::vector<int32_t> variants;
    if (range.similar)
        CollectVariants(body, prefix, words.from, words.to, range.count != 0, variants,
                        [&](uint8_t flag) { return !activeOnly || (flag & 0x01) != 0; });

    // Names holding the typed text as an inner word.
    std::vector<int32_t> inner;
    std::string search = prefix.size() < 3 ? prefix + " " : prefix;
    KamToAsciiS(search);
    std::string record;
    // One lookup per line, however often the text occurs in it.
    ForEachInnerWordLine(wordFile, body, search, [&](size_t, std::string_view line) {
        const std::string name(WordOfLine(line));
        FindRecord(nameTable, name, record);
        for (int32_t pos = nameTable.Position(); DbStatus <= 0 && inner.size() < kMaxWordHits; ++pos) {
            if (pos != nameTable.Position())
                ReadByOrder(nameTable, pos, record);
            if (DbStatus != 0 && DbStatus != DbCode::NotExact)
                break;
            std::string folded = KamFoldUpper(FieldBytes(record, words.name));
            while (!folded.empty() && static_cast<unsigned char>(folded.back()) < 33)
                folded.pop_back();
            if (folded != name)
                break;
            if (!(activeOnly && FieldByte(record, words.active) == ' '))
                inner.push_back(nameTable.recNo);
            DbStatus = 0;
        }
        return inner.size() < kMaxWordHits;
    });
    DbStatus = savedStatus;

    if (!inner.empty() && variants.size() > 8)
        variants.clear();
    if (variants.empty() && inner.empty())
        return {};
    std::vector<int32_t> entries = std::move(variants);
    AppendRangeRecords(range, table, entries);
    entries.insert(entries.end(), inner.begin(), inner.end());
    DbStatus = savedStatus;
    return entries;
}

std::vector<int32_t> SimilarAtcSearch(std::string_view wordFile, const TypedRange& range, TDbTable& table)
{
    static constexpr SimilarWordTable kAtcWords{kAtcFrom, kAtcTo, kAtcLayout.Field("NAZ"),
                                                kAtcLayout.Field("ACT")};
    return SimilarWordSearch(wordFile, range, table, table, kAtcWords);
}

std::vector<int32_t> SimilarGoodsSearch(std::string_view wordFile, const TypedRange& range, TDbTable& table,
                                        TDbTable& nameTable)
{
    // The goods words carry no flag the list filters by.
    static constexpr SimilarWordTable kGoodsWords{kAtcFrom, kAtcTo, kGoodsName, {}};
    return SimilarWordSearch(wordFile, range, table, nameTable, kGoodsWords);
}

const std::string& CachedWordFile(const char* name)
{
    CachedWords& c = WordFileCache()[name];
    if (c.folder.empty() || c.folder != DataDir()) {
        c.folder = DataDir();
        LoadWordFile(c.words, name);
        c.bodyLength = FindBody(c.words).size();
        c.inner.reset();
    }
    return c.words;
}
