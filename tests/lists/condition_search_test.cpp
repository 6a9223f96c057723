// The compound search without widgets: the criteria tables, the menus and
// AddCondition of the condition model, the planner's estimates and plans,
// and the planner's hits against a naive scan of the demo set.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "datastore/db_status.h"
#include "datastore/db_table.h"
#include "datastore/drug_helpers.h"
#include "datastore/kamenici.h"
#include "datastore/table_layouts.h"
#include "frame/commands/kind_code.h"
#include "lists/conditions/condition_model.h"
#include "lists/conditions/condition_search.h"
#include "tests/lists/lists_test_support.h"
#include "tests/support/text_tables.h"

namespace {

// The demo folder, its data texts and the program's texts, for one test.
class DemoData : public ::testing::Test {
protected:
    // BuildKamTables must run before any text is converted. LoadCodeTables runs only after the
    // demo folder is set, because it reads from DataDir().
    void SetUp() override
    {
        BuildKamTables();
        saved_ = DataDir();
        SetDataDir(QEVW_DEMO_DATA_DIR "/");
        LoadCodeTables();
    }
    void TearDown() override { SetDataDir(saved_); }

    // These members are built before SetUp runs, so DataTexts is loaded from the absolute demo
    // path while DataDir still holds the previous folder.
    dftest::ScopedUiTexts ui{dftest::ProgramTable("ces")};
    test_support::ScopedTextTable data{DataTexts, [] {
                                           TextTablePtr t;
                                           LoadTextTable(t, QEVW_DEMO_DATA_DIR "/kalvo.ces");
                                           return t;
                                       }()};

    // An entry as the window stores it.
    static std::string Entry(int criterion, std::string_view value, int variant = 0)
    {
        // The first byte is criterion * 3 + variant, so variant must stay within 0..2. For
        // example, criterion 16 with variant 0 gives byte 48, and criterion 11 with variant 2
        // gives 35.
        return std::string(1, static_cast<char>(criterion * 3 + variant)) + std::string(value);
    }
    static ConditionSearchSettings Settings()
    {
        // Only the document letters are set here; every other field keeps its default unless a
        // test changes it.
        ConditionSearchSettings s;
        s.documentLetters = FlagLetters();
        return s;
    }

    // Every record of the table that passes every condition, tested one by
    // one without a plan.
    static std::vector<int32_t> NaiveScan(const std::vector<std::string>& entries, bool devices,
                                          const ConditionSearchSettings& settings)
    {
        // PrepareConditions is used here only for the plan's kind and table. Every record is then
        // tested, with no index driving the scan.
        ConditionPlan plan;
        int drive = 0;
        std::vector<PreparedCondition> prepared = PrepareConditions(entries, devices, settings, plan, drive);
        ConditionRecordTester tester(prepared, plan.kind, settings);
        EXPECT_TRUE(tester.Open());
        TDatFile dat;
        // The record length must match the table the plan names: devices, substances, or else
        // drugs.
        const uint16_t length = plan.kind == QueryKind::Devices      ? kPztLayout.Length()
                                : plan.kind == QueryKind::Substances ? kKkLayout.Length()
                                                                     : kKlLayout.Length();
        OpenDatFile(dat, DataDir(), TFileId(plan.table), length);
        EXPECT_EQ(DbStatus, 0);
        std::vector<int32_t> hits;
        std::string record;
        // Record numbers run from 1 up to but not including dat.count, in file order, which is the
        // order RunConditionSearch's hits are compared in.
        for (int32_t r = 1; r < dat.count; ++r) {
            ReadRecord(dat, r, record);
            if (tester.Passes(record, 0))
                hits.push_back(r);
        }
        // A failed read during the scan must not leave DbStatus set for the next search.
        DbStatus = 0;
        return hits;
    }

    // The drug codes of a list of drug records.
    static std::set<std::string> Codes(const std::vector<int32_t>& records)
    {
        // Returning a set makes the comparison ignore hit order and any repeated record.
        TDatFile dat;
        OpenDatFile(dat, DataDir(), TFileId("kl"), kKlLayout.Length());
        std::set<std::string> out;
        std::string record;
        for (int32_t r : records) {
            ReadRecord(dat, r, record);
            out.insert(std::string(FieldBytes(record, kDrugCode)));
        }
        return out;
    }

private:
    std::string saved_;
};

// ---------------------------------------------------------------- model

TEST(ConditionCriteria, SourceLettersNameTheirSections)
{
    struct Case {
        bool devices;
        int criterion;
        const char* letters;
    };
    const Case cases[] = {
        {false, 9, "Inf"},  {false, 14, "Reg"}, {false, 15, "Ret"}, {false, 26, "Vyd"},
        {false, 28, "Inr"}, {false, 30, "Zvk"}, {true, 7, "TPr"},   {true, 8, "TUh"},
    };
    // Criteria are numbered from 1, so criterion c sits at index c - 1. For example, criterion 26
    // is rows[25].
    for (const Case& c : cases) {
        const auto rows = c.devices ? DeviceCriteria() : DrugCriteria();
        EXPECT_EQ(SourceLetters(rows[static_cast<size_t>(c.criterion - 1)].source, c.devices), c.letters)
            << c.criterion;
    }
    EXPECT_EQ(ChooserOf(DrugCriteria()[5]), ChooserKind::Atc);
    EXPECT_EQ(ChooserOf(DrugCriteria()[4]), ChooserKind::Holder);
    EXPECT_EQ(ChooserOf(DrugCriteria()[10]), ChooserKind::Substance);
    EXPECT_EQ(ChooserOf(DeviceCriteria()[4]), ChooserKind::Maker);
    EXPECT_EQ(ChooserOf(DrugCriteria()[0]), ChooserKind::None);
}

TEST(ConditionModelMenu, CodeMenuTakesItsSectionsTexts)
{
    BuildKamTables();
    // The first string is the UI table and the second the data table. Criterion 26 gets its short
    // labels from [VydZ] and its texts from [Vyd]. "F_" has an empty text, so the menu has three
    // items from four keys. "&" is dropped from captions, and "_" becomes a blank in stored
    // values, so "R_" gives "R ".
    test_support::ScopedTexts texts("[Inf]\n_=\n1=Má &kodex\n2=Nemá kodex\n3=\n[Podminka]\nQ01=Název\n",
                                    "[Vyd]\n__=výdej\nR_=na &předpis\nF_=\nV_=vyhrazené\n"
                                    "[VydZ]\n__=Vse\nR_=Rp\nV_=Vyh\n[Reg]\n_=stav\nR=registrovaný\n");
    ConditionModel model(false);
    // The name comes from key Q01 of [Podminka].
    EXPECT_EQ(model.Name(1), dftest::Kam("Název"));
    auto items = model.BuildCodeMenu(DrugCriteria()[25].source, 26);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].caption, "Vse " + dftest::Kam("výdej"));
    EXPECT_EQ(items[1].caption, "Rp " + dftest::Kam("na předpis"));
    EXPECT_EQ(items[2].caption, "Vyh " + dftest::Kam("vyhrazené"));
    EXPECT_EQ(model.Values()[static_cast<size_t>(items[1].valueIndex)], "R ");
    // The UI table's section gives the text alone; an empty text no item.
    auto info = model.BuildCodeMenu(DrugCriteria()[8].source, 9);
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0].caption, dftest::Kam("Má kodex"));
    EXPECT_EQ(info[1].menuIndex, 1);
    // Other data sections: code, blank, text.
    auto reg = model.BuildCodeMenu(DrugCriteria()[13].source, 14);
    ASSERT_EQ(reg.size(), 2u);
    EXPECT_EQ(reg[1].caption, "R " + dftest::Kam("registrovaný"));
    EXPECT_EQ(model.Values()[static_cast<size_t>(reg[0].valueIndex)], " ");
}

TEST_F(DemoData, ConditionModelMenusHideTheOtherKindOnceAConditionExists)
{
    // Only top-level items are searched, and a criterion found nowhere reads as hidden.
    auto visible = [](const ConditionModel& m, int criterion) {
        for (const ConditionMenuItem& item : m.Menu())
            if (item.criterion == criterion)
                return item.visible;
        return false;
    };
    ConditionModel drugs(false);
    // The last item, criterion 13, stays hidden and disabled until a first condition exists.
    EXPECT_FALSE(drugs.Menu().back().visible);
    EXPECT_FALSE(drugs.Menu().back().enabled);
    EXPECT_EQ(drugs.Menu().back().criterion, 13);
    drugs.Choose(6);
    EXPECT_EQ(drugs.AddCondition("N02", {}), AddOutcome::Added);
    EXPECT_TRUE(drugs.Menu().back().visible && drugs.Menu().back().enabled);
    EXPECT_FALSE(visible(drugs, 12)); // the components' heading
    EXPECT_TRUE(visible(drugs, 1));

    ConditionModel substances(false);
    substances.Choose(29);
    // A substance criterion turns the model to substances: the components' heading shows, and the
    // general drug criteria hide.
    EXPECT_EQ(substances.AddCondition("PARA", {}), AddOutcome::Added);
    EXPECT_TRUE(visible(substances, 12));
    for (int general : {1, 5, 6, 9, 11})
        EXPECT_FALSE(visible(substances, general)) << general;

    // The "Registrace >" submenu holds the state's values from the data.
    const ConditionMenuItem& registration = drugs.Menu()[6];
    ASSERT_EQ(registration.criterion, 7);
    ASSERT_FALSE(registration.children.empty());
    EXPECT_EQ(registration.children[0].criterion, 14);
    EXPECT_FALSE(registration.children[0].children.empty());
}

TEST_F(DemoData, ConditionModelAddConditionStoresWhatTheSearchReads)
{
    ConditionModel m(false);
    // National number typed through its mask: prefix, letter, number, year.
    m.Choose(16);
    // The typed mask value is stored with a leading "?" before it.
    m.AddCondition("07 12307", {});
    EXPECT_EQ(m.Entries().back(), Entry(16, "?07 12307"));
    // Date tests: the letter first, then all eight digits.
    m.Choose(28);
    // A date test is built in two steps: the letter alone waits for a date, and seven digits with
    // a blank are refused. The eight digits complete "A<2024/01/31". "H" waits for a number
    // instead, while "G" is complete by itself.
    EXPECT_EQ(m.AddCondition("A", {}), AddOutcome::AwaitsDate);
    EXPECT_EQ(m.AddCondition("2024013 ", {}), AddOutcome::Ignored);
    EXPECT_EQ(m.AddCondition("20240131", [] { return 7; }), AddOutcome::Added);
    EXPECT_EQ(m.AddCondition("H", {}), AddOutcome::AwaitsNumber);
    int asked = 0;
    EXPECT_EQ(m.AddCondition("5  ", [&] { return ++asked, 6; }), AddOutcome::Added);
    EXPECT_EQ(m.AddCondition("G", {}), AddOutcome::Added);
    // Only the "5  " callback runs. "G" passes an empty callback, which would throw if called, so
    // a third value is taken without asking.
    EXPECT_EQ(asked, 1); // the question comes with the second value only
    std::vector<std::string> dates;
    for (const std::string& e : m.Entries())
        if (CriterionOfEntry(e) == 28)
            dates.push_back(e.substr(1));
    EXPECT_EQ(dates, (std::vector<std::string>{"A<2024/01/31", "G", "H@5"}));
    // A typed value is cut to 23 characters.
    m.Choose(1);
    m.AddCondition(std::string(24, 'X'), {});
    // Criterion 1 has the smallest first byte, so its entry sorts to the front.
    EXPECT_EQ(m.Entries().front(), Entry(1, std::string(23, 'X')));
    // Entries stay sorted by code and value.
    EXPECT_TRUE(std::is_sorted(m.Entries().begin(), m.Entries().end()));
}

TEST_F(DemoData, ConditionModelSecondValueAsksAlternativesOrAllRequired)
{
    struct Case {
        int answer;
        int variant;
        const char* joiner;
    };
    // All three entries take the variant given by the answer to the second value. Answer 6 makes
    // every component required, joined by " & ", while 7, or any other answer such as 2, keeps
    // them as alternatives joined by ", ".
    for (const Case c : {Case{6, 2, " & "}, Case{7, 1, ", "}, Case{2, 1, ", "}}) {
        ConditionModel m(false);
        m.Choose(11);
        m.AddCondition(" 2043", [] { return 6; });
        m.AddCondition(" 1001", [&] { return c.answer; });
        m.AddCondition(" 1002", [] { return 99; }); // a third takes the code without asking
        ASSERT_EQ(m.Count(), 3);
        for (const std::string& e : m.Entries())
            EXPECT_EQ(VariantOfEntry(e), c.variant) << c.answer;
        // Grid values are listed in sorted order, not in the order they were added.
        EXPECT_EQ(m.Grid()[0].values, std::string(" 1001") + c.joiner + " 1002" + c.joiner + " 2043");
    }
    // Plain fields never ask and stay alternatives.
    ConditionModel plain(false);
    plain.Choose(1);
    plain.AddCondition("PARA", [] { return 6; });
    plain.AddCondition("IBU", [] { return 6; });
    EXPECT_EQ(plain.Grid()[0].values, "IBU, PARA");
}

TEST_F(DemoData, ConditionModelKeepsThirtyAndShowsGridTexts)
{
    ConditionModel m(false);
    m.Choose(1);
    for (int i = 0; i < 31; ++i)
        m.AddCondition("N" + std::to_string(100 + i), {});
    // The 31st value is dropped, and all 30 share one grid row because they share one criterion.
    EXPECT_EQ(m.Count(), 30);
    EXPECT_EQ(m.Grid().size(), 1u);

    ConditionModel g(false);
    g.Choose(28);
    g.AddCondition("A", {});
    g.AddCondition("20240131", [] { return 7; });
    g.AddCondition("G", [] { return 7; });
    g.Choose(26);
    g.AddCondition("R ", {});
    g.Choose(16);
    g.AddCondition("07 12307", {});
    const auto grid = g.Grid();
    // Rows follow entry order by first byte: criterion 16 (48), then 26 (78), then 28 (84).
    ASSERT_EQ(grid.size(), 3u);
    const std::string letters = FlagLetters();
    EXPECT_EQ(grid[0].values, FormatCodeField17("=07 12307  "));
    EXPECT_EQ(grid[1].values, "Rp");
    // Test letters are shown through FlagLetters rather than as stored.
    EXPECT_EQ(grid[2].values,
              letters.substr(0, 1) + "<2024/01/31, " + letters.substr(0, 1) + "<" + letters.substr(3, 1));
}

TEST(ConditionChooserValue, RecordsGiveTheirCodes)
{
    std::string holder(kDrzvLayout.Length(), ' ');
    holder.replace(0, 3, "DAL");
    holder.replace(3, 3, "CZ ");
    EXPECT_EQ(ChooserValueOfRecord(ChooserKind::Holder, holder), "DALCZ ");
    // A "*" at the start of the country drops the country, so the value is the holder code alone.
    holder[3] = '*';
    EXPECT_EQ(ChooserValueOfRecord(ChooserKind::Holder, holder), "DAL");
    std::string atc(kAtcLayout.Length(), ' ');
    atc.replace(0, 3, "N02");
    EXPECT_EQ(ChooserValueOfRecord(ChooserKind::Atc, atc), "N02");
}

// ---------------------------------------------------------------- engine

TEST(CondSearchEstimate, FollowsTheCostFormula)
{
    // The second argument is the number of values; the expected results pin the estimate to 0.01
    // and 0.0001.
    EXPECT_NEAR(ConditionEstimate(DrugCriteria()[0], 4), 40.39, 0.01);
    EXPECT_NEAR(ConditionEstimate(DrugCriteria()[10], 5), 0.0114, 0.0001);
}

TEST(CondSearchPackDate, PacksDaysSince1980AndClamps)
{
    struct Case {
        const char* value;
        std::string packed;
    };
    // After the letter come two little-endian bytes holding day + 32 * ((year - 1980) * 12 + month
    // - 1). For 2024/01/31 that is 31 + 32 * 528 = 16927 = 0x421F. Dates before 1980 clamp to 0
    // and dates past the range to 0xFFFF, "H@n" stores n, and "G" keeps only its letter.
    const Case cases[] = {
        {"A<2024/01/31", std::string("A\x1F\x42", 3)}, {"B>1980/01/01", std::string("B\x01\x00", 3)},
        {"A<1975/01/01", std::string("A\x00\x00", 3)}, {"F>2200/12/31", std::string("F\xFF\xFF", 3)},
        {"C<2024/13/40", std::string("C\x00\x42", 3)}, // month 13 read as 1, day 40 as 0
        {"H@5", std::string("H\x05\x00", 3)},          {"G", "G"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackConditionDate(c.value), c.packed) << c.value;
}

TEST_F(DemoData, CondSearchPlansDriveByTheCheapestIndexedGroup)
{
    struct Case {
        std::vector<std::string> entries;
        const char* index;
        bool fullScan;
        std::vector<int> tested; // criteria in test order
    };
    // "tested" lists the criteria checked per record after the drive, in the planner's order. A
    // leading "*" cannot drive an index, so it falls to a full scan over klnaz, while "AMO*CILLIN"
    // beside an ATC lets klatc drive. Required components drive klkod, and so does criterion 21.
    const std::vector<Case> cases = {
        {{Entry(1, "PARA")}, "klnaz", false, {}},
        {{Entry(1, "PARA"), Entry(14, "R")}, "klnaz", false, {14}},
        {{Entry(6, "N02"), Entry(14, "R"), Entry(26, "R ")}, "klatc", false, {26, 14}},
        {{Entry(3, "TBL"), Entry(9, "K+")}, "klnaz", true, {3, 9}},
        {{Entry(1, "*CILLIN")}, "klnaz", true, {1}},
        {{Entry(1, "AMO*CILLIN"), Entry(6, "J01")}, "klatc", false, {1}},
        {{Entry(11, " 2043", 2), Entry(11, " 1001", 2)}, "klkod", false, {11}},
        {{Entry(5, "DALCZ "), Entry(5, "VLTCZ ")}, "kldrz", false, {}},
        {{Entry(16, "?07 12307")}, "klrc", false, {}},
        {{Entry(21, "0000113"), Entry(1, "PARA")}, "klkod", false, {1}},
        {{Entry(29, "PARA"), Entry(30, "O")}, "kknaz", false, {30}},
        {{Entry(28, "A<2024/01/31"), Entry(18, "B")}, "klnaz", true, {28, 18}},
    };
    for (const Case& c : cases) {
        ConditionPlan plan;
        int drive = 0;
        PrepareConditions(c.entries, false, Settings(), plan, drive);
        EXPECT_EQ(plan.driveIndex, c.index) << c.entries[0];
        EXPECT_EQ(plan.fullScan, c.fullScan) << c.entries[0];
        std::vector<int> tested;
        for (const auto& g : plan.tested)
            tested.push_back(g.criterion);
        EXPECT_EQ(tested, c.tested) << c.entries[0];
    }
    // The substance criteria search the substance table.
    ConditionPlan plan;
    int drive = 0;
    PrepareConditions({Entry(29, "PARA")}, false, Settings(), plan, drive);
    EXPECT_EQ(plan.kind, QueryKind::Substances);
    EXPECT_EQ(plan.table, "kk");
}

TEST_F(DemoData, CondSearchHitsEqualANaiveScan)
{
    // Each set is compared with the naive scan, hit for hit and in order, with status Done.
    const std::vector<std::vector<std::string>> sets = {
        {Entry(1, "PARA")},
        {Entry(1, "PARA"), Entry(14, "R")},
        {Entry(6, "N02"), Entry(14, "R"), Entry(26, "F ")},
        {Entry(1, "*AMOX"), Entry(1, "IBU")}, // a "*" alternative beside a plain one
        {Entry(1, "AMO*O")},                  // the suffix after the prefix
        {Entry(1, "*CILIN")},
        {Entry(11, " 2043", 2), Entry(11, " 1001", 2)}, // two components, both required
        {Entry(11, " 1001"), Entry(11, " 1002", 1)},
        {Entry(5, "DALCZ "), Entry(5, "HORSK ")}, // two holders with their countries
        {Entry(5, "DAL")},
        {Entry(16, "?07 12307"), Entry(16, "?05 84207")},
        {Entry(1, "PARACETAMOL "), Entry(11, " 1001")},
        {Entry(3, "TBL"), Entry(9, "K+")},
        {Entry(28, "A<2024/01/31"), Entry(18, "B")},
        {Entry(28, "G")},
        {Entry(9, "S-"), Entry(20, "A")},
        {Entry(29, "PARA")},
        {Entry(30, "O")},
    };
    // Driving values whose ranges overlap find a record twice; it is kept
    // once, among a few hits and among many.
    std::vector<std::vector<std::string>> overlapping = {{Entry(1, "P", 1), Entry(1, "PA", 1)}, {}};
    // Seventeen overlapping single-letter and two-letter prefixes, all of variant 1, produce more
    // than 64 hits.
    for (const char* v :
         {"A", "B", "C", "D", "E", "F", "G", "H", "I", "K", "L", "M", "N", "O", "P", "PA", "AM"})
        overlapping[1].push_back(Entry(1, v, 1));
    for (const auto& entries : overlapping) {
        const ConditionSearchResult r = RunConditionSearch(entries, false, Settings());
        const std::vector<int32_t> naive = NaiveScan(entries, false, Settings());
        // plan.candidates counts every driven record, repeats included, so it exceeds the number
        // of distinct hits.
        EXPECT_LT(naive.size(), static_cast<size_t>(r.plan.candidates)) << entries.size();
        EXPECT_EQ(r.hits, naive) << entries.size();
    }
    EXPECT_GT(NaiveScan(overlapping[1], false, Settings()).size(), 64u);
    for (const auto& entries : sets) {
        const ConditionSearchResult r = RunConditionSearch(entries, false, Settings());
        EXPECT_EQ(r.status, ConditionSearchStatus::Done) << entries[0];
        EXPECT_EQ(r.hits, NaiveScan(entries, false, Settings())) << entries[0];
    }
    const std::vector<std::vector<std::string>> devices = {
        {Entry(1, "OB")},   {Entry(4, "01"), Entry(5, "HRT")}, {Entry(4, "02"), Entry(6, "CZ ")},
        {Entry(3, "*GEL")}, {Entry(7, "P"), Entry(8, "U")},
    };
    // With devices set to true, the device criteria search their own table.
    for (const auto& entries : devices)
        EXPECT_EQ(RunConditionSearch(entries, true, Settings()).hits, NaiveScan(entries, true, Settings()))
            << entries[0];
}

TEST_F(DemoData, CondSearchRecordTestsFindTheDemoProducts)
{
    struct Case {
        std::vector<std::string> entries;
        std::set<std::string> codes;
    };
    // The expected codes are drug codes from the demo data; Codes turns the hit records into these
    // codes.
    const std::vector<Case> cases = {
        {{Entry(1, "PARALGEN")}, {"0000129", "0000131", "0000512", "0000515"}},
        {{Entry(1, "PARA"), Entry(5, "DALCZ ")}, {"0000129", "0000131", "0000512", "0000515"}},
        {{Entry(16, "?07 12307")},
         {"0000113", "0000114", "0000500", "0000503", "0000506", "0000509", "0000981"}},
        {{Entry(6, "N02BE"), Entry(14, "R"), Entry(5, "HOR")}, {"0000146"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Codes(RunConditionSearch(c.entries, false, Settings()).hits), c.codes) << c.entries[0];
}

// The composition walk: all-required components, a name beside a component,
// and the composition filter (an entry marked "PL", the carrier " 2043" of
// kind "A"), each against the naive scan and the demo's products.
TEST_F(DemoData, CondSearchCompositionFindsTheDemoProductsAndHonoursTheFilter)
{
    struct Case {
        std::vector<std::string> entries;
        bool filter;
        std::set<std::string> codes;
    };
    // With the filter on, the "PARALGEN" and lone " 2043" cases lose their hits. " 1081" or "
    // 2043" still finds both products.
    const std::vector<Case> cases = {
        {{Entry(11, " 1046", 2), Entry(11, " 1048", 2)}, false, {"0000253", "0000575"}},
        {{Entry(11, " 1001", 2), Entry(11, " 1081", 2)}, false, {"0001169", "0001172"}},
        {{Entry(11, " 1001", 2), Entry(11, " 1048", 2)}, false, {}},
        {{Entry(1, "PARACETAMOL "), Entry(11, " 1081")}, false, {"0001169", "0001172"}},
        {{Entry(1, "PARACETAMOL "), Entry(11, " 1046")}, false, {}},
        {{Entry(1, "PARALGEN"), Entry(11, " 2009")}, false, {"0000131"}},
        {{Entry(1, "PARALGEN"), Entry(11, " 2009")}, true, {}},
        {{Entry(11, " 2043")}, false, {"0000417", "0000668"}},
        {{Entry(11, " 2043")}, true, {}},
        {{Entry(11, " 1081", 1), Entry(11, " 2043", 1)}, true, {"0001169", "0001172"}},
    };
    for (const Case& c : cases) {
        ConditionSearchSettings s = Settings();
        s.compositionFilter = c.filter;
        const ConditionSearchResult r = RunConditionSearch(c.entries, false, s);
        EXPECT_EQ(Codes(r.hits), c.codes) << c.entries[0].substr(1) << " filter " << c.filter;
        EXPECT_EQ(r.hits, NaiveScan(c.entries, false, s)) << c.entries[0].substr(1) << " filter " << c.filter;
    }
}

// The date and number tests of the texts against the demo sources: dates
// on both sides of 2024-01-31 and on it, blank dates, leaflet and SPC test
// values later than their texts by 69 and 75 packed days.
TEST_F(DemoData, CondSearchDateTestsFindAndMissTheDemoTexts)
{
    // Packed as the record stores it; a blank date is 0.
    auto packed = [](const std::string& date) {
        // The CSV dates are "YYYY-MM-DD". Anything shorter is blank and packs to 0, the same value
        // the record stores for a blank date.
        if (date.size() < 10)
            return 0;
        const int y = std::stoi(date.substr(0, 4)), m = std::stoi(date.substr(5, 2)),
                  d = std::stoi(date.substr(8, 2));
        // This is the same formula PackConditionDate applies, so the CSV dates compare on the
        // scale the search uses.
        return d + 32 * ((y - 1980) * 12 + m - 1);
    };
    using Row = std::map<std::string, std::string>;
    const int end = packed("2024-01-31");
    auto older = [&](const char* doc, const char* date) {
        // A row counts only when its document column is non-empty. A blank date packs to 0, so it
        // falls on the older side.
        return [=](Row& r) { return !r[doc].empty() && packed(r[date]) < end; };
    };
    auto newer = [&](const char* doc, const char* date) {
        return [=](Row& r) { return !r[doc].empty() && packed(r[date]) > end; };
    };
    auto later = [&](const char* doc, const char* date, const char* test, int n) {
        // The test date must exceed the text date by more than n. A row 69 apart passes H@68 but
        // fails H@69.
        return [=](Row& r) { return !r[doc].empty() && packed(r[date]) + n < packed(r[test]); };
    };
    struct Case {
        const char* value;
        std::function<bool(Row&)> holds;
    };
    const std::vector<Case> cases = {
        {"A<2024/01/31", older("CC", "CCD")},
        {"B>2024/01/31", newer("CC", "CCD")},
        {"C<2024/01/31", older("LC", "LCD")},
        {"D>2024/01/31", newer("LC", "LCD")},
        {"E<2024/01/31", older("SC", "SCD")},
        {"F>2024/01/31", newer("SC", "SCD")},
        {"G",
         [&](Row& r) { return !r["CC"].empty() && !r["SC"].empty() && packed(r["CCD"]) < packed(r["SCD"]); }},
        {"H@68", later("LC", "LCD", "LSD", 68)},
        {"H@69", later("LC", "LCD", "LSD", 69)},
        {"I@74", later("SC", "SCD", "SSD", 74)},
        {"I@75", later("SC", "SCD", "SSD", 75)},
    };
    // Expectations are computed from the CSV the demo tables were built from, independently of the
    // search.
    auto rows = liststest::DemoRows("kl.csv");
    for (const Case& c : cases) {
        std::set<std::string> expected;
        for (Row& r : rows)
            if (c.holds(r))
                expected.insert(r["KOD"]);
        EXPECT_EQ(Codes(RunConditionSearch({Entry(28, c.value)}, false, Settings()).hits), expected)
            << c.value;
    }
    // Each test finds some texts and misses others, and the day itself is
    // on neither side.
    for (const char* value :
         {"A<2024/01/31", "B>2024/01/31", "C<2024/01/31", "E<2024/01/31", "H@68", "I@74"}) {
        const size_t n = RunConditionSearch({Entry(28, value)}, false, Settings()).hits.size();
        EXPECT_GT(n, 0u) << value;
        EXPECT_LT(n, rows.size()) << value;
    }
    // Blank dates count as older, so this variant-1 pair can stay below the kodex count only
    // because some kodex is dated on 2024-01-31 itself.
    const size_t either =
        RunConditionSearch({Entry(28, "A<2024/01/31", 1), Entry(28, "B>2024/01/31", 1)}, false, Settings())
            .hits.size();
    size_t withKodex = 0;
    for (Row& r : rows)
        withKodex += r["CC"].empty() ? 0 : 1;
    EXPECT_LT(either, withKodex);
}

TEST_F(DemoData, CondSearchStopsAtTheHitLimitAndOnCancel)
{
    // The three registration states together cover enough records to go past the limit of 5.
    const std::vector<int32_t> every =
        NaiveScan({Entry(14, "R"), Entry(14, "-"), Entry(14, "N")}, false, Settings());
    ASSERT_GT(every.size(), 6u);
    ConditionSearchSettings limited = Settings();
    limited.maxHits = 5;
    const std::vector<std::string> registered = {Entry(14, "R"), Entry(14, "-"), Entry(14, "N")};
    const ConditionSearchResult r = RunConditionSearch(registered, false, limited);
    EXPECT_EQ(r.status, ConditionSearchStatus::TooMany);
    // The search stops at the limit with TooMany and keeps the first five hits in record order.
    EXPECT_EQ(r.hits, std::vector<int32_t>(every.begin(), every.begin() + 5));

    // A cancel after 40 tested records keeps what those gave.
    int tested = 0;
    ConditionSearchHooks hooks;
    // The hook is asked once per candidate, so the search stops after 40 candidates. The expected
    // hits assume those are records 1 to 40 in order.
    hooks.cancelRequested = [&] { return ++tested >= 40; };
    const ConditionSearchResult c = RunConditionSearch(registered, false, Settings(), hooks);
    EXPECT_EQ(c.status, ConditionSearchStatus::Cancelled);
    EXPECT_EQ(c.plan.candidates, 40);
    std::vector<int32_t> firstForty;
    for (int32_t h : every)
        if (h <= 40)
            firstForty.push_back(h);
    EXPECT_EQ(c.hits, firstForty);
}

TEST_F(DemoData, CondSearchIgnoresListsFetchingDuringItsEventPasses)
{
    const std::vector<std::string> entries = {Entry(1, "P"), Entry(14, "R")};
    const auto quiet = RunConditionSearch(entries, false, Settings());
    ConditionSearchHooks hooks;
    int passes = 0;
    // The hook reopens the shared CodeTable on another index and moves it, as a list window would.
    // The search must therefore not depend on CodeTable's position, and DbStatus is cleared so the
    // failed lookup does not leak into the search.
    hooks.gauge = [&](int, bool) {
        ++passes;
        // What a list window does while the search runs an event pass.
        OpenTable(CodeTable, TFileId("kl"), TFileId("klnaz"), kKlLayout.Length());
        std::string record;
        FindRecord(CodeTable, "ZAL", record);
        DbStatus = 0;
    };
    ConditionSearchSettings s = Settings();
    const auto busy = RunConditionSearch(entries, false, s, hooks);
    EXPECT_EQ(busy.hits, quiet.hits);
    // A full scan moves the gauge.
    const auto scan = RunConditionSearch({Entry(3, "TBL")}, false, s, hooks);
    EXPECT_GT(passes, 0);
    EXPECT_EQ(scan.hits, NaiveScan({Entry(3, "TBL")}, false, s));
}

TEST_F(DemoData, CondSearchReportsAMissingTable)
{
    // The copy holds only the drug table and its name and code indices. A component criterion and
    // criterion 18 then report NoData, while a name search still completes.
    const std::string dir = testing::TempDir() + "cond_no_klc/";
    std::filesystem::create_directories(dir);
    for (const char* f : {"kl.dat", "klnaz.sez", "klkod.sez"})
        std::filesystem::copy_file(QEVW_DEMO_DATA_DIR "/" + std::string(f), dir + f,
                                   std::filesystem::copy_options::overwrite_existing);
    SetDataDir(dir);
    EXPECT_EQ(RunConditionSearch({Entry(11, " 1001")}, false, Settings()).status,
              ConditionSearchStatus::NoData);
    EXPECT_EQ(RunConditionSearch({Entry(18, "B")}, false, Settings()).status, ConditionSearchStatus::NoData);
    EXPECT_EQ(RunConditionSearch({Entry(1, "PARA")}, false, Settings()).status, ConditionSearchStatus::Done);
}

} // namespace
