// The drugs of a substance ("klc" by "klckomp", each entry's drug from
// "kl") and the drugs of a full-text search result.

#include "lists/substances/substance_drug_lists.h"

#include <algorithm>
#include <memory>

#include "datastore/drug_helpers.h"
#include "datastore/drug_row.h"
#include "datastore/kamenici.h"
#include "datastore/service_hooks.h"
#include "datastore/table_layouts.h"
#include "datastore/text_table.h"
#include "datastore/user_files.h"
#include "frame/config/config_file.h"
#include "frame/message_box.h"
#include "lists/substances/substance_lists.h"
#include "lists/toolkit/column_language.h"
#include "lists/toolkit/list_window.h"
#include "platform/ascii.h"

namespace {

// The amount column's width equals the length of SubstanceAmountText's result: 1 state byte, 6
// amount bytes, a blank and 2 unit bytes.
constexpr size_t kAmountWidth = 10;
// FoundWordsText pads or cuts the words to exactly this width, and the Tx column is declared with
// it, so the row and the geometry agree.
constexpr size_t kWordsWidth = 16;
// The text-found row keeps the drug row up to its flags column, whose
// place the words take.
constexpr size_t kWordsAt = 239;
// The amount heading sits at this offset of the drug list header, behind the drug columns.
constexpr size_t kAmountHeaderAt = 245;
// Equal to kWordsAt, so the words heading stands over the words that Fetch writes at the same
// offset.
constexpr size_t kWordsHeaderAt = 239;

// OpenTable reports failure through DbStatus, so it is cleared first; otherwise a status left by
// an earlier call would read as a failure here.
bool OpenSubstanceEntries()
{
    DbStatus = 0;
    OpenTable(AtcTable, TFileId("klc"), TFileId("klckomp"), kKlcLayout.Length());
    return DbStatus == 0 && AtcTable.sez.IsOpen();
}

// Same pattern as OpenSubstanceEntries: the status is cleared before opening, then both a zero
// status and an open sez are required.
bool OpenDrugs()
{
    DbStatus = 0;
    OpenTable(MainTable, TFileId("kl"), TFileId("klkod"), kKlLayout.Length());
    return DbStatus == 0 && MainTable.sez.IsOpen();
}

// The configured filter bits, which the substance list starts from.
uint16_t DefaultFilterWord()
{
    return Config().Read([](const ConfigValues& v) { return v.FilterFlags; });
}

// A text written into `header` from `at` on, the header blank-filled to it.
void WriteAt(std::string& header, size_t at, std::string_view text)
{
    // Replaces only the bytes present from `at` on, so a long header is overwritten in place and a
    // short one grows. Example: 250 bytes, at 245, a 6-byte text: 5 bytes are replaced and the
    // header becomes 251 bytes.
    if (header.size() < at)
        header.resize(at, ' ');
    header.replace(at, std::min(text.size(), header.size() - at), text);
    if (header.size() < at + text.size())
        header += text.substr(header.size() - at);
}

// The geometry of a drug list whose last column `Cla` is replaced
// (`replaceFlags`) or followed by a column of its own.
std::string ExtraColumnGeometry(const DrugColumnSet& set, std::string_view code, int width, bool replaceFlags)
{
    // The new column entry pads a short code to three characters, so "Tx" with width 16 gives "Tx
    // =16". rfind takes the last "Cla=06" and the last "Cla". When replaceFlags is set the layout
    // must hold "Cla=06", else replace throws std::out_of_range.
    std::string layout(set.rowLayout);
    std::string names(set.names);
    const std::string column = std::string(code) + (code.size() < 3 ? " " : "") + "=" + std::to_string(width);
    if (replaceFlags) {
        layout.replace(layout.rfind("Cla=06"), 6, column);
        names.replace(names.rfind("Cla"), 3, code);
    } else {
        layout += column;
        names += ",";
        names += code;
    }
    layout += '.';
    return CompileColumnLayout(layout, DrugColumnWidthTable(), names);
}

// Must produce the same names as ExtraColumnGeometry, so that ColumnNamesToOrder finds "Mn" or
// "Tx" in the order strings.
std::string ExtraColumnNames(const DrugColumnSet& set, std::string_view code, bool replaceFlags)
{
    std::string names(set.names);
    if (replaceFlags)
        names.replace(names.rfind("Cla"), 3, code);
    else
        names += "," + std::string(code);
    return names;
}

} // namespace

// States 'C' and 'X' show as a blank. Example: state 'L', amount "500", unit "mg" gives "L500
// mg", 10 bytes.
std::string SubstanceAmountText(std::string_view entry)
{
    const char state = FieldByte(entry, kCompositionState);
    std::string text(1, state == 'C' || state == 'X' ? ' ' : state);
    std::string amount(FieldBytes(entry, kCompositionAmount));
    amount.resize(6, ' ');
    text += amount;
    text += ' ';
    std::string unit(FieldBytes(entry, kCompositionUnit));
    unit.resize(2, ' ');
    text += unit;
    return text;
}

// Bit i of foundBits marks word i, with bit 0 for the first word, and empty slots are skipped.
// Example: bits 0b101 with words "heart", "x", "liver" give "heart liver " padded to 16; a longer
// list is cut at 16.
std::string FoundWordsText(const text_search::SearchWords& words, uint8_t foundBits)
{
    std::string text;
    for (size_t i = 0; i < words.word.size(); ++i)
        if ((foundBits & (1u << i)) != 0 && !words.word[i].empty())
            text += std::string(TrimRightBlanks(words.word[i])) + " ";
    text.resize(kWordsWidth, ' ');
    return text;
}

// ------------------------------------------------------ drugs of a substance

std::string_view SubstanceDrugList::CheckTables()
{
    // An empty view means the list can open; otherwise it is the key of the error text. The tables
    // open in order, and the first failure stops the checks.
    if (!OpenSubstanceEntries() || !OpenDrugs() || !OpenSubstanceTable("kkkod"))
        return "NoData";
    return LoadDrugSigns() ? std::string_view() : "ErrSgn";
}

void SubstanceDrugList::Fetch(VybRec& rec, TVybRow& row, std::string& text)
{
    // Pos -1 tells the caller that no row was produced until a row is filled below.
    row.Pos = -1;
    if (!OpenSubstanceEntries() || !OpenDrugs()) {
        ReportNoData();
        return;
    }
    TDbTable& t = AtcTable;
    std::string entry;
    int32_t p = -1;
    int step = 1;
    // Each mode only picks the starting entry and the direction; the loop below then finds the
    // first entry that passes the filters.
    switch (rec.FetchMode) {
    case FetchModeCode::Seek:
    case FetchModeCode::First:
        // Without a substance code there is no range to seek in, so no row is produced.
        if (rec.Prefix.empty())
            return;
        if (!SeekFetchStart(rec, t, entry, p, [this] { ReportNoData(); }))
            return;
        break;
    case FetchModeCode::ReadFirstShown: p = rec.Rows[1].Pos; break;
    case FetchModeCode::Before:
        p = rec.Rows[1].Pos - 1;
        step = -1;
        break;
    case FetchModeCode::After: p = rec.Rows[rec.RowCount].Pos + 1; break;
    case FetchModeCode::Last:
        p = rec.RangeLast;
        step = -1;
        break;
    case FetchModeCode::AtTopPos:
        p = rec.FoundPos + rec.TopPos;
        step = -1;
        break;
    default: return;
    }
    std::string drug;
    // Positions are entry ordinals in the klckomp order, from 0 to LeafCount() - 1.
    for (; p >= 0 && p < t.LeafCount(); p += step) {
        ReadByOrder(t, p, entry);
        // The walk stops at the first entry of another substance, or at a read failure, so it
        // stays in the run of entries that carry rec.Prefix. The status is cleared so later calls
        // do not inherit it.
        if (DbStatus != 0 || FieldBytes(entry, kCompositionSubstance) != rec.Prefix) {
            DbStatus = 0;
            return;
        }
        const char state = FieldByte(entry, kCompositionState);
        // With bit 0 of ButtonStateM set, only entries of state 'L' or 'O' are listed; ShiftF6
        // toggles that bit.
        if ((rec.ButtonStateM & 1) != 0 && state != 'L' && state != 'O')
            continue;
        FindRecord(MainTable, FieldBytes(entry, kCompositionDrug), drug);
        const bool found = DbStatus == 0;
        DbStatus = 0;
        row.Pos = p;
        row.Offer1 = 0;
        if (!found) {
            // A row whose drug cannot be read offers nothing.
            text.assign(1, '\x18');
            text += ProgramText("VybLek", "LekKod");
            row.Aux = -1;
            row.Offer2 = 0;
            FetchWorked();
            return;
        }
        const int32_t recNo = MainTable.recNo;
        // The drug filter bits in ButtonState can skip an entry whose drug was found; the walk
        // then goes on to the next entry.
        if (RecordExcluded(drug, recNo, rec.ButtonState))
            continue;
        row.Aux = MainTable.Position();
        row.Offer2 = recNo;
        FormatRecordLine(drug, recNo, true, text, true, !ActiveDrugColumns().split);
        // Padding to the drug row's length puts the amount at a fixed offset after the drug
        // columns.
        text.resize(kDrugRowLayout.Length(), ' ');
        text += SubstanceAmountText(entry);
        FetchWorked();
        return;
    }
}

ListAction SubstanceDrugList::React(VybRec& rec, ListAction action)
{
    // Popup items '0' to '3' of the 'D' menu each toggle one of these ButtonState bits.
    // OpenSubstanceDrugList sets 0x80 at start.
    static constexpr uint16_t kFilterBits[] = {0x10, 0x40, 0x20, 0x80};
    if (const char item = PopupItemOf(action, 'D'); item >= '0' && item <= '3') {
        rec.ButtonState ^= kFilterBits[item - '0'];
        return ListAction::Refill;
    }
    if (const char item = PopupItemOf(action, 'S'); item >= '0' && item <= '2') {
        // The sort state is the low nibble of ButtonState. Choosing the state already set clears
        // it to 0. Example: nibble 8 with item '1' gives 0, and item '2' gives 4. Item '0' always
        // clears it.
        static constexpr uint16_t kSortStates[] = {0, 8, 4};
        const uint16_t state = kSortStates[item - '0'];
        const auto kept = static_cast<uint16_t>(rec.ButtonState & 0xFFF0);
        rec.ButtonState = (rec.ButtonState & 0x0F) == state ? kept : static_cast<uint16_t>(kept | state);
        return ListAction::Refill;
    }
    switch (action) {
    case ListAction::ShiftF4: rec.ButtonState ^= 0x100; return ListAction::Refill;
    case ListAction::ShiftF5: {
        // The 0x200 bit is toggled only while a sign list is active; otherwise the key does
        // nothing.
        const auto list = SignListSnapshot();
        if (!list || !list->active)
            return ListAction::None;
        rec.ButtonState ^= 0x200;
        return ListAction::Refill;
    }
    case ListAction::ShiftF6: rec.ButtonStateM ^= 1; return ListAction::Refill;
    case ListAction::Reposition: {
        std::string record;
        // LinkValue is the substance record number. Its code becomes the new prefix that Fetch
        // walks, and a failed read leaves the prefix and texts as they were.
        if (rec.LinkValue > 0 && OpenSubstanceTable("kkkod")) {
            ReadRecord(SubstanceTable().dat, rec.LinkValue, record);
            if (DbStatus == 0) {
                rec.Prefix = std::string(FieldBytes(record, kSubstanceCode));
                rec.IconCaption = KamLowerText(FieldBytes(record, kSubstanceName).substr(0, 8));
                rec.StatusText = rec.Prefix + " " + std::string(TrimBlanks(SubstanceName(record)));
            }
        }
        DbStatus = 0;
        // Setting GridRows to 0 drops the rows shown, so they are fetched again for the new
        // prefix.
        rec.GridRows = 0;
        return ListAction::None;
    }
    case ListAction::RowClicked: return ListAction::Enter;
    default: return DrugList::React(rec, action);
    }
}

TVyb* OpenSubstanceDrugList(uint16_t code)
{
    const DrugColumnSet& set = ActiveDrugColumns();
    ListWindowSpec w;
    w.code = code;
    w.caption = ProgramText("VybLek", "nX");
    w.geometry = ExtraColumnGeometry(set, "Mn", static_cast<int>(kAmountWidth), false);
    w.order = ColumnNamesToOrder(ExtraColumnNames(set, "Mn", false),
                                 set.split ? "Kod/18,Naz/42,Sil/33,LFo/27,Bal/"
                                             "21,Mn,ATC,SR,Ob,Drz,ZeD,VP,Uh,Cla,Naz/66,TR/3,DP,NV,Zav,Sil,TR,"
                                             "Naz,InS,LFo,Bal,Ex,DD,DDB,RC/40,EAN,Bra,RC/60"
                                           : "Kod/18,Naz/42,Dop/24,Mn,ATC,SR,Ob,Drz,ZeD,VP,Uh,Cla,Naz/66,TR/"
                                             "3,DP,NV,Zav,Dop,TR,Naz,InS,Ex,DD,"
                                             "DDB,RC/40,EAN/18,Bra,RC/60");
    w.header = DrugListHeader(set, 'X');
    WriteAt(w.header, kAmountHeaderAt, ProgramText("VybLek", "hdrl"));
    w.icon = "IKLek";
    w.helpKeyword = "LekLat";
    w.links = {LinkKind::Substance, LinkKind::None, LinkKind::Drug};
    w.needsValue = true;
    w.reposition = true;
    w.letter = 'X';
    w.count = 40;
    // Bit 0x80 is the filter bit of popup item '3', so that filter starts on.
    w.buttonState = static_cast<uint16_t>(DefaultFilterWord() | 0x80);
    // Only bit 0 is taken, the same bit that Fetch tests and ShiftF6 toggles.
    w.buttonStateM =
        static_cast<uint16_t>(Config().Read([](const ConfigValues& v) { return v.CompositionFilter; }) & 1);
    w.options = 0x80;
    w.maxTyped = 0;
    w.editKind = '-';
    w.buttons = "?SD1UM=*";
    w.placement = ListPlacement::MaximisedUnderMain;
    return OpenListWindow(w, std::make_shared<SubstanceDrugList>());
}

// ------------------------------------------------------------- text found

TextFoundList::TextFoundList(TextSearchResult result) : DrugList('0'), result_(std::move(result))
{}

char TextFoundList::LetterOf(char family)
{
    // 'k' to '0', 'E' to '1', 'L' to '2', 'S' to '3'. Any other family, 'r' included, gives '0'.
    // The digit selects the caption text "n" + digit.
    static constexpr std::string_view kFamilies = "kELS";
    const size_t at = kFamilies.find(family);
    return static_cast<char>('0' + (at == std::string_view::npos ? 0 : at));
}

std::string TextFoundList::WordsLine() const
{
    // The trimmed words joined by ", ", with empty slots skipped, cut at 80 bytes.
    std::string line;
    for (const std::string& word : result_.words.word) {
        const std::string_view w = TrimRightBlanks(word);
        if (w.empty())
            continue;
        if (!line.empty())
            line += ", ";
        line += w;
    }
    return line.substr(0, std::min<size_t>(line.size(), 80));
}

std::string TextFoundList::SearchWords() const
{
    // Five slots of 41 bytes each: a length byte, then up to 40 word bytes, and zeros after them.
    // Example: "heart" in slot 1 puts 5 at byte 41 and the word at bytes 42 to 46.
    std::string block(5 * 41, '\0');
    for (size_t i = 0; i < 5 && i < result_.words.word.size(); ++i) {
        const std::string& word = result_.words.word[i];
        const size_t n = std::min<size_t>(word.size(), 40);
        block[i * 41] = static_cast<char>(n);
        block.replace(i * 41 + 1, n, word.substr(0, n));
    }
    return block;
}

void TextFoundList::Start(VybRec& rec)
{
    rec.Count = static_cast<int32_t>(result_.entries.size());
    rec.StatusText = WordsLine();
    // The icon caption is the first 8 bytes of the words line, lowered.
    rec.IconCaption = KamLowerText(rec.StatusText.substr(0, std::min<size_t>(rec.StatusText.size(), 8)));
}

std::string TextFoundList::Info(uint8_t kind, uint8_t sub, const TVybRow& row, std::string_view key) const
{
    // The words take the flags column's number.
    constexpr int kWordsColumn = 24;
    // Without split columns, sub numbers above 2 are shifted by 2 into the column numbering.
    // Example: sub 22 becomes 24, the words column.
    const int column = ActiveDrugColumns().split || sub <= 2 ? sub : sub + 2;
    // The cell hint of the words column is the cell's own key text.
    if (column == kWordsColumn && kind == InfoKind::CellHint)
        return std::string(key);
    if (column == kWordsColumn && kind == InfoKind::HeadingHint)
        return ProgramText("VybLek", "hdrt");
    return DrugList::Info(kind, sub, row, key);
}

std::string_view TextFoundList::CheckTables()
{
    if (!OpenDrugs())
        return "NoData";
    return LoadDrugSigns() ? std::string_view() : "ErrSgn";
}

void TextFoundList::Fetch(VybRec& rec, TVybRow& row, std::string& text)
{
    row.Pos = -1;
    if (!OpenDrugs()) {
        ReportNoData();
        return;
    }
    const auto count = static_cast<int32_t>(result_.entries.size());
    int32_t p = -1;
    int step = 1;
    // Positions are 1-based indexes into result_.entries, and Fetch does no lookup to find them.
    // Seek always starts at the first entry.
    switch (rec.FetchMode) {
    case FetchModeCode::Seek:
        rec.FoundPos = 1;
        rec.TopPos = 0;
        p = 1;
        break;
    case FetchModeCode::First: p = 1; break;
    case FetchModeCode::ReadFirstShown: p = rec.Rows[1].Pos; break;
    case FetchModeCode::Before:
        p = rec.Rows[1].Pos - 1;
        step = -1;
        break;
    case FetchModeCode::After: p = rec.Rows[rec.RowCount].Pos + 1; break;
    case FetchModeCode::Last:
        p = count;
        step = -1;
        break;
    case FetchModeCode::AtTopPos:
        // A stored top position can fall outside a shorter result, so it is clamped to [1, count],
        // or to 1 when the result is empty.
        p = std::clamp(rec.FoundPos + rec.TopPos, 1, std::max(1, count));
        step = -1;
        break;
    default: return;
    }
    std::string drug;
    for (; p >= 1 && p <= count; p += step) {
        const uint32_t entry = result_.entries[static_cast<size_t>(p - 1)];
        const int32_t recNo = text_search::ResultRecord(entry);
        ReadRecord(MainTable.dat, recNo, drug);
        // A record that cannot be read ends the fetch without a row, after the status is cleared.
        if (DbStatus != 0) {
            DbStatus = 0;
            return;
        }
        // A zero ButtonState (the list's start value) filters nothing, so the check is skipped.
        if (rec.ButtonState != 0 && RecordExcluded(drug, recNo, rec.ButtonState))
            continue;
        FormatRecordLine(drug, recNo, false, text, true, !ActiveDrugColumns().split);
        // The row is cut or padded to the flags column's offset, and the found words take that
        // place.
        text.resize(kWordsAt, ' ');
        text += FoundWordsText(result_.words, static_cast<uint8_t>(text_search::ResultWords(entry)));
        row.Pos = p;
        row.Aux = recNo;
        row.Offer1 = recNo;
        row.Offer2 = 0;
        FetchWorked();
        return;
    }
}

namespace {

TextSearchRunner& Runner()
{
    // The runner, when one is set, replaces TTextSet::GetResult in OpenTextFoundList.
    static TextSearchRunner runner;
    return runner;
}

} // namespace

TextSearchRunner SetTextSearchRunner(TextSearchRunner runner)
{
    // Returns the previous runner, so a caller can set it back afterwards.
    TextSearchRunner old = std::move(Runner());
    Runner() = std::move(runner);
    return old;
}

TVyb* OpenTextFoundList(uint16_t code)
{
    // The signs first: a search must never end in a list that cannot open.
    if (!OpenDrugs()) {
        ShowError(ProgramText("Chyby", "NoData"));
        return nullptr;
    }
    if (!LoadDrugSigns()) {
        ShowError(ProgramText("Chyby", "ErrSgn"));
        return nullptr;
    }
    StatCount(code);
    TextSearchResult result;
    // The runner or GetResult fills the result. No list opens when it reports no hits or yields no
    // entries.
    const int found = Runner() ? Runner()(result) : TTextSet::GetResult(result, false);
    if (found <= 0 || result.entries.empty())
        return nullptr;
    const char letter = TextFoundList::LetterOf(result.letter);
    auto list = std::make_shared<TextFoundList>(std::move(result));
    const DrugColumnSet& set = ActiveDrugColumns();
    ListWindowSpec w;
    w.code = code;
    w.geometry = ExtraColumnGeometry(set, "Tx", static_cast<int>(kWordsWidth), true);
    w.order = ColumnNamesToOrder(
        ExtraColumnNames(set, "Tx", true),
        set.split
            ? "Kod/18,Naz/42,Sil/33,LFo/27,Bal/21,Tx/24,ATC,SR,Ob,Drz,ZeD,VP,Uh,Naz/66,TR/"
              "3,DP,NV,Zav,Sil,Tx,TR,"
              "Naz,InS,LFo,Bal,Ex,DD,DDB,RC/40,EAN,Bra,RC/60"
            : "Kod/18,Naz/42,Dop/24,Tx/24,ATC,SR,Ob,Drz,ZeD,VP,Uh,Naz/66,TR/3,DP,NV,Zav,Dop,Tx,TR,Naz,InS,Ex,"
              "DD,DDB,RC/40,EAN/18,Bra,RC/60");
    w.header = DrugListHeader(set, '0');
    // The header is cut at the flags heading so that the words heading takes its place, matching
    // the rows cut at kWordsAt.
    w.header.resize(std::min(w.header.size(), kWordsHeaderAt));
    WriteAt(w.header, kWordsHeaderAt, ProgramText("VybLek", "hdrt"));
    w.caption = ProgramText("VybLek", std::string("n") + letter);
    w.icon = "ILText";
    w.helpKeyword = "VybLek";
    w.links = {LinkKind::None, LinkKind::Drug, LinkKind::None};
    w.letter = letter;
    w.buttonState = 0;
    w.buttonStateM = 0;
    w.options = 0;
    w.maxTyped = 0;
    w.editKind = '-';
    w.buttons = "?SD1U=";
    // Every search shows its own hits: an open list of an earlier search
    // holds other words.
    w.alwaysNew = true;
    w.placement = ListPlacement::MaximisedUnderMain;
    return OpenListWindow(w, std::move(list));
}
