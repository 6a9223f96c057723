#pragma once
// "sBE" and "sBW": the active data window to a new spreadsheet or word
// processor document.  The window is copied to the clipboard as the copy
// command does, then exported to a private temporary ".csv" or ".rtf" that
// the office suite opens as a new, unnamed document (no automation: the
// suite converts the file itself).  A missing suite leaves the clipboard
// filled for pasting by hand.  The started suite is watched for its first
// seconds (platform/watched_start.h): an end with an error in that time
// ("Unspecified Application Error", a suite without its window part) shows
// "Office.errExcel" or "Office.errWord" with what it said; a suite that
// hands the document to one already running and ends with 0 has done it.

#include <QString>

#include <string>
#include <string_view>
#include <vector>

class TDataForm;

enum class OfficeTarget { Spreadsheet, WordProcessor };

// The office program on PATH ("soffice", else "libreoffice"); empty when none.
QString FindOfficeProgram();
// The columns (1-based) of a CSV export (";" between fields, '"' around
// texts) whose values a spreadsheet must keep as texts: codes with leading
// zeros ("0000113") and digit strings of 12 or more (EAN codes), which it
// would otherwise turn into numbers.
std::vector<int> CsvTextColumns(std::string_view csv);
// The arguments that open `file` as a new document of the target; a
// spreadsheet reads `textColumns` of the CSV as texts.
QStringList OfficeArguments(OfficeTarget target, const QString& file,
                            const std::vector<int>& textColumns = {});
// The private folder of the hand-over files (made 0700 when missing; files
// older than an hour in it are deleted); empty when it is not ours.
std::string OfficeFolder();

// The commands on a window (the active one when nullptr); false when
// nothing was started.
bool ExportToSpreadsheet(TDataForm* form = nullptr);
bool ExportToWordProcessor(TDataForm* form = nullptr);

// Registers both commands by name.
void RegisterOfficeExportCommands();

// How long a started suite is watched (20 s); tests shorten it.  Returns the
// value it replaces.
int SetOfficeWatchMs(int ms);
