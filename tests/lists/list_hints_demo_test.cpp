// The hints of every cell and heading of the demo's lists name no text the
// demo's tables lack: a missing entry would read "!! Section.Key" (the hint
// window cuts it off, so the user would see a hint missing its text).

#include <gtest/gtest.h>

#include <string>

#include "lists/toolkit/grid.h"
#include "lists/toolkit/vyb_types.h"
#include "tests/lists/code_list_fixture.h"

namespace {

class DemoListHints : public codelisttest::ListsOnDemoData {
protected:
    void SetUp() override
    {
        ListsOnDemoData::SetUp();
        liststest::PrepareDrugLists();
    }
};

TEST_F(DemoListHints, NoCellOrHeadingHintNamesAMissingText)
{
    // The lists that open from the main window without a question first.
    const char* const lists[] = {"DNA", "DRA", "DRE", "DEA", "CNA", "VCA", "VIA", "VHA", "VCC", "VAC"};
    int hints = 0;
    for (const char* code : lists) {
        SCOPED_TRACE(code);
        TVyb* w = Open(code);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->Source(), nullptr);
        EXPECT_GT(w->Rec.RowCount, 0);
        for (int cell = 1; cell <= w->Tb->Layout().ColumnCount; ++cell) {
            const auto sub = static_cast<uint8_t>(cell - 1);
            const std::string heading = w->Source()->Info(InfoKind::HeadingHint, sub, w->Rec.Rows[1],
                                                          w->Tb->GetCellText(w->Tb->Header, cell));
            EXPECT_EQ(heading.find("!! "), std::string::npos) << "heading " << cell << ": " << heading;
            for (int r = 1; r <= w->Rec.RowCount; ++r) {
                const TVybRow& row = w->Rec.Rows[static_cast<size_t>(r)];
                const std::string text = w->Tb->GetCellText(row.Text.View(), cell);
                const std::string hint = w->Source()->Info(InfoKind::CellHint, sub, row, text);
                hints += hint.empty() ? 0 : 1;
                EXPECT_EQ(hint.find("!! "), std::string::npos)
                    << "row " << r << " cell " << cell << " [" << text << "]: " << hint;
            }
        }
        w->close();
        liststest::Settle();
    }
    EXPECT_GT(hints, 0) << "no hint was asked at all";
}

} // namespace
