/*
 * Defines the specs of ten code lists, and CodeList, which serves one spec to a list window. Each
 * spec names a table with its code index and name index in Czech and English editions, plus the
 * fields used for keys, name and hide flag, the text keys for caption, header and hints, the link
 * offered, and the opener run on Enter. CodeList::Open picks the index from the list's letter.
 * Fetch returns one shown row per call, either by seeking the typed prefix or by walking from a
 * known position, and RowText formats that row. React switches the index as the user types or
 * presses Tab, and Info answers hints. CodeListWindowSpec turns a spec into a ListWindowSpec, and
 * OpenCodeList opens the window with a new CodeList.
 */
#include "lists/codes/code_lists.h"

#include <QIcon>
#include <QWidget>

#include <memory>

#include "datastore/drug_helpers.h"
#include "datastore/table_layouts.h"
#include "datastore/text_helpers.h"
#include "datastore/text_table.h"
#include "frame/commands/dispatcher.h"
#include "frame/commands/kind_code.h"
#include "frame/commands/product_commands.h"
#include "frame/config/config_file.h"
#include "frame/message_box.h"
#include "frame/pages/hints.h"
#include "frame/windows/data_form.h"
#include "lists/codes/atc_list.h"
#include "lists/devices/device_lists.h"
#include "lists/drugs/drug_lists.h"
#include "lists/drugs/list_text_helpers.h"
#include "lists/goods/goods_lists.h"
#include "lists/toolkit/column_language.h"
#include "lists/toolkit/list_window.h"

// Under FirstNotDigit, a prefix that starts with a digit goes to the code index, and anything else
// goes to the name index. With no hide flag field, every row shows under any hide rule.
const CodeListSpec kIndicationGroupList{
    .handlerName = "OpenIndicationGroupList",
    .czech = {"isv", "isvkod", "isvnaz"},
    .english = {"isva", "isvkoda", "isvnaza"},
    .layout = &kIsvLayout,
    .key1 = kIndicationGroupCode,
    .key2 = {},
    .name = kIndicationGroupName,
    .hideFlag = {},
    .rowLayout = "InS=03Naz.",
    .columnNames = "InS,Naz",
    .columnOrder = "1/90,0,1",
    .maxTyped = 56,
    .buttons = ">?=",
    .captionKey = "ni",
    .headerKey = "hi",
    .headingHintKey = "vi",
    .icon = "IInd",
    .offeredLink = LinkKind::IndicationGroup,
    .count = 100,
    .restrictedList = "DIG",
    .restrictedLink = LinkKind::IndicationGroup,
    .nameOrder = NameOrderRule::FirstNotDigit,
    .tabWhileTyped = 0,
};

// Under LongerThan3, up to three typed characters keep the current index, and a fourth switches to
// names. Tab may swap indexes while at most three characters are typed.
const CodeListSpec kCountryList{
    .handlerName = "OpenCountryList",
    .czech = {"zemv", "zemvkod", "zemvnaz"},
    .english = {"zemva", "zemvkoda", "zemvnaza"},
    .layout = &kZemvLayout,
    .key1 = kCountryCode,
    .key2 = {},
    .name = kCountryName,
    .hideFlag = kCountryListMark,
    .rowLayout = "Zem=04Naz.",
    .columnNames = "Zem,Naz",
    .columnOrder = "1/60,0,1",
    .maxTyped = 16,
    .buttons = ">?=",
    .captionKey = "nz",
    .headerKey = "hz",
    .headingHintKey = "vz",
    .icon = "IZem",
    .offeredLink = LinkKind::Country,
    .count = 60,
    .restrictedList = "DCN",
    .restrictedLink = LinkKind::Country,
    .nameOrder = NameOrderRule::LongerThan3,
    .tabWhileTyped = 3,
};

// The holders' table has one edition; its key is holder + country.
const CodeListSpec kHolderList{
    .handlerName = "OpenHolderList",
    .czech = {"drzv", "drzvkod", "drzvnaz"},
    .english = {"drzv", "drzvkod", "drzvnaz"},
    .layout = &kDrzvLayout,
    .key1 = kRegHolderCode,
    .key2 = kRegHolderCountry,
    .name = kRegHolderName,
    .hideFlag = {},
    .rowLayout = "Drz=04Zem=04Naz=99.",
    .columnNames = "Drz,Zem,Naz",
    .columnOrder = "2/90,0,1,2",
    .maxTyped = 50,
    .buttons = ">?=",
    .captionKey = "nd",
    .headerKey = "hd",
    .headingHintKey = "vd",
    .icon = "IDrz",
    .offeredLink = LinkKind::Holder,
    .count = 4600,
    .restrictedList = "DHD",
    .restrictedLink = LinkKind::Holder,
    .nameOrder = NameOrderRule::LongerThan3,
    .tabWhileTyped = 3,
};

// --------------------------------------------- device and goods code lists

namespace {

// Each triple is table, code index and name index, in the order Open reads them. The device and
// goods lists use the same triple for both languages.
constexpr TableNames kPztzemv{"pztzemv", "pztzemko", "pztzemna"};
constexpr TableNames kPztvyrv{"pztvyrv", "pztvyrko", "pztvyrna"};
// The holders are listed by name only.
constexpr TableNames kPztohl{"pztohl", "pztohlna", "pztohlna"};
constexpr TableNames kPzttypv{"pzttypv", "pzttypko", "pzttypna"};
constexpr TableNames kPztuhs{"pztuhs", "pztuhsko", "pztuhsna"};
constexpr TableNames kPfazemv{"pfazemv", "pfazemko", "pfazemna"};
constexpr TableNames kPfavyrv{"pfavyrv", "pfavyrko", "pfavyrna"};

} // namespace

// Differs from kCountryList in its tables, in its opener for the dependent device list, and in
// HideRule::FlagBlank, under which rows whose mark byte is a space are left out.
const CodeListSpec kDeviceCountryList{
    .handlerName = "OpenDeviceCountryList",
    .czech = kPztzemv,
    .english = kPztzemv,
    .layout = &kPztzemvLayout,
    .key1 = kCountryCode,
    .key2 = {},
    .name = kCountryName,
    .hideFlag = kCountryListMark,
    .rowLayout = "Zem=04Naz.",
    .columnNames = "Zem,Naz",
    .columnOrder = "1/60,0,1",
    .maxTyped = 33,
    .buttons = ">?=",
    .captionKey = "nz",
    .headerKey = "hz",
    .headingHintKey = "vz",
    .icon = "IZem",
    .offeredLink = LinkKind::DeviceCountry,
    .count = 26,
    .restrictedList = "TCN",
    .restrictedLink = LinkKind::DeviceCountry,
    .nameOrder = NameOrderRule::LongerThan3,
    .tabWhileTyped = 3,
    .hideRule = HideRule::FlagBlank,
    .opener = OpenDependentDeviceList,
    .startLetter = 'N',
};

// Has two keys, maker and country. Column1Hint::DeviceCountry makes the hint on column 1 a country
// lookup of that cell's text.
const CodeListSpec kDeviceMakerList{
    .handlerName = "OpenDeviceMakerList",
    .czech = kPztvyrv,
    .english = kPztvyrv,
    .layout = &kPztvyrvLayout,
    .key1 = kDeviceMakerCode,
    .key2 = kDeviceMakerCountry,
    .name = kDeviceMakerName,
    .hideFlag = {},
    .rowLayout = "Kod=04Zem=04Vyr.",
    .columnNames = "Kod,Zem,Vyr",
    .columnOrder = "2/40,0,1,2",
    .maxTyped = 50,
    .buttons = ">?=",
    .captionKey = "nv",
    .headerKey = "hv",
    .headingHintKey = "vv",
    .icon = "IVyr",
    .offeredLink = LinkKind::DeviceMaker,
    .count = 440,
    .restrictedList = "TFA",
    .restrictedLink = LinkKind::DeviceMaker,
    .nameOrder = NameOrderRule::LongerThan3,
    .tabWhileTyped = 3,
    .hideRule = HideRule::None,
    .opener = OpenDependentDeviceList,
    .column1Hint = Column1Hint::DeviceCountry,
    .startLetter = 'N',
};

// A name-only list: both keys are empty, NameOnly holds the letter at 'N', Tab never swaps
// indexes, and with no heading hint key HeadingHint returns nothing.
const CodeListSpec kDeviceHolderList{
    .handlerName = "OpenDeviceHolderList",
    .czech = kPztohl,
    .english = kPztohl,
    .layout = &kPztohlLayout,
    .key1 = {},
    .key2 = {},
    .name = kDeviceHolderName,
    .hideFlag = {},
    .rowLayout = "Naz.",
    .columnNames = "Naz",
    .columnOrder = "0",
    .maxTyped = 50,
    .buttons = "?=",
    .captionKey = "no",
    .headerKey = "ho",
    .headingHintKey = nullptr,
    .icon = "IDrz",
    .offeredLink = LinkKind::DeviceHolder,
    .count = 440,
    .restrictedList = "TAN",
    .restrictedLink = LinkKind::DeviceHolder,
    .nameOrder = NameOrderRule::NameOnly,
    .tabWhileTyped = 0,
    .hideRule = HideRule::None,
    .opener = OpenDependentDeviceList,
    .startLetter = 'N',
    .tabSwitches = false,
};

// FirstNotDigit with an opener, so React keeps the starting 'N' index until something is typed.
const CodeListSpec kDeviceTypeList{
    .handlerName = "OpenDeviceTypeList",
    .czech = kPzttypv,
    .english = kPzttypv,
    .layout = &kPzttypvLayout,
    .key1 = kDeviceTypeCode,
    .key2 = {},
    .name = kDeviceTypeName,
    .hideFlag = {},
    .rowLayout = "Typ=03Naz.",
    .columnNames = "Typ,Naz",
    .columnOrder = "1/90,0,1",
    .maxTyped = 50,
    .buttons = ">?=",
    .captionKey = "nt",
    .headerKey = "ht",
    .headingHintKey = "vt",
    .icon = "IInd",
    .offeredLink = LinkKind::DeviceType,
    .count = 36,
    .restrictedList = "TTY",
    .restrictedLink = LinkKind::DeviceType,
    .nameOrder = NameOrderRule::FirstNotDigit,
    .tabWhileTyped = 0,
    .hideRule = HideRule::None,
    .opener = OpenDependentDeviceList,
    .startLetter = 'N',
};

// Rows show the code padded to eleven characters and a '*' for an active group. compactCodeSeek
// turns a prefix typed in the code index into ClassGroupSeekKey's form, and ActiveMark hints
// column 1 from that '*'.
const CodeListSpec kDeviceClassList{
    .handlerName = "OpenDeviceClassList",
    .czech = kPztuhs,
    .english = kPztuhs,
    .layout = &kPztuhsLayout,
    .key1 = kClassGroupCode,
    .key2 = {},
    .name = kClassGroupName,
    .hideFlag = {},
    .rowLayout = "Kod=11ActNaz=B0.",
    .columnNames = "Kod,Act,Naz",
    .columnOrder = "2/90,0,1,2",
    .maxTyped = 50,
    .buttons = ">?=",
    .captionKey = "nu",
    .headerKey = "hu",
    .headingHintKey = "vu",
    .icon = "IATC",
    .offeredLink = LinkKind::DeviceClassGroup,
    .count = 36,
    .restrictedList = "TKA",
    .restrictedLink = LinkKind::DeviceClassGroup,
    .nameOrder = NameOrderRule::FirstNotDigit,
    .tabWhileTyped = 0,
    .hideRule = HideRule::None,
    .rowKind = CodeRowKind::ClassGroup,
    .opener = OpenDependentDeviceList,
    .column1Hint = Column1Hint::ActiveMark,
    .compactCodeSeek = true,
    .startLetter = 'N',
};

// Like kDeviceCountryList, but over the goods tables and with the goods opener.
const CodeListSpec kGoodsCountryList{
    .handlerName = "OpenGoodsCountryList",
    .czech = kPfazemv,
    .english = kPfazemv,
    .layout = &kPfazemvLayout,
    .key1 = kCountryCode,
    .key2 = {},
    .name = kCountryName,
    .hideFlag = kCountryListMark,
    .rowLayout = "Zem=04Naz.",
    .columnNames = "Zem,Naz",
    .columnOrder = "1/60,0,1",
    .maxTyped = 33,
    .buttons = ">?=",
    .captionKey = "nz",
    .headerKey = "hz",
    .headingHintKey = "vz",
    .icon = "IZem",
    .offeredLink = LinkKind::GoodsCountry,
    .count = 45,
    .restrictedList = "PCN",
    .restrictedLink = LinkKind::GoodsCountry,
    .nameOrder = NameOrderRule::LongerThan3,
    .tabWhileTyped = 3,
    .hideRule = HideRule::FlagBlank,
    .opener = OpenDependentGoodsList,
    .startLetter = 'N',
};

// Has no row layout or column names, so CodeListWindowSpec uses the fixed geometry string, which
// bypasses CompileColumnLayout. Rows are the key followed directly by the name, and one heading
// hint serves every column.
const CodeListSpec kGoodsMakerList{
    .handlerName = "OpenGoodsMakerList",
    .czech = kPfavyrv,
    .english = kPfavyrv,
    .layout = &kPfavyrvLayout,
    .key1 = kGoodsMakerCode,
    .key2 = {},
    .name = kGoodsMakerName,
    .hideFlag = {},
    .rowLayout = nullptr,
    .columnNames = nullptr,
    .columnOrder = "0",
    .maxTyped = 50,
    .buttons = "?=",
    .captionKey = "nv",
    .headerKey = "hp",
    .headingHintKey = "vv2",
    .icon = "IVyr",
    .offeredLink = LinkKind::GoodsMaker,
    .count = 700,
    .restrictedList = "PFA",
    .restrictedLink = LinkKind::GoodsMaker,
    .nameOrder = NameOrderRule::LongerThan3,
    .tabWhileTyped = 3,
    .hideRule = HideRule::None,
    .rowKind = CodeRowKind::KeyThenName,
    .opener = OpenDependentGoodsList,
    .oneHeadingHint = true,
    .geometry = "6/60",
    .startLetter = 'N',
    .tabSwitches = false,
};

std::span<const CodeListSpec* const> AllCodeListSpecs()
{
    // A static array of ten specs, so the returned span stays valid for the program's life.
    static constexpr const CodeListSpec* kAll[] = {
        &kIndicationGroupList, &kCountryList,    &kHolderList,      &kDeviceCountryList, &kDeviceMakerList,
        &kDeviceHolderList,    &kDeviceTypeList, &kDeviceClassList, &kGoodsCountryList,  &kGoodsMakerList,
    };
    return kAll;
}

std::string ClassGroupSeekKey(std::string_view typed)
{
    std::string code(typed);
    // A code typed without points gets one after every two characters: "1234" becomes "12.34".
    if (code.find('.') == std::string::npos) {
        std::string pointed;
        for (size_t i = 0; i < code.size(); ++i) {
            if (i > 0 && i % 2 == 0)
                pointed += '.';
            pointed += code[i];
        }
        code = pointed;
    }
    // Short codes are padded with '0' to eleven characters: "12.34" becomes "12.34000000".
    if (code.size() < 11)
        code.resize(11, '0');
    // The points stand where the full code has them.
    for (size_t i = 2; i < 11; i += 3)
        if (code[i] == '0')
            code[i] = '.';
    std::string key = CodeToCompact(code.substr(0, 11));
    // A '~' at index 3 of the compact key removes the key's last character, and any trailing
    // spaces are removed after it.
    if (key.size() >= 4 && key[3] == '~')
        key.pop_back();
    while (!key.empty() && key.back() == ' ')
        key.pop_back();
    return key;
}

bool FetchWalkStart(const VybRec& rec, int32_t first, int32_t last, int32_t atTopPos, int32_t& pos, int& step)
{
    // step is 1 unless a backward mode sets it, even when the mode is unknown.
    step = 1;
    switch (rec.FetchMode) {
    // Rows is read from index 1 to RowCount, the rows shown now. Before starts one above the first
    // row and walks up; After starts one below the last row.
    case FetchModeCode::ReadFirstShown: pos = rec.Rows[1].Pos; return true;
    case FetchModeCode::Before:
        pos = rec.Rows[1].Pos - 1;
        step = -1;
        return true;
    case FetchModeCode::After: pos = rec.Rows[rec.RowCount].Pos + 1; return true;
    case FetchModeCode::First: pos = first; return true;
    case FetchModeCode::Last:
        pos = last;
        step = -1;
        return true;
    case FetchModeCode::AtTopPos: pos = atTopPos; return true;
    // Any other mode, Seek included, returns false and leaves pos unset.
    default: return false;
    }
}

const TableNames& CurrentNames(const TableNames& czech, const TableNames& english)
{
    // Called on every open, so a language change takes effect at the next open.
    return EnglishTables() ? english : czech;
}

std::string SharedButtonInfo(uint8_t sub, const TVybRow& row, std::string_view key)
{
    // An empty key, or one that starts with a space, has no hint.
    if (key.empty() || key[0] == ' ')
        return {};
    // "&" has its own hint, always asked with sub 0.
    if (key == "&")
        return ButtonHintText('&', 0, false);
    // Other keys give hints only for sub 0 and 1; the last argument says whether the row's Pos is
    // nonzero.
    return sub <= 1 ? ButtonHintText(key[0], sub, row.Pos != 0) : std::string();
}

// ------------------------------------------------------------------ CodeList

bool CodeList::Open(char letter)
{
    const TableNames& names = CurrentNames(spec_.czech, spec_.english);
    // Cleared first so the result reflects this open alone.
    DbStatus = 0;
    // Only 'C' selects the code index; every other letter opens the name index.
    OpenTable(table_, TFileId(names.table), TFileId(letter == 'C' ? names.codeIndex : names.nameIndex),
              static_cast<uint16_t>(spec_.layout->Length()));
    // Success needs both a clean status and an open table.
    return DbStatus == 0 && table_.sez.IsOpen();
}

std::string_view CodeList::CheckTables()
{
    return Open('C') ? std::string_view() : "NoData";
}

char CodeList::LetterFor(std::string_view typed, char current) const
{
    // Examples: FirstNotDigit gives 'N' for "A1" and 'C' for "12" or an empty prefix; LongerThan3
    // gives 'N' for "Fran" and the current letter for "CZ".
    switch (spec_.nameOrder) {
    case NameOrderRule::FirstNotDigit:
        return !typed.empty() && (typed[0] < '0' || typed[0] > '9') ? 'N' : 'C';
    case NameOrderRule::LongerThan3: return typed.size() > 3 ? 'N' : current;
    case NameOrderRule::NameOnly: return 'N';
    }
    // Reached only for a value outside the enumerators.
    return 'C';
}

std::string CodeList::RowText(std::string_view record) const
{
    // Every row starts with a zero byte, as the header built in CodeListWindowSpec does.
    std::string text(1, '\0');
    switch (spec_.rowKind) {
    // Key and name are joined with no separator.
    case CodeRowKind::KeyThenName:
        text += FieldBytes(record, spec_.key1);
        text += FieldBytes(record, spec_.name);
        return text;
    case CodeRowKind::ClassGroup: {
        std::string code = CompactToCode(FieldBytes(record, spec_.key1));
        // Padded with spaces to eleven characters, so the mark and the name start at the same
        // column on every row.
        code.resize(11, ' ');
        text += code;
        // Any byte above a space marks an active group with '*'. The unsigned cast keeps bytes
        // above 127 from counting as negative.
        text += static_cast<uint8_t>(FieldByte(record, kClassGroupActive)) > ' ' ? '*' : ' ';
        text += FieldBytes(record, kClassGroupName);
        text += FieldBytes(record, kClassGroupNameRest);
        return text;
    }
    case CodeRowKind::KeysAndName:
    // These two kinds take the generic path below.
    case CodeRowKind::CategoryTree: break;
    }
    // Each key of nonzero length is followed by one space and then comes the name, so a list with
    // no keys shows the name alone.
    for (const FieldPos& key : {spec_.key1, spec_.key2}) {
        if (key.length == 0)
            continue;
        text += FieldBytes(record, key);
        text += ' ';
    }
    text += FieldBytes(record, spec_.name);
    return text;
}

std::string CodeList::SeekKey(const VybRec& rec) const
{
    // Only a code-index seek with something typed is compacted; the name index and an empty prefix
    // use the prefix as typed.
    if (spec_.compactCodeSeek && (rec.Letter == 'C' || rec.Letter == 'c') && !rec.Prefix.empty())
        return ClassGroupSeekKey(rec.Prefix);
    return rec.Prefix;
}

bool CodeList::Shown(std::string_view record) const
{
    switch (spec_.hideRule) {
    case HideRule::None: return true;
    // FlagSet shows only rows whose flag byte is a space, and FlagBlank only rows whose byte is
    // not. A spec with no flag field shows every row under either rule.
    case HideRule::FlagSet: return spec_.hideFlag.length == 0 || FieldByte(record, spec_.hideFlag) == ' ';
    case HideRule::FlagBlank: return spec_.hideFlag.length == 0 || FieldByte(record, spec_.hideFlag) != ' ';
    }
    // For values outside the enumerators.
    return true;
}

void CodeList::Fetch(VybRec& rec, TVybRow& row, std::string& text)
{
    // Pos -1 is set first, so every early return reports that no row was found.
    row.Pos = -1;
    if (!Open(rec.Letter))
        return;
    TDbTable& t = table_;
    // Positions run from 0 to last. An empty table gives last -1, and the walk below then does
    // nothing.
    const int32_t last = t.LeafCount() - 1;
    int32_t p = -1;
    int step = 1;
    switch (rec.FetchMode) {
    case FetchModeCode::Seek:
        FindRecord(t, SeekKey(rec), record_);
        // The lists are never strict: a prefix that is not found shows the
        // list from where it would stand.
        if (DbStatus > 0 || DbStatus == DbCode::OutOfRange || DbStatus == DbCode::BadKeyChar)
            return;
        // Any other negative status counts as a miss: it is cleared, and the walk starts where the
        // table stands.
        DbStatus = 0;
        p = t.Position();
        // The found position becomes the top of the list with a found offset of 0, which is where
        // a later AtTopPos fetch resumes.
        rec.TopPos = p;
        rec.FoundPos = 0;
        // A positive status from InitFetchRange aborts; a negative one is cleared, like the
        // seek's.
        InitFetchRange(rec, t);
        if (DbStatus > 0)
            return;
        DbStatus = 0;
        break;
    default:
        // Other modes walk from the shown rows, from either end of the index, or from TopPos +
        // FoundPos. An unknown mode fetches nothing.
        if (!FetchWalkStart(rec, 0, last, rec.TopPos + rec.FoundPos, p, step))
            return;
        break;
    }
    // Hidden rows are skipped in the walk's direction until a shown row or either end of the index
    // is reached; after a seek the walk goes forward.
    for (; p >= 0 && p <= last; p += step) {
        ReadByOrder(t, p, record_);
        // A read error ends the fetch with Pos still -1.
        if (DbStatus != 0)
            return;
        if (!Shown(record_))
            continue;
        row.Pos = p;
        // The record number fills both Aux and Offer1; Offer2 is always 0 here.
        row.Aux = t.recNo;
        row.Offer1 = t.recNo;
        row.Offer2 = 0;
        text = RowText(record_);
        return;
    }
}

ListAction CodeList::React(VybRec& rec, ListAction action)
{
    switch (action) {
    case ListAction::Tab:
        // Tab swaps the code and name indexes only while the prefix is at most tabWhileTyped long,
        // for example up to three characters for the country lists. It never does so for name-only
        // lists or for specs with tabSwitches off.
        if (spec_.tabSwitches && spec_.nameOrder != NameOrderRule::NameOnly &&
            rec.Prefix.size() <= spec_.tabWhileTyped) {
            rec.Letter = rec.Letter == 'C' ? 'N' : 'C';
            return ListAction::PrefixChanged;
        }
        return action;
    // Enter and a click open the restricted list through the spec's opener, or through
    // OpenDrugSubList when the spec has none. Either way the action is consumed.
    case ListAction::Enter:
    case ListAction::RowClicked:
        (spec_.opener != nullptr ? spec_.opener : OpenDrugSubList)(KindOf(spec_.restrictedList),
                                                                   spec_.restrictedLink);
        return ListAction::None;
    case ListAction::PrefixChanged:
        switch (spec_.nameOrder) {
        case NameOrderRule::NameOnly: break;
        // Types and groups keep their order until something is typed.
        case NameOrderRule::FirstNotDigit:
            // Without an opener, an empty prefix still goes through LetterFor and so returns to
            // the code index.
            if (!rec.Prefix.empty() || spec_.opener == nullptr)
                rec.Letter = LetterFor(rec.Prefix, rec.Letter);
            break;
        case NameOrderRule::LongerThan3: rec.Letter = LetterFor(rec.Prefix, rec.Letter); break;
        }
        return action;
    default: return action;
    }
}

std::string CodeList::Info(uint8_t kind, uint8_t sub, const TVybRow& row, std::string_view key) const
{
    switch (kind) {
    case InfoKind::CellHint:
        // For column 1, column1Hint selects a device country lookup of the cell, or the
        // active-mark text chosen by a leading '*'. Every other cell hints its own text.
        if (sub == 1 && spec_.column1Hint == Column1Hint::DeviceCountry)
            return LookupDeviceCountry(key);
        if (sub == 1 && spec_.column1Hint == Column1Hint::ActiveMark)
            return ProgramText("VybPom", !key.empty() && key[0] == '*' ? "vu1" : "vu1_");
        return std::string(key);
    case InfoKind::HeadingHint:
        if (spec_.headingHintKey == nullptr)
            return {};
        // oneHeadingHint uses the bare key for every column.
        if (spec_.oneHeadingHint)
            return ProgramText("VybPom", spec_.headingHintKey);
        // Otherwise each column has its own heading hint, the key followed by the column number:
        // "vi" with sub 2 asks for "vi2".
        return ProgramText("VybPom", spec_.headingHintKey + std::to_string(sub));
    case InfoKind::Control: return SharedButtonInfo(sub, row, key);
    default: return {};
    }
}

// ------------------------------------------------------------------ Openers

ListWindowSpec CodeListWindowSpec(const CodeListSpec& spec, uint16_t code)
{
    ListWindowSpec w;
    w.code = code;
    w.caption = ProgramText("VybPom", spec.captionKey);
    // A spec's fixed geometry wins. Otherwise the layout is compiled from rowLayout, the table
    // layout's column widths and the column names.
    w.geometry =
        spec.geometry != nullptr
            ? std::string(spec.geometry)
            : CompileColumnLayout(spec.rowLayout, ColumnWidthTableOf(*spec.layout), spec.columnNames);
    w.order = spec.columnOrder;
    w.header = std::string(1, '\0') + ProgramText("VybPom", spec.headerKey);
    w.maxTyped = spec.maxTyped;
    w.editKind = 'A';
    w.buttons = spec.buttons;
    w.icon = spec.icon;
    // Only the middle link slot is filled, with the spec's offered link.
    w.links = {LinkKind::None, spec.offeredLink, LinkKind::None};
    // The window starts in the spec's letter, so lists with 'N' open in the name index.
    w.letter = spec.startLetter;
    w.count = spec.count;
    return w;
}

TVyb* OpenCodeList(const CodeListSpec& spec, uint16_t code)
{
    // The list window receives shared ownership of a new CodeList for the spec. The openers below
    // drop the returned window pointer.
    return OpenListWindow(CodeListWindowSpec(spec, code), std::make_shared<CodeList>(spec));
}

void OpenIndicationGroupList(uint16_t code)
{
    OpenCodeList(kIndicationGroupList, code);
}

void OpenCountryList(uint16_t code)
{
    OpenCodeList(kCountryList, code);
}

void OpenHolderList(uint16_t code)
{
    OpenCodeList(kHolderList, code);
}
