#pragma once
// The drug names in SQLite for the list benchmarks' peers: the folded name
// with an index and the whole record, in a database file made from the
// current data folder's drug table ("kl" through "klnaz"); and the fair peer
// of a drug-name list's keys over them.  Without SQLite the names are a
// stand-in that finds nothing, and the peer is the painting alone.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "bench_support.h"
#include "datastore/db_table.h"
#include "datastore/kamenici.h"
#include "datastore/table_layouts.h"
#include "grid_peer.h"

namespace bench {

#ifdef QEVW_HAVE_SQLITE
// The drug names in SQLite: the folded name with an index, and the record.
class SqliteNames {
public:
    explicit SqliteNames(const std::string& path)
    {
        std::remove(path.c_str());
        sqlite3_open(path.c_str(), &db_);
        Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
        Exec("CREATE TABLE kl(name BLOB, rec BLOB)");
        TDbTable t;
        OpenTable(t, TFileId("kl"), TFileId("klnaz"), 0);
        Exec("BEGIN");
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db_, "INSERT INTO kl(name, rec) VALUES(?1, ?2)", -1, &ins, nullptr);
        std::string record;
        for (int32_t r = 1; r < t.dat.count; ++r) {
            ReadRecord(t.dat, r, record);
            const std::string name = KamFoldUpper(FieldBytes(record, kDrugName));
            sqlite3_bind_blob(ins, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(ins, 2, record.data(), static_cast<int>(record.size()), SQLITE_TRANSIENT);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        Exec("COMMIT");
        Exec("CREATE INDEX kl_name ON kl(name)");
        OpenTable(t, TFileId(), TFileId(), 0);
        sqlite3_prepare_v2(db_, "SELECT rec FROM kl WHERE name >= ?1 AND name < ?2 ORDER BY name LIMIT ?3",
                           -1, &query_, nullptr);
    }
    ~SqliteNames()
    {
        sqlite3_finalize(query_);
        sqlite3_close(db_);
    }

    // One page of rows from the prefix; the rows found.
    int Page(const std::string& prefix, int rows) { return SqlitePrefixRows(query_, prefix, rows, 0); }

    // Every row in name order written as "code;name" lines; the rows written.
    int64_t DumpCsv(const std::string& path)
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr)
            return -1;
        sqlite3_stmt* all = nullptr;
        sqlite3_prepare_v2(db_, "SELECT rec FROM kl ORDER BY name", -1, &all, nullptr);
        int64_t n = 0;
        while (sqlite3_step(all) == SQLITE_ROW) {
            const auto* rec = static_cast<const char*>(sqlite3_column_blob(all, 0));
            std::fwrite(rec, 1, 7, out);
            std::fputc(';', out);
            std::fwrite(rec + 7, 1, 70, out);
            std::fputc('\n', out);
            ++n;
        }
        sqlite3_finalize(all);
        std::fclose(out);
        return n;
    }

private:
    void Exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    sqlite3* db_ = nullptr;
    sqlite3_stmt* query_ = nullptr;
};
#else
class SqliteNames {
public:
    explicit SqliteNames(const std::string&) {}
    int Page(const std::string&, int) { return 0; }
    int64_t DumpCsv(const std::string&) { return -1; }
};
#endif

// The peer's turn over the keys a drug-name list took: a page of `names`
// per key and the QTableView of the list's grid painting it.
inline void RunDrugNamePeer(PeerRun& run, const TATable1& grid, SqliteNames& names)
{
    TableViewPeer view(grid);
    const int page = std::max(1, grid.VisibleLines());
    run.Run(view, [&](const std::string& prefix) { benchmark::DoNotOptimize(names.Page(prefix, page)); });
}

} // namespace bench
