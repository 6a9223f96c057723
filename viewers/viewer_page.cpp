/*
 * Builds everything the viewer window shows for one record and document kind. PrepareViewerPage
 * runs the steps in order. LocateDocument fills the product code, title, document file and offset,
 * plus a device's classification-group record. ReadDocument reads the document there, and a
 * missing document ends with a notice key from NoticeKey. Otherwise the text is composed for
 * record kinds or kept as read, edited by AddKindTexts and converted by CtrlTextToHtml; photo
 * kinds build a photo page instead. Results travel in ViewerPageOutput, and table lookups go
 * through the global DbStatus, which FindByKey clears again.
 */
#include "viewers/viewer_page.h"

#include "datastore/db_table.h"
#include "datastore/drug_helpers.h"
#include "datastore/kamenici.h"
#include "datastore/system_reasons.h"
#include "datastore/table_layouts.h"
#include "datastore/text_helpers.h"
#include "datastore/text_table.h"
#include "frame/commands/document_kinds.h"
#include "platform/ascii.h"
#include "platform/coding.h"
#include "viewers/record_text.h"
#include "viewers/viewer_document.h"

namespace {

std::string FieldText(std::string_view record, FieldPos f)
{
    return GetField(record, f.start, f.length);
}

int32_t Int32At(std::string_view record, FieldPos f)
{
    // Answers -1 when the field starts before 1 or reaches past the record, so a short record
    // reads as having no document.
    if (f.start < 1 || static_cast<size_t>(f.End()) > record.size())
        return -1;
    return static_cast<int32_t>(DecodeLE32(record.data() + f.Offset()));
}

std::string Trimmed(std::string_view record, FieldPos f)
{
    return std::string(TrimBlanks(GetField(record, f.start, f.length)));
}

bool NoReimbursement(char c)
{
    // With these reimbursement kinds the prescription button stays disabled and no reimbursement
    // lines are added.
    return c == ' ' || c == '/' || c == '6';
}

// A record of a code table by its key (empty when not found).
std::string FindByKey(const char* table, const char* index, uint16_t length, const std::string& key)
{
    TDbTable t;
    OpenTable(t, TFileId(table), TFileId(index), length);
    std::string record;
    if (DbStatus == 0)
        FindRecord(t, key, record);
    // The record counts only if it begins with the key, so a lookup that lands on another record
    // answers empty. DbStatus is cleared either way, so a failed lookup does not carry into later
    // table calls.
    const bool found = DbStatus == 0 && record.compare(0, key.size(), key) == 0;
    DbStatus = 0;
    return found ? record : std::string();
}

// The reimbursement lines of the article views: "UhrL.hdr0" and the entry of
// the restriction letters, else "UhrL.uhr", then "UhrL.hdr2".
std::string ReimbursementLines(char restriction)
{
    std::string entry;
    std::string hdr0;
    std::string hdr2;
    if (restriction > '0') {
        // The restriction digit is a bit set: 1 adds "I", 4 adds "P" and 2 adds "V", always in
        // that order, so "5" gives "IP" and "7" gives "IPV". A digit of "0" or below skips the
        // lookup.
        const int bits = restriction - '0';
        std::string key;
        if (bits & 1)
            key += 'I';
        if (bits & 4)
            key += 'P';
        if (bits & 2)
            key += 'V';
        // A non-zero answer counts as found here, and only then is "hdr0" read. Without an entry
        // the general "uhr" text is used and hdr0 stays empty.
        if (GetTextEntry(DataTexts, "UhrL", key, entry) != 0)
            GetTextEntry(DataTexts, "UhrL", "hdr0", hdr0);
        else
            entry.clear();
    }
    if (entry.empty())
        entry = DataSetText("UhrL", "uhr");
    GetTextEntry(DataTexts, "UhrL", "hdr2", hdr2);
    // The lines start on a new line, and empty parts simply drop out.
    return "\r" + hdr0 + entry + hdr2;
}

// The notice of a missing document.  The summary, the English article and
// the leaflet are the texts of the registration: their notices say why a
// product has none.
std::string NoticeKey(const ViewerPageInput& in, const DocumentKindRow& kind, bool drugRecord)
{
    if (kind.IsPhoto())
        return {};
    const bool spc = kind.source == DocumentSource::Spc || kind.source == DocumentSource::SpcInteractions;
    const bool leaflet = kind.source == DocumentSource::Leaflet;
    const bool english = kind.source == DocumentSource::EnglishArticle;
    // SPC and leaflet texts default to "eNove" and all others to "rPrip"; records other than drugs
    // always get this default.
    std::string key = spc || leaflet ? "eNove" : "rPrip";
    if (!drugRecord)
        return key;
    // Indication group "93" switches the SPC and English article to "eHomeo", but the state below
    // can still override it.
    if ((spc || english) && FieldText(in.record, kDrugIndicationGroup) == "93")
        key = "eHomeo";
    // The drug's state decides last. "-" or "\" give "eZrus" for every kind, "F" gives "eSpecP"
    // for SPC, leaflet and English article, "P" gives "ePotr" only for the SPC, and "I" answers no
    // key, so no notice text shows.
    switch (FieldByte(in.record, kDrugState)) {
    case '-':
    case '\\': return "eZrus";
    case 'F': return spc || leaflet || english ? "eSpecP" : key;
    case 'P': return spc ? "ePotr" : key;
    case 'I': return {};
    default: return key;
    }
}

// Where the drug record points into the kind's document (1: composed or
// present, -1: none).
int64_t DrugDocumentOffset(std::string_view record, DocumentSource source)
{
    // Offsets come from 32-bit fields of the drug record and are -1 when the field lies outside
    // it. The composed drug record always answers 1, and a photo is present only when bit 0 of the
    // web flags is set.
    switch (source) {
    case DocumentSource::EnglishArticle: return Int32At(record, kDrugAltSummaryOffset);
    case DocumentSource::Spc:
    case DocumentSource::SpcInteractions: return Int32At(record, kDrugSpcOffset);
    case DocumentSource::Leaflet: return Int32At(record, kDrugLeafletOffset);
    case DocumentSource::DrugRecord: return 1;
    case DocumentSource::Photo: return (static_cast<uint8_t>(FieldByte(record, kDrugWebFlags)) & 1) ? 1 : -1;
    default: return Int32At(record, kDrugSummaryOffset);
    }
}

// The product, the title and where its document is.  For a device the
// record of its classification group is kept for the composer.
void LocateDocument(const ViewerPageInput& in, const DocumentKindRow& kind, ViewerPageOutput& out,
                    std::string& groupRecord)
{
    const std::string& record = in.record;
    switch (kind.link) {
    case LinkKind::Device:
        out.productCode = FieldText(record, kDeviceCode);
        // The method text hangs on the device type: the type record, found by the device's type
        // field, supplies offset, file and title. When no type record is found, these are left as
        // they were.
        if (kind.source == DocumentSource::DeviceMethod) {
            const std::string type =
                FindByKey("pzttypv", "pzttypko", kPzttypvLayout.Length(), FieldText(record, kDeviceType));
            if (!type.empty()) {
                out.offset = Int32At(type, kDeviceTypeTextOffset);
                out.docFile = kind.documentFile;
                out.titleSuffix = FieldText(type, kDeviceTypeCode) + " " + Trimmed(type, kDeviceTypeName);
            }
            return;
        }
        out.offset = 1; // the record text is composed in any case
        // The group record is looked up only for a non-blank group; it supplies the title here and
        // the group document in ReadDocument.
        if (const std::string group = FieldText(record, kDeviceClassGroup); !TrimBlanks(group).empty())
            groupRecord = FindByKey("pztuhs", "pztuhsko", kPztuhsLayout.Length(), group);
        if (!groupRecord.empty())
            out.titleSuffix = CompactToCode(FieldText(groupRecord, kClassGroupCode)) + " - " +
                              std::string(TrimBlanks(FieldText(groupRecord, kClassGroupName) +
                                                     FieldText(groupRecord, kClassGroupNameRest)));
        return;
    case LinkKind::Goods:
        out.productCode = FieldText(record, kGoodsCode);
        if (kind.IsPhoto()) {
            // A goods photo is present unless the photo byte is blank; photo pages get no document
            // file.
            out.offset = FieldByte(record, kGoodsPhoto) == ' ' ? -1 : 1;
        } else {
            out.offset = Int32At(record, kGoodsTextOffset);
            out.docFile = kind.documentFile;
        }
        out.titleSuffix =
            out.productCode + " " + Trimmed(record, kGoodsName) + " " + Trimmed(record, kGoodsSupplement);
        return;
    default:
        out.productCode = FieldText(record, kDrugCode);
        out.offset = DrugDocumentOffset(record, kind.source);
        out.docFile = kind.documentFile;
        out.titleSuffix = FormatDrugLine(record);
        // The prescription button shows for kinds that have it and is enabled unless the
        // reimbursement kind is one of NoReimbursement's.
        if (kind.Has(kPrescriptionButton)) {
            out.prescVisible = true;
            out.prescEnabled = !NoReimbursement(FieldByte(record, kDrugReimbursementKind));
        }
        if (kind.Has(kWebButtons)) {
            // Bit 1 of the web flags enables the contents link and bit 2 the prices link.
            const auto web = static_cast<uint8_t>(FieldByte(record, kDrugWebFlags));
            out.webContents = (web & 2) != 0;
            out.webPrices = (web & 4) != 0;
        }
        return;
    }
}

// Reads the document where LocateDocument found it; false when it is
// missing.  A device's group document, when the group has one, goes to
// `groupDocument` for the composer.
bool ReadDocument(const ViewerPageInput& in, const DocumentKindRow& kind, const std::string& groupRecord,
                  ViewerPageOutput& out, std::string& text, std::string& groupDocument)
{
    // A negative offset means no document, and the caller then shows a notice.
    if (out.offset < 0)
        return false;
    // A device record is composed whether or not its group has a text, so this path always answers
    // true. The group document is read only when the group's text offset is at least 1 and its
    // flag is blank. A length mismatch still hands the decoded text over, and a mismatch or damage
    // sets the length error.
    if (kind.source == DocumentSource::DeviceRecord) {
        const int32_t at = groupRecord.empty() ? -1 : Int32At(groupRecord, kClassGroupTextOffset);
        if (at >= 1 && FieldByte(groupRecord, kClassGroupFlag) == ' ') {
            out.docFile = kind.documentFile;
            const ViewerDocument doc = ReadViewerDocument(in.kind, out.docFile, at, in.dataFolder);
            if (doc.result == ViewerDocument::Result::Ok ||
                doc.result == ViewerDocument::Result::LengthMismatch)
                groupDocument = doc.text;
            if (doc.result == ViewerDocument::Result::LengthMismatch ||
                doc.result == ViewerDocument::Result::Damaged)
                out.errorMessage = "Interni chyba dat: Nesouhlas delky";
        }
        return true;
    }
    // With no document file, as for a composed drug record or a goods photo, there is nothing to
    // read and nothing is missing.
    if (out.docFile.empty())
        return true;
    const ViewerDocument doc = ReadViewerDocument(in.kind, out.docFile, out.offset, in.dataFolder);
    bool missing = false;
    // LengthMismatch keeps the decoded text and adds an error. Damaged, IoError and TooFewItems
    // make the document missing, TooFewItems without any message.
    switch (doc.result) {
    case ViewerDocument::Result::Ok: break;
    case ViewerDocument::Result::LengthMismatch:
        out.errorMessage = "Interni chyba dat: Nesouhlas delky";
        break;
    case ViewerDocument::Result::Damaged:
        out.errorMessage = "Interni chyba dat: Nesouhlas delky";
        missing = true;
        break;
    case ViewerDocument::Result::IoError: {
        // The path is the system's (UTF-8), the box's text the data code page.
        out.errorMessage = KamOfUtf8(doc.path) + ": " + IoReasonText(doc.ioStatus);
        missing = true;
        break;
    }
    case ViewerDocument::Result::TooFewItems: missing = true; break;
    }
    // The text is copied even for a missing document, because PrepareViewerPage passes it on as
    // documentText.
    text = doc.text;
    out.spcLayout = doc.spcLayout;
    out.recordName = doc.recordName;
    out.bValue = doc.bValue;
    return !missing;
}

// The composed record text of a drug or a device, with its tabs.
std::string ComposeRecordText(const ViewerPageInput& in, const DocumentKindRow& kind,
                              const std::string& groupDocument, std::vector<HtmlTab>& tabs)
{
    const RecordText composed =
        kind.source == DocumentSource::DrugRecord
            ? ComposeDrugText(in.record)
            : ComposeDeviceText(in.record, in.recordNumber, groupDocument, DeviceGroupRecord(in.record));
    // The composer's captions are separated by CR LF, and each one becomes a tab in code page 1250
    // whose anchor is its 1-based number. So "A\r\nB" gives tab "A" at anchor "1" and tab "B" at
    // "2"; a trailing CR LF adds no empty tab.
    for (size_t pos = 0; pos < composed.captions.size();) {
        size_t end = composed.captions.find("\r\n", pos);
        if (end == std::string::npos)
            end = composed.captions.size();
        tabs.push_back({KamToWin(composed.captions.substr(pos, end - pos)), std::to_string(tabs.size() + 1)});
        pos = end + 2;
    }
    return composed.text;
}

// What a kind adds to its document before it is converted: the goods'
// EAN and price, the article's note of a text in preparation, the
// reimbursement lines, the contraindications' rewrite; the summary's
// interactions select their section.
void AddKindTexts(const ViewerPageInput& in, const DocumentKindRow& kind, bool drugRecord, std::string& text,
                  ViewerPageOutput& out)
{
    const std::string& record = in.record;
    if (kind.source == DocumentSource::GoodsArticle) {
        // Goods get a section 6 holding the EAN and the price, each on its own line, with the last
        // CR removed. A field is written only when its first byte is above a blank, and the
        // section goes before section 9, else 10, else at the end.
        std::string add = CtrlCodeBytes(19, {6});
        if (static_cast<uint8_t>(FieldByte(record, kGoodsEan)) > ' ')
            add += "EAN: " + FieldText(record, kGoodsEan) + "\r";
        if (static_cast<uint8_t>(FieldByte(record, kGoodsPrice, 8)) > ' ')
            add += ProgramText("Prohlizec", "prCena") + ": " + FormatCode7(FieldText(record, kGoodsPrice)) +
                   " " + ProgramText("Prohlizec", "currency") + "\r";
        if (add.back() == '\r')
            add.pop_back();
        InsertBeforeSection(text, 9, 10, add);
    }
    // An article with a section 3 but no section 99 gets a code 18 heading with the "rPrip" text,
    // placed before section 8, else 9, else at the end.
    if (kind.source == DocumentSource::Article && HasSection(text, 3) && !HasSection(text, 99))
        InsertBeforeSection(text, 8, 9, CtrlCodeBytes(18, {3}) + ProgramText("Prohlizec", "rPrip"));
    // Reimbursement lines go before section 7 or, having no fallback, at the end.
    if (drugRecord && kind.Has(kPrescriptionButton) &&
        !NoReimbursement(FieldByte(record, kDrugReimbursementKind)))
        InsertBeforeSection(text, 7, -1, ReimbursementLines(FieldByte(record, kDrugRestrictions)));
    if (kind.source == DocumentSource::Contraindications)
        RewriteContraText(text);
    // The SPC-section kind replaces the filter with the sections named in its 4.5 text; the window
    // takes this filter back after each reset.
    if (kind.filter == InitialFilter::SpcSection) {
        out.filter.selection = InteractionSelection(text);
        out.filter.showAll = false;
        out.filter.invert = false;
    }
}

} // namespace

ViewerPageOutput PrepareViewerPage(const ViewerPageInput& in)
{
    ViewerPageOutput out;
    out.filter = in.filter;
    const DocumentKindRow& kind = DocumentKindOf(in.kind);
    const std::string& record = in.record;
    // drugRecord needs a record that was read for a drug link; it selects the drug notices and the
    // reimbursement lines.
    const bool drugRecord = kind.readsRecord && in.linkKind == LinkKind::Drug && !record.empty();

    // Nothing of a record not read: the notice of a document to come.
    std::string groupRecord;
    if (kind.readsRecord && !record.empty())
        LocateDocument(in, kind, out, groupRecord);
    std::string text;
    std::string groupDocument;
    const bool found = ReadDocument(in, kind, groupRecord, out, text, groupDocument);
    out.documentText = text;
    // A document that was found still counts as missing when there is no record or the kind reads
    // none; the notice key then depends on the kind alone.
    if (!found || record.empty() || !kind.readsRecord) {
        out.missing = true;
        out.noticeKey = NoticeKey(in, kind, drugRecord);
        return out;
    }

    // The text to convert.
    std::vector<HtmlTab> preset;
    // The device method text is read from its file but laid out as SPC; composed kinds replace the
    // read text with the composer's output and tabs.
    if (kind.source == DocumentSource::DeviceMethod) {
        out.spcLayout = true;
    } else if (kind.Composed()) {
        text = ComposeRecordText(in, kind, groupDocument, preset);
        out.spcLayout = true;
    } else if (kind.IsPhoto()) {
        std::string photos;
        if (GetTextEntry(DataTexts, "Verze", "photos", photos) == 0)
            photos = "!";
        out.page.bytes =
            BuildPhotoPage(out.productCode, in.online, MediaBase(photos, in.dataFolder, "/files/photos/"),
                           ProgramText("Chyby", "NoWeb"));
        return out;
    }
    AddKindTexts(in, kind, drugRecord, text, out);

    HtmlConversionInput conv;
    conv.kind = in.kind;
    conv.spcLayout = out.spcLayout;
    conv.filter = out.filter;
    conv.searchTerms = in.searchTerms;
    conv.recordName = out.recordName;
    // Composed kinds use main.css, other SPC-layout texts spc.css and the rest kodex.css, each
    // after the shared viewer.css.
    const char* style = kind.Composed() ? "main.css" : out.spcLayout ? "spc.css" : "kodex.css";
    conv.styleFiles = {in.programFolder + "viewer.css", in.programFolder + style};
    std::string picts;
    // As with photos, a missing "picts" entry is passed on as "!".
    if (GetTextEntry(DataTexts, "Verze", "picts", picts) == 0)
        picts = "!";
    conv.pictureBase = PictureBaseOf(in.kind, picts, in.dataFolder);
    conv.fontName = in.fontName;
    conv.fontSize = in.fontSize;
    conv.requestedParagraph = in.requestedParagraph;
    conv.requestedTextSection = in.requestedTextSection;
    conv.zkr1 = ProgramText("Prohlizec", "Zkr1");
    conv.zkr2 = ProgramText("Prohlizec", "Zkr2");
    // The composer's tabs are handed to the converter; for other kinds this list is empty.
    conv.presetTabs = preset;
    out.page = CtrlTextToHtml(text, conv);
    return out;
}
