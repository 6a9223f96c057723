// The dialog base on the demonstration dialog (forms/demo_dialog.ui):
// colours per control class, fonts, placement over the main window, the run
// call, and screenshots in both languages.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "frame/config/placement_scheme.h"
#include "frame/windows/dialog_base.h"
#include "frame/windows/style.h"
#include "tests/frame/data_form_test_support.h"
#include "ui_demo_dialog.h"

using namespace dftest;

namespace {

// Wraps the generated Ui::DemoDialog on a TDlgForm. PrepareDialog runs after setupUi, once the
// form's controls exist, so the tests below can read captions, colours and fonts straight after
// construction.
class DemoDialogForm : public TDlgForm {
public:
    explicit DemoDialogForm(QWidget* parent = nullptr) : TDlgForm(parent)
    {
        ui.setupUi(this);
        PrepareDialog();
    }
    Ui::DemoDialog ui;
};

// A colour set far from any default: 0x00BBGGRR words.
const std::array<uint32_t, 7> kColours = {
    0x00D0FFFF, // 0 fields: light yellow
    0x00600000, // 1 text: dark blue
    0x00406040, // 2 main window: dark green
    0x00808080, // 3
    0x000000A0, // 4 button text: dark red
    0x000000FF, // 5
    0x00F0E0C8, // 6 dialogs: light blue-grey
};

// Looks up colour i of kColours through ProgramColour. The tests compare palettes with these
// results, so expectations follow the colour table rather than fixed QColor values.
QColor C(int i)
{
    return ProgramColour(kColours, i);
}

// SetUp installs kColours and an 11-point "DejaVu Serif CE" dialog font. The members below are
// constructed before SetUp runs, so the configuration snapshot is taken before those changes and
// restored after the test.
class DialogDemo : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        Config().Update([](ConfigValues& v) {
            v.ColourTable = kColours;
            v.DialogFont = ConfigFont{"DejaVu Serif CE", 11, 0};
        });
    }
    // Its destructor writes the snapshot back after TearDown, undoing SetUp and any
    // Config().Update a test makes.
    ScopedConfig config;
    // The Czech program table stays in UiTexts for every test of this fixture; Screenshots swaps
    // it inside its loop.
    ScopedUiTexts texts{ProgramTable("ces")};
};

} // namespace

// Captions, tooltips, group titles and tab texts of the form are expected in Czech from the
// program table. A caption with no translation is expected to show a "!!" marker instead.
TEST_F(DialogDemo, CzechTextsFromTheForm)
{
    DemoDialogForm d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Ukázkový dialog"));
    EXPECT_EQ(d.ui.nameLabel->text(), QStringLiteral("Název přípravku:"));
    EXPECT_EQ(d.ui.nameLabel->toolTip(), QStringLiteral("Název, jak jej uvádí databáze"));
    EXPECT_EQ(d.ui.missingLabel->text(), QStringLiteral("!! Ukazka.Chybi"));
    EXPECT_EQ(d.ui.dotFirstLabel->text(), QStringLiteral(".NET tisk"));
    EXPECT_EQ(d.ui.dotBlankLabel->text(), QStringLiteral("Hotovo. Okno lze zavřít"));
    EXPECT_EQ(d.ui.choiceGroup->title(), QStringLiteral("Výběr"));
    EXPECT_EQ(d.ui.tabs->tabText(1), QStringLiteral("Podrobnosti"));
    EXPECT_EQ(d.ui.okButton->text(), QStringLiteral("Použít"));
    // Only captions are translated; an edit field keeps the text it has in the form.
    EXPECT_EQ(d.ui.nameEdit->text(), QStringLiteral("Paramedol 500 mg")) << "edit texts are no captions";
}

// Each control class takes a fixed table index per palette role: 0 for field backgrounds, 1 for
// text, 4 for button text and 6 for dialog backgrounds. Grid header cells count as dialog
// background.
TEST_F(DialogDemo, ColoursByControlClass)
{
    DemoDialogForm d;
    struct Check {
        const char* name;
        QWidget* w;
        QPalette::ColorRole role;
        QColor colour;
    };
    const QColor b = C(6); // a dialog: background colour 6
    const Check checks[] = {
        {"form", &d, QPalette::Window, b},
        {"form text", &d, QPalette::WindowText, C(1)},
        {"label", d.ui.nameLabel, QPalette::Window, b},
        {"label text", d.ui.nameLabel, QPalette::WindowText, C(1)},
        {"check box", d.ui.registeredCheck, QPalette::WindowText, C(1)},
        {"radio button", d.ui.sortRadio, QPalette::Window, b},
        {"group box", d.ui.choiceGroup, QPalette::Window, b},
        {"edit", d.ui.nameEdit, QPalette::Base, C(0)},
        {"edit text", d.ui.nameEdit, QPalette::Text, C(1)},
        {"masked edit", d.ui.maskedEdit, QPalette::Base, C(0)},
        {"memo", d.ui.noteMemo, QPalette::Base, C(0)},
        {"list box", d.ui.nameList, QPalette::Base, C(0)},
        {"combo box", d.ui.formCombo, QPalette::Base, C(0)},
        {"scroll box", d.ui.scrollBox, QPalette::Window, C(0)},
        {"button", d.ui.okButton, QPalette::ButtonText, C(4)},
        {"speed button", d.ui.helpButton, QPalette::ButtonText, C(4)},
        {"panel", d.ui.panel, QPalette::Window, C(6)},
        {"tab set", d.ui.tabSet, QPalette::Button, C(6)},
        {"notebook", d.ui.notebook, QPalette::Window, C(6)},
        {"tabbed notebook", d.ui.tabs, QPalette::WindowText, C(1)},
        {"grid", d.ui.gridTable, QPalette::Base, C(0)},
        {"grid fixed cells", d.ui.gridTable->horizontalHeader(), QPalette::Button, C(6)},
        {"tree view", d.ui.atcTree, QPalette::Base, C(0)},
    };
    // Only the Active colour group is compared; disabled colours are checked in the next test.
    for (const Check& c : checks)
        EXPECT_EQ(c.w->palette().color(QPalette::Active, c.role), c.colour) << c.name;
    // Without autofill a label would not paint its own Window colour, and the dialog background
    // would show through instead.
    EXPECT_TRUE(d.ui.nameLabel->autoFillBackground());

    // Inside a data window the background colour is colour 0, in the main
    // window colour 2.
    TestHost host;
    // Master is set before AttachToMdiArea so the probe is placed in the host's MDI area.
    auto* w = new ProbeWindow(PackKindCode("DNA"), "w");
    w->Master = &host;
    auto* label = new QLabel(QStringLiteral("x"), w);
    w->AttachToMdiArea();
    // The same colouring call gives a data window's controls colour 0 as background.
    ObarviFormular(w);
    EXPECT_EQ(label->palette().color(QPalette::Window), C(0));
    // The main window itself gets colour 2.
    ObarviFormular(&host);
    EXPECT_EQ(host.palette().color(QPalette::Window), C(2));
}

// A disabled control must not look as if it could be edited: its text is
// the scheme's grey, an edit field takes the colour of the form around it.
TEST_F(DialogDemo, DisabledControlsLookDisabled)
{
    DemoDialogForm d;
    struct Check {
        const char* name;
        QWidget* w;
        QPalette::ColorRole role;
        QColor enabled;
        QColor disabled;
    };
    const QColor b = C(6), field = C(0), text = C(1), grey = C(3);
    const Check checks[] = {
        {"edit", d.ui.nameEdit, QPalette::Base, field, b},
        {"edit text", d.ui.nameEdit, QPalette::Text, text, grey},
        {"memo", d.ui.noteMemo, QPalette::Base, field, b},
        {"combo box", d.ui.formCombo, QPalette::Base, field, b},
        {"list box", d.ui.nameList, QPalette::Text, text, grey},
        {"label text", d.ui.nameLabel, QPalette::WindowText, text, grey},
        {"label background", d.ui.nameLabel, QPalette::Window, b, b},
        {"check box", d.ui.registeredCheck, QPalette::WindowText, text, grey},
        {"button", d.ui.okButton, QPalette::ButtonText, C(4), grey},
        {"grid", d.ui.gridTable, QPalette::Base, field, b},
    };
    // Each widget is disabled first and then enabled again. Reading the Current group follows the
    // state the widget is in, so the test also proves that re-enabling brings the normal colours
    // back.
    for (const Check& c : checks) {
        c.w->setEnabled(false);
        EXPECT_EQ(c.w->palette().color(QPalette::Current, c.role), c.disabled) << c.name << " disabled";
        c.w->setEnabled(true);
        EXPECT_EQ(c.w->palette().color(QPalette::Current, c.role), c.enabled) << c.name << " enabled";
    }
}

// The dialog font replaces family, size and style but keeps the bold the form gives single
// controls.
TEST_F(DialogDemo, TheDialogFontKeepsTheFormStyles)
{
    DemoDialogForm d;
    const QFont font = d.ui.nameEdit->font();
    // The configured family "DejaVu Serif CE" is expected without its " CE" suffix.
    EXPECT_EQ(font.family(), QStringLiteral("DejaVu Serif")) << "the CE suffix is dropped";
    EXPECT_EQ(font.pointSize(), 11);
    EXPECT_FALSE(font.bold());
    EXPECT_TRUE(d.ui.choiceGroup->font().bold()) << "bold in the form description";
    EXPECT_EQ(d.ui.choiceGroup->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_TRUE(d.ui.formCombo->font().bold()) << "it had the group's bold font in the form";
    EXPECT_EQ(d.ui.okButton->font().pointSize(), 11);

    // Again with another font: the form styles are still those of the form.
    Config().Update([](ConfigValues& v) { v.DialogFont = ConfigFont{"DejaVu Sans", 8, 2}; });
    // Recolouring after the font change reapplies the font. Style value 2 is expected to give
    // italic without bold, and the form's bold on the group stays.
    d.ObarviFormular();
    EXPECT_EQ(d.ui.nameEdit->font().pointSize(), 8);
    EXPECT_TRUE(d.ui.nameEdit->font().italic());
    EXPECT_FALSE(d.ui.nameEdit->font().bold());
    EXPECT_TRUE(d.ui.choiceGroup->font().bold());
}

// The expected points follow centre-then-clamp. Example, "centred": x = 100 + (800 - 400) / 2 =
// 300 and y = 100 + (600 - 300) / 2 = 250. "Pulled back": x = 1900 becomes 1920 - 400 = 1520, and
// y = 1050 becomes 1080 - 300 = 780.
TEST(DialogPlacement, CentredAndKeptOnTheScreen)
{
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(400, 300);
    const struct {
        const char* name;
        QRect over;
        QSize size;
        QRect screen;
        QPoint at;
    } cases[] = {
        {"centred", QRect(100, 100, 800, 600), size, screen, QPoint(300, 250)},
        {"pulled back from the right and bottom", QRect(1700, 900, 800, 600), size, screen,
         QPoint(1520, 780)},
        {"never negative", QRect(-500, -400, 200, 100), size, screen, QPoint(0, 0)},
        {"larger than the screen: at the top left", QRect(0, 0, 1920, 1080), QSize(2000, 1200), screen,
         QPoint(0, 0)},
        {"halves truncate toward zero", QRect(0, 0, 99, 99), QSize(100, 100), QRect(-1000, -1000, 3000, 3000),
         QPoint(0, 0)},
        {"a second screen", QRect(3000, 100, 400, 300), QSize(300, 200), QRect(1920, 0, 1280, 1024),
         QPoint(2900, 150)},
    };
    // In "halves truncate", (99 - 100) / 2 is 0 in integer division, where a floor would give -1.
    // The screen there starts at -1000, so the clamp does not hide the difference. In "a second
    // screen", x = 3050 is clamped to 1920 + 1280 - 300 = 2900.
    for (const auto& c : cases)
        EXPECT_EQ(DialogPosition(c.over, c.size, c.screen), c.at) << c.name;
}

TEST_F(DialogDemo, PlacedOverTheMainWindowWhenShown)
{
    TestHost host;
    host.setGeometry(40, 30, 600, 450);
    host.show();
    // No parent is passed, yet the parent is expected to be the main data form's window.
    DemoDialogForm d; // owned by the main window by default
    EXPECT_EQ(d.parentWidget(), &host);
    d.show();
    const QRect screen = host.screen()->geometry();
    // The frame's top left is compared, using the host's frame rectangle and the host's own
    // screen.
    EXPECT_EQ(d.frameGeometry().topLeft(),
              DialogPosition(host.frameGeometry(), d.frameGeometry().size(), screen));
    d.hide();

    // Without a shown main window the saved rectangle counts.
    host.hide();
    // With the main window hidden, the saved main rectangle from the configuration is used, on the
    // primary screen.
    Config().Update([](ConfigValues& v) {
        v.mainLeft = 700;
        v.mainTop = 500;
        v.mainWidth = 300;
        v.mainHeight = 200;
    });
    DemoDialogForm e;
    e.show();
    EXPECT_EQ(e.frameGeometry().topLeft(), DialogPosition(QRect(700, 500, 300, 200), e.frameGeometry().size(),
                                                          QGuiApplication::primaryScreen()->geometry()));
}

TEST_F(DialogDemo, TheRunCallShowsModallyAndReturnsTheResult)
{
    bool translatedWhenShown = false;
    // RunDialog blocks in a modal loop, so this zero-delay timer fires inside that loop. It finds
    // the dialog as the active modal widget, records whether the button was already translated,
    // and clicks OK to end the loop.
    QTimer::singleShot(0, [&] {
        auto* d = dynamic_cast<DemoDialogForm*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        translatedWhenShown = d->ui.okButton->text() == QStringLiteral("Použít");
        d->ui.okButton->click();
    });
    // The OK click is expected to end the dialog with QDialog::Accepted.
    EXPECT_EQ(RunDialog<DemoDialogForm>(), QDialog::Accepted);
    EXPECT_TRUE(translatedWhenShown);
}

TEST_F(DialogDemo, Screenshots)
{
    for (const char* language : {"ces", "ang"}) {
        // The table is declared before the dialog, so the dialog is destroyed before the previous
        // texts come back.
        ScopedUiTexts table{ProgramTable(language)};
        DemoDialogForm d;
        // A grid cell and two tabs are filled in so the picture shows populated controls.
        d.ui.gridTable->setItem(0, 0, new QTableWidgetItem(QStringLiteral("N02BE01")));
        d.ui.tabSet->addTab(QStringLiteral("A"));
        d.ui.tabSet->addTab(QStringLiteral("B"));
        d.show();
        // Pending layout and paint events run before the grab, so the window image is complete.
        Settle();
        const QString path = QString::fromStdString(ScreenshotDir()) + QStringLiteral("/dialog_") +
                             QLatin1String(language) + QStringLiteral(".png");
        EXPECT_TRUE(d.grab().save(path));
        // Only the English pass checks a caption, which is expected to read "Apply".
        if (std::string(language) == "ang") {
            EXPECT_EQ(d.ui.okButton->text(), QStringLiteral("Apply"));
        }
    }
}
