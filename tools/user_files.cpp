// user_files: the drug rows, look-ups and the user's files from the command line.
//
//   user_files rows [-d DATA] [-p PROGRAM] CODE...   the list row of each drug, one
//                                                   "name=value" per column
//   user_files lookup [-d DATA] KIND CODE           KIND: isv country atc holder maker ean cop
//   user_files signlist import [-d DATA] BASE       BASE.TXT/.CSV -> BASE.SGN, BASE.OTH
//   user_files notes import [-d DATA] BASE          BASE.NOT -> new BASE.NOT, .PNT, .BAK, .OTH
//   user_files notes marks [-d DATA] -n NOTESFOLDER the records with a note
//   user_files notes save [-d DATA] BASE CODE FILE [N] saves FILE (Kamenický) as the
//                                                   note of drug CODE, N times (each
//                                                   after a fresh read): "saved",
//                                                   "stale", "busy" ... per save
//   user_files notes check [-d DATA] BASE           the set's broken rules, one a line
//
// Texts print as UTF-8; control bytes as "^" + letter.  The messages of an
// import print one per line, their selector letter first.  Exit code 0; 1
// when the command failed; 2 for a bad command line.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "datastore/db_table.h"
#include "datastore/drug_helpers.h"
#include "datastore/kamenici.h"
#include "datastore/notes_store.h"
#include "datastore/table_layouts.h"
#include "datastore/text_table.h"
#include "datastore/user_files.h"
#include "platform/cp1250.h"
#include "platform/fs.h"
#include "writers/notes_writer.h"

namespace {

// Exit code 2 marks a bad command line; main returns it for any command or argument count it does
// not match.
int Usage()
{
    std::fprintf(stderr, "usage: user_files rows|lookup|signlist import|notes import|notes marks ...\n");
    return 2;
}

// Data bytes (Kamenický) as printable UTF-8.
std::string Printable(std::string_view kam)
{
    std::string out;
    for (char c : Cp1250ToUtf8(KamToWin(kam))) {
        const auto u = static_cast<unsigned char>(c);
        // Only bytes below 32 are marked: after the Kamenický to 1250 to UTF-8 chain, the bytes of
        // multibyte characters are 0x80 or above and pass through. Byte 1 prints as "^A", 13 as
        // "^M", 0 as "^@".
        if (u < 32) {
            out += '^';
            out += static_cast<char>('@' + u);
        } else {
            out += c;
        }
    }
    return out;
}

// Prints each import message, converted from code page 1250 to UTF-8, on its own line, but drops
// any message that is exactly "p".
struct PrintingSink : NoteMessageSink {
    void Message(std::string_view m) override
    {
        if (m != "p")
            std::printf("%s\n", Cp1250ToUtf8(m).c_str());
    }
};

// Columns of the list row in order with their byte widths; Rows cuts the row from left to right by
// these widths, so the 23 widths, 245 bytes together, must follow the row's layout.
constexpr struct {
    const char* name;
    int width;
} kColumns[] = {{"St", 1},  {"Kod", 7}, {"Naz", 70}, {"Dop", 73}, {"Oba", 6}, {"Drz", 3},
                {"ZeD", 3}, {"SR", 1},  {"Ob", 1},   {"InS", 2},  {"ATC", 7}, {"RC", 26},
                {"TR", 3},  {"Ex", 4},  {"Zav", 1},  {"DP", 3},   {"NV", 2},  {"VP", 3},
                {"DD", 16}, {"EAN", 3}, {"Bra", 1},  {"Uh", 3},   {"Cla", 6}};

// Looks each code up in kl through the klkod index and prints its list row column by column. A
// code counts as found only when the status is zero and the record's seven bytes from position 1
// equal the code; a missing code prints "not found", sets the result to 1, and the loop goes on
// with the next code.
int Rows(const std::vector<std::string>& codes)
{
    TDbTable kl;
    OpenTable(kl, TFileId("kl"), TFileId("klkod"), kKlLayout.Length());
    if (DbStatus != 0) {
        std::fprintf(stderr, "kl: status %d\n", static_cast<int>(DbStatus));
        return 1;
    }
    int rc = 0;
    std::string rec, row;
    for (const std::string& code : codes) {
        FindRecord(kl, code, rec);
        if (DbStatus != 0 || FieldDiffers(rec, 1, 7, code) != 0) {
            std::printf("%s: not found\n", code.c_str());
            rc = 1;
            continue;
        }
        FormatRecordLine(rec, kl.recNo, true, row, false, false);
        std::printf("%s (record %d)\n", code.c_str(), static_cast<int>(kl.recNo));
        size_t at = 0;
        for (const auto& c : kColumns) {
            std::printf("  %-4s=[%s]\n", c.name,
                        Printable(std::string_view(row).substr(at, c.width)).c_str());
            // The offset advances by each width, so Kod starts at byte 1 and Naz at byte 8.
            at += static_cast<size_t>(c.width);
        }
    }
    return rc;
}

// Each KIND calls its own look-up with the code as typed. An unknown KIND returns the usage code
// 2; any found text, even an empty one, prints through Printable.
int Lookup(const std::string& kind, const std::string& code)
{
    std::string text;
    if (kind == "isv")
        text = LookupIsv(code);
    else if (kind == "country")
        text = LookupCountry(code);
    else if (kind == "atc")
        text = LookupAtc(code, "01");
    else if (kind == "holder")
        text = LookupHolder(code);
    else if (kind == "maker")
        text = LookupGoodsMaker(code);
    else if (kind == "ean")
        text = LookupCodeTexts(code);
    else if (kind == "cop")
        text = LookupCopText(code);
    else
        return Usage();
    std::printf("%s\n", Printable(text).c_str());
    return 0;
}

// NoteStatus::IoError, and any value that no case names, falls through to "error".
const char* StatusWord(NoteStatus s)
{
    switch (s) {
    case NoteStatus::Ok: return "saved";
    case NoteStatus::Busy: return "busy";
    case NoteStatus::Packed: return "packed";
    case NoteStatus::Stale: return "stale";
    case NoteStatus::NoLink: return "nolink";
    case NoteStatus::TooLarge: return "toolarge";
    case NoteStatus::Damaged: return "damaged";
    case NoteStatus::IoError: break;
    }
    return "error";
}

int SaveNotes(const std::string& base, const std::string& code, const std::string& file, int rounds)
{
    std::string text;
    if (ReadWholeFile(file, text) != 0) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return 1;
    }
    TDbTable kl;
    std::string rec;
    OpenTable(kl, TFileId("kl"), TFileId("klkod"), kKlLayout.Length());
    FindRecord(kl, code, rec);
    if (DbStatus != 0 || FieldDiffers(rec, kDrugCode.start, 7, code) != 0) {
        std::fprintf(stderr, "%s: not found\n", code.c_str());
        return 1;
    }
    // kl.recNo is copied first because kl is reopened with empty file ids on the next line, and
    // the saves below need only the record number.
    const int32_t record = kl.recNo;
    OpenTable(kl, TFileId(), TFileId(), 0);
    int rc = 0;
    // Each round reads the note afresh, so it sees what the earlier rounds saved. The save runs
    // only when that read returned Ok.
    for (int i = 0; i < rounds; ++i) {
        NoteEditBase edit;
        NoteResult r = ReadNoteForEdit(base, record, &edit);
        if (r.status == NoteStatus::Ok)
            r = SaveNoteText(base, edit, text);
        std::printf("%s", StatusWord(r.status));
        for (const std::string& k : r.kept)
            std::printf(" kept %s", k.c_str());
        std::printf("\n");
        // Flushing after each round lets a process that reads the output see each status as it
        // happens.
        std::fflush(stdout);
        // rc keeps the code of the latest failing round: 3 for stale or busy, 1 otherwise. Busy
        // then damaged gives 1; damaged then stale gives 3; all rounds saved gives 0. A count that
        // atoi reads as 0 runs no round and returns 0.
        if (r.status != NoteStatus::Ok)
            rc = r.status == NoteStatus::Stale || r.status == NoteStatus::Busy ? 3 : 1;
    }
    return rc;
}

// Reads the set's .NOT and .PNT files; a read error is ignored and leaves the text empty.
// CheckNotesSet gets both texts and a function that maps record numbers to drug codes, and each
// fault it returns prints on its own line.
int CheckNotes(const std::string& base)
{
    std::string notes, pnt;
    ReadWholeFile(ResolvePath(base + ".NOT"), notes);
    ReadWholeFile(ResolvePath(base + ".PNT"), pnt);
    TDbTable kl;
    OpenTable(kl, TFileId("kl"), TFileId("klkod"), kKlLayout.Length());
    std::string rec;
    // Maps a record number to its seven-byte drug code, or to an empty string when the read leaves
    // a nonzero status.
    const auto codeOf = [&](int32_t record) {
        ReadRecord(kl.dat, record, rec);
        return DbStatus == 0 ? rec.substr(kDrugCode.start - 1, 7) : std::string();
    };
    const std::vector<std::string> faults = CheckNotesSet(notes, pnt, codeOf);
    for (const std::string& f : faults)
        std::printf("%s\n", f.c_str());
    // These two reports do not change the exit code, which is 1 only when CheckNotesSet found
    // faults.
    if (UnfinishedNoteSave(base))
        std::printf("an interrupted save is not finished\n");
    if (FileExists(base + ".NJX"))
        std::printf("a save journal that did not fit the notes is kept as %s.NJX\n", base.c_str());
    return faults.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    std::string data = "./", program, notesFolder;
    // -d, -p and -n may stand anywhere and take the next argument, which gets a trailing slash. A
    // flag in last place has no value and becomes a positional argument.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "-d" || a == "-p" || a == "-n") && i + 1 < argc)
            (a == "-d" ? data : a == "-p" ? program : notesFolder) = WithTrailingSlash(argv[++i]);
        else
            args.push_back(a);
    }
    if (args.empty())
        return Usage();
    // The data texts always load; the program texts load only when -p was given.
    SetDataDir(data);
    LoadTextTable(DataTexts, ResolveInFolder(data, "kalvo.ces"));
    if (!program.empty())
        LoadTextTable(UiTexts, ResolveInFolder(program, "qevw.ces"));
    // Errors and messages of the user-file code print to standard output as UTF-8. The notes
    // folder is the -n value, empty when -n was not given.
    UserFileHooks hooks;
    hooks.notesFolder = [notesFolder] { return notesFolder; };
    hooks.showError = [](const std::string& t) { std::printf("error: %s\n", Cp1250ToUtf8(t).c_str()); };
    hooks.showMessage = [](const std::string& t) { std::printf("%s\n", Cp1250ToUtf8(t).c_str()); };
    SetUserFileHooks(hooks);

    const std::string& cmd = args[0];
    // Only rows and lookup load the code tables.
    if (cmd == "rows" && args.size() >= 2) {
        LoadCodeTables();
        return Rows({args.begin() + 1, args.end()});
    }
    if (cmd == "lookup" && args.size() == 3) {
        LoadCodeTables();
        return Lookup(args[1], args[2]);
    }
    PrintingSink sink;
    if (cmd == "signlist" && args.size() == 3 && args[1] == "import") {
        TDbTable kl;
        OpenTable(kl, TFileId("kl"), TFileId("klkod"), kKlLayout.Length());
        // The sign words are sized from kl's record count. A negative count from the import means
        // failure and exit 1.
        std::vector<uint16_t> words(SignWordCount(kl.dat.count));
        const int count = ImportSignList(args[2], sink, words);
        std::printf("count %d\n", count);
        return count < 0 ? 1 : 0;
    }
    if (cmd == "notes" && args.size() == 3 && args[1] == "import")
        return NoteFiles(args[2], "-A ", sink).imported ? 0 : 1;
    if (cmd == "notes" && (args.size() == 5 || args.size() == 6) && args[1] == "save")
        return SaveNotes(args[2], args[3], args[4], args.size() == 6 ? std::atoi(args[5].c_str()) : 1);
    if (cmd == "notes" && args.size() == 3 && args[1] == "check")
        return CheckNotes(args[2]);
    if (cmd == "notes" && args.size() == 2 && args[1] == "marks") {
        RequestNoteMarksReload();
        LoadNoteMarks();
        const auto marks = NoteMarksSnapshot();
        // Each word of marks covers sixteen record numbers, so three words test records 0 to 47.
        // Each marked record prints on its own line.
        for (size_t r = 0; r < marks->words.size() * 16; ++r)
            if (NoteMarksHas(*marks, static_cast<int64_t>(r)))
                std::printf("%zu\n", r);
        // The exit code follows NoteMarksOn after the load, not whether any record was printed.
        return NoteMarksOn() ? 0 : 1;
    }
    return Usage();
}
