/*
 * Shows list windows whose rows come from a fixed vector of record numbers rather than from an
 * index walk. ResultSetWalk turns the window's fetch mode into a start position and a direction
 * over that vector. Each list's Fetch reopens its table, then FetchResultRow walks the vector,
 * reads each record by number and lets a per-list lambda step over the record or write its row
 * text. Start sets the window's count to the vector's size. The Show functions fill a
 * ListWindowSpec and pass it, with a new list source, to OpenListWindow.
 */
#include "lists/conditions/result_lists.h"

#include "datastore/db_status.h"
#include "datastore/drug_helpers.h"
#include "datastore/sign_sets.h"
#include "datastore/table_layouts.h"
#include "datastore/text_table.h"
#include "frame/commands/kind_code.h"
#include "lists/toolkit/column_language.h"
#include "lists/toolkit/list_window.h"

// ------------------------------------------------------------------ walk

int32_t ResultSetWalk::Start(const VybRec& rec) const
{
    // Shown rows are 1-based in rec.Rows. Before starts one above the first shown row, and After
    // starts one below the last shown row, Rows[RowCount]. For example, with Rows[1].Pos = 5,
    // Before starts at 4 and steps down.
    switch (rec.FetchMode) {
    case FetchModeCode::ReadFirstShown: return rec.Rows[1].Pos;
    case FetchModeCode::Before: return rec.Rows[1].Pos - 1;
    case FetchModeCode::After: return rec.Rows[rec.RowCount].Pos + 1;
    case FetchModeCode::Last: return Size() - 1;
    case FetchModeCode::AtTopPos: return rec.TopPos;
    // Any other mode, First and Seek included, starts at the beginning of the set.
    default: return 0;
    }
}

bool ResultSetWalk::Backwards(uint8_t mode)
{
    // AtTopPos steps downwards from TopPos, so it delivers the nearest entry at or before the
    // remembered top.
    return mode == FetchModeCode::Before || mode == FetchModeCode::Last || mode == FetchModeCode::AtTopPos;
}

// --------------------------------------------------------------- reads

namespace {

// Whether one of a result list's tables opens; `t` stands on its code index.
bool OpenResultTable(TDbTable& t, const char* table, const char* index, uint16_t length)
{
    // DbStatus is a shared status. It is cleared first so an earlier error does not count here,
    // and cleared again so a failure here does not reach the next database call.
    DbStatus = 0;
    OpenTable(t, TFileId(table), TFileId(index), length);
    const bool open = DbStatus == 0 && t.dat.IsOpen();
    DbStatus = 0;
    return open;
}

// Walks `walk` from the fetch mode's start, reading each entry of `t`'s
// record file; `row` gets the first record `accept`(record, number) takes
// (it writes the row's text).
template <typename Accept>
void FetchResultRow(ResultSetWalk& walk, TDbTable& t, VybRec& rec, TVybRow& row, Accept&& accept)
{
    // -1 tells the caller no row was made; it stays so when the walk ends without an accepted
    // record.
    row.Pos = -1;
    // Valid record numbers run from 1 to count - 1, so a file with count 11 accepts 1..10.
    const int32_t records = t.dat.count - 1;
    std::string record;
    walk.Walk(rec, [&](int32_t p, int32_t recNo) {
        // Returning false makes Walk move on to the next entry without a read.
        if (recNo < 1 || recNo > records)
            return false;
        ReadRecord(t.dat, recNo, record);
        // A read error resets the status and stops the whole walk, so no later entry is tried and
        // row.Pos stays -1.
        if (DbStatus != 0) {
            DbStatus = 0;
            walk.StopWalk();
            return false;
        }
        if (!accept(record, recNo))
            return false;
        // Pos is the position in the vector; Aux and Offer1 carry the record number, which is what
        // linked windows receive.
        row.Pos = p;
        row.Aux = recNo;
        row.Offer1 = recNo;
        return true;
    });
}

} // namespace

// ------------------------------------------------------------ drug list

std::string_view DrugResultList::CheckTables()
{
    DbStatus = 0;
    // CheckTables of the drug list also loads the sign sets, because RecordExcluded in Fetch reads
    // them.
    OpenTable(table_, TFileId("kl"), TFileId("klkod"), kKlLayout.Length());
    if (DbStatus != 0 || !table_.dat.IsOpen()) {
        DbStatus = 0;
        return "NoData";
    }
    // The filter word reads the drug signs.
    if (LoadSignSets(SignSets(), DataDir(), "kl", table_.dat.count - 1) != 0)
        return "ErrSgn";
    return {};
}

void DrugResultList::Start(VybRec& rec)
{
    // Zero and out-of-range entries are counted too, although Fetch steps over them.
    rec.Count = walk_.Size();
}

void DrugResultList::Fetch(VybRec& rec, TVybRow& row, std::string& text)
{
    row.Pos = -1;
    // The table is reopened on every fetch, so a table that fails to open gives an empty row
    // rather than an error.
    if (!OpenResultTable(table_, "kl", "klkod", kKlLayout.Length()))
        return;
    // split is passed negated as FormatRecordLine's last argument, as DrugList::DeliverRow does.
    const bool split = ActiveDrugColumns().split;
    FetchResultRow(walk_, table_, rec, row, [&](std::string& record, int32_t recNo) {
        // With a zero button state the exclusion test is skipped and every readable record is
        // shown.
        if (rec.ButtonState != 0 && RecordExcluded(record, recNo, rec.ButtonState))
            return false;
        // Bit 0x100 is the same keep flag that DrugList::DeliverRow derives from button 1.
        FormatRecordLine(record, recNo, (rec.ButtonState & 0x100) != 0, text, true, !split);
        return true;
    });
}

// ---------------------------------------------------------- device list

bool DeviceResultList::OpenDevices()
{
    return OpenResultTable(devices_, "pzt", "pztkod", kPztLayout.Length());
}

std::string_view DeviceResultList::CheckTables()
{
    return OpenDevices() ? std::string_view() : "NoData";
}

void DeviceResultList::Start(VybRec& rec)
{
    rec.Count = walk_.Size();
}

void DeviceResultList::Fetch(VybRec& rec, TVybRow& row, std::string& text)
{
    row.Pos = -1;
    if (!OpenDevices())
        return;
    FetchResultRow(walk_, devices_, rec, row, [&](std::string& record, int32_t) {
        text = DeviceRowText(record, 'Q');
        return true;
    });
}

// ------------------------------------------------------- substance list

std::string ComponentResultList::RowText(std::string_view record)
{
    // The row starts with a zero status byte, followed by the code and kind fields as they stand,
    // then the substance part.
    std::string text(1, '\0');
    text += FieldBytes(record, kSubstanceCode);
    text += FieldBytes(record, kSubstanceRecordKind);
    text += SubstanceRowText(record);
    return text;
}

std::string_view ComponentResultList::CheckTables()
{
    return OpenResultTable(substances_, "kk", "kkkod", kKkLayout.Length()) ? std::string_view() : "NoData";
}

void ComponentResultList::Start(VybRec& rec)
{
    rec.Count = walk_.Size();
}

void ComponentResultList::Fetch(VybRec& rec, TVybRow& row, std::string& text)
{
    row.Pos = -1;
    if (!OpenResultTable(substances_, "kk", "kkkod", kKkLayout.Length()))
        return;
    // Bit 0x10 is toggled by Shift+F3 in React. While it is on, only records whose kind field is
    // exactly " 0" give rows.
    const bool mainNames = (rec.ButtonState & 0x10) != 0;
    FetchResultRow(walk_, substances_, rec, row, [&](std::string& record, int32_t) {
        if (mainNames && FieldBytes(record, kSubstanceRecordKind) != " 0")
            return false;
        text = RowText(record);
        return true;
    });
}

ListAction ComponentResultList::React(VybRec& rec, ListAction action)
{
    // Button N: main names only, or every name found.
    if (action == ListAction::ShiftF3) {
        // XOR toggles the bit, so a second press shows every name again. RefillInPlace refetches
        // without moving to the start.
        rec.ButtonState ^= 0x10;
        return ListAction::RefillInPlace;
    }
    // Every other action goes to a DrugList with letter 'Q', so this window takes the drug lists'
    // commands.
    return drugCommand_.React(rec, action);
}

// ------------------------------------------------------------ goods list

bool GoodsResultList::OpenGoodsTable()
{
    return OpenResultTable(table_, "pfa", "pfakod", kPfaLayout.Length());
}

std::string_view GoodsResultList::CheckTables()
{
    return OpenGoodsTable() ? std::string_view() : "NoData";
}

void GoodsResultList::Start(VybRec& rec)
{
    rec.Count = walk_.Size();
}

void GoodsResultList::Fetch(VybRec& rec, TVybRow& row, std::string& text)
{
    row.Pos = -1;
    if (!OpenGoodsTable())
        return;
    FetchResultRow(walk_, table_, rec, row, [&](std::string& record, int32_t) {
        // The leading zero byte stands in the same status place as in the substance rows.
        text = std::string(1, '\0') + GoodsRowText(record);
        return true;
    });
}

// ------------------------------------------------------------ openers

namespace {

// Both drug openers share this spec and differ only in buttons, caption and status text.
ListWindowSpec DrugResultSpec(const char* buttons)
{
    const DrugColumnSet& set = ActiveDrugColumns();
    ListWindowSpec w;
    w.code = KindOf("DQU");
    w.geometry = DrugListGeometry(set, 'Q');
    w.order = DrugListOrder(set, 'Q');
    w.header = DrugListHeader(set, 'Q');
    w.icon = "ILNaz";
    w.helpKeyword = "VybLek";
    // The drug record is offered in the middle of the three link slots, matching Offer1 set by
    // FetchResultRow.
    w.links = {LinkKind::None, LinkKind::Drug, LinkKind::None};
    w.letter = 'Q';
    w.editKind = '-';
    w.buttons = buttons;
    w.alwaysNew = true;
    w.placement = ListPlacement::Placed;
    return w;
}

TVyb* OpenDrugResult(ListWindowSpec spec, const std::vector<int32_t>& records, const std::string& statusText,
                     const std::string& iconCaption)
{
    spec.statusText = statusText;
    spec.iconCaption = iconCaption;
    // The window's count is the vector's size, the same number Start writes into rec.Count.
    spec.count = static_cast<int32_t>(records.size());
    return OpenListWindow(spec, std::make_shared<DrugResultList>(records));
}

} // namespace

TVyb* ShowDrugResultList(const std::vector<int32_t>& records, const std::string& statusText)
{
    // An empty status text falls back to "Medikace".
    const std::string status = statusText.empty() ? std::string("Medikace") : statusText;
    // The icon caption is the text up to the first blank. With no blank, find returns npos and the
    // whole text is used, so "Medikace" stays "Medikace".
    const std::string icon = status.substr(0, status.find(' '));
    return OpenDrugResult(DrugResultSpec("?="), records, status, icon);
}

TVyb* ShowDrugConditionResult(const std::vector<int32_t>& records)
{
    ListWindowSpec spec = DrugResultSpec("?SD1U=");
    spec.caption = ProgramText("VybLek", "n5");
    // The status text is the found-text key followed by the number of entries, including entries
    // that Fetch will step over.
    const std::string status = ProgramText("Podminka", "Nalez") + " " + std::to_string(records.size());
    return OpenDrugResult(spec, records, status, ProgramText("Podminka", "Pdm"));
}

TVyb* ShowDeviceConditionResult(const std::vector<int32_t>& records)
{
    ListWindowSpec w;
    w.code = KindOf("TQU");
    w.caption = ProgramText("VybPZT", "nQ");
    w.geometry = DeviceListGeometry();
    w.order = DeviceListOrder();
    w.header = DeviceListHeader();
    w.icon = "ILNaz";
    w.links = {LinkKind::None, LinkKind::Device, LinkKind::None};
    w.twoLineRows = true;
    w.letter = 'Q';
    w.editKind = '-';
    w.buttons = "?=";
    w.alwaysNew = true;
    w.placement = ListPlacement::Placed;
    w.statusText = ProgramText("Podminka", "Nalez") + " " + std::to_string(records.size());
    w.iconCaption = ProgramText("Podminka", "Pdm");
    w.count = static_cast<int32_t>(records.size());
    return OpenListWindow(w, std::make_shared<DeviceResultList>(records));
}

ListWindowSpec SubstanceNameWindowSpec(uint16_t code, const std::string& caption, char letter)
{
    ListWindowSpec w;
    w.code = code;
    w.caption = caption;
    // The column layout is compiled against the field widths of the kk table layout.
    w.geometry = CompileColumnLayout("KodSq Zdr=05Naz=77SulZav.", ColumnWidthTableOf(kKkLayout),
                                     "Kod,Sq,Zdr,Naz,Sul,Zav");
    w.order = "3/72,0,1,3/102,4,5,2,3";
    // The header gets a leading zero byte, in the place of the rows' status byte.
    w.header = std::string(1, '\0') + ProgramText("VybKomp", "hdr");
    w.icon = "IKNaz";
    w.helpKeyword = "VybLat";
    w.links = {LinkKind::None, LinkKind::Substance, LinkKind::None};
    w.letter = letter;
    return w;
}

TVyb* ShowComponentConditionResult(const std::vector<int32_t>& records)
{
    ListWindowSpec w = SubstanceNameWindowSpec(KindOf("CQU"), ProgramText("VybKomp", "n5"), 'Q');
    w.editKind = '-';
    w.buttons = "?N=";
    w.alwaysNew = true;
    w.placement = ListPlacement::Placed;
    w.statusText = ProgramText("Podminka", "Nalez") + " " + std::to_string(records.size());
    w.iconCaption = ProgramText("Podminka", "Pdm");
    w.count = static_cast<int32_t>(records.size());
    return OpenListWindow(w, std::make_shared<ComponentResultList>(records));
}

TVyb* ShowGoodsResultList(const std::vector<int32_t>& records, const std::string& statusText)
{
    ListWindowSpec w;
    w.code = KindOf("PQU");
    w.geometry = GoodsListGeometry();
    // The flag column leads, as in the goods lists.
    w.order = "9,2/120,3/78,4/21,5,6,8,7/15,0,4/42,1,7,2,3,4,9";
    w.header = GoodsListHeader();
    w.icon = "ILNaz";
    w.links = {LinkKind::None, LinkKind::Goods, LinkKind::None};
    w.letter = 'Q';
    w.editKind = '-';
    w.buttons = "?=";
    w.alwaysNew = true;
    w.placement = ListPlacement::Placed;
    w.statusText = statusText.empty() ? std::string("Medikace") : statusText;
    // This takes the first word of the status text, as in ShowDrugResultList.
    w.iconCaption = w.statusText.substr(0, w.statusText.find(' '));
    w.count = static_cast<int32_t>(records.size());
    return OpenListWindow(w, std::make_shared<GoodsResultList>(records));
}
