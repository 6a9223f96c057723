/*
 * Turns a request from another program into an open window. The request's words (options "1", "2",
 * ...) are classified as a code list, drug code, EAN, ATC code, CAS number or name, looked up in
 * the matching table, and shown with the command that the "a" option or the record chooses. Every
 * effect goes through a RequestTarget: the one set by SetRequestTarget, or else a built-in target
 * that writes the request into the main form and runs its commands. Commands are 16-bit codes
 * packed from three letters by KindCode. Result lists open through function pointers registered at
 * run time, and only a log line is written when none is registered.
 */
#include "viewers/medication_list.h"
#include "viewers/medication_list_parts.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "datastore/db_table.h"
#include "datastore/kamenici.h"
#include "datastore/paragraph_codes.h"
#include "datastore/run_log.h"
#include "datastore/table_layouts.h"
#include "datastore/text_table.h"
#include "datastore/utf8_text.h"
#include "frame/config/placement_scheme.h"
#include "frame/entry_points.h"
#include "frame/hooks.h"
#include "frame/message_box.h"
#include "frame/start/command_line.h"
#include "frame/start/shared_helpers.h"
#include "frame/windows/data_form.h"
#include "frame/windows/main_form.h"
#include "frame/windows/placement.h"
#include "frame/windows/request.h"
#include "platform/ascii.h"
#include "platform/coding.h"
#include "platform/cp1250.h"
#include "platform/fs.h"
#include "platform/shared_memory.h"

using namespace medication_parts;

namespace {

// --- Request state ----------------------------------------------------------

std::atomic<DrugResultListOpener> g_drugResultListOpener{nullptr};
// The registered openers of the product and goods result lists, read with load on each use; null
// means none is registered.
std::atomic<DrugResultListOpener> g_goodsResultListOpener{nullptr};

TMainForm* MainForm()
{
    // Null when there is no main data form or it is not a TMainForm; every setter below then does
    // nothing.
    return dynamic_cast<TMainForm*>(MainDataForm());
}

// The main window's side of a request.
class MainWindowTarget : public RequestTarget {
public:
    DataSetCode ActiveDataSet() override { return CurrentDataSet(); }
    void CloseDataWindowsButMain() override { ::CloseDataWindowsButMain(); }
    void ShowDrugResultList(const std::vector<int32_t>& positions, const std::string& title) override
    {
        // With no opener registered the list is not shown; only its size is logged.
        if (DrugResultListOpener open = g_drugResultListOpener.load())
            open(positions, title);
        else
            AppendRunLog("ShowDrugResultList not available (" + std::to_string(positions.size()) +
                         " products)\r\n");
    }
    void ShowGoodsResultList(const std::vector<int32_t>& positions, const std::string& title) override
    {
        // Falls back to the base class, which only logs the count.
        if (DrugResultListOpener open = g_goodsResultListOpener.load())
            open(positions, title);
        else
            RequestTarget::ShowGoodsResultList(positions, title);
    }
    void ExecuteCommand(uint16_t code, int32_t value) override
    {
        ::ExecuteCommand(MainDataForm(), code, value);
    }
    void TileWindows() override { TileDataWindows(); }
    void SetRequestMode(uint8_t mode) override
    {
        if (TMainForm* m = MainForm())
            m->RequestMode = mode;
    }
    void SetRequestPosition(int32_t position) override
    {
        if (TMainForm* m = MainForm())
            m->LinkValues[0] = position;
    }
    void SetRequestTableKind(LinkKind kind) override
    {
        if (TMainForm* m = MainForm())
            m->LinkKinds[0] = kind;
    }
    void SetRequestCommand(uint16_t code) override
    {
        if (TMainForm* m = MainForm())
            m->Kind = code;
    }
    void SetRequestText(const std::string& text) override
    {
        if (TMainForm* m = MainForm())
            m->LookupRequest = text;
    }
    // These two are globals rather than main-form fields, so they are set even when there is no
    // main form.
    void SetRequestedParagraph(uint8_t paragraph) override { RequestedParagraph = paragraph; }
    void SetRequestedSection(uint8_t section) override { RequestedSection = section; }
};

RequestTarget*& TargetSlot()
{
    // Null selects the built-in main-window target. Nothing here deletes what the slot points to.
    static RequestTarget* slot = nullptr;
    return slot;
}

// Whole two-letter items of a list such as "MA AE AK".
bool ListHasCode(std::string_view list, std::string_view code)
{
    // Items sit at every third position, so only whole items match. In "MA AE", "AE" is found at
    // index 3, while "A A", which spans two items, is never compared.
    for (size_t i = 0; i + 2 <= list.size(); i += 3)
        if (list.substr(i, 2) == code)
            return true;
    return false;
}

uint16_t KindCode(char first, char second, char third)
{
    // Packs the low 6 bits of the first letter and the low 5 bits of the other two, so the second
    // and third letters lose their case and the first keeps it. Example: "dAK" gives 36 << 10 | 1
    // << 5 | 11 = 36907.
    return static_cast<uint16_t>(((static_cast<unsigned char>(first) & 0x3F) << 10) |
                                 ((static_cast<unsigned char>(second) & 0x1F) << 5) |
                                 (static_cast<unsigned char>(third) & 0x1F));
}

uint16_t KindCode(std::string_view three)
{
    // The view must hold at least three characters.
    return KindCode(three[0], three[1], three[2]);
}

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char RaiseSmall(char c)
{
    // ASCII only: every other byte, including code-page letters, passes unchanged.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// The command of a found drug record: the request's own, else by whether
// the product has a summary text.
uint16_t DrugCommand(uint16_t requested, const std::string& rec)
{
    if (requested != 0)
        return requested;
    // A record too short to reach the summary offset counts as having a summary. A value of -1
    // there means none and gives "dMA" instead of "dAK".
    const bool noText = rec.size() >= static_cast<size_t>(kDrugSummaryOffset.End()) &&
                        static_cast<int32_t>(DecodeLE32(rec.data() + kDrugSummaryOffset.Offset())) == -1;
    return KindCode(noText ? "dMA" : "dAK");
}

} // namespace

// --- Requests ---------------------------------------------------------------

uint8_t SectionCodeIndex(std::string_view code)
{
    // One or two digits from 1 to 98 are the section number itself. "0", "99" and longer runs fall
    // through to the abbreviation search.
    if (!code.empty() && code.size() <= 2 && IsAllDigits(code)) {
        const int n = std::stoi(std::string(code));
        if (n >= 1 && n <= 98)
            return static_cast<uint8_t>(n);
    }
    if (code.empty())
        return 0;
    // A one-character code gets a leading blank and a leading "_" stands for a blank, so "_A" and
    // "A" both search for " A".
    std::string two = code.size() == 1 ? " " + std::string(code) : std::string(code.substr(0, 2));
    if (two[0] == '_')
        two[0] = ' ';
    const std::string zkr1 = LookupText(UiTexts, "Prohlizec", "Zkr1");
    const std::string zkr2 = LookupText(UiTexts, "Prohlizec", "Zkr2");
    // If either text starts with "!", the result is 0.
    if (StartsWith(zkr1, "!") || StartsWith(zkr2, "!"))
        return 0;
    const auto up = [](char c) { return KamUpper[static_cast<unsigned char>(c)]; };
    // The two texts are read as columns: position i holds one section's abbreviation split across
    // them, compared after KamUpper folding. At most the first 100 positions are tried, and the
    // position found is the result, so a match at 0 looks the same as no match.
    const size_t n = std::min<size_t>(std::min(zkr1.size(), zkr2.size()), 100);
    for (size_t i = 0; i < n; ++i)
        if (up(zkr1[i]) == up(two[0]) && up(zkr2[i]) == up(two[1]))
            return static_cast<uint8_t>(i);
    return 0;
}

uint16_t medication::RequestCommandCode(char kind, const std::string& query)
{
    // Example: "a=dak#04" becomes "DAK#04". The character before "#" is not "P", so
    // SectionCodeIndex("04") sets section 4, and the code is cut to "DAK".
    std::string code = AsciiUpper(GetOption("a", query));
    const size_t hash = code.find('#');
    if (hash != std::string::npos && hash > 0) {
        const std::string after = code.substr(hash + 1);
        if (code[hash - 1] == 'P')
            CurrentRequestTarget().SetRequestedParagraph(ParagraphKeyToCode(after));
        else
            CurrentRequestTarget().SetRequestedSection(SectionCodeIndex(after.substr(0, 2)));
        code.resize(hash);
    }
    // A three-letter form with a leading C, D, P or T drops that letter, so "DAK" and "AK" ask for
    // the same thing.
    if (code.size() == 3 && (code[0] == 'C' || code[0] == 'D' || code[0] == 'P' || code[0] == 'T'))
        code.erase(0, 1);
    if (code.size() != 2)
        return 0;
    // The lists choose the first letter. For kind 'd', "AK" gives 'd', "XD" gives 'C' and "BA"
    // gives 'D'. A code in no list of its kind returns 0, and the example above returns
    // KindCode('d','A','K').
    char first = 0;
    if (kind == 'd') {
        if (ListHasCode("MA AE AK AB IA LL SP IS", code))
            first = 'd';
        if (ListHasCode("XD XN XS", code))
            first = 'C';
        if (ListHasCode("BA", code))
            first = 'D';
    } else if (kind == 'c') {
        if (ListHasCode("SY SN", code))
            first = 'c';
        if (ListHasCode("XC", code))
            first = 'D';
    }
    return first == 0 ? 0 : KindCode(first, code[0], code[1]);
}

RequestTarget::~RequestTarget() = default;

RequestTarget* SetRequestTarget(RequestTarget* target)
{
    // Returns the previous target so a caller can put it back.
    RequestTarget* old = TargetSlot();
    TargetSlot() = target;
    return old;
}

RequestTarget& CurrentRequestTarget()
{
    // Built on first use; a null slot always leads here.
    static MainWindowTarget mainWindow;
    RequestTarget* t = TargetSlot();
    return t ? *t : mainWindow;
}

void SetDrugResultListOpener(DrugResultListOpener opener)
{
    g_drugResultListOpener = opener;
}

DrugResultListOpener CurrentDrugResultListOpener()
{
    return g_drugResultListOpener.load();
}

void SetGoodsResultListOpener(DrugResultListOpener opener)
{
    g_goodsResultListOpener = opener;
}

DrugResultListOpener CurrentGoodsResultListOpener()
{
    return g_goodsResultListOpener.load();
}

void RequestTarget::ShowGoodsResultList(const std::vector<int32_t>& positions, const std::string&)
{
    AppendRunLog("ShowGoodsResultList not available (" + std::to_string(positions.size()) + " articles)\r\n");
}

void ShowListReport(const std::string& report)
{
    // Longer reports are cut back to whole lines. Example: a 1000-byte report whose last CR LF
    // before byte 799 starts at 780 keeps 780 bytes, then CR LF and "...". With no CR LF in that
    // range, only "..." is shown.
    constexpr size_t kMaxReportShown = 799;
    if (report.empty())
        return;
    std::string shown = report;
    if (shown.size() > kMaxReportShown) {
        // Whole lines only, then a line that says there is more.
        shown.resize(kMaxReportShown);
        const size_t lastBreak = shown.rfind("\r\n");
        shown.resize(lastBreak == std::string::npos ? 0 : lastBreak);
        shown += shown.empty() ? "..." : "\r\n...";
    }
    // The cut is made on the original bytes, and then WinToKamS converts the copy in place for
    // ShowMessage.
    WinToKamS(shown);
    ShowMessage(shown);
}

namespace {

// The windows of a list of 7-digit codes joined by ";"; false when the text
// is not such a list or none of its codes was found and the command allows
// single windows (the text is then looked up as one item).
bool OpenCodeList(const std::string& text, const std::string& query, uint16_t code, RequestTarget& target)
{
    // A list of n codes is 8n - 1 bytes (7 per code with ";" between), so its size is 7 modulo 8,
    // and more than 14 means at least two codes. For example, "0012345;0023456" has 15 bytes.
    if (!(text.size() > 14 && text[7] == ';' && text.size() % 8 == 7))
        return false;
    std::vector<int32_t> found;
    bool allDigits = true;
    // Only the 7-byte runs are tested for digits. The look-ups run only when every run is digits
    // and "kl" opens by "klkod".
    for (size_t i = 0; i < text.size(); i += 8)
        allDigits = allDigits && IsAllDigits(std::string_view(text).substr(i, 7));
    if (allDigits && OpenLookup("kl", "klkod", 0)) {
        std::string rec;
        for (size_t i = 0; i < text.size(); i += 8)
            if (FindKey(std::string_view(text).substr(i, 7), rec))
                found.push_back(LookupTable().recNo);
    }
    // Released whether or not anything was opened or searched.
    ReleaseLookup();
    // The request's own option list: a request handed over by another
    // program carries its "m", not this copy's command line.
    const std::string m = GetOption("m", query);
    int windows = 1;
    if (m.size() >= 2 && m[0] == 'f')
        windows = static_cast<unsigned char>(m[1]) & 0x0F;
    // Finding more codes than the windows allowed, or having no command, gives a result list
    // instead. Command 0 takes this branch even when nothing was found.
    if (static_cast<int>(found.size()) > windows || code == 0) {
        target.ShowDrugResultList(found, "Seznam");
        target.ExecuteCommand(code, 0);
        return true;
    }
    if (found.empty())
        return false;
    // Mode 6 is set before the windows open. Positions run from the last one found to the first,
    // each with value 1.
    target.SetRequestMode(6);
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        target.SetRequestPosition(*it);
        target.ExecuteCommand(code, 1);
    }
    if (m.find('t') != std::string::npos)
        target.TileWindows();
    return true;
}

} // namespace

namespace {

// The request's words "1", "2" ... joined by blanks, trimmed.
std::string RequestedWords(const std::string& query)
{
    std::string text;
    // Stops at the first missing number, so "1" and "3" without "2" give only the first word.
    for (int i = 1;; ++i) {
        const std::string key = std::to_string(i);
        if (!HasOption(key, query))
            break;
        if (!text.empty())
            text += ' ';
        text += GetOption(key, query);
    }
    return std::string(TrimBlanks(text));
}

// The request code of a text ("DCD" a drug code, "DEA" an EAN, "VAC" an ATC
// code, "CNA" a CAS number, base + "NA" a name): the text is brought to the
// form its look-up takes.  `base` is the data set's letter.
std::string ClassifyRequest(std::string& text, char base)
{
    std::string kind;
    // Later rules override earlier ones. ",,123" is stripped to "123" and marked NA, then the
    // digit rule makes it CD, so base 'D' returns "DCD".
    if (StartsWith(text, ",,")) {
        text.erase(0, 2);
        kind = "NA";
    }
    // A code after one "," keeps only what comes before the next comma and is padded to 7 digits,
    // so ",123,x" becomes "0000123".
    if (StartsWith(text, ",")) {
        text.erase(0, 1);
        const size_t comma = text.find(',');
        if (comma != std::string::npos)
            text.resize(comma);
        if (text.size() < 7)
            text.insert(0, 7 - text.size(), '0');
        kind = "CD";
    }
    // Up to 7 digits is a drug code; 8 to 13 digits is an EAN.
    if (text.size() < 14 && IsAllDigits(text))
        kind = text.size() < 8 ? "CD" : "EA";
    const size_t n = text.size();
    // An ATC-like text switches the base to 'V' whatever the data set, and its letters at indexes
    // 0, 3 and 4 are raised.
    if ((n == 3 || n == 4 || n == 5 || n == 7) && IsLetter(text[0]) && IsDigitRun(text, 2, 3) &&
        (n < 7 || IsDigitRun(text, 6, 7))) {
        base = 'V';
        kind = "AC";
        text[0] = RaiseSmall(text[0]);
        if (n >= 4)
            text[3] = RaiseSmall(text[3]);
        if (n >= 5)
            text[4] = RaiseSmall(text[4]);
    }
    if (StartsWith(text, "CAS") && text.size() >= 4 && (text[3] == ' ' || IsAsciiDigit(text[3]))) {
        const size_t dash = text.find('-');
        // 1-based position p of the first "-" with 4 < p < 12.
        if (dash != std::string::npos && dash + 1 > 4 && dash + 1 < 12) {
            // The blanks move the first dash to index 11. "CAS 50-00-0" has its dash at 6, gains 5
            // blanks after "CAS", and then has it at 11, so numbers of every length line up the
            // same way.
            text.insert(3, 11 - dash, ' ');
            base = 'C';
            kind = "NA";
        }
    }
    if (kind.empty())
        kind = "NA";
    // base is a copy, so the ATC and CAS overrides change only the returned code.
    return std::string(1, base) + kind;
}

// The record a request names and the command that shows it.
struct RequestedRecord {
    uint16_t command = 0;
    LinkKind tableKind = LinkKind::None;
    int32_t position = 0;
};

RequestedRecord FindRequestedRecord(const std::string& requestCode, const std::string& text,
                                    const std::string& query, uint16_t requested)
{
    std::string rec;
    RequestedRecord found;
    // References into the result let each branch fill it directly. A branch that does not find its
    // key leaves command 0.
    uint16_t& command = found.command;
    LinkKind& tableKind = found.tableKind;
    int32_t& position = found.position;
    // Each branch needs its exact text length: 7 for drug and device codes, 13 for EANs, 5 for
    // goods codes. A text of any other length looks nothing up.
    if (requestCode == "CNA") {
        if (OpenLookup("kk", "kknaz", 0) && FindKey(text, rec)) {
            tableKind = LinkKind::Substance;
            position = LookupTable().recNo;
            // The substance takes the request's 'c' command when "a" names one, and otherwise
            // "cSY".
            command = medication::RequestCommandCode('c', query);
            if (command == 0)
                command = KindCode("cSY");
        }
    } else if (requestCode == "DCD" && text.size() == 7) {
        if (OpenLookup("kl", "klkod", 0) && FindKey(text, rec)) {
            tableKind = LinkKind::Drug;
            position = LookupTable().recNo;
            command = DrugCommand(requested, rec);
        }
    } else if (requestCode == "DEA" && text.size() == 13) {
        if (OpenLookup("kle", "kleean", 0) && FindKey(text, rec)) {
            // The EAN record names the drug by its code, which is then looked up in "kl".
            const std::string drug(FieldBytes(rec, kEanDrug));
            if (OpenLookup("kl", "klkod", 0) && FindKey(drug, rec)) {
                tableKind = LinkKind::Drug;
                position = LookupTable().recNo;
                command = DrugCommand(requested, rec);
            }
        }
    } else if (requestCode == "PCD" && text.size() == 5) {
        if (OpenLookup("pfa", "pfakod", kPfaLayout.Length()) && FindKey(text, rec)) {
            tableKind = LinkKind::Goods;
            position = LookupTable().recNo;
            command = KindCode("pAR");
        }
    } else if (requestCode == "PEA" && text.size() == 13) {
        if (OpenLookup("pfa", "pfaean", kPfaLayout.Length()) && FindKey(text, rec)) {
            tableKind = LinkKind::Goods;
            position = LookupTable().recNo;
            command = KindCode("pAR");
        }
    } else if (requestCode == "TCD" && text.size() == 7) {
        if (OpenLookup("pzt", "pztkod", 0) && FindKey(text, rec)) {
            tableKind = LinkKind::Device;
            position = LookupTable().recNo;
            command = KindCode("tPR");
        }
    } else if (requestCode == "VAC") {
        std::string key = text;
        // ATC keys are 7 bytes, padded with blanks.
        key.resize(7, ' ');
        if (OpenLookup("atc", "atckod", 0) && FindKey(key, rec)) {
            tableKind = LinkKind::AtcGroup;
            position = LookupTable().recNo;
            command = KindCode("DAA");
        }
    }
    // One release serves whichever branch opened a table.
    ReleaseLookup();
    return found;
}

} // namespace

void medication::OpenRequestedItem(const std::string& query)
{
    RequestTarget& target = CurrentRequestTarget();
    std::string text = RequestedWords(query);
    if (text.empty())
        return;
    // Other data windows are closed before anything is looked up or opened.
    target.CloseDataWindowsButMain();
    const DataSetCode dataSet = target.ActiveDataSet();
    // The data set gives the request code's first letter: P for goods, T for devices, D otherwise.
    const char base = dataSet == DataSetCode::Goods ? 'P' : dataSet == DataSetCode::Devices ? 'T' : 'D';
    // The "a" option is parsed with kind 'd' whatever the data set.
    const uint16_t requested = medication::RequestCommandCode('d', query);

    // OpenCodeList handles a code list entirely; false lets the text be classified as one item.
    if (OpenCodeList(text, query, requested, target))
        return;
    const std::string requestCode = ClassifyRequest(text, base);
    const RequestedRecord found = FindRequestedRecord(requestCode, text, query, requested);
    if (found.command != 0) {
        target.SetRequestPosition(found.position);
        target.SetRequestTableKind(found.tableKind);
        target.SetRequestCommand(found.command);
        target.ExecuteCommand(found.command, 0);
        return;
    }
    // When nothing is found, the text is handed over as a look-up text, and the command packed
    // from the request code itself runs, such as "DNA" for a name.
    target.SetRequestText(text);
    target.ExecuteCommand(KindCode(requestCode), 0);
}

void AddRequestServices(ViewerServices& services)
{
    services.openRequestedItem = [](const std::string& query) { medication::OpenRequestedItem(query); };
    services.requestCommandCode = [](uint16_t kind, const std::string& query) {
        // The kind arrives as uint16_t and is narrowed to char, so 'd' and 'c' pass unchanged.
        return medication::RequestCommandCode(static_cast<char>(kind), query);
    };
}
