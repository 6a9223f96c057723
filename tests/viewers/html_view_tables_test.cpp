// The HTML view's tables: the column widths a page hands in are the tables'
// formats after one load, and the page is laid out as a document that had
// them from the start would be (text between the tables included).

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/html_view.h"
#include "tests/support/gui_app.h"

namespace {

// Lays the whole document out and answers its height.
qreal LaidOutHeight(QTextDocument* doc)
{
    doc->documentLayout()->blockBoundingRect(doc->lastBlock());
    return doc->size().height();
}

// Forty tables of three columns with a wrapping paragraph before each, the
// second one holding a table of its own; the third column gets no width.
std::string PageOfTables(std::vector<std::vector<int>>& columns)
{
    std::string page = "<html><body>";
    for (int i = 0; i < 40; ++i) {
        page += "<p>Odstavec " + std::to_string(i) +
                " s textem, ktery se na radku zalomi: lorem ipsum dolor sit amet, consectetur adipiscing "
                "elit, sed do eiusmod tempor incididunt ut labore.</p>";
        page += "<table><col width=\"25%\" /><col width=\"75%\" />";
        page += "<tr><td>a" + std::to_string(i) + "</td><td>b</td><td>c</td></tr>";
        if (i == 1)
            page += "<tr><td><table><tr><td>x</td><td>y</td></tr></table></td><td>d</td><td>e</td></tr>";
        page += "</table>";
        columns.push_back({25, 75});
        if (i == 1)
            columns.push_back({40, 60});
    }
    return page + "<p>Konec</p></body></html>";
}

TEST(HtmlViewTables, OneLoadGivesEveryTableItsWidthsAndAWholeLayout)
{
    test_support::EnsureGuiApp();
    HtmlView view;
    view.resize(700, 500);
    view.show();
    std::vector<std::vector<int>> columns;
    const std::string page = PageOfTables(columns);
    // Twice: the second load replaces a page that is laid out already.
    for (int load = 0; load < 2; ++load) {
        view.LoadPage(page, columns);

        const std::vector<QTextTable*> tables = DocumentTables(view.document());
        ASSERT_EQ(tables.size(), columns.size());
        for (size_t i = 0; i < tables.size(); ++i) {
            const QTextTableFormat format = tables[i]->format();
            EXPECT_EQ(format.width(), QTextLength(QTextLength::PercentageLength, 100)) << i;
            const QList<QTextLength> widths = format.columnWidthConstraints();
            ASSERT_EQ(widths.size(), tables[i]->columns()) << i;
            for (int c = 0; c < widths.size(); ++c) {
                const size_t column = static_cast<size_t>(c);
                const QTextLength want = column < columns[i].size()
                                             ? QTextLength(QTextLength::PercentageLength, columns[i][column])
                                             : QTextLength(QTextLength::VariableLength, 0);
                EXPECT_EQ(widths[c], want) << "table " << i << " column " << c;
            }
        }

        // The same document laid out from scratch at the view's width: a
        // layout patched table by table after the page came in loses the
        // height of paragraphs between tables.
        const qreal height = LaidOutHeight(view.document());
        std::unique_ptr<QTextDocument> fresh(view.document()->clone());
        fresh->setPageSize(view.document()->pageSize());
        EXPECT_EQ(height, LaidOutHeight(fresh.get())) << "load " << load;
        EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    }
}

} // namespace
