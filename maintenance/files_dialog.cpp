/*
 * Fills the TNastav2 dialog from one configuration snapshot and keeps the notes name and folder in
 * members, so the file chooser and the path label work on them until OK. OK writes the choice back
 * inside a single Config().Update and saves the settings. When the notes changed it reloads the
 * note marks, then closes the dialog, and only after that switches the language. SpeedLinkClick
 * plans a shortcut from the executable path and reports the failing file with the system's reason.
 */
#include "maintenance/files_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QToolButton>

#include "datastore/kamenici.h"
#include "datastore/system_reasons.h"
#include "datastore/text_table.h"
#include "datastore/user_files.h"
#include "frame/commands/command_services.h"
#include "frame/entry_points.h"
#include "frame/message_box.h"
#include "maintenance/settings_dialog_support.h"
#include "maintenance/settings_model.h"
#include "platform/cp1250.h"
#include "platform/desktop_entry.h"
#include "platform/system.h"
#include "ui_nastav2.h"

TNastav2::TNastav2(QWidget* parent) : TDlgForm(parent), ui_(std::make_unique<Ui::Nastav2>())
{
    ui_->setupUi(this);
    PrepareDialog();
    settings_dialog::MakeBold({ui_->Box1, ui_->Box2, ui_->Box3, ui_->Box4});

    // One snapshot feeds every control; languageIndex 1 checks SpeedButton5 and any other value
    // checks SpeedButton4.
    const ConfigValues cfg = Config().Snapshot();
    const FilesChoice choice = FilesChoiceOf(cfg);
    (choice.languageIndex == 1 ? ui_->SpeedButton5 : ui_->SpeedButton4)->setChecked(true);
    ui_->CheckBox2->setChecked(choice.news);
    ui_->CheckBox1->setChecked(choice.printSaving);
    notesName_ = choice.notesName;
    notesFolder_ = cfg.NotesFolder;
    ShowNotesPath();
    ui_->Label14->setText(QString::fromStdString(Config().ConfigPath()));
    ui_->Label14->setToolTip(ui_->Label14->text());
    // The second "choose" button has nothing to choose.
    ui_->SpeedButton3->setEnabled(false);

    connect(ui_->SpeedButton1, &QToolButton::clicked, this, &TNastav2::SpeedButton1Click);
    connect(ui_->SpeedButton2, &QToolButton::clicked, this, [this] { SpeedLinkClick(1); });
    connect(ui_->SpeedButton6, &QToolButton::clicked, this, [this] { SpeedLinkClick(2); });
    settings_dialog::WireButtons(
        this, ui_->OKBtn, ui_->CancelBtn, ui_->HelpBtn, [this] { OKBtnClick(); }, "NaSoJa");
}

TNastav2::~TNastav2() = default;

void TNastav2::ShowNotesPath()
{
    // A long folder does not fit the label: the hint shows it whole.
    const QString path = QString::fromStdString(notesFolder_) + Cp1250ToQString(notesName_);
    ui_->Label5->setText(path);
    ui_->Label5->setToolTip(path);
}

void TNastav2::SpeedButton1Click()
{
    FileDialogRequest r;
    r.parent = this;
    r.existing = false;
    r.folder = notesFolder_;
    r.defaultSuffix = ProgramDisplayText("Nastaveni", "NotesZkr").toStdString();
    // The proposed file joins the folder, the notes name converted from code page 1250 to UTF-8,
    // and the suffix from the text table, so the dialog opens on the current notes file.
    r.proposed = notesFolder_ + Cp1250ToUtf8(notesName_) + "." + r.defaultSuffix;
    r.filter = ProgramDisplayText("Nastaveni", "Notes").toStdString();
    const std::string path = RunFileDialog(r);
    if (path.empty())
        return;
    std::string name;
    // A file that NotesNameOfFile cannot turn into a name for notesFolder_ is refused; the error
    // shows that folder and notesName_ stays unchanged.
    if (!NotesNameOfFile(path, notesFolder_, name)) {
        ShowError(LookupText(UiTexts, "Chyby", "NotNotes") + KamOfUtf8(notesFolder_));
        return;
    }
    notesName_ = name;
    ShowNotesPath();
}

void TNastav2::SpeedLinkClick(int tag, FileSystemOps& ops)
{
    const ShortcutPlan plan = PlanShortcut(ExecutablePath());
    // Tag 1 makes the start menu entry inside the plan's subfolder; any other tag makes the
    // desktop entry.
    const DesktopEntryResult r = tag == 1 ? CreateStartMenuLink(plan.link, plan.name, plan.subfolder, ops)
                                          : CreateDesktopLink(plan.link, plan.name, ops);
    if (!r.ok)
        ShowError(LookupText(UiTexts, "Chyby", "FileSave") + KamOfUtf8(r.path) + " (" +
                  SystemReasonText(r.error) + ")");
}

void TNastav2::OKBtnClick()
{
    FilesChoice choice;
    choice.languageIndex = ui_->SpeedButton5->isChecked() ? 1 : 0;
    choice.news = ui_->CheckBox2->isChecked();
    choice.printSaving = ui_->CheckBox1->isChecked();
    choice.notesName = notesName_;
    bool signListEmpty = false;
    std::optional<char> switchTo;
    // LanguageSwitchOf runs before ApplyFilesChoice, so it and the sign-list test see the values
    // in force before this OK; the lambda's return value says whether the notes changed.
    const bool notesChanged = Config().Update([&](ConfigValues& v) {
        signListEmpty = v.SignListName.empty();
        switchTo = LanguageSwitchOf(choice, v);
        return ApplyFilesChoice(choice, v);
    });
    // Runs only when no sign list was named before this OK.
    if (signListEmpty)
        SwitchSignList();
    SaveConfig(true);
    if (notesChanged) {
        // No list may show the old file's marks, the open ones neither.
        RequestNoteMarksReload();
        LoadNoteMarks();
        RefreshListMarks();
    }
    accept();
    // The switch stores the new language once its tables are read; when one
    // cannot be, the program and its settings keep the language in force.
    if (switchTo)
        SwitchLanguage(*switchTo);
}
