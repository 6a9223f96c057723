/*
 * A three-tab dialog over the installation's version folders. Tab 0 shows the running version,
 * warns when the launcher points at an older folder than the best one, and shows the next
 * automatic check and the last update-check result. Tab 2 fills a table of version folders from
 * rows_, whose row 0 holds the titles, shown in the order order_ gives; a click or a letter key
 * there starts, deletes or finishes installing a folder, and each action that changes folders
 * refills the table through FillTab. An installer runs in a child process while the user's input
 * is held back. The connection test writes its lines into the memo, OK stores the automatic-check
 * setting and confirms the connection editor, and Cancel restores the editor.
 */
#include "maintenance/installation_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFile>
#include <QFontInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableWidget>

#include <functional>

#include "datastore/kamenici.h"
#include "datastore/manifest.h"
#include "datastore/service_hooks.h"
#include "datastore/tagged_record.h"
#include "datastore/text_table.h"
#include "frame/config/config_file.h"
#include "frame/message_box.h"
#include "frame/start/command_line.h"
#include "frame/start/ipc.h"
#include "frame/start/shared_helpers.h"
#include "frame/windows/caption_keys.h"
#include "frame/windows/main_form.h"
#include "maintenance/connection_editor.h"
#include "maintenance/data_update.h"
#include "maintenance/net_settings_dialog.h"
#include "maintenance/server_list.h"
#include "maintenance/settings_dialog_support.h"
#include "maintenance/update_lock.h"
#include "maintenance/version_folders.h"
#include "platform/cp1250.h"
#include "platform/fs.h"
#include "platform/gui/clipboard.h"
#include "ui_nastav6.h"

namespace {

// The data set's version stamp, empty without data texts (installer mode).
std::string DataStamp()
{
    std::string stamp;
    // The stamp is kept only when GetTextEntry answers non-zero; otherwise the result is an empty
    // string.
    return GetTextEntry(DataTexts, "Verze", "Cislo", stamp) != 0 ? stamp : std::string();
}

// The help keyword that WireButtons gets for the Help button.
constexpr const char* kHelpKeyword = "NaVeKl";
// At most this much of an installer log goes into the memo: its end.
constexpr int64_t kMaxLogBytes = 1 << 20;

// Removes every trailing slash, so "v5//" becomes "v5" and "/" becomes "", and folder names
// compare equal however they were written.
std::string WithoutSlash(std::string s)
{
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    return s;
}

// A message in the data code page from a key and a path (UTF-8).
std::string Message(std::string_view section, std::string_view key)
{
    return ProgramText(section, key);
}

// A path (UTF-8) as message text.
std::string KamOfUtf8(const std::string& utf8)
{
    // decodeName turns the local 8-bit file-name bytes into a QString, which QStringToKam then
    // converts.
    return QStringToKam(QFile::decodeName(QByteArray::fromStdString(utf8)));
}

// A display text (code page 1250) as message text.
std::string KamOfDisplay(std::string text)
{
    // WinToKamS converts in place, which is why the text is taken by value.
    WinToKamS(text);
    return text;
}

// Reads the first four bytes with the least significant byte first: bytes 01 02 03 04 give
// 0x04030201. A string shorter than four bytes gives 0, and bytes past the fourth are ignored.
uint32_t LittleEndian32(const std::string& bytes)
{
    if (bytes.size() < 4)
        return 0;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
    return v;
}

// Paints the grid's cells from their items: buttons, check boxes, bold and
// plain lines.
class CellPainter : public QStyledItemDelegate {
public:
    // The heights are passed as pointers and read at every paint, so they follow the values the
    // dialog sets after the delegate is built.
    CellPainter(std::function<std::string(int row, int column)> text, const int* lineHeight,
                const int* buttonHeight, QObject* parent)
        : QStyledItemDelegate(parent), text_(std::move(text)), lineHeight_(lineHeight),
          buttonHeight_(buttonHeight)
    {}

    // CellItems splits the cell's text into items. Each item is drawn on its own line of
    // lineHeight pixels, starting 4 pixels inside the cell's top-left corner.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Nothing is painted while the application is shutting down.
        if (QCoreApplication::closingDown())
            return;
        const QPalette& pal = option.palette;
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const QRect cell = option.rect;
        painter->save();
        painter->fillRect(cell, selected ? pal.highlight() : pal.base());
        const QColor textColour = selected ? pal.highlightedText().color() : pal.text().color();
        const int lh = *lineHeight_;
        int top = cell.top() + 4;
        const int left = cell.left() + 4;
        bool first = true;
        for (const CellItem& item : CellItems(text_(index.row(), index.column()))) {
            const QString text = Cp1250ToQString(item.text);
            painter->setPen(textColour);
            QFont font = option.font;
            switch (item.form) {
            case CellForm::Button: {
                // A button that follows another item starts 3 pixels lower than the line it is on.
                const int buttonTop = first ? top : top + 3;
                QRect r(QPoint(left, buttonTop), QPoint(cell.right() - 3, cell.bottom() - 3));
                // When the space left is shorter than a button, the box grows 2 pixels upward and
                // to the right and reaches down to 1 pixel above the cell's bottom.
                if (r.height() < *buttonHeight_)
                    r.setCoords(r.left(), r.top() - 2, r.right() + 2, cell.bottom() - 1);
                painter->fillRect(r, pal.button());
                // A light frame, then dark bottom and right edges, gives the button a raised look.
                // The text is drawn almost black.
                painter->setPen(QColor(0xC0, 0xC0, 0xC0));
                painter->drawRect(r.adjusted(0, 0, -1, -1));
                painter->setPen(pal.dark().color());
                painter->drawLine(r.bottomLeft(), r.bottomRight());
                painter->drawLine(r.topRight(), r.bottomRight());
                painter->setPen(QColor(0x01, 0x01, 0x01));
                painter->setFont(font);
                painter->drawText(r, Qt::AlignCenter, text);
                // On a selected row, the first letter of the button text is underlined with a
                // two-pixel line to mark the key for that action. The line starts where the
                // centred text begins.
                if (selected && !text.isEmpty()) {
                    // The key letter of the action.
                    const QFontMetrics fm(font);
                    const int x = r.center().x() - fm.horizontalAdvance(text) / 2;
                    const int y = r.center().y() + fm.ascent() / 2 + 1;
                    painter->drawLine(x, y, x + fm.horizontalAdvance(text.left(1)), y);
                    painter->drawLine(x, y + 1, x + fm.horizontalAdvance(text.left(1)), y + 1);
                    (void)lh;
                }
                break;
            }
            case CellForm::Box:
            case CellForm::TickedBox: {
                // The box is square: its side runs from the item's top to 3 pixels above the
                // cell's bottom.
                const int side = cell.bottom() - 3 - top;
                const QRect r(left, top, side, side);
                painter->fillRect(r, Qt::white);
                painter->setPen(Qt::black);
                painter->drawRect(r);
                if (item.form == CellForm::TickedBox) {
                    painter->setPen(QPen(Qt::black, 2));
                    // The tick is drawn as two 2-pixel strokes, a to b and then b to c.
                    const QPoint a(r.left() + 3, r.center().y() + 1);
                    const QPoint b(r.center().x() - 1, r.bottom() - 3);
                    const QPoint c(r.right() - 3, r.top() + 3);
                    painter->drawLine(a, b);
                    painter->drawLine(b, c);
                }
                break;
            }
            case CellForm::Bold:
                font.setBold(true);
                painter->setFont(font);
                // Bold text is indented by one line height.
                painter->drawText(QRect(left + lh, top, cell.right() - left - lh, lh),
                                  Qt::AlignLeft | Qt::AlignTop, text);
                break;
            case CellForm::Plain:
                painter->setFont(font);
                painter->drawText(QRect(left, top, cell.right() - left, lh), Qt::AlignLeft | Qt::AlignTop,
                                  text);
                break;
            }
            // Every item moves the next one down by one line height, whatever its form.
            top += lh;
            first = false;
        }
        painter->restore();
    }

private:
    // Gives the text of a table row and column.
    std::function<std::string(int, int)> text_;
    // Both point to the dialog's members, so the dialog must outlive the delegate.
    const int* lineHeight_;
    const int* buttonHeight_;
};

// Holds back the user's input while a started installer runs.
class InputHold : public QObject {
public:
    // The filter is installed on the application object, so events for every object pass through
    // it first.
    InputHold() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputHold() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        // Returning true swallows the event. Mouse, key, wheel and close events never reach any
        // window, so the user can neither act nor close a window while the hold lives; all other
        // events pass through.
        case QEvent::Close: return true;
        default: return QObject::eventFilter(watched, event);
        }
    }
};

} // namespace

TNastav6::TNastav6(QWidget* parent)
    : TDlgForm(parent), ui_(std::make_unique<Ui::Nastav6>()), calls_(DefaultConnectionTestCalls())
{
    ui_->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // The tab titles come from the program's texts under keys tab0 to tab2.
    for (const char* key : {"tab0", "tab1", "tab2"})
        ui_->Tabs->addTab(UiText(QStringLiteral("vKey"), QString::fromLatin1(key)));
    PrepareDialog();
    settings_dialog::MakeBold({ui_->v0ver, ui_->v2dat, ui_->v2ver});
    // Line height is 7/6 of the font's pixel size and button height is 3/2 of it: a 12-pixel font
    // gives 14 and 18.
    const int pixels = std::abs(QFontInfo(font()).pixelSize());
    lineHeight_ = pixels * 7 / 6;
    buttonHeight_ = pixels * 3 / 2;

    editor_ = new ConnectionEditor(ConnectionControlsOf(*ui_), this);

    // Remembered so that OK writes the setting only when it changed. Bit 0 is the check box.
    autoAtOpen_ = Config().Read([](const ConfigValues& v) { return v.AutoUpdateSetting; });
    ui_->c2aut->setChecked((autoAtOpen_ & 1) != 0);
    const std::string base = Base();
    // The running folder is the part of the program folder past the base, without trailing
    // slashes: base "/opt/q/" and program "/opt/q/v5/" give "v5". The cut is made by length alone.
    if (!base.empty()) {
        const std::string program = ProgramStart().ProgramFolder;
        if (program.size() > base.size())
            runningFolder_ = WithoutSlash(program.substr(base.size()));
    }

    QTableWidget* t = ui_->Table;
    t->setColumnCount(6);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
    t->setShowGrid(true);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    t->setItemDelegate(new CellPainter(
        [this](int row, int column) {
            // Table row r shows rows_[order_[r + 1]]. Position 0 of order_ is never a table row,
            // and any row past order_ paints empty.
            const size_t shown = static_cast<size_t>(row) + 1;
            if (shown >= order_.size())
                return std::string();
            return rows_[static_cast<size_t>(order_[shown])][static_cast<size_t>(column)];
        },
        &lineHeight_, &buttonHeight_, t));
    // Letter keys typed in the table reach eventFilter, which turns them into grid actions.
    t->installEventFilter(this);
    connect(t, &QTableWidget::cellClicked, this, &TNastav6::TableClick);
    connect(t, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { savedRows_[CurrentTab()] = row + 1; });

    connect(ui_->Tabs, &QTabBar::currentChanged, this, &TNastav6::TabsChange);
    connect(ui_->b0ver, &QPushButton::clicked, this, &TNastav6::b0verClick);
    connect(ui_->b2act, &QPushButton::clicked, this, &TNastav6::b2actClick);
    connect(ui_->b4test, &QPushButton::clicked, this, &TNastav6::b4testClick);
    connect(ui_->b4mail, &QPushButton::clicked, this, &TNastav6::b4mailClick);
    // Refills the tab, so the next-check text follows the check box at once.
    connect(ui_->c2aut, &QCheckBox::clicked, this, [this] { FillTab(); });
    settings_dialog::WireButtons(
        this, ui_->OKBtn, ui_->CancelBtn, ui_->HelpBtn, [this] { OKBtnClick(); }, kHelpKeyword);
    ui_->Tabs->setCurrentIndex(0);
    FillTab();
}

TNastav6::~TNastav6() = default;

std::string TNastav6::Base() const
{
    return calls_.installBase;
}

std::string TNastav6::DisplayText(const char* section, const char* key) const
{
    return KamToWin(ProgramText(section, key));
}

int TNastav6::CurrentTab() const
{
    // The clamp keeps savedRows_ indices and panel choices within the three tabs, even when
    // currentIndex answers -1.
    return std::clamp(ui_->Tabs->currentIndex(), 0, 2);
}

QTableWidget* TNastav6::Table() const
{
    return ui_->Table;
}

QPlainTextEdit* TNastav6::Memo() const
{
    return ui_->m4test;
}

QLabel* TNastav6::WarningLabel() const
{
    return ui_->t0war;
}

QLabel* TNastav6::CheckResultLabel() const
{
    return ui_->v2ver;
}

// Returns the rows in display order, including whatever order_ holds at position 0.
std::vector<VersionRow> TNastav6::ShownRows() const
{
    std::vector<VersionRow> out;
    for (int i : order_)
        out.push_back(rows_[static_cast<size_t>(i)]);
    return out;
}

void TNastav6::TabsChange(int)
{
    FillTab();
    if (CurrentTab() == 2)
        ui_->Table->setFocus();
}

void TNastav6::FillTab()
{
    const int tab = CurrentTab();
    const std::string base = Base();
    // Check-now, a finished installer or a deletion may have changed both.
    launcherFolder_ = base.empty() ? std::string() : WithoutSlash(ReadLauncherTarget(base + kLauncherName));
    bestFolder_ = base.empty() ? std::string()
                               : WithoutSlash(FindBestVersionFolderIn(base, ProgramStart().ProgramFolder));
    ui_->Panel0->setVisible(tab == 0);
    ui_->Panel1->setVisible(tab == 1);
    ui_->Table->setVisible(tab == 2);
    if (tab == 0) {
        ui_->v0ver->setText(
            Cp1250ToQString(RunningVersionText(runningFolder_, DisplayText("Klic", "stavK"), DataStamp())));
        // The warning and its button show only when a base exists, a best folder was found and the
        // launcher's target is older than it.
        const bool older =
            !base.empty() && !bestFolder_.empty() && LauncherIsOlder(launcherFolder_, bestFolder_);
        ui_->t0war->setVisible(older);
        ui_->b0ver->setVisible(older);
        const std::string next = Config().Read([](const ConfigValues& v) { return v.NextCheckDate; });
        // The next-check text depends on the check box's current state, not on the saved setting.
        ui_->v2dat->setText(QString::fromStdString(NextCheckText(next, ui_->c2aut->isChecked())));
        ui_->v2ver->setText(Cp1250ToQString(updateText_));
    } else if (tab == 2) {
        FillGrid();
    }
}

void TNastav6::FillGrid()
{
    QTableWidget* t = ui_->Table;
    const VersionRowTexts texts{DisplayText("vKey", "verErr"), DisplayText("vKey", "verRun"),
                                DisplayText("vKey", "verNow"), DisplayText("vKey", "verAct"),
                                DisplayText("vKey", "verDel")};
    // Row 0 holds the column titles, taken from texts th20 to th25.
    rows_.assign(1, VersionRow{});
    for (int c = 0; c < 6; ++c)
        rows_[0][static_cast<size_t>(c)] = DisplayText("vKey", ("th2" + std::to_string(c)).c_str());
    for (const VersionFolderInfo& f : ListVersionFolders(Base()))
        rows_.push_back(VersionRowOf(f, runningFolder_, launcherFolder_, texts));
    // The rows are sorted on column 2, the folder name that the actions use.
    order_ = SortRows(rows_, 2, true);

    QStringList titles;
    for (const std::string& title : rows_[0])
        titles << Cp1250ToQString(title);
    t->setHorizontalHeaderLabels(titles);
    // For example, a table 625 pixels wide gives w = 600 and c = 100, with c/12 = 8. Columns 0 and
    // 1 get 92, column 2 gets 116 and columns 3 to 5 get 100 each, 600 in all.
    const int w = t->width() - 25;
    const int c = w / 6;
    for (int col = 0; col < 6; ++col)
        t->setColumnWidth(col, col < 2 ? c - c / 12 : col == 2 ? c + 2 * (c / 12) : c);
    t->verticalHeader()->setDefaultSectionSize(buttonHeight_ + 4);
    // Blocks the table's signals, so clearing the table and filling it back does not overwrite
    // savedRows_ through currentCellChanged.
    const QSignalBlocker quiet(t);
    t->clearContents();
    const int n = static_cast<int>(rows_.size()) - 1;
    t->setRowCount(n);
    for (int r = 0; r < n; ++r) {
        for (int col = 0; col < 6; ++col) {
            const std::string& text =
                rows_[static_cast<size_t>(order_[static_cast<size_t>(r + 1)])][static_cast<size_t>(col)];
            t->setItem(r, col, new QTableWidgetItem(Cp1250ToQString(text)));
        }
    }
    // The saved row is clamped to 1..n: with 3 rows left after a deletion, a saved 5 becomes 3.
    // When n is 0 it stays 1 and no cell is made current.
    int& saved = savedRows_[2];
    if (saved > n)
        saved = n;
    if (saved < 1)
        saved = 1;
    if (n > 0)
        t->setCurrentCell(saved - 1, 0);
    t->viewport()->update();
}

bool TNastav6::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui_->Table && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Only a single letter typed without modifiers is handled. TableKeyPress's answer decides
        // whether the key is consumed; every other key goes on to the base class.
        if (text.size() == 1 && text[0].isLetter() && key->modifiers() == Qt::NoModifier)
            return TableKeyPress(static_cast<char>(text[0].toLatin1()));
    }
    return TDlgForm::eventFilter(watched, event);
}

void TNastav6::TableClick(int row, int column)
{
    // The row is remembered before the tab check, so a click on another tab also updates that
    // tab's saved row.
    savedRows_[CurrentTab()] = row + 1;
    if (CurrentTab() != 2)
        return;
    const size_t shown = static_cast<size_t>(row) + 1;
    // Clicks outside the data rows or the six columns do nothing.
    if (row < 0 || shown >= order_.size() || column < 0 || column > 5)
        return;
    const VersionRow& cells = rows_[static_cast<size_t>(order_[shown])];
    const GridAction action = ClickAction(column, cells[static_cast<size_t>(column)]);
    if (action == GridAction::None)
        return;
    const std::string name = cells[2];
    // A folder removed since the grid was filled only refreshes the grid; no action runs on it.
    if (!FolderExists(Base() + name + "/")) {
        FillTab();
        return;
    }
    switch (action) {
    case GridAction::Start: StartVersion(name); break;
    case GridAction::Delete: DeleteVersion(name, true); break;
    case GridAction::Install: FinishInstallation(name); break;
    case GridAction::None: break;
    }
}

bool TNastav6::TableKeyPress(char key)
{
    if (CurrentTab() != 2)
        return false;
    const int row = ui_->Table->currentRow();
    const size_t shown = static_cast<size_t>(row) + 1;
    if (row < 0 || shown >= order_.size())
        return true;
    // A copy, so the name handed on stays valid when an action refills rows_.
    const VersionRow cells = rows_[static_cast<size_t>(order_[shown])];
    bool consumed = false;
    const GridAction action = KeyAction(key, cells, &consumed);
    if (action == GridAction::None)
        return consumed;
    if (!FolderExists(Base() + cells[2] + "/")) {
        FillTab();
        return true;
    }
    // From a key, every action other than Start is a deletion, and a cancelled deletion does not
    // refill the grid.
    if (action == GridAction::Start)
        StartVersion(cells[2]);
    else
        DeleteVersion(cells[2], false);
    return true;
}

void TNastav6::StartVersion(const std::string& name)
{
    const int r = ShellOpen(Base() + name + "/" + kProgramFileName, StartArguments(name), false);
    // A result of 32 or below counts as a failure and is shown with its number.
    if (r <= 32)
        ShowError(Message("Chyby", "Exec") + std::to_string(r));
}

void TNastav6::DeleteVersion(const std::string& name, bool refillAfterCancel)
{
    // An answer of 1 from AskOkCancel is OK.
    if (AskOkCancel(Message("vKey", "qDelV") + name + " ?") == 1) {
        // The guards carry the folders in use now: the running version, the data folder and the
        // notes folder.
        DeleteGuards guards;
        guards.runningFolder = runningFolder_;
        guards.dataFolder = DataDir();
        guards.notesFolder = Config().Read([](const ConfigValues& v) { return v.NotesFolder; });
        const DeleteResult result = DeleteVersionFolder(Base(), name, guards);
        // A busy result shows the wait message; otherwise the first file that stayed behind is
        // named.
        if (result.busy)
            ShowError(Message("Chyby", "eWTime"));
        else if (!result.stayed.empty())
            ShowError(Message("Chyby", "FileDel") + KamOfUtf8(result.stayed));
    } else if (!refillAfterCancel) {
        // A cancelled deletion started from a key returns without refilling; one started from a
        // click refills.
        return;
    }
    FillTab();
}

void TNastav6::LoadInstallerLog(const std::string& path)
{
    // A missing or unreadable log leaves the memo empty; a long one shows its end.
    std::string bytes;
    ReadOnlyFile file;
    // A symbolic link is not read, so its target never reaches the memo.
    if (!IsSymbolicLink(path) && file.Open(path) == 0) {
        const int64_t size = file.Size();
        // For example, a 3 MiB log is read from offset 2 MiB, giving its last 1 MiB.
        const int64_t from = size > kMaxLogBytes ? size - kMaxLogBytes : 0;
        bytes.resize(static_cast<size_t>(size - from));
        size_t got = 0;
        // A failed read leaves the memo empty rather than partly filled.
        if (file.ReadAt(from, bytes.data(), bytes.size(), &got) != 0)
            got = 0;
        bytes.resize(got);
    }
    for (char& ch : bytes) {
        // NUL bytes become spaces before the text goes into the memo.
        if (ch == '\0')
            ch = ' ';
    }
    ui_->m4test->setPlainText(Cp1250ToQString(bytes));
}

void TNastav6::FinishInstallation(const std::string& name)
{
    const std::string folder = Base() + name + "/";
    const std::string logPath = folder + kInstallerLogName;
    const std::string details = "\r\n\r\n" + Message("vKey", "vrDet") + "\r\n" + KamOfUtf8(logPath);
    // The log is shown before any check, so every message below can point at it.
    LoadInstallerLog(logPath);
    // The checks run in order: no manifest, then files that differ from the manifest, then whether
    // the installation may be finished and the user agrees.
    if (!FileExists(ResolveInFolder(folder, kManifestName))) {
        ShowMessage(Message("vKey", "vrEbd") + details);
        return;
    }
    std::string diffs;
    ManifestDiffs(folder, diffs);
    if (!diffs.empty()) {
        ShowMessage(Message("vKey", "vrEai") + "\r\n\r\n" + KamOfUtf8(diffs));
        return;
    }
    // 6 is the Yes answer. The installer is run with /q=inst /z /y. Any other answer, or a refusal
    // from CanFinishInstallation, ends in the vrEbs message.
    if (CanFinishInstallation(name) &&
        AskYesNoCancel(Message("vKey", "vrQs1") + "\r\n" + Message("vKey", "vrQs2")) == 6) {
        const int code = RunAndWait(folder + kProgramFileName, {"/q=inst", "/z", "/y"});
        if (code == 0) {
            FillTab();
            return;
        }
        // The log is read again, since the failed run may have added to it.
        LoadInstallerLog(logPath);
        ShowMessage(Message("vKey", "vrEsg") + std::to_string(code) + details);
        return;
    }
    ShowMessage(Message("vKey", "vrEbs") + details);
}

int TNastav6::RunAndWait(const std::string& program, const std::vector<std::string>& arguments)
{
    QProcess process;
    QStringList args;
    for (const std::string& a : arguments)
        args << QString::fromStdString(a);
    process.setProgram(QFile::decodeName(QByteArray::fromStdString(program)));
    process.setArguments(args);
    // Standard input is the null device, so the child can never wait for typed input; its output
    // goes to this process's own channels.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QEventLoop loop;
    bool failed = false;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // Only FailedToStart ends the wait here; other errors wait for finished.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            failed = true;
            loop.quit();
        }
    });
    std::unique_ptr<InputHold> hold;
    // The input hold and the wait cursor are used only in a GUI application.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        hold = std::make_unique<InputHold>();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    process.start();
    // The local loop runs only when the process really started. A start failure that was reported
    // without the signal is caught on the next branch.
    if (!failed && process.state() != QProcess::NotRunning)
        loop.exec();
    else if (!failed && process.state() == QProcess::NotRunning && process.error() == QProcess::FailedToStart)
        failed = true;
    // The hold itself ends when it goes out of scope, after the message below.
    if (hold)
        QApplication::restoreOverrideCursor();
    if (failed) {
        std::string line = "\"" + program + "\"";
        for (const std::string& a : arguments)
            line += " " + a;
        ShowError(Message("Chyby", "Exec") + KamOfUtf8(line));
        // 300 is this method's result for a program that did not start.
        return 300;
    }
    if (process.exitStatus() == QProcess::CrashExit)
        return 128 + process.exitCode();
    return process.exitCode();
}

void TNastav6::b0verClick()
{
    const std::string base = Base();
    if (base.empty())
        return;
    UpdateLockHold lock;
    // Without the update lock nothing is written, and the wait message is shown.
    if (!lock.Take(base, 0)) {
        ShowError(Message("Chyby", "eWTime"));
        return;
    }
    const std::string best = FindBestVersionFolderIn(base, ProgramStart().ProgramFolder);
    int result = 0;
    // The launcher is rewritten only toward a best folder that exists and is complete.
    if (!best.empty() && IsCompleteVersionFolder(base + WithoutSlash(best) + "/"))
        result = WriteLauncher(base, best);
    // The lock is released before the shared best-folder search and the refill run.
    lock.Release();
    updates::FindBestVersionFolder();
    FillTab();
    if (result != 0)
        ShowError(Message("Chyby", "FileSave") + KamOfUtf8(base + kLauncherName) + " " +
                  std::to_string(result));
}

void TNastav6::b2actClick()
{
    UpdateSharedValues& u = UpdateShared();
    auto show = [this](std::string text) {
        updateText_ = std::move(text);
        ui_->v2ver->setText(Cp1250ToQString(updateText_));
    };
    int32_t online = 0;
    // IsOnline runs inside RunBlockingWork rather than directly on this thread.
    RunBlockingWork([&] { online = IsOnline(); });
    if (online == 0) {
        show(DisplayText("Chyby", "NetNo"));
        return;
    }
    // While a server-list fetch started elsewhere is still running, this check only reports that
    // it must wait.
    if (u.serverListFetchStarted.load() && !u.serverListReady.load()) {
        show(DisplayText("Chyby", "eWTime"));
        return;
    }
    u.serverListReady = false;
    u.serverListFetchStarted = false;
    // A message left by the start-up or an earlier check is not this check's.
    u.SetPendingServerMessage(std::string());
    const std::string record = u.InstallationRecord();
    // The edition is bits 16 to 18 of tagged field 1 read little-endian: the value 0x00050000
    // gives edition 5.
    const int edition = static_cast<int>((LittleEndian32(GetTaggedField(record, 1)) >> 16) & 7);
    const uint32_t customer = u.CustomerNumber();
    bool dataNew = false;
    bool programNew = false;
    std::string label;
    std::string freeSpace;
    RunBlockingWork([&] {
        updates::LoadServerList();
        dataNew = updates::PrepareDataUpdate();
        freeSpace = UpdateShared().PendingServerMessage();
        // The program package is looked for only when no data update was found and no server
        // message is pending.
        if (!dataNew && freeSpace.empty())
            programNew = updates::FindProgramPackage(edition, customer, false, label);
    });
    // A server message found during the work wins over any package result.
    if (!freeSpace.empty()) {
        show(freeSpace);
        return;
    }
    if (dataNew) {
        updateText_ = DataPackageText(u.ChosenPackage());
    } else if (programNew) {
        updateText_ = label;
    } else {
        updateText_ = DisplayText("vKey", "kvoAct");
        const std::string pending = u.PendingServerMessage();
        if (!pending.empty())
            updateText_ = pending;
        const std::string status = UpdateStatusText().Get();
        // A status text ending in '!' replaces both the current-version text and the server
        // message.
        if (!status.empty() && status.back() == '!')
            updateText_ = status;
    }
    // FillTab writes the label only on tab 0, so the result is set here on every tab.
    FillTab();
    ui_->v2ver->setText(Cp1250ToQString(updateText_));
    std::string message;
    // Each branch asks first; a cancel leaves without doing any work, and with nothing new the
    // method ends here.
    if (dataNew) {
        if (AskOkCancel(Message("vKey", "qInstVer") + KamOfDisplay(updateText_) + " ?") != 1)
            return;
        RunBlockingWork([&] { InstallProgramPackage(message); });
    } else if (programNew) {
        if (AskOkCancel(Message("vKey", "qInstExe") + KamOfDisplay(label) + " ?") != 1)
            return;
        show(DisplayText("vKey", "iInstExe"));
        RunBlockingWork([&] { updates::RunDataUpdate(message); });
        if (message.empty())
            show(DisplayText("Inst", "staU"));
    } else {
        return;
    }
    // A non-empty message from the work is shown as an error.
    if (!message.empty())
        ShowError(KamOfDisplay(message));
}

void TNastav6::b4testClick()
{
    // Edits that are still open are applied first, so the test uses what the user typed.
    editor_->ApplyChangedEdits();
    ui_->m4test->clear();
    // The memo is cleared and repainted at once, so the old text is gone while the blocking test
    // runs.
    ui_->m4test->repaint();
    ConnectionTestCalls calls = calls_;
    calls.logSteps = true;
    // A copy of the calls with step logging turned on. Without its own log folder it logs into
    // "Logs/" under the installation base.
    if (calls.logFolder.empty() && !calls.installBase.empty())
        calls.logFolder = calls.installBase + "Logs/";
    std::vector<std::string> lines;
    RunBlockingWork([&] { lines = RunInstallFolderTest(calls); });
    ShowMemoLines(ui_->m4test, lines);
}

void TNastav6::b4mailClick()
{
    SetClipboardText(ui_->m4test->toPlainText());
}

void TNastav6::OKBtnClick()
{
    // The setting is written only when it differs from its value when the dialog opened.
    const uint8_t autoNow = AutoUpdateValue(ui_->c2aut->isChecked());
    if (autoNow != autoAtOpen_)
        Config().Update([autoNow](ConfigValues& v) { v.AutoUpdateSetting = autoNow; });
    // The editor saves when the connection changed; a changed automatic
    // check alone is saved here.
    if (!editor_->Confirm(false) && autoNow != autoAtOpen_)
        SaveConfig(true);
    accept();
}

void TNastav6::reject()
{
    // The editor restores its values before the dialog's own rejection runs.
    editor_->Restore();
    TDlgForm::reject();
}
