/*
 * Checks the table cache behind OpenTable. Handles opened on the same record and index files of
 * the current data folder share one mapping and one decoded index, while each keeps its own
 * cursor. The DataFolderTable fixture writes the hand-laid med table into a temporary folder and
 * makes it the data folder. The tests follow the cached tables through handle lifetimes, a file
 * replaced or removed in the folder, a change of data folder, failed openings reported through the
 * thread's error hook, and handles walking the table from several threads at once.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>
#include <thread>
#include <vector>

#include "datastore/db_table.h"
#include "datastore/table_cache.h"
#include "fixtures/small_tables.h"
#include "platform/fs.h"
#include "support/mappings.h"
#include "writers/dat_writer.h"
#include "writers/sez_writer.h"

namespace {

// One report seen by the error hook: the file id as text, the DbStatus at the moment the hook ran,
// and the code it was passed. The defaulted equality lets a test compare a whole sequence of
// reports at once.
struct HookCall {
    std::string id;
    int32_t status;
    uint16_t code;
    bool operator==(const HookCall&) const = default;
};

// The hook is a captureless lambda turned into a plain function pointer by unary plus, so it can
// reach the vector only through this global. Because the global is thread_local, a hook running on
// a thread without a live recorder finds it null and records nothing.
thread_local std::vector<HookCall>* tCalls = nullptr;

class HookRecorder {
public:
    // The pointer is set before the hook is installed. The hook ignores its second parameter and
    // stores the global DbStatus instead.
    HookRecorder()
    {
        tCalls = &calls;
        ThreadDbErrorHook = +[](const TFileId& id, int32_t, uint16_t code) {
            if (tCalls)
                tCalls->push_back({FileIdToStr(id), DbStatus, code});
        };
    }
    // Teardown runs in the reverse order of the constructor. The hook is removed first, so a later
    // failure on this thread is not recorded into a destroyed vector.
    ~HookRecorder()
    {
        ThreadDbErrorHook = nullptr;
        tCalls = nullptr;
    }
    std::vector<HookCall> calls;
};

using test_support::MappingsOf;

// The hand-laid "med" table in a data folder of its own, set as the data
// folder for the test's lifetime.
class DataFolderTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The trailing slash lets file names be appended to d directly.
        d = dir.path().toStdString() + "/";
        ASSERT_EQ(WriteFileAtomic(d + "med.dat", small_tables::MedDat()), 0);
        ASSERT_EQ(WriteFileAtomic(d + "mednaz.sez", small_tables::MedNazSez()), 0);
        SetDataDir(d);
    }
    // Resetting the data folder after each test also lets go of the tables held for this folder,
    // since a new data folder drops DataSetTablesHeld to 0.
    void TearDown() override { SetDataDir(""); }

    QTemporaryDir dir;
    std::string d;
};

// Two handles on the same pair of files share one mapping of each file and the same decoded index
// levels. Both the mapping count and the 2 held tables remain after every handle is destroyed, so
// a third handle is served from the cache.
TEST_F(DataFolderTable, EveryHandleSharesOneMappingThatOutlivesThem)
{
    {
        TDbTable a;
        TDbTable b;
        OpenTable(a, "med", "mednaz", 17);
        ASSERT_EQ(DbStatus, 0);
        OpenTable(b, "med", "mednaz", 17);
        ASSERT_EQ(DbStatus, 0);
        EXPECT_EQ(MappingsOf(d + "med.dat"), 1);
        EXPECT_EQ(MappingsOf(d + "mednaz.sez"), 1);
        EXPECT_EQ(a.sez.win.levels.get(), b.sez.win.levels.get()); // the index decoded once
        EXPECT_EQ(DataSetTablesHeld(), 2u);

        // Each handle keeps its own cursor on the shared table.
        std::string bufA;
        std::string bufB;
        // Key order is r4, r2, r3, r5, r1. Reading one past CAJ (record 3) must give record 5,
        // which is MedRecords()[4]. Reading one past IBALGIN 2 (record 5) must give record 1,
        // which is MedRecords()[0]. Different results show that the two cursors do not share a
        // position.
        FindRecord(a, "CAJ", bufA);
        FindRecord(b, "IBALGIN 2", bufB);
        ASSERT_EQ(a.recNo, 3);
        ASSERT_EQ(b.recNo, 5);
        ReadByOrder(a, a.Position() + 1, bufA);
        EXPECT_EQ(bufA, small_tables::MedRecords()[4]);
        ReadByOrder(b, b.Position() + 1, bufB);
        EXPECT_EQ(bufB, small_tables::MedRecords()[0]);
    }
    // Every handle gone, the table stays open and mapped for the next one.
    EXPECT_EQ(MappingsOf(d + "med.dat"), 1);
    EXPECT_EQ(DataSetTablesHeld(), 2u);
    TDbTable c;
    OpenTable(c, "med", "mednaz", 17);
    ASSERT_EQ(DbStatus, 0);
    EXPECT_EQ(MappingsOf(d + "med.dat"), 1);
    std::string buf;
    // The lower-case key finds record 2, the same record that ACYLPYRIN 5 finds in the thread test
    // below.
    FindRecord(c, "acylpyrin 5", buf);
    EXPECT_EQ(DbStatus, 0);
    EXPECT_EQ(c.recNo, 2);
}

// Both files are rewritten while one handle is open. A new handle sees the new content, the old
// handle keeps reading what it mapped, and after the record file is removed a new opening fails
// with NotFound.
TEST_F(DataFolderTable, AFileReplacedInTheFolderIsOpenedAnewWhileOldHandlesKeepTheirs)
{
    TDbTable old;
    OpenTable(old, "med", "mednaz", 17);
    ASSERT_EQ(DbStatus, 0);

    std::vector<std::string> records = small_tables::MedRecords();
    // The new record 1 makes ZYRTEC findable only in the rewritten files. The resize pads it to
    // the 17-byte record length that OpenTable is given.
    records[0] = "001Zyrtec       ";
    records[0].resize(17, ' ');
    DatLayout layout({{"KOD", 0x92}, {"NAZ", 0x0D}});
    ASSERT_EQ(WriteFileAtomic(d + "med.dat", BuildDatFile(layout, records)), 0);
    ASSERT_EQ(WriteFileAtomic(d + "mednaz.sez", BuildSezFile(records, {3, 14, 192, 10})), 0);

    TDbTable fresh;
    OpenTable(fresh, "med", "mednaz", 17);
    ASSERT_EQ(DbStatus, 0);
    std::string buf;
    FindRecord(fresh, "ZYRTEC", buf);
    EXPECT_EQ(DbStatus, 0);
    EXPECT_EQ(buf, records[0]);
    // The handle opened before still reads the file it opened.
    FindRecord(old, "IBALGIN 4", buf);
    // In the old data, IBALGIN 4 is record 1, whose content the rewritten file no longer holds.
    EXPECT_EQ(DbStatus, 0);
    EXPECT_EQ(buf, small_tables::MedRecords()[0]);

    // A file gone from the folder is not served from the cache.
    ASSERT_EQ(std::remove((d + "med.dat").c_str()), 0);
    TDbTable none;
    OpenTable(none, "med", "mednaz", 17);
    EXPECT_EQ(DbStatus, IoResult::NotFound);
    // A failed opening leaves the handle's record file closed.
    EXPECT_FALSE(none.dat.IsOpen());
}

// OpenTableIn on another folder adds nothing to the held tables, and that file's mapping lives
// only as long as its handle. Changing the data folder drops the held tables, while a handle that
// is still open keeps its own mapping until it is closed.
TEST_F(DataFolderTable, ANewDataFolderLetsTheTablesGoAndOtherFoldersAreNotKept)
{
    TDbTable kept;
    OpenTable(kept, "med", "mednaz", 17);
    ASSERT_EQ(DbStatus, 0);
    ASSERT_EQ(DataSetTablesHeld(), 2u);

    QTemporaryDir other;
    const std::string o = other.path().toStdString() + "/";
    ASSERT_EQ(WriteFileAtomic(o + "med.dat", small_tables::MedDat()), 0);
    ASSERT_EQ(WriteFileAtomic(o + "mednaz.sez", small_tables::MedNazSez()), 0);
    TDbTable elsewhere;
    OpenTableIn(elsewhere, o, "med", "mednaz", 17);
    ASSERT_EQ(DbStatus, 0);
    EXPECT_EQ(DataSetTablesHeld(), 2u);
    // Opening with empty names closes the handle, which releases the last mapping of the other
    // folder's file.
    OpenTableIn(elsewhere, "", "", "", 0);
    EXPECT_EQ(MappingsOf(o + "med.dat"), 0);

    SetDataDir(o);
    EXPECT_EQ(DataSetTablesHeld(), 0u);
    // The handle still open keeps its mapping, and only it.
    EXPECT_EQ(MappingsOf(d + "med.dat"), 1);
    std::string buf;
    // Order position 0 is the first record in key order, record 4, which is MedRecords()[3].
    ReadByOrder(kept, 0, buf);
    EXPECT_EQ(DbStatus, 0);
    EXPECT_EQ(buf, small_tables::MedRecords()[3]);
    OpenTable(kept, "", "", 0);
    EXPECT_EQ(MappingsOf(d + "med.dat"), 0);
}

// Every failed opening is reported to the hook, including the repeat, and no failure is added to
// the held tables, which stay at the 2 from the good opening.
TEST_F(DataFolderTable, FailuresAreReportedOnEveryOpeningAndNeverKept)
{
    HookRecorder hooks;
    TDbTable good;
    OpenTable(good, "med", "mednaz", 17);
    ASSERT_EQ(DbStatus, 0);
    // A kept record file asked for with another record length.
    for (int i = 0; i < 2; ++i) {
        // Asking for record length 18 fails against the file already held with length 17. The
        // handle is left closed with a count of 0.
        TDbTable t;
        OpenTable(t, "med", "mednaz", 18);
        EXPECT_EQ(DbStatus, 20002);
        EXPECT_FALSE(t.dat.IsOpen());
        EXPECT_EQ(t.dat.count, 0);
    }
    // A damaged index.
    std::string bad = small_tables::MedNazSez();
    // The damaged index is written under its own name, so med's good index stays in the cache.
    bad[0] = 'X';
    ASSERT_EQ(WriteFileAtomic(d + "badnaz.sez", bad), 0);
    for (int i = 0; i < 2; ++i) {
        TDbTable t;
        OpenTable(t, "med", "badnaz", 17);
        EXPECT_EQ(DbStatus, 20001);
        EXPECT_FALSE(t.sez.IsOpen());
    }
    EXPECT_EQ(hooks.calls,
              (std::vector<HookCall>{
                  {"med", 20002, 4}, {"med", 20002, 4}, {"badnaz", 20001, 103}, {"badnaz", 20001, 103}}));
    EXPECT_EQ(DataSetTablesHeld(), 2u);
}

TEST_F(DataFolderTable, HandlesOnSeveralThreadsWalkTheSharedTableEachFromItsOwnPlace)
{
    // Key order: r4, r2, r3, r5, r1.
    const std::vector<int> order = {4, 2, 3, 5, 1};
    const std::vector<std::string> starts = {"ACYLPYRIN 1", "ACYLPYRIN 5", "CAJ", "IBALGIN 2"};
    std::vector<int> walked(starts.size(), 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < starts.size(); ++i) {
        // Thread i starts at position i of the key order: thread 0 reads r4, r2, r3, r5, r1, and
        // thread 3 reads only r5 and then r1. Each thread writes only its own slot of walked, so
        // the threads need no lock between them.
        threads.emplace_back([&, i] {
            TDbTable t;
            std::string buf;
            for (int n = 0; n < 300; ++n) {
                OpenTable(t, "med", "mednaz", 17);
                FindRecord(t, starts[i], buf);
                // MedRecords is 0-based, so record r is element r - 1 in the comparison below.
                bool right = DbStatus == 0 && t.recNo == order[i];
                for (size_t pos = i + 1; right && pos < order.size(); ++pos) {
                    ReadByOrder(t, t.Position() + 1, buf);
                    right = DbStatus == 0 && t.recNo == order[pos] &&
                            buf == small_tables::MedRecords()[static_cast<size_t>(order[pos] - 1)];
                }
                walked[i] += right;
                // Closing at the end of each round makes the next round reopen through the cache
                // while the other threads still hold the table.
                OpenTable(t, "", "", 0);
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(walked, std::vector<int>(starts.size(), 300));
    EXPECT_EQ(MappingsOf(d + "med.dat"), 1);
}

} // namespace
