// The files dialog (TNastav2): the language left to the switch, news, print
// saving and the notes file through OK, the file and a new start; a notes file outside the notes
// folder; a menu entry that cannot be written.

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "datastore/user_files.h"
#include "frame/entry_points.h"
#include "maintenance/files_dialog.h"
#include "maintenance/settings_model.h"
#include "platform/desktop_entry.h"
#include "tests/maintenance/settings_test_support.h"
#include "tests/support/desktop_validator.h"
#include "tests/support/failing_file_system.h"
#include "tests/support/user_folders.h"

using namespace settingstest;

namespace {

// Adds nothing to SettingsTest. Each test gets its temporary settings file, its recorded boxes and
// its fake file chooser, and gets the old services back at teardown.
class SettingsDialogFiles : public SettingsTest {};

} // namespace

// OK asks for the switch; the switch (tests/frame/language_test.cpp) stores
// the language once its tables are read, so the dialog stores none itself.
TEST_F(SettingsDialogFiles, AnotherLanguageIsLeftToTheSwitch)
{
    // Each language letter the switch is asked for, in order. It must hold one 'E' after the first
    // OK and stay empty after the later ones.
    std::vector<char> switched;
    // SetCommandServices hands back the services in force. The fixture's fake file dialog is
    // therefore kept, and only loadLanguage is replaced before they are set again.
    CommandServices s = SetCommandServices({});
    s.loadLanguage = [&](char l) { switched.push_back(l); };
    SetCommandServices(s);
    {
        // Scoped so that this dialog is gone before Confirm opens another. In the fresh settings
        // the first language button is pressed and the second is not.
        TNastav2 d;
        EXPECT_TRUE(Child<QToolButton>(&d, "SpeedButton4")->isChecked());
        EXPECT_FALSE(Child<QToolButton>(&d, "SpeedButton5")->isChecked());
    }
    // Pressing the second button asks the stubbed switch for 'E'. Index 0, "ces" and the
    // LANGUAGE=ces line all stay, because the stub stores nothing.
    Confirm<TNastav2>([](TNastav2& d) { Click(Child<QToolButton>(&d, "SpeedButton5")); });
    EXPECT_EQ(switched, std::vector<char>{'E'});
    const ConfigValues v = Config().Snapshot();
    EXPECT_EQ(v.LanguageIndex, 0);
    EXPECT_EQ(v.LanguageCode, "ces");
    EXPECT_EQ(v.configuredLanguage, "ces");
    EXPECT_TRUE(HasLine(File(), "LANGUAGE=ces"));

    // The language in force confirmed: no switch.
    switched.clear();
    // Nothing pressed, so the button in force is confirmed and loadLanguage is not called.
    Confirm<TNastav2>([](TNastav2&) {});
    EXPECT_TRUE(switched.empty());

    // Started in English by the command line ("/l=ang"), configured Czech:
    // English is pressed, and OK makes it the configured language.
    Config().Update([](ConfigValues& c) {
        c.LanguageCode = "ang";
        c.LanguageIndex = 1;
    });
    // The dialog takes its pressed button from LanguageIndex 1. OK then writes LANGUAGE=ang
    // without calling the switch, since that language already runs.
    Confirm<TNastav2>([](TNastav2& d) { EXPECT_TRUE(Child<QToolButton>(&d, "SpeedButton5")->isChecked()); });
    EXPECT_TRUE(switched.empty());
    EXPECT_TRUE(HasLine(File(), "LANGUAGE=ang"));
    // Reload resets every value and reads the file, so index 1 here can only come from the saved
    // line.
    Reload();
    EXPECT_EQ(Config().Snapshot().LanguageIndex, 1);
    TNastav2 again;
    EXPECT_TRUE(Child<QToolButton>(&again, "SpeedButton5")->isChecked());
}

TEST_F(SettingsDialogFiles, NewsAndPrintSaving)
{
    // Each row gives the NewsOption stored before the dialog opens, whether to click the box, and
    // the BASE line expected afterwards. The box shows checked when the stored character is above
    // '0'. For example, '3' shows checked, and a click writes BASE=0. An untouched '7' is written
    // back as 7 rather than 3.
    const struct {
        const char* name;
        char stored;
        bool click;
        const char* line;
    } news[] = {
        {"switched off", '3', true, "BASE=0"},
        {"switched on", '0', true, "BASE=3"},
        {"a stored 7 kept", '7', false, "BASE=7"},
    };
    for (const auto& n : news) {
        SCOPED_TRACE(n.name);
        // Writes the baseline file back, so each row starts from the first-start file and not from
        // the last row's save.
        Restart();
        // Stored also saves the file, so the dialog reads a value that is already on disk.
        Stored([&](ConfigValues& v) { v.NewsOption = n.stored; });
        Confirm<TNastav2>([&](TNastav2& d) {
            EXPECT_EQ(Child<QCheckBox>(&d, "CheckBox2")->isChecked(), n.stored > '0');
            if (n.click)
                Click(Child<QCheckBox>(&d, "CheckBox2"));
        });
        // Section stops at the next "[" header, so a BASE line from another section cannot match.
        EXPECT_TRUE(HasLine(Section(File(), "[QEV news]"), n.line)) << File();
        Reload();
        TNastav2 again;
        // After a new start the box is checked for every line except BASE=0.
        EXPECT_EQ(Child<QCheckBox>(&again, "CheckBox2")->isChecked(), n.line != std::string("BASE=0"));
    }

    Restart();
    // The baseline carries PRINTER=P. Clicking CheckBox1 and confirming removes the line. Yet
    // after Reload, PrintSavingOption is true, so a missing key reads as saving switched on.
    EXPECT_TRUE(HasLine(Section(File(), "[QEVW win]"), "PRINTER=P"));
    Confirm<TNastav2>([](TNastav2& d) { Click(Child<QCheckBox>(&d, "CheckBox1")); });
    EXPECT_FALSE(HasLine(Section(File(), "[QEVW win]"), "PRINTER=P")) << "saving paper writes no key";
    Reload();
    EXPECT_TRUE(Config().Snapshot().PrintSavingOption);
    TNastav2 again;
    EXPECT_TRUE(Child<QCheckBox>(&again, "CheckBox1")->isChecked());
}

TEST_F(SettingsDialogFiles, ANotesFileIsHeldUntilOkAndCutToEightLetters)
{
    // The fake chooser's next answer: a name longer than eight letters, in mixed case, inside the
    // notes folder.
    filesChosen = {notesFolder_ + "poznamkyLekare.not"};
    // The open lists show the new file's marks at once.
    int refreshed = 0;
    // The entry points in force are kept in saved and put back only after the dialog is destroyed,
    // because its OK calls refreshListMarks.
    MainEntryPoints entries = SetMainEntryPoints({});
    const MainEntryPoints saved = entries;
    entries.refreshListMarks = [&] { ++refreshed; };
    SetMainEntryPoints(std::move(entries));
    {
        TNastav2 d;
        Show(&d);
        // The label shows the notes folder and the current name, without suffix.
        EXPECT_EQ(Child<QLabel>(&d, "Label5")->text().toStdString(), notesFolder_ + "NOTES");
        // One request to the chooser, opening in the notes folder with NOTES.NOT proposed and a
        // filter that takes .not in any case.
        Click(Child<QToolButton>(&d, "SpeedButton1"));
        ASSERT_EQ(fileRequests.size(), 1u);
        EXPECT_EQ(fileRequests[0].folder, notesFolder_);
        EXPECT_EQ(fileRequests[0].proposed, notesFolder_ + "NOTES.NOT");
        EXPECT_EQ(fileRequests[0].defaultSuffix, "NOT");
        EXPECT_EQ(QtFilterOf(fileRequests[0].filter), "Poznámky (*.[nN][oO][tT])");
        // "poznamkyLekare.not" loses its suffix and is upper-cased, then cut to eight letters:
        // POZNAMKY. The settings and the list marks stay untouched until OK.
        EXPECT_EQ(Child<QLabel>(&d, "Label5")->text().toStdString(), notesFolder_ + "POZNAMKY");
        EXPECT_EQ(Config().Snapshot().NotesName, "NOTES") << "not before OK";
        EXPECT_EQ(refreshed, 0);
        Click(Child<QPushButton>(&d, "OKBtn"));
    }
    SetMainEntryPoints(saved);
    // OK refreshed the lists once, and the name survives a new start.
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(HasLine(File(), "NOTES=POZNAMKY"));
    Reload();
    EXPECT_EQ(Config().Snapshot().NotesName, "POZNAMKY");
}

TEST_F(SettingsDialogFiles, ANotesFileOutsideTheNotesFolderIsRefused)
{
    const std::string before = File();
    // The first answer lies in another folder. The empty second answer is a cancel to the fake
    // chooser.
    filesChosen = {root_ + "elsewhere/NOTES2.NOT", ""};
    {
        TNastav2 d;
        Show(&d);
        Click(Child<QToolButton>(&d, "SpeedButton1"));
        // The refusal shows one box naming the required folder, and the held name stays NOTES.
        ASSERT_EQ(boxes.Requests().size(), 1u);
        EXPECT_EQ(boxes.Requests()[0].text.toStdString(),
                  "Zdrojový soubor musí ležet ve složce " + notesFolder_);
        EXPECT_EQ(d.ChosenNotesName(), "NOTES");
        Click(Child<QToolButton>(&d, "SpeedButton1")); // cancelled
        EXPECT_EQ(d.ChosenNotesName(), "NOTES");
        Click(Child<QPushButton>(&d, "OKBtn"));
    }
    // Confirming after a refusal and a cancel leaves the file the same byte for byte.
    EXPECT_EQ(File(), before);
}

TEST_F(SettingsDialogFiles, AMenuEntryThatCannotBeWrittenShowsWhyAndKeepsTheOldOne)
{
    // The user's folders go under the temporary root, so the entries are written there.
    test_support::ScopedUserFolders folders(root_ + "user");
    TNastav2 d;
    ASSERT_TRUE(Child<QToolButton>(&d, "SpeedButton3") != nullptr);
    EXPECT_FALSE(Child<QToolButton>(&d, "SpeedButton3")->isEnabled()) << "nothing to choose";
    // Link 2 writes the desktop entry. It must be readable afterwards and no box may appear.
    d.SpeedLinkClick(2);
    const std::string entry = DesktopFolder() + "/KALVO Win.desktop";
    std::string old;
    ASSERT_EQ(ReadWholeFile(entry, old), 0);
    EXPECT_TRUE(boxes.Requests().empty());

    // The new text is written but fails with EACCES when it is renamed into place.
    test_support::FailingFileSystem fs;
    fs.failAt = test_support::FailingFileSystem::Step::Rename;
    fs.error = EACCES;
    // Gives one box with the path and the error's text. The old entry stays intact, and the
    // desktop folder, hidden files included, holds only that one file, with nothing left over.
    d.SpeedLinkClick(2, fs);
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].text.toStdString(), "Nelze uložit " + entry + " (přístup odepřen)");
    std::string now;
    ReadWholeFile(entry, now);
    EXPECT_EQ(now, old);
    EXPECT_EQ(QDir(QString::fromStdString(DesktopFolder())).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // Link 1 writes the menu entry into a KALVO folder under the applications folder.
    d.SpeedLinkClick(1);
    EXPECT_TRUE(FileExists(ApplicationsFolder() + "/KALVO/KALVO Win.desktop"));
}

// The menu and desktop entries the dialog writes, for the program as it runs
// here and for an installation with its launcher and icon: the desktop's
// validator has nothing to say about them, neither error nor warning.
TEST_F(SettingsDialogFiles, TheEntriesTheProgramWritesPassTheDesktopValidator)
{
    test_support::ScopedUserFolders folders(root_ + "user");
    TNastav2 d;
    // Both links written; no box means neither write failed.
    d.SpeedLinkClick(1);
    d.SpeedLinkClick(2);
    ASSERT_TRUE(boxes.Requests().empty());
    std::vector<std::string> entries = {ApplicationsFolder() + "/KALVO/KALVO Win.desktop",
                                        DesktopFolder() + "/KALVO Win.desktop"};

    // An installation base with a space in its name, a version folder, and a launcher and icon
    // beside it. PlanShortcut for the program in the version folder must target the launcher, not
    // the program.
    const std::string base = root_ + "install base/";
    const std::string program = base + "KALVO_26.1c/qevw";
    QDir().mkpath(QString::fromStdString(base + "KALVO_26.1c"));
    ASSERT_EQ(WriteFileAtomic(base + "qevw.sh", "#!/bin/sh\n"), 0);
    ASSERT_EQ(WriteFileAtomic(base + "qev.ico", "icon"), 0);
    const ShortcutPlan plan = PlanShortcut(program);
    ASSERT_EQ(plan.link.target, base + "qevw.sh");
    ASSERT_FALSE(plan.link.icon.empty());
    const DesktopEntryResult installed = CreateShellLink(root_ + "installed.desktop", plan.link);
    ASSERT_TRUE(installed.ok) << SystemErrorText(installed.error);
    entries.push_back(installed.path);

    // All three entries must exist, and the validator's output for each must be empty. The entry's
    // text is printed on failure.
    for (const std::string& entry : entries) {
        ASSERT_TRUE(FileExists(entry)) << entry;
        std::string text;
        ReadWholeFile(entry, text);
        EXPECT_EQ(test_support::DesktopValidatorComplaints(entry, true), "") << text;
    }
}
