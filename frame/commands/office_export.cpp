/*
 * Sends a data window to a spreadsheet or word processor. The window is copied to the clipboard,
 * written to a uniquely named ".csv" or ".rtf" in a per-user folder, and opened by the office
 * program found on PATH. For a spreadsheet, the written CSV is scanned for columns whose values
 * must stay texts, and those columns go into the import filter. Each export prunes files older
 * than an hour from the folder. The suite is started under a watch whose length a test can swap
 * in, and an early end is logged and shown.
 */
#include "frame/commands/office_export.h"

#include <QStandardPaths>
#include <QStringList>

#include <atomic>
#include <chrono>

#include "datastore/kamenici.h"
#include "datastore/run_log.h"
#include "datastore/service_hooks.h"
#include "datastore/text_table.h"
#include "frame/commands/dispatcher.h"
#include "frame/message_box.h"
#include "frame/start/shared_helpers.h"
#include "frame/windows/data_form.h"
#include "platform/fs.h"
#include "platform/gui/shell.h"
#include "platform/system.h"

namespace {

// One hour, multiplied in 64 bits because 3600 × 10⁹ does not fit an int. It is compared with
// differences of ModifiedTime readings, which are taken to be nanoseconds.
constexpr int64_t kKeepNanoseconds = int64_t{3600} * 1000000000;
// The CSV import without its dialog: ";" between fields, '"' around texts,
// code page 1250 (the suite's number of it), from line 1; then the formats
// of columns ("1/2/4/2": columns 1 and 4 as texts).
constexpr const char* kCsvFilter = "--infilter=CSV:59,34,33,1";
// Written after each column number, so text columns {1, 4} append ",1/2/4/2" to kCsvFilter.
constexpr int kTextColumnFormat = 2;
// A suite that has shown its document by then has started; a failing one
// (a damaged profile, no window part) ends within a few seconds.
std::atomic<int> g_watchMs{20000};

// Whether a spreadsheet would lose something of the value as a number.
bool NeedsText(std::string_view value)
{
    // The empty value and single characters such as "0" lose nothing as numbers.
    if (value.size() < 2)
        return false;
    // A sign, separator, letter or blank means the value is not a plain digit string, and the
    // spreadsheet keeps it as it is.
    for (const char c : value)
        if (c < '0' || c > '9')
            return false;
    // "0000113" and "00" are true for the leading zero, "123456789012" is true for its 12 digits,
    // and "12345" is false.
    return value[0] == '0' || value.size() >= 12;
}

// An early end of the suite: the program's message, what the suite said
// last, and how it ended (`program` in the program's code page).
void ReportOfficeFailure(bool sheet, const std::string& program, const ProcessEnd& end)
{
    // The run log gets untranslated words; the box below uses the language file's words for the
    // same facts.
    const std::string how =
        end.signal ? "signal " + std::to_string(end.signal) : "exit code " + std::to_string(end.exitCode);
    AppendRunLog("Office: " + program + " ended after " + std::to_string(end.afterMs) + " ms, " + how +
                 "\r\n");
    // What the suite said last stays in its own words: the one hint of why.
    std::string detail = program;
    // The suite's line is UTF-8 and is converted to the program's code page before it joins the
    // message.
    if (!end.lastErrorLine.empty())
        detail += ": " + QStringToKam(QString::fromUtf8(end.lastErrorLine));
    const std::string shownHow = end.signal
                                     ? ProgramText("Office", "signal") + std::to_string(end.signal)
                                     : ProgramText("Office", "exitCode") + std::to_string(end.exitCode);
    ShowError(ProgramText("Office", sheet ? "errExcel" : "errWord") + detail + " (" + shownHow + ")");
}

// Returns false for no window, an empty window, no office program, no usable folder, a failed
// export or a failed start, and true once the suite is started.
bool Export(TDataForm* form, OfficeTarget target)
{
    if (form == nullptr)
        form = ActiveDataForm();
    if (form == nullptr || form->IsEmpty())
        return false;
    const bool sheet = target == OfficeTarget::Spreadsheet;
    // The clipboard is filled first, so it holds the data whatever follows.
    form->Schrankuj();
    // Counted before any check, so a failed export is counted too.
    StatCount(StatCodeOfText(sheet ? "oCE" : "oCW"));
    const QString program = FindOfficeProgram();
    if (program.isEmpty()) {
        ShowError(ProgramText("Office", sheet ? "noExcel" : "noWord"));
        return false;
    }
    const std::string folder = OfficeFolder();
    if (folder.empty()) {
        // The temporary folder is named in the error because the private folder under it could not
        // be made ours.
        ShowError(ProgramText("Office", sheet ? "errExcel" : "errWord") + KamOfUtf8(TempFolder()));
        return false;
    }
    // Clock ticks alone could repeat within one tick, so a process-wide serial also goes into the
    // name, e.g. "kalvo-<ticks>-1.csv" and then "-2.csv".
    static std::atomic<int> serial{0};
    const auto now = std::chrono::system_clock::now().time_since_epoch().count();
    const std::string path =
        folder + "kalvo-" + std::to_string(now) + "-" + std::to_string(++serial) + (sheet ? ".csv" : ".rtf");
    // A failure is reported there ("Chyby.FileSave", the path, the reason).
    if (!ExportDataWindow(form, path))
        return false;
    // Left empty for the word processor, so its arguments carry no column list.
    std::vector<int> textColumns;
    if (sheet) {
        std::string csv;
        // The columns are judged on the bytes actually written, with quoting and line breaks as
        // the export made them.
        ReadWholeFile(path, csv);
        textColumns = CsvTextColumns(csv);
    }
    const std::string shown = QStringToKam(program);
    // The ".err" file beside the export receives what the suite writes, and the callback runs only
    // when the suite ends within the watch time.
    const int r = CurrentShell().StartWatched(
        program, OfficeArguments(target, QString::fromStdString(path), textColumns), g_watchMs.load(),
        QString::fromStdString(path + ".err"),
        [sheet, shown](const ProcessEnd& end) { ReportOfficeFailure(sheet, shown, end); });
    // A result of 32 or less counts as a failed start.
    if (r <= 32) {
        ShowError(ProgramText("Office", sheet ? "errExcel" : "errWord") + shown);
        return false;
    }
    return true;
}

} // namespace

QString FindOfficeProgram()
{
    // "soffice" is preferred; "libreoffice" is tried only when it is not found.
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

// The column index restarts at every newline, so a column is flagged when a value in any row needs
// text. Inside quotes, ";" and newlines belong to the value, and a doubled quote yields one quote.
// Example: "a;007\n;12" gives column 2 ("007").
std::vector<int> CsvTextColumns(std::string_view csv)
{
    std::vector<bool> text;
    size_t column = 0;
    std::string value;
    bool quoted = false;
    const auto endField = [&] {
        if (NeedsText(value)) {
            // Grows only for flagged columns, so trailing columns never flagged do not appear.
            if (text.size() <= column)
                text.resize(column + 1, false);
            text[column] = true;
        }
        value.clear();
    };
    for (size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (quoted) {
            if (c != '"')
                value.push_back(c);
            else if (i + 1 < csv.size() && csv[i + 1] == '"')
                value.push_back(csv[++i]);
            else
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            endField();
            ++column;
        } else if (c == '\n') {
            endField();
            column = 0;
        } else if (c != '\r') {
            value.push_back(c);
        }
    }
    // Closes a last line without a newline; after a final newline the value is empty and flags
    // nothing.
    endField();
    std::vector<int> columns;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i])
            columns.push_back(static_cast<int>(i) + 1);
    return columns;
}

// Example: Spreadsheet with columns {1, 4} gives "--calc", "--infilter=CSV:59,34,33,1,1/2/4/2",
// "-n", file.
QStringList OfficeArguments(OfficeTarget target, const QString& file, const std::vector<int>& textColumns)
{
    if (target == OfficeTarget::Spreadsheet) {
        std::string filter = kCsvFilter;
        for (size_t i = 0; i < textColumns.size(); ++i)
            filter += (i == 0 ? "," : "/") + std::to_string(textColumns[i]) + "/" +
                      std::to_string(kTextColumnFormat);
        return {QStringLiteral("--calc"), QString::fromStdString(filter), QStringLiteral("-n"), file};
    }
    return {QStringLiteral("--writer"), QStringLiteral("-n"), file};
}

// The ".now" probe gets its time from the folder's own file system, so the age test compares like
// clocks. When the probe fails, nothing is pruned but the folder is still returned. Only regular
// files other than the probe are deleted.
std::string OfficeFolder()
{
    const std::string folder = TempFolder() + "kalvo-office-" + std::to_string(UserId());
    if (MakePrivateFolder(folder) != 0)
        return {};
    int64_t now = 0;
    const std::string probe = folder + "/.now";
    if (WriteFileAtomic(probe, "") == 0 && ModifiedTime(probe, &now)) {
        for (const FolderEntry& e : ListFolder(folder)) {
            int64_t at = 0;
            const std::string path = folder + "/" + e.name;
            if (e.kind == FolderEntry::Kind::File && e.name != ".now" && ModifiedTime(path, &at) &&
                now - at > kKeepNanoseconds)
                RealFileSystem().Remove(path);
        }
    }
    // The slash lets Export append a file name directly.
    return folder + "/";
}

bool ExportToSpreadsheet(TDataForm* form)
{
    return Export(form, OfficeTarget::Spreadsheet);
}

bool ExportToWordProcessor(TDataForm* form)
{
    return Export(form, OfficeTarget::WordProcessor);
}

int SetOfficeWatchMs(int ms)
{
    return g_watchMs.exchange(ms);
}

void RegisterOfficeExportCommands()
{
    // Both handlers ignore the call's arguments and act on the active window.
    RegisterCommandHandler("ExportToSpreadsheet", [](const CommandCall&) { ExportToSpreadsheet(); });
    RegisterCommandHandler("ExportToWordProcessor", [](const CommandCall&) { ExportToWordProcessor(); });
}
