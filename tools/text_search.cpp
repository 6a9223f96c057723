// The full-text search of the product texts from the command line.
//
//   text_search [-d DATA] [-p PROGRAM] [--target k|E|L|S|r] [--filter HEX[+|-]]
//               [--workers N] WORD...
//   text_search [-d DATA] [-p PROGRAM] --dialog
//
// Prints the count of each word, the sample lines as the dialog shows them,
// any messages, and the records found: record number, code, name and the
// words found.  --filter takes paragraph codes as hexadecimal pairs ("04"
// summary paragraph 4, "45" SPC section 4.5) and "+" (only these, the
// default) or "-" (all but these).  --dialog opens the search dialog and
// prints what its OK returned; the dialog is the part text_search_dialog.so
// beside the tool, so that the search itself loads no window toolkit.

#include <cstdio>
#include <string>
#include <vector>

#include "datastore/db_table.h"
#include "datastore/hex_base64.h"
#include "datastore/kamenici.h"
#include "datastore/table_layouts.h"
#include "datastore/text_table.h"
#include "lists/search/text_search_engine.h"
#include "platform/cp1250.h"
#include "platform/fs.h"
#include "platform/shared_library.h"
#include "text_search_records.h"
#include "tool_folders.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: text_search [-d DATA] [-p PROGRAM] [--target k|E|L|S|r] [--filter HEX[+|-]]\n"
                 "                   [--workers N] WORD...\n"
                 "       text_search [-d DATA] [-p PROGRAM] --dialog\n");
    return 2;
}

constexpr const char* kDialogPartName = "text_search_dialog.so";
constexpr const char* kDialogEntryName = "TextSearchDialogMain";
using DialogEntry = int (*)(int argc, char** argv, const char* data, const char* program, char letter);

// The dialog lives in its own module beside the tool (dialog_parts/), so
// that the search itself starts without the window toolkit.
int RunDialogPart(int argc, char** argv, const std::string& data, const std::string& program, char letter)
{
    std::string error;
    const auto entry =
        reinterpret_cast<DialogEntry>(PartBesideProgram(kDialogPartName, kDialogEntryName, error));
    if (entry == nullptr) {
        std::fprintf(stderr, "text_search: cannot load the dialog part: %s\n", error.c_str());
        return 1;
    }
    return entry(argc, argv, data.c_str(), program.c_str(), letter);
}

} // namespace

int main(int argc, char** argv)
{
    std::string data = ".";
    std::string program;
    char letter = 'k';
    std::string filterText;
    int workers = 0;
    bool dialog = false;
    std::string typed;
    int given = 0;
    ToolArgs args(argc, argv, data, program);
    for (std::string a; args.Next(a);) {
        std::string value;
        if (a == "--target") {
            if (!args.Value(value) || value.size() != 1 || !text_search::FindTextSource(value[0]))
                return Usage();
            letter = value[0];
        } else if (a == "--filter") {
            if (!args.Value(filterText))
                return Usage();
        } else if (a == "--workers") {
            if (!args.Value(value))
                return Usage();
            workers = std::atoi(value.c_str());
        } else if (a == "--dialog") {
            dialog = true;
        } else if (!a.empty() && a[0] == '-') {
            return Usage();
        } else {
            std::string word;
            if (!Utf8ToCp1250(a, word)) {
                std::fprintf(stderr, "text_search: \"%s\" has a character without a code-page-1250 byte\n",
                             a.c_str());
                return 2;
            }
            typed += word + "\r";
            ++given;
        }
    }
    // The search takes five words; a sixth would be left out of the counts
    // and the records without a word of it said anywhere.
    if (given > text_search::kMaxWords) {
        std::fprintf(stderr, "text_search: at most %d words are searched at once; %d given\n",
                     text_search::kMaxWords, given);
        return 2;
    }
    if (args.Failed())
        return Usage();
    if (dialog) // the part sets the folders up in its own data store
        return RunDialogPart(argc, argv, data, program, letter);
    if (!OpenToolFolders("text_search", data, program))
        return 1;

    const text_search::SearchWords words = text_search::ParseSearchWords(typed);
    if (words.count == 0)
        return Usage();
    const text_search::TextSource& source = *text_search::FindTextSource(letter);
    text_search::Options options;
    options.path = data + std::string(source.file) + ".dat";
    options.letter = letter;
    options.words = words;
    options.workers = workers;
    options.labels = text_search::ParagraphLabels(LookupText(UiTexts, "Prohlizec", "Zkr1"),
                                                  LookupText(UiTexts, "Prohlizec", "Zkr2"));
    if (!filterText.empty()) {
        char marker = '+';
        if (filterText.back() == '+' || filterText.back() == '-') {
            marker = filterText.back();
            filterText.pop_back();
        }
        std::string codes;
        if (!BytesOfHex(filterText, codes))
            return Usage();
        options.filter = text_search::ParagraphFilter::FromSelection(codes + marker);
    }

    text_search::Engine engine(options);
    if (int r = engine.Start()) {
        std::fprintf(stderr, "text_search: cannot open %s (I/O result %d)\n", options.path.c_str(), r);
        return 1;
    }
    engine.Wait();
    const text_search::Progress p = engine.Snapshot();
    for (int w = 0; w < words.count; ++w)
        std::printf("%4lldx  %s\n", static_cast<long long>(p.counts[static_cast<size_t>(w)]),
                    TextSearchUtf8(words.word[static_cast<size_t>(w)]).c_str());
    std::printf("samples:\n");
    for (const std::string& s : p.samples)
        std::printf("  |%s\n", TextSearchUtf8(s).c_str());
    for (const std::string& m : p.messages)
        std::printf("message: %s\n", m.c_str());
    if (p.tooManyHits)
        std::printf("message: %s\n", TextSearchUtf8(LookupText(UiTexts, "Chyby", "TooMany")).c_str());

    TDbTable table;
    if (!text_search::OpenTextIndex(table, data, source)) {
        std::printf("message: %s\n", TextSearchUtf8(LookupText(UiTexts, "Chyby", "NoData")).c_str());
        return 1;
    }
    std::function<bool(int32_t)> none;
    const text_search::MapResult mapped =
        text_search::MapHitsToRecords(table, source, engine.Hits(), engine.Plain(), none);
    if (mapped.tooMany)
        std::printf("message: %s\n", TextSearchUtf8(LookupText(UiTexts, "Chyby", "TooMany")).c_str());
    PrintTextSearchRecords(data, source, mapped.entries, words);
    return 0;
}
