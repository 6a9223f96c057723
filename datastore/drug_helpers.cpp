/*
 * Turns fields of fixed-width drug records into display text and resolves record codes to names.
 * The formatters work only on character positions, with CharAt reading past the end as a blank.
 * The ISV and country look-ups binary-search in-memory caches, while the others open tables on
 * per-thread handles and check DbStatus after each call. LoadCodeTables builds a fresh const
 * CodeCaches and publishes it by swapping a shared pointer under a mutex. Readers copy that
 * pointer through Snapshot, so a reload never changes a snapshot in use. FormatRecordLine writes a
 * list row field by field, in layout order.
 */
#include "datastore/drug_helpers.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "datastore/db_table.h"
#include "datastore/drug_row.h"
#include "datastore/table_layouts.h"
#include "datastore/text_table.h"
#include "datastore/user_files.h"
#include "platform/ascii.h"
#include "platform/coding.h"

// ------------------------------------------------------------- formatters

namespace {

bool IsBlank(std::string_view s)
{
    // True for an empty view too, since all_of over no characters holds.
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

char CharAt(std::string_view s, size_t i)
{
    // Positions past the end read as a blank, so short fields behave like blank-padded ones.
    return i < s.size() ? s[i] : ' ';
}

std::string WithoutBlanks(std::string_view s)
{
    std::string out;
    for (char c : s)
        if (c != ' ')
            out.push_back(c);
    return out;
}

std::string FormatAmount(std::string_view field, size_t integerChars)
{
    // The integer part keeps only its non-blank characters. Trace with "     1234" and 7: the
    // first seven characters "     12" become "12", then "." and the characters at 7 and 8 are
    // appended, giving "12.34".
    std::string out = WithoutBlanks(field.substr(0, std::min(field.size(), integerChars)));
    // A blank integer part gives "", even when the decimal characters are not blank.
    if (out.empty())
        return out;
    out.push_back('.');
    out.push_back(CharAt(field, integerChars));
    out.push_back(CharAt(field, integerChars + 1));
    return out;
}

} // namespace

std::string FormatCode7(std::string_view field)
{
    return FormatAmount(field, 7);
}

std::string FormatCode8(std::string_view field)
{
    return FormatAmount(field, 8);
}

std::string FormatCodeField17(std::string_view field)
{
    // c takes 1-based positions, matching the c1..c11 naming of the field.
    auto c = [&](int i) { return CharAt(field, static_cast<size_t>(i - 1)); };
    // A blank first character means no number: 17 blanks, so the row column keeps its width.
    if (c(1) == ' ')
        return std::string(17, ' ');
    std::string out;
    if (c(1) == '=' || c(1) == '>') {
        // National form: c8c9 "/" c4-c7 "/" c2c3. For "=87123456A", this gives "56/1234/87", then
        // "-A", a blank for the missing c11, and three blanks, 17 characters in all.
        out = {c(8), c(9), '/', c(4), c(5), c(6), c(7), '/', c(2), c(3)};
        // A letter suffix shows as "-" + c10, a second one as "/" + c11.
        out.push_back(c(10) != ' ' ? '-' : ' ');
        out.push_back(c(10));
        out.push_back(c(11) != ' ' ? '/' : ' ');
        out.push_back(c(11));
        out.append(3, ' ');
        return out;
    }
    // EU/c1/c2c3/c4-c7/c8-c10: a "/" before c4 when c3 is there, and one
    // before c8 when c7 is there.  The product number drops the blank an
    // old three-digit number stands behind (and the blanks of a number not
    // typed whole).
    out = "EU/";
    out.push_back(c(1));
    out.push_back('/');
    out.push_back(c(2));
    out.push_back(c(3));
    if (c(3) != ' ')
        out.push_back('/');
    for (int i = 4; i <= 7; ++i)
        if (c(i) != ' ')
            out.push_back(c(i));
    if (c(7) != ' ')
        out.push_back('/');
    // Copies from c8 to at least c11; CharAt pads missing positions with blanks, and the resize
    // below cuts or pads the result to 17.
    for (int i = 8; i <= static_cast<int>(std::max<size_t>(field.size(), 11)); ++i)
        out.push_back(c(i));
    out.resize(17, ' ');
    return out;
}

bool EuProductNumberIsOld(std::string_view text)
{
    // Fewer than four characters cannot hold c1, the year and a product digit.
    if (text.size() < 4)
        return false;
    const bool number = IsAsciiDigit(text[1]) && IsAsciiDigit(text[2]);
    // A non-digit year becomes -1, which the final test treats as old, the same as a year below
    // 16.
    const int year = number ? (text[1] - '0') * 10 + (text[2] - '0') : -1;
    // Year 15 is split by the first product digit: "1151" is new and "1150" is old.
    if (year == 15)
        return text[3] != '1';
    // Examples: year 97 is old, and year 20 is new.
    return year < 16 || year > 90;
}

std::string WithEuProductBlank(std::string text)
{
    // "197049001" is old with a non-blank c4, so it becomes "197 049001". A text that already has
    // the blank is left as it is.
    if (text.size() >= 4 && text[3] != ' ' && EuProductNumberIsOld(text))
        text.insert(3, 1, ' ');
    return text;
}

std::string FormatImportSuffix(std::string_view field, char firstOfRegistration)
{
    // A blank import field keeps the 10-character width of the suffix.
    if (IsBlank(field))
        return std::string(10, ' ');
    std::string out = "/P";
    // The letter depends only on the registration number's first character. For field "12345" with
    // '1', the result is "/PD/123/45".
    out.push_back(firstOfRegistration == '1' || firstOfRegistration == '2' ? 'D' : 'I');
    out.push_back('/');
    for (size_t i = 0; i < 3; ++i)
        out.push_back(CharAt(field, i));
    out.push_back('/');
    out.push_back(CharAt(field, 3));
    out.push_back(CharAt(field, 4));
    return out;
}

std::string FormatTwoCodes(std::string_view registration, std::string_view import)
{
    // Every blank is removed from both parts, so "EU/1/97/049/001  " joined with "/PI/123/45"
    // becomes "EU/1/97/049/001/PI/123/45".
    std::string out =
        WithoutBlanks(FormatCodeField17(registration) + FormatImportSuffix(import, CharAt(registration, 0)));
    if (out.size() > 31)
        out.resize(31);
    return out;
}

// ------------------------------------------------------------ code tables

thread_local TDbTable MainTable;
thread_local TDbTable CodeTable;
thread_local TDbTable AtcTable;

bool ReadCodeRecord(const TableLayout& layout, const char* index, int32_t recNo, std::string& record)
{
    // Record numbers start at 1, so zero and negative numbers are refused before any table is
    // touched.
    if (recNo <= 0)
        return false;
    // Cleared first so that the status tested next comes from this open alone.
    DbStatus = 0;
    OpenTable(CodeTable, TFileId(layout.id), TFileId(index), static_cast<uint16_t>(layout.Length()));
    if (DbStatus != 0)
        return false;
    // The result is only as good as DbStatus after the read, which the caller gets as the return
    // value.
    ReadRecord(CodeTable.dat, recNo, record);
    return DbStatus == 0;
}

namespace {

// Immutable once published: LoadCodeTables fills a new instance, and readers only ever see it
// through a const shared pointer.
struct CodeCaches {
    std::string currency;
    std::string viewerAbbrev1, viewerAbbrev2; // at most 100 characters
    // Holds six blanks until a load, so FlagLetters can index positions 0-5 before LoadCodeTables.
    std::string flagLetters = std::string(6, ' ');
    char categoryMark = ' ';
    // Kept sorted by key, which FindCached's binary search needs.
    std::vector<std::string> isv;     // isv records in key order
    std::vector<std::string> country; // country records in key order
    int languageIndex = 0;
};

std::mutex cacheMutex;
// Starts as an empty set, so the accessors return blanks or empty values before the first load.
std::shared_ptr<const CodeCaches> caches = std::make_shared<CodeCaches>();

std::shared_ptr<const CodeCaches> Snapshot()
{
    std::lock_guard<std::mutex> lock(cacheMutex);
    // The copied pointer keeps this set alive even if LoadCodeTables or FreeCodeTables replaces it
    // meanwhile.
    return caches;
}

std::string NotFoundText(std::string_view code, std::string_view table)
{
    // Example: code "X1", the UI text and table "ISV" give "X1" + text + "\"ISV\"".
    return std::string(code) + LookupText(UiTexts, "Chyby", "NotFndIn") + "\"" + std::string(table) + "\"";
}

// The field `name` of the record `key` finds in a code table on CodeTable;
// the not-found text of `code` when the table or the key is missing.
std::string LookupName(const TableLayout& table, const char* sez, FieldPos name, std::string_view key,
                       std::string_view code, std::string_view tableName)
{
    // The shared per-thread CodeTable is reopened on each call, so a caller cannot rely on a table
    // it had open on it before.
    OpenTable(CodeTable, TFileId(table.id), TFileId(sez), static_cast<uint16_t>(table.Length()));
    if (DbStatus != 0)
        return NotFoundText(code, tableName);
    std::string rec;
    FindRecord(CodeTable, key, rec);
    if (DbStatus != 0)
        return NotFoundText(code, tableName);
    return std::string(FieldBytes(rec, name));
}

// Every record of the open table in key order; false with DbStatus set.
bool ReadAllInOrder(TDbTable& t, std::vector<std::string>& out)
{
    out.clear();
    // Records are read by leaf position 0..count-1, which is key order; a negative count reads
    // nothing.
    const int32_t count = t.LeafCount();
    out.reserve(static_cast<size_t>(std::max(count, 0)));
    std::string rec;
    for (int32_t pos = 0; pos < count; ++pos) {
        ReadByOrder(t, pos, rec);
        if (DbStatus != 0) {
            // Any failed read drops the records already collected, so a cache is all or nothing.
            out.clear();
            return false;
        }
        out.push_back(rec);
    }
    return true;
}

int LoadCache(const TableLayout& table, const char* sez, std::vector<std::string>& out)
{
    // A local handle, not a thread-local one, so loading never disturbs the calling thread's open
    // tables.
    TDbTable t;
    OpenTable(t, TFileId(table.id), TFileId(sez), static_cast<uint16_t>(table.Length()));
    int status = DbStatus;
    // Reading stops at the first failure. The close below runs in every case, including a caught
    // bad_alloc.
    try {
        if (status == 0 && !ReadAllInOrder(t, out))
            status = DbStatus;
    } catch (const std::bad_alloc&) {
        // A table too large for memory: the cache stays empty, as for a
        // damaged one.
        status = DbStatus = -20010;
    }
    // Called with empty ids and length 0 once the records are read or have failed, whatever the
    // status.
    OpenTable(t, TFileId(), TFileId(), 0);
    // Covers an open failure too, so `out` never holds records from an earlier load when a status
    // is reported.
    if (status != 0)
        out.clear();
    return status;
}

// Binary search over cached records by their first `width` bytes.
const std::string* FindCached(const std::vector<std::string>& entries, std::string_view code, size_t width)
{
    // The code is cut or blank-padded to the key width: "A1" with width 3 searches for "A1 ".
    std::string key(code.substr(0, std::min(code.size(), width)));
    key.resize(width, ' ');
    auto less = [width](const std::string& entry, const std::string& k) {
        // Only the first `width` bytes take part, so the rest of the record does not affect the
        // ordering.
        return entry.compare(0, width, k) < 0;
    };
    auto it = std::lower_bound(entries.begin(), entries.end(), key, less);
    // lower_bound gives the first entry not below the key, and only an exact prefix match counts
    // as found.
    if (it == entries.end() || it->compare(0, width, key) != 0)
        return nullptr;
    return &*it;
}

bool BlankLed(std::string_view code)
{
    return code.empty() || code[0] == ' ';
}

} // namespace

CodeTablesResult LoadCodeTables(DataSetCode dataSet, int languageIndex)
{
    // Everything is built outside the lock, so readers never see a half-loaded set.
    auto next = std::make_shared<CodeCaches>();
    next->languageIndex = languageIndex;
    // Example: a data text "Kč" gives " Kč", and anything beyond five characters is cut.
    next->currency = " " + LookupText(DataTexts, "Hlav", "czk");
    if (next->currency.size() > 5)
        next->currency.resize(5);
    next->viewerAbbrev1 = LookupText(UiTexts, "Prohlizec", "Zkr1").substr(0, 100);
    next->viewerAbbrev2 = LookupText(UiTexts, "Prohlizec", "Zkr2").substr(0, 100);
    // Padded or cut to six characters, because FlagLetters of a record writes positions 0-5.
    next->flagLetters = LookupText(UiTexts, "Hlasky", "CLSPO");
    next->flagLetters.resize(6, ' ');
    const std::string v9 = LookupText(UiTexts, "VybLek", "v9");
    // Keeps the low four bits of the first byte: '1' (0x31) gives 1, and an empty text gives 0.
    next->categoryMark = static_cast<char>(v9.empty() ? 0 : static_cast<uint8_t>(v9[0]) & 0x0F);

    CodeTablesResult result;
    // The English index (1) reads the "a" variants of the tables, and every other index reads the
    // Czech ones.
    if (languageIndex == 1)
        result.isvStatus = LoadCache(kIsvaLayout, "isvkoda", next->isv);
    else
        result.isvStatus = LoadCache(kIsvLayout, "isvkod", next->isv);

    // Goods and devices have their own country tables whatever the language. Only the drug data
    // set follows the language.
    if (dataSet == DataSetCode::Goods)
        result.countryStatus = LoadCache(kPfazemvLayout, "pfazemko", next->country);
    else if (dataSet == DataSetCode::Devices)
        result.countryStatus = LoadCache(kPztzemvLayout, "pztzemko", next->country);
    else if (languageIndex == 1)
        result.countryStatus = LoadCache(kZemvaLayout, "zemvkoda", next->country);
    else
        result.countryStatus = LoadCache(kZemvLayout, "zemvkod", next->country);

    // The swap is the only write. Snapshots taken before it keep the previous set alive until they
    // are dropped.
    std::lock_guard<std::mutex> lock(cacheMutex);
    caches = std::move(next);
    return result;
}

void FreeCodeTables()
{
    std::lock_guard<std::mutex> lock(cacheMutex);
    // Replaces the set with an empty one instead of a null pointer, so the accessors keep working.
    caches = std::make_shared<CodeCaches>();
}

std::string ViewerAbbrev1()
{
    // Returns a copy, which stays valid whatever later loads do.
    return Snapshot()->viewerAbbrev1;
}

std::string ViewerAbbrev2()
{
    return Snapshot()->viewerAbbrev2;
}

std::string FlagLetters()
{
    return Snapshot()->flagLetters;
}

char CategoryMark()
{
    return Snapshot()->categoryMark;
}

std::string CurrencyText()
{
    return Snapshot()->currency;
}

int IsvCacheCount()
{
    return static_cast<int>(Snapshot()->isv.size());
}

int CountryCacheCount()
{
    return static_cast<int>(Snapshot()->country.size());
}

std::string LookupIsv(std::string_view code)
{
    // Blank-led codes give "" instead of the not-found text.
    if (BlankLed(code))
        return {};
    // One snapshot serves both the search and the read of the name, so the entry pointer stays
    // valid.
    const auto snap = Snapshot();
    if (const std::string* e = FindCached(snap->isv, code, kIndicationGroupCode.length))
        return std::string(FieldBytes(*e, kIndicationGroupName));
    return NotFoundText(code, "ISV");
}

std::string LookupCountry(std::string_view code)
{
    if (BlankLed(code))
        return {};
    const auto snap = Snapshot();
    if (const std::string* e = FindCached(snap->country, code, kCountryCode.length))
        return std::string(FieldBytes(*e, kCountryName));
    return NotFoundText(code, "ZemV");
}

std::string LookupAtc(std::string_view code, std::string_view context)
{
    if (BlankLed(code))
        return {};
    constexpr size_t kWidth = kAtcCode.length;
    std::string key(code.substr(0, std::min(code.size(), kWidth)));
    key.resize(kWidth, ' ');
    // A digit in the context's second character selects the table of the current language. The
    // open replaces whatever this thread had on AtcTable.
    if (context.size() >= 2 && context[1] >= '0' && context[1] <= '9') {
        if (Snapshot()->languageIndex == 1)
            OpenTable(AtcTable, TFileId("atca"), TFileId("atckoda"), kAtcLayout.Length());
        else
            OpenTable(AtcTable, TFileId("atc"), TFileId("atckod"), kAtcLayout.Length());
        if (DbStatus != 0)
            return NotFoundText(code, "ATC");
    } else {
        // The code index this thread has open on the ATC table, when it is
        // one: a name index would compare the code with names.
        const std::string id = FileIdToStr(AtcTable.sez.id);
        // Without a code index, nothing is searched and the result is "", not the not-found text.
        if (!AtcTable.sez.IsOpen() || (id != "atckod" && id != "atckoda"))
            return {};
    }
    std::string rec;
    FindRecord(AtcTable, key, rec);
    if (DbStatus != 0)
        return NotFoundText(code, "ATC");
    // The name and its continuation are joined without trimming, so the result keeps the full
    // width of both fields.
    return std::string(FieldBytes(rec, kAtcName)) + std::string(FieldBytes(rec, kAtcNameRest));
}

std::string LookupHolder(std::string_view code)
{
    if (BlankLed(code))
        return {};
    std::string key(code);
    // The key is padded to at least three characters and cut to at most six: "AB" becomes "AB ",
    // and a longer code keeps only its first six.
    if (key.size() < 3)
        key.resize(3, ' ');
    if (key.size() > 6)
        key.resize(6);
    return LookupName(kDrzvLayout, "drzvkod", kRegHolderName, key, code, "DRZV");
}

// ------------------------------------------------------- record helpers

namespace {

char At(std::string_view rec, const FieldPos& f)
{
    // Beyond the record's end this reads a blank, like a blank field.
    return CharAt(rec, static_cast<size_t>(f.Offset()));
}

std::string Trimmed(std::string_view rec, const FieldPos& f)
{
    return std::string(TrimRightBlanks(FieldBytes(rec, f)));
}

} // namespace

std::string FormatDrugLine(std::string_view rec)
{
    // Only the code keeps its trailing blanks, so it stays at a fixed width at the start of the
    // line.
    return std::string(FieldBytes(rec, kDrugCode)) + " " + Trimmed(rec, kDrugName) + " " +
           Trimmed(rec, kDrugStrength) + " " + Trimmed(rec, kDrugForm) + " " + Trimmed(rec, kDrugPackage);
}

std::string FormatDrugDetails(std::string_view rec, int width)
{
    std::string out;
    // Example: strength "10MG", a blank form and package "30" give "10MG 30"; blank parts add no
    // separator.
    for (const FieldPos* f : {&kDrugStrength, &kDrugForm, &kDrugPackage}) {
        const std::string part = Trimmed(rec, *f);
        if (part.empty())
            continue;
        if (!out.empty())
            out += ' ';
        out += part;
    }
    if (width > 0)
        out.resize(static_cast<size_t>(width), ' '); // the column never widens
    return out;
}

bool IsSigned(int64_t record)
{
    // A fresh sign-list snapshot is taken on every call; for many rows, the four-argument
    // RecordExcluded takes one list for all.
    return SignListHas(*SignListSnapshot(), record);
}

bool DrugStateCancelled(char state)
{
    return state == '-' || state == 'N' || state == 'Y' || state == '\\';
}

bool RecordExcluded(std::string_view rec, int64_t record, uint16_t flags)
{
    // Without 0x200 the sign list is never read, so no snapshot is taken and an empty state is
    // passed in.
    if (!(flags & 0x200))
        return RecordExcluded(rec, record, flags, SignListState{});
    return RecordExcluded(rec, record, flags, *SignListSnapshot());
}

bool RecordExcluded(std::string_view rec, int64_t record, uint16_t flags, const SignListState& list)
{
    // The first set flag that matches returns true. Setting 0x008 and 0x004 together therefore
    // excludes every record, and so does setting 0x002 and 0x001 together.
    const bool ins93 = FieldBytes(rec, kDrugIndicationGroup) == "93";
    const bool code9 = At(rec, kDrugCode) == '9';
    const char state = At(rec, kDrugState);
    const char category = At(rec, kDrugCategory);
    const char kind = At(rec, kDrugReimbursementKind);
    if ((flags & 0x008) && ins93)
        return true;
    if ((flags & 0x004) && !ins93)
        return true;
    if ((flags & 0x002) && code9)
        return true;
    if ((flags & 0x001) && !code9)
        return true;
    if ((flags & 0x010) && state != 'R')
        return true;
    if ((flags & 0x020) && category != '1' && category != '2')
        return true;
    if ((flags & 0x040) && (kind == ' ' || kind == '6' || kind == '8'))
        return true;
    if ((flags & 0x080) && DrugStateCancelled(state))
        return true;
    if ((flags & 0x100) && At(rec, kDrugOnePack) == ' ')
        return true;
    // An inactive list excludes nothing, even with 0x200 set.
    return (flags & 0x200) && list.active && !SignListHas(list, record);
}

std::string LookupCodeTexts(std::string_view code)
{
    OpenTable(CodeTable, TFileId("kle"), TFileId("klekod"), kKleLayout.Length());
    if (DbStatus != 0)
        return {};
    // The key is cut to the width of the drug field of a "kle" record. The walk below then
    // compares each record's field with this key.
    const std::string key(code.substr(0, std::min<size_t>(code.size(), kEanDrug.length)));
    std::string rec, out;
    FindRecord(CodeTable, key, rec);
    // The length is checked before each record, so the text can end somewhat past 242 characters.
    while (DbStatus == 0 && FieldBytes(rec, kEanDrug) == key && out.size() < 242) {
        // The kind byte is compared unsigned, so bytes above 0x7F also count as above '6'.
        if (static_cast<uint8_t>(At(rec, kEanKind)) > '6') {
            out += ' ';
            out += FieldBytes(rec, kEanCode);
        }
        // The walk goes forward from the position FindRecord left and stops at the last leaf.
        const int32_t next = CodeTable.Position() + 1;
        if (next >= CodeTable.LeafCount())
            break;
        ReadByOrder(CodeTable, next, rec);
    }
    // Each code was added with a leading blank, so only the first one is dropped.
    return out.empty() ? out : out.substr(1);
}

std::string LookupGoodsMaker(std::string_view code)
{
    // A blank fourth character ends the look-up early with "", without the not-found text.
    if (BlankLed(code) || CharAt(code, 3) == ' ')
        return {};
    return LookupName(kPfavyrvLayout, "pfavyrko", kGoodsMakerName, code, code, "PFAVYRV");
}

std::string LookupCopText(std::string_view code)
{
    std::string key(TrimBlanks(code));
    // Example: "A" becomes "A__", while longer codes keep their trimmed length.
    if (key.size() < 3)
        key.resize(3, '_');
    std::string text = LookupText(DataTexts, "Dop", key);
    if (text.size() > 80)
        text.resize(80);
    return text;
}

DopingCode DopingWordingKey(std::string_view field)
{
    // The field is cut or blank-padded to exactly three characters before any test.
    std::string code(field.substr(0, 3));
    code.resize(3, ' ');
    if (code[0] == ' ')
        return {};
    // Any lower-case first letter shows as "OOO" and uses the key "OOO".
    if (code[0] >= 'a' && code[0] <= 'z')
        code = "OOO";
    DopingCode out{code, code};
    // Only the key changes: "M" shows as "M  " and looks up "M _".
    if (out.key[2] == ' ')
        out.key[2] = '_';
    return out;
}

// ------------------------------------------------------------ the list row

namespace {

// A text put into a column of fixed width: cut or blank-padded, so that no
// later column shifts.
void PutColumn(std::string& out, std::string_view text, size_t width)
{
    // Example with width 5: "ABCDEFG" becomes "ABCDE", and "AB" becomes "AB   ". The column width
    // never changes.
    const size_t n = std::min(text.size(), width);
    out.append(text.data(), n);
    out.append(width - n, ' ');
}

int32_t ValueAt(std::string_view rec, const FieldPos& f)
{
    // A record too short for the field reads as -1, the same as the value that marks a missing
    // text.
    if (rec.size() < static_cast<size_t>(f.End()))
        return -1;
    return static_cast<int32_t>(DecodeLE32(rec.data() + f.Offset()));
}

std::string EanColumn(uint8_t count)
{
    // Example: 0 gives three blanks, 1 gives "...", 5 gives "..5", 12 gives ".12" and 200 gives
    // "200".
    if (count == 0)
        return "   ";
    if (count == 1)
        return "...";
    const std::string digits = std::to_string(count);
    if (digits.size() >= 3)
        return digits.substr(0, 3);
    return std::string(3 - digits.size(), '.') + digits;
}

} // namespace

namespace {

// Writes field `f` of the drug row: `text` cut or blank-padded to its length.
// The fields are written in their order, each where the layout places it.
void PutRowField(std::string& out, FieldPos f, std::string_view text)
{
    // Each field must start exactly where the previous one ended. A skipped, reordered or extra
    // field trips this assertion.
    assert(out.size() == static_cast<size_t>(f.Offset()));
    PutColumn(out, text, static_cast<size_t>(f.length));
}

void PutRowField(std::string& out, FieldPos f, char c)
{
    PutRowField(out, f, std::string_view(&c, 1));
}

// The restriction letters of a reimbursed drug ("IPV" with the missing ones
// blank), or the text for none.
std::string RestrictionLetters(uint8_t bits)
{
    // When none of the low four bits is set, the text for "no restriction" is shown instead of
    // letters.
    if ((bits & 0x0F) == 0)
        return LookupText(DataTexts, "UhrL", "ok");
    std::string uh = LookupText(DataTexts, "UhrL", "Zkr");
    // A missing text, or one marked '!', falls back to "IPV".
    if (uh.empty() || uh[0] == '!')
        uh = "IPV";
    uh.resize(3, ' ');
    // Bit 1 controls position 0, bit 4 position 1 and bit 2 position 2. With "IPV", bits 0x05 give
    // "IP ", and bit 8 alone gives three blanks.
    if (!(bits & 1))
        uh[0] = ' ';
    if (!(bits & 4))
        uh[1] = ' ';
    if (!(bits & 2))
        uh[2] = ' ';
    return uh;
}

// The flag letters: a letter for each text the record has at hand, the last
// one the user's mark.
std::string FlagLetters(std::string_view rec, int64_t recordNumber, const std::string& letters)
{
    std::string cla = letters;
    cla.resize(6, ' ');
    // Each of the first four letters stays only when its offset field holds a value other than -1.
    if (ValueAt(rec, kDrugSummaryOffset) == -1)
        cla[0] = ' ';
    if (ValueAt(rec, kDrugAltSummaryOffset) == -1)
        cla[1] = ' ';
    if (ValueAt(rec, kDrugLeafletOffset) == -1)
        cla[2] = ' ';
    if (ValueAt(rec, kDrugSpcOffset) == -1)
        cla[3] = ' ';
    if (!(static_cast<uint8_t>(At(rec, kDrugWebFlags)) & 1))
        cla[4] = ' ';
    // In the first mode the last position is 'M' when bit recordNumber-1 of the marks is set.
    // Record numbers of zero or below never get the 'M'.
    if (MaximFeatureOn())
        cla[5] = recordNumber > 0 && BitTest(*MaximMarksSnapshot(), recordNumber - 1) ? 'M' : ' ';
    else if (!(NoteMarksOn() && NotesEnabled() && NoteMarksHas(*NoteMarksSnapshot(), recordNumber)))
        cla[5] = ' ';
    return cla;
}

// The registration type's text; a text marked "!" shows as "! " and the letter.
std::string RegistrationTypeText(char tr)
{
    std::string text = LookupText(DataTexts, "ReZ", std::string(1, tr));
    // Example: a text "!..." for letter 'X' shows as "! X".
    if (!text.empty() && text[0] == '!')
        text = std::string("! ") + tr;
    return text;
}

// The daily dose with its unit, and the second daily dose with its decimal
// point where the record marks one; both blank for a cancelled drug.
void PutDailyDoses(std::string& out, std::string_view rec, bool cancelled)
{
    // A cancelled drug still gets both columns, as blanks, so the following fields keep their
    // offsets.
    if (cancelled) {
        PutRowField(out, kDrugRowDailyDose, "");
        PutRowField(out, kDrugRowSecondDailyDose, "");
        return;
    }
    PutRowField(out, kDrugRowDailyDose,
                std::string(FieldBytes(rec, kDrugDailyDose)) + ' ' +
                    std::string(FieldBytes(rec, kDrugDailyDoseUnit)));
    // Five characters, then '.' when the byte just past the field is not blank (else a blank),
    // then three more characters from offset five: nine characters in all.
    std::string second = GetField(rec, kDrugSecondDailyDose.start, 5);
    second += At(rec, FieldPos{kDrugSecondDailyDose.End(), 1, 0}) != ' ' ? '.' : ' ';
    second += GetField(rec, kDrugSecondDailyDose.start + 5, 3);
    PutRowField(out, kDrugRowSecondDailyDose, second);
}

} // namespace

void FormatRecordLine(std::string& rec, int64_t recordNumber, bool keepSecondVp, std::string& out,
                      bool replaceCancelled, bool compact)
{
    out.clear();
    // Shorter records leave `out` empty, which the header treats as not a drug row.
    if (rec.size() < static_cast<size_t>(kKlLayout.Length()))
        return; // not a drug record
    out.reserve(static_cast<size_t>(kDrugRowLayout.Length()));
    const char state = At(rec, kDrugState);
    const bool cancelled = DrugStateCancelled(state);
    const char kind = At(rec, kDrugReimbursementKind);
    // This "no reimbursement" set (' ', '/', '6') is used for the state column and the restriction
    // letters.
    const bool noReimb = kind == ' ' || kind == '/' || kind == '6';

    const char status = At(rec, kDrugOutage);
    // A cancelled drug takes precedence; a non-blank outage byte from '!' to '`' shows as '@', and
    // anything else writes '\0'.
    PutRowField(out, kDrugRowStatus, cancelled ? '\x10' : (status >= '!' && status <= '`') ? '@' : '\0');

    if (cancelled && replaceCancelled) {
        PutRowField(out, kDrugRowCode, LookupText(UiTexts, "VybLek", "zru"));
    } else {
        PutRowField(out, kDrugRowCode, FieldBytes(rec, kDrugCode));
        // A record on the sign list has the first byte of its code column lowered by 32.
        if (IsSigned(recordNumber))
            out[static_cast<size_t>(kDrugRowCode.Offset())] =
                static_cast<char>(out[static_cast<size_t>(kDrugRowCode.Offset())] - 32); // the signed mark
    }
    PutRowField(out, kDrugRowName, FieldBytes(rec, kDrugName));
    if (compact) {
        PutRowField(out, kDrugRowDetails, FormatDrugDetails(rec, kDrugRowDetails.length));
    } else {
        PutRowField(out, kDrugRowStrength, FieldBytes(rec, kDrugStrength));
        PutRowField(out, kDrugRowForm, FieldBytes(rec, kDrugForm));
        PutRowField(out, kDrugRowPackage, FieldBytes(rec, kDrugPackage));
    }
    PutRowField(out, kDrugRowPackageType, FieldBytes(rec, kDrugPackageType));
    PutRowField(out, kDrugRowHolder, FieldBytes(rec, kDrugHolder));
    PutRowField(out, kDrugRowHolderCountry, FieldBytes(rec, kDrugHolderCountry));
    PutRowField(out, kDrugRowState,
                (!noReimb && state >= 'A' && state <= 'Z') ? static_cast<char>(state - 'A' + 1) : state);
    // One snapshot serves both the category mark and the flag letters, so a concurrent reload
    // cannot mix two sets in one row.
    const auto snap = Snapshot();
    const char category = At(rec, kDrugCategory);
    PutRowField(out, kDrugRowCategory, (category == '1' || category == '2') ? snap->categoryMark : ' ');
    PutRowField(out, kDrugRowIndicationGroup, FieldBytes(rec, kDrugIndicationGroup));
    PutRowField(out, kDrugRowAtc, FieldBytes(rec, kDrugAtc));
    PutRowField(
        out, kDrugRowRegistration,
        FormatTwoCodes(FieldBytes(rec, kDrugRegistrationNumber), FieldBytes(rec, kDrugParallelImport)));

    PutRowField(out, kDrugRowRegistrationType, RegistrationTypeText(At(rec, kDrugRegistrationType)));

    const std::string_view ex = FieldBytes(rec, kDrugShelfLife);
    // A blank-led shelf life is rearranged: " 123" shows as "12 3".
    if (ex[0] == ' ')
        PutRowField(out, kDrugRowShelfLife, std::string{ex[1], ex[2], ' ', ex[3]});
    else
        PutRowField(out, kDrugRowShelfLife, ex);
    PutRowField(out, kDrugRowDependence, FieldBytes(rec, kDrugDependence));
    PutRowField(out, kDrugRowDoping, FieldBytes(rec, kDrugDoping));
    PutRowField(out, kDrugRowRegulation, FieldBytes(rec, kDrugGovernmentRegulation));

    // The record itself is changed here, which is why it is taken by non-const reference; the key
    // below then never holds blanks.
    for (int i = 0; i < 2; ++i)
        if (rec[static_cast<size_t>(kDrugDispensing.Offset() + i)] == ' ')
            rec[static_cast<size_t>(kDrugDispensing.Offset() + i)] = '_';
    std::string vpKey(FieldBytes(rec, kDrugDispensing));
    // Example: "AB" becomes the key "A_" unless the second letter is kept.
    if (!keepSecondVp)
        vpKey[1] = '_';
    PutRowField(out, kDrugRowDispensing, LookupText(DataTexts, "VydZ", vpKey));

    PutDailyDoses(out, rec, cancelled);
    PutRowField(out, kDrugRowEanCount, EanColumn(static_cast<uint8_t>(At(rec, kDrugEanCount))));
    PutRowField(out, kDrugRowBraille, FieldBytes(rec, kDrugBraille));
    // A drug without reimbursement gets a blank column, not the "no restriction" text.
    PutRowField(out, kDrugRowRestrictions,
                noReimb ? std::string()
                        : RestrictionLetters(static_cast<uint8_t>(At(rec, kDrugRestrictions))));
    PutRowField(out, kDrugRowFlags, FlagLetters(rec, recordNumber, snap->flagLetters));
}
