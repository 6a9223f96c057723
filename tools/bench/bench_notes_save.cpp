// The note save against its peer, in the same run: one note of a 16 MB
// ".NOT" with 100,000 entries read for an edit and saved against SQLite
// updating one row's text of a 100,000-row table (WAL, synchronous=FULL).
// Over the scale set's "kl" when QEVW_BENCH_DATA names one
// (tools/bench/make_scale_data.sh), else a table of 100,000 drugs written
// here.  Showing a 99,700-byte note: the notes
// window's display text and wrapping against QPlainTextEdit laying out the
// same text.

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "bench_support.h"
#include "datastore/db_table.h"
#include "datastore/notes_store.h"
#include "datastore/table_layouts.h"
#include "platform/fs.h"
#include "viewers/notes_text.h"
#include "writers/dat_writer.h"
#include "writers/notes_writer.h"
#include "writers/sez_writer.h"

namespace {

// The row count of the drug table written here when no scale set is named, and always the row
// count of the SQLite peer's table.
constexpr int kDrugs = 100000;

// The drug table: the scale set's "kl" when QEVW_BENCH_DATA names one, else
// 100,000 drugs written here; the notes set beside it in a folder of its own,
// written by the notes writer: every drug up to block 0xFF00 its own note of
// about 160 bytes (16 MB of blocks with padding).
struct Fixture {
    // Holds the notes set, and the generated drug table when there is no scale set; Data keeps the
    // fixture alive until the process ends.
    QTemporaryDir dir;
    // data is the folder handed to SetDataDir, with a trailing slash; base is the notes set's path
    // without an extension, so ".NOT" is appended to it at the end of BM_NoteSave.
    std::string data, base;
    std::vector<std::string> codes; // by record
    int32_t records = 0;            // of "kl", the header included
    Fixture()
    {
        // The trailing slash lets file names be appended straight to this path, as in data +
        // "kl.dat".
        const std::string notes = dir.path().toStdString() + "/";
        const char* scale = std::getenv("QEVW_BENCH_DATA");
        // An empty QEVW_BENCH_DATA counts as unset.
        if (scale && *scale) {
            data = bench::DataFolder();
            SetDataDir(data);
            TDbTable kl;
            OpenTable(kl, TFileId("kl"), TFileId("klkod"), kKlLayout.Length());
            // The count includes the header, so the data records are 1 .. records - 1.
            records = kl.dat.count;
            std::string rec;
            // Sized to the record count so that codes[r] is record r's code; slot 0 stays empty.
            codes.assign(static_cast<size_t>(records), std::string());
            for (int32_t r = 1; r < records; ++r) {
                ReadRecord(kl.dat, r, rec);
                // kDrugCode.start counts from 1, so one is taken off to get the string offset.
                codes[static_cast<size_t>(r)] = rec.substr(kDrugCode.start - 1, 7);
            }
            OpenTable(kl, TFileId(), TFileId(), 0);
        } else {
            data = notes;
            const DatLayout kl(kKlLayout);
            std::vector<std::string> rows;
            rows.reserve(kDrugs);
            // The empty slot for the header record, keeping codes[r] in step with record r.
            codes.push_back({});
            for (int r = 1; r <= kDrugs; ++r) {
                // This gives a zero-padded seven-digit code: for r = 42, 10000042 becomes
                // "10000042" and dropping its first character leaves "0000042".
                codes.push_back(std::to_string(10000000 + r).substr(1));
                std::string rec = kl.BlankRecord();
                kl.PutText(rec, "KOD", codes.back());
                rows.push_back(std::move(rec));
            }
            WriteDatFile(data + "kl.dat", kl, rows);
            // The index is written under the same table and index names that the scale branch
            // opens.
            WriteSezFile(data + "klkod.sez", rows, SezKeySpec{0, 7, 32, 7});
            SetDataDir(data);
            // Counts the header as well, as kl.dat's count does in the other branch.
            records = kDrugs + 1;
        }
        base = notes + "NOTES";
        std::vector<NoteSpec> set;
        // With 100,001 records, notes go to records 1 .. 65279 (0xFF00 - 1); a smaller scale set
        // stops at its last record. Each note is 2 + 7 + 7 + 150 + 2 = 168 bytes.
        for (int32_t r = 1; r < 0xFF00 && r < records; ++r)
            set.push_back(
                {"01" + codes[static_cast<size_t>(r)] + " DRUG\r\n" + std::string(150, 'n') + "\r\n", {r}});
        WriteNotesSet(base, set, records);
    }
};

// Used only for the ".NOT" size counter.
std::string ReadAll(const std::string& p)
{
    std::string s;
    ReadWholeFile(p, s);
    return s;
}

Fixture& Data()
{
    // Built on the first call and shared by every benchmark. BM_NoteSave calls Data before its
    // timing loop, so building the fixture is never timed.
    static Fixture f;
    return f;
}

void BM_NoteSave(benchmark::State& st)
{
    Fixture& f = Data();
    int round = 0;
    std::vector<double> ms;
    for (auto _ : st) {
        // Cycles through records 1 .. 1000: round 0 gives 1, round 999 gives 1000 and round 1000
        // gives 1 again. With 200 iterations, only records 1 .. 200 are touched.
        const int record = 1 + (round++ % 1000);
        // The timed span covers both the read for the edit and the save.
        const auto t0 = bench::Clock::now();
        NoteEditBase edit;
        ReadNoteForEdit(f.base, record, &edit);
        // Keeps each note's head line and changes the second line on every save; round is already
        // incremented here, so the first save writes "edited 1".
        const NoteResult r = SaveNoteText(f.base, edit,
                                          "01" + f.codes[static_cast<size_t>(record)] + " DRUG\r\nedited " +
                                              std::to_string(round) + "\r\n");
        ms.push_back(bench::Ms(t0, bench::Clock::now()));
        // A failed save does not end the loop; its time has already been recorded.
        if (r.status != NoteStatus::Ok)
            st.SkipWithError(("save failed: " + std::to_string(static_cast<int>(r.status)) + " " + r.path +
                              " " + std::to_string(r.error))
                                 .c_str());
    }
    // Measured after all the saves, in decimal megabytes.
    st.counters["not_mb"] = static_cast<double>(ReadAll(f.base + ".NOT").size()) / 1e6;
    bench::ReportSpread(st, "", ms);
}

#ifdef QEVW_HAVE_SQLITE
void BM_SqliteUpdateRow(benchmark::State& st)
{
    // A file on disk rather than ":memory:", so that WAL and synchronous=FULL take effect.
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/notes.db";
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // After this, each UPDATE outside a transaction commits on its own, so every timed step
    // includes a synchronous commit.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE notes(record INTEGER PRIMARY KEY, text BLOB)", nullptr, nullptr, nullptr);
    // One transaction around the 100,000 inserts, so the fill does not commit row by row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO notes VALUES(?1, ?2)", -1, &ins, nullptr);
    const std::string text = std::string(150, 'n');
    for (int r = 1; r <= kDrugs; ++r) {
        sqlite3_bind_int(ins, 1, r);
        // SQLITE_STATIC is enough here because text outlives every step.
        sqlite3_bind_blob(ins, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt* up = nullptr;
    sqlite3_prepare_v2(db, "UPDATE notes SET text = ?2 WHERE record = ?1", -1, &up, nullptr);
    int round = 0;
    std::vector<double> ms;
    for (auto _ : st) {
        // The same record cycle as BM_NoteSave, so both benchmarks touch the same rows.
        const int record = 1 + (round++ % 1000);
        const std::string edited = "edited " + std::to_string(round);
        // The timed span runs from the bind through the reset; the text is built before it starts.
        const auto t0 = bench::Clock::now();
        sqlite3_bind_int(up, 1, record);
        sqlite3_bind_blob(up, 2, edited.data(), static_cast<int>(edited.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(up) != SQLITE_DONE)
            st.SkipWithError("update failed");
        sqlite3_reset(up);
        ms.push_back(bench::Ms(t0, bench::Clock::now()));
    }
    sqlite3_finalize(up);
    sqlite3_close(db);
    bench::ReportSpread(st, "", ms);
}
// The same fixed iteration count as BM_NoteSave, so the medians rest on equal samples.
BENCHMARK(BM_SqliteUpdateRow)->Unit(benchmark::kMillisecond)->Iterations(200);
#endif

std::string BigNote()
{
    // The same head-line shape as the notes in the fixture.
    std::string note = "010000001 DRUG\r\n";
    // Each added line is 73 bytes. The loop stops on the first size of at least kShownNoteLimit -
    // 80, so the note ends at most kShownNoteLimit - 8 bytes long.
    while (note.size() < kShownNoteLimit - 80)
        note += "a line of the user's own note text that wraps in the window, with words\r\n";
    return note;
}

void BM_ShowBigNote(benchmark::State& st)
{
    const std::string note = BigNote();
    CharWidths widths{};
    // Fixed seven-pixel widths for every character, so wrapping needs no font and is the same on
    // any machine.
    widths.fill(7);
    for (auto _ : st) {
        // Each iteration times building the display text and wrapping it at 600 pixels.
        const NoteDisplay d = BuildNoteDisplay(note);
        const std::vector<size_t> lines = WrapDisplayLines(d.text, 600, widths);
        benchmark::DoNotOptimize(lines.data());
    }
}

void BM_PlainTextEditBigNote(benchmark::State& st)
{
    // The note is ASCII, so the Latin-1 conversion keeps it byte for byte.
    const QString text = QString::fromLatin1(BigNote());
    QPlainTextEdit edit;
    edit.resize(640, 480);
    for (auto _ : st) {
        // Each call replaces the whole document, so every iteration lays out the full text again.
        edit.setPlainText(text);
        benchmark::DoNotOptimize(edit.document()->blockCount());
        // Runs the events queued by setPlainText inside the timed iteration.
        QApplication::processEvents();
    }
}

} // namespace

BENCHMARK(BM_NoteSave)->Unit(benchmark::kMillisecond)->Iterations(200);
// No fixed iteration count: the library picks one for each of these two.
BENCHMARK(BM_ShowBigNote)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTextEditBigNote)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // A QApplication is needed because BM_PlainTextEditBigNote creates a widget.
    return bench::RunBenchmarks<QApplication>(argc, argv);
}
