// text_search's dialog part, text_search_dialog.so beside the tool: the
// search dialog of "text_search --dialog", in a module of its own so that
// the tool itself links neither the window toolkit nor the window layers
// and starts as fast as the system's small programs.  The tool loads it
// for that run only and hands over its folders; the module has its own
// copy of the data store and sets it up itself.

#include <QApplication>
#include <cstdio>
#include <string>

#include "datastore/kamenici.h"
#include "frame/message_box.h"
#include "lists/dialogs/paragraph_chooser.h"
#include "lists/dialogs/text_search_dialog.h"
#include "text_search_records.h"
#include "tool_folders.h"

#define TEXT_SEARCH_DIALOG_ENTRY __attribute__((visibility("default")))

// Opens the search dialog over the data folder and prints what its OK
// returned; the process's exit code.
extern "C" TEXT_SEARCH_DIALOG_ENTRY int TextSearchDialogMain(int argc, char** argv, const char* dataFolder,
                                                             const char* programFolder, char letter)
{
    std::string data = dataFolder;
    std::string program = programFolder;
    BuildKamTables();
    if (!OpenToolFolders("text_search", data, program))
        return 1;
    QApplication app(argc, argv);
    InstallMessageBoxes(true);
    InstallTextSearchChooser();
    TextSearchResult result;
    const int count = TTextSet::GetResult(result, letter == 'r');
    std::printf("returned %d\n", count);
    if (count > 0)
        PrintTextSearchRecords(data, *text_search::FindTextSource(result.letter), result.entries,
                               result.words);
    return 0;
}
