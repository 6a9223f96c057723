// The language switch at run time: both tables, the code tables and the main
// window's part each way, screenshots in both languages, and the switch as
// the files dialog makes it, with a missing table that leaves the program
// and its settings in their language.

#include "main_form_test_support.h"

#include <QAbstractButton>
#include <QFile>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/language_hooks.h"
#include "data_form_test_support.h"
#include "datastore/drug_helpers.h"
#include "datastore/language.h"
#include "datastore/service_hooks.h"
#include "frame/commands/dispatcher.h"
#include "frame/commands/kind_code.h"
#include "frame/entry_points.h"
#include "frame/message_box.h"
#include "frame/windows/style.h"
#include "maintenance/files_dialog.h"
#include "maintenance/settings_commands.h"
#include "platform/fs.h"
#include "platform/gui/toolkit_language.h"

using namespace main_test;

namespace {

// Calls back when the watched window is closed.
class CloseSpy : public QObject {
public:
    explicit CloseSpy(std::function<void()> onClose) : onClose_(std::move(onClose)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            onClose_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onClose_;
};

class LanguageTest : public MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        savedLanguage_ = SetLanguageHooks({});
        InstallLanguageHooks();
        WriteText(program + "qevw.ang",
                  CompileTableBytes(
                      "[Uvod]\nVer=25.01\n[Chyby]\nWrongZem=No countries.\nWrongIS=No "
                      "groups.\n[Tlacitka]\nOk=OK\nZrusit=Cancel\n[Test]\nWord=English\nMenu=File\n"));
        WriteText(program + "qevw.ces",
                  CompileTableBytes(std::string(kUiTexts) +
                                    "[Tlacitka]\nOk=OK\nZrusit=Storno\n[Test]\nWord=Česky\nMenu=Soubor\n"));
        MakeData(346, "[Verze]\nCislo=1\nNadpis=KALVO - zkušební data\n[Hlav]\nczk=Kč\n");
        WriteText(data + "kalvo.ang",
                  CompileTableBytes("[Verze]\nCislo=1\nNadpis=KALVO - test data\n[Hlav]\nczk=CZK\n"));
        // The code tables of both languages, from the demo data.
        for (const char* name : {"isv.dat", "isvkod.sez", "isva.dat", "isvkoda.sez", "zemv.dat",
                                 "zemvkod.sez", "zemva.dat", "zemvkoda.sez"})
            ASSERT_TRUE(QFile::copy(QString::fromStdString(std::string(QEVW_DEMO_DATA_DIR) + "/" + name),
                                    QString::fromStdString(data + name)))
                << name;
        MainEntryPoints calls;
        // A menu whose title comes from the UI texts, so that the shots
        // show the language.
        calls.buildMainMenu = [this](QMainWindow* w, DataSetCode) {
            ++menus;
            w->menuBar()->addMenu(QString::fromLatin1(LookupText(UiTexts, "Test", "Menu").c_str()));
        };
        SetMainEntryPoints(std::move(calls));
        Config().Update([](ConfigValues& v) {
            v.LanguageCode = "ces";
            v.LanguageIndex = 0;
            v.configuredLanguage = "ces";
        });
    }
    void TearDown() override
    {
        // The toolkit's own English for the tests that follow.
        UseToolkitLanguage("ang");
        SetLanguageHooks(std::move(savedLanguage_));
        FreeCodeTables();
        MainFormFixture::TearDown();
    }

    void Shot(TMainForm& w, const char* name)
    {
        w.show();
        QCoreApplication::processEvents();
        w.grab().save(QString::fromStdString(std::string(QEVW_BINARY_DIR) + "/" + name));
    }

    int menus = 0;
    LanguageHooks savedLanguage_;
};

TEST_F(LanguageTest, EnglishAndBack)
{
    auto w = MakeStarted();
    const int menusAtStart = menus;
    const QString displayNameAtStart = QGuiApplication::applicationDisplayName();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("KALVO - zkušební data"));
    LoadCodeTables(DataSetCode::Drugs, 0);
    const std::string czechWord = LookupText(UiTexts, "Test", "Word");
    const std::string czechCurrency = CurrencyText();
    ASSERT_EQ(czechWord.substr(1), "esky");
    ASSERT_TRUE(LoadLanguage('E'));
    EXPECT_EQ(LookupText(UiTexts, "Test", "Word"), "English");
    EXPECT_EQ(LookupText(DataTexts, "Verze", "Nadpis"), "KALVO - test data");
    EXPECT_EQ(CurrencyText(), " CZK") << "the code tables were loaded again";
    EXPECT_EQ(Config().Snapshot().LanguageCode, "ang");
    EXPECT_EQ(Config().Snapshot().LanguageIndex, 1);
    EXPECT_EQ(menus, menusAtStart + 1);
    // The new language's title of the data set, as the start shows it; and
    // no application name that the toolkit would add to every title.
    EXPECT_EQ(w->windowTitle(), "KALVO - test data");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), displayNameAtStart);
    ASSERT_EQ(w->menuBar()->actions().size(), 1) << "the old menu was replaced";
    EXPECT_EQ(w->menuBar()->actions()[0]->text(), "File");
    Shot(*w, "language_english.png");

    ASSERT_TRUE(LoadLanguage('C'));
    EXPECT_EQ(LookupText(UiTexts, "Test", "Word"), czechWord);
    EXPECT_EQ(CurrencyText(), czechCurrency) << "Czech again";
    EXPECT_EQ(Config().Snapshot().LanguageCode, "ces");
    EXPECT_EQ(menus, menusAtStart + 2);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("KALVO - zkušební data"));
    ASSERT_EQ(w->menuBar()->actions().size(), 1);
    EXPECT_EQ(w->menuBar()->actions()[0]->text(), "Soubor");
    Shot(*w, "language_czech.png");
}

// The data windows open at a switch are closed before the tables change
// under them: a window keeps the texts it was built with, and a list would
// read the new language's tables by the positions of the old one's.  A
// switch that does not happen (a table missing, the language in force)
// leaves them open.
TEST_F(LanguageTest, TheDataWindowsCloseBeforeTheTablesChange)
{
    auto w = MakeStarted();
    ASSERT_NE(w->MdiArea(), nullptr);
    struct Case {
        const char* what;
        char language;
        bool hideEnglish; // kalvo.ang missing
        bool closes;
    };
    const Case cases[] = {
        {"English, its table missing", 'E', true, false},
        {"the language in force", 'C', false, false},
        {"English", 'E', false, true},
        {"Czech again", 'C', false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool closed = false;
        std::string wordAtClose;
        auto* probe = new dftest::ProbeWindow(KindOf("DNA"));
        QMdiSubWindow* sub = probe->Show();
        ASSERT_NE(sub, nullptr);
        CloseSpy spy([&] {
            closed = true;
            wordAtClose = LookupText(UiTexts, "Test", "Word");
        });
        sub->installEventFilter(&spy);
        dftest::Settle();
        const std::string before = LookupText(UiTexts, "Test", "Word");
        const QString table = QString::fromStdString(data + "kalvo.ang");
        if (c.hideEnglish)
            ASSERT_TRUE(QFile::rename(table, table + ".away"));
        LoadLanguage(c.language);
        if (c.hideEnglish)
            ASSERT_TRUE(QFile::rename(table + ".away", table));
        dftest::Settle();
        EXPECT_EQ(closed, c.closes);
        if (c.closes) {
            EXPECT_EQ(wordAtClose, before) << "closed while the old tables were in force";
            EXPECT_NE(LookupText(UiTexts, "Test", "Word"), before);
        } else {
            sub->removeEventFilter(&spy);
            delete probe;
        }
    }
}

// A window that refuses to close (a note with changes, its question answered
// Cancel) stops the switch before anything changed: the language, its tables,
// the settings, the menu and every window stay; the window opened first is
// not closed either, as the one opened last is asked first.  Once it lets
// go, the switch goes on.
TEST_F(LanguageTest, AWindowThatRefusesToCloseStopsTheSwitch)
{
    auto w = MakeStarted();
    ASSERT_NE(w->MdiArea(), nullptr);
    const int menusAtStart = menus;
    const std::string word = LookupText(UiTexts, "Test", "Word");
    const QString title = w->windowTitle();
    bool firstClosed = false;
    auto* first = new dftest::ProbeWindow(KindOf("DNA"), "list");
    first->onDestroyed = [&firstClosed] { firstClosed = true; };
    ASSERT_NE(first->Show(), nullptr);
    bool keep = true;
    auto* editor = new dftest::ProbeWindow(KindOf("dNO"), "note");
    editor->mayClose = [&keep] { return !keep; };
    ASSERT_NE(editor->Show(), nullptr);
    dftest::Settle();

    EXPECT_FALSE(LoadLanguage('E'));
    dftest::Settle();
    EXPECT_FALSE(firstClosed);
    EXPECT_FALSE(first->Closing());
    EXPECT_FALSE(editor->Closing());
    EXPECT_EQ(OpenDataWindows.Count, 2);
    EXPECT_EQ(LookupText(UiTexts, "Test", "Word"), word);
    EXPECT_EQ(Config().Snapshot().LanguageCode, "ces");
    EXPECT_EQ(Config().Snapshot().configuredLanguage, "ces");
    EXPECT_EQ(menus, menusAtStart) << "the menu was not built again";
    EXPECT_EQ(w->windowTitle(), title);

    keep = false;
    EXPECT_TRUE(LoadLanguage('E'));
    dftest::Settle();
    EXPECT_TRUE(firstClosed);
    EXPECT_EQ(LookupText(UiTexts, "Test", "Word"), "English");
    EXPECT_EQ(Config().Snapshot().LanguageCode, "ang");
}

// A code table of the new language that cannot be read: the switch goes on
// (its texts are read) and shows the table's own message, as the start does.
TEST_F(LanguageTest, ACodeTableThatCannotBeReadShowsItsOwnMessage)
{
    const struct {
        const char* file;
        const char* message;
    } cases[] = {{"zemva.dat", "No countries."}, {"isva.dat", "No groups."}};
    auto w = MakeStarted();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = data + c.file;
        ASSERT_TRUE(QFile::rename(QString::fromStdString(path), QString::fromStdString(path + ".away")));
        const size_t before = BoxTexts().size();
        ASSERT_TRUE(LoadLanguage('E'));
        const std::vector<std::string> boxes = BoxTexts();
        const std::vector<std::string> shown(boxes.begin() + static_cast<std::ptrdiff_t>(before),
                                             boxes.end());
        EXPECT_EQ(std::count(shown.begin(), shown.end(), c.message), 1) << testing::PrintToString(shown);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "No countries.") +
                      std::count(shown.begin(), shown.end(), "No groups."),
                  1)
            << "only the table that failed";
        ASSERT_TRUE(LoadLanguage('C'));
        ASSERT_TRUE(QFile::rename(QString::fromStdString(path + ".away"), QString::fromStdString(path)));
    }
}

// The options in effect are counted at the run's first command, once: a
// switch builds the main menu again, and the next command is no first one.
TEST_F(LanguageTest, TheFirstCommandIsCountedOnceAcrossSwitches)
{
    const CommandHandlers savedHandlers = SetCommandHandlers({});
    RefreshMenusHook savedRefresh = SetRefreshMenusHook({});
    DropDownMenuHook savedDropDown = SetDropDownMenuHook({});
    MainEntryPoints calls;
    AddCommandEntryPoints(calls);
    SetMainEntryPoints(std::move(calls));
    SetCommandHandlers({}); // the commands themselves do not matter here
    std::vector<uint16_t> counted;
    UpdateServices stats;
    stats.statCount = [&counted](uint16_t key) { counted.push_back(key); };
    SetUpdateServices(std::move(stats));
    const auto firstCommands = [&counted] {
        return std::count(counted.begin(), counted.end(), StatCodeOfText("oSI")) +
               std::count(counted.begin(), counted.end(), StatCodeOfText("oSP"));
    };

    auto w = MakeStarted();
    ResetFirstCommand(); // this test's run
    DispatchCommand(w.get(), KindOf("SHC"), 0);
    EXPECT_EQ(firstCommands(), 1);
    for (char language : {'E', 'C'}) {
        ASSERT_TRUE(LoadLanguage(language));
        DispatchCommand(w.get(), KindOf("SHC"), 0);
    }
    EXPECT_EQ(firstCommands(), 1) << "counted again after a switch";

    w.reset();
    SetDropDownMenuHook(std::move(savedDropDown));
    SetRefreshMenusHook(std::move(savedRefresh));
    SetCommandHandlers(savedHandlers);
}

// The buttons of a question box as the program shows it ("&" marks left
// out), and a grab of it in the build folder.
std::string QuestionBoxButtons(const char* shot)
{
    std::string seen = "no box";
    QTimer::singleShot(0, [&seen, shot] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        auto text = [box](QMessageBox::StandardButton b) {
            QAbstractButton* button = box->button(b);
            return button ? button->text().remove(QLatin1Char('&')).toStdString() : std::string("-");
        };
        seen = text(QMessageBox::Yes) + " / " + text(QMessageBox::No) + " / " + text(QMessageBox::Cancel);
        box->grab().save(QString::fromStdString(std::string(QEVW_BINARY_DIR) + "/" + shot));
        box->button(QMessageBox::Cancel)->click();
    });
    QTimer::singleShot(5000, [] {
        if (QWidget* m = QApplication::activeModalWidget())
            m->close();
    });
    MessageRequest question;
    question.icon = MessageIcon::Question;
    question.buttons = MessageButtons::YesNoCancel;
    question.caption = QStringLiteral("KALVO");
    question.text = QStringLiteral("Uložit změny?");
    QtMessageBoxSink().Show(question);
    return seen;
}

// The toolkit's own texts speak the program's language, from the start
// (which loads Qt's catalogue as the program's entry does) and after every
// switch.
TEST_F(LanguageTest, AQuestionBoxSpeaksTheProgramsLanguage)
{
    auto w = MakeStarted();
    UseProgramLanguageInToolkit(Config().Snapshot().LanguageCode);
    EXPECT_EQ(QuestionBoxButtons("language_box_czech.png"), "Ano / Ne / Storno");
    ASSERT_TRUE(LoadLanguage('E'));
    EXPECT_EQ(QuestionBoxButtons("language_box_english.png"), "Yes / No / Cancel");
    ASSERT_TRUE(LoadLanguage('C'));
    EXPECT_EQ(QuestionBoxButtons("language_box_czech_again.png"), "Ano / Ne / Storno");
}

// Data texts without a title of the data set: the program's name, as at
// the start.
TEST_F(LanguageTest, WithoutATitleTheCaptionIsTheProgramsName)
{
    WriteText(data + "kalvo.ang", CompileTableBytes("[Verze]\nCislo=1\n[Hlav]\nczk=CZK\n"));
    auto w = MakeStarted();
    ASSERT_TRUE(LoadLanguage('E'));
    EXPECT_EQ(w->windowTitle(), "KALVO");
    ASSERT_TRUE(LoadLanguage('C'));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("KALVO - zkušební data"));
}

// The switch as the user makes it: Nastavení > Soubory a jazyk..., a
// language pressed, OK; the dispatcher's step after the dialog included.
void ChooseLanguageInTheFilesDialog(TMainForm& w, const char* button)
{
    // The dialog runs modally: act once it shows, and never leave it open.
    QTimer::singleShot(0, [button] {
        auto* d = qobject_cast<TNastav2*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr) << "no files dialog";
        QTest::mouseClick(d->findChild<QToolButton*>(QString::fromLatin1(button)), Qt::LeftButton);
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("OKBtn")), Qt::LeftButton);
    });
    QTimer::singleShot(5000, [] {
        if (QWidget* m = QApplication::activeModalWidget())
            m->close();
    });
    const CommandHandlers saved = SetCommandHandlers({});
    RegisterSettingsCommands();
    DispatchCommand(&w, KindOf("SSL"), 0);
    SetCommandHandlers(saved);
}

bool PressedInANewFilesDialog(const char* button)
{
    TNastav2 d;
    return d.findChild<QToolButton*>(QString::fromLatin1(button))->isChecked();
}

TEST_F(LanguageTest, TheFilesDialogSwitchesOnceAndStoresTheLanguage)
{
    auto w = MakeStarted();
    ASSERT_TRUE(SaveConfig(true));
    const int menusBefore = menus;
    ChooseLanguageInTheFilesDialog(*w, "SpeedButton5");
    EXPECT_EQ(LookupText(UiTexts, "Test", "Word"), "English");
    EXPECT_EQ(menus, menusBefore + 1) << "one switch";
    const ConfigValues v = Config().Snapshot();
    EXPECT_EQ(v.LanguageCode, "ang");
    EXPECT_EQ(v.LanguageIndex, 1);
    EXPECT_EQ(v.configuredLanguage, "ang");
    std::string saved;
    ASSERT_EQ(ReadWholeFile(Config().ConfigPath(), saved), 0) << Config().ConfigPath();
    EXPECT_NE(saved.find("\r\nLANGUAGE=ang\r\n"), std::string::npos);
    EXPECT_TRUE(PressedInANewFilesDialog("SpeedButton5"));
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(LanguageTest, AFailedSwitchFromTheFilesDialogLeavesTheSettingsAsTheyWere)
{
    auto w = MakeStarted();
    ASSERT_TRUE(QFile::remove(QString::fromStdString(data + "kalvo.ang")));
    ASSERT_TRUE(SaveConfig(true));
    std::string before;
    ASSERT_EQ(ReadWholeFile(Config().ConfigPath(), before), 0) << Config().ConfigPath();
    const int menusBefore = menus;
    const std::string czechTitle = LookupText(DataTexts, "Verze", "Nadpis");
    const std::string czechWord = LookupText(UiTexts, "Test", "Word");

    ChooseLanguageInTheFilesDialog(*w, "SpeedButton5");
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.back(),
              "Unable to read \"" + data + "kalvo.ang\":" + std::to_string(int(TextTableResult::OpenFailed)));
    EXPECT_EQ(LookupText(UiTexts, "Test", "Word"), czechWord) << "Czech stays";
    EXPECT_EQ(czechWord.substr(1), "esky");
    EXPECT_EQ(LookupText(DataTexts, "Verze", "Nadpis"), czechTitle);
    EXPECT_EQ(menus, menusBefore) << "the window stays as it was";
    const ConfigValues v = Config().Snapshot();
    EXPECT_EQ(v.LanguageCode, "ces");
    EXPECT_EQ(v.LanguageIndex, 0);
    EXPECT_EQ(v.configuredLanguage, "ces");
    std::string after;
    ASSERT_EQ(ReadWholeFile(Config().ConfigPath(), after), 0);
    EXPECT_EQ(after, before) << "the settings file as it was";
    EXPECT_TRUE(PressedInANewFilesDialog("SpeedButton4")) << "the dialog shows Czech again";
}

} // namespace
