/*
 * Lists the drugs that have a price record and whose reimbursement kind the user chose, in name,
 * ATC-group or reference-group order, together with a reference-group list and an ATC chooser that
 * open such a drug list for the selected group. The kind of every drug record and the record at
 * each index position are cached in one static DrugKinds, keyed by table identity, so choosing
 * other kinds only rescans memory. Each ReimbursementList turns those caches into a bit set of
 * index positions (hits_); Fetch walks the set bits forward or backward, then reads the drug and
 * its price record. Prepare fills the kinds before the window shows, and returns false when the
 * chooser gives nothing.
 */
#include "lists/codes/reimbursement_lists.h"

#include <QIcon>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "datastore/db_table.h"
#include "datastore/drug_helpers.h"
#include "datastore/table_layouts.h"
#include "datastore/text_table.h"
#include "datastore/user_files.h"
#include "frame/commands/dispatcher.h"
#include "frame/commands/kind_code.h"
#include "frame/config/config_file.h"
#include "frame/message_box.h"
#include "frame/pages/hints.h"
#include "frame/windows/data_form.h"
#include "lists/codes/atc_list.h"
#include "lists/codes/reimbursement_kinds.h"
#include "lists/codes/reimbursement_text.h"
#include "lists/drugs/drug_lists.h"
#include "lists/drugs/list_text_helpers.h"
#include "lists/toolkit/column_language.h"
#include "lists/toolkit/list_window.h"
#include "platform/ascii.h"
#include <QMdiArea>

namespace {

// kListCode is the code of the name-ordered list; the two sub codes are shared by a chooser window
// and the drug list that follows it.
constexpr uint16_t kListCode = KindOf("RNA");
constexpr uint16_t kAtcSubCode = KindOf("RAT");
constexpr uint16_t kReferenceSubCode = KindOf("RRA");
// Pins the three kind codes to fixed values, so any change in how they are formed fails the build.
static_assert(kListCode == 0x49C1 && kAtcSubCode == 0x4834 && kReferenceSubCode == 0x4A41);

constexpr LinkKind kAtcLink = LinkKind::AtcGroup;
constexpr LinkKind kReferenceLink = LinkKind::AtcReference;
constexpr LinkKind kDrugLink = LinkKind::Drug;

// Bit of rec.ButtonState toggled by button U: set means the user sign list filters the hits; every
// other bit is a filter that needs the drug record read.
constexpr uint16_t kUserListBit = 0x200;
// Choice strings are cut to this many characters wherever they are taken in.
constexpr size_t kMaxListChoice = 40;

// The drug code and the price table's drug field are compared for equality, so their lengths must
// match.
static_assert(kPriceDrug.length == kDrugCode.length);

constexpr std::string_view kRowLayout =
    "KodNaz-48Dop=46-39DrzZeDATCUC =10Uh OC =10Hr =01DN =01Lim=17Pre=22Ekv=10Dpl=10Bl3=03.";
constexpr std::string_view kColumnNames =
    "Hr,Kod,Naz,/3;Lim,/2;UC,Uh,/1;OC,DN,;Bl3,ATC,Dop,Drz,ZeD,/3;Pre,/2;Dpl,/1;Ekv";
constexpr std::string_view kColumnOrder =
    "2/65,14/30,13,12,15/10,6,0,1/18,4/25,18/25,20,7,9,22,10,16,14,2,4/66,18";

// Column numbers of the name list, dividers counted.
namespace Column {
constexpr uint8_t Hr = 0, Kod = 1, Naz = 2, Uh = 7, DN = 10, Bl3 = 12, Atc = 13, Drz = 15, ZeD = 16;
}
// Characters of the row text (1-based, the status character is 1).
constexpr int kRowName = 9;
// With the key length below, the holder key is row characters 125 to 130.
constexpr int kRowHolder = 125; // holder and its country, the key of "drzvkod"
constexpr int kHolderKeyLength = 6;

constexpr std::string_view kReferenceLayout = "AtcNaz.";
constexpr std::string_view kReferenceNames = "Atc,Naz";
constexpr std::string_view kReferenceOrder = "1/90,0,1";

// A table name of the current language: the English edition appends "a".
TFileId LanguageId(std::string_view name)
{
    // For example "atcp" becomes "atcpa" and "atcpkod" becomes "atcpkoda" when EnglishTables() is
    // true.
    return TFileId(EnglishTables() ? std::string(name) + "a" : std::string(name));
}

TFileId DrugIndexOf(char letter)
{
    // 'A' selects the ATC-order index, 'R' the reference-group index, and any other letter the
    // name index.
    switch (letter) {
    case 'A': return TFileId("klatc");
    case 'R': return TFileId("klatcp");
    default: return TFileId("klnaz");
    }
}

bool OpenDrugIndex(TDbTable& drugs, char letter)
{
    // OpenTable reports through the global DbStatus, so it is cleared first; success also needs
    // the index to be open.
    DbStatus = 0;
    OpenTable(drugs, TFileId("kl"), DrugIndexOf(letter), kKlLayout.Length());
    return DbStatus == 0 && drugs.sez.IsOpen();
}

bool OpenPriceTable(TDbTable& prices)
{
    DbStatus = 0;
    OpenTable(prices, TFileId("cvzp"), TFileId("cvzpkod"), kCvzpLayout.Length());
    return DbStatus == 0 && prices.sez.IsOpen();
}

// ------------------------------------------------------------ the caches

// What the lists need of every drug, read once per data folder: the kind of
// each record (0 for a drug without a price record), and per drug index the
// record at each position.  Choosing other kinds then only scans memory.
struct DrugKinds {
    // Both tables' identities joined; the kinds are reused while this string is unchanged.
    std::string identity;
    // Slot 0 is never filled, because record numbers start at 1; a value of 0 means no price
    // record, '_' stands for a blank kind.
    std::vector<char> kindOfRecord; // by record number
    struct Order {
        std::string identity;
        std::vector<int32_t> recordAt; // by index position
    };
    // Indexed by OrderSlot, each with its own identity that includes the index file.
    Order orders[3]; // N, A, R
};

DrugKinds& Kinds()
{
    // One cache is shared by every window; ForgetReimbursementCaches empties it.
    static DrugKinds kinds;
    return kinds;
}

std::string TableIdentity(const TDbTable& t)
{
    // Built from folder, file id, record count and file size, so a new data folder or a grown
    // table gives a new identity.
    return t.dat.folder + "|" + FileIdToStr(t.dat.id) + "|" + std::to_string(t.dat.count) + "|" +
           std::to_string(t.dat.file.Size());
}

// Drug codes of the price table as numbers, sorted (codes are seven digits).
bool PricedCodes(TDbTable& prices, std::vector<uint32_t>& out)
{
    out.clear();
    std::string rec;
    // Record 0 is skipped. A non-digit character counts as 0, e.g. "12A4567" gives 1204567;
    // sorting and removing duplicates prepare the list for binary_search.
    for (int32_t r = 1; r < prices.dat.count; ++r) {
        ReadRecord(prices.dat, r, rec);
        if (DbStatus > 0)
            return false;
        uint32_t v = 0;
        for (char c : FieldBytes(rec, kPriceDrug))
            v = v * 10 + static_cast<uint32_t>(c >= '0' && c <= '9' ? c - '0' : 0);
        out.push_back(v);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

bool DigitsOnly(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The kinds of all drugs; both tables are open.  False on a data-store
// failure.
bool EnsureKindsOfRecords(TDbTable& drugs, TDbTable& prices)
{
    DrugKinds& k = Kinds();
    const std::string identity = TableIdentity(drugs) + "/" + TableIdentity(prices);
    if (k.identity == identity)
        return true;
    // The whole cache is reset, order caches included, because positions from old tables no longer
    // hold.
    k = DrugKinds{};
    std::vector<uint32_t> priced;
    if (!PricedCodes(prices, priced))
        return false;
    const int32_t count = drugs.dat.count;
    // At least one element, so an empty table still yields a vector; records are indexed
    // 1..count-1.
    std::vector<char> kinds(static_cast<size_t>(std::max(count, 1)), 0);
    std::string rec, found;
    for (int32_t r = 1; r < count; ++r) {
        ReadRecord(drugs.dat, r, rec);
        if (DbStatus > 0)
            return false;
        const std::string_view code = FieldBytes(rec, kDrugCode);
        bool hasPrice = false;
        // All-digit codes are looked up in memory; any other code is sought in the price index,
        // and only an exact match of the drug field counts.
        if (DigitsOnly(code)) {
            uint32_t v = 0;
            for (char c : code)
                v = v * 10 + static_cast<uint32_t>(c - '0');
            hasPrice = std::binary_search(priced.begin(), priced.end(), v);
        } else {
            FindRecord(prices, code, found);
            hasPrice = DbStatus == 0 && FieldBytes(found, kPriceDrug) == code;
            // A failed lookup only means no price, so the status is cleared and the scan goes on.
            DbStatus = 0;
        }
        if (hasPrice) {
            // A blank kind is kept as '_' so it stays distinct from 0; a choice must contain '_'
            // to show those drugs.
            const char key = FieldByte(rec, kDrugReimbursementKind);
            kinds[static_cast<size_t>(r)] = key == ' ' ? '_' : key;
        }
    }
    k.kindOfRecord = std::move(kinds);
    k.identity = identity;
    return true;
}

int OrderSlot(char letter)
{
    // 'A' gives 1, 'R' gives 2, anything else 0, matching DrugIndexOf's choice of index.
    return letter == 'A' ? 1 : letter == 'R' ? 2 : 0;
}

// The record at each position of the open drug index.
const std::vector<int32_t>* RecordsInOrder(TDbTable& drugs, char letter)
{
    DrugKinds::Order& o = Kinds().orders[OrderSlot(letter)];
    // Includes the open index's id, so each slot is rebuilt when its tables or index change.
    const std::string identity = TableIdentity(drugs) + "|" + FileIdToStr(drugs.sez.id);
    if (o.identity == identity)
        return &o.recordAt;
    o = DrugKinds::Order{};
    const int32_t leaves = drugs.LeafCount();
    std::vector<int32_t> at(static_cast<size_t>(leaves), 0);
    // Positions run 0..leaves-1; IndexEntryRecNo gives the record number at position p.
    for (int32_t p = 0; p < leaves; ++p) {
        int32_t r = 0;
        IndexEntryRecNo(drugs.sez, r, p);
        // On a failure the slot stays cleared with an empty identity, so the next call rebuilds
        // it.
        if (DbStatus > 0)
            return nullptr;
        at[static_cast<size_t>(p)] = r;
    }
    o.recordAt = std::move(at);
    o.identity = identity;
    return &o.recordAt;
}

// ----------------------------------------------------------- drug windows

// The kinds for a new window: the chooser started with the saved choice;
// what the user picked is saved.  Empty: open nothing.
std::string AskForKinds()
{
    // The chooser starts from the saved choice; an empty result means cancel and nothing is saved.
    const std::string choice = ChooseReimbursementKinds(SavedReimbursementChoice());
    if (!choice.empty())
        SaveReimbursementChoice(choice);
    return choice;
}

void SeekPrefix(VybRec& rec, TDbTable& drugs)
{
    std::string found;
    // Positions the index at the typed prefix before InitFetchRange sets the range from it.
    FindRecord(drugs, rec.Prefix, found);
    if (DbStatus > 0)
        return;
    InitFetchRange(rec, drugs);
    // NotExact only means the prefix was not matched exactly; clearing it keeps the caller's
    // DbStatus > 0 check from seeing a failure.
    if (DbStatus == DbCode::NotExact)
        DbStatus = 0;
}

} // namespace

void ForgetReimbursementCaches()
{
    // The next BuildHits rereads both tables and every index order.
    Kinds() = DrugKinds{};
}

ReimbursementList::ReimbursementList(char letter, std::string choice)
    : letter_(letter), choice_(choice.substr(0, std::min(choice.size(), kMaxListChoice)))
{}

std::string_view ReimbursementList::CheckTables()
{
    // The price table is opened first, and the drug index is tried only if that succeeded.
    return OpenPriceTable(prices_) && OpenDrugIndex(drugs_, letter_) ? std::string_view() : "NoData";
}

bool ReimbursementList::Prepare(TDataForm* master)
{
    // A given choice wins; otherwise the name list asks, and a group's list uses its master's
    // search words or, failing those, the saved choice.
    if (!choice_.empty())
        return true;
    if (letter_ == 'N') {
        choice_ = AskForKinds();
        return !choice_.empty();
    }
    // A group's drugs take the kinds of the list the group was chosen in.
    const auto* masterList = dynamic_cast<const TVyb*>(master);
    const std::string masters =
        masterList != nullptr && masterList->Source() != nullptr ? masterList->Source()->SearchWords() : "";
    choice_ = !masters.empty() ? masters : SavedReimbursementChoice();
    return true;
}

// Hits := the positions whose drug has a price record, a chosen kind and
// passes the filter word.
bool ReimbursementList::BuildHits(const VybRec& rec)
{
    // Needs both tables open; Fetch opens them just before.
    if (!EnsureKindsOfRecords(drugs_, prices_))
        return false;
    const std::vector<int32_t>* order = RecordsInOrder(drugs_, rec.Letter);
    if (order == nullptr)
        return false;
    const std::vector<char>& kinds = Kinds().kindOfRecord;
    // One flag per byte value, so each kind is tested with one lookup.
    std::array<bool, 256> chosen{};
    for (char c : choice_)
        chosen[static_cast<uint8_t>(c)] = true;
    const uint16_t filter = rec.ButtonState;
    // The sign list snapshot is taken only when button U's bit is set.
    const auto signList = (filter & kUserListBit) ? SignListSnapshot() : nullptr;
    // Only filter bits other than the user-list bit need each drug record read through
    // RecordExcluded.
    const bool readRecords = (filter & ~kUserListBit) != 0;
    const int64_t n = static_cast<int64_t>(order->size());
    // One bit per position, n/8+1 bytes: 20 positions take 3 bytes. Fetch compares this size
    // against leaves/8+1 to notice a changed index.
    hits_.assign(static_cast<size_t>(n / 8 + 1), 0);
    std::string drug;
    for (int64_t p = 0; p < n; ++p) {
        const int32_t r = (*order)[static_cast<size_t>(p)];
        // Skips record numbers outside the kinds vector, such as records added after the kinds
        // were read.
        if (r <= 0 || static_cast<size_t>(r) >= kinds.size())
            continue;
        const char kind = kinds[static_cast<size_t>(r)];
        if (kind == 0 || !chosen[static_cast<uint8_t>(kind)])
            continue;
        if (readRecords) {
            ReadRecord(drugs_.dat, r, drug);
            if (DbStatus > 0)
                return false;
            if (RecordExcluded(drug, r, filter, signList ? *signList : SignListState{}))
                continue;
        } else if (signList && signList->active && !SignListHas(*signList, r)) {
            continue;
        }
        BitSet(hits_, p);
    }
    hitsFilter_ = filter;
    hitsValid_ = true;
    return true;
}

void ReimbursementList::Fetch(VybRec& rec, TVybRow& row, std::string& text)
{
    // -1 tells the caller no row was found, unless a later step sets a position.
    row.Pos = -1;
    if (!OpenDrugIndex(drugs_, rec.Letter) || !OpenPriceTable(prices_))
        return;
    const int32_t leaves = drugs_.LeafCount();
    std::shared_ptr<const void> userList;
    if (rec.ButtonState & kUserListBit)
        userList = SignListSnapshot();
    // The hits are rebuilt when not valid, when the filter bits change, when the leaf count no
    // longer matches the bit set's size, or when the sign list snapshot is a different object.
    if (!hitsValid_ || hitsFilter_ != rec.ButtonState ||
        hits_.size() != static_cast<size_t>(leaves / 8 + 1) || userList != hitsSignList_) {
        hitsSignList_ = std::move(userList);
        if (!BuildHits(rec))
            return;
    }
    const uint8_t mode = rec.FetchMode;
    // A seek positions the index and sets the range from the prefix; other modes reset an invalid
    // or oversized range to the whole index.
    if (mode == FetchModeCode::Seek) {
        SeekPrefix(rec, drugs_);
        if (DbStatus > 0)
            return;
    } else if (rec.RangeLast < rec.RangeFirst || rec.RangeLast >= leaves) {
        rec.RangeFirst = 0;
        rec.RangeLast = leaves - 1;
    }
    int32_t p = -1;
    bool forward = true;
    switch (mode) {
    case FetchModeCode::Seek:
        // A strict seek starts at the range start; otherwise it starts where the index landed.
        p = rec.Strict() ? rec.RangeFirst : drugs_.Position();
        // The count is the number of hits inside the range.
        rec.Count = static_cast<int32_t>(BitsCount(hits_, rec.RangeFirst, rec.RangeLast));
        break;
    case FetchModeCode::ReadFirstShown: p = rec.Rows[1].Pos; break;
    case FetchModeCode::Before:
        p = rec.Rows[1].Pos - 1;
        forward = false;
        break;
    case FetchModeCode::After: p = rec.Rows[rec.RowCount].Pos + 1; break;
    case FetchModeCode::First: p = rec.RangeFirst; break;
    case FetchModeCode::Last:
        p = rec.RangeLast;
        forward = false;
        break;
    // Finds the position of the TopPos-th hit counted from the range start.
    case FetchModeCode::AtTopPos: p = static_cast<int32_t>(BitsNth(hits_, rec.RangeFirst, rec.TopPos)); break;
    default: return;
    }
    if (p < 0 && forward)
        return;
    std::string drug, price;
    for (;;) {
        // Moves to the nearest hit from p towards RangeLast, or towards RangeFirst when filling
        // backwards; a negative result means none is left.
        p = forward ? static_cast<int32_t>(BitsNextSet(hits_, p, rec.RangeLast))
                    : static_cast<int32_t>(BitsPreviousSet(hits_, p, rec.RangeFirst));
        if (p < 0)
            return;
        ReadByOrder(drugs_, p, drug);
        if (DbStatus > 0)
            return;
        const int32_t recNo = drugs_.recNo;
        const std::string_view code = FieldBytes(drug, kDrugCode);
        // The price record is read again by the drug's code; if it no longer matches, the walk
        // steps on.
        FindRecord(prices_, code, price);
        if (DbStatus > 0)
            return;
        DbStatus = 0;
        if (FieldBytes(price, kPriceDrug) == code) {
            if (mode == FetchModeCode::Seek && rec.Strict())
                rec.FoundPos = p;
            // TopPos becomes the number of hits before p: hits at 2, 4 and 7 with RangeFirst 0
            // give 2 for p = 7. After leaves it unchanged.
            if (mode != FetchModeCode::After)
                rec.TopPos = static_cast<int32_t>(BitsCount(hits_, rec.RangeFirst, p - 1));
            row.Pos = p;
            // Aux and Offer1 carry the drug's record number for linked windows and hints.
            row.Aux = recNo;
            row.Offer1 = recNo;
            row.Offer2 = 0;
            text = ReimbursementRowText(drug, price, IsSigned(recNo));
            return;
        }
        p += forward ? 1 : -1; // the price record went away: step over
    }
}

namespace {

// Prefix and status of the group a restricted list shows.
void TakeMasterGroup(VybRec& rec)
{
    std::string group;
    DbStatus = 0;
    // For an ATC group, LinkValue is the group's record number; its code is cut at the first blank
    // and to eight characters, e.g. "AB12 x" gives the prefix "AB12".
    if (rec.Letter == 'A') {
        OpenTable(AtcTable, LanguageId("atc"), LanguageId("atckod"), kAtcLayout.Length());
        if (DbStatus == 0 && rec.LinkValue > 0)
            ReadRecord(AtcTable.dat, rec.LinkValue, group);
        if (DbStatus == 0 && !group.empty()) {
            std::string_view code = FieldBytes(group, kAtcCode);
            // find returns npos when there is no blank, and min then keeps the whole code.
            code = code.substr(0, std::min(code.find(' '), code.size()));
            rec.Prefix = std::string(code.substr(0, 8));
            rec.StatusText = rec.Prefix + " " + std::string(FieldBytes(group, kAtcName));
        }
    } else if (rec.Letter == 'R') {
        OpenTable(CodeTable, LanguageId("atcp"), LanguageId("atcpkod"), kAtcpLayout.Length());
        if (DbStatus == 0 && rec.LinkValue > 0)
            ReadRecord(CodeTable.dat, rec.LinkValue, group);
        if (DbStatus == 0 && !group.empty()) {
            rec.Prefix = std::string(FieldBytes(group, kReferenceGroupCode));
            rec.StatusText = rec.Prefix + " " + std::string(FieldBytes(group, kReferenceGroupName));
        }
    } else {
        // The name list shows the typed prefix as its status and icon caption.
        rec.StatusText = rec.Prefix;
        rec.IconCaption = rec.Prefix;
    }
    // Failures are swallowed; the list keeps whatever prefix and status it had.
    DbStatus = 0;
}

} // namespace

ListAction ReimbursementList::React(VybRec& rec, ListAction action)
{
    switch (action) {
    case ListAction::ShiftF2: { // button R
        // Cancelling the chooser keeps the current kinds and refills nothing.
        const std::string choice = ChooseReimbursementKinds(choice_);
        if (choice.empty())
            return ListAction::None;
        choice_ = choice.substr(0, kMaxListChoice);
        hitsValid_ = false; // the kinds changed: build the hits again
        return ListAction::RefillInPlace;
    }
    case ListAction::ShiftF5: // button U
        // U toggles the user-list filter only while a sign list is active; the changed ButtonState
        // makes Fetch rebuild the hits.
        if (!SignListSnapshot()->active)
            return ListAction::None;
        rec.ButtonState ^= kUserListBit;
        return ListAction::RefillInPlace;
    // A click acts like Enter.
    case ListAction::RowClicked: return ListAction::Enter;
    case ListAction::Reposition:
        // Takes the group's prefix and status; GridRows is cleared before the refill.
        TakeMasterGroup(rec);
        rec.GridRows = 0;
        return ListAction::None;
    default: return action;
    }
}

std::string ReimbursementList::Info(uint8_t kind, uint8_t sub, const TVybRow& row, std::string_view key) const
{
    std::string out;
    const std::string_view text = row.Text.View();
    // Slices the row text by 1-based character positions; a start past the end gives an empty
    // view, and substr clips the length.
    auto rowChars = [&text](int from, int length) {
        const size_t at = static_cast<size_t>(from - 1);
        return at < text.size() ? text.substr(at, static_cast<size_t>(length)) : std::string_view();
    };
    switch (kind) {
    case InfoKind::CellHint:
        switch (sub) {
        case Column::Hr:
            if (!key.empty())
                out = LookupText(DataTexts, "Puh", key);
            return out;
        case Column::Kod: {
            std::string code(key);
            // A first character below '0' is shifted up by 32, e.g. '!' (33) becomes 'A' (65),
            // before the user-list line is appended.
            if (!code.empty() && static_cast<unsigned char>(code[0]) < '0')
                code[0] = static_cast<char>(static_cast<unsigned char>(code[0]) + 32);
            out = code + UserListHintLine(row.Offer1);
            return out;
        }
        case Column::Naz:
            out = std::string(TrimRightBlanks(rowChars(kRowName, kDrugName.length)));
            return out;
        case Column::Uh: {
            if (key.empty())
                return out;
            out = LookupText(DataTexts, "Uhr", key);
            // Drops the first '&' of the text, e.g. "&Full" becomes "Full".
            if (const size_t amp = out.find('&'); amp != std::string::npos)
                out.erase(amp, 1);
            return out;
        }
        case Column::DN:
            if (!key.empty())
                out = ProgramText("VybLek", "p10");
            return out;
        case Column::Bl3:
            // Only a cell of "-" gets a hint.
            if (key == "-")
                out = LookupText(DataTexts, "Uhr", "pu");
            return out;
        case Column::Atc: out = LookupAtc(key, "00"); return out;
        // The holder hint uses the six row characters at 125, not the cell text.
        case Column::Drz: out = LookupHolder(rowChars(kRowHolder, kHolderKeyLength)); return out;
        case Column::ZeD: out = LookupCountry(key); return out;
        default: out = std::string(key); return out;
        }
    case InfoKind::HeadingHint: out = ProgramText("VybLek", "p" + std::to_string(sub)); return out;
    case InfoKind::Control: {
        // Control info concerns a button whose letter is the key; any other key counts as blank.
        const char letter = key.size() == 1 ? key[0] : ' ';
        if (letter == 'R') {
            std::string init;
            GetTextEntry(DataTexts, "Uhr", "Init", init);
            // For button R the row text carries the current choice; a choice shorter than the
            // "Init" entry means only some kinds are chosen.
            const std::string_view choice = text;
            const bool some = choice.size() < init.size();
            if (sub == 0)
                out = ProgramText("Cudl", "symt");
            else if (sub == 1)
                out = some ? std::string(choice) : ProgramText("Cudl", "symtn");
            else if (sub == 2)
                out = some ? "d" : "";
        } else if (letter == 'U') {
            // Button U's three texts take the row position as their state.
            if (sub <= 2)
                out = UserListButtonText(sub, static_cast<uint16_t>(row.Pos));
        } else if (letter != ' ' && sub <= 1) {
            out = ButtonHintText(letter, sub, row.Pos != 0);
        }
        return out;
    }
    default: return out;
    }
}

namespace {

std::string ReimbursementHeader()
{
    // The header text follows one NUL byte.
    std::string h(1, '\0');
    h += ProgramText("VybLek", "hdrc");
    return h;
}

std::string ReimbursementGeometry()
{
    // The column geometry is compiled from the row layout, the drug column widths and the column
    // names.
    return CompileColumnLayout(kRowLayout, DrugColumnWidthTable(), kColumnNames);
}

// The window of a drug-based list.
ListWindowSpec ReimbursementSpec(uint16_t code, char letter, std::string caption, uint8_t maxTyped,
                                 const char* buttons)
{
    ListWindowSpec w;
    w.code = code;
    w.caption = std::move(caption);
    w.geometry = ReimbursementGeometry();
    w.order = kColumnOrder;
    w.header = ReimbursementHeader();
    w.maxTyped = maxTyped;
    w.editKind = 'A';
    w.buttons = buttons;
    w.helpKeyword = "VybUhr";
    // The price lists' icons: by name, of an ATC group, of a reference group.
    w.icon = letter == 'A' ? "IPCATC" : letter == 'R' ? "IPCATr" : "IPCNaz";
    w.links = {LinkKind::None, kDrugLink, LinkKind::None};
    w.twoLineRows = true;
    w.placement = ListPlacement::Maximised;
    w.letter = letter;
    w.count = 40000;
    return w;
}

} // namespace

void OpenReimbursementList(uint16_t)
{
    // Buttons R and U are offered, and up to 31 typed characters; the kinds are asked in Prepare
    // because no choice is given.
    ListWindowSpec w = ReimbursementSpec(kListCode, 'N', ProgramText("VybLek", "nPN"), 31, "?RU=/");
    w.options = Config().Read([](const ConfigValues& v) { return v.KeySelectOption; });
    OpenListWindow(w, std::make_shared<ReimbursementList>('N'));
}

// A given choice makes Prepare return at once without the chooser; returns the window.
TVyb* ShowReimbursementList(std::string_view choice)
{
    ListWindowSpec w = ReimbursementSpec(kListCode, 'N', ProgramText("VybLek", "nPN"), 31, "?RU=/");
    w.options = Config().Read([](const ConfigValues& v) { return v.KeySelectOption; });
    return OpenListWindow(w, std::make_shared<ReimbursementList>('N', std::string(choice)));
}

void OpenReimbursementSubList(uint16_t code, LinkKind linkKind)
{
    // The second kind letter picks the index order, e.g. 'A' for the ATC sub code and 'R' for the
    // reference sub code when KindLetters returns the letters the codes were made from.
    const char letter = KindLetters(code)[1];
    ListWindowSpec w = ReimbursementSpec(code, letter, ProgramText("VybLek", std::string("nP") + letter),
                                         letter == 'R' ? 0 : 7, "?RU=*");
    // The first link follows the master's group under the caller's link kind; needsValue and
    // reposition tie the list to that group.
    w.links[0] = linkKind;
    w.needsValue = true;
    w.placement = ListPlacement::MaximisedUnderMain;
    w.reposition = true;
    w.options = 0x80;
    OpenListWindow(w, std::make_shared<ReimbursementList>(letter));
}

// ------------------------------------------------- ATC reference groups

std::string_view AtcReferenceList::CheckTables()
{
    DbStatus = 0;
    // Only checks that the name index of the reference groups can be opened.
    OpenTable(table_, LanguageId("atcp"), LanguageId("atcpnaz"), kAtcpLayout.Length());
    return DbStatus == 0 && table_.sez.IsOpen() ? std::string_view() : "NoData";
}

bool AtcReferenceList::Prepare(TDataForm* /*master*/)
{
    // Every opening asks for the kinds; a cancelled chooser opens nothing.
    choice_ = AskForKinds();
    return !choice_.empty();
}

void AtcReferenceList::Fetch(VybRec& rec, TVybRow& row, std::string& text)
{
    row.Pos = -1;
    DbStatus = 0;
    const bool byName = rec.Letter == 'N';
    // Reopened on each fetch with the index of the current letter: 'N' gives the name index,
    // anything else the code index.
    OpenTable(table_, LanguageId("atcp"), LanguageId(byName ? "atcpnaz" : "atcpkod"), kAtcpLayout.Length());
    if (DbStatus != 0 || !table_.sez.IsOpen())
        return;
    const int32_t leaves = table_.LeafCount();
    std::string group;
    int32_t p = -1;
    switch (rec.FetchMode) {
    case FetchModeCode::Seek:
        // A seek lands on the prefix's position, which becomes both the start of the walk and
        // TopPos.
        FindRecord(table_, rec.Prefix, group);
        if (DbStatus > 0)
            return;
        DbStatus = 0;
        InitFetchRange(rec, table_);
        p = table_.Position();
        rec.TopPos = p;
        break;
    case FetchModeCode::ReadFirstShown: p = rec.Rows[1].Pos; break;
    case FetchModeCode::Before: p = rec.Rows[1].Pos - 1; break;
    case FetchModeCode::After: p = rec.Rows[rec.RowCount].Pos + 1; break;
    case FetchModeCode::First: p = 0; break;
    case FetchModeCode::Last: p = leaves - 1; break;
    case FetchModeCode::AtTopPos: p = rec.TopPos; break;
    default: return;
    }
    // One record per fetch: a position outside 0..leaves-1 gives no row, e.g. Before at the top
    // row 0 asks for -1.
    if (p < 0 || p >= leaves)
        return;
    ReadByOrder(table_, p, group);
    if (DbStatus > 0)
        return;
    DbStatus = 0;
    if (rec.FetchMode != FetchModeCode::After)
        rec.TopPos = p;
    row.Pos = p;
    row.Aux = table_.recNo;
    row.Offer1 = table_.recNo;
    row.Offer2 = 0;
    // The row is a NUL status character, then the group code and the group name.
    text.assign(1, '\0');
    text += FieldBytes(group, kReferenceGroupCode);
    text += FieldBytes(group, kReferenceGroupName);
}

ListAction AtcReferenceList::React(VybRec& rec, ListAction action)
{
    switch (action) {
    case ListAction::Tab:
        // Tab switches the order only while nothing is typed.
        if (!rec.Prefix.empty())
            return action;
        rec.Letter = rec.Letter == 'C' ? 'N' : 'C';
        return ListAction::PrefixChanged;
    case ListAction::PrefixChanged:
        // A digit as second typed character selects code order: "A0" gives 'C', "AB" gives 'N'.
        if (rec.Prefix.size() > 1)
            rec.Letter = rec.Prefix[1] >= '0' && rec.Prefix[1] <= '9' ? 'C' : 'N';
        return action;
    case ListAction::Enter:
    case ListAction::RowClicked:
        // Enter or a click opens the drug list of the selected reference group.
        OpenReimbursementSubList(kReferenceSubCode, kReferenceLink);
        return ListAction::None;
    default: return action;
    }
}

std::string AtcReferenceList::Info(uint8_t kind, uint8_t sub, const TVybRow& row, std::string_view key) const
{
    switch (kind) {
    case InfoKind::CellHint: return std::string(key);
    case InfoKind::HeadingHint: return ProgramText("VybPom", "vr" + std::to_string(sub));
    case InfoKind::Control:
        if (key.size() == 1 && key[0] != ' ' && sub <= 1)
            return ButtonHintText(key[0], sub, row.Pos != 0);
        return {};
    default: return {};
    }
}

void OpenAtcReferenceList(uint16_t)
{
    // The window shares its code with the group's drug list, which follows
    // it under link kind 3.
    ListWindowSpec w;
    w.code = kReferenceSubCode;
    w.caption = ProgramText("VybPom", "na");
    w.geometry = CompileColumnLayout(kReferenceLayout, ColumnWidthTableOf(kAtcpLayout), kReferenceNames);
    w.order = kReferenceOrder;
    w.header = std::string(1, '\0') + ProgramText("VybPom", "hr");
    w.maxTyped = 64;
    w.editKind = 'A';
    w.buttons = ">?=";
    w.helpKeyword = "VybUhr";
    w.icon = "IPSATr";
    w.links = {LinkKind::None, kReferenceLink, LinkKind::None};
    w.placement = ListPlacement::Maximised;
    w.letter = 'C';
    w.count = 100;
    OpenListWindow(w, std::make_shared<AtcReferenceList>());
}

// The ATC list to choose a group in: the prices must be there too, and the
// user picks the kinds before the window opens.
class ReimbursementAtcList : public AtcList {
public:
    // The callback opens the drug list of the chosen ATC group under the ATC link.
    ReimbursementAtcList() : AtcList([] { OpenReimbursementSubList(kAtcSubCode, kAtcLink); }) {}

    std::string_view CheckTables() override
    {
        // A local table is opened only to check that the prices can be read.
        TDbTable prices;
        if (!OpenPriceTable(prices))
            return "NoData";
        return AtcList::CheckTables();
    }
    bool Prepare(TDataForm* /*master*/) override
    {
        // The kinds become the list's search words, which a group's drug list takes from its
        // master in Prepare.
        searchWords_ = AskForKinds();
        return !searchWords_.empty();
    }
};

void OpenReimbursementAtcList(uint16_t)
{
    // The chooser and the group's drug list share this code; the list follows
    // the chooser under link kind 2.
    AtcListWindowSpec spec;
    spec.code = kAtcSubCode;
    spec.rowLayout = "ATC=08ActNaz=?2.";
    spec.columnNames = "ATC,Act,Naz";
    spec.columnOrder = "2/90,0,1,2";
    spec.buttons = ">?E<=";
    spec.helpKeyword = "VybUhr";
    ListWindowSpec w = AtcListSpecOf(spec);
    w.icon = "IPSATC"; // an ATC list of the price lists
    OpenListWindow(w, std::make_shared<ReimbursementAtcList>());
}
