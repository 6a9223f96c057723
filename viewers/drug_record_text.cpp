// The drug record text: the price blocks, the outage, the classes, the
// registration, further data and the company contacts of a drug.

#include <algorithm>
#include <array>
#include <string>

#include "datastore/drug_helpers.h"
#include "datastore/table_layouts.h"
#include "datastore/text_helpers.h"
#include "datastore/text_table.h"
#include "lists/drugs/list_text_helpers.h"
#include "viewers/record_text.h"
#include "viewers/record_text_parts.h"

using namespace record_parts;

namespace {

// Seven slot pairs: SlotOfKind puts each upper-case price kind letter in an even slot and its
// lower-case twin in the odd slot after it, and PriceBlocks walks the seven pairs.
constexpr int kPriceSlots = 14;

// ------------------------------------------------------------ drug parts

int SlotOfKind(char kind)
{
    // The cast through uint8_t keeps bytes above 127 from turning negative before the arithmetic.
    const int k = static_cast<uint8_t>(kind);
    // Upper-case letters take even slots and lower-case ones odd slots: 'A' gives 0, 'a' gives 1,
    // 'C' gives 4, 'c' gives 5.
    int slot = k >= 'a' ? 2 * (k - 'a') + 1 : 2 * (k - 'A');
    // Letters past 'G' or 'g' all fall into slot 12; for example 'h' gives 15 and is moved to 12.
    if (slot > 13)
        slot = 12;
    // Bytes below 'A', such as digits, give a negative slot and land in slot 0.
    if (slot < 0)
        slot = 0;
    return slot;
}

// A blank kind letter marks an empty slot: ReadPriceSlots fills unused slots with blanks, and
// PriceBlocks blanks the letter of slot 0 to hide it.
bool SlotFilled(const std::string& rec)
{
    return FieldByte(rec, kPriceSlot) != ' ';
}

// Walks the outage's replacement field as a run of fixed-width drug codes and writes one line per
// shown replacement; a code is shown only when it is found, its state is not '-' or '\\', and its
// ATC code shares the first three characters with the drug's.
void Replacements(CtrlTextWriter& w, std::string_view outage, std::string_view drug)
{
    const std::string list = TrimmedField(outage, kOutageReplacements);
    TDbTable* kl = OpenedTable(kDrugsByCode);
    bool first = true;
    // Puts a line break before every written entry except the first.
    auto line = [&]() {
        if (!first)
            LineBreak(w);
        first = false;
    };
    std::string rec;
    constexpr size_t kStep = kDrugCode.length;
    for (size_t i = 0; i < list.size(); i += kStep) {
        const std::string piece = list.substr(i, kStep);
        // Blank pieces are padding and write nothing.
        if (TrimView(piece).empty())
            continue;
        // Only the last piece can be shorter than a code; it writes a fixed data-set text in place
        // of a product.
        if (piece.size() < kStep) {
            line();
            w.Text(DataSetText("Hlav", "vyp_kl"));
            continue;
        }
        // A missing table or an unknown code is skipped without output.
        if (kl == nullptr || !FindExact(*kl, piece, rec))
            continue;
        const char status = FieldByte(rec, kDrugState);
        if (status == '-' || status == '\\')
            continue;
        // the same ATC main group
        if (FieldBytes(rec, kDrugAtc).substr(0, 3) != FieldBytes(drug, kDrugAtc).substr(0, 3))
            continue;
        line();
        // The line joins code and name with commas, puts blanks between strength, form and
        // package, and ends with the ATC code.
        w.Field(Trim(piece) + ", " + TrimmedField(rec, kDrugName) + ", " + TrimmedField(rec, kDrugStrength) +
                " " + TrimmedField(rec, kDrugForm) + " " + TrimmedField(rec, kDrugPackage) + ", " +
                TrimmedField(rec, kDrugAtc));
    }
}

// The section shows only when the drug's outage byte is above blank and the outage table holds a
// record with the drug's code; otherwise no heading or caption is added.
void OutageSection(CtrlTextWriter& w, std::string& captions, std::string_view drug)
{
    if (!AboveBlank(FieldByte(drug, kDrugOutage)))
        return;
    TDbTable* t = OpenedTable(kOutagesByCode);
    std::string rec;
    if (t == nullptr || !FindExact(*t, FieldText(drug, kDrugCode), rec))
        return;
    Heading(w, DataSetText("Hlav", "vypad"));
    AddCaption(captions, DataSetText("Hlav", "vypadZ"));
    TableDrug(w);
    // Upper-casing makes a lower-case type letter find the same text key as its capital.
    char kind = AsciiUpperChar(FieldByte(rec, kOutageType));
    DrugLabelCell(w, "vtyp");
    w.Text(DataSetText("VypTyp", Key(kind)));
    DrugLabelCell(w, "vod");
    w.Text(DayMonthYearText(FieldText(rec, kOutageStart)));
    if (const std::string reason = TrimmedField(rec, kOutageReason); !reason.empty()) {
        DrugLabelCell(w, "duvod");
        w.Field(reason);
    }
    DrugLabelCell(w, "obnov");
    const std::string renewal = FieldText(rec, kOutageRenewal);
    // The renewal value "99CZ" is shown as a fixed data-set text instead of being read as a date.
    w.Text(renewal == "99CZ" ? DataSetText("Hlav", "vyp_oo") : DayMonthYearText(renewal));
    // The label is written even when Replacements finds nothing to show.
    DrugLabelCell(w, "nahr");
    Replacements(w, rec, drug);
    if (const std::string note = TrimmedField(rec, kOutageNote); !note.empty()) {
        DrugLabelCell(w, "pozn");
        w.Field(note);
    }
    SectionEnd(w);
}

void ClassesSection(CtrlTextWriter& w, std::string& captions, std::string_view drug)
{
    // The heading and caption always come out; rows without data show " -" or are left out.
    Heading(w, DataSetText("Hlav", "tridy"));
    AddCaption(captions, DataSetText("Hlav", "tridyZ"));
    TableDrug(w);
    const std::string code = FieldText(drug, kDrugCode);
    DrugLabelCell(w, "inds");
    w.Text(LookupIsv(FieldText(drug, kDrugIndicationGroup)));

    const std::string atc = FieldText(drug, kDrugAtc);
    DrugLabelCell(w, "atc5");
    w.Text(Trim(LookupAtc(atc, code)));
    w.Field(" (" + Trim(atc) + ")");
    // Only when the ATC code has a sixth character is its five-character parent shown too, e.g.
    // "ABCDE01" adds a row for "ABCDE".
    if (AboveBlank(FieldByte(drug, kDrugAtc, 5))) {
        const std::string atc4 = atc.substr(0, std::min<size_t>(atc.size(), 5));
        DrugLabelCell(w, "atc4");
        w.Text(Trim(LookupAtc(atc4, code)));
        w.Field(" (" + Trim(atc4) + ")");
    }

    DrugLabelCell(w, "ddd");
    // Trimming the joined dose and unit leaves an empty string when both are blank, which shows as
    // " -".
    const std::string ddd = Trim(FieldText(drug, kDrugDailyDose) + " " + FieldText(drug, kDrugDailyDoseUnit));
    w.Field(ddd.empty() ? std::string(" -") : ddd);

    // integer part, then decimals from character 6
    const std::string db = FieldText(drug, kDrugSecondDailyDose);
    // The first five characters stay and a point goes in before the sixth when that is not blank:
    // "   12500" gives "   12" + "." + "500", trimmed to "12.500", while "   12   " gives just
    // "12".
    std::string dddb = db.substr(0, std::min<size_t>(db.size(), 5));
    dddb += FieldByte(drug, kDrugSecondDailyDose, 5) != ' ' ? '.' : ' ';
    if (db.size() > 5)
        dddb += db.substr(5);
    dddb = Trim(dddb);
    if (!dddb.empty()) {
        DrugLabelCell(w, "dddb");
        w.Field(dddb);
    }

    DrugLabelCell(w, "lzav");
    // The dependence letter keys the ZavW text, with angle-bracket tags removed.
    w.Text(StripAngleTags(DataSetText("ZavW", Key(FieldByte(drug, kDrugDependence)))));

    DrugLabelCell(w, "dopig");
    const DopingCode dop = DopingWordingKey(FieldText(drug, kDrugDoping));
    // No shown code means no doping mark, written as " -".
    if (dop.shown.empty()) {
        w.Text(" -");
    } else {
        w.Field(dop.shown);
        w.Text(" - " + StripAngleTags(DataSetText("DopW", dop.key)));
    }

    DrugLabelCell(w, "narvl");
    const std::string nv = FieldText(drug, kDrugGovernmentRegulation);
    if (TrimView(nv).empty()) {
        w.Text(" -");
    } else {
        // The raw regulation code is written as a field, followed by its Dnv text.
        w.Field(nv);
        w.Text(" - " + DataSetText("Dnv", nv));
    }
    SectionEnd(w);
}

void RegistrationSection(CtrlTextWriter& w, std::string& captions, std::string_view drug)
{
    Heading(w, DataSetText("Hlav", "regis"));
    AddCaption(captions, DataSetText("Hlav", "regisZ"));
    TableDrug(w);
    // The registration type row appears only when its letter is not blank.
    if (const char tr = FieldByte(drug, kDrugRegistrationType); tr != ' ') {
        DrugLabelCell(w, "treg");
        w.Text(DataSetText("RetW", Key(tr)));
    }
    const char status = FieldByte(drug, kDrugState);
    DrugLabelCell(w, "sreg");
    // A blank state looks up the key "_" instead.
    w.Text(DataSetText("RegW", status == ' ' ? std::string("_") : Key(status)));
    // The states '-' and '\\' add their cancellation month and year; these are the same two states
    // that Replacements skips and that get no trade row in GeneralSection.
    if (status == '-' || status == '\\')
        w.Text(" (" + MonthYearText(FieldText(drug, kDrugCancellationDate)) + ")");
    if (FieldByte(drug, kDrugHolder) != ' ') {
        DrugLabelCell(w, "drz");
        // The holder is looked up by holder code followed by country code; the country name comes
        // from the country code alone.
        w.Text(Trim(LookupHolder(FieldText(drug, kDrugHolder) + FieldText(drug, kDrugHolderCountry))) + ", " +
               Trim(LookupCountry(FieldText(drug, kDrugHolderCountry))));
    }
    // The row shows only when FormatTwoCodes gives a non-empty text from the registration number
    // and the parallel-import code.
    if (const std::string rc =
            FormatTwoCodes(FieldText(drug, kDrugRegistrationNumber), FieldText(drug, kDrugParallelImport));
        !rc.empty()) {
        DrugLabelCell(w, "rcis");
        w.Field(rc);
    }
    if (const char bra = FieldByte(drug, kDrugBraille); bra != ' ') {
        DrugLabelCell(w, "brail");
        w.Text(DataSetText("Bra", Key(bra)));
    }
    SectionEnd(w);
}

// slot0 is price slot 0 as read, before PriceBlocks blanks its letter in its own copy, so the 'A'
// test below holds even when no price block is shown for it.
void FurtherSection(CtrlTextWriter& w, std::string& captions, std::string_view drug, const std::string& slot0)
{
    Heading(w, DataSetText("Hlav", "dalsi"));
    AddCaption(captions, DataSetText("Hlav", "dalsiZ"));
    TableDrug(w);
    DrugLabelCell(w, "exsp");
    const std::string ex = TrimmedField(drug, kDrugShelfLife);
    if (ex.empty())
        w.Text(" -");
    else
        w.Field(ex.substr(0, ex.size() - 1) + " " + ex.back());

    // The average price shows only for kinds 'E' and 'S', each with its own label key, "prumE" or
    // "prumS".
    if (const char kind = FieldByte(drug, kDrugAveragePriceKind); kind == 'E' || kind == 'S') {
        DrugLabelCell(w, std::string("prum") + kind);
        w.Field(FormatCode7(FieldText(drug, kDrugAveragePrice)));
        w.Text(CurrencySuffix());
    }
    if (FieldByte(slot0, kPriceSlot) == 'A') {
        // The original price row needs the byte at offset 8 of the price to be above blank; its
        // label depends on whether the regulation type is 'M'.
        if (AboveBlank(FieldByte(slot0, kPriceOriginal, 8))) {
            DrugLabelCell(w, FieldByte(slot0, kPriceRegulationType) == 'M' ? "vyrc" : "puvc");
            w.Field(FormatCode8(FieldText(slot0, kPriceOriginal)));
            w.Text(CurrencySuffix());
        }
        if (const char lv = FieldByte(slot0, kPriceLegalNoteV); AboveBlank(lv)) {
            DrugLabelCell(w, "puvl");
            w.Text(DataSetText("LegV", Key(lv)));
        }
    }
    // The EAN count is a binary byte, so zero rather than a blank means there are no EAN records.
    if (static_cast<uint8_t>(FieldByte(drug, kDrugEanCount)) != 0) {
        // The EAN codes of kinds above "7".
        TDbTable* kle = OpenedTable(kEansByCode);
        std::string rec;
        std::string eans;
        const std::string code = FieldText(drug, kDrugCode);
        if (kle != nullptr && FindExact(*kle, code, rec)) {
            do {
                // Only kinds above '7' are listed, joined with commas.
                if (static_cast<uint8_t>(FieldByte(rec, kEanKind)) > '7') {
                    if (!eans.empty())
                        eans += ", ";
                    eans += TrimmedField(rec, kEanCode);
                }
            } while (NextInOrder(*kle, rec) && SameCode(rec, kEanDrug, code));
        }
        if (!eans.empty()) {
            DrugLabelCell(w, "eany");
            w.Field(eans);
        }
    }
    SectionEnd(w);
}

void CompanySection(CtrlTextWriter& w, std::string& captions, std::string_view drug)
{
    // Without a company record the whole section, heading and caption included, is left out.
    TDbTable* t = OpenedTable(kCompaniesByCode);
    std::string rec;
    if (t == nullptr || !FindExact(*t, FieldText(drug, kDrugCompany), rec))
        return;
    Heading(w, DataSetText("Hlav", "vpois"));
    AddCaption(captions, DataSetText("Hlav", "vpoisZ"));
    TableDrug(w);
    auto row = [&](const char* key, const std::string& value) {
        if (value.empty())
            return;
        DrugLabelCell(w, key);
        w.Field(value);
    };
    // Joins two values with three blanks or gives the non-empty one alone; two empty values give
    // an empty string, for which row writes nothing.
    auto joined = [](const std::string& a, const std::string& b) {
        return a.empty() ? b : b.empty() ? a : a + "   " + b;
    };
    row("nazSp", TrimmedField(rec, kCompanyName));
    row("webSp", TrimmedField(rec, kCompanyWeb));
    row("mailSp", joined(TrimmedField(rec, kCompanyMail1), TrimmedField(rec, kCompanyMail2)));
    row("telSp", joined(TrimmedField(rec, kCompanyPhone1), TrimmedField(rec, kCompanyPhone2)));
    SectionEnd(w);
}

} // namespace

// ---------------------------------------------------------------- the drug

namespace {

using PriceSlots = std::array<std::string, kPriceSlots>;

// The price records of a drug, each in the slot of its kind letter; an
// empty slot holds blanks.
PriceSlots ReadPriceSlots(std::string_view drug, const std::string& code)
{
    PriceSlots slots;
    // Blanks of the full price-record length let SlotFilled and the field reads treat an empty
    // slot like a record with blank fields.
    slots.fill(std::string(kCvzpLayout.Length(), ' '));
    // A blank reimbursement kind means no price records are looked up and every slot stays empty.
    if (AboveBlank(FieldByte(drug, kDrugReimbursementKind))) {
        TDbTable* t = OpenedTable(kPricesByCode);
        std::string rec;
        if (t != nullptr && FindExact(*t, code, rec)) {
            do {
                // A later record for the same slot replaces an earlier one, including kinds that
                // SlotOfKind clamps together.
                slots[static_cast<size_t>(SlotOfKind(FieldByte(rec, kPriceSlot)))] = rec;
            } while (NextInOrder(*t, rec) && SameCode(rec, kPriceDrug, code));
        }
    }
    return slots;
}

// Whether only the first two slots hold records.
bool SinglePricePair(const PriceSlots& slots)
{
    // Any record from slot 2 on makes the result false; the answer is passed to every
    // ComposePriceBlock call.
    for (int i = 2; i < kPriceSlots; ++i)
        if (SlotFilled(slots[static_cast<size_t>(i)]))
            return false;
    return true;
}

// The general data: name, strength, form, package, dispensing, stock.
void GeneralSection(CtrlTextWriter& w, std::string& captions, std::string_view drug)
{
    Heading(w, DataSetText("Hlav", "obec"));
    AddCaption(captions, DataSetText("Hlav", "obecZ"));
    TableDrug(w);
    DrugLabelCell(w, "nazev");
    w.Field(TrimmedField(drug, kDrugName));
    if (const std::string s = TrimmedField(drug, kDrugStrength); !s.empty()) {
        DrugLabelCell(w, "sila");
        w.Field(s);
    }
    const std::string form = TrimmedField(drug, kDrugForm);
    DrugLabelCell(w, "lform");
    // A translated form is written as text; without a translation the raw form is written as a
    // field.
    if (const std::string t = TranslateUnitText(form); !t.empty())
        w.Text(t);
    else
        w.Field(form);
    // The tablet split row appears only for forms containing "TBL".
    if (form.find("TBL") != std::string::npos) {
        DrugLabelCell(w, "pulit");
        w.Text(DataSetText("PulTyp", Key(FieldByte(drug, kDrugTabletSplit))));
    }
    if (const std::string s = TrimmedField(drug, kDrugPackage); !s.empty()) {
        DrugLabelCell(w, "vbal");
        w.Field(s);
    }
    {
        const std::string pack = FieldText(drug, kDrugPackageType);
        std::string t = DataSetText("Obal", pack);
        // A table text that is empty or starts with a blank or '!' counts as no entry, and the
        // trimmed raw code is shown as a field instead.
        const bool viaTable = !(t.empty() || t[0] == ' ' || t[0] == '!');
        if (!viaTable)
            t = Trim(pack);
        if (!TrimView(t).empty()) {
            DrugLabelCell(w, "tbal");
            if (viaTable)
                w.Text(t);
            else
                w.Field(t);
        }
    }
    DrugLabelCell(w, "vydej");
    // Dispensing keys are the letter followed by "_"; a blank letter shows " -".
    if (const char vp = FieldByte(drug, kDrugDispensing); vp == ' ')
        w.Text(" -");
    else
        w.Text(DataSetText("VydW", Key(vp) + "_"));
    // States '-' and '\\' get no trade row; otherwise a category byte of '1' or above reads yes.
    if (const char status = FieldByte(drug, kDrugState); status != '-' && status != '\\') {
        DrugLabelCell(w, "obch");
        w.Text(static_cast<uint8_t>(FieldByte(drug, kDrugCategory)) >= '1' ? ProgramText("Uvod", "ano")
                                                                           : ProgramText("Uvod", "ne"));
    }
    SectionEnd(w);
}

// The price blocks, pair by pair: an equal twin shows in its pair's block.
void PriceBlocks(CtrlTextWriter& w, std::string& captions, PriceSlots slots, bool single)
{
    // an "A" record of an empty slot shows no price block
    if (FieldByte(slots[0], kPriceReimbursementLetter) == '6' ||
        FieldByte(slots[0], kPriceReimbursementLetter) == '8')
        slots[0][static_cast<size_t>(kPriceSlot.Offset())] = ' ';
    // slots arrives as a copy, so blanking the letter of slot 0 above for reimbursement letters
    // '6' and '8' stays local; pair j covers slots 2j and 2j+1.
    for (int j = 0; j < 7; ++j) {
        const std::string& upper = slots[static_cast<size_t>(2 * j)];
        const std::string& lower = slots[static_cast<size_t>(2 * j + 1)];
        const bool hasUpper = SlotFilled(upper);
        const bool hasLower = SlotFilled(lower);
        if (!hasUpper && !hasLower)
            continue;
        if (!hasUpper) {
            // A lone lower slot gets its own block.
            ComposePriceBlock(w, captions, lower, single, {});
        } else if (hasLower && SamePriceTerms(upper, lower)) {
            // Equal price terms give one block from the upper record, carrying the lower record's
            // limitation text.
            ComposePriceBlock(w, captions, upper, single, TrimmedField(lower, kPriceLimitation));
        } else {
            // Differing terms give two blocks, upper first.
            ComposePriceBlock(w, captions, upper, single, {});
            if (hasLower)
                ComposePriceBlock(w, captions, lower, single, {});
        }
    }
}

} // namespace

RecordText ComposeDrugText(std::string_view drug)
{
    // The lock is held for the whole composition, since every section reads shared tables.
    const auto lock = LockTables();
    RecordText out;
    CtrlTextWriter w;
    std::string& captions = out.captions;
    const PriceSlots slots = ReadPriceSlots(drug, FieldText(drug, kDrugCode));
    // single is worked out once from the slots as read and passed to every price block.
    const bool single = SinglePricePair(slots);
    // The sections write in this fixed order, and each adds its caption in the same order, so the
    // captions follow the text.
    GeneralSection(w, captions, drug);
    OutageSection(w, captions, drug);
    ClassesSection(w, captions, drug);
    RegistrationSection(w, captions, drug);
    FurtherSection(w, captions, drug, slots[0]);
    PriceBlocks(w, captions, slots, single);
    CompanySection(w, captions, drug);
    // A code 0 closes the control text before it is taken.
    w.Code(0);
    out.text = w.Take();
    return out;
}
