/*
 * Searches a file of texts for up to kMaxWords typed words on many threads, then turns the hit
 * positions into table records. The file is either packed records (it starts with "X6", and its
 * texts may be compressed) or plain text. Start maps the file and launches one cutter thread,
 * which splits it into batches numbered in file order, and a pool of workers. Each worker scans
 * its batches with ScanWord, optionally keeping only hits in chosen paragraphs (ParagraphFilter,
 * ParagraphMarks), and hands results to Merge in batch order under mergeMutex_. Merge fills the
 * hits, counts, sample ring and progress that Snapshot copies. MapHitsToRecords then maps the hits
 * through a table index opened by OpenTextIndex.
 */
#include "lists/search/text_search_engine.h"

#include <algorithm>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "datastore/db_table.h"
#include "datastore/hex_base64.h"
#include "datastore/huff_table_decoder.h"
#include "datastore/kamenici.h"
#include "datastore/packed_text.h"
#include "datastore/paragraph_codes.h"
#include "datastore/table_layouts.h"
#include "platform/coding.h"
#include "platform/fs.h"

namespace text_search {

// ------------------------------------------------------------------ sources

const TextSource* FindTextSource(char letter)
{
    // One entry per search letter; FindTextSource hands out pointers into this static array, so
    // they stay valid for the whole program.
    static constexpr TextSource kSources[] = {
        {'k', 0, "kodex", "kl", "kodex", 346, true, true, false},
        {'E', 1, "kodexa", "kl", "kodexa", 346, true, true, false},
        {'L', 2, "letak", "kl", "letak", 346, true, false, false},
        {'S', 3, "spc", "kl", "spc", 346, true, true, true},
        {'r', -1, "pfakodex", "pfa", "pfakodex", 246, false, true, false},
    };
    // 'R' is looked up as 'r', so both letters give the same entry. A letter found nowhere returns
    // null, which the Engine constructor replaces with the 'k' entry.
    if (letter == 'R')
        letter = 'r';
    for (const TextSource& s : kSources)
        if (s.letter == letter)
            return &s;
    return nullptr;
}

// -------------------------------------------------------------------- words

SearchWords ParseSearchWords(std::string_view typed)
{
    SearchWords out;
    std::string word;
    // Closes the current word: a one-byte word gets a trailing blank, so it matches only where a
    // blank follows that byte. Callers invoke it only with a non-empty word, so every stored word
    // has at least two bytes.
    auto finish = [&]() {
        if (word.size() == 1)
            word.push_back(' ');
        out.word[static_cast<size_t>(out.count++)] = word;
        word.clear();
    };
    // Reading stops once kMaxWords words are stored; the rest of the typed text is ignored.
    for (size_t i = 0; i < typed.size() && out.count < kMaxWords; ++i) {
        const unsigned char c = static_cast<unsigned char>(typed[i]);
        // A line break ends a word, and in a CR LF pair only the CR counts. A break with no word
        // pending (a leading break or an empty line) ends the whole parse. So "ab\r\ncd" gives two
        // words, while "ab\r\n\r\ncd" gives only the first.
        if (c == '\r' || c == '\n') {
            if (c == '\n' && i > 0 && typed[i - 1] == '\r')
                continue;
            if (word.empty())
                return out;
            finish();
            continue;
        }
        // Other control bytes are dropped without ending the word.
        if (c < 32)
            continue;
        unsigned char b = WinToKamTable[c];
        std::string escaped;
        // '#$' followed by two characters that BytesOfHex accepts puts the byte it yields into the
        // word as is, not mapped through WinToKamTable. i += 3 skips '$' and the two characters;
        // the i + 3 < size test needs all three to exist.
        if (c == '#' && i + 3 < typed.size() && typed[i + 1] == '$' &&
            BytesOfHex(typed.substr(i + 2, 2), escaped)) {
            b = static_cast<unsigned char>(escaped[0]);
            i += 3;
        }
        // Bytes past kMaxWordLength are dropped, but reading goes on to the line break, so an
        // overlong word is truncated, not split.
        if (word.size() < kMaxWordLength)
            word.push_back(static_cast<char>(b));
    }
    // The last word needs no trailing line break.
    if (!word.empty() && out.count < kMaxWords)
        finish();
    return out;
}

// --------------------------------------------------------------------- scan

namespace {

// A rough frequency of bytes in the product texts: the scan anchors on the
// rarest byte of the word after its first.
int ByteCommonness(unsigned char c)
{
    // A lower score means rarer. A byte in this string scores 100 minus its place (blank 100, 'e'
    // 99); any other lowercase letter scores 60, bytes from 0x80 up 50, and the rest 10.
    static constexpr std::string_view kByFrequency = " eoaintsrlvkdpmuczhjy.,b";
    const size_t at = kByFrequency.find(static_cast<char>(c));
    if (at != std::string_view::npos)
        return 100 - static_cast<int>(at);
    if (c >= 'a' && c <= 'z')
        return 60;
    if (c >= 0x80)
        return 50;
    return 10;
}

} // namespace

namespace {

// A word's probes: the first byte (either case), the rarest byte after it
// and the last one are tested together; only where all three agree is the
// rest read.
struct WordProbe {
    const unsigned char* word;
    size_t n;
    // capital is UpperTable of the first byte, so only the first byte matches in either case;
    // Matches compares the rest exactly.
    unsigned char first, capital, anchor, last;
    size_t k; // the anchor's place; 0 for a one-byte word (no anchor)
    size_t lastAt;

    explicit WordProbe(std::string_view w)
        : word(reinterpret_cast<const unsigned char*>(w.data())), n(w.size()), first(word[0]),
          capital(UpperTable[first]), k(0), lastAt(n - 1)
    {
        // The anchor is the rarest byte from place 1 on, and the strict < keeps the earliest of
        // equally rare bytes. For a two-byte word, k and lastAt are both 1, so the anchor and last
        // probes test the same byte.
        if (n > 1) {
            k = 1;
            for (size_t i = 2; i < n; ++i)
                if (ByteCommonness(word[i]) < ByteCommonness(word[k]))
                    k = i;
        }
        anchor = word[k];
        last = word[lastAt];
    }
    bool Matches(const unsigned char* d, size_t p) const
    {
        // The caller must ensure that p + n bytes lie inside d. Only d[p] may differ in case from
        // the word.
        return (d[p] == first || d[p] == capital) && std::memcmp(d + p + 1, word + 1, n - 1) == 0;
    }
};

#if defined(__x86_64__) && defined(__GNUC__)
// 32 starts at a time while p < vecEnd; the start it stopped at.  Only
// called where the processor has AVX2.
__attribute__((target("avx2"))) size_t ScanAvx2(const unsigned char* d, size_t p, size_t vecEnd, size_t to,
                                                const WordProbe& w, std::vector<uint32_t>& starts)
{
    // Every byte of these registers holds the probe value, so one compare tests 32 starts at once.
    const __m256i vFirst = _mm256_set1_epi8(static_cast<char>(w.first));
    const __m256i vCapital = _mm256_set1_epi8(static_cast<char>(w.capital));
    const __m256i vAnchor = _mm256_set1_epi8(static_cast<char>(w.anchor));
    const __m256i vLast = _mm256_set1_epi8(static_cast<char>(w.last));
    for (; p < vecEnd; p += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + p));
        // Bit i is set when start p + i has the first byte in either case. For words longer than
        // one byte, it also needs the anchor at p + i + k and the last byte at p + i + lastAt.
        __m256i m = _mm256_or_si256(_mm256_cmpeq_epi8(a, vFirst), _mm256_cmpeq_epi8(a, vCapital));
        if (w.k != 0) {
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + p + w.k));
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + p + w.lastAt));
            m = _mm256_and_si256(
                m, _mm256_and_si256(_mm256_cmpeq_epi8(b, vAnchor), _mm256_cmpeq_epi8(c, vLast)));
        }
        uint64_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(m));
        // In the final block some of the 32 starts may lie at or past `to`, so only the low to - p
        // bits are kept; for example, p = 40 and to = 50 keep bits 0 to 9.
        if (p + 32 > to)
            mask &= (uint64_t{1} << (to - p)) - 1;
        // Bits are taken lowest first, so starts are appended in rising order. Each candidate
        // still goes through the full Matches check.
        while (mask) {
            const size_t at = p + static_cast<size_t>(__builtin_ctzll(mask));
            mask &= mask - 1;
            if (w.Matches(d, at))
                starts.push_back(static_cast<uint32_t>(at));
        }
    }
    // The caller continues with narrower steps from this start.
    return p;
}

bool HasAvx2()
{
    // The processor is queried once, on the first call; the static local is initialised
    // thread-safely.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

} // namespace

// Appends to `starts`, which is not cleared, each start in [from, to) where `word` occurs in
// `data`, in rising order. Nothing is added for an empty word or for data shorter than the word.
void ScanWord(std::string_view data, size_t from, size_t to, std::string_view word,
              std::vector<uint32_t>& starts, ScanSteps steps)
{
    const size_t n = word.size();
    if (n == 0 || data.size() < n)
        return;
    // `to` is clamped so that every start leaves room for the whole word. For example, 100 bytes
    // and a 5-byte word allow starts up to 95.
    to = std::min(to, data.size() - n + 1);
    if (from >= to)
        return;
    const auto* d = reinterpret_cast<const unsigned char*>(data.data());
    const WordProbe w(word);
    size_t p = from;
#if defined(__x86_64__) && defined(__GNUC__)
    // 32 starts at a time while every load stays inside data.
    if (steps == ScanSteps::Best && data.size() >= n - 1 + 32 && HasAvx2())
        p = ScanAvx2(d, p, std::min(to, data.size() - (n - 1) - 32 + 1), to, w, starts);
#endif
#if defined(__SSE2__)
    // 16 starts at a time while every load stays inside data.
    if (data.size() >= n - 1 + 16) {
        // The widest load begins at p + lastAt (p + n - 1) and is 16 bytes long, so p must stay
        // below size - (n - 1) - 16 + 1. With 100 bytes and a 5-byte word, vecEnd is at most 81,
        // and a load at start 80 reads bytes 84 to 99.
        const size_t vecEnd = std::min(to, data.size() - (n - 1) - 16 + 1);
        const __m128i vFirst = _mm_set1_epi8(static_cast<char>(w.first));
        const __m128i vCapital = _mm_set1_epi8(static_cast<char>(w.capital));
        const __m128i vAnchor = _mm_set1_epi8(static_cast<char>(w.anchor));
        const __m128i vLast = _mm_set1_epi8(static_cast<char>(w.last));
        // p may already have been advanced by the AVX2 loop; this loop only takes the starts left
        // below vecEnd.
        for (; p < vecEnd; p += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p));
            __m128i m = _mm_or_si128(_mm_cmpeq_epi8(a, vFirst), _mm_cmpeq_epi8(a, vCapital));
            if (w.k != 0) {
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p + w.k));
                const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p + w.lastAt));
                m = _mm_and_si128(m, _mm_and_si128(_mm_cmpeq_epi8(b, vAnchor), _mm_cmpeq_epi8(c, vLast)));
            }
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(m));
            if (p + 16 > to)
                mask &= (1u << (to - p)) - 1;
            while (mask) {
                const size_t at = p + static_cast<size_t>(__builtin_ctz(mask));
                mask &= mask - 1;
                if (w.Matches(d, at))
                    starts.push_back(static_cast<uint32_t>(at));
            }
        }
    }
#endif
    // The starts the vector loops left (or every start, without SSE2) are tested one at a time
    // with the same three probes.
    for (; p < to; ++p)
        if ((w.k == 0 || (d[p + w.k] == w.anchor && d[p + w.lastAt] == w.last)) && w.Matches(d, p))
            starts.push_back(static_cast<uint32_t>(p));
}

// ------------------------------------------------------------------- filter

ParagraphFilter ParagraphFilter::FromSelection(std::string_view selection)
{
    ParagraphFilter f;
    // A selection's bytes are paragraph codes, optionally ended by '+' (keep these) or '-' (drop
    // these). An empty selection, one ending in byte 0xFF, or one holding only the marker gives a
    // filter not in use, which keeps every hit.
    if (selection.empty() || static_cast<unsigned char>(selection.back()) == 0xFF)
        return f;
    const char marker = selection.back();
    if (marker == '+' || marker == '-') {
        // For example, the codes 4 and 5 followed by '-' keep every paragraph except 4 and 5.
        f.exclude = marker == '-';
        selection.remove_suffix(1);
    }
    if (selection.empty())
        return f;
    for (char c : selection)
        f.codes.set(static_cast<unsigned char>(c));
    f.inUse = true;
    return f;
}

bool ParagraphFilter::Keeps(int code) const
{
    if (!inUse)
        return true;
    // A filter in use drops a code below 0 (a hit before any paragraph mark, or on a plain line
    // without a leading number), whether it includes or excludes.
    if (code < 0)
        return false;
    // A set bit XOR exclude: include mode keeps the listed codes, exclude mode keeps the unlisted
    // ones.
    return codes.test(static_cast<size_t>(code)) != exclude;
}

// Returns (position, paragraph code) for each paragraph start in `text`, in rising position order,
// which the binary search in ParagraphAt relies on.
std::vector<std::pair<uint32_t, int>> ParagraphMarks(std::string_view text, bool summarySections)
{
    std::vector<std::pair<uint32_t, int>> marks;
    const int size = static_cast<int>(text.size());
    int pos = 0;
    while (pos < size) {
        const unsigned char b = static_cast<unsigned char>(text[pos]);
        // Only bytes 16 to 31 open a control item; every other byte is stepped over one at a time.
        if (b >= 32 || b < 16) {
            ++pos;
            continue;
        }
        // The length is at least one, so a zero or negative length from ControlItemLength cannot
        // stall the walk.
        const int length = std::max(1, ControlItemLength(text, pos));
        if (!summarySections && b == 19) {
            // Without summary sections, code 19 marks a paragraph. The value read after it is
            // taken modulo 100 and then mapped by SummaryParagraphCode.
            marks.emplace_back(pos, SummaryParagraphCode(Peek12(text, pos + 1) % 100));
        } else if (summarySections && b == 18 && length == 3) {
            const int style = Peek12(text, pos + 1);
            if (style == 10 || style == 11) {
                // "4.", "4.2", "4.12", "10." at the heading's start.
                std::string key;
                int i = pos + length;
                // Up to two digits are read, then '.' and up to two more digits, but only when a
                // digit follows the dot. "4.2" gives the key "4.2", "4.12" gives "4.12", and "10.
                // x" gives "10".
                while (i < size && key.size() < 2 && text[i] >= '0' && text[i] <= '9')
                    key.push_back(text[i++]);
                if (!key.empty() && i + 1 < size && text[i] == '.' && text[i + 1] >= '0' &&
                    text[i + 1] <= '9') {
                    key.push_back('.');
                    ++i;
                    for (int d = 0; d < 2 && i < size && text[i] >= '0' && text[i] <= '9'; ++d)
                        key.push_back(text[i++]);
                }
                const uint8_t code = ParagraphKeyToCode(key);
                // A heading whose key has no code is not a mark; the key "0" is kept even though
                // its code is 0.
                if (code != 0 || key == "0")
                    marks.emplace_back(pos, code);
            }
        }
        pos += length;
    }
    return marks;
}

namespace {

// Returns the code of the last mark at or before pos, or `before` when pos precedes every mark.
// With marks at 10 and 50, pos 30 gives the code at 10 and pos 5 gives `before`.
int ParagraphAt(const std::vector<std::pair<uint32_t, int>>& marks, uint32_t pos, int before)
{
    auto it = std::upper_bound(marks.begin(), marks.end(), pos,
                               [](uint32_t p, const std::pair<uint32_t, int>& m) { return p < m.first; });
    return it == marks.begin() ? before : std::prev(it)->second;
}

bool EndsSampleLine(unsigned char c)
{
    // Codes 0 to 6, 10 to 15 and 18 to 24 end a sample line; the others are formatting, which
    // RichSample steps over.
    return c <= 6 || (c >= 10 && c <= 15) || (c >= 18 && c <= 24);
}

// The paragraph's prefix of a sample line.
std::string SamplePrefix(const Options& o, const TextSource& s, int code)
{
    // A hit outside any paragraph gets four blanks.
    if (code < 0)
        return "    ";
    if (s.summarySections)
        return ParagraphText(static_cast<uint8_t>(code)) + " ";
    // The code holds two decimal digits in its two nibbles: 0x45 gives 45 and 0x04 gives 4. A
    // result of 100 or more has no label.
    const int n = (code >> 4) * 10 + (code & 15);
    std::string label = n < 100 ? o.labels[static_cast<size_t>(n)] : std::string();
    // Without a label, the number is padded to two characters, so paragraph 4 reads " 4: ".
    if (label.empty())
        label = (n < 10 ? " " : "") + std::to_string(n);
    return label + ": ";
}

// A sample of a rich text: from the start of the word the hit lies in,
// formatting codes skipped, to a code that ends a line or the width.
std::string RichSample(std::string_view text, uint32_t hit, std::string prefix)
{
    // Steps back at most 40 bytes to the start of the word holding the hit; any byte up to the
    // blank, control bytes included, stops the walk.
    size_t start = hit;
    for (size_t back = 0; back < 40 && start > 0; ++back) {
        const unsigned char c = static_cast<unsigned char>(text[start - 1]);
        if (c <= 32)
            break;
        --start;
    }
    std::string line = std::move(prefix);
    size_t pos = start;
    // The width counts the prefix too.
    while (pos < text.size() && line.size() < kSampleWidth) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c >= 32) {
            line.push_back(static_cast<char>(c));
            ++pos;
            continue;
        }
        if (EndsSampleLine(c))
            return line;
        // Formatting items are skipped whole, by the length ControlItemLength gives, and at least
        // one byte at a time.
        pos += static_cast<size_t>(std::max(1, ControlItemLength(text, static_cast<int>(pos))));
    }
    // A line cut at the width with text left over loses its last partial word: it is cut at its
    // last blank, unless it has no blank or its only one is at position 0.
    if (line.size() >= kSampleWidth && pos < text.size()) {
        const size_t blank = line.rfind(' ');
        if (blank != std::string::npos && blank > 0)
            line.resize(blank);
    }
    return line;
}

// A sample of a plain text: the line around the hit.
std::string PlainSample(std::string_view data, uint32_t hit, size_t back, std::string prefix)
{
    size_t start = hit;
    bool lineStart = false;
    // Steps back at most `back` bytes and stops after a CR, LF or 0 byte. Reaching the start of
    // the bytes given also counts as a line start.
    while (start > 0 && hit - start < back) {
        const unsigned char c = static_cast<unsigned char>(data[start - 1]);
        if (c == 13 || c == 10 || c == 0) {
            lineStart = true;
            break;
        }
        --start;
    }
    if (start == 0)
        lineStart = true;
    // At a line start, the leading digits are skipped when a prefix stands in for them, but never
    // past the hit.
    if (lineStart && !prefix.empty())
        while (start < hit && data[start] >= '0' && data[start] <= '9')
            ++start;
    std::string line = std::move(prefix);
    for (size_t pos = start; pos < data.size() && line.size() < kSampleWidth; ++pos) {
        const unsigned char c = static_cast<unsigned char>(data[pos]);
        if (c == 13 || c == 0 || c == 10)
            break;
        // Other control bytes show as blanks.
        line.push_back(c < 32 ? ' ' : static_cast<char>(c));
    }
    return line;
}

// The paragraph of a plain line from its leading digits (the viewer's rule:
// "4" is 40, "45" is 45, 11 reads as 10); -1 without a number.
int PlainLineParagraph(const unsigned char* d, size_t size, size_t at)
{
    if (at >= size || d[at] < '0' || d[at] > '9')
        return -1;
    int c = (d[at] - '0') * 10;
    if (at + 1 < size && d[at + 1] >= '0' && d[at + 1] <= '9')
        c += d[at + 1] - '0';
    if (c == 11)
        c = 10;
    return SummaryParagraphCode(c);
}

// Equal to the largest `back` that PlainSample is given, so a sample of a hit at the start of the
// scan can reach back into the batch.
constexpr size_t kPlainBehind = 80; // the longest look back of a sample
// With these bytes after the scan range, a word starting just before scanTo can be matched whole
// and its sample can run on. A start at scanTo belongs to the next batch.
constexpr size_t kPlainAhead = 128; // a word and a sample's rest

} // namespace

// ------------------------------------------------------------------- engine

struct Engine::Batch {
    // The batch's number in file order; WorkerLoop merges results strictly in this order.
    uint64_t seq = 0;
    int64_t fileOffset = 0;         // of bytes[0]
    const uint8_t* bytes = nullptr; // the file's bytes from fileOffset on
    size_t size = 0;
    // Feeds the progress gauge in Merge.
    int64_t endPosition = 0; // file position reached after it
    // X6: records lying whole in the file.
    struct Record {
        int64_t offset; // of its head
        size_t dataAt;  // of its data in the file
        uint32_t dataLength;
        uint32_t textLength;
        // Six head bytes that name the record in the decoding error message.
        std::array<uint8_t, 6> kept;
        bool tooLarge; // packed longer than the text + 1000: skipped
    };
    std::vector<Record> records;
    bool damagedTail = false; // a head or data past the file's end follows
    // The text length of the broken head, shown in the message; it stays 0 when the head itself
    // does not fit.
    uint32_t damagedLength = 0;
    // Plain: starts [scanFrom, scanTo) of bytes; line marks inside them.
    size_t scanFrom = 0, scanTo = 0;
    // Line starts within the scan range, in rising order, each with the paragraph that its line
    // opens.
    std::vector<std::pair<uint32_t, int>> lineMarks;
    // The paragraph in force before the first line mark, carried over from the previous batch.
    int paragraphAtStart = -1;
};

// What a worker found in one batch, handed to Merge in seq order.
struct Engine::Result {
    uint64_t seq = 0;
    int64_t endPosition = 0;
    std::vector<Hit> hits;
    // Accepted hits per word, indexed by the word's place.
    std::array<int64_t, kMaxWords> counts{};
    // Every accepted occurrence, including several at one position or in one text.
    int64_t accepted = 0;
    std::vector<std::string> lastSamples;              // of the last accepted hits, oldest first
    std::vector<std::pair<int, std::string>> messages; // kind 0 "Small buf", 1 decoding
};

Engine::Engine(Options options) : options_(std::move(options))
{
    // An unknown letter falls back to the 'k' source. For a source that is not filterable, the
    // filter is reset to one not in use, which keeps every hit.
    source_ = FindTextSource(options_.letter);
    if (!source_)
        source_ = FindTextSource('k');
    if (!source_->filterable)
        options_.filter = ParagraphFilter{};
}

Engine::~Engine()
{
    // Cancel, then join, so that no thread touches the engine after it is destroyed.
    Cancel();
    Wait();
}

// Opens the file and starts the threads. Returns Open's nonzero result on failure, with no thread
// started; otherwise returns 0.
int Engine::Start()
{
    resolved_ = ResolvePath(options_.path);
    // The whole file through its mapping: the workers read the packed texts
    // where they lie, without a copy.
    if (int r = file_.Open(resolved_, true))
        return r;
    fileSize_ = file_.Size();
    bytes_ = reinterpret_cast<const uint8_t*>(file_.Mapped().data());
    if (bytes_ == nullptr && fileSize_ > 0) {
        // Not mapped: read whole instead.
        owned_.resize(static_cast<size_t>(fileSize_));
        size_t got = 0;
        file_.ReadAt(0, owned_.data(), owned_.size(), &got);
        owned_.resize(got);
        fileSize_ = static_cast<int64_t>(got);
        bytes_ = reinterpret_cast<const uint8_t*>(owned_.data());
    }
    const uint8_t* head = bytes_;
    const size_t got = static_cast<size_t>(std::min<int64_t>(fileSize_, 16));
    // A file starting with "X6" holds packed records; anything else, including a file shorter than
    // two bytes, is scanned as plain text.
    plain_ = !(got >= 2 && head[0] == 'X' && head[1] == '6');
    if (!plain_) {
        // The flags byte at offset 4 fixes the head and item sizes and, through bit 0x08, whether
        // the texts are compressed. Cutting starts after the file header.
        const uint8_t flags = got > 4 ? head[4] : 0;
        headSize_ = PackedHeadSize(flags);
        itemSize_ = PackedItemSize(flags);
        compressed_ = (flags & 0x08) != 0;
        cutAt_ = kPackedHeaderSize;
    }
    if (compressed_ && options_.words.count > 0) {
        // Texts none of whose words' bits are in them are not decoded at
        // all; one word without a probe and every text is.
        for (int w = 0; w < options_.words.count; ++w) {
            const std::string& word = options_.words.word[static_cast<size_t>(w)];
            // Each probe gets the word and the upper-case form of its first byte, since ScanWord
            // matches the first byte in either case.
            probes_.emplace_back(word, UpperTable[static_cast<unsigned char>(word[0])]);
            if (!probes_.back().Usable()) {
                probes_.clear();
                break;
            }
        }
    }
    int workers = options_.workers;
    // hardware_concurrency may report 0, so at least one worker is started.
    if (workers <= 0)
        workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // running_ counts the cutter as well; the thread that brings it to 0 marks the search finished
    // in ThreadDone.
    running_ = workers + 1;
    threads_.emplace_back([this] { CutterLoop(); });
    for (int i = 0; i < workers; ++i)
        threads_.emplace_back([this] { WorkerLoop(); });
    return 0;
}

void Engine::Cancel()
{
    {
        // Under the queue's lock: a worker that has just found the flag
        // clear is then already waiting when the notice comes.
        std::lock_guard lock(queueMutex_);
        cancel_ = true;
    }
    queueCv_.notify_all();
}

void Engine::Wait()
{
    for (std::thread& t : threads_)
        if (t.joinable())
            t.join();
    // The list is cleared, so a later Wait or the destructor joins nothing twice.
    threads_.clear();
}

Progress Engine::Snapshot() const
{
    // The copy is taken under mergeMutex_, so it never shows a half-merged result.
    std::lock_guard lock(mergeMutex_);
    return progress_;
}

void Engine::CutterLoop()
{
    // The batches are only records' places in the mapped file: the cutter
    // runs ahead as far as the file goes, and the page faults of the first
    // reading of each part of the file fall on it, not on the workers.
    while (!cancel_ && cutAt_ < fileSize_) {
        auto b = std::make_unique<Batch>();
        // Sequence numbers follow file order. Cutting stays on this one thread because cutAt_, and
        // for plain files plainParagraph_, carry over from batch to batch.
        b->seq = batchesMade_++;
        if (plain_)
            CutPlain(*b);
        else
            CutX6(*b);
        std::lock_guard lock(queueMutex_);
        queue_.push_back(std::move(b));
        // One worker is woken per batch.
        queueCv_.notify_one();
    }
    {
        std::lock_guard lock(queueMutex_);
        // Set under the lock and announced to all, so every waiting worker wakes, drains the queue
        // and then gets null.
        cutterDone_ = true;
    }
    queueCv_.notify_all();
    ThreadDone();
}

std::unique_ptr<Engine::Batch> Engine::NextBatch()
{
    std::unique_lock lock(queueMutex_);
    // Waits until a batch is ready, the search is cancelled, or the cutter is done. Taken slots
    // stay in queue_ as empty pointers while queueHead_ moves past them.
    queueCv_.wait(lock, [&] { return cancel_ || queueHead_ < queue_.size() || cutterDone_; });
    // Returns null on cancel, or once the cutter is done and every batch has been taken.
    if (cancel_ || queueHead_ >= queue_.size())
        return nullptr;
    return std::move(queue_[queueHead_++]);
}

// Takes whole records from cutAt_ while the batch is below batchBytes; the first is always taken,
// so a record larger than batchBytes gets a batch of its own. With batchBytes 1000 and records of
// 600 bytes, each batch holds two records, 1200 bytes.
void Engine::CutX6(Batch& b)
{
    const int64_t size = fileSize_;
    const int64_t offset = cutAt_;
    b.fileOffset = offset;
    b.bytes = bytes_ + offset;
    int64_t at = offset;
    bool stop = false;
    // Whole records up to the batch's size (one larger than it alone).
    while (at < size && (at == offset || at - offset < static_cast<int64_t>(options_.batchBytes))) {
        PackedRecordHead head;
        head.offset = at;
        // A head that does not fit, or one whose next record lies past the file's end, ends the
        // batch. Since cutAt_ is then set to the file size, it also ends all cutting; the records
        // before it are still scanned.
        if (at + headSize_ > size) {
            b.damagedTail = true;
            stop = true;
            break;
        }
        ParsePackedHead(bytes_ + at, headSize_, itemSize_, compressed_, head);
        if (head.nextOffset > size) {
            b.damagedTail = true;
            b.damagedLength = head.textLength;
            stop = true;
            break;
        }
        // dataOffset is kept as a file offset, so workers read at bytes_ + dataAt, not relative to
        // the batch.
        b.records.push_back({at, static_cast<size_t>(head.dataOffset), head.dataLength, head.textLength,
                             head.kept, compressed_ && head.dataLength > head.textLength + kPackedSlack});
        at = head.nextOffset;
    }
    b.size = static_cast<size_t>(at - offset);
    b.endPosition = stop ? size : at;
    cutAt_ = stop ? size : at;
}

void Engine::CutPlain(Batch& b)
{
    const int64_t size = fileSize_;
    // Chunks are at least 1024 bytes.
    const size_t chunk = std::max<size_t>(options_.batchBytes, 1024);
    const int64_t from = cutAt_;
    const int64_t to = std::min<int64_t>(size, from + static_cast<int64_t>(chunk));
    // Example: batchBytes 4096, cutAt_ 4096 and a 10000-byte file give the scan range [4096, 8192)
    // and the bytes [4016, 8320), so scanFrom is 80 and scanTo is 4176.
    const int64_t first = std::max<int64_t>(0, from - static_cast<int64_t>(kPlainBehind));
    const int64_t last = std::min<int64_t>(size, to + static_cast<int64_t>(kPlainAhead));
    b.fileOffset = first;
    b.bytes = bytes_ + first;
    b.size = static_cast<size_t>(last - first);
    b.scanFrom = static_cast<size_t>(from - first);
    b.scanTo = std::min(b.size, static_cast<size_t>(to - first));
    // The paragraph of the previous batch's last line start applies until this batch's first line
    // start.
    b.paragraphAtStart = plainParagraph_;
    const unsigned char* d = b.bytes;
    for (size_t i = b.scanFrom; i < b.scanTo; ++i) {
        // A line starts at the file's start or after any byte below 32. d[i - 1] stays inside the
        // batch, since scanFrom is at least 1 whenever the batch does not start the file.
        const bool lineStart = first + static_cast<int64_t>(i) == 0 || d[i - 1] < 32;
        if (lineStart) {
            // A line without a leading number sets the paragraph to -1.
            plainParagraph_ = PlainLineParagraph(d, b.size, i);
            b.lineMarks.emplace_back(static_cast<uint32_t>(i), plainParagraph_);
        }
    }
    b.endPosition = to;
    cutAt_ = to;
}

namespace {

// An accepted hit of one text: its position, word and paragraph code.
struct Accepted {
    uint32_t pos;
    int word;
    int code;
};

// Keeps the samples of the last accepted hits (at most kSampleRows - 1).
template <class MakeSample>
void NoteSamples(std::vector<std::string>& lastSamples, const std::vector<Accepted>& accepted,
                 std::string_view text, MakeSample makeSample)
{
    // Only the last kSampleRows - 1 entries of `accepted` get a sample, in the order of `accepted`
    // (in ScanPlain that is word by word, then by position). lastSamples is trimmed to that many.
    const size_t keep = kSampleRows - 1;
    const size_t from = accepted.size() > keep ? accepted.size() - keep : 0;
    for (size_t i = from; i < accepted.size(); ++i)
        lastSamples.push_back(makeSample(text, accepted[i]));
    if (lastSamples.size() > keep)
        lastSamples.erase(lastSamples.begin(), lastSamples.end() - static_cast<ptrdiff_t>(keep));
}

} // namespace

// A worker's buffers, kept from batch to batch.
struct Engine::Scratch {
    // The program's table decoder, shared by reference.
    const HuffTableDecoder& decoder = ProgramHuffTableDecoder();
    // Output of the group's jobs, each at its outAt. The bytes start uninitialised, and the buffer
    // only grows.
    std::unique_ptr<uint8_t[]> decoded;
    size_t decodedSize = 0;
    // The records of the group decoded last: from `groupFirst`, each with its
    // job (-1: not decoded).
    size_t groupFirst = 0;
    std::vector<HuffTableDecoder::Job> jobs;
    std::vector<int> jobOf;
    std::vector<size_t> outAt; // of each job in `decoded`
    // ScanWord's output for one word, cleared before each word.
    std::vector<uint32_t> starts;
    // Paragraph marks of the current text, made only when a hit needs its paragraph.
    std::vector<std::pair<uint32_t, int>> marks;
    std::vector<Accepted> accepted;
    // The last accepted hits (at most kSampleRows - 1) of the group decoded
    // last, whose samples are made before the group's texts are overwritten:
    // a sample for every hit would cost more than the scan on common words.
    struct PendingSample {
        size_t record;
        Accepted hit;
    };
    std::vector<PendingSample> samples;
};

namespace {

// Decoded bytes of a group of records: the group is decoded at once and then
// scanned while it is still in the cache.
constexpr size_t kGroupBytes = 256 * 1024;

} // namespace

void Engine::WorkerLoop()
{
    Scratch scratch;
    // Each worker keeps its own Scratch. A result is filed by seq, and whichever worker completes
    // the next awaited batch merges every result that is now contiguous. Merging in file order is
    // what Merge's hit joining, text count and sample ring rely on.
    while (std::unique_ptr<Batch> batch = NextBatch()) {
        auto result = std::make_unique<Result>();
        result->seq = batch->seq;
        result->endPosition = batch->endPosition;
        if (!plain_)
            ScanRecords(*batch, *result, scratch);
        else
            ScanPlain(*batch, *result, scratch);
        // The batch is released before merging. On cancel the result is discarded and the worker
        // leaves.
        batch.reset();
        if (cancel_)
            break;
        std::lock_guard lock(mergeMutex_);
        pending_[result->seq] = std::move(result);
        for (auto it = pending_.find(nextMerge_); it != pending_.end() && !cancel_;
             it = pending_.find(nextMerge_)) {
            Merge(*it->second);
            pending_.erase(it);
            ++nextMerge_;
        }
    }
    ThreadDone();
}

bool Engine::MayHoldAWord(const uint8_t* packed, uint32_t length) const
{
    // With no probes (texts not compressed, or a word without a usable probe), every text may hold
    // a word.
    if (probes_.empty())
        return true;
    for (const PackedWordProbe& p : probes_)
        if (p.MayHold(packed, length))
            return true;
    return false;
}

// Decodes records from `first` on until kGroupBytes of output room is reserved (at least one
// record is taken), and returns the index after the last record taken.
size_t Engine::DecodeGroup(const Batch& batch, size_t first, Scratch& s)
{
    s.groupFirst = first;
    s.jobs.clear();
    s.jobOf.clear();
    s.outAt.clear();
    size_t bytes = 0;
    size_t end = first;
    for (; end < batch.records.size() && (end == first || bytes < kGroupBytes); ++end) {
        const Batch::Record& rec = batch.records[end];
        // Records that are too large, or whose packed bytes no word's probe may be in, get no job;
        // ScanRecords skips them.
        if (rec.tooLarge || !MayHoldAWord(bytes_ + rec.dataAt, rec.dataLength)) {
            s.jobOf.push_back(-1);
            continue;
        }
        // start = textLength + kPackedSlack - dataLength is non-negative, because too-large
        // records are left out. Each job then reserves start + dataLength + 8 = textLength +
        // kPackedSlack + 8 bytes.
        const int start = static_cast<int>(rec.textLength + kPackedSlack - rec.dataLength);
        s.jobOf.push_back(static_cast<int>(s.jobs.size()));
        s.jobs.push_back({bytes_ + rec.dataAt, static_cast<int>(rec.dataLength),
                          static_cast<int>(rec.dataLength), start, nullptr, 0});
        s.outAt.push_back(bytes);
        bytes += static_cast<size_t>(start) + rec.dataLength + 8;
    }
    if (bytes > s.decodedSize) {
        // Grown, never cleared: the decoder writes what it hands back.
        s.decodedSize = std::max(bytes, s.decodedSize * 2);
        s.decoded = std::make_unique_for_overwrite<uint8_t[]>(s.decodedSize);
    }
    for (size_t j = 0; j < s.jobs.size(); ++j)
        s.jobs[j].out = s.decoded.get() + s.outAt[j];
    // All jobs of the group are decoded in one call.
    s.decoder.DecodeAll(s.jobs.data(), s.jobs.size());
    return end;
}

// Uncompressed texts are read where they lie in the file. Compressed ones come from their job's
// output, which holds only for records of the last decoded group that got a job.
std::string_view Engine::TextOf(const Batch& batch, size_t i, const Scratch& s) const
{
    const Batch::Record& rec = batch.records[i];
    if (!compressed_)
        return std::string_view(reinterpret_cast<const char*>(bytes_ + rec.dataAt), rec.textLength);
    const HuffTableDecoder::Job& job = s.jobs[static_cast<size_t>(s.jobOf[i - s.groupFirst])];
    return std::string_view(reinterpret_cast<const char*>(job.out), static_cast<size_t>(job.count));
}

std::string_view Engine::RecordText(const Batch& batch, size_t i, Result& result, Scratch& s)
{
    const Batch::Record& rec = batch.records[i];
    const std::string_view text = TextOf(batch, i, s);
    // A decoded text should be textLength + 2 bytes. Any other length is reported as kind 1, which
    // Merge shows once per search, but the text is still scanned.
    if (compressed_ && text.size() != static_cast<size_t>(rec.textLength) + 2) {
        // The record is named by its six kept head bytes in Base64Url, with trailing '_' removed.
        std::string name = Base64UrlEncode(
            std::string_view(reinterpret_cast<const char*>(rec.kept.data()), rec.kept.size()));
        while (!name.empty() && name.back() == '_')
            name.pop_back();
        result.messages.emplace_back(1, "Internal error: " + name + " " + std::to_string(text.size()) + "#" +
                                            std::to_string(rec.textLength + 2));
    }
    return text;
}

void Engine::FlushSamples(const Batch& batch, Result& result, Scratch& s)
{
    // Turns the pending hits into sample lines while their group is still decoded; ScanRecords
    // calls this before each DecodeGroup and at its end. The paragraph prefix is added only when a
    // filter is in use.
    const bool prefix = options_.filter.inUse;
    for (const Scratch::PendingSample& p : s.samples)
        result.lastSamples.push_back(
            RichSample(TextOf(batch, p.record, s), p.hit.pos,
                       prefix ? SamplePrefix(options_, *source_, p.hit.code) : std::string()));
    s.samples.clear();
    const size_t keep = kSampleRows - 1;
    if (result.lastSamples.size() > keep)
        result.lastSamples.erase(result.lastSamples.begin(),
                                 result.lastSamples.end() - static_cast<ptrdiff_t>(keep));
}

// Each record with an accepted hit gives one Hit at its head offset, with one bit per word found.
// counts and accepted tally every accepted occurrence.
void Engine::ScanRecords(const Batch& batch, Result& result, Scratch& s)
{
    const TextSource& src = *source_;
    const SearchWords& words = options_.words;
    const ParagraphFilter& filter = options_.filter;
    size_t groupEnd = 0;
    for (size_t i = 0; i < batch.records.size(); ++i) {
        const Batch::Record& rec = batch.records[i];
        if (cancel_)
            break;
        // At a group boundary, the samples of the old group come first, since decoding overwrites
        // its texts.
        if (compressed_ && i == groupEnd) {
            FlushSamples(batch, result, s);
            groupEnd = DecodeGroup(batch, i, s);
        }
        if (rec.tooLarge) {
            // One message per too-large record; Merge shows only the first.
            result.messages.emplace_back(0, "Internal error: Small buf - " + std::to_string(rec.textLength));
            continue;
        }
        if (compressed_ && s.jobOf[i - s.groupFirst] < 0)
            continue; // holds none of the words
        const std::string_view text = RecordText(batch, i, result, s);
        s.accepted.clear();
        bool marksMade = false;
        uint8_t bits = 0;
        for (int w = 0; w < words.count; ++w) {
            s.starts.clear();
            // Every word is scanned over the whole text. A hit's paragraph is looked up only with
            // a filter in use, and the marks are made once per text, at its first hit.
            ScanWord(text, 0, text.size(), words.word[static_cast<size_t>(w)], s.starts);
            for (uint32_t p : s.starts) {
                int code = -1;
                if (filter.inUse) {
                    if (!marksMade) {
                        s.marks = ParagraphMarks(text, src.summarySections);
                        marksMade = true;
                    }
                    code = ParagraphAt(s.marks, p, -1);
                    if (!filter.Keeps(code))
                        continue;
                }
                s.accepted.push_back({p, w, code});
                ++result.counts[static_cast<size_t>(w)];
                // Bit w stands for word w, so with words 0 and 2 found, bits is 5.
                bits = static_cast<uint8_t>(bits | (1u << w));
            }
        }
        if (s.accepted.empty())
            continue;
        result.accepted += static_cast<int64_t>(s.accepted.size());
        result.hits.push_back({rec.offset, bits});
        const size_t keep = kSampleRows - 1;
        // Only the last kSampleRows - 1 accepted hits of the batch keep a pending sample; older
        // ones are dropped as later texts add theirs.
        for (size_t j = s.accepted.size() > keep ? s.accepted.size() - keep : 0; j < s.accepted.size(); ++j)
            s.samples.push_back({i, s.accepted[j]});
        if (s.samples.size() > keep)
            s.samples.erase(s.samples.begin(), s.samples.end() - static_cast<ptrdiff_t>(keep));
    }
    FlushSamples(batch, result, s);
    // A broken record at the batch's end is reported once, after the scan.
    if (batch.damagedTail)
        result.messages.emplace_back(0, "Internal error: Small buf - " + std::to_string(batch.damagedLength));
}

// Scans starts only in [scanFrom, scanTo), but words and samples may use the bytes around that
// range.
void Engine::ScanPlain(const Batch& batch, Result& result, Scratch& s)
{
    const TextSource& src = *source_;
    const SearchWords& words = options_.words;
    const ParagraphFilter& filter = options_.filter;
    const std::string_view text(reinterpret_cast<const char*>(batch.bytes), batch.size);
    // Targets 2 and 3 look back 40 bytes for a sample; the others look back 80.
    const size_t back = src.target == 2 || src.target == 3 ? 40 : 80;
    s.accepted.clear();
    for (int w = 0; w < words.count; ++w) {
        s.starts.clear();
        ScanWord(text, batch.scanFrom, batch.scanTo, words.word[static_cast<size_t>(w)], s.starts);
        for (uint32_t p : s.starts) {
            // Hits before the batch's first line mark take the paragraph carried over from the
            // previous batch.
            const int code = ParagraphAt(batch.lineMarks, p, batch.paragraphAtStart);
            // Sources that are not filterable keep every hit.
            if (src.filterable && !filter.Keeps(code))
                continue;
            s.accepted.push_back({p, w, code});
            ++result.counts[static_cast<size_t>(w)];
        }
    }
    // accepted counts occurrences before hits at one position are joined.
    result.accepted = static_cast<int64_t>(s.accepted.size());
    std::vector<Hit> hits;
    hits.reserve(s.accepted.size());
    for (const Accepted& a : s.accepted)
        hits.push_back({batch.fileOffset + a.pos, static_cast<uint8_t>(1u << a.word)});
    // Hits arrive word by word. A stable sort by position puts them in file order, and hits of
    // several words at one position become one Hit with their bits combined.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit& a, const Hit& b) { return a.position < b.position; });
    for (const Hit& h : hits) {
        if (!result.hits.empty() && result.hits.back().position == h.position)
            result.hits.back().words |= h.words;
        else
            result.hits.push_back(h);
    }
    NoteSamples(result.lastSamples, s.accepted, text, [&](std::string_view t, const Accepted& a) {
        return PlainSample(t, a.pos, back,
                           src.filterable ? SamplePrefix(options_, src, a.code) : std::string());
    });
}

void Engine::ThreadDone()
{
    // fetch_sub returns the count before it: 1 means this is the last of the cutter and workers to
    // finish.
    if (running_.fetch_sub(1) != 1)
        return;
    std::lock_guard lock(mergeMutex_);
    progress_.finished = true;
    progress_.cancelled = cancel_;
    // A cancelled search keeps the gauge where Merge left it.
    if (!cancel_)
        progress_.gauge = 100;
}

// Runs under mergeMutex_ and in batch order, so hits_ stays in file order and lastPosition_
// carries over across batches.
void Engine::Merge(Result& r)
{
    for (const auto& [kind, text] : r.messages) {
        // Each kind of message is shown at most once per search.
        bool& shown = kind == 0 ? shownSmallBuf_ : shownDecode_;
        if (!shown)
            progress_.messages.push_back(text);
        shown = true;
    }
    for (const Hit& h : r.hits) {
        // texts counts changes of position: consecutive hits at one offset (one record) count
        // once.
        if (h.position != lastPosition_)
            ++progress_.texts;
        lastPosition_ = h.position;
        // A hit at the position of the last stored hit adds its word bits. Past kMaxHits, new
        // positions are dropped and tooManyHits is set, while the counts keep growing.
        if (!hits_.empty() && hits_.back().position == h.position)
            hits_.back().words |= h.words;
        else if (hits_.size() < kMaxHits)
            hits_.push_back(h);
        else
            progress_.tooManyHits = true;
    }
    for (int w = 0; w < kMaxWords; ++w)
        progress_.counts[static_cast<size_t>(w)] += r.counts[static_cast<size_t>(w)];
    const int64_t before = progress_.hitCount;
    progress_.hitCount += r.accepted;
    const int64_t k = static_cast<int64_t>(r.lastSamples.size());
    // samples is a ring of kSampleRows slots: the sample of the i-th accepted hit overall goes to
    // slot i % kSampleRows, and this result's k samples belong to its last k hits. With hitCount
    // 10 before, 3 accepted and 3 samples, slots 10, 11 and 12 modulo kSampleRows are filled.
    for (int64_t i = 0; i < k; ++i)
        progress_.samples[static_cast<size_t>((before + r.accepted - k + i) % kSampleRows)] =
            r.lastSamples[static_cast<size_t>(i)];
    if (r.accepted > 0)
        progress_.samples[static_cast<size_t>(progress_.hitCount % kSampleRows)].clear();
    // Percent of the file covered up to this batch's end.
    progress_.gauge = fileSize_ > 0 ? static_cast<int>(r.endPosition * 100 / fileSize_) : 100;
}

// ------------------------------------------------------------------ records

uint32_t ResultEntry(int32_t record, uint8_t words)
{
    // Packs the low 19 bits of the record number (bits 0 to 18) with five word bits (bits 19 to
    // 23). Record 0x12345 with words 5 gives 0x292345.
    return (static_cast<uint32_t>(record) & 0xFFFF) | ((static_cast<uint32_t>(record >> 16) & 7) << 16) |
           (static_cast<uint32_t>(words & 0x1F) << 19);
}

int32_t ResultRecord(uint32_t entry)
{
    // The inverse of ResultEntry for the record: bits 0 to 18.
    return static_cast<int32_t>((entry & 0xFFFF) | (((entry >> 16) & 7) << 16));
}

uint8_t ResultWords(uint32_t entry)
{
    return static_cast<uint8_t>((entry >> 19) & 0x1F);
}

namespace {

// The text offset of the index entry at a position.
bool EntryKey(TDbTable& t, int32_t pos, uint32_t& key)
{
    std::string k;
    IndexEntryKey(t.sez, k, pos);
    // Fails when the data store reports an error or the key is shorter than four bytes. The key's
    // first four bytes, little-endian, hold the offset.
    if (DbStatus != 0 || k.size() < 4)
        return false;
    key = DecodeLE32(k.data());
    return true;
}

int Score(TDbTable& t, int32_t pos, int32_t& record, const std::function<bool(int32_t)>& userMarked)
{
    std::string buf;
    ReadByOrder(t, pos, buf);
    // The record number that ReadByOrder left in t.recNo.
    record = t.recNo;
    // The score is 1, or 2 when the state byte is 'R'; plus 2 when the reimbursement kind byte is
    // above '0'; plus 4 when userMarked accepts the record. State 'R', kind '1' and no mark give
    // 4.
    int score = FieldByte(buf, kDrugState) == 'R' ? 2 : 1;
    if (static_cast<unsigned char>(FieldByte(buf, kDrugReimbursementKind)) > '0')
        score += 2;
    if (userMarked && userMarked(record))
        score += 4;
    return score;
}

} // namespace

// Turns hit positions, in order, into ResultEntry values of table records through the table's
// index keyed by text offset. An empty index gives an empty result.
MapResult MapHitsToRecords(TDbTable& table, const TextSource& source, const std::vector<Hit>& hits,
                           bool plain, const std::function<bool(int32_t)>& userMarked)
{
    MapResult out;
    const int32_t leaves = table.LeafCount();
    if (leaves <= 0)
        return out;
    int32_t previous = -1;
    for (const Hit& hit : hits) {
        const uint32_t wanted = static_cast<uint32_t>(hit.position);
        std::string key(4, '\0');
        // Compressed: the first entry not below the offset; plain: the first
        // above the position, whose predecessor holds it.
        EncodeLE32(key.data(), plain ? wanted + 1 : wanted);
        int32_t rec = 0;
        SeekKey(table.sez, rec, key);
        // A data-store error ends the mapping, and the entries found so far are returned.
        if (DbStatus > 0)
            break;
        int32_t pos = table.sez.curPos;
        uint32_t k = 0;
        if (!EntryKey(table, pos, k))
            continue;
        int32_t last; // the last entry of the text's group
        if (plain) {
            // If the entry found lies above the hit, the one before it holds the hit. A hit before
            // the index's first entry finds none and is skipped.
            if (k > wanted) {
                if (pos == 0)
                    continue;
                --pos;
                if (!EntryKey(table, pos, k))
                    continue;
            }
            last = pos;
        } else {
            // A compressed hit is a record head's offset, which must match a key exactly. The run
            // of equal keys after it gives `last`.
            if (k != wanted)
                continue;
            last = pos;
            uint32_t next = 0;
            while (last + 1 < leaves && EntryKey(table, last + 1, next) && next == k)
                ++last;
        }
        if (k == 0xFFFFFFFFu) // "no text" is never a text's offset
            continue;
        // Of the entries sharing the text, walking back from the last one,
        // the first with the highest score.
        int32_t chosen = 0;
        // Drug sources walk back over the entries that share the text and keep the best score; the
        // strict > makes the entry nearest `last` win a tie. Other sources take the record of
        // `last`.
        if (source.drugs) {
            int best = -1;
            for (int32_t p = last; p >= 0; --p) {
                uint32_t pk = 0;
                if (p != last && (!EntryKey(table, p, pk) || pk != k))
                    break;
                int32_t r = 0;
                const int s = Score(table, p, r, userMarked);
                if (s > best) {
                    best = s;
                    chosen = r;
                }
            }
        } else {
            IndexEntryRecNo(table.sez, chosen, last);
        }
        // Record numbers of 0 or below are skipped.
        if (chosen <= 0)
            continue;
        // A hit on the same record as the previous entry only adds its word bits. A new record
        // past kMaxRecords ends the mapping with tooMany set.
        if (chosen != previous) {
            if (out.entries.size() >= kMaxRecords) {
                out.tooMany = true;
                break;
            }
            out.entries.push_back(ResultEntry(chosen, 0));
            previous = chosen;
        }
        out.entries.back() |= ResultEntry(0, hit.words);
    }
    return out;
}

} // namespace text_search

namespace text_search {

// Builds labels for paragraphs 0 to 99. Where zkr1 has a character other than a blank or digit at
// n, the label is that character followed by zkr2's character at n (a blank past zkr2's end).
// Other paragraphs keep an empty label.
std::array<std::string, 100> ParagraphLabels(std::string_view zkr1, std::string_view zkr2)
{
    std::array<std::string, 100> labels;
    for (size_t n = 0; n < labels.size() && n < zkr1.size(); ++n) {
        const char a = zkr1[n];
        if (a == ' ' || (a >= '0' && a <= '9'))
            continue;
        labels[n] = std::string(1, a) + (n < zkr2.size() ? zkr2[n] : ' ');
    }
    return labels;
}

bool OpenTextIndex(TDbTable& table, std::string_view folder, const TextSource& source)
{
    OpenTableIn(table, folder, TFileId(source.table), TFileId(source.index), source.recordLength);
    // Opens the source's table and index files in `folder` with its record length. Returns true
    // only when the data store reports no error and both files are open.
    return DbStatus == 0 && table.dat.IsOpen() && table.sez.IsOpen();
}

} // namespace text_search
