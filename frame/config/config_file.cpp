/*
 * Reads and writes the program's INI-style settings text and keeps the current settings.
 * ReadConfigText starts from DefaultConfigValues and walks the lines by section header, handing
 * each key=value line to that section's reader. It gathers [.chir] and [.jipka] lines into
 * '|'-joined item strings and the installation's own section into its record; ApplyDerived then
 * fills the values that depend on others and on the environment. WriteOwnSections writes the
 * program's sections in a fixed order, and WriteConfigText places them after the previous text's
 * foreign lines. MergeConfigText applies to the disk's text only the keys this run changed
 * relative to base. ConfigFile locates the file, loads it under saveMutex_ and guards the values
 * with settingsMutex_.
 */
#include "frame/config/config_file.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdlib>

#include "datastore/hex_base64.h"
#include "datastore/kamenici.h"
#include "datastore/service_hooks.h"
#include "datastore/text_table.h"
#include "frame/config/config_names.h"
#include "frame/config/config_scramble.h"
#include "platform/ascii.h"
#include "platform/cp1250.h"
#include "platform/file_saver.h"
#include "platform/fs.h"

namespace {

// ---------------------------------------------------------------- texts

constexpr std::string_view kDefaultToolbar = "-dMA-dAK-dLL-dSP-DBA-CXD-DXC-sPW-sBE-sBW-RMR-SSI-";
// The list that a missing, empty or too short TOOLBAR= value reads as. The writer treats it, and
// the same list without RMD, as the default and writes an empty list.
constexpr std::string_view kDefaultToolbarWithRmd = "-dMA-dAK-dLL-dSP-DBA-CXD-DXC-sPW-sBE-sBW-RMR-RMD-SSI-";
// A VZPCR= value equal to exactly these letters is read as an empty ReimbColumnLetters.
constexpr std::string_view kUnexpandedReimbLetters = "BIHKLOTUXZQN";

// A word's index here is the stored code page choice; the writer clamps the index to 4 before
// looking it up.
constexpr std::string_view kCodePageWords[] = {"OK", "ASCII", "LATIN", "WIN", "FILTER"};
// FIND= stores the index of its word. Because ApplyDerived resets values above 2, "SPC" reads back
// as 0.
constexpr std::string_view kSearchPlaceWords[] = {"KODEX", "ENG", "PATIENT", "SPC"};
// The index of the WINDOWS= word is windowMode; the writer clamps it to 4.
constexpr std::string_view kWindowModeWords[] = {"MAX", "FREE", "SCH1", "SCH2", "SCH3"};

// The sections the program writes itself; every other section of the file
// (and everything before the first section) is carried over by a save.
constexpr std::string_view kOwnSections[] = {
    "[QEV language]", "[QEV filter]", "[QEV other]", "[QEV paragr]", "[QEVW win]",
    "[QEVW sch1]",    "[QEVW sch2]",  "[QEVW sch3]", "[QEV news]",   "[QEV vis]",
};

// Does an exact, case-sensitive match over the array and returns -1 when the word is absent.
template <size_t N>
int IndexOfWord(const std::string_view (&words)[N], std::string_view w)
{
    for (size_t i = 0; i < N; ++i)
        if (words[i] == w)
            return static_cast<int>(i);
    return -1;
}

// Needs an exact header match; a differently spelled header counts as foreign and is carried over
// by a save.
bool IsOwnSection(std::string_view header)
{
    for (std::string_view s : kOwnSections)
        if (s == header)
            return true;
    return false;
}

// Returns at most n leading characters, and the whole view when it is shorter, without throwing.
std::string_view Head(std::string_view s, size_t n)
{
    return s.substr(0, std::min(n, s.size()));
}

// Twenty-four bytes hold any int64_t in decimal, sign included.
void AppendInt(std::string& out, int64_t v)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

std::string IntText(int64_t v)
{
    std::string s;
    AppendInt(s, v);
    return s;
}

// Turns separators into '/' so that FolderPart and BackupPathOf, which search only for '/', work
// on read paths.
std::string BackslashesToSlashes(std::string s)
{
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

// Paths are bytes in code page 1250 in the file and UTF-8 on the system.
std::string PathFromFile(std::string_view cp1250)
{
    return BackslashesToSlashes(Cp1250ToUtf8(cp1250));
}

// Converts back to code page 1250 bytes only; the slashes written by PathFromFile stay as they
// are.
std::string PathToFile(const std::string& utf8)
{
    return Utf8ToCp1250Lossy(utf8);
}

// Lines of a file: LF ends a line and a CR before it is dropped; a last line
// without LF counts; a UTF-8 byte-order mark at the start is ignored.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    // Drops a UTF-8 byte-order mark before splitting, so the first header still starts with '['.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::string_view line = text.substr(pos, end - pos);
        // A CR is dropped only before an LF. For example, "a\r\nb" splits into "a" and "b"; text
        // ending in "\n" gives no trailing empty line, and empty text gives no lines.
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos)
            break;
        pos = lf + 1;
    }
    return lines;
}

// A value between delimiters: the first character is the delimiter and the
// value runs to its next occurrence (or to the end).
std::string DelimitedValue(std::string_view v, size_t maxLength)
{
    // For example, "'abc'" gives "abc", "#a'b#x" gives "a'b", and a value with no closing
    // delimiter runs to the end. The result is cut to maxLength.
    if (v.empty())
        return {};
    const char delim = v.front();
    v.remove_prefix(1);
    size_t end = v.find(delim);
    if (end != std::string_view::npos)
        v = v.substr(0, end);
    return std::string(Head(v, maxLength));
}

// "'" unless the value holds one, else a printable character it lacks.
std::string Delimited(std::string_view v)
{
    // A value holding "'" gets the first printable character from '!' upward that it lacks. For
    // example, "it's" is written as "!it's!", which DelimitedValue reads back unchanged.
    char delim = '\'';
    if (v.find(delim) != std::string_view::npos) {
        for (int c = 0x21; c < 0x7F; ++c) {
            if (v.find(static_cast<char>(c)) == std::string_view::npos) {
                delim = static_cast<char>(c);
                break;
            }
        }
    }
    std::string r(1, delim);
    r += v;
    r += delim;
    return r;
}

// ---------------------------------------------------------------- reading

struct ReadState {
    // winSectionSeen and winPrinter are read by ApplyDerived to set PrintSavingOption. naming is
    // passed to ReadSchemeLine for all three scheme sections.
    bool winSectionSeen = false;
    std::optional<std::string> winPrinter;
    SchemeNaming naming = SchemeNaming::Undecided;
};

// An unknown word leaves the target as it was.
void ReadCodePage(std::string_view v, uint8_t& target)
{
    int i = IndexOfWord(kCodePageWords, v);
    if (i >= 0)
        target = static_cast<uint8_t>(i);
}

void ReadLanguageLine(ConfigValues& c, std::string_view key, std::string_view v)
{
    // LANGUAGE= keeps at most three characters; ApplyDerived lowercases them and falls back to
    // "ces".
    if (key == "LANGUAGE=")
        c.configuredLanguage = std::string(Head(v, 3));
    else if (key == "VIDEO=")
        ReadCodePage(v, c.videoCodePage);
    else if (key == "PRINTER=")
        ReadCodePage(v, c.printerCodePage);
    else if (key == "FILE=")
        ReadCodePage(v, c.fileCodePage);
    else if (key == "FILTER=")
        c.transliterationFilter = DelimitedValue(v, 128);
}

// A text searched for in the DRUG= value and the FilterFlags bit it sets. For example, "-V+HC"
// sets 2|8... no: "-V", "+H" and "C" set 2|4|16 = 22.
struct FilterMarker {
    std::string_view text;
    uint16_t bit;
};
// In the order the writer puts them.
constexpr FilterMarker kFilterMarkers[] = {
    {"-V", 2}, {"+V", 1}, {"-H", 8},  {"+H", 4},  {"C", 16},
    {"O", 32}, {"Z", 64}, {"A", 128}, {"1", 256}, {"+U", 512},
};

// DRUG= and STEXT= reset their fields and then set bits for each marker found. The other keys
// change a field only for their one non-default value; for example, COMP= with anything but "-S"
// leaves SynonymFilter as it was.
void ReadFilterLine(ConfigValues& c, std::string_view key, std::string_view v)
{
    if (key == "DRUG=") {
        c.FilterFlags = 0;
        for (const FilterMarker& m : kFilterMarkers)
            if (v.find(m.text) != std::string_view::npos)
                c.FilterFlags |= m.bit;
    } else if (key == "COMP=") {
        if (v == "-S")
            c.SynonymFilter = 16;
    } else if (key == "BORDER=") {
        if (v == "NO")
            c.KeySelectOption = 0;
    } else if (key == "PARAGR=") {
        c.paragraphFilter = DelimitedValue(v, 100);
    } else if (key == "STEXT=") {
        c.textSearchOptions = 0;
        if (v.find('P') != std::string_view::npos)
            c.textSearchOptions |= 1;
        if (v.find('D') != std::string_view::npos)
            c.textSearchOptions |= 2;
    } else if (key == "VZPCR=") {
        // The full unexpanded letter set is stored as empty; any other value keeps at most 31
        // characters.
        c.ReimbColumnLetters = v == kUnexpandedReimbLetters ? std::string() : std::string(Head(v, 31));
    } else if (key == "FIND=") {
        c.TextTarget = IndexOfWord(kSearchPlaceWords, v);
    } else if (key == "INGR=") {
        if (v == "A")
            c.CompositionFilter = 1;
    } else if (key == "UATC=") {
        if (v == "A")
            c.AtcFilter = 1;
    } else if (key == "WHISPER=") {
        if (v == "0")
            c.SeptacOption = 0;
    } else if (key == "BLICK=") {
        if (v == "1")
            c.BlinkOff = 1;
    }
}

void ReadOtherLine(ConfigValues& c, std::string_view key, std::string_view v)
{
    // NOTES= keeps at most 8 characters. NOTEDIT= is a path converted from code page 1250 with '/'
    // separators.
    if (key == "NOTES=")
        c.NotesName = std::string(Head(v, 8));
    else if (key == "NOTEDIT=")
        c.notesEditor = PathFromFile(v);
    else if (key == "SIGN=")
        c.SignListName = std::string(v);
    // LKP= is an old key, recognised and ignored.
}

// The position of a key here is its slot in paragraphDefaults.first or .second. WriteOwnSections
// walks the same arrays, so the read order and the write order stay the same.
constexpr std::string_view kFirstKeys[] = {"KODEX=", "CODEX=", "BREV=", "PFA=", "ENG=", "SPC="};
constexpr std::string_view kSecondKeys[] = {"FKODEX=", "FCODEX=", "FPFA=", "FENG=", "FSPC="};

// Each key's hex value is decoded and cut to 80 bytes; a value that does not decode leaves the
// slot unchanged. FAVORS= fills the five start bytes and zeroes any it lacks; for example, "0102"
// gives {1,2,0,0,0}.
void ReadParagrLine(ConfigValues& c, std::string_view key, std::string_view v)
{
    std::string bytes;
    for (size_t i = 0; i < std::size(kFirstKeys); ++i)
        if (key == kFirstKeys[i]) {
            if (BytesOfHex(v, bytes))
                c.paragraphDefaults.first[i] = bytes.substr(0, 80);
            return;
        }
    for (size_t i = 0; i < std::size(kSecondKeys); ++i)
        if (key == kSecondKeys[i]) {
            if (BytesOfHex(v, bytes))
                c.paragraphDefaults.second[i] = bytes.substr(0, 80);
            return;
        }
    if (key == "FAVORS=" && BytesOfHex(v, bytes)) {
        for (size_t i = 0; i < 5; ++i)
            c.paragraphDefaults.start[i] = i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0;
    }
}

// Reads width, height, left and top, separated by commas; an item that is missing or does not
// parse takes its fallback. For example, "800,,10" gives 800, 480, 10, 0. Any SIZEPOS= line sets
// keepMainWindow, so the size is written back.
void ReadSizePos(ConfigValues& c, std::string_view v)
{
    const int32_t fallback[4] = {640, 480, 30, 0};
    int32_t values[4];
    for (int i = 0; i < 4; ++i) {
        const size_t comma = v.find(',');
        const std::string_view item = v.substr(0, comma);
        if (!ParseConfigInt(item, values[i]))
            values[i] = fallback[i];
        v = comma == std::string_view::npos ? std::string_view() : v.substr(comma + 1);
    }
    c.mainWidth = values[0];
    c.mainHeight = values[1];
    c.mainLeft = values[2];
    c.mainTop = values[3];
    c.keepMainWindow = true;
}

// The first character '1' means visible; the rest, up to 254 characters, is the list. Dashes are
// added at both ends and "RMD-" is appended when absent. For example, "1dMA-sPW" gives
// "-dMA-sPW-RMD-".
void ReadToolbar(ConfigValues& c, std::string_view v)
{
    c.ToolbarVisible = !v.empty() && v.front() == '1';
    std::string list(v.empty() ? std::string_view() : Head(v.substr(1), 254));
    if (list.size() < 3) {
        c.ToolbarSelection = std::string(kDefaultToolbarWithRmd);
        return;
    }
    if (list.front() != '-')
        list.insert(list.begin(), '-');
    if (list.back() != '-')
        list.push_back('-');
    if (list.find("RMD") == std::string::npos)
        list += "RMD-";
    c.ToolbarSelection = std::move(list);
}

void ReadWinLine(ConfigValues& c, ReadState& st, std::string_view key, std::string_view v)
{
    int32_t n;
    // PRINTER= is only remembered here; ApplyDerived turns it into PrintSavingOption. TIPUSER=
    // other than "Y" clears tipUser, while TIPDATA= can only set tipData. A NEWWIN= value that
    // does not parse or lies outside 0..255 gives 0.
    if (key == "WINDOWS=") {
        int i = IndexOfWord(kWindowModeWords, v);
        if (i >= 0)
            c.windowMode = static_cast<uint8_t>(i);
    } else if (key == "COLOURS=") {
        ReadColours(v, c.ColourTable);
    } else if (key == "MAXIMIZE=") {
        if (v == "YES")
            c.maximize = true;
    } else if (key == "FONTDLG=") {
        c.DialogFont = ReadFont(v);
    } else if (key == "FONTTAB=") {
        c.ListFont = ReadFont(v);
    } else if (key == "FONTTXT=") {
        c.TextFont = ReadFont(v);
    } else if (key == "FONTPRN=") {
        c.PrintFont = ReadFont(v);
    } else if (key == "PRINTER=") {
        st.winPrinter = std::string(v);
    } else if (key == "SIZEPOS=") {
        ReadSizePos(c, v);
    } else if (key == "TIPUSER=") {
        c.tipUser = v == "Y";
    } else if (key == "TIPDATA=") {
        if (v == "Y")
            c.tipData = true;
    } else if (key == "TOOLBAR=") {
        ReadToolbar(c, v);
    } else if (key == "NEWWIN=") {
        c.newWindowOption = ParseConfigInt(v, n) && n >= 0 && n <= 255 ? static_cast<uint8_t>(n) : 0;
    }
}

// BASE= maps 'Q' to '3'. A VBASE= value that does not parse or is out of range gives 15, the value
// the writer leaves out; IFL= falls back to 0 the same way. The proxy keys are unscrambled with a
// key derived from the executable name and the program folder.
void ReadNewsLine(ConfigValues& c, std::string_view key, std::string_view v, std::string_view scrambleKey)
{
    int32_t n;
    if (key == "BASE=") {
        if (!v.empty())
            c.NewsOption = v.front() == 'Q' ? '3' : v.front();
    } else if (key == "BDATE=") {
        c.newsDate = std::string(Head(v, 10));
    } else if (key == "UBASE=") {
        c.updateBase = v.empty() ? ' ' : v.front();
    } else if (key == "UDATE=") {
        c.updateDate = std::string(Head(v, 10));
    } else if (key == "VDATE=") {
        c.NextCheckDate = std::string(Head(v, 10));
    } else if (key == "NOT=") {
        c.newsNotice = std::string(v);
    } else if (key == "READ=") {
        c.newsRead = std::string(v);
    } else if (key == "VBASE=") {
        c.AutoUpdateSetting = ParseConfigInt(v, n) && n >= 0 && n <= 255 ? static_cast<uint8_t>(n) : 15;
    } else if (key == "UPD=") {
        c.DeclinedPackage = std::string(v);
    } else if (key == "ZLDATE=") {
        c.zlpDate = std::string(Head(v, 10));
    } else if (key == "ZLSIZE=") {
        c.zlpSize = std::string(Head(v, 11));
    } else if (key == "IFL=") {
        c.ConnectionFlags = ParseConfigInt(v, n) && n >= 0 && n <= 0xFFFF ? static_cast<uint16_t>(n) : 0;
    } else if (key == "IPP=") {
        c.ProxyAddress = UnscrambleSetting(v, scrambleKey);
    } else if (key == "INN=") {
        c.ProxyUser = UnscrambleSetting(v, scrambleKey);
    } else if (key == "INP=") {
        c.ProxyPassword = UnscrambleSetting(v, scrambleKey);
    }
}

// Installation is never returned by SectionOf; ReadConfigText sets it only for this installation's
// header. None (before any header) and Skipped (foreign headers) read no key lines.
enum class Section {
    None,
    Language,
    Filter,
    Other,
    Paragr,
    Win,
    Sch1,
    Sch2,
    Sch3,
    News,
    Vis,
    Chir,
    Jipka,
    Installation,
    Skipped
};

// Matches headers exactly; any other header, an installation's included, gives Skipped.
Section SectionOf(std::string_view header)
{
    if (header == "[QEV language]")
        return Section::Language;
    if (header == "[QEV filter]")
        return Section::Filter;
    if (header == "[QEV other]")
        return Section::Other;
    if (header == "[QEV paragr]")
        return Section::Paragr;
    if (header == "[QEVW win]")
        return Section::Win;
    if (header == "[QEVW sch1]")
        return Section::Sch1;
    if (header == "[QEVW sch2]")
        return Section::Sch2;
    if (header == "[QEVW sch3]")
        return Section::Sch3;
    if (header == "[QEV news]")
        return Section::News;
    if (header == "[QEV vis]")
        return Section::Vis;
    if (header == "[.chir]")
        return Section::Chir;
    if (header == "[.jipka]")
        return Section::Jipka;
    return Section::Skipped;
}

// A line of the installation's section: a hex that does not read gives an
// empty record (no customer).
void ReadInstallationLine(ConfigValues& c, std::string_view line)
{
    // A line without '=' or starting with '=' is dropped. Keys other than RECORD= and VARIANT= are
    // kept whole in InstallationList, joined by CRLF.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0)
        return;
    const std::string_view key = line.substr(0, eq + 1);
    const std::string_view value = line.substr(eq + 1);
    if (key == "RECORD=") {
        if (!BytesOfHex(value, c.InstallationRecord))
            c.InstallationRecord.clear();
    } else if (key == "VARIANT=") {
        c.ServerVariant = std::string(value);
    } else {
        if (!c.InstallationList.empty())
            c.InstallationList += "\r\n";
        c.InstallationList += line;
    }
}

// Returns everything up to and including the last '/'. For example, "/opt/max/m" gives
// "/opt/max/"; a path with no slash gives "".
std::string FolderPart(const std::string& prefix)
{
    size_t slash = prefix.find_last_of('/');
    return slash == std::string::npos ? std::string() : prefix.substr(0, slash + 1);
}

void ApplyDerived(ConfigValues& c, const ReadState& st, const ConfigLoadInput& in)
{
    const EnvironmentLookup env = in.environment ? in.environment : EnvironmentLookup(ProcessEnvironment);

    // The placement mode starts as the window mode just read.
    c.placementMode = c.windowMode;

    // The SIGN= rule: the old built-in list name is no user list.  A "+U"
    // filter makes no sense without a user list and falls back to one pack.
    if (c.SignListName == "KL" || c.SignListName == "kl") {
        c.SignListName.clear();
        if (c.FilterFlags & 512)
            c.FilterFlags = static_cast<uint16_t>((c.FilterFlags & ~512) | 256);
    }

    // Without a [QEVW win] section the default is kept; otherwise printing is saved unless
    // PRINTER= was exactly "P".
    if (st.winSectionSeen)
        c.PrintSavingOption = !(st.winPrinter && *st.winPrinter == "P");

    // Any scheme left empty by the file gets its default layout.
    for (int s = kFirstScheme; s <= kLastScheme; ++s)
        if (SchemeIsEmpty(c.schemes, s))
            SetDefaultScheme(c.schemes, s);

    for (uint8_t* cp : {&c.videoCodePage, &c.printerCodePage, &c.fileCodePage})
        if (*cp > CodePageChoice::Filter)
            *cp = CodePageChoice::Ok;

    if (c.TextTarget > 2)
        c.TextTarget = 0;

    // The current paragraph choices start from the saved defaults; only the defaults are written
    // back.
    c.paragraphCurrent = c.paragraphDefaults;

    // Language: option "l" changes only this run's language.
    c.configuredLanguage = AsciiLower(c.configuredLanguage);
    // For example, "ENG" becomes "eng", while "" or "1ab" becomes "ces".
    if (c.configuredLanguage.empty() || c.configuredLanguage[0] < 'a' || c.configuredLanguage[0] > 'z')
        c.configuredLanguage = "ces";
    // An option that names no language ("/L=%", which older versions are
    // started with) leaves the configured one.
    const std::string option = in.languageOption ? AsciiLower(Head(*in.languageOption, 3)) : std::string();
    const bool optionNamesLanguage = !option.empty() && option[0] >= 'a' && option[0] <= 'z';
    c.LanguageCode = optionNamesLanguage ? option : c.configuredLanguage;
    if (c.LanguageCode.empty() || c.LanguageCode[0] < 'a' || c.LanguageCode[0] > 'z')
        c.LanguageCode = "ces";
    // "ces" gives 0, "ang" gives 1, and any other language gives 2.
    c.LanguageIndex = c.LanguageCode == "ces" ? 0 : c.LanguageCode == "ang" ? 1 : 2;

    // A modern system: the old-system bit of the connection flags is never set.
    c.ConnectionFlags &= static_cast<uint16_t>(~8u);

    const std::string notes = env("QEVNOTES");
    // The QEVNOTES environment variable overrides the notes folder, which otherwise defaults to
    // the data folder.
    c.NotesFolder = WithTrailingSlash(notes.empty() ? in.dataFolder : notes);

    // An empty item leaves the folder empty instead of turning it into a bare "/".
    std::string photos = FreeItemValue(c.jipkaItems, "photos", 99);
    c.photosFolder = photos.empty() ? std::string() : WithTrailingSlash(PathFromFile(photos));
    std::string picts = FreeItemValue(c.jipkaItems, "picts", 99);
    c.picturesFolder = picts.empty() ? std::string() : WithTrailingSlash(PathFromFile(picts));

    bool hasEditor = false, hasMax = false;
    // maximOn needs the chir "maxim" key and the jipka "max" key, plus an existing folder for the
    // path. The "max" value is trimmed on the left and cut at the first space; for example, "
    // C:\M\M.EXE /x" gives "C:/M/M.EXE" with the folder "C:/M/".
    c.maximEditor = PathFromFile(FreeItemValue(c.chirItems, "maxim", 99, &hasEditor));
    std::string max = FreeItemValue(c.jipkaItems, "max", 99, &hasMax);
    max = std::string(TrimLeftBlanks(max));
    max = max.substr(0, max.find(' '));
    c.MaximDir = PathFromFile(max);
    const std::string folder = FolderPart(c.MaximDir);
    c.maximOn = hasEditor && hasMax && !c.MaximDir.empty() && !folder.empty() && FolderExists(folder);
}

// ---------------------------------------------------------------- writing

void Line(std::string& out, std::string_view key, std::string_view value)
{
    out += key;
    out += value;
    out += "\r\n";
}

// A value already starting with '-', or one with no initial set, is written as it is. When held is
// longer than half the initial set, it is written as "-" plus the missing letters, or as empty
// when none are missing. For example, with initial "ABCD", "ABC" gives "-D" and "A" stays "A".
std::string ReimbLettersToWrite(const std::string& held, const std::optional<std::string>& init)
{
    if (!init || (!held.empty() && held.front() == '-'))
        return held;
    std::string missing;
    for (char c : *init)
        if (held.find(c) == std::string::npos)
            missing.push_back(c);
    if (held.size() * 2 > init->size())
        return missing.empty() ? std::string() : "-" + missing;
    return held;
}

// Writes every own section in a fixed order, each ending with an empty line. Most keys are left
// out while they hold their default, so reading the output gives the same values back.
void WriteOwnSections(const ConfigValues& c, const ConfigWriteContext& ctx, std::string& out)
{
    out += "[QEV language]\r\n";
    Line(out, "LANGUAGE=", c.configuredLanguage);
    // Out-of-range code pages are written as the last word, "FILTER", rather than indexing past
    // the array.
    Line(out, "VIDEO=", kCodePageWords[std::min<uint8_t>(c.videoCodePage, 4)]);
    Line(out, "PRINTER=", kCodePageWords[std::min<uint8_t>(c.printerCodePage, 4)]);
    Line(out, "FILE=", kCodePageWords[std::min<uint8_t>(c.fileCodePage, 4)]);
    Line(out, "FILTER=", Delimited(c.transliterationFilter));
    out += "\r\n";

    out += "[QEV filter]\r\n";
    std::string drug;
    for (const FilterMarker& m : kFilterMarkers)
        if (c.FilterFlags & m.bit)
            drug += m.text;
    Line(out, "DRUG=", drug);
    Line(out, "COMP=", (c.SynonymFilter & 16) ? "-S" : "");
    if (c.KeySelectOption == 0)
        Line(out, "BORDER=", "NO");
    Line(out, "PARAGR=", Delimited(c.paragraphFilter));
    std::string stext;
    if (c.textSearchOptions & 1)
        stext += 'P';
    if (c.textSearchOptions & 2)
        stext += 'D';
    Line(out, "STEXT=", stext);
    Line(out, "VZPCR=", ReimbLettersToWrite(c.ReimbColumnLetters, ctx.reimbInitLetters));
    // TextTarget 1 to 3 writes its word; any other nonzero value writes "KODEX", which reads back
    // as 0.
    if (c.TextTarget != 0)
        Line(out, "FIND=", c.TextTarget > 0 && c.TextTarget < 4 ? kSearchPlaceWords[c.TextTarget] : "KODEX");
    if (c.CompositionFilter & 1)
        Line(out, "INGR=", "A");
    if (c.AtcFilter & 1)
        Line(out, "UATC=", "A");
    if (c.SeptacOption == 0)
        Line(out, "WHISPER=", "0");
    if (c.BlinkOff == 1)
        Line(out, "BLICK=", "1");
    out += "\r\n";

    out += "[QEV paragr]\r\n";
    for (size_t i = 0; i < std::size(kFirstKeys); ++i)
        if (!c.paragraphDefaults.first[i].empty())
            Line(out, kFirstKeys[i], HexOfBytes(c.paragraphDefaults.first[i]));
    for (size_t i = 0; i < std::size(kSecondKeys); ++i)
        if (!c.paragraphDefaults.second[i].empty())
            Line(out, kSecondKeys[i], HexOfBytes(c.paragraphDefaults.second[i]));
    const auto& favors = c.paragraphDefaults.start;
    if (std::any_of(favors.begin(), favors.end(), [](uint8_t b) { return b != 0; }))
        Line(out, "FAVORS=", HexOfBytes(std::string_view(reinterpret_cast<const char*>(favors.data()), 5)));
    out += "\r\n";

    out += "[QEV other]\r\n";
    Line(out, "NOTES=", c.NotesName);
    // A path containing "QEV_NOTE", such as the default from DefaultConfigValues, is not written.
    if (c.notesEditor.find("QEV_NOTE") == std::string::npos)
        Line(out, "NOTEDIT=", PathToFile(c.notesEditor));
    Line(out, "SIGN=", c.SignListName);
    out += "\r\n";

    out += "[QEVW win]\r\n";
    Line(out, "WINDOWS=", kWindowModeWords[std::min<uint8_t>(c.windowMode, 4)]);
    std::string colours;
    // Every colour is followed by a comma, the last one included.
    for (uint32_t colour : c.ColourTable) {
        colours += ColourText(colour);
        colours += ',';
    }
    Line(out, "COLOURS=", colours);
    if (c.maximize)
        Line(out, "MAXIMIZE=", "YES");
    Line(out, "FONTDLG=", FontText(c.DialogFont));
    Line(out, "FONTTAB=", FontText(c.ListFont));
    Line(out, "FONTTXT=", FontText(c.TextFont));
    Line(out, "FONTPRN=", FontText(c.PrintFont));
    if (!c.PrintSavingOption)
        Line(out, "PRINTER=", "P");
    // The size is written only once a SIZEPOS= line was read or keepMainWindow was set, so a first
    // start keeps its centred default.
    if (c.keepMainWindow)
        Line(out, "SIZEPOS=",
             IntText(c.mainWidth) + "," + IntText(c.mainHeight) + "," + IntText(c.mainLeft) + "," +
                 IntText(c.mainTop));
    if (!c.tipUser)
        Line(out, "TIPUSER=", "N");
    if (c.tipData)
        Line(out, "TIPDATA=", "Y");
    // A default list is written empty, which reads back as the list with
    // "RMD" that a missing key gives too: a file without the key and one
    // with it saved read the same, and save the same bytes.
    const bool defaultList =
        c.ToolbarSelection == kDefaultToolbar || c.ToolbarSelection == kDefaultToolbarWithRmd;
    Line(out, "TOOLBAR=",
         std::string(c.ToolbarVisible ? "1" : "0") + (defaultList ? std::string() : c.ToolbarSelection));
    if (c.newWindowOption != 0)
        Line(out, "NEWWIN=", IntText(c.newWindowOption));
    out += "\r\n";

    out += "[QEV vis]\r\n";
    if (c.longDrugColumns)
        Line(out, "ADDCOL=", "3");
    out += "\r\n";

    // The scheme sections come between [QEV vis] and [QEV news]; OwnSectionLines relies on the
    // order being the same for every ConfigValues.
    WriteSchemes(c.schemes, out);

    out += "[QEV news]\r\n";
    // BASE= is written always, even with its default value.
    Line(out, "BASE=", std::string(1, c.NewsOption));
    if (!c.newsDate.empty())
        Line(out, "BDATE=", c.newsDate);
    if (c.updateBase != ' ')
        Line(out, "UBASE=", std::string(1, c.updateBase));
    if (!c.updateDate.empty())
        Line(out, "UDATE=", c.updateDate);
    if (!c.NextCheckDate.empty())
        Line(out, "VDATE=", c.NextCheckDate);
    if (!c.newsNotice.empty())
        Line(out, "NOT=", c.newsNotice);
    if (!c.newsRead.empty())
        Line(out, "READ=", c.newsRead);
    if (c.AutoUpdateSetting != 15)
        Line(out, "VBASE=", IntText(c.AutoUpdateSetting));
    if (!c.DeclinedPackage.empty())
        Line(out, "UPD=", c.DeclinedPackage);
    if (!c.zlpDate.empty())
        Line(out, "ZLDATE=", c.zlpDate);
    if (!c.zlpSize.empty())
        Line(out, "ZLSIZE=", c.zlpSize);
    // Each proxy field implies the ones before it: a password also writes the user and the address
    // lines, and any proxy line writes IFL=, even "IFL=0".
    const bool password = !c.ProxyPassword.empty();
    const bool user = password || !c.ProxyUser.empty();
    const bool address = user || !c.ProxyAddress.empty();
    if (c.ConnectionFlags != 0 || address)
        Line(out, "IFL=", IntText(c.ConnectionFlags));
    if (address)
        Line(out, "IPP=", ScrambleSetting(c.ProxyAddress, ctx.scrambleKey));
    if (user)
        Line(out, "INN=", ScrambleSetting(c.ProxyUser, ctx.scrambleKey));
    if (password)
        Line(out, "INP=", ScrambleSetting(c.ProxyPassword, ctx.scrambleKey));
    out += "\r\n";
}

// ---------------------------------------------------------------- merging

// The lines of the program's sections as WriteOwnSections writes them: every
// section, in one order, its empty lines left out.
struct SectionLines {
    // header is the whole "[...]" line; lines are in written order, without empty lines.
    std::string_view header;
    std::vector<std::string_view> lines;
};

// Lines before the first header are dropped; each header starts a new group.
std::vector<SectionLines> OwnSectionLines(std::string_view ownText)
{
    std::vector<SectionLines> out;
    for (std::string_view line : SplitLines(ownText)) {
        if (line.empty())
            continue;
        if (line.front() == '[')
            out.push_back({line, {}});
        else if (!out.empty())
            out.back().lines.push_back(line);
    }
    return out;
}

// What a line sets: its key with the "=", as reading matches it.
std::string_view KeyOfLine(std::string_view line)
{
    // For example, "A=1" gives "A="; a line without '=' is its own key.
    const size_t eq = line.find('=');
    return eq == std::string_view::npos ? line : line.substr(0, eq + 1);
}

// Returns the first line with the key.
std::optional<std::string_view> LineOfKey(const std::vector<std::string_view>& lines, std::string_view key)
{
    for (std::string_view line : lines)
        if (KeyOfLine(line) == key)
            return line;
    return std::nullopt;
}

// A placement scheme is one setting: its lines are records of one table,
// which a layout replaces together.
bool IsSchemeSection(std::string_view header)
{
    // The "[QEVW sch" prefix covers sch1 to sch3.
    return header.substr(0, 9) == "[QEVW sch";
}

// Whether two lines of a key as a save writes them (either missing) set the
// same: a key is left out where it holds its default, and some keys are
// written only beside others ("IFL=0" goes with a proxy and means what no
// "IFL=" means).
bool SameSetting(std::string_view header, std::optional<std::string_view> a,
                 std::optional<std::string_view> b, const ConfigLoadInput& in)
{
    // Two absent lines, or two identical ones, match; two present lines that differ do not. When
    // only one is present, each is read as a one-line section and the resulting values are
    // compared. For example, a missing IFL= and "IFL=0" both give ConnectionFlags 0 and so count
    // as the same.
    if (a == b)
        return true;
    // Two lines a save wrote, unlike: two values.
    if (a && b)
        return false;
    auto read = [&](std::optional<std::string_view> line) {
        std::string text(header);
        text += "\r\n";
        if (line) {
            text += *line;
            text += "\r\n";
        }
        return ReadConfigText(text, in);
    };
    return read(a) == read(b);
}

// The disk's lines of one section with every key whose line sets another
// value in `mine` than in `base` set as `mine` has it: in the place of the
// disk's line, else after the keys `mine` writes before it; removed where
// `mine` has none.
void ApplyOwnChanges(std::vector<std::string_view>& disk, const SectionLines& mine, const SectionLines& base,
                     const ConfigLoadInput& in)
{
    // A scheme section is taken whole from mine whenever it differs from base.
    if (IsSchemeSection(mine.header)) {
        if (mine.lines != base.lines)
            disk = mine.lines;
        return;
    }
    // Collects each key once: those mine writes first, then those only base writes.
    std::vector<std::string_view> keys;
    for (const auto* lines : {&mine.lines, &base.lines})
        for (std::string_view line : *lines)
            if (std::find(keys.begin(), keys.end(), KeyOfLine(line)) == keys.end())
                keys.push_back(KeyOfLine(line));
    auto atKey = [&disk](std::string_view key) {
        return std::find_if(disk.begin(), disk.end(),
                            [key](std::string_view l) { return KeyOfLine(l) == key; });
    };
    for (std::string_view key : keys) {
        const std::optional<std::string_view> now = LineOfKey(mine.lines, key);
        if (SameSetting(mine.header, now, LineOfKey(base.lines, key), in))
            continue;
        // A key that mine no longer writes is removed from every disk line carrying it.
        if (!now) {
            std::erase_if(disk, [key](std::string_view l) { return KeyOfLine(l) == key; });
            continue;
        }
        // Replaces the first disk line of the key and drops later duplicates, so the key ends up
        // with one line.
        if (auto at = atKey(key); at != disk.end()) {
            *at = *now;
            const auto next = at + 1;
            disk.erase(
                std::remove_if(next, disk.end(), [key](std::string_view l) { return KeyOfLine(l) == key; }),
                disk.end());
            continue;
        }
        // After the nearest key that `mine` writes before this one.
        auto place = disk.begin();
        // Puts the key after the last disk line whose key mine writes before it, or first in the
        // section when there is none.
        for (std::string_view line : mine.lines) {
            if (KeyOfLine(line) == key)
                break;
            if (auto at = atKey(KeyOfLine(line)); at != disk.end())
                place = at + 1;
        }
        disk.insert(place, *now);
    }
}

// Keeps the lines before the first header and every foreign section, and skips the program's own
// sections up to the next header. Each kept line is ended with CRLF.
std::string CarriedLines(std::string_view previous)
{
    std::string out;
    bool carry = true; // lines before the first section are carried
    for (std::string_view line : SplitLines(previous)) {
        if (!line.empty() && line.front() == '[')
            carry = !IsOwnSection(line);
        if (carry) {
            out += line;
            out += "\r\n";
        }
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------- public helpers

std::string* ParagraphSelections::First(char kind)
{
    // The kind letter's position in kFirstKinds picks the slot; a letter not listed gives null.
    size_t i = kFirstKinds.find(kind);
    return i == std::string_view::npos ? nullptr : &first[i];
}

std::string* ParagraphSelections::Second(char kind)
{
    size_t i = kSecondKinds.find(kind);
    return i == std::string_view::npos ? nullptr : &second[i];
}

uint8_t* ParagraphSelections::Start(char kind)
{
    size_t i = kStartKinds.find(kind);
    return i == std::string_view::npos ? nullptr : &start[i];
}

// The const overloads reuse the non-const lookups, which only find a slot and return its address.
const std::string* ParagraphSelections::First(char kind) const
{
    return const_cast<ParagraphSelections*>(this)->First(kind);
}

const std::string* ParagraphSelections::Second(char kind) const
{
    return const_cast<ParagraphSelections*>(this)->Second(kind);
}

const uint8_t* ParagraphSelections::Start(char kind) const
{
    return const_cast<ParagraphSelections*>(this)->Start(kind);
}

// Starts from 100 '+' flags with flags[1] as '-', then overwrites the start with paragraphFilter,
// up to 100 characters. For example, a filter of "++" makes flags[1] '+'. The length stays 100.
std::string ConfigValues::ParagraphFlagArray() const
{
    std::string flags(100, '+');
    flags[1] = '-';
    flags.replace(0, std::min<size_t>(paragraphFilter.size(), 100), paragraphFilter, 0, 100);
    return flags;
}

// Bit 16 of ConnectionFlags selects plain http.
std::string ConfigValues::UrlScheme() const
{
    return (ConnectionFlags & 16) ? "http://" : "https://";
}

// items is a run of "|key=value" entries. Searching for "|max=" does not match "|maxim=". The
// value runs to the next '|' and is cut to maxLength. found reports a present key even when its
// value is empty.
std::string FreeItemValue(std::string_view items, std::string_view key, size_t maxLength, bool* found)
{
    const std::string probe = "|" + std::string(key) + "=";
    const size_t at = items.find(probe);
    if (found)
        *found = at != std::string_view::npos;
    if (at == std::string_view::npos)
        return {};
    std::string_view v = items.substr(at + probe.size());
    v = v.substr(0, v.find('|'));
    return std::string(Head(v, maxLength));
}

std::string ProcessEnvironment(const char* name)
{
    // An unset variable gives an empty string.
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Replaces the file name's last extension with ".BAK". A name with no dot, or one starting with a
// dot, gets ".BAK" appended. For example, "/h/kalvo.ini" gives "/h/kalvo.BAK" and "/h/.cfg" gives
// "/h/.cfg.BAK".
std::string BackupPathOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        return path + ".BAK";
    return path.substr(0, dot) + ".BAK";
}

// On a larger screen the window takes two thirds of it and is centred. For example, a 1920x1080
// screen at 0,0 gives 1280x720 at 320,180.
ConfigValues DefaultConfigValues(const ConfigLoadInput& in)
{
    ConfigValues c;
    c.notesEditor = WithTrailingSlash(in.programFolder) + "QEV_NOTE.EXE";
    if (in.screenWidth > 960)
        c.mainWidth = in.screenWidth * 2 / 3;
    if (in.screenHeight > 720)
        c.mainHeight = in.screenHeight * 2 / 3;
    // A first start shows in the middle of the screen, not in its corner.
    if (in.screenWidth > 0 && in.screenHeight > 0) {
        c.mainLeft = in.screenLeft + std::max(0, (in.screenWidth - c.mainWidth) / 2);
        c.mainTop = in.screenTop + std::max(0, (in.screenHeight - c.mainHeight) / 2);
    }
    c.NotesFolder = WithTrailingSlash(in.dataFolder);
    return c;
}

// Unknown sections and lines without '=' are ignored, so any text, empty text included, yields a
// full set of values. Each key keeps its '=' when handed to a section reader.
ConfigValues ReadConfigText(std::string_view text, const ConfigLoadInput& in)
{
    ConfigValues c = DefaultConfigValues(in);
    const std::string scrambleKey = ScrambleKeyFor(in.executableName, in.programFolder);
    ReadState st;
    Section section = Section::None;
    // Of two sections of one installation the first counts.
    const std::string installation =
        InstallationSectionHeader(in.installBase.empty() ? in.programFolder : in.installBase);
    bool installationSeen = false;
    for (std::string_view line : SplitLines(text)) {
        if (!line.empty() && line.front() == '[') {
            section = SectionOf(line);
            // Only a [QEVW win] header marks the section as seen, which ApplyDerived needs before
            // it takes PrintSavingOption from PRINTER=.
            if (section == Section::Win)
                st.winSectionSeen = true;
            if (line == installation && !installationSeen) {
                section = Section::Installation;
                installationSeen = true;
            }
            continue;
        }
        if (section == Section::Installation) {
            ReadInstallationLine(c, line);
            continue;
        }
        if (section == Section::Chir || section == Section::Jipka) {
            // Non-empty lines are appended whole after a '|', which forms the "|key=value" runs
            // that FreeItemValue searches.
            if (!line.empty()) {
                std::string& items = section == Section::Chir ? c.chirItems : c.jipkaItems;
                items += '|';
                items += line;
            }
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, eq + 1);
        const std::string_view value = line.substr(eq + 1);
        switch (section) {
        case Section::Language: ReadLanguageLine(c, key, value); break;
        case Section::Filter: ReadFilterLine(c, key, value); break;
        case Section::Other: ReadOtherLine(c, key, value); break;
        case Section::Paragr: ReadParagrLine(c, key, value); break;
        case Section::Win: ReadWinLine(c, st, key, value); break;
        // sch1 to sch3 are scheme numbers 2 to 4; one naming state runs across all three.
        case Section::Sch1: ReadSchemeLine(c.schemes, 2, line, st.naming); break;
        case Section::Sch2: ReadSchemeLine(c.schemes, 3, line, st.naming); break;
        case Section::Sch3: ReadSchemeLine(c.schemes, 4, line, st.naming); break;
        case Section::News: ReadNewsLine(c, key, value, scrambleKey); break;
        case Section::Vis:
            if (key == "ADDCOL=")
                c.longDrugColumns = true;
            break;
        default: break;
        }
    }
    ApplyDerived(c, st, in);
    return c;
}

// Adds the trailing slash; for example, "/opt/q" gives "[QEV inst /opt/q/]".
std::string InstallationSectionHeader(const std::string& folder)
{
    std::string f = folder;
    if (f.empty() || f.back() != '/')
        f += '/';
    return "[QEV inst " + f + "]";
}

// Returns false and leaves fileText unchanged for a folder holding ']' or a line break, a variant
// holding a line break, or a list entry without a key, with a RECORD or VARIANT key, or starting
// with '['. Otherwise the new section replaces the first section with this header, drops any later
// ones, or is appended at the end; all lines are ended with CRLF.
bool SetInstallationSection(std::string& fileText, const std::string& folder, const std::string& record,
                            const std::string& variant, const std::string& list)
{
    if (folder.find(']') != std::string::npos || folder.find_first_of("\r\n") != std::string::npos ||
        variant.find_first_of("\r\n") != std::string::npos)
        return false;
    std::string section = InstallationSectionHeader(folder) + "\r\n";
    section += "RECORD=" + HexOfBytes(record) + "\r\n";
    section += "VARIANT=" + variant + "\r\n";
    for (std::string_view entry : SplitLines(list)) {
        if (entry.empty())
            continue;
        const size_t eq = entry.find('=');
        if (eq == std::string_view::npos || eq == 0 || entry.substr(0, eq) == "RECORD" ||
            entry.substr(0, eq) == "VARIANT" || entry.front() == '[')
            return false;
        section += std::string(entry) + "\r\n";
    }
    const std::string header = InstallationSectionHeader(folder);
    std::string out;
    bool replaced = false;
    bool skipping = false;
    for (std::string_view line : SplitLines(fileText)) {
        if (!line.empty() && line.front() == '[') {
            skipping = false;
            if (line == header) {
                skipping = true;
                if (!replaced)
                    out += section;
                replaced = true;
                continue;
            }
        }
        if (!skipping) {
            out += line;
            out += "\r\n";
        }
    }
    if (!replaced)
        out += section;
    fileText = std::move(out);
    return true;
}

// Foreign lines come first and the program's sections follow.
std::string WriteConfigText(const ConfigValues& values, std::string_view previous,
                            const ConfigWriteContext& context)
{
    std::string out = CarriedLines(previous);
    WriteOwnSections(values, context, out);
    return out;
}

// When this run changed nothing, the disk's own values are simply rewritten. Otherwise the disk's
// settings are written by the same routine, so that all three texts line up section by section,
// and only the keys that mine changed relative to base are applied to the disk's lines.
std::string MergeConfigText(const ConfigValues& mine, const ConfigValues& base, std::string_view disk,
                            const ConfigLoadInput& in, const ConfigWriteContext& context)
{
    std::string mineText, baseText, diskText;
    WriteOwnSections(mine, context, mineText);
    WriteOwnSections(base, context, baseText);
    if (mineText == baseText)
        return WriteConfigText(ReadConfigText(disk, in), disk, context);
    WriteOwnSections(ReadConfigText(disk, in), context, diskText);
    const std::vector<SectionLines> mineSections = OwnSectionLines(mineText);
    const std::vector<SectionLines> baseSections = OwnSectionLines(baseText);
    const std::vector<SectionLines> diskSections = OwnSectionLines(diskText);
    // The three are written by one routine: the same sections in one order.
    assert(mineSections.size() == diskSections.size() && baseSections.size() == diskSections.size());
    std::string out = CarriedLines(disk);
    for (size_t i = 0; i < diskSections.size(); ++i) {
        std::vector<std::string_view> lines = diskSections[i].lines;
        ApplyOwnChanges(lines, mineSections[i], baseSections[i], in);
        Line(out, diskSections[i].header, "");
        for (std::string_view line : lines)
            Line(out, line, "");
        out += "\r\n";
    }
    return out;
}

// Only a file with at least one byte counts as holding settings.
bool HoldsSettings(const std::string& path)
{
    return FileSize(path) > 0;
}

// ---------------------------------------------------------------- ConfigFile

ConfigFile::ConfigFile() : uiTexts_(&UiTexts), dataTexts_(&DataTexts)
{
    // Starts with defaults computed from an empty load input.
    values_ = DefaultConfigValues(ConfigLoadInput{});
}

// Both setters take saveMutex_, so they cannot change the file system or the tables while a Load
// is running.
void ConfigFile::SetFileSystem(FileSystemOps* ops)
{
    std::lock_guard lock(saveMutex_);
    fs_ = ops;
}

void ConfigFile::SetTextTables(const TextTableSlot* uiTexts, const TextTableSlot* dataTexts)
{
    std::lock_guard lock(saveMutex_);
    uiTexts_ = uiTexts;
    dataTexts_ = dataTexts;
}

// Uses the real file system unless SetFileSystem set another.
FileSystemOps& ConfigFile::Fs() const
{
    return fs_ ? *fs_ : RealFileSystem();
}

// Tries NODALCFG first. Then it tries kalvo.ini in USERPROFILE or HOME when that file exists, and
// otherwise kalvo.ini in APPDATA, XDG_CONFIG_HOME or HOME/.config, even if absent. Last comes the
// program folder's nodal.cfg. That nodal.cfg also becomes the fallback whenever the chosen path
// holds no settings.
void ConfigFile::Locate(const std::string& programFolder, const EnvironmentLookup& envIn)
{
    const EnvironmentLookup env = envIn ? envIn : EnvironmentLookup(ProcessEnvironment);
    std::string path = env("NODALCFG");
    if (path.empty()) {
        std::string profile = env("USERPROFILE");
        if (profile.empty())
            profile = env("HOME");
        if (!profile.empty())
            path = WithTrailingSlash(profile) + "kalvo.ini";
        if (path.empty() || !FileExists(path)) {
            std::string appData = env("APPDATA");
            if (appData.empty())
                appData = env("XDG_CONFIG_HOME");
            if (appData.empty()) {
                std::string home = env("HOME");
                if (!home.empty())
                    appData = WithTrailingSlash(home) + ".config";
            }
            path = appData.empty() ? std::string() : WithTrailingSlash(appData) + "kalvo.ini";
        }
    }
    if (path.empty())
        path = ResolveInFolder(programFolder, "nodal.cfg");
    std::string fallback;
    if (!HoldsSettings(path))
        fallback = ResolveInFolder(programFolder, "nodal.cfg");
    SetPaths(std::move(path), std::move(fallback));
}

// Setting new paths clears synced_, so no earlier values count as matching the new file.
void ConfigFile::SetPaths(std::string configPath, std::string fallbackPath)
{
    std::lock_guard lock(settingsMutex_);
    configPath_ = std::move(configPath);
    fallbackPath_ = std::move(fallbackPath);
    synced_.reset();
}

std::string ConfigFile::ConfigPath() const
{
    std::lock_guard lock(settingsMutex_);
    return configPath_;
}

std::string ConfigFile::FallbackConfigPath() const
{
    std::lock_guard lock(settingsMutex_);
    return fallbackPath_;
}

std::string ConfigFile::LoadedPath() const
{
    std::lock_guard lock(settingsMutex_);
    return loadedPath_;
}

bool ConfigFile::LoadFailed() const
{
    std::lock_guard lock(settingsMutex_);
    return loadFailed_;
}

ConfigValues ConfigFile::Snapshot() const
{
    std::lock_guard lock(settingsMutex_);
    return values_;
}

// Holds saveMutex_ for the whole load and takes settingsMutex_ only briefly, always in that order.
// A failed read gives default values with loadFailed_ set; a missing file gives defaults without
// it. The update services receive the installation values before the new values are published.
void ConfigFile::Load(const ConfigLoadInput& in)
{
    std::lock_guard saveLock(saveMutex_);
    std::string configPath, fallbackPath;
    {
        std::lock_guard lock(settingsMutex_);
        configPath = configPath_;
        fallbackPath = fallbackPath_;
    }
    // The file, else what an interrupted save left as ".BAK", else the
    // installation's fallback.
    std::string source;
    if (HoldsSettings(configPath))
        source = configPath;
    else if (!configPath.empty() && FileExists(BackupPathOf(configPath)))
        source = BackupPathOf(configPath);
    else if (FileExists(fallbackPath))
        source = fallbackPath;

    std::string text;
    bool failed = false;
    if (!source.empty() && Fs().ReadFile(source, text) != 0) {
        failed = true;
        text.clear();
    }
    ConfigValues values = ReadConfigText(text, in);
    // The installation's settings for the update services and the loader.
    UpdateSharedValues& shared = UpdateShared();
    shared.SetInstallationRecord(values.InstallationRecord);
    shared.SetInstallationList(values.InstallationList);
    shared.SetServerVariant(values.ServerVariant);

    std::lock_guard lock(settingsMutex_);
    values_ = std::move(values);
    synced_ = values_;
    loadInput_ = in;
    loadedPath_ = source;
    loadFailed_ = failed;
    scrambleKey_ = ScrambleKeyFor(in.executableName, in.programFolder);
}

// A function-local static, built on first use.
ConfigFile& Config()
{
    static ConfigFile config;
    return config;
}

void LocateConfig(const std::string& programFolder)
{
    Config().Locate(programFolder);
}

void LoadConfig(const ConfigLoadInput& in)
{
    Config().Load(in);
}
