// The medication list's parsing: the XML prescription list, the plain
// product list and the goods list, each into record positions.

#include "viewers/medication_list.h"
#include "viewers/medication_list_parts.h"

#include <algorithm>
#include <cstring>

#include "datastore/db_table.h"
#include "datastore/kamenici.h"
#include "datastore/paragraph_codes.h"
#include "datastore/run_log.h"
#include "datastore/table_layouts.h"
#include "datastore/text_table.h"
#include "datastore/utf8_text.h"
#include "frame/start/command_line.h"
#include "platform/ascii.h"
#include "platform/coding.h"
#include "platform/cp1250.h"
#include "platform/fs.h"

using namespace medication_parts;

// --- Parsing ----------------------------------------------------------------

bool IsAllDigits(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), IsAsciiDigit);
}

// Positions are 1-based and each one past the end fails. For "12345", checking 1..7 fails at 6.
// When to < from the loop does not run and the result is true.
bool IsDigitRun(std::string_view text, int from, int to)
{
    if (from < 1)
        return false;
    for (int i = from; i <= to; ++i)
        if (i > static_cast<int>(text.size()) || !IsAsciiDigit(text[static_cast<size_t>(i - 1)]))
            return false;
    return true;
}

// A byte names something only when it is above the blank and is neither DEL (0x7F) nor the
// no-break blank (0xA0). An empty text names nothing.
bool NamesNothing(std::string_view text)
{
    return std::none_of(text.begin(), text.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c > ' ' && c != 0x7F && c != 0xA0;
    });
}

// The first entry whose name is followed directly by "=" wins, so "pacos.jmenoX=..." does not
// match "pacos.jmeno". An entry "name=" returns the same empty string as an absent name.
std::string ListValue(const ListValues& values, std::string_view name)
{
    for (const std::string& v : values)
        if (v.size() > name.size() && v.compare(0, name.size(), name) == 0 && v[name.size()] == '=')
            return v.substr(name.size() + 1);
    return {};
}

namespace {

// The walk is line-based: each tag is recognised only at the start of a trimmed line. A code goes
// to positions[count], the index of the item still open, so items stay at their own index and an
// unresolved one keeps 0. The return counts closed items, resolved or not.
int ParseXmlList(std::string& text, std::vector<int32_t>& positions, std::vector<std::string>& dosageLines,
                 ListValues& values)
{
    values.clear();
    positions.assign(kMaxXmlItems, 0);
    std::string report;
    int count = 0;
    ReplaceTabs(text, ' ');
    bool inItem = false, inProduct = false, inPatient = false;
    std::string firstNames, surname;
    // The drug table is opened at the first code only. If it cannot be opened, codes are neither
    // resolved nor reported.
    bool drugsOpen = false, drugsTried = false;

    ForEachLine(text, [&](std::string_view raw) {
        // Once 50 items are closed no further line is looked at, which keeps positions[count]
        // inside the 50 entries.
        if (count >= kMaxXmlItems)
            return false;
        const std::string_view line = TrimBlanks(raw);
        if (StartsWith(line, "<erp:PLP>")) {
            inItem = true;
        } else if (StartsWith(line, "</erp:PLP>")) {
            inItem = false;
            ++count;
            // One dosage per item: an item without one gets an empty entry,
            // and extra ones of an item are dropped so later items stay in
            // step.
            if (static_cast<int>(dosageLines.size()) < count)
                dosageLines.emplace_back();
            while (static_cast<int>(dosageLines.size()) > count)
                dosageLines.pop_back();
        } else if (StartsWith(line, "<erp:HVLPReg>")) {
            inProduct = true;
        } else if (StartsWith(line, "</erp:HVLPReg>")) {
            inProduct = false;
        } else if (StartsWith(line, "<erp:Pacient>")) {
            inPatient = true;
        } else if (StartsWith(line, "</erp:Pacient>")) {
            inPatient = false;
            // Each closing patient tag adds a name entry, with the blank kept even when one part
            // is empty.
            values.push_back(CutLimit("pacos.jmeno=" + firstNames + " " + surname));
        } else if (StartsWith(line, "<erp:Navod>")) {
            if (inItem)
                dosageLines.push_back(ElementText(line, "<erp:Navod>"));
        } else if (StartsWith(line, "<erp:Kod>")) {
            // Codes count only inside both an item and its registered-product element; codes
            // elsewhere are ignored.
            if (inItem && inProduct) {
                const std::string code = ElementText(line, "<erp:Kod>");
                if (!drugsTried) {
                    drugsTried = true;
                    drugsOpen = OpenLookup("kl", "klkod", kKlLayout.Length());
                }
                if (drugsOpen) {
                    std::string rec;
                    // Fewer than seven digits would match a longer code by prefix.
                    if (IsDigitRun(code, 1, 7) && FindKey(std::string_view(code).substr(0, 7), rec))
                        positions[static_cast<size_t>(count)] = LookupTable().recNo;
                    else
                        AddReportLine(report, "nenalezen ", code);
                }
            }
        } else if (StartsWith(line, "<erp:Jmena>")) {
            if (inPatient)
                firstNames = ElementText(line, "<erp:Jmena>");
        } else if (StartsWith(line, "<erp:Prijmeni>")) {
            if (inPatient)
                surname = ElementText(line, "<erp:Prijmeni>");
        }
        return true;
    });
    // Dosages of an unclosed last item do not belong to a counted one.
    if (static_cast<int>(dosageLines.size()) > count)
        dosageLines.resize(static_cast<size_t>(count));
    // The text becomes the report, which is empty when every code was found.
    text = report;
    ReleaseLookup();
    return count;
}

} // namespace

// Lines are split at CR LF, and a last line without one is counted too. For "nenalezen
// 1234567\r\nparafarm. 12345" the result is 1.
int NotFoundReportLines(std::string_view report)
{
    int count = 0;
    for (size_t from = 0; from < report.size();) {
        size_t end = report.find("\r\n", from);
        if (end == std::string_view::npos)
            end = report.size();
        count += StartsWith(report.substr(from, end - from), "nenalezen ") ? 1 : 0;
        // The +2 skips the CR LF. After the last line it passes the end and stops the loop.
        from = end + 2;
    }
    return count;
}

int ParseMedicationList(std::string& text, std::vector<int32_t>& positions,
                        std::vector<std::string>& dosageLines, ListValues& values)
{
    dosageLines.clear();
    // The byte-order mark is dropped first, so a plain list does not carry it into its first line.
    if (StartsWith(text, kBom))
        text.erase(0, kBom.size());
    if (!IsXmlList(text)) {
        const int n = ResolveDrugCodeList(text, positions, values);
        // A plain list has no dosages: one empty entry per resolved product keeps dosageLines the
        // same length as the filled positions.
        dosageLines.assign(static_cast<size_t>(n), std::string());
        return n;
    }
    return ParseXmlList(text, positions, dosageLines, values);
}

int ResolveDrugCodeList(std::string& text, std::vector<int32_t>& positions, ListValues& values)
{
    values.clear();
    // A first line "=name" gives the patient's name. For "=Jan Novak\r\n0012345" the entry is
    // "pacos.jmeno=Jan Novak" and the list starts at "0012345".
    if (StartsWith(text, "=")) {
        const size_t lf = text.find('\n');
        std::string name = text.substr(1, lf == std::string::npos ? std::string::npos : lf - 1);
        if (!name.empty() && name.back() == '\r')
            name.pop_back();
        values.push_back(CutLimit("pacos.jmeno=" + name));
        text.erase(0, lf == std::string::npos ? text.size() : lf + 1);
    }
    // Here count advances only for found drugs, so the positions are packed with no 0 between
    // them, unlike the XML list.
    positions.assign(kMaxPlainProducts, 0);
    ReplaceTabs(text, kTabStandIn);
    SkipHeading(text);

    std::string report;
    int count = 0;
    std::string rec;
    ForEachLine(text, [&](std::string_view line) {
        if (count >= kMaxPlainProducts)
            return false;
        if (IsCommentLine(line) || NamesNothing(line))
            return true;
        // The seven-digit test comes before the five-digit one because every seven-digit line also
        // begins with five digits.
        if (IsDigitRun(line, 1, 7)) {
            // When the table cannot be opened, the line is skipped without a report line.
            if (!OpenLookup("kl", "klkod", kKlLayout.Length()))
                return true;
            if (FindKey(line.substr(0, 7), rec))
                positions[static_cast<size_t>(count++)] = LookupTable().recNo;
            else
                AddReportLine(report, "nenalezen ", line);
        } else if (IsDigitRun(line, 1, 5)) {
            // A five-digit goods code is only reported, as found or not; it never yields a
            // position.
            if (!OpenLookup("pfa", "pfakod", kPfaLayout.Length()))
                return true;
            AddReportLine(report, FindKey(line.substr(0, 5), rec) ? "parafarm. " : "nenalezen ", line);
        } else {
            // A name ends before a word that begins with a digit (the
            // strength), its blank kept so that the name is not a prefix of
            // a longer one.
            std::string_view key = line;
            // For "PARALEN 500MG TBL" the key is "PARALEN " with its blank. A line with no
            // blank-then-digit keeps its whole text as the key.
            for (size_t i = 0; i + 1 < line.size(); ++i)
                if (line[i] == ' ' && IsAsciiDigit(line[i + 1])) {
                    key = line.substr(0, i + 1);
                    break;
                }
            std::string kamKey(key);
            WinToKamS(kamKey);
            // Drugs are searched first, then goods. A goods hit is reported with the whole line, a
            // miss with the key only.
            if (OpenLookup("kl", "klnaz", kKlLayout.Length()) && FindKey(kamKey, rec)) {
                positions[static_cast<size_t>(count++)] = LookupTable().recNo;
            } else if (OpenLookup("pfa", "pfanaz", kPfaLayout.Length()) && FindKey(kamKey, rec)) {
                AddReportLine(report, "parafarm. ", line);
            } else {
                AddReportLine(report, "nenalezen ", key);
            }
        }
        return true;
    });
    text = report;
    ReleaseLookup();
    return count;
}

// A heading "= Chyby N" sets the code length L: 6 uses the "pfahem" index, 13 the "pfaean" index,
// and any other value the "pfakod" index with N digits. For "= Chyby 13" the EAN index is used. A
// value that is not 1-6 digits, or is below 1, leaves L at 5.
int ResolvePfaCodeList(std::string& text, std::vector<int32_t>& positions)
{
    int L = 5;
    // The work is done on a copy, so the caller's text is left as it was when the table cannot be
    // opened.
    std::string body = text;
    if (StartsWith(body, "=")) {
        size_t end = body.find_first_of("\r\n");
        if (StartsWith(body, "= Chyby ")) {
            const std::string number = body.substr(8, end == std::string::npos ? std::string::npos : end - 8);
            int value = 0;
            bool ok = !number.empty() && number.size() <= 6 && IsAllDigits(number);
            if (ok)
                value = std::stoi(number);
            // A length below 1 would let every line match.
            if (value >= 1)
                L = value;
        }
        if (end == std::string::npos)
            end = body.size();
        else if (body[end] == '\r' && end + 1 < body.size() && body[end + 1] == '\n')
            end += 2;
        else
            end += 1;
        body.erase(0, end);
    }
    ReplaceTabs(body, kTabStandIn);
    SkipHeading(body);

    const char* index = L == 6 ? "pfahem" : L == 13 ? "pfaean" : "pfakod";
    if (!OpenLookup("pfa", index, kPfaLayout.Length())) {
        ReleaseLookup();
        return 0;
    }
    // Positions are reset only after the open succeeds, so on failure the caller's vector is left
    // as it was.
    positions.assign(kMaxGoodsPositions, 0);
    const FieldPos field = L == 6 ? kGoodsHemCode : L == 13 ? kGoodsEan : kGoodsCode;

    std::string report;
    int count = 0;
    std::string rec;
    ForEachLine(body, [&](std::string_view line) {
        if (count >= kMaxGoodsPositions)
            return false;
        if (IsCommentLine(line) || NamesNothing(line))
            return true;
        // A line shorter than L, or with a non-digit among its first L characters, is reported
        // whole.
        if (!IsDigitRun(line, 1, L)) {
            AddReportLine(report, "nenalezen ", line);
            return true;
        }
        const std::string_view key = line.substr(0, static_cast<size_t>(L));
        if (!FindKey(key, rec)) {
            AddReportLine(report, "nenalezen ", line);
            return true;
        }
        TDbTable& t = LookupTable();
        positions[static_cast<size_t>(count++)] = t.recNo;
        // The same code may stand on one further record (a second package).
        if (count < kMaxGoodsPositions) {
            // The record after the hit in index order counts only if its field equals the key and
            // the key fills the field. A line therefore yields at most two positions, and the
            // bound check keeps the second within 5000.
            ReadByOrder(t, t.Position() + 1, rec);
            if (DbStatus == 0 && FieldDiffers(rec, field.start, field.length, key) == 0 &&
                static_cast<int>(key.size()) == field.length)
                positions[static_cast<size_t>(count++)] = t.recNo;
        }
        return true;
    });
    text = report;
    // The shared table handle is released only after the last line has been looked up.
    ReleaseLookup();
    return count;
}
