/*
 * A dialog that edits connection settings through a ConnectionEditor. OK confirms the edits;
 * reject restores them. The two test buttons first apply the edited values, then run a connection
 * test or an install-folder test as blocking work and show the resulting lines in the memo.
 */
#include "maintenance/net_settings_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "datastore/service_hooks.h"
#include "maintenance/connection_editor.h"
#include "maintenance/settings_dialog_support.h"
#include "platform/cp1250.h"
#include "ui_set_net.h"

// Lines in the display code page are converted to Qt text and joined with newlines.
void ShowMemoLines(QPlainTextEdit* memo, const std::vector<std::string>& lines)
{
    QStringList text;
    for (const std::string& line : lines)
        text << Cp1250ToQString(line);
    memo->setPlainText(text.join(QLatin1Char('\n')));
}

TSetNet::TSetNet(QWidget* parent)
    : TDlgForm(parent), ui_(std::make_unique<Ui::SetNet>()), calls_(DefaultConnectionTestCalls())
{
    ui_->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    PrepareDialog();
    for (QPushButton* b : {ui_->b4test2, ui_->b4test1})
        settings_dialog::LeaveRoomAroundCaption(b);
    editor_ = new ConnectionEditor(ConnectionControlsOf(*ui_), this);
    connect(ui_->b4test2, &QPushButton::clicked, this, &TSetNet::b4test2Click);
    connect(ui_->b4test1, &QPushButton::clicked, this, &TSetNet::b4test1Click);
    settings_dialog::WireButtons(
        this, ui_->OKBtn, ui_->CancelBtn, ui_->HelpBtn, [this] { OKBtnClick(); }, "NaVeKl");
}

TSetNet::~TSetNet() = default;

void TSetNet::OKBtnClick()
{
    editor_->Confirm();
    accept();
}

// Overrides reject, which Qt's dialog also calls on Escape, so every way out other than OK
// restores the settings.
void TSetNet::reject()
{
    editor_->Restore();
    TDlgForm::reject();
}

void TSetNet::ShowLines(const std::vector<std::string>& lines)
{
    ShowMemoLines(ui_->m4test, lines);
}

void TSetNet::b4test2Click()
{
    // Edits are applied before testing, so the test uses the values as typed; cancelling the
    // dialog afterwards still restores them.
    editor_->ApplyChangedEdits();
    ui_->m4test->clear();
    // An injected online check is used when set; offline, only the no-network line is shown.
    const int32_t online = calls_.isOnline ? calls_.isOnline() : IsOnline();
    if (online == 0) {
        ShowLines({kNoNetworkLine});
        return;
    }
    std::vector<std::string> lines;
    // The lines are filled inside the blocking work and shown after it returns.
    RunBlockingWork([&] { lines = RunConnectionTest(calls_, false); });
    ShowLines(lines);
}

void TSetNet::b4test1Click()
{
    editor_->ApplyChangedEdits();
    ui_->m4test->clear();
    std::vector<std::string> lines;
    RunBlockingWork([&] { lines = RunInstallFolderTest(calls_); });
    ShowLines(lines);
}
