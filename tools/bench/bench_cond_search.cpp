// The compound search (the engine cond_search and the condition window run)
// over seven condition sets, against SQLite holding the same tables in
// memory with indexes on the fields our indexes cover, each set as one query
// (joins for components and the reimbursement register).  Prints for each
// set our plan, candidates, hits and median time, SQLite's median time and
// hits, the ratio and the rounds (ours and SQLite in turns; at least 9, up
// to 2001 while they took under 200 ms); the hit counts must be equal.
//
//   tools/bench/make_scale_data.sh 100000 /work/wt/scale100k
//   ninja -C build bench_cond_search
//   QEVW_BENCH_DATA=/work/wt/scale100k build/tools/bench_cond_search
//
// Without QEVW_BENCH_DATA the build's demo folder is used.  Goals: under
// 50 ms for a driven search, under 1 s for a full scan.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#ifdef QEVW_HAVE_SQLITE
#include <sqlite3.h>
#endif

#include "bench_support.h"
#include "datastore/db_table.h"
#include "datastore/drug_helpers.h"
#include "datastore/kamenici.h"
#include "datastore/table_layouts.h"
#include "datastore/text_table.h"
#include "lists/conditions/condition_model.h"
#include "lists/conditions/condition_search.h"
#include "platform/coding.h"

namespace {

using namespace bench;

constexpr int kRuns = 9;
constexpr int kMaxRuns = 2001;
constexpr double kBudgetMs = 200;

// Packs the criterion and the variant into the entry's first byte as criterion * 3 + variant,
// followed by the value. For example, Entry(11, c1, 2) starts with byte 35, and Entry(14, "R") is
// byte 42 then "R". For the criteria used here the byte stays below 128 (the largest is 28 * 3 =
// 84).
std::string Entry(int criterion, std::string_view value, int variant = 0)
{
    return std::string(1, static_cast<char>(criterion * 3 + variant)) + std::string(value);
}

// One condition set. The entries are what our search gets, and devices sends the search to the
// device table. The sql and its params give SQLite's count, with params bound in order as ?1, ?2
// and so on. A null sql stands for dateSql, which main builds from the packed date.
struct Case {
    const char* name;
    bool devices;
    std::vector<std::string> entries;
    const char* sql; // a COUNT(*) query
    std::vector<std::string> params;
};

// Takes the times by value and moves that copy on to Percentile, so the caller's vector is not
// given up.
double Median(std::vector<double> v)
{
    return Percentile(std::move(v), 0.5);
}

#ifdef QEVW_HAVE_SQLITE
// An in-memory SQLite database holding copies of the four tables the sets read. The constructor
// loads every row in one transaction, then builds the indexes and runs ANALYZE so the planner has
// statistics. Copying is deleted because the object owns db_, which the destructor closes.
class Peer {
public:
    Peer()
    {
        sqlite3_open(":memory:", &db_);
        Exec("PRAGMA journal_mode=OFF");
        Exec("CREATE TABLE kl(rec INTEGER PRIMARY KEY, kod TEXT, naz TEXT, lfo TEXT, drz TEXT, zed TEXT,"
             " sr TEXT, atc TEXT, vp TEXT, uh TEXT, cc INT, ac INT, ccd INT, sil TEXT)");
        Exec("CREATE TABLE klc(rec INTEGER PRIMARY KEY, lek TEXT, kom TEXT)");
        Exec("CREATE TABLE cvzp(rec INTEGER PRIMARY KEY, kod TEXT, ozn TEXT)");
        Exec("CREATE TABLE pzt(rec INTEGER PRIMARY KEY, naz TEXT, typ TEXT, vyr TEXT, zem TEXT)");
        Exec("BEGIN");
        // Names, forms and strengths are stored through KamFoldUpper, so the uppercase ranges in
        // the queries (such as 'PARA' up to 'PARB') are compared against folded text.
        Load("kl", kKlLayout.Length(),
             "INSERT INTO kl VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14)",
             [](sqlite3_stmt* s, std::string_view r) {
                 Text(s, 2, FieldBytes(r, kDrugCode));
                 Text(s, 3, KamFoldUpper(FieldBytes(r, kDrugName)));
                 Text(s, 4, KamFoldUpper(FieldBytes(r, kDrugForm)));
                 Text(s, 5, FieldBytes(r, kDrugHolder));
                 Text(s, 6, FieldBytes(r, kDrugHolderCountry));
                 Text(s, 7, FieldBytes(r, kDrugState));
                 Text(s, 8, FieldBytes(r, kDrugAtc));
                 Text(s, 9, FieldBytes(r, kDrugDispensing));
                 Text(s, 10, FieldBytes(r, kDrugReimbursementKind));
                 // sqlite3_bind_int takes an int. The cast to int32_t makes an all-ones field read
                 // as -1, which is the value the queries test with cc <> -1.
                 sqlite3_bind_int(s, 11,
                                  static_cast<int32_t>(DecodeLE32(r.data() + kDrugSummaryOffset.Offset())));
                 sqlite3_bind_int(
                     s, 12, static_cast<int32_t>(DecodeLE32(r.data() + kDrugAltSummaryOffset.Offset())));
                 // The 16-bit summary date goes in as a plain number. dateSql compares it with the
                 // number that Packed produces.
                 sqlite3_bind_int(s, 13, DecodeLE16(r.data() + kDrugSummaryDate.Offset()));
                 Text(s, 14, KamFoldUpper(FieldBytes(r, kDrugStrength)));
             });
        Load("klc", kKlcLayout.Length(), "INSERT INTO klc VALUES(?1,?2,?3)",
             [](sqlite3_stmt* s, std::string_view r) {
                 Text(s, 2, FieldBytes(r, kCompositionDrug));
                 Text(s, 3, FieldBytes(r, kCompositionSubstance));
             });
        Load("cvzp", kCvzpLayout.Length(), "INSERT INTO cvzp VALUES(?1,?2,?3)",
             [](sqlite3_stmt* s, std::string_view r) {
                 Text(s, 2, FieldBytes(r, kPriceDrug));
                 Text(s, 3, FieldBytes(r, kPriceMark));
             });
        Load("pzt", kPztLayout.Length(), "INSERT INTO pzt VALUES(?1,?2,?3,?4,?5)",
             [](sqlite3_stmt* s, std::string_view r) {
                 Text(s, 2, KamFoldUpper(FieldBytes(r, kDeviceName)));
                 Text(s, 3, FieldBytes(r, kDeviceType));
                 Text(s, 4, FieldBytes(r, kDeviceMaker));
                 Text(s, 5, FieldBytes(r, kDeviceCountry));
             });
        // The commit comes before the indexes are created, so each index is built once over the
        // loaded rows rather than updated on every insert.
        Exec("COMMIT");
        // The fields our indexes cover.
        for (const char* sql : {"CREATE INDEX kl_naz ON kl(naz)", "CREATE INDEX kl_kod ON kl(kod)",
                                "CREATE INDEX kl_atc ON kl(atc)", "CREATE INDEX kl_drz ON kl(drz, zed)",
                                "CREATE INDEX klc_kom ON klc(kom)", "CREATE INDEX klc_lek ON klc(lek)",
                                "CREATE INDEX cvzp_kod ON cvzp(kod)", "CREATE INDEX pzt_naz ON pzt(naz)",
                                "CREATE INDEX pzt_typ ON pzt(typ)", "CREATE INDEX pzt_vyr ON pzt(vyr)",
                                "CREATE INDEX pzt_zem ON pzt(zem)", "ANALYZE"})
            Exec(sql);
    }
    ~Peer() { sqlite3_close(db_); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // The query's count and its time in ms.
    long long Count(const Case& c, double& ms)
    {
        // If prepare fails, the error is printed and -1 is returned; ms is left as the caller set
        // it.
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(db_, c.sql, -1, &q, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db_));
            return -1;
        }
        for (size_t i = 0; i < c.params.size(); ++i)
            Text(q, static_cast<int>(i) + 1, c.params[i]);
        // Only the step is timed. Preparing, binding and finalizing fall outside ms, so each
        // round's figure covers the query's execution alone.
        const auto a = Clock::now();
        // Stays -1 when the step yields no row, and Peer's callers read -1 as "no SQLite count".
        long long n = -1;
        if (sqlite3_step(q) == SQLITE_ROW)
            n = sqlite3_column_int64(q, 0);
        ms = Ms(a, Clock::now());
        sqlite3_finalize(q);
        return n;
    }

private:
    // SQLITE_TRANSIENT makes SQLite copy the bytes. This is needed because many views passed here
    // point into temporaries, such as KamFoldUpper results, that end with the full expression.
    static void Text(sqlite3_stmt* s, int i, std::string_view v)
    {
        sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void Exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    // Copies one table from its data file. ?1 gets the record number as rec, and bind fills the
    // remaining parameters from the raw record. The single prepared insert is reset after each row
    // so it can be reused.
    void Load(const char* table, uint16_t length, const char* sql,
              const std::function<void(sqlite3_stmt*, std::string_view)>& bind)
    {
        TDatFile dat;
        OpenDatFile(dat, DataDir(), TFileId(table), length);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db_, sql, -1, &ins, nullptr);
        std::string record;
        // Copies record numbers 1 up to count - 1; record 0 is not loaded.
        for (int32_t r = 1; r < dat.count; ++r) {
            ReadRecord(dat, r, record);
            sqlite3_bind_int(ins, 1, r);
            bind(ins, record);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
    }
    sqlite3* db_ = nullptr;
};
#endif

// Reads the two bytes after the first byte of the packed condition date as a little-endian number.
// It returns that number as decimal text, so it can be spliced into dateSql and compared with ccd.
std::string Packed(const char* date)
{
    const std::string p = PackConditionDate(date);
    return std::to_string(DecodeLE16(p.data() + 1));
}

} // namespace

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    // The folding tables and the data folder are set up first, because the code tables, our search
    // and Peer's file reads all depend on them.
    BuildKamTables();
    SetDataDir(DataFolder());
    LoadTextTable(UiTexts, QEVW_BENCH_DEFAULT_PROGRAM "/qevw.ces");
    LoadCodeTables();
    // Values the scale set holds (make_scale_data.sh); the demo folder's
    // through the environment.
    auto value = [](const char* name, const char* fallback) {
        const char* v = std::getenv(name);
        return std::string(v != nullptr ? v : fallback);
    };
    // Each value can be overridden from the environment; the second argument is the value used
    // when the variable is unset.
    const std::string c1 = value("QEVW_BENCH_COMPONENT1", "13750");
    const std::string c2 = value("QEVW_BENCH_COMPONENT2", "  127");
    const std::string name12 = value("QEVW_BENCH_NAME12", "BABABA 340 M");
    std::string name12End = name12;
    // Raising the last character gives the exclusive upper bound of the prefix range. For example,
    // "BABABA 340 M" becomes "BABABA 340 N", so naz >= ?1 AND naz < ?2 keeps exactly the names
    // that start with name12.
    name12End.back() = static_cast<char>(name12End.back() + 1);
    const std::string date = Packed("A<2024/01/31");
    // A correlated subquery that takes the mark of the drug's price record with the lowest rec.
    // dateSql requires that mark to sort above 'W'.
    const std::string firstPriceRecord =
        "(SELECT ozn FROM cvzp p WHERE p.kod = k.kod ORDER BY p.rec LIMIT 1)";
    const std::vector<Case> cases = {
        {"name PARA + state R",
         false,
         {Entry(1, "PARA"), Entry(14, "R")},
         "SELECT COUNT(*) FROM kl WHERE naz >= 'PARA' AND naz < 'PARB' AND sr = 'R'",
         {}},
        {"ATC N02 + state R + dispensing",
         false,
         {Entry(6, "N02"), Entry(14, "R"), Entry(26, "R ")},
         "SELECT COUNT(*) FROM kl WHERE atc >= 'N02' AND atc < 'N03' AND sr = 'R' AND vp = 'R '",
         {}},
        {"two components, all required",
         false,
         {Entry(11, c1, 2), Entry(11, c2, 2)},
         "SELECT COUNT(*) FROM kl k WHERE EXISTS (SELECT 1 FROM klc a WHERE a.kom = ?1 AND a.lek = k.kod)"
         " AND EXISTS (SELECT 1 FROM klc b WHERE b.kom = ?2 AND b.lek = k.kod)",
         {c1, c2}},
        {"12-character name + component",
         false,
         {Entry(1, name12), Entry(11, c1)},
         "SELECT COUNT(*) FROM kl k WHERE naz >= ?1 AND naz < ?2"
         " AND EXISTS (SELECT 1 FROM klc a WHERE a.kom = ?3 AND a.lek = k.kod)",
         {name12, name12End, c1}},
        {"form + documents + strength (full scan)",
         false,
         {Entry(2, "1"), Entry(3, "TBL FLM"), Entry(9, "K+")},
         "SELECT COUNT(*) FROM kl WHERE lfo >= 'TBL FLM' AND lfo < 'TBL FLN' AND cc <> -1"
         " AND sil >= '1' AND sil < '2'",
         {}},
        {"date test + insurance data", false, {Entry(28, "A<2024/01/31"), Entry(18, "X")}, nullptr, {}},
        {"devices: type + maker",
         true,
         {Entry(4, "01"), Entry(5, "MDT")},
         "SELECT COUNT(*) FROM pzt WHERE typ = '01' AND vyr = 'MDT'",
         {}},
    };
    // Built here because the date is only known at run time. It is the query used by the set whose
    // sql is null; it lives until main ends, so the pointer q.sql takes from it stays valid.
    const std::string dateSql = "SELECT COUNT(*) FROM kl k WHERE cc <> -1 AND ccd < " + date +
                                " AND uh > ' ' AND " + firstPriceRecord + " > 'W'";

#ifdef QEVW_HAVE_SQLITE
    // The load is timed and printed apart from the rounds, so the copy and indexing cost never
    // enters a set's figures.
    const auto loadStart = Clock::now();
    Peer peer;
    std::printf("SQLite peer loaded in %.0f ms (in memory, indexed)\n", Ms(loadStart, Clock::now()));
#endif
    ConditionSearchSettings settings;
    settings.documentLetters = FlagLetters();
    // Counts the sets whose hit totals disagree; it decides the exit status.
    int mismatches = 0;
    std::printf("%-34s %-9s %10s %7s %10s %10s %8s %7s %6s\n", "set", "plan", "candidates", "hits", "ours ms",
                "sqlite ms", "sq hits", "ratio", "rounds");
    for (const Case& c : cases) {
        // QEVW_BENCH_ONLY limits the run to the sets whose name contains its text; for example,
        // "devices" runs only the last set.
        if (const char* only = std::getenv("QEVW_BENCH_ONLY");
            only && std::string(c.name).find(only) == std::string::npos)
            continue;
        // Sorted as the condition window keeps its entries: the order of
        // the values decides which of the all-required ones drives.
        std::vector<std::string> entries = c.entries;
        std::sort(entries.begin(), entries.end());
        // Ours and SQLite in turns, so that a change of the machine's load
        // falls on both: at least kRuns rounds, more (up to kMaxRuns) while
        // the rounds so far took under kBudgetMs, as a search of a few
        // microseconds needs many for a steady median.
        std::vector<double> ours;
        std::vector<double> theirs;
        ConditionSearchResult r;
        long long sqlHits = -1;
#ifdef QEVW_HAVE_SQLITE
        // A copy, so that the null sql can be swapped for dateSql without touching the const list
        // of cases.
        Case q = c;
        if (q.sql == nullptr)
            q.sql = dateSql.c_str();
#endif
        double spent = 0;
        // Worked example: if a round takes 0.01 ms in all, spent is only 0.09 after 9 rounds, so
        // the loop goes on to the full 2001 rounds. If a round takes 30 ms, spent reaches 270 by
        // the ninth round and the loop stops at 9.
        for (int i = 0; i < kMaxRuns && (i < kRuns || spent < kBudgetMs); ++i) {
            const auto a = Clock::now();
            // r and sqlHits keep the last round's results, and those are what get printed and
            // compared.
            r = RunConditionSearch(entries, c.devices, settings);
            ours.push_back(Ms(a, Clock::now()));
            spent += ours.back();
#ifdef QEVW_HAVE_SQLITE
            double ms = 0;
            sqlHits = peer.Count(q, ms);
            theirs.push_back(ms);
            spent += ms;
#endif
        }
        const double ourMs = Median(ours);
        // Without SQLite, theirs stays empty, so both the SQLite time and the ratio print as 0.
        const double sqlMs = theirs.empty() ? 0 : Median(theirs);
        // The plan column shows "scan" for a full scan, otherwise the name of the index that drove
        // the search.
        const std::string plan = r.plan.fullScan ? "scan" : r.plan.driveIndex;
        std::printf("%-34s %-9s %10lld %7zu %10.4f %10.4f %8lld %7.2f %6zu\n", c.name, plan.c_str(),
                    static_cast<long long>(r.plan.candidates), r.hits.size(), ourMs, sqlMs, sqlHits,
                    sqlMs > 0 ? ourMs / sqlMs : 0.0, ours.size());
        // Hits are compared only when SQLite gave a count and our list stayed under 5000, because
        // at 5000 the list stops while SQLite counts every row.
        if (sqlHits >= 0 && sqlHits != static_cast<long long>(r.hits.size()) && r.hits.size() < 5000) {
            std::printf("  MISMATCH: ours %zu, SQLite %lld\n", r.hits.size(), sqlHits);
            ++mismatches;
        }
        // Figures that would otherwise pass for a measurement of the search.
        if (r.hits.empty())
            std::printf("  NOTHING FOUND: this folder lacks the set's values; the row times an empty search "
                        "(QEVW_BENCH_NAME12, QEVW_BENCH_COMPONENT1/2 name others)\n");
        else if (r.hits.size() >= 5000)
            std::printf(
                "  STOPPED AT 5000: the list's limit; SQLite counts all %lld, so the ratio is not like "
                "for like and the hits are not compared\n",
                sqlHits);
    }
    std::printf("ratio = ours / SQLite (below 1: we are faster)\n");
    // A nonzero exit status signals that at least one set's hit counts differed from SQLite's.
    return mismatches == 0 ? 0 : 1;
}
