/*
 * Builds the window-free logic behind the grid of version folders in the installation settings
 * dialog. ListVersionFolders reads the base folder into VersionFolderInfo records, and
 * VersionRowOf turns each record into a six-column text row. SortRows orders those rows, while
 * CellItems, ClickAction and KeyAction read the marks ("&", "[", "]", "!") that the row texts
 * begin with. The other functions derive texts and arguments from fixed character positions of a
 * folder name. DeleteVersionFolder removes one folder after a chain of refusals, and holds the
 * update lock from the launcher check onwards.
 */
#include "maintenance/version_grid.h"

#include <QDateTime>
#include <QLocale>

#include "maintenance/update_lock.h"
#include "maintenance/version_folders.h"
#include "platform/ascii.h"
#include "platform/fs.h"

namespace {

// A 1-based substring: it starts at character from1 and keeps at most count characters, clipped at
// the end of s; for example, Chars("KALVO_25.4n", 7, 5) gives "25.4n".
std::string Chars(const std::string& s, size_t from1, size_t count)
{
    // The subtraction is unsigned, so a from1 of 0 wraps to a huge value and gives an empty
    // result, the same as a start past the end.
    return from1 - 1 < s.size() ? s.substr(from1 - 1, count) : std::string();
}

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    // The case is folded for ASCII letters only; bytes from 128 up must match exactly.
    return AsciiLower(a) == AsciiLower(b);
}

std::string WithoutSlash(std::string s)
{
    // Every trailing slash goes, so "a//" becomes "a" and "/" becomes empty.
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    return s;
}

bool StartsWith(const std::string& s, const std::string& prefix)
{
    // An empty prefix never matches, and a prefix longer than s compares unequal.
    return !prefix.empty() && s.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

bool IsListedVersionName(std::string_view name)
{
    // The name needs at least six characters, "ka" in either case first, and "_" as the sixth
    // character; "KALVO_" alone passes.
    if (name.size() < 6 || AsciiLower(name.substr(0, 2)) != "ka" || name[5] != '_')
        return false;
    for (char c : name) {
        // Control bytes, DEL and bytes from 128 up fail whether char is signed or not; "|" is
        // refused because cell texts are split at it and the name becomes a cell.
        if (c < 32 || c > 126 || c == '|')
            return false;
    }
    return true;
}

std::vector<VersionFolderInfo> ListVersionFolders(const std::string& base)
{
    std::vector<VersionFolderInfo> out;
    if (base.empty())
        return out;
    const std::string b = WithTrailingSlash(base);
    for (const FolderEntry& e : ListFolder(b)) {
        // Only entries of kind Folder are kept, so files and entries of other kinds never become
        // rows.
        if (e.kind != FolderEntry::Kind::Folder || !IsListedVersionName(e.name))
            continue;
        VersionFolderInfo info;
        info.name = e.name;
        const std::string folder = b + e.name + "/";
        info.hasLog = FileExists(ResolveInFolder(folder, kInstallerLogName));
        info.hasManifest = FileExists(ResolveInFolder(folder, kManifestName));
        int64_t ns = 0;
        // When the time cannot be read, modified stays empty; the value in nanoseconds is divided
        // by 1,000,000 to get the milliseconds that QDateTime takes.
        if (ModifiedTime(folder, &ns)) {
            const QDateTime when = QDateTime::fromMSecsSinceEpoch(ns / 1000000);
            info.modified = QLocale::system().toString(when.date(), QLocale::ShortFormat).toStdString();
        }
        out.push_back(std::move(info));
    }
    return out;
}

VersionRow VersionRowOf(const VersionFolderInfo& folder, const std::string& runningFolder,
                        const std::string& launcherFolder, const VersionRowTexts& texts)
{
    const std::string& name = folder.name;
    const bool running = SameIgnoringCase(name, runningFolder);
    const std::string upper = AsciiUpper(name);
    VersionRow row;
    // For example, "KALVO_25.4n" gives "2025.4n".
    row[0] = "20" + Chars(name, 7, 5);
    row[1] = VersionFolderDate(name);
    row[2] = name;
    row[3] = folder.modified;
    // The comparisons are byte-wise on the upper-cased name, so "KALVO_25.4N" sorts after
    // "KALVO_14.3" because '2' > '1'; an install log marks an error whatever the name, and the
    // error branch wins over the start offer.
    if (folder.hasLog || (!folder.hasManifest && upper > "KALVO_14.3"))
        row[4] = texts.error;
    else if (!running && upper >= "KALVO_03.2")
        row[4] = texts.start;
    // Years before 2000 are named with a 9 there: no state for them.
    if (name.size() >= 7 && name[6] == '9')
        row[4].clear();
    // The running folder takes precedence over the launcher's folder; any other folder gets the
    // delete text.
    if (running)
        row[5] = texts.running;
    else if (SameIgnoringCase(name, launcherFolder))
        row[5] = texts.active;
    else
        row[5] = texts.remove;
    return row;
}

// Returns a permutation of row indices rather than moving rows, and index 0 stays first because
// every loop starts at 1; equal cells are never swapped, but a Shell sort is not stable; no rows
// gives an empty order, and one row gives {0}.
std::vector<int> SortRows(const std::vector<VersionRow>& rows, int column, bool descending)
{
    std::vector<int> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    const int n = static_cast<int>(rows.size()) - 1; // entries 1..n
    auto outOfOrder = [&](int before, int after) {
        const std::string& a =
            rows[static_cast<size_t>(order[static_cast<size_t>(before)])][static_cast<size_t>(column)];
        const std::string& b =
            rows[static_cast<size_t>(order[static_cast<size_t>(after)])][static_cast<size_t>(column)];
        return descending ? a < b : a > b;
    };
    // For 5 rows (titles plus 4), n is 4 and the gaps are 2 then 1; the last pass with gap 1 is a
    // plain insertion sort that finishes the order.
    for (int gap = n / 2; gap >= 1; gap /= 2) {
        for (int i = 1 + gap; i <= n; ++i) {
            for (int j = i; j - gap >= 1 && outOfOrder(j - gap, j); j -= gap)
                std::swap(order[static_cast<size_t>(j)], order[static_cast<size_t>(j - gap)]);
        }
    }
    return order;
}

// Every "|" starts a new item, empty ones included: "" gives one empty Plain item, and "&Start|x"
// gives Button "Start" then Plain "x"; only a recognised mark is removed.
std::vector<CellItem> CellItems(std::string_view cell)
{
    std::vector<CellItem> items;
    size_t start = 0;
    for (;;) {
        const size_t bar = cell.find('|', start);
        const std::string_view item =
            cell.substr(start, bar == std::string_view::npos ? cell.npos : bar - start);
        CellItem out;
        out.text = std::string(item);
        if (!item.empty()) {
            switch (item[0]) {
            case '&': out.form = CellForm::Button; break;
            case '[': out.form = CellForm::Box; break;
            case ']': out.form = CellForm::TickedBox; break;
            case '!': out.form = CellForm::Bold; break;
            default: break;
            }
            if (out.form != CellForm::Plain)
                out.text.erase(0, 1);
        }
        items.push_back(std::move(out));
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    return items;
}

GridAction ClickAction(int column, std::string_view cell)
{
    // A cell of the state column that begins with "!" (the error text) means Install before any
    // other mark is looked at.
    if (column == 4 && !cell.empty() && cell[0] == '!')
        return GridAction::Install;
    // Besides a leading "&", "[" or "]", a later item that begins with "&" also makes the cell
    // active; the action then depends only on the column.
    const bool action = (!cell.empty() && (cell[0] == '&' || cell[0] == '[' || cell[0] == ']')) ||
                        cell.find("|&") != std::string_view::npos;
    if (!action)
        return GridAction::None;
    if (column == 4)
        return GridAction::Start;
    if (column == 5)
        return GridAction::Delete;
    return GridAction::None;
}

GridAction KeyAction(char key, const VersionRow& row, bool* consumed)
{
    // Keys are matched in either case; consumed must point to a bool, since every path writes it.
    const char k = AsciiUpperChar(key);
    int column = -1;
    if (k == 'S' || k == 'T')
        column = 4;
    else if (k == 'D' || k == 'O')
        column = 5;
    if (column < 0) {
        *consumed = true;
        return GridAction::None;
    }
    const std::string& cell = row[static_cast<size_t>(column)];
    // Only a leading "&" offers a key action; box marks and later items do not.
    if (cell.empty() || cell[0] != '&') {
        *consumed = false;
        return GridAction::None;
    }
    *consumed = true;
    return column == 4 ? GridAction::Start : GridAction::Delete;
}

std::vector<std::string> StartArguments(const std::string& name)
{
    std::vector<std::string> args;
    // The two characters are compared as text, so "16" and above qualify; a name too short for
    // them yields "", which is not greater.
    if (Chars(name, 7, 2) > "15")
        args.push_back("/L=%");
    args.push_back("/nw");
    return args;
}

bool CanFinishInstallation(const std::string& name)
{
    // For example, "KALVO_20.2a" gives "20.2", which is greater than "20.1", while "20.1" itself
    // is not.
    return Chars(name, 7, 4) > "20.1";
}

std::string RunningVersionText(const std::string& runningFolder, const std::string& stampText,
                               const std::string& dataStamp)
{
    std::string folder = runningFolder;
    // A copy started outside an installation (no launcher, or a folder that
    // is no version folder) has no version in its folder's name: the data
    // set's own stamp ("2025.4n") names the release it runs instead.
    if (VersionFolderDate(folder).empty() && dataStamp.size() > 2 && dataStamp.compare(0, 2, "20") == 0)
        folder = "KALVO_" + dataStamp.substr(2);
    // For example, a data stamp of "2025.4n" gives the folder "KALVO_25.4n" and so "KALVO -
    // 2025.4n", followed by the stamp text and the folder's date.
    return "KALVO - 20" + Chars(folder, 7, 7) + stampText + VersionFolderDate(folder);
}

bool LauncherIsOlder(const std::string& launcherFolder, const std::string& bestFolder)
{
    // Names are compared byte-wise after lower-casing and dropping trailing slashes, so
    // "kalvo_25.4n/" and "KALVO_25.4n" are equal and neither is older.
    return AsciiLower(WithoutSlash(launcherFolder)) < AsciiLower(WithoutSlash(bestFolder));
}

std::string NextCheckText(const std::string& ymd, bool automatic)
{
    // The length check keeps every fixed index below inside the string.
    if (!automatic || ymd.size() < 10)
        return {};
    auto number = [&](size_t at, size_t count) {
        int v = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (ymd[i] < '0' || ymd[i] > '9')
                return -1;
            v = v * 10 + (ymd[i] - '0');
        }
        return v;
    };
    // Digits are read at fixed places and the separators are not checked; for example,
    // "2025/03/07" gives "7.3.2025", since to_string drops the leading zeros.
    const int y = number(0, 4);
    const int m = number(5, 2);
    const int d = number(8, 2);
    if (y < 0 || m < 0 || d < 0)
        return {};
    return std::to_string(d) + "." + std::to_string(m) + "." + std::to_string(y);
}

std::string DataPackageText(const std::string& package)
{
    return "KALVO - 20" + Chars(package, 6, 2) + "." + Chars(package, 8, 2);
}

uint8_t AutoUpdateValue(bool checked)
{
    return checked ? 15 : 0;
}

bool OkSaves(uint8_t autoAtOpen, uint8_t autoNow, uint16_t flagsAtOpen, uint16_t flagsNow, bool proxyEdited)
{
    // Values are compared with those at opening, so a setting changed and then changed back saves
    // nothing.
    return autoAtOpen != autoNow || flagsAtOpen != flagsNow || proxyEdited;
}

bool FileInUse(const std::string& path)
{
    // A link is removed as a link: what it names is not ours to judge.
    if (IsSymbolicLink(path) || !FileExists(path))
        return false;
    FileLock lock;
    // Any non-zero result of Take counts as in use.
    return lock.Take(path, true, 0) != 0;
}

DeleteResult DeleteVersionFolder(const std::string& base, const std::string& name, const DeleteGuards& guards)
{
    DeleteResult result;
    if (name.empty())
        return result;
    // Set before the checks, so that each refusal below reports the name.
    result.stayed = name;
    if (base.empty() || !IsListedVersionName(name))
        return result;
    const std::string b = WithTrailingSlash(base);
    const std::string folder = b + name + "/";
    // The link is tested on the path without "/", because a trailing slash would resolve a link to
    // its target folder.
    if (IsSymbolicLink(b + name) || !FolderExists(folder))
        return result;
    if (SameIgnoringCase(name, guards.runningFolder))
        return result;
    // Both paths end in "/", so a data folder in "KALVO_25.4n/" does not guard "KALVO_25.4".
    if (StartsWith(WithTrailingSlash(guards.dataFolder), folder) ||
        StartsWith(WithTrailingSlash(guards.notesFolder), folder))
        return result;
    UpdateLockHold lock;
    // When the lock is not taken, busy is set and nothing has been deleted.
    if (!lock.Take(b, 0)) {
        result.busy = true;
        return result;
    }
    // Read now: another copy may have switched it since the grid was filled.
    if (SameIgnoringCase(name, WithoutSlash(ReadLauncherTarget(b + kLauncherName))))
        return result;
    // All four files are checked before anything is removed, and the first one in use ends the
    // deletion.
    for (const char* file : {"TarelFix.fon", "VedavIzo.did", "kl.dat", kProgramFileName}) {
        if (FileInUse(ResolveInFolder(folder, file))) {
            result.stayed = file;
            return result;
        }
    }
    const std::string program = ResolveInFolder(folder, kProgramFileName);
    // A dangling link to the program fails FileExists, so it is tested separately; if the program
    // cannot go, the rest of the folder is left untouched.
    if (FileExists(program) || IsSymbolicLink(program)) {
        if (RemoveTree(program) != 0) {
            result.stayed = kProgramFileName;
            return result;
        }
    }
    std::string failed;
    if (RemoveTreeReporting(folder, &failed) != 0) {
        // An empty failed path reports the folder itself, without its "/".
        result.stayed = failed.empty() ? WithoutSlash(folder) : failed;
        return result;
    }
    result.stayed.clear();
    return result;
}
