// The consumption and price-history lists on the demo data: opened by their
// commands under a drug list, following it to another product.

#include <gtest/gtest.h>

#include <QMdiSubWindow>

#include "datastore/db_table.h"
#include "datastore/kamenici.h"
#include "datastore/service_hooks.h"
#include "datastore/table_layouts.h"
#include "datastore/text_table.h"
#include "frame/commands/command_services.h"
#include "frame/commands/dispatcher.h"
#include "frame/commands/kind_code.h"
#include "frame/entry_points.h"
#include "lists/drugs/product_history_lists.h"
#include "lists/toolkit/list_window.h"
#include "platform/message_sink.h"
#include "tests/lists/lists_test_support.h"
#include "tests/support/text_tables.h"

namespace {

using liststest::Settle;

// The record number of a drug code in the demo drug table (0: none).
int32_t DrugRecord(const std::string& code)
{
    // Looks the code up in the drug table "kl" through its index "klkod"; the tests assert a
    // record above 0 before they rely on it.
    return liststest::RecordOfKey("kl", "klkod", code);
}

// The first drug of the demo table without a row in a table's index.
std::string DrugWithoutRows(const char* table, const char* index)
{
    // Walks the drugs in code order and looks each code up in the other table. The first code that
    // the other table does not hold is returned, and an empty string is returned when every drug
    // has a row.
    TDbTable kl, other;
    OpenTable(kl, TFileId("kl"), TFileId("klkod"), 0);
    OpenTable(other, TFileId(table), TFileId(index), 0);
    std::string rec, found;
    for (int32_t p = 0; p < kl.LeafCount(); ++p) {
        ReadByOrder(kl, p, rec);
        const std::string code = GetField(rec, kDrugCode.start, kDrugCode.length);
        FindRecord(other, code, found);
        // A lookup can fail with a nonzero DbStatus, or it can land on a record holding another
        // code, which is read at the drug code's offset. Either case means there is no row.
        // DbStatus is cleared before returning so that the caller's next table call does not see
        // this failure.
        if (DbStatus != 0 || GetField(found, kDrugCode.start, kDrugCode.length) != code) {
            DbStatus = 0;
            return code;
        }
    }
    return {};
}

// A drug list standing on a record: it offers the record as kind 6.
class DrugMaster : public dftest::ProbeWindow {
public:
    // Slot 1 of LinkValues is paired with LinkKind::Drug, and it is the slot the dependent lists
    // read. The tests move the master by writing a new record number there and then calling
    // PropagateLinks.
    explicit DrugMaster(int32_t record) : ProbeWindow(KindOf("DNA"), "drugs")
    {
        LinkKinds = {LinkKind::None, LinkKind::Drug, LinkKind::None};
        LinkValues = {0, record, 0};
    }
};

class CommandProductLists : public liststest::DemoListsTest {
protected:
    // The master is owned by the host's MDI area once it is shown. It is made the active
    // sub-window, and Settle lets showing and activation finish before a command is run under it.
    DrugMaster* Master(const std::string& code)
    {
        auto* m = new DrugMaster(DrugRecord(code));
        m->Master = host;
        QMdiSubWindow* sub = m->Show();
        host->area->setActiveSubWindow(sub);
        Settle();
        return m;
    }
};

// Each column is a three-character code, which may be followed by "=" and a two-digit width. "Hr "
// has no width, so it gets length 0, and the "-20" after LPr's width starts no column, which is
// why eight columns come out.
TEST(CommandProductListText, RowLayoutsAndFieldTexts)
{
    const std::vector<RowColumn> cols = ParseRowLayout("RoC=06Uh =02VC =11Hr DNCLPr=40-20ATCDph=03.");
    ASSERT_EQ(cols.size(), 8u);
    EXPECT_EQ(cols[0].code, "RoC");
    EXPECT_EQ(cols[0].length, 6);
    EXPECT_EQ(cols[1].code, "Uh ");
    EXPECT_EQ(cols[3].length, 0); // from the field
    EXPECT_EQ(cols[5].length, 40);
    EXPECT_EQ(cols[6].code, "ATC");
    EXPECT_EQ(cols[7].length, 3);
    struct Case {
        std::string bytes;
        uint8_t descriptor;
        const char* shown;
    };
    // With descriptor 0xB8 the digits are right-aligned with two decimals, so "   123456" shows as
    // 1234.56 and a lone "5" shows as 0.05. All blanks show as nothing. With 0xF1 the two bytes
    // are a little-endian binary number: 0x30 * 256 + 0x39 = 12345.
    const Case cases[] = {
        {"       42", 0xB8, "0.42"}, {"   123456", 0xB8, "1234.56"},
        {"         ", 0xB8, ""},     {"5", 0xB8, "0.05"},
        {"2025/1", 0x05, "2025/1"},  {std::string("\x39\x30", 2), 0xF1, "12345"},
        {"  7575", 0x88, "7575"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FieldDisplayText(c.bytes, c.descriptor), c.shown) << c.bytes;
}

// The row texts start with one leading character, so a row's period is read at offset 1.
TEST_F(CommandProductLists, PriceHistoryShowsTheProductsRowsAndFollowsItsMaster)
{
    DrugMaster* master = Master("0000129");
    ExecuteCommand(master, KindOf("rHA"), 0);
    Settle();
    TVyb* w = ListOf("rHA");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Master.get(), master);
    EXPECT_TRUE(w->Dependent);
    EXPECT_EQ(w->Widget()->property("helpKeyword").toString(), QStringLiteral("HisCen"));
    std::vector<std::string> rows = RowTexts(w);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0].substr(1, 6), "2024/4");
    EXPECT_NE(rows[0].find("0.42"), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find("N02BE01"), std::string::npos);
    EXPECT_EQ(w->Rec.Count, 4); // the product's rows in the demo history
    ASSERT_NE(w->SubWindow(), nullptr);
    w->SubWindow()->setGeometry(10, 10, 900, 200);
    Settle();
    liststest::SaveShot(host->grab().toImage(), "price_history.png");

    // The master moves to another product: the list shows that one's rows.
    const std::string other = "0000152";
    // The other product must exist in the demo drug table, or the propagated link would point at
    // nothing.
    const int32_t otherRecord = DrugRecord(other);
    ASSERT_GT(otherRecord, 0);
    master->LinkValues[1] = otherRecord;
    master->PropagateLinks();
    Settle();
    rows = RowTexts(w);
    ASSERT_FALSE(rows.empty());
    TDbTable t;
    OpenTable(t, TFileId("vzph"), TFileId("vzphkod"), 0);
    std::string rec;
    FindRecord(t, other, rec);
    ASSERT_EQ(DbStatus, 0);
    // The expected period is the first history record under the other code, trimmed and then
    // padded back with blanks to the column's six characters. For example, "2024/4" needs no
    // padding.
    EXPECT_EQ(
        rows[0].substr(1, 6),
        GetFieldTrim(rec, kHistoryPeriod.start, kHistoryPeriod.length) +
            std::string(6 - GetFieldTrim(rec, kHistoryPeriod.start, kHistoryPeriod.length).size(), ' '));

    // A second command under the same master raises this one.
    ExecuteCommand(master, KindOf("rHA"), 0);
    // ListOf still returns the same window, so no second price-history list has been opened under
    // this master.
    Settle();
    EXPECT_EQ(ListOf("rHA"), w);
}

TEST_F(CommandProductLists, ConsumptionPicksTheTableByLetterAndADrugWithoutRowsShowsNone)
{
    DrugMaster* master = Master("0000129");
    ExecuteCommand(master, KindOf("rCY"), 0);
    Settle();
    TVyb* quarterly = ListOf("rCY");
    ASSERT_NE(quarterly, nullptr);
    std::vector<std::string> rows = RowTexts(quarterly);
    ASSERT_EQ(rows.size(), 3u);
    // The quarterly column is seven characters wide, so "2025/1" carries a trailing blank.
    EXPECT_EQ(rows[0].substr(1, 7), "2025/1 ");
    EXPECT_NE(rows[0].find("7575"), std::string::npos);
    EXPECT_NE(rows[0].find("378.75"), std::string::npos) << rows[0];
    EXPECT_NE(quarterly->Caption().toStdString().find("2025"), std::string::npos)
        << quarterly->Caption().toStdString();

    // The new quarterly list took the active sub-window, so the master is made active again before
    // its next command.
    host->area->setActiveSubWindow(master->SubWindow());
    ExecuteCommand(master, KindOf("rCX"), 0);
    Settle();
    TVyb* yearly = ListOf("rCX");
    ASSERT_NE(yearly, nullptr);
    rows = RowTexts(yearly);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0].substr(1, 4), "2023");

    // The master for this case is a drug with no row under the "spot1atc" index. Because it is a
    // different master, it gets its own list. The list is empty, and no message is sent to the
    // sink.
    const std::string none = DrugWithoutRows("spot1", "spot1atc");
    ASSERT_FALSE(none.empty());
    DrugMaster* empty = Master(none);
    ExecuteCommand(empty, KindOf("rCY"), 0);
    Settle();
    TVyb* nothing = ListOf("rCY");
    ASSERT_NE(nothing, nullptr);
    EXPECT_NE(nothing, quarterly);
    EXPECT_EQ(nothing->Rec.RowCount, 0);
    EXPECT_TRUE(sink.Requests().empty());
}

// The caption is the list's title and the product's code, a blank between.
TEST_F(CommandProductLists, CaptionsNameTheListAndTheProductsCodeApart)
{
    // The two version texts are appended to the consumption title, one for the quarterly list and
    // one for the yearly list.
    std::string quarter, year;
    GetTextEntry(DataTexts, "Verze", "SpotY", quarter);
    GetTextEntry(DataTexts, "Verze", "SpotX", year);
    const struct {
        const char* command;
        std::string title;
    } cases[] = {
        {"rCY", ProgramText("Spotreby", "Nadpis") + quarter},
        {"rCX", ProgramText("Spotreby", "Nadpis") + year},
        {"rHA", ProgramText("Historie", "Nadpis")},
    };
    DrugMaster* master = Master("0000129");
    for (const auto& c : cases) {
        host->area->setActiveSubWindow(master->SubWindow());
        ExecuteCommand(master, KindOf(c.command), 0);
        Settle();
        TVyb* w = ListOf(c.command);
        ASSERT_NE(w, nullptr) << c.command;
        std::string title = c.title;
        // Trailing blanks of the title are dropped before the single blank and the product's code
        // are appended.
        while (!title.empty() && title.back() == ' ')
            title.pop_back();
        EXPECT_EQ(QStringToKam(w->Caption()), title + " 0000129") << c.command;
    }
}

// With the data folder switched to the fixtures folder, exactly one message is expected, the
// NoData text, and no list is opened.
TEST_F(CommandProductLists, AMissingTableSaysNoData)
{
    SetDataDir(QEVW_FIXTURES_DIR "/");
    DrugMaster* master = Master("0000129");
    ExecuteCommand(master, KindOf("rHA"), 0);
    ASSERT_EQ(sink.Requests().size(), 1u);
    EXPECT_EQ(sink.Requests()[0].text, KamToQString(LookupText(UiTexts, "Chyby", "NoData")));
    EXPECT_EQ(ListOf("rHA"), nullptr);
}

} // namespace
