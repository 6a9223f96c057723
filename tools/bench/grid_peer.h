#pragma once
// The painting half of the list benchmarks' fair peer: a plain QTableView of
// the grid's size, font, row height and column widths, without a row-number
// column, showing the cells of the rows our grid shows and rendered whole
// into an image, as our grid paints its rows into its own image.  Beside
// SQLite's page query for the same key it makes a peer that paints what we
// paint, so a ratio says what our code costs, not what painting costs.
//
// The model keeps its shape (the page's rows, the grid's columns) and
// announces every cell changed per page: the cheapest update a Qt model has,
// so the peer is not slowed by layout work our grid never does.
//
// A benchmark times its keys first, taking each page our grid showed
// (PeerRun::Capture), then runs the peer over the same keys and pages in a
// loop of its own (PeerRun::Run): each side runs with its own data warm, as
// the keys of a user typing find them.

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QFont>
#include <QHeaderView>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTableView>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "datastore/kamenici.h"
#include "lists/toolkit/grid.h"
#include "lists/toolkit/list_window.h"
#include "platform/ascii.h"
#include "platform/gui/canvas.h"

namespace bench {

// A page as the grid shows it: per screen line below the header, the cells
// of its row's text in the slots of the line's group (data code page bytes,
// trailing blanks dropped, joined by kCellSeparator).  A row of two lines is
// two lines here.
using GridPage = std::vector<std::string>;
constexpr char kCellSeparator = '\x1F';

// The cells of a row text in the slots of a line group; a span row's text
// fills its span slot, as the grid draws it.
inline std::vector<std::string> GridLineCells(const TATable1& grid, std::string_view text, int group)
{
    std::vector<std::string> cells;
    const GridLayout& layout = grid.Layout();
    const uint8_t status = text.empty() ? 0 : static_cast<uint8_t>(text[0]);
    const int spanSlot = GridLayout::SpanSlotOf(status);
    const auto [first, end] = layout.GroupSlots(group);
    for (int k = first; k < end; ++k) {
        const int col = layout.Slots()[static_cast<size_t>(k)].col;
        if (spanSlot >= 0 && k - first >= spanSlot) {
            const size_t offset = layout.ColOffset[static_cast<size_t>(col)];
            if (offset > 0 && offset - 1 < text.size())
                cells.emplace_back(TrimRightBlanks(text.substr(offset - 1, 99)));
            break;
        }
        std::string_view cell = TrimRightBlanks(layout.CellText(text, col + 1));
        cells.push_back(GridLayout::IsEmphasised(cell) ? layout.ShownCell(cell, col) : std::string(cell));
    }
    return cells;
}

// The lines the grid's last paint drew, taken through its cell-text source;
// none while the grid is hidden (a list without rows hides it).
inline GridPage CaptureGridPage(const TATable1& grid)
{
    GridPage page;
    if (!grid.CellText || grid.isHidden())
        return page;
    const GridLayout& layout = grid.Layout();
    std::string text;
    int textRow = -1;
    for (int l = 0; l < layout.LinesUsed(); ++l) {
        const GridLayout::Line& line = layout.LineAt(l);
        if (line.row == 0)
            continue;
        if (line.row != textRow) {
            text.clear();
            grid.CellText(line.row, text);
            textRow = line.row;
        }
        if (text == kEndOfRows)
            break;
        std::string joined;
        for (const std::string& cell : GridLineCells(grid, text, line.group))
            joined.append(cell).push_back(kCellSeparator);
        page.push_back(std::move(joined));
    }
    return page;
}

class GridPeerModel : public QAbstractTableModel {
public:
    GridPeerModel(int rows, QStringList header) : rows_(rows), header_(std::move(header))
    {
        cells_.assign(static_cast<size_t>(rows_), QStringList());
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(header_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const QStringList& row = cells_[static_cast<size_t>(index.row())];
        return index.column() < row.size() ? row[index.column()] : QString();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= header_.size())
            return {};
        return header_[section];
    }
    // A new page: its cells as the texts a Qt program would hold (rows past
    // the page are empty), every cell announced changed.
    void SetPage(const GridPage& page)
    {
        for (int r = 0; r < rows_; ++r) {
            QStringList& row = cells_[static_cast<size_t>(r)];
            row.clear();
            if (r >= static_cast<int>(page.size()))
                continue;
            std::string_view line = page[static_cast<size_t>(r)];
            for (size_t end = line.find(kCellSeparator); end != std::string_view::npos;
                 end = line.find(kCellSeparator)) {
                row.push_back(KamToQString(line.substr(0, end)));
                line.remove_prefix(end + 1);
            }
        }
        emit dataChanged(index(0, 0), index(rows_ - 1, static_cast<int>(header_.size()) - 1));
    }

private:
    int rows_;
    QStringList header_;
    std::vector<QStringList> cells_;
};

// What a QTableView copies from the grid to look like it: the header, font,
// row height, first-line column widths, size and the lines a page has.
// Taken while the grid lives, so that a peer can build its view later.
struct GridShape {
    QStringList header;
    QFont font;
    int rowHeight = 1;
    std::vector<int> widths;
    QSize size;
    int lines = 1;

    explicit GridShape(const TATable1& grid)
    {
        for (const std::string& cell : GridLineCells(grid, grid.Header, 0))
            header.push_back(KamToQString(cell));
        // As many columns as the line group with the most cells.
        const GridLayout& layout = grid.Layout();
        for (int g = 0; g <= layout.GroupCount; ++g) {
            const auto [first, end] = layout.GroupSlots(g);
            while (header.size() < end - first)
                header.push_back(QString());
        }
        rowHeight = std::max(1, grid.RowHeight());
        lines = std::max(1, grid.VisibleLines());
        ImageCanvas probe(1, 1);
        probe.SetFont(grid.ListFont());
        font = probe.CurrentQFont();
        // The first line's slot widths (a second line's cells share them).
        const auto [first, end] = layout.GroupSlots(0);
        for (int k = first; k < end; ++k)
            widths.push_back(layout.Slots()[static_cast<size_t>(k)].width + 1);
        size = grid.size();
    }

    // A view made to the shape, showing `model`, which it takes.
    void Apply(QTableView& view, GridPeerModel* model) const
    {
        view.setModel(model);
        model->setParent(&view);
        view.setFont(font);
        view.verticalHeader()->hide();
        view.verticalHeader()->setMinimumSectionSize(1);
        view.verticalHeader()->setDefaultSectionSize(rowHeight);
        view.horizontalHeader()->setMinimumSectionSize(1);
        view.horizontalHeader()->setFixedHeight(rowHeight);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        for (size_t k = 0; k < widths.size(); ++k)
            view.setColumnWidth(static_cast<int>(k), widths[k]);
        view.resize(size);
    }
};

class TableViewPeer {
public:
    // Copies the grid's size, font, row height, first-line column widths and
    // header; the view is shown (as a top-level window of the platform).
    explicit TableViewPeer(const TATable1& grid)
    {
        const GridShape shape(grid);
        model_ = new GridPeerModel(shape.lines, shape.header);
        shape.Apply(view_, model_);
        image_ = QImage(grid.width(), grid.height(), QImage::Format_RGB32);
        view_.show();
        // The layout a new model posts, done as a shown window's events do it.
        view_.doItemsLayout();
        QCoreApplication::processEvents();
    }

    // The page into the model and the whole view rendered into the image.
    void Paint(const GridPage& page)
    {
        model_->SetPage(page);
        view_.render(&image_);
    }
    const QImage& Image() const { return image_; }
    QTableView& View() { return view_; }

    // With QEVW_BENCH_SHOTS=FOLDER: the grid's image and the peer's as
    // FOLDER/<name>_grid.png and FOLDER/<name>_peer.png, to see that both
    // show the same rows.
    void SaveShots(TATable1& grid, const std::string& name)
    {
        const char* folder = std::getenv("QEVW_BENCH_SHOTS");
        if (folder == nullptr)
            return;
        grid.Image().save(QString::fromStdString(std::string(folder) + "/" + name + "_grid.png"));
        image_.save(QString::fromStdString(std::string(folder) + "/" + name + "_peer.png"));
    }

private:
    QTableView view_;
    GridPeerModel* model_ = nullptr;
    QImage image_;
};

// With QEVW_BENCH_SHOTS=FOLDER: a sub-window as FOLDER/<name>.png, to see
// that ours and the peer's show the same rows.
inline void SaveShot(QWidget& window, const std::string& name)
{
    if (const char* folder = std::getenv("QEVW_BENCH_SHOTS"))
        window.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// What our list window showed, for a fair peer that opens a window: the grid's
// shape and page, and the sub-window's place in the area.
struct ShownList {
    GridShape shape;
    GridPage page;
    bool maximised = false;
    QRect bounds;
    QRect grid; // in the window's client

    explicit ShownList(TVyb& window)
        : shape(*window.Tb), page(CaptureGridPage(*window.Tb)), maximised(window.SubWindow()->isMaximized()),
          bounds(window.SubWindow()->geometry()),
          grid(window.Tb->mapTo(&window, QPoint(0, 0)), window.Tb->size())
    {}
};

// The peer's list window, created, filled and painted (a function of its own,
// for callgrind's --toggle-collect).
[[gnu::noinline]] inline QMdiSubWindow* PeerListWindow(const ShownList& shown, QMdiArea* area)
{
    // The view where our grid is in a client of our window's size.
    auto* client = new QWidget;
    auto* view = new QTableView(client);
    auto* model = new GridPeerModel(shown.shape.lines, shown.shape.header);
    shown.shape.Apply(*view, model);
    view->move(shown.grid.topLeft());
    model->SetPage(shown.page);
    QMdiSubWindow* sub = area->addSubWindow(client);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    if (shown.maximised) {
        sub->showMaximized();
    } else {
        sub->setGeometry(shown.bounds);
        sub->show();
    }
    client->repaint();
    QCoreApplication::processEvents();
    return sub;
}

// The peer over the keys a benchmark typed: the key (what the query asks
// for) and the page our grid showed after it; then, run over them all, the
// queries alone, one after the other (SQLite's page, as the query peer has
// always been timed), and the fair peer: per key the query and the
// QTableView's paint of the same lines, the paint's part and both together.
struct PeerRun {
    std::vector<std::string> keys;
    std::vector<GridPage> pages;
    std::vector<double> query, view, both;

    void Capture(const TATable1& grid, std::string key)
    {
        keys.push_back(std::move(key));
        pages.push_back(CaptureGridPage(grid));
    }

    template <class Query>
    void Run(TableViewPeer& peer, Query&& runQuery)
    {
        for (const std::string& key : keys) {
            const auto t0 = std::chrono::steady_clock::now();
            runQuery(key);
            query.push_back(Ms(t0, std::chrono::steady_clock::now()));
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            runQuery(keys[i]);
            const auto t1 = std::chrono::steady_clock::now();
            peer.Paint(pages[i]);
            const auto t2 = std::chrono::steady_clock::now();
            view.push_back(Ms(t1, t2));
            both.push_back(Ms(t0, t2));
        }
    }

    // sqlite_, view_ and fair_ spreads, and <ours>to_sqlite and <ours>to_fair:
    // the median of `oursMs` over the peer's medians.
    void Report(benchmark::State& st, const std::string& ours, const std::vector<double>& oursMs) const
    {
        ReportSpread(st, "sqlite_", query);
        ReportSpread(st, "view_", view);
        ReportSpread(st, "fair_", both);
        if (const double m = Percentile(query, 0.5); m > 0)
            st.counters[ours + "to_sqlite"] = Percentile(oursMs, 0.5) / m;
        if (const double m = Percentile(both, 0.5); m > 0)
            st.counters[ours + "to_fair"] = Percentile(oursMs, 0.5) / m;
    }
};

} // namespace bench
