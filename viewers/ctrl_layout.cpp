// The layout and measuring passes of the rich-text engine, column fitting
// and word wrap.

#include <algorithm>
#include <new>

#include "datastore/kamenici.h"
#include "datastore/text_helpers.h"
#include "frame/pages/page.h"
#include "viewers/ctrl_view.h"

// The table is built on the first call, and every later call returns the same object.
const ParagraphStyleTable& ProgramParagraphStyles()
{
    // above, below, first indent, next indent, 4, 5, tab, align, type
    static const ParagraphStyleTable table = {{
        {4, 4, 0, 0, 4, 8, 12, 0, 0},
        {5, 3, 2, 0, 4, 8, 12, 0, 0},
        {2, 4, 4, 4, 8, 12, 16, 0, 0},
        {8, 8, 2, 2, 6, 10, 14, 0, 4},
        {0, 0, 2, 2, 14, 18, 0, 1, 0},
        {0, 0, 0, 4, 4, 8, 12, 0, 0},
        {0, 0, 4, 8, 8, 12, 16, 0, 0},
        {0, 0, 8, 12, 12, 16, 20, 0, 0},
        {12, 8, 0, 0, 4, 8, 12, 2, 1},
        {8, 4, 0, 0, 12, 16, 0, 2, 3},
        {8, 0, 0, 4, 8, 12, 16, 0, 2},
        {8, 0, 0, 6, 8, 12, 16, 0, 1},
        {20, 0, 0, 0, 4, 8, 12, 0, 0},
        {0, 3, 2, 4, 8, 12, 18, 0, 2},
        {0, 0, 4, 4, 8, 12, 16, 0, 0},
        {0, 0, 4, 4, 8, 12, 16, 0, 0},
    }};
    return table;
}

std::string_view CtrlTextView::LineText(int line) const
{
    // A line needs the record after it (another line or the end record) to know where it stops,
    // hence the check against lines.size().
    if (line < 1 || line > lineCount || static_cast<size_t>(line) >= lines.size())
        return {};
    const int from = lines[static_cast<size_t>(line - 1)].start - 1;
    const int to = lines[static_cast<size_t>(line)].start - 1;
    const int size = static_cast<int>(text.size());
    // Spans out of range or empty give an empty view; the end is clipped to the text size.
    if (from < 0 || from >= size || to <= from)
        return {};
    return std::string_view(text).substr(static_cast<size_t>(from),
                                         static_cast<size_t>(std::min(to, size) - from));
}

// ------------------------------------------------------------------- cache

void CtrlLayoutCache::Bind(const Canvas* canvas, const CanvasFont& font)
{
    // Measured widths and cached rows depend on the canvas and the font, so both caches are
    // dropped only when either one changes.
    if (canvas == canvas_ && font == font_)
        return;
    canvas_ = canvas;
    font_ = font;
    widths_.clear();
    rows_.clear();
}

std::string CtrlLayoutCache::WidthKey(int size, int style, std::string_view piece)
{
    // The key is the font size's low byte, its high byte, the style, then the piece's raw bytes;
    // the fixed 3-byte prefix keeps pieces apart whatever bytes they hold. Example: size 300,
    // style 1 and "ab" give 0x2C 0x01 0x01 'a' 'b'.
    std::string key;
    key.reserve(piece.size() + 3);
    key.push_back(static_cast<char>(size & 0xFF));
    key.push_back(static_cast<char>((size >> 8) & 0xFF));
    key.push_back(static_cast<char>(style));
    key.append(piece);
    return key;
}

int CtrlLayoutCache::PieceWidth(int size, int style, std::string_view piece) const
{
    const auto it = widths_.find(WidthKey(size, style, piece));
    // -1 means the piece has not been measured yet.
    return it == widths_.end() ? -1 : it->second;
}

// Past 200000 entries the whole map is dropped before storing, not trimmed. emplace leaves a width
// already stored under the same key unchanged.
void CtrlLayoutCache::StorePieceWidth(int size, int style, std::string_view piece, int width)
{
    // A bound on what one text can fill it with.
    if (widths_.size() > 200000)
        widths_.clear();
    widths_.emplace(WidthKey(size, style, piece), width);
}

namespace {

uint64_t RowsKey(int line, int start, int width)
{
    return (uint64_t(uint32_t(line) & 0x1FFF) << 51) | (uint64_t(uint32_t(start) & 0xFFFFF) << 31) |
           (uint64_t(uint32_t(width)) & 0x7FFFFFFF);
}

} // namespace

const CtrlLayoutCache::Segment* CtrlLayoutCache::Rows(int line, int start, int width) const
{
    const auto it = rows_.find(RowsKey(line, start, width));
    // A pointer into the cache, or nullptr when no rows were stored for these values.
    return it == rows_.end() ? nullptr : &it->second;
}

void CtrlLayoutCache::StoreRows(int line, int start, int width, Segment segment)
{
    // Overwrites any rows already stored under the same key.
    rows_[RowsKey(line, start, width)] = std::move(segment);
}

// ------------------------------------------------------------------ layout

namespace {

// Adds line records, stopping once the table is full.
class LineAdder {
public:
    explicit LineAdder(CtrlTextView& v) : v_(v) {}
    // False when the line would be the 5200th record (the end record's).
    bool Add(int offset, uint8_t kind)
    {
        // One slot is always kept for the end record, and the refused offset is remembered for it.
        if (v_.lineCount + 1 >= kCtrlMaxLines) {
            full_ = offset;
            return false;
        }
        // Records store offset + 1; LineText subtracts the one again.
        v_.lines.push_back({offset + 1, kind, 0, 0});
        ++v_.lineCount;
        return true;
    }
    // The end record is not counted in lineCount and has no limit, so it still fits after a
    // refusal.
    void End(int offset) { v_.lines.push_back({offset + 1, CtrlLineKind::End, 0, 0}); }
    int FullAt() const { return full_; }

private:
    CtrlTextView& v_;
    int full_ = 0;
};

} // namespace

int LayoutCtrlText(CtrlTextView& view)
{
    // The generation changes on every layout, as it does in FreeCtrlText and MeasureCtrlText.
    ++view.generation;
    // The line table is reserved at full size only once. A failed allocation returns NoMemory
    // before anything else is reset.
    if (!view.lineTable) {
        try {
            view.lines.reserve(kCtrlMaxLines);
        } catch (const std::bad_alloc&) {
            return CtrlLayoutResult::NoMemory;
        }
        view.lineTable = true;
    }
    // Every layout starts again from empty lines, counts, sizes, cached rows and table
    // definitions.
    view.lines.clear();
    view.lineCount = 0;
    view.tableCounter = 0;
    view.measuredWidth = 0;
    view.totalRows = 0;
    view.totalHeight = 0;
    view.cache.ClearRows();
    for (CtrlViewTable& t : view.tables)
        t = CtrlViewTable{};

    // The text up to its first code 0; past the addressable length it is cut
    // there and the result says the text was not laid out whole.
    std::string_view text = CtrlTextUpToEnd(view.text);
    bool cut = false;
    // Text longer than kCtrlMaxTextLength is cut at the end of the last whole item within that
    // length. The layout goes on, but the result is TooManyLines.
    if (text.size() > static_cast<size_t>(kCtrlMaxTextLength)) {
        text = text.substr(0, static_cast<size_t>(CtrlLastWholeItemEnd(text, kCtrlMaxTextLength)));
        cut = true;
    }
    // An empty text gets only an end record at offset 0, so lineCount stays 0.
    if (text.empty()) {
        LineAdder(view).End(0);
        return CtrlLayoutResult::Done;
    }

    CtrlParagraphRules rules;
    rules.styleMap = view.styleMap;
    rules.ignoreStyleMap = view.mapMode == 2;
    LineAdder add(view);
    bool open = false; // a definition not yet closed by a code 4

    CtrlTokenizer walk(text);
    CtrlItem item;
    while (walk.Peek(item)) {
        // Plain text and truncated items never start lines; only codes are examined.
        if (item.IsText() || item.truncated) {
            walk.Next(item);
            continue;
        }
        if (item.code == 24) {
            // A table that ended without its code 4 keeps its number: the new
            // definition takes the next, so the earlier rows keep their widths.
            if (open)
                ++view.tableCounter;
            // The counter indexes view.tables, so going past the last table ends the layout with
            // an end record at the definition.
            if (view.tableCounter > kCtrlMaxTables - 1) {
                add.End(item.offset);
                return CtrlLayoutResult::TooManyTables;
            }
            const int t = view.tableCounter;
            CtrlViewTable& table = view.tables[static_cast<size_t>(t)];
            table.def = TableDefOf(text, item);
            table.defined = true;
            // The flags take 0x80 for a ruled table and 1 for a grid.
            table.flags = static_cast<uint8_t>((table.def.ruled ? 0x80 : 0) | (table.def.grid ? 1 : 0));
            open = true;
            walk.Next(item);
            int rows = 0;
            // Scans the table body. An item that EndsTable accepts is left unconsumed for the
            // outer loop, so a closing code 4 still moves the counter on there.
            while (walk.Peek(item)) {
                if (!item.IsText() && EndsTable(item.code))
                    break;
                // Codes 11 and 22 each start a row line, whose kind is HeaderRow or TableRow plus
                // the table number. Example: table 2 with one header row gives HeaderRow + 2, then
                // TableRow + 2 for the rows after it.
                if (item.IsCode(11) || item.IsCode(22)) {
                    ++rows;
                    const uint8_t kind = static_cast<uint8_t>(
                        (rows <= table.def.headerRows ? CtrlLineKind::HeaderRow : CtrlLineKind::TableRow) +
                        t);
                    // When the table of lines is full, the end record goes at the refused offset,
                    // so the last line still has its end.
                    if (!add.Add(item.offset, kind)) {
                        add.End(add.FullAt());
                        return CtrlLayoutResult::TooManyLines;
                    }
                }
                walk.Next(item);
                // A truncated item ends the body scan, and the outer loop then skips it.
                if (item.truncated)
                    break;
            }
            continue;
        }
        // Code 4 closes the definition and moves the counter on; it can still start a paragraph
        // below.
        if (item.code == 4) {
            ++view.tableCounter;
            open = false;
        }
        // Every code that reaches this point, code 4 included, is tested for a paragraph start
        // under the style-map rules.
        const CtrlParagraphStart p = ParagraphStartAt(text, item, rules, false);
        if (p.starts && !add.Add(p.offset, static_cast<uint8_t>(p.style))) {
            add.End(add.FullAt());
            return CtrlLayoutResult::TooManyLines;
        }
        walk.Next(item);
    }
    // On a normal end the end record goes at the text's end, which is the cut point when the text
    // was shortened.
    add.End(static_cast<int>(text.size()));
    return cut ? CtrlLayoutResult::TooManyLines : CtrlLayoutResult::Done;
}

void FreeCtrlText(CtrlTextView& view)
{
    ++view.generation;
    // Swapping with an empty vector releases the reserved capacity, which clear would keep.
    // Setting lineTable to false makes the next layout reserve again.
    std::vector<CtrlLineRecord>().swap(view.lines);
    view.lineTable = false;
    view.lineCount = 0;
    view.measuredWidth = 0;
}

// ----------------------------------------------------------------- fitting

int32_t FitTableColumns(CtrlViewTable& table, int32_t available, int unit)
{
    const int k = table.Columns();
    // A column's least width is four thirds of a unit. Defined widths are in fifths of a unit and
    // are raised to that least width. Example: unit 15 gives a least width of 20; a defined width
    // of 10 gives 30, and 4 gives 12, which is raised to 20.
    const int64_t m = int64_t(4) * unit / 3;
    std::array<int64_t, kCtrlMaxColumns> w{};
    int64_t sum = 0;
    for (int i = 0; i < k; ++i) {
        w[static_cast<size_t>(i)] =
            std::max<int64_t>(int64_t(table.def.widths[static_cast<size_t>(i)]) * unit / 5, m);
        sum += w[static_cast<size_t>(i)];
    }
    // When the columns are too wide, each is scaled by available / (sum + 2), plus one, and kept
    // at the least width or above. Example: unit 15, two columns of 30 and available 50 give 50 *
    // 30 / 62 = 24, plus 1 = 25 each, a sum of 50.
    if (sum > available) {
        const int64_t s = sum;
        sum = 0;
        for (int i = 0; i < k; ++i) {
            int64_t& wi = w[static_cast<size_t>(i)];
            wi = std::max<int64_t>(int64_t(available) * wi / (s + 2) + 1, m);
            sum += wi;
        }
        // One pixel at a time from the columns wider than the minimum.
        bool wider = true;
        // Stops when the sum fits or when every column is at the least width; in the second case
        // the sum can stay above available.
        while (sum > available && wider) {
            wider = false;
            for (int i = 0; i < k && sum > available; ++i)
                if (w[static_cast<size_t>(i)] > m) {
                    --w[static_cast<size_t>(i)];
                    --sum;
                    wider = true;
                }
        }
    }
    // Columns past the table's column count are set to zero.
    for (int i = 0; i < kCtrlMaxColumns; ++i)
        table.columnWidths[static_cast<size_t>(i)] =
            i < k ? static_cast<int32_t>(w[static_cast<size_t>(i)]) : 0;
    // The table's width adds one unit per column to the column widths; in the example above, 50 +
    // 2 * 15 = 80.
    table.width = static_cast<int32_t>(sum + int64_t(k) * unit);
    table.fitted = true;
    return table.width;
}

// --------------------------------------------------------------- measuring

void TakeCtrlMetrics(CtrlTextView& view)
{
    // Without a canvas, the previous metrics stay.
    if (view.canvas == nullptr)
        return;
    Canvas& c = *view.canvas;
    c.SetFont(view.font);
    view.lineHeight = c.TextHeight("0");
    // The unit is one sixty-fourth of the sample sentence's width in the view's font, and the
    // current unit and line height start at these values.
    view.unit = c.TextWidth(kSampleSentence) / 64;
    view.currentLineHeight = view.lineHeight;
    view.currentUnit = view.unit;
}

int32_t MeasureCtrlText(CtrlTextView& view, int32_t width)
{
    ++view.generation;
    TakeCtrlMetrics(view);
    view.cache.Bind(view.canvas, view.font);
    // The row cache is cleared before the early return, so a view without a line table or canvas
    // also leaves with no cached rows.
    view.cache.ClearRows();
    if (!view.lineTable || view.canvas == nullptr)
        return 0;
    const int u = view.unit;
    for (CtrlViewTable& t : view.tables) {
        if (!t.defined)
            continue;
        // Room for the columns: the width less the first style's next indent, one unit per column
        // and one more unit.
        const int64_t available = int64_t(width) - int64_t(view.styles[0].nextIndent + t.Columns() + 1) * u;
        // Columns are fitted only when more than ten units remain. Otherwise a table keeps its
        // previous fit, or gets the least width per column if it was never fitted.
        if (available > int64_t(10) * u) {
            FitTableColumns(t, static_cast<int32_t>(available), u);
        } else if (!t.fitted) {
            // Never fitted: the least width a column may have.
            const int32_t m = 4 * u / 3;
            for (int i = 0; i < kCtrlMaxColumns; ++i)
                t.columnWidths[static_cast<size_t>(i)] = i < t.Columns() ? m : 0;
            // Matches FitTableColumns: the column widths plus one unit per column.
            t.width = m * t.Columns() + t.Columns() * u;
            t.fitted = true;
        }
    }
    view.totalRows = 0;
    view.totalHeight = 0;
    // Each line is measured through PaintCtrlText in Measure mode inside a rectangle of this
    // width. The totals are read back from each line's record after its pass.
    Rect r{0, 0, width, 32000};
    for (int line = 1; line <= view.lineCount; ++line) {
        CtrlPaintRequest req{line, CtrlPaintMode::Measure, 0};
        PaintCtrlText(view, req, {}, r);
        const CtrlLineRecord& rec = view.lines[static_cast<size_t>(line - 1)];
        view.totalRows += rec.rows;
        view.totalHeight += rec.height;
    }
    view.measuredWidth = width;
    // The result is the rectangle's top after the measuring passes.
    return r.top;
}

// -------------------------------------------------------------------- wrap

int FitText(Canvas& canvas, std::string_view text, int width)
{
    // An empty text also gives 1.
    if (text.empty())
        return 1;
    // The largest f whose first f characters fit; at least one.
    int lo = 1;
    int hi = static_cast<int>(text.size());
    // Binary search over prefix lengths 1 to size; rounding mid up keeps lo = mid from looping
    // forever. lo starts at 1, so even a first character wider than width counts as fitting.
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (CtrlTextWidth(canvas, text.substr(0, static_cast<size_t>(mid))) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    // Returns one more than the prefix found, and the wrapper uses r - 1 as the count. Example: if
    // the first 4 bytes of "abcdef" fit, lo is 4 and 5 is returned.
    return lo + 1;
}

namespace {

uint8_t ByteAt(std::string_view s, int i)
{
    return static_cast<uint8_t>(s[static_cast<size_t>(i)]);
}

// Sets the canvas font for measuring text of the flags (size, bold, italic).
void MeasuringFont(Canvas& c, const CtrlSegmentStyle& st, int flags)
{
    const CtrlFontFlags f = FontFlagsOf(flags);
    int size = st.fontSize;
    // Superscript and subscript are measured at three quarters of the size, so 12 becomes 9.
    if (f.superscript || f.subscript)
        size = 3 * size / 4;
    c.SetFontSize(size);
    // Text is also bold when the segment style makes headings bold.
    c.SetBold(f.bold || st.headingBold);
    c.SetItalic(f.italic);
}

// The width of a piece of text without its trailing characters below 33.
int PieceWidth(Canvas& c, std::string_view piece, CtrlLayoutCache* cache)
{
    size_t n = piece.size();
    // Trailing bytes below 33 (spaces and control bytes) do not count, so a piece made only of
    // them is 0 wide.
    while (n > 0 && static_cast<uint8_t>(piece[n - 1]) < 33)
        --n;
    if (n == 0)
        return 0;
    piece = piece.substr(0, n);
    const CanvasFont& f = c.Font();
    if (cache) {
        // The cache style uses bit 0 for bold and bit 1 for italic, read from the canvas font, so
        // the key follows the font MeasuringFont set.
        const int known = cache->PieceWidth(f.size, (f.bold ? 1 : 0) | (f.italic ? 2 : 0), piece);
        if (known >= 0)
            return known;
    }
    const int w = CtrlTextWidth(c, piece);
    if (cache)
        cache->StorePieceWidth(f.size, (f.bold ? 1 : 0) | (f.italic ? 2 : 0), piece, w);
    return w;
}

struct Word {
    int start = 0;      // offset of its first byte
    int end = 0;        // after its trailing blanks and codes
    int flags = 0;      // font flags at its start
    bool empty = false; // a forced row end (code 13)
};

// Where a segment ends: the text's end, a byte 0, a code 6 or 23, or a code
// 19 that is not its first item.
bool EndsSegment(const CtrlItem& item, int segmentStart)
{
    if (item.IsText())
        return false;
    // A code 19 at the segment's own start does not end it, so a segment may open with its own
    // code 19.
    return item.code == 0 || item.code == 6 || item.code == 23 ||
           (item.code == 19 && item.offset != segmentStart);
}

// Text bytes of [from, to) with the codes left out, and the offset of each
// kept byte.
void TextBytes(std::string_view text, int from, int to, std::string& bytes, std::vector<int>& at)
{
    bytes.clear();
    at.clear();
    // The tokenizer sees the text only up to `to`, starting at `from`. at[] maps each kept byte
    // back to its offset, so a cut found in bytes can be turned into a text offset.
    CtrlTokenizer walk(text.substr(0, static_cast<size_t>(to)), from);
    CtrlItem item;
    while (walk.Next(item)) {
        if (!item.IsText())
            continue;
        for (int i = item.offset; i < item.End(); ++i) {
            bytes.push_back(text[static_cast<size_t>(i)]);
            at.push_back(i);
        }
    }
}

// The width of [from, to): its text pieces between codes, each without its
// trailing blanks, with the font flags the codes set.
int RangeWidth(Canvas& c, std::string_view text, int from, int to, const CtrlSegmentStyle& st, int& flags,
               CtrlLayoutCache* cache)
{
    int w = 0;
    // Measuring starts in the font for the flags passed in, and each code 20 replaces the flags
    // and resets the font. The flags in force at the range end are left in `flags` for the caller.
    MeasuringFont(c, st, flags);
    CtrlTokenizer walk(text.substr(0, static_cast<size_t>(to)), from);
    CtrlItem item;
    while (walk.Next(item)) {
        if (item.IsText()) {
            w += PieceWidth(
                c, text.substr(static_cast<size_t>(item.offset), static_cast<size_t>(item.length)), cache);
        } else if (item.IsCode(20)) {
            flags = CtrlPairValue(text, item, 0);
            MeasuringFont(c, st, flags);
        }
    }
    return w;
}

} // namespace

std::vector<CtrlWrapRow> WrapCtrlTextSegment(Canvas& canvas, std::string_view text, int start, int left,
                                             int right, const CtrlSegmentStyle& st, int* segmentEnd,
                                             CtrlLayoutCache* cache)
{
    // The canvas font is saved here and restored at the end, since measuring changes it.
    const CanvasFont saved = canvas.Font();
    const int u = st.unit;

    // 1: the words.
    std::vector<Word> words;
    int end = static_cast<int>(text.size());
    bool listItem = false;
    {
        CtrlTokenizer walk(text, start);
        CtrlItem item;
        int flags = st.fontFlags;
        Word cur{start, start, flags, false};
        bool inBlanks = false; // the current word has reached its trailing blanks
        bool first = true;
        // First the segment is split into words. A word is its non-blank bytes plus the blanks and
        // codes after them. Example: "ab  cd" becomes [0,4) and [4,6).
        while (walk.Peek(item)) {
            if (EndsSegment(item, start)) {
                end = item.offset;
                break;
            }
            walk.Next(item);
            // A segment whose first item is code 1, 2, 3 or 21 is a list item, and its first row
            // starts at the next indent.
            if (first && !item.IsText() &&
                (item.code == 1 || item.code == 2 || item.code == 3 || item.code == 21))
                listItem = true;
            first = false;
            if (item.IsText()) {
                for (int i = item.offset; i < item.End(); ++i) {
                    const bool blank = ByteAt(text, i) == ' ';
                    // A non-blank byte after blanks closes the current word at i and starts a new
                    // one there with the current flags.
                    if (!blank && inBlanks) {
                        cur.end = i;
                        words.push_back(cur);
                        cur = Word{i, i, flags, false};
                        inBlanks = false;
                    }
                    if (blank)
                        inBlanks = true;
                    cur.end = i + 1;
                }
                continue;
            }
            // Code 13 ends the word before it and becomes an empty word of its own, which later
            // forces a row end.
            if (item.code == 13) {
                cur.end = item.offset;
                if (cur.end > cur.start)
                    words.push_back(cur);
                words.push_back(Word{item.offset, item.End(), flags, true});
                cur = Word{item.End(), item.End(), flags, false};
                inBlanks = false;
                continue;
            }
            const int before = flags;
            if (item.code == 20)
                flags = CtrlPairValue(text, item, 0);
            if (inBlanks) {
                // A code after the blanks starts the next word, measured
                // from the flags in force before it.
                words.push_back(cur);
                cur = Word{item.offset, item.End(), before, false};
                inBlanks = false;
            }
            cur.end = item.End();
            // A truncated item ends the segment at the item's end.
            if (item.truncated) {
                end = item.End();
                break;
            }
        }
        // Clamps end to the text size once the tokenizer has reached the end of the text.
        if (walk.AtEnd() && end > static_cast<int>(text.size()))
            end = static_cast<int>(text.size());
        if (cur.end > cur.start)
            words.push_back(cur);
    }
    // Tells the caller where this segment stopped.
    if (segmentEnd)
        *segmentEnd = end;

    // 2-4: the rows.
    std::vector<CtrlWrapRow> rows;
    // The blank is a space's width in the segment's base font. It is reserved off the right edge
    // and added between words.
    const int blank = [&] {
        MeasuringFont(canvas, st, st.fontFlags);
        return CtrlTextWidth(canvas, " ");
    }();
    const int64_t avail = int64_t(right) - left - blank;
    const int nextIndent = st.style.nextIndent * u;
    // The first row starts at the first indent, or at the next indent for a list item; later rows
    // start at the next indent.
    int64_t x = (listItem ? st.style.nextIndent : st.style.firstIndent) * int64_t(u);
    int count = 0; // words in the row
    // Each row records its end x, its word count less one and its end offset. endRow returns false
    // once kCtrlMaxRows rows exist, and that stops the wrapping.
    auto endRow = [&](int at) {
        rows.push_back({static_cast<int32_t>(x), std::max(count - 1, 0), at});
        x = nextIndent;
        count = 0;
        return static_cast<int>(rows.size()) < kCtrlMaxRows;
    };

    std::string bytes;
    std::vector<int> at;
    for (size_t wi = 0; wi < words.size(); ++wi) {
        Word w = words[wi];
        if (w.empty) {
            if (!endRow(w.end))
                break;
            continue;
        }
        bool stop = false;
        for (;;) {
            int flags = w.flags;
            // Each attempt measures from the word's own starting flags, which the local copy keeps
            // apart from later changes.
            const int width = RangeWidth(canvas, text, w.start, w.end, st, flags, cache);
            if (x + width <= avail) {
                // A blank is added only when the row already holds words.
                x += width + (count > 0 ? blank : 0);
                ++count;
                break;
            }
            // If the word is too wide and the row already holds words, the row ends before this
            // word and the word is tried again on the next row.
            if (count > 0) {
                if (!endRow(w.start)) {
                    stop = true;
                    break;
                }
                continue;
            }
            // Alone on its row and still too wide: cut it.
            TextBytes(text, w.start, w.end, bytes, at);
            // A word of one byte or less cannot be cut, so it is placed even though it overflows.
            if (bytes.size() <= 1) {
                x += width;
                ++count;
                break;
            }
            const int64_t free = avail - x;
            MeasuringFont(canvas, st, w.flags);
            // FitText finds how many bytes fit the remaining space, and keep becomes that count.
            const int r = FitText(canvas, bytes, static_cast<int>(std::clamp<int64_t>(free, 0, INT32_MAX)));
            int keep = r - 1;
            // With more than six units free, a position from LineBreakPos is used instead when it
            // keeps at least two bytes.
            if (free > int64_t(6) * u) {
                const int p = LineBreakPos(bytes, r);
                if (p > 2)
                    keep = p - 1;
            }
            // At least one byte stays on each side of the cut, so every pass makes progress.
            // Example: for "abcdefgh" with five bytes fitting, FitText gives 6, keep is 5, and the
            // cut falls at the offset of 'f'.
            keep = std::clamp(keep, 1, static_cast<int>(bytes.size()) - 1);
            const int cutAt = at[static_cast<size_t>(keep)];
            int f2 = w.flags;
            // The kept part's width is added, and the flags in force at the cut carry over to the
            // rest of the word.
            x += RangeWidth(canvas, text, w.start, cutAt, st, f2, cache);
            count = 1;
            if (!endRow(cutAt)) {
                stop = true;
                break;
            }
            // The rest of the word is tried again on the new row, starting from the cut.
            w.start = cutAt;
            w.flags = f2;
        }
        if (stop)
            break;
    }
    // The last open row is added if there is room, and a segment with no words still gets one
    // empty row.
    if (static_cast<int>(rows.size()) < kCtrlMaxRows && (count > 0 || rows.empty()))
        rows.push_back({static_cast<int32_t>(x), std::max(count - 1, 0), end});
    canvas.SetFont(saved);
    return rows;
}
