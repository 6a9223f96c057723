// The device record text: the device's data, its reimbursement variants and
// the paragraphs borrowed from its group's document.

#include <algorithm>
#include <string>
#include <vector>

#include "datastore/drug_helpers.h"
#include "datastore/text_helpers.h"
#include "datastore/text_table.h"
#include "lists/drugs/list_text_helpers.h"
#include "viewers/record_text.h"
#include "viewers/record_text_parts.h"

using namespace record_parts;

namespace {

// Borrow applies this limit before cutting back to an item boundary, so a borrowed paragraph never
// exceeds it.
constexpr int kBorrowedLimit = 9999; // bytes copied of a borrowed paragraph

// ---------------------------------------------------------- device parts

// A paragraph of the device's document borrowed by its marker: the bytes
// after code 19 (v) up to the next code 19 or the end, at most 9999 bytes,
// whole items only.
struct Borrowed {
    bool present = false;
    std::string text;
};

// Returns an absent Borrowed with empty text when the document has no code 19 with this value. A
// marker with nothing after it still counts as present, with empty text.
Borrowed Borrow(std::string_view doc, int value)
{
    Borrowed b;
    CtrlItem marker;
    if (!FindCode19(doc, value, marker))
        return b;
    b.present = true;
    // The marker's own bytes are skipped. Item offsets from this walk are relative to rest, so an
    // item's offset can serve directly as the paragraph's length.
    const std::string_view rest = doc.substr(static_cast<size_t>(marker.End()));
    CtrlTokenizer walk(rest);
    CtrlItem item;
    // With no later code 19 or code 0, the paragraph runs to the end of the document.
    int end = static_cast<int>(rest.size());
    while (walk.Next(item)) {
        if (item.IsCode(19) || item.IsCode(0)) {
            end = item.offset;
            break;
        }
    }
    const std::string_view para = rest.substr(0, static_cast<size_t>(end));
    // Example: a 12000-byte paragraph is first limited to 9999, and CtrlLastWholeItemEnd then
    // gives an end within those bytes that splits no item. A 500-byte paragraph is passed to it
    // whole.
    b.text = std::string(
        para.substr(0, static_cast<size_t>(CtrlLastWholeItemEnd(para, std::min(end, kBorrowedLimit)))));
    return b;
}

// An absent paragraph adds nothing, not even the line break. A present one starts on a new line
// after the cell's value and is copied raw, so its codes keep their meaning.
void AppendBorrowed(CtrlTextWriter& w, const Borrowed& b)
{
    if (!b.present)
        return;
    LineBreak(w);
    w.Raw(b.text);
}

// The heading, and the caption appended to the record's captions, both come from data set "tHla"
// under different keys.
void DeviceHeading(CtrlTextWriter& w, std::string& captions, const char* key, const char* caption)
{
    Heading(w, DataSetText("tHla", key));
    AddCaption(captions, DataSetText("tHla", caption));
}

// The code character is written as a field, followed by " - " and its text looked up under the
// same key in the given section.
void CodeAndText(CtrlTextWriter& w, char c, std::string_view section)
{
    w.Field(Key(c));
    w.Text(" - " + DataSetText(section, Key(c)));
}

// The records of a device's code that follow the given one in key order.
std::vector<std::string> Variants(std::string_view device, int32_t recordNumber)
{
    std::vector<std::string> out;
    // Records of one code are found through the code index, starting at the first exact match.
    TDbTable* t = OpenedTable(kDevicesByCode);
    std::string rec;
    const std::string code = FieldText(device, kDeviceCode);
    // An unopened index or an unknown code gives no variants.
    if (t == nullptr || !FindExact(*t, code, rec))
        return out;
    std::vector<std::pair<int32_t, std::string>> same;
    // The do-while keeps the first match unconditionally. It stops at the first record in key
    // order with another code, or at the index's end.
    do {
        same.emplace_back(t->recNo, rec);
    } while (NextInOrder(*t, rec) && SameCode(rec, kDeviceCode, code));
    // From after the given record; when it is not among them, after the first.
    size_t from = 1;
    // Example: records 10, 11 and 12 share the code. For record number 11, from becomes 2 and only
    // record 12 is returned; for 99, from stays 1 and records 11 and 12 are returned. A code with
    // a single record returns none.
    for (size_t i = 0; i < same.size(); ++i)
        if (same[i].first == recordNumber) {
            from = i + 1;
            break;
        }
    for (size_t i = from; i < same.size(); ++i)
        out.push_back(std::move(same[i].second));
    return out;
}

} // namespace

// -------------------------------------------------------------- the device

namespace {

// 1. The basic data; whether the device belongs to a classification group.
bool DeviceBasics(CtrlTextWriter& w, std::string& captions, std::string_view device, std::string_view group)
{
    // Each section opens with its heading and a table, then label cells each followed by their
    // value, and closes with SectionEnd.
    DeviceHeading(w, captions, "tZakl", "zZakl");
    TableDevice(w);
    DeviceLabelCell(w, "Kod");
    w.Field(FieldText(device, kDeviceCode));
    // The previous-code row appears only when the field's first character is not blank.
    if (FieldByte(device, kDevicePreviousCode) != ' ') {
        DeviceLabelCell(w, "PKod");
        w.Field(FieldText(device, kDevicePreviousCode));
    }
    DeviceLabelCell(w, "Naz");
    w.Field(TrimmedField(device, kDeviceName));
    DeviceLabelCell(w, "Dop");
    w.Field(TrimmedField(device, kDeviceSupplement));
    // The maker row is written only when the maker code is non-blank and found in the makers
    // table. Its country follows after a comma.
    if (!TrimView(FieldText(device, kDeviceMaker)).empty()) {
        TDbTable* t = OpenedTable(kDeviceMakersByCode);
        std::string rec;
        if (t != nullptr && FindExact(*t, FieldText(device, kDeviceMaker), rec)) {
            DeviceLabelCell(w, "Vyr");
            w.Field(TrimmedField(rec, kDeviceMakerName));
            w.Text(", " + Trim(LookupCountry(FieldText(device, kDeviceCountry))));
        }
    }
    DeviceLabelCell(w, "Bal");
    // The package letter is translated through data set "TBa", which also serves the unit below.
    w.Text(DataSetText("TBa", Key(FieldByte(device, kDevicePackage))));
    {
        const std::string type = FieldText(device, kDeviceType);
        TDbTable* t = OpenedTable(kDeviceTypesByCode);
        std::string rec;
        // The type row is always written. A type missing from the type table gets an error text
        // naming the table in place of its name.
        DeviceLabelCell(w, "Typ");
        w.Field(type);
        if (t != nullptr && FindExact(*t, type, rec)) {
            w.Text(" - ");
            w.Field(TrimmedField(rec, kDeviceTypeName));
        } else {
            w.Text(ProgramText("Chyby", "NotFndIn") + "\"PZTTYPV\"");
        }
    }
    if (const char c = FieldByte(device, kDeviceGroupMark); c != ' ') {
        DeviceLabelCell(w, "SkuPo");
        w.Field(Key(c));
    }
    // The unit and unit-package rows appear together, and only when the unit letter is not blank.
    if (const char unit = FieldByte(device, kDeviceUnit); unit != ' ') {
        DeviceLabelCell(w, "MerJd");
        w.Text(DataSetText("TBa", Key(unit)));
        DeviceLabelCell(w, "MJBal");
        w.Field(TrimmedField(device, kDeviceUnitPackage));
    }
    // Whether the device is grouped is decided from the first byte of its group field. The group
    // argument supplies the code and the two-part name, which is joined before trimming.
    const bool grouped = FieldByte(device, kDeviceClassGroup) != ' ';
    if (grouped) {
        DeviceLabelCell(w, "UhrSk", CtrlCodeBytes(20, {1}));
        EmphOn(w);
        w.Field(CompactToCode(FieldText(group, kClassGroupCode)));
        EmphOff(w);
        LineBreak(w);
        w.Field(Trim(FieldText(group, kClassGroupName) + FieldText(group, kClassGroupNameRest)));
    }
    SectionEnd(w);
    // The result decides whether GroupParagraphs writes its section.
    return grouped;
}

// 2. The paragraphs borrowed from the group's document.
void GroupParagraphs(CtrlTextWriter& w, std::string& captions, std::string_view doc, bool grouped)
{
    const Borrowed popis = Borrow(doc, 21);
    const Borrowed indikace = Borrow(doc, 36);
    const Borrowed limit = Borrow(doc, 37);
    // The section needs both a grouped device and at least one of the three paragraphs. Each
    // present paragraph gets an emphasised subheading with any leading plus removed, then its raw
    // text.
    if (grouped && (popis.present || indikace.present || limit.present)) {
        DeviceHeading(w, captions, "tUhrSk", "zUhrSk");
        auto paragraph = [&](const char* key, const Borrowed& b) {
            if (!b.present)
                return;
            ParagraphBreak(w);
            EmphOn(w);
            w.Text(WithoutLeadingPlus(DataSetText("tHla", key)));
            EmphOff(w);
            ParagraphBreak(w);
            w.Raw(b.text);
        };
        paragraph("UhPop", popis);
        paragraph("UhInd", indikace);
        paragraph("UhrLim", limit);
    }
}

// 3. The basics of the reimbursement.
void ReimbursementBasics(CtrlTextWriter& w, std::string& captions, std::string_view device,
                         std::string_view doc)
{
    DeviceHeading(w, captions, "tZakUh", "zZakUh");
    TableDevice(w);
    DeviceLabelCell(w, "PreZ");
    CodeAndText(w, FieldByte(device, kDeviceSale), "TPr");
    // The right-aligned fields count as present when their last character is.
    if (const Borrowed b = Borrow(doc, 75);
        FieldByte(device, kDeviceReimbursedShare, 1) != ' ' || b.present) {
        // The share row appears when the field's value or the paragraph of marker 75 exists; the
        // borrowed paragraph follows the value.
        DeviceLabelCell(w, "UhrP");
        w.Field(FieldText(device, kDeviceReimbursedShare));
        AppendBorrowed(w, b);
    }
    if (const Borrowed b = Borrow(doc, 73); FieldByte(device, kDeviceUsePeriod, 2) != ' ' || b.present) {
        DeviceLabelCell(w, "UziD");
        // The trailing blank separates the value from the month word. That word is added only when
        // the field itself is present, not for a row caused by the borrowed paragraph alone.
        w.Field(TrimmedField(device, kDeviceUsePeriod) + " ");
        if (FieldByte(device, kDeviceUsePeriod, 2) != ' ')
            w.Text(DataSetText("tHla", "mesic"));
        AppendBorrowed(w, b);
    }
    if (FieldByte(device, kDevicePiecesPerPeriod, 3) != ' ') {
        DeviceLabelCell(w, "KusUD");
        w.Field(TrimmedField(device, kDevicePiecesPerPeriod));
    }
    if (FieldByte(device, kDeviceMaxPrice, 8) != ' ') {
        DeviceLabelCell(w, "MaxC");
        // FormatCode7 formats the raw price, and the currency suffix follows as plain text.
        w.Field(FormatCode7(FieldText(device, kDeviceMaxPrice)));
        w.Text(CurrencySuffix());
    }
    if (const char c = FieldByte(device, kDeviceDnc); c != ' ') {
        DeviceLabelCell(w, "DNC");
        CodeAndText(w, c, "TDC");
    }
    SectionEnd(w);
}

// 4. One reimbursement variant with the group's way and limits.
void VariantSection(CtrlTextWriter& w, std::string& captions, std::string_view v, const Borrowed& way,
                    const Borrowed& limits)
{
    // Example: sequence '2' with a mark letter whose "TZd" text is X gives " 2 (X)". The heading
    // gets " 2" as a field and " (X)" as text, and the caption gets the whole string.
    std::string extra = " ";
    extra += FieldByte(v, kDeviceSequence);
    if (const char m = MaskMarkLetter(FieldByte(v, kDeviceMark), FieldByte(v, kDeviceSale)); m != ' ')
        extra += " (" + DataSetText("TZd", Key(m)) + ")";
    Heading(w, DataSetText("tHla", "tUhr"));
    w.Field(extra.substr(0, 2));
    w.Text(extra.substr(2));
    AddCaption(captions, DataSetText("tHla", "zUhr") + extra);
    TableDevice(w);
    DeviceLabelCell(w, "ZpUhr");
    CodeAndText(w, FieldByte(v, kDeviceReimbursementLetter), "TUh");
    // The way paragraph is borrowed once by the caller and repeated in every variant.
    AppendBorrowed(w, way);
    if (FieldByte(v, kDeviceReimbursement, 8) != ' ') {
        DeviceLabelCell(w, "Uhr");
        w.Field(FormatCode7(FieldText(v, kDeviceReimbursement)));
        w.Text(CurrencySuffix());
    }
    // The limit row is also written when only the borrowed limits exist; the blank letter is then
    // passed to CodeAndText.
    if (const char c = FieldByte(v, kDeviceLimit); c != ' ' || limits.present) {
        DeviceLabelCell(w, "Lim");
        CodeAndText(w, c, "TRl");
        AppendBorrowed(w, limits);
    }
    // The prescribers row is always written, followed by AppendPreCodes for the trimmed value.
    DeviceLabelCell(w, "Pre");
    const std::string pre = TrimmedField(v, kDevicePrescribers);
    w.Field(pre);
    AppendPreCodes(w, pre);
    SectionEnd(w);
}

// 5. The administration.
void Administration(CtrlTextWriter& w, std::string& captions, std::string_view device)
{
    DeviceHeading(w, captions, "tAdm", "zAdm");
    TableDevice(w);
    // A holder of four underscores gets no lookup and no row. Any other holder gets a row only
    // when found in the holders table.
    if (const std::string holder = FieldText(device, kDeviceHolder); holder != "____") {
        TDbTable* t = OpenedTable(kDeviceHoldersByCode);
        std::string rec;
        if (t != nullptr && FindExact(*t, holder, rec)) {
            DeviceLabelCell(w, "Ohl");
            w.Field(TrimmedField(rec, kDeviceHolderName));
        }
    }
    DeviceLabelCell(w, "DatZm");
    w.Field(CompactDateStr(FieldText(device, kDeviceChangeDate), false));
    SectionEnd(w);
}

} // namespace

RecordText ComposeDeviceText(std::string_view device, int32_t recordNumber, std::string_view documentText,
                             std::string_view group)
{
    // The table lock is held for the whole composition, since the sections and Variants read
    // several tables.
    const auto lock = LockTables();
    RecordText out;
    CtrlTextWriter w;
    std::string& captions = out.captions;
    // Every Borrow searches only the document up to its end, as CtrlTextUpToEnd gives it.
    const std::string_view doc = CtrlTextUpToEnd(documentText);
    const bool grouped = DeviceBasics(w, captions, device, group);
    GroupParagraphs(w, captions, doc, grouped);
    ReimbursementBasics(w, captions, device, doc);
    // These two paragraphs are borrowed once and shared by every variant section. With no
    // variants, they are not written at all.
    const Borrowed way = Borrow(doc, 76);
    const Borrowed limits = Borrow(doc, 38);
    for (const std::string& v : Variants(device, recordNumber))
        VariantSection(w, captions, v, way, limits);
    Administration(w, captions, device);
    // Code 0 closes the composed text after the administration section.
    w.Code(0);
    out.text = w.Take();
    return out;
}

std::string DeviceGroupRecord(std::string_view device)
{
    // A blank group field gives an empty string rather than a record.
    const std::string code = FieldText(device, kDeviceClassGroup);
    if (TrimView(code).empty())
        return {};
    // The code and both parts of the name.
    constexpr size_t kGroupLength = kClassGroupNameRest.End();
    const auto lock = LockTables();
    TDbTable* t = OpenedTable(kClassGroupsByCode);
    std::string rec;
    if (t != nullptr && FindExact(*t, code, rec))
        return rec.substr(0, kGroupLength);
    // An unknown code gives a record made of the device's code padded with blanks to the same
    // length.
    std::string group = code;
    group.resize(kGroupLength, ' ');
    return group;
}
