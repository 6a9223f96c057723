/*
 * Converts paragraph codes to and from the keys and texts of the data set's title sections. Each
 * code is one byte, with the paragraph number in the high nibble and the subparagraph in the low
 * nibble. A selection of codes can be written out as display text or as the shorter of two code
 * lists marked '+' or '-'. LoadParagraphLists builds one code list per kind and installs
 * ParagraphAbbreviation as the label lookup; ParagraphList and EncodeParagraphSet read those lists
 * later. The lists and the lookup are shared state guarded by one mutex, and each is replaced
 * whole under it.
 */
#include "datastore/paragraph_codes.h"

#include <array>
#include <mutex>

#include "datastore/text_table.h"
#include "platform/ascii.h"

namespace {

bool IsSummaryKind(char kind)
{
    return kind == 'S' || kind == 'I';
}

std::string Decimal(int v)
{
    return std::to_string(v);
}

// Two decimal digits, already checked.
int TwoDigitNumber(std::string_view digits)
{
    return 10 * (digits[0] - '0') + (digits[1] - '0');
}

// Guards both LabelLookup and Lists; readers copy what they need under it and work on the copy.
std::mutex& ParagraphMutex()
{
    static std::mutex m;
    return m;
}

std::function<std::string(int)>& LabelLookup()
{
    static std::function<std::string(int)> f;
    return f;
}

// The lists of "S", "K", "B", "E", "R", "k", "b", "r".
constexpr std::string_view kListKinds = "SKBERkbr";
// Indexed like kListKinds; every list is empty until LoadParagraphLists runs.
std::array<std::string, 8>& Lists()
{
    static std::array<std::string, 8> lists;
    return lists;
}

// A list stops growing at this many codes, and later title entries are dropped.
constexpr size_t kMaxListCodes = 79;

} // namespace

// A zero subparagraph is left out, so 0x23 gives "2.3" and 0x20 gives "2".
std::string ParagraphText(uint8_t code)
{
    std::string s = Decimal(code >> 4);
    if ((code & 15) != 0)
        s += "." + Decimal(code & 15);
    return s;
}

// The code ParagraphSetText treats as coming just before this one. Within a paragraph it is the
// previous subparagraph; otherwise it is the previous paragraph's bare code (0x30 gives 0x20),
// except that paragraphs 5, 6 and 7 map to the fixed codes 0x49, 0x53 and 0x66.
uint8_t PrevParagraph(uint8_t code)
{
    if ((code & 15) != 0)
        return static_cast<uint8_t>(code - 1);
    switch (code >> 4) {
    case 5: return 0x49;
    case 6: return 0x53;
    case 7: return 0x66;
    default: return static_cast<uint8_t>(code - 16);
    }
}

void SetParagraphLabelLookup(std::function<std::string(int n)> lookup)
{
    std::lock_guard lock(ParagraphMutex());
    LabelLookup() = std::move(lookup);
}

std::string ParagraphSetText(std::string_view selection, char kind)
{
    if (selection.empty())
        return {};
    // The last byte is a marker, not a code, and only '-' adds the leading text.
    const char marker = selection.back();
    const std::string_view codes = selection.substr(0, selection.size() - 1);
    std::string out = marker == '-' ? LookupText(UiTexts, "Text", "bez") : std::string();
    if (IsSummaryKind(kind)) {
        size_t i = 0;
        bool firstItem = true;
        while (i < codes.size()) {
            size_t j = i;
            // Extends the run while the next code's PrevParagraph is the current one:
            // 0x21,0x22,0x23,0x40 gives "2.1-2.3,4", since PrevParagraph(0x40) is 0x30.
            while (j + 1 < codes.size() &&
                   PrevParagraph(static_cast<uint8_t>(codes[j + 1])) == static_cast<uint8_t>(codes[j]))
                ++j;
            if (!firstItem)
                out += ",";
            firstItem = false;
            out += ParagraphText(static_cast<uint8_t>(codes[i]));
            if (j > i)
                out += "-" + ParagraphText(static_cast<uint8_t>(codes[j]));
            i = j + 1;
        }
        return out;
    }
    // Copied under the lock and called after the lock is released; an empty lookup makes every
    // item a plain number.
    std::function<std::string(int)> label;
    {
        std::lock_guard lock(ParagraphMutex());
        label = LabelLookup();
    }
    for (size_t i = 0; i < codes.size(); ++i) {
        const int c = static_cast<unsigned char>(codes[i]);
        // Reads the two nibbles as decimal digits, 10*high + low: 0x23 (35) gives 23 and 0x1A
        // gives 20.
        const int n = c - (c / 16) * 6;
        std::string item = label ? label(n) : std::string();
        if (i > 0)
            out += ",";
        out += item.empty() ? Decimal(n) : item;
    }
    return out;
}

// Summary kinds have a fixed set of group codes, while other kinds count every code above 190 as
// one.
bool IsParagraphGroup(uint8_t code, char kind)
{
    if (IsSummaryKind(kind)) {
        switch (code) {
        case 0x00:
        case 0x0F:
        case 0x40:
        case 0x4F:
        case 0x50:
        case 0x5F:
        case 0x60:
        case 0x6F: return true;
        default: return false;
        }
    }
    return code > 190;
}

// 15 past the group code for summary kinds and 16 for others (0x40 gives 0x4F or 0x50);
// EncodeParagraphSet looks for the same offset.
uint8_t ParagraphGroupEnd(uint8_t code, char kind)
{
    return static_cast<uint8_t>(code + 15 + (IsSummaryKind(kind) ? 0 : 1));
}

// Returns 0 for any key it rejects, which is also the code of key "0". For example, "3" gives
// 0x30, "12" gives 0xC0, "3_4" gives 0x34, "12_3" gives 0xC3 and "3.12" gives 0x3C.
uint8_t ParagraphKeyToCode(std::string_view key)
{
    switch (key.size()) {
    case 1: return IsAsciiDigit(key[0]) ? static_cast<uint8_t>(16 * (key[0] - '0')) : 0;
    case 2: {
        if (!IsAsciiDigit(key[0]) || !IsAsciiDigit(key[1]))
            return 0;
        const int p = TwoDigitNumber(key);
        return p >= 10 && p <= 15 ? static_cast<uint8_t>(16 * p) : 0;
    }
    case 3:
        if (!IsAsciiDigit(key[0]) || IsAsciiDigit(key[1]) || !IsAsciiDigit(key[2]))
            return 0;
        return static_cast<uint8_t>(16 * (key[0] - '0') + (key[2] - '0'));
    case 4:
        if (IsAsciiDigit(key[1])) {
            // "<d><d>_<d>": a two-digit paragraph 10-15 and a subparagraph.
            if (!IsAsciiDigit(key[0]) || IsAsciiDigit(key[2]) || !IsAsciiDigit(key[3]))
                return 0;
            const int p = TwoDigitNumber(key.substr(0, 2));
            if (p > 15)
                return 0;
            return static_cast<uint8_t>(16 * p + (key[3] - '0'));
        }
        // "<d>.1<d>": subparagraphs 10-15.
        if (!IsAsciiDigit(key[0]) || key[2] != '1' || key[3] < '0' || key[3] > '5')
            return 0;
        return static_cast<uint8_t>(16 * (key[0] - '0') + 10 + (key[3] - '0'));
    default: return 0;
    }
}

std::vector<std::pair<std::string, std::string>> ParagraphTitleEntries(char kind)
{
    const std::string_view section = IsSummaryKind(kind) ? "Ospc" : "Odst";
    const TextTablePtr texts = DataTexts.Get();
    std::vector<std::pair<std::string, std::string>> entries;
    // The paragraph keys follow the section's heading; whatever the section
    // holds before it is not a paragraph.
    std::string key = "Nadpis", value;
    while (NextTextEntry(texts, section, key, value) != 0)
        entries.emplace_back(key, value);
    return entries;
}

// Reads a two-character key as a number, with a space counting as digit 0: " 7" gives 7 and "12"
// gives 12, while anything else gives -1.
int OdstParagraphNumber(std::string_view key)
{
    if (key.size() != 2)
        return -1;
    auto digit = [](char c) { return c == ' ' ? 0 : IsAsciiDigit(c) ? c - '0' : -1; };
    const int x = digit(key[0]), y = digit(key[1]);
    return x < 0 || y < 0 ? -1 : 10 * x + y;
}

bool ParagraphAvailable(std::string_view mask, int n)
{
    return n >= 0 && static_cast<size_t>(n) < mask.size() && mask[static_cast<size_t>(n)] == '+';
}

// Pairs the n-th characters of the UI texts Zkr1 and Zkr2. The result is empty when either text is
// too short or Zkr1 has a space or digit there, and ParagraphSetText then prints the number
// instead.
std::string ParagraphAbbreviation(int n)
{
    if (n < 0)
        return {};
    std::string first, second;
    GetTextEntry(UiTexts, "Prohlizec", "Zkr1", first);
    GetTextEntry(UiTexts, "Prohlizec", "Zkr2", second);
    const size_t i = static_cast<size_t>(n);
    if (i >= first.size() || i >= second.size() || first[i] == ' ' || IsAsciiDigit(first[i]))
        return {};
    return {first[i], second[i]};
}

// One-character keys always enter as group codes; two-character keys enter only when the mask
// "Vyb" + kind has '+' at their number; every other key is skipped.
std::string ParagraphListOfKind(char kind)
{
    std::string mask;
    GetTextEntry(UiTexts, "Prohlizec", std::string("Vyb") + kind, mask);
    std::string codes;
    for (const auto& [key, value] : ParagraphTitleEntries(kind)) {
        if (codes.size() >= kMaxListCodes)
            break;
        if (key.size() == 1) {
            codes.push_back(static_cast<char>(OdstGroupCode(key[0])));
        } else if (const int n = OdstParagraphNumber(key); ParagraphAvailable(mask, n)) {
            codes.push_back(static_cast<char>(OdstParagraphCode(n)));
        }
    }
    return codes;
}

std::string ProductSummaryParagraphList()
{
    std::string codes;
    for (const auto& [key, value] : ParagraphTitleEntries('S')) {
        if (codes.size() >= kMaxListCodes)
            break;
        // Every key enters, and one that does not parse enters as code 0.
        codes.push_back(static_cast<char>(ParagraphKeyToCode(key)));
    }
    return codes;
}

// The lists are built without the lock and swapped in under it. Installing ParagraphAbbreviation
// replaces any lookup set earlier through SetParagraphLabelLookup.
void LoadParagraphLists()
{
    std::array<std::string, 8> lists;
    for (size_t i = 0; i < kListKinds.size(); ++i)
        lists[i] = kListKinds[i] == 'S' ? ProductSummaryParagraphList() : ParagraphListOfKind(kListKinds[i]);
    std::lock_guard lock(ParagraphMutex());
    Lists() = std::move(lists);
    LabelLookup() = ParagraphAbbreviation;
}

// 'I' shares the 'S' list, and a kind not in kListKinds gets the 'K' list.
std::string ParagraphList(char kind)
{
    if (kind == 'I')
        kind = 'S';
    size_t i = kListKinds.find(kind);
    if (i == std::string_view::npos)
        i = kListKinds.find('K');
    std::lock_guard lock(ParagraphMutex());
    return Lists()[i];
}

std::string EncodeParagraphSet(std::string_view codes, char kind)
{
    return EncodeParagraphSet(codes, kind, ParagraphList(kind));
}

// Walks list in order and sorts its codes into P and M, then returns whichever is shorter: M
// followed by '-', or P followed by '+' (P wins a tie). When both are empty the bare "+" becomes
// an empty string.
std::string EncodeParagraphSet(std::string_view codes, char kind, std::string_view list)
{
    // A trailing 0xFF byte makes the whole selection count as empty.
    if (!codes.empty() && static_cast<unsigned char>(codes.back()) == 0xFF)
        codes = {};
    const bool summary = IsSummaryKind(kind);
    auto inG = [&codes](int c) { return codes.find(static_cast<char>(c & 0xFF)) != std::string_view::npos; };
    std::string P, M;
    int st = 1;
    bool first = true;
    for (char ch : list) {
        const uint8_t c = static_cast<uint8_t>(ch);
        // first holds from the list's start, or from a group's start code, until a group code
        // whose end code or own code is in codes. While first holds, each code goes to M when it
        // is in codes and to P otherwise.
        const bool start = summary ? (c & 15) == 0 : c > 190;
        const bool head = IsParagraphGroup(c, summary ? 'S' : 'K');
        bool next = start || first;
        if (head) {
            // If the end code is in codes, the following codes all go to P; if only the group code
            // itself is, they all go to M.
            if (inG(c + (summary ? 15 : 16))) {
                st = 1;
                next = false;
            } else if (inG(c)) {
                st = 0;
                next = false;
            }
        } else if (start || first) {
            (inG(c) ? M : P).push_back(ch);
        } else {
            (st == 1 ? P : M).push_back(ch);
        }
        first = next;
    }
    std::string result = M.size() < P.size() ? M + "-" : P + "+";
    return result.size() == 1 ? std::string() : result;
}
