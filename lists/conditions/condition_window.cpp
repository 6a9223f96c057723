/*
 * Runs the compound search's condition window: the criteria menu is built from the model, a chosen
 * criterion leads to a value submenu, a masked edit or a chooser list, and each finished value
 * goes through Add into the model and back out to the grid. A chooser is linked by OpenChooser
 * through Master, chooserCriterion_ and a disabled criteria button, and its chosen record number
 * comes back through ResetData, which reads the record and adds its code. RunSearch hands the
 * model's entries to the engine with a gauge and Escape watch, then opens the result list for the
 * plan's kind and closes the window. While searching_ is set, the menu, a second search and
 * closing are all refused.
 */
#include "lists/conditions/condition_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "datastore/db_status.h"
#include "datastore/db_table.h"
#include "datastore/drug_helpers.h"
#include "datastore/kamenici.h"
#include "datastore/service_hooks.h"
#include "datastore/table_layouts.h"
#include "datastore/text_table.h"
#include "frame/commands/kind_code.h"
#include "frame/commands/product_commands.h"
#include "frame/config/config_file.h"
#include "frame/message_box.h"
#include "frame/windows/dialog_base.h"
#include "lists/codes/atc_list.h"
#include "lists/codes/code_lists.h"
#include "lists/conditions/condition_search.h"
#include "lists/conditions/result_lists.h"
#include "lists/substances/substance_lists.h"
#include "lists/toolkit/column_language.h"
#include "lists/toolkit/escape_watch.h"
#include "lists/toolkit/list_window.h"
#include "platform/event_loops.h"
#include "ui_podminka.h"

// The gauge of the search: 0..74, fore and back colours swapped at each wrap.
class ConditionGauge : public QWidget {
public:
    explicit ConditionGauge(QWidget* parent) : QWidget(parent) { setMinimumSize(120, 16); }
    void Set(int position, bool swapped)
    {
        position_ = position;
        swapped_ = swapped;
        update();
    }

protected:
    // The fill is position/74 of the width, so 37 on a 148-pixel gauge fills 74 pixels. After each
    // wrap the colours swap, and the new bar grows over the old fill as a fresh bar in the other
    // colour.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor fore = palette().color(QPalette::Highlight);
        const QColor back = palette().color(QPalette::Base);
        p.fillRect(rect(), swapped_ ? fore : back);
        // The width is multiplied before the integer division; dividing first would give 0 for
        // every position below 74.
        p.fillRect(QRect(0, 0, width() * position_ / 74, height()), swapped_ ? back : fore);
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    int position_ = 0;
    bool swapped_ = false;
};

namespace {

// A code list as a chooser: Enter (or a click) chooses the row and closes
// the list; every other action is the list's own.
class ChooserCodeList : public CodeList {
public:
    using CodeList::CodeList;
    // Only the two choosing actions are turned into ChooseAndClose; every other action goes to
    // CodeList::React unchanged.
    ListAction React(VybRec& rec, ListAction action) override
    {
        if (action == ListAction::Enter || action == ListAction::RowClicked)
            return ListAction::ChooseAndClose;
        return CodeList::React(rec, action);
    }
};

// The substance list as a chooser: Enter (or a click) chooses the name and
// closes the list; Shift+F3 shows main names only or every name; a typed
// code keeps its trailing "0" rule.
class ChooserSubstanceList : public ComponentList {
public:
    ChooserSubstanceList() : ComponentList('N') {}
    // Unlike ChooserCodeList, actions other than these are returned as they came, without passing
    // through the base class's React.
    ListAction React(VybRec& rec, ListAction action) override
    {
        switch (action) {
        case ListAction::Enter:
        case ListAction::RowClicked: return ListAction::ChooseAndClose;
        // Shift+F3 flips bit 0x10 of the button state and refills the same window.
        case ListAction::ShiftF3: rec.ButtonState ^= 0x10; return ListAction::RefillInPlace;
        case ListAction::PrefixChanged:
            // Only a prefix typed in the 'C' order is rewritten by CodePrefix; the prefix of any
            // other order stays as typed.
            if (rec.Letter == 'C')
                rec.Prefix = CodePrefix(rec.Prefix);
            return action;
        default: return action;
        }
    }
};

// The masks of the typed values: the Qt mask and whether a character of it
// is an input place.
const QString kNationalMask = QStringLiteral("00/>x!000/00; ");
// The escaped E and U are literals, so the display reads "EU/" and the first input place is at
// display position 3, the one CriterionClick selects. The mask has 1+2+4+3 = 10 input places.
const QString kEuMask = QStringLiteral("\\E\\U/0/00/0000/000; ");
const QString kDateMask = QStringLiteral("0000/00/00; ");
const QString kNumberMask = QStringLiteral("000; ");

// The characters of `shown` at the input places of `mask`, a blank where
// nothing was typed.
std::string InputPlaces(const QString& mask, const QString& shown)
{
    // `at` follows the display position: an escaped pair takes one place, a case switch none, a
    // literal such as '/' one place with no output. For the date mask with "2024/01/3 " shown,
    // this gives "2024013 ".
    std::string out;
    const QString body = mask.section(';', 0, 0);
    int at = 0;
    for (int i = 0; i < body.size(); ++i, ++at) {
        const QChar c = body[i];
        if (c == '\\') {
            ++i; // an escaped literal
            continue;
        }
        if (c == '>' || c == '<' || c == '!') {
            --at; // a case switch takes no place
            continue;
        }
        if (QStringLiteral("09xXaAnN").contains(c)) {
            // A display text shorter than the mask gives a blank for each missing place, so the
            // result always has one character per input place.
            const QChar typed = at < shown.size() ? shown[at] : QChar(' ');
            out += QStringToKam(QString(typed));
        }
    }
    return out;
}

// The substance chooser: the name order, the substance lists' rows without
// the doping column, the whole 77-character name.
ListWindowSpec SubstanceChooserSpec()
{
    // The chooser is built on the name window of the substance lists, reusing its row setup, and
    // its count, typing length, edit kind and buttons are set again here for choosing.
    ListWindowSpec w = SubstanceNameWindowSpec(KindOf("CNA"), ProgramText("VybKomp", "nN"), 'N');
    w.count = 35000;
    w.maxTyped = 44;
    w.editKind = 'A';
    w.buttons = "?=";
    w.alwaysNew = true;
    return w;
}

QString ShownText(std::string_view kam)
{
    return KamToQString(kam);
}

void CountUse(uint16_t kind)
{
    StatCount(kind);
}

} // namespace

TPodminka::TPodminka(bool devices, uint16_t kind)
    : QWidget(nullptr), TDataForm(this), ui_(std::make_unique<Ui::Podminka>()), model_(devices)
{
    ui_->setupUi(this);
    Kind = kind;
    setWindowIcon(QIcon(IkonaImage(devices ? "ISQL" : "ILSQL")));
    setAttribute(Qt::WA_DeleteOnClose);
    // Enter drops the criteria menu down: the window itself takes the keys.
    setFocusPolicy(Qt::StrongFocus);
    TranslateCaptions(this);
    ObarviFormular(this);
    Title = QStringToKam(windowTitle());

    toolBar1_ = new QToolBar(this);
    toolButton1_ = new QToolButton(toolBar1_);
    toolButton1_->setText(ShownText(ProgramText("Podminka", "Tlac")));
    toolButton1_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolButton1_->setObjectName("ToolButton1");
    toolBar1_->addWidget(toolButton1_);
    prohledat_ = toolBar1_->addAction(ShownText(model_.Name(devices ? 9 : 13)));
    prohledat_->setObjectName("Prohledat");
    // The search action stays disabled until SyncMenu sees at least one condition in the model.
    prohledat_->setEnabled(false);
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->insertWidget(0, toolBar1_);
    gauge1_ = new ConditionGauge(ui_->Panel1);
    ui_->panelLayout->addWidget(gauge1_);
    // The gauge, edit and label are hidden at start; ShowEdit and RunSearch show them and put the
    // toolbar away in their turn.
    gauge1_->hide();
    ui_->Edit->hide();
    ui_->Label1->hide();
    // The filter sends Return, Enter and Escape in the edit to EditKey, so they never reach
    // keyPressEvent, where Escape would close the whole window.
    ui_->Edit->installEventFilter(this);
    connect(ui_->Edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Upper case by character, the cursor kept.  A masked value has its
        // case in the mask: its text() lacks the blank places, and setting
        // that back would move every later character into them.
        if (mask_ == kEuMask)
            KeepEuProductBlank();
        if (!ui_->Edit->inputMask().isEmpty())
            return;
        const int at = ui_->Edit->cursorPosition();
        ui_->Edit->setText(text.toUpper());
        ui_->Edit->setCursorPosition(at);
    });

    QTableWidget* grid = ui_->zadani;
    grid->setHorizontalHeaderLabels(
        {ShownText(ProgramText("Podminka", "DatPol")), ShownText(ProgramText("Podminka", "PozObs"))});
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    // The row height follows the font: at 9 points it is 9*5/3 + 1 + 8 = 24 pixels.
    grid->verticalHeader()->setDefaultSectionSize(font().pointSize() * 5 / 3 + 1 + 8);
    grid->setColumnWidth(0, fontMetrics().horizontalAdvance(QString(22, '0')));

    connect(toolButton1_, &QToolButton::clicked, this, [this] { DropMenu(); });
    connect(prohledat_, &QAction::triggered, this, [this] { ProhledatClick(); });

    // The four filter settings are copied into the model once, here, so a later configuration
    // change does not reach a window already open.
    model_.filterWord = Config().Read([](const ConfigValues& v) { return v.FilterFlags; });
    model_.optionByte = Config().Read([](const ConfigValues& v) { return v.KeySelectOption; });
    model_.synonymFilter = Config().Read([](const ConfigValues& v) { return v.SynonymFilter; });
    model_.compositionFilter = Config().Read([](const ConfigValues& v) { return v.CompositionFilter; });
    BuildMenu();
    RefreshGrid();
}

TPodminka::~TPodminka()
{
    FormDestroy();
}

QLineEdit* TPodminka::EditBox() const
{
    return ui_->Edit;
}

QTableWidget* TPodminka::Grid() const
{
    return ui_->zadani;
}

void TPodminka::FormActivate()
{
    // Focus goes back to the window only when the edit is hidden, so Enter drops the menu; while a
    // value is being typed, the edit keeps focus.
    TDataForm::FormActivate();
    if (!ui_->Edit->isVisible())
        setFocus(Qt::ActiveWindowFocusReason);
}

QSize TPodminka::DesignSize() const
{
    return QSize(560, 380);
}

// ------------------------------------------------------------------ menu

void TPodminka::BuildMenu()
{
    menu_ = new QMenu(this);
    // `add` is a std::function so the lambda can call itself for submenus. Leaves carry
    // (criterion, valueIndex, menuIndex): a value index of 0 or more means a value item going to
    // CodeItemClick, otherwise a criterion going to CriterionClick.
    std::function<void(QMenu*, const std::vector<ConditionMenuItem>&, bool)> add =
        [&](QMenu* into, const std::vector<ConditionMenuItem>& items, bool top) {
            for (const ConditionMenuItem& item : items) {
                QAction* a = nullptr;
                if (!item.children.empty()) {
                    QMenu* sub = into->addMenu(ShownText(item.caption));
                    add(sub, item.children, false);
                    a = sub->menuAction();
                } else {
                    a = into->addAction(ShownText(item.caption));
                    a->setData(QVariantList{item.criterion, item.valueIndex, item.menuIndex});
                    connect(a, &QAction::triggered, this, [this, item] {
                        if (item.valueIndex >= 0)
                            CodeItemClick(item.criterion, item.valueIndex, item.menuIndex);
                        else
                            CriterionClick(item.criterion);
                    });
                }
                // Only top-level actions are kept, in model order, because SyncMenu pairs them
                // with model_.Menu() by position.
                if (top)
                    topActions_.push_back(a);
            }
        };
    add(menu_, model_.Menu(), true);
    SyncMenu();
}

void TPodminka::SyncMenu()
{
    const auto& items = model_.Menu();
    // The pairing stops at the shorter list, so a model with more top items than actions leaves
    // the extra items unsynced.
    for (size_t i = 0; i < items.size() && i < topActions_.size(); ++i) {
        topActions_[i]->setVisible(items[i].visible);
        topActions_[i]->setEnabled(items[i].enabled);
    }
    prohledat_->setEnabled(model_.Count() > 0);
}

void TPodminka::DropMenu()
{
    // The criteria button is disabled while a chooser is open, so no second criterion can be
    // started during a chooser or a search.
    if (!toolButton1_->isEnabled() || searching_)
        return;
    menu_->popup(toolButton1_->mapToGlobal(QPoint(0, toolButton1_->height())));
}

// ------------------------------------------------------------------ values

void TPodminka::CriterionClick(int criterion)
{
    // Criteria are numbered from 1; 0 or a number past the criteria list is ignored.
    if (criterion < 1 || criterion > static_cast<int>(model_.Criteria().size()))
        return;
    model_.Choose(criterion);
    const CriterionRow& row = model_.Row(criterion);
    if (row.source < 0) {
        OpenChooser(criterion);
        return;
    }
    // Here fieldLen holds a kind code instead of a length: the run items start the search at once.
    if (row.fieldLen == CriterionKind::RunDevices || row.fieldLen == CriterionKind::RunDrugs) {
        ProhledatClick();
        return;
    }
    // A mask is picked only for a field with a position, by its length: the EU or the national
    // registration length. Every other value is typed freely, at most 22 characters.
    QString mask;
    if (row.fieldPos != 0 && row.fieldLen == kEuRegistrationLength)
        mask = kEuMask;
    else if (row.fieldPos != 0 && row.fieldLen == kNationalRegistrationLength)
        mask = kNationalMask;
    ShowEdit(model_.Name(criterion), mask, std::min<int>(row.fieldLen, 22));
    // The first place to type is selected: the number is typed from its
    // first character as it is written (the year last).
    if (mask == kEuMask)
        ui_->Edit->setSelection(3, 1);
    else if (mask == kNationalMask)
        ui_->Edit->setSelection(0, 1);
}

void TPodminka::CodeItemClick(int criterion, int valueIndex, int menuIndex)
{
    model_.Choose(criterion);
    toolButton1_->setEnabled(true);
    const CriterionRow& row = model_.Row(criterion);
    // Insurance and price values need the cvzp table. It is opened only to see whether it can be,
    // and on failure an error is shown and ResetData(-1) unlinks without adding anything.
    if (row.fieldLen == CriterionKind::InsuranceData || row.fieldLen == CriterionKind::PriceType) {
        TDbTable register_;
        // DbStatus is global: it is cleared before the open so an older error is not read as this
        // one's, and cleared after so this one does not leak on.
        DbStatus = 0;
        OpenTable(register_, TFileId("cvzp"), TFileId("cvzpkod"), kCvzpLayout.Length());
        const bool open = DbStatus == 0;
        DbStatus = 0;
        if (!open) {
            ShowError(ProgramText("Chyby", "NoData"));
            ResetData(-1);
            return;
        }
    }
    Add(model_.ValueOfItem(valueIndex, menuIndex));
}

void TPodminka::Add(const std::string& value)
{
    // The model may ask yes, no or cancel through the callback while adding a value.
    const AddOutcome outcome =
        model_.AddCondition(value, [] { return AskYesNoCancel(ProgramText("Podminka", "ANebo")); });
    // Some criteria need a date (8 places) or a number (3 places) after their value. The edit
    // opens for it, and the grid and menu are refreshed only once that part is added.
    if (outcome == AddOutcome::AwaitsDate || outcome == AddOutcome::AwaitsNumber) {
        const std::string letter(1, model_.DateLetter());
        ShowEdit(ProgramText("Inr", letter), outcome == AddOutcome::AwaitsDate ? kDateMask : kNumberMask,
                 outcome == AddOutcome::AwaitsDate ? 8 : 3);
        return;
    }
    RefreshGrid();
    SyncMenu();
}

void TPodminka::ShowEdit(const std::string& label, const QString& mask, int maxLength)
{
    // mask_ is kept so EditValue, KeepEuProductBlank and the textEdited handler can tell how to
    // read the edit.
    mask_ = mask;
    ui_->Edit->setInputMask(mask);
    if (mask.isEmpty()) {
        ui_->Edit->setMaxLength(maxLength);
        ui_->Edit->clear();
    } else {
        ui_->Edit->setText(QString());
    }
    ui_->Label1->setText(ShownText(label));
    ui_->Label1->show();
    ui_->Edit->show();
    ui_->Edit->setFocus();
    ui_->Edit->setCursorPosition(0);
    // The toolbar is hidden while typing, so the menu cannot be dropped over an unfinished value.
    toolBar1_->hide();
}

void TPodminka::HideEdit()
{
    ui_->Edit->hide();
    ui_->Label1->hide();
    toolBar1_->show();
    // Focus returns to the window so the next Enter drops the menu again.
    setFocus();
}

void TPodminka::KeepEuProductBlank()
{
    // An old three-digit product number stands behind a blank, as the EU
    // registration list puts it in: the first digit typed of such a number
    // moves one place on, when no digit falls off the end for it.
    const std::string places = InputPlaces(mask_, ui_->Edit->displayText());
    // Only a fully entered EU number with a blank last place is moved; the blank is what
    // WithEuProductBlank fills by shifting.
    if (places.size() != kEuRegistrationLength || places.back() != ' ')
        return;
    const std::string moved = WithEuProductBlank(places.substr(0, places.size() - 1));
    // The text is replaced only when the shift keeps the same number of places. The cursor then
    // moves one on, past the blank put in front of the digit.
    if (moved.size() != places.size())
        return;
    const int at = ui_->Edit->cursorPosition();
    ui_->Edit->setText(QString::fromLatin1(moved.data(), static_cast<qsizetype>(moved.size())));
    ui_->Edit->setCursorPosition(at + 1);
}

std::string TPodminka::EditValue() const
{
    // A free edit is read from text(); a masked one is read from displayText() through
    // InputPlaces, so untyped places stay as blanks.
    if (mask_.isEmpty())
        return QStringToKam(ui_->Edit->text());
    return InputPlaces(mask_, ui_->Edit->displayText());
}

void TPodminka::EditKey(int key)
{
    const std::string value = EditValue();
    const bool empty = value.find_first_not_of(' ') == std::string::npos;
    // Escape or an all-blank value only closes the edit and adds nothing.
    if (key == Qt::Key_Escape || empty) {
        HideEdit();
        return;
    }
    const int before = model_.Count();
    // The mask is read before Add, since Add may call ShowEdit and change mask_.
    const bool date = mask_ == kDateMask;
    Add(value);
    // An incomplete date is refused: the edit stays for the missing digits.
    if (date && model_.Count() == before) {
        QApplication::beep();
        return;
    }
    HideEdit();
}

void TPodminka::RefreshGrid()
{
    QTableWidget* grid = ui_->zadani;
    // clearContents empties the cells but keeps the rows the grid already has.
    grid->clearContents();
    const auto rows = model_.Grid();
    for (size_t r = 0; r < rows.size(); ++r) {
        grid->setItem(static_cast<int>(r), 0, new QTableWidgetItem(ShownText(rows[r].name)));
        grid->setItem(static_cast<int>(r), 1, new QTableWidgetItem(ShownText(rows[r].values)));
    }
}

// ------------------------------------------------------------------ choosers

void TPodminka::OpenChooser(int criterion)
{
    // `self` is filled only after OpenListWindow returns, so the ATC list's Enter callback can
    // reach its own window. The QPointer turns null if that window is deleted, and the callback
    // then does nothing.
    const ChooserKind kind = ChooserOf(model_.Row(criterion));
    TVyb* list = nullptr;
    auto self = std::make_shared<QPointer<TVyb>>();
    switch (kind) {
    case ChooserKind::Substance:
        list = OpenListWindow(SubstanceChooserSpec(), std::make_shared<ChooserSubstanceList>());
        break;
    case ChooserKind::Atc: {
        AtcListWindowSpec spec;
        spec.code = KindOf("VAC");
        spec.rowLayout = "ATC=08ActNaz.";
        spec.columnNames = "ATC,Act,Naz";
        spec.columnOrder = "2/90,0,1,2";
        spec.buttons = ">?E<=";
        ListWindowSpec w = AtcListSpecOf(spec);
        w.alwaysNew = true;
        w.options = 0x80;
        // Enter on a group chooses it and closes the list.
        list = OpenListWindow(w, std::make_shared<AtcList>([self] {
                                  if (*self)
                                      (*self)->SendAction(ActionCode::ChooseAndClose);
                              }));
        break;
    }
    case ChooserKind::Holder:
    case ChooserKind::IndicationGroup: {
        const CodeListSpec& spec = kind == ChooserKind::Holder ? kHolderList : kIndicationGroupList;
        ListWindowSpec w = CodeListWindowSpec(spec, KindOf(kind == ChooserKind::Holder ? "VHC" : "VIC"));
        w.alwaysNew = true;
        if (kind == ChooserKind::IndicationGroup)
            w.buttonState = model_.filterWord & 0xFF;
        list = OpenListWindow(w, std::make_shared<ChooserCodeList>(spec));
        break;
    }
    case ChooserKind::DeviceType:
    case ChooserKind::Maker:
    case ChooserKind::Country: {
        const bool type = kind == ChooserKind::DeviceType;
        const CodeListSpec& spec = type                         ? kDeviceTypeList
                                   : kind == ChooserKind::Maker ? kDeviceMakerList
                                                                : kDeviceCountryList;
        const char* code = type ? "UTC" : kind == ChooserKind::Maker ? "UFC" : "UCC";
        ListWindowSpec w = CodeListWindowSpec(spec, KindOf(code));
        w.alwaysNew = true;
        list = OpenListWindow(w, std::make_shared<ChooserCodeList>(spec));
        break;
    }
    default: break;
    }
    // A failed open, or a kind with no chooser, unlinks through ResetData(-1) and re-enables the
    // button.
    if (list == nullptr) {
        ResetData(-1);
        return;
    }
    *self = list;
    chooser_ = list;
    chooserCriterion_ = criterion;
    toolButton1_->setEnabled(false);
    // Linking the list as Master with Dependent set sends its chosen record number back through
    // ResetData.
    Master = list;
    Dependent = true;
    LinkKinds[0] = list->LinkKinds[1];
}

void TPodminka::ResetData(int32_t value)
{
    toolButton1_->setEnabled(true);
    // Back in front of the result lists a former search left open.
    if (SubWindow() != nullptr)
        BringToFront();
    Dependent = false;
    Master = nullptr;
    chooser_ = nullptr;
    // -1, 0, or a call with no chooser pending only unlinks; only a positive record number for a
    // pending criterion adds a value.
    if (value < 1 || chooserCriterion_ == 0)
        return;
    model_.Choose(chooserCriterion_);
    const ChooserKind kind = ChooserOf(model_.Row(chooserCriterion_));
    // The pending criterion is cleared before the read, so a second call for the same choice adds
    // nothing.
    chooserCriterion_ = 0;
    // ATC and indication group codes come from the English tables when EnglishTables() is set;
    // every other kind uses a single table.
    const bool en = EnglishTables();
    const char* table = nullptr;
    const char* index = nullptr;
    uint16_t length = 0;
    switch (kind) {
    case ChooserKind::Substance:
        table = "kk";
        index = "kknaz";
        length = kKkLayout.Length();
        break;
    case ChooserKind::Atc:
        table = en ? "atca" : "atc";
        index = en ? "atckoda" : "atckod";
        length = kAtcLayout.Length();
        break;
    case ChooserKind::Holder:
        table = "drzv";
        index = "drzvkod";
        length = kDrzvLayout.Length();
        break;
    case ChooserKind::IndicationGroup:
        table = en ? "isva" : "isv";
        index = en ? "isvkoda" : "isvkod";
        length = kIsvLayout.Length();
        break;
    case ChooserKind::DeviceType:
        table = "pzttypv";
        index = "pzttypko";
        length = kPzttypvLayout.Length();
        break;
    case ChooserKind::Maker:
        table = "pztvyrv";
        index = "pztvyrko";
        length = kPztvyrvLayout.Length();
        break;
    case ChooserKind::Country:
        table = "pztzemv";
        index = "pztzemko";
        length = kPztzemvLayout.Length();
        break;
    default: return;
    }
    TDbTable t;
    std::string record;
    DbStatus = 0;
    OpenTable(t, TFileId(table), TFileId(index), length);
    if (DbStatus == 0)
        ReadRecord(t.dat, value, record);
    const bool read = DbStatus == 0;
    DbStatus = 0;
    // An open or read error adds nothing and shows no message; DbStatus is cleared either way.
    if (!read)
        return;
    const std::string code = ChooserValueOfRecord(kind, record);
    if (!code.empty())
        Add(code);
}

// ------------------------------------------------------------------ search

void TPodminka::ProhledatClick()
{
    if (model_.Count() == 0 || searching_)
        return;
    RunSearch();
}

void TPodminka::RunSearch()
{
    // The window is taken as the device one when its criteria count equals that of the device
    // criteria.
    const bool devices = model_.Criteria().size() == DeviceCriteria().size();
    ConditionSearchSettings settings;
    settings.documentLetters = FlagLetters();
    settings.compositionFilter = (model_.compositionFilter & 1) != 0;
    settings.hideSynonyms = (model_.synonymFilter & 0x10) != 0;
    // searching_ is set before any event pass runs, so the gauge callback's processEvents cannot
    // start a second search, drop the menu or close the window.
    searching_ = true;
    toolBar1_->hide();
    gauge1_->Set(0, false);
    gauge1_->show();
    ConditionSearchResult result;
    {
        // Escape, or a close request, cancels; every other input waits, and
        // so does a request handed over, which would close this window.
        EscapeHeldWatch escape(true);
        // The Escape watch and the event loop guard live only inside this block, through the
        // engine's run.
        const OwnEventLoop own;
        ConditionSearchHooks hooks;
        hooks.gauge = [this](int position, bool swapped) {
            gauge1_->Set(position, swapped);
            QCoreApplication::processEvents();
        };
        hooks.cancelRequested = [&escape] { return escape.Pressed(); };
        result = RunConditionSearch(model_.Entries(), devices, settings, hooks);
    }
    searching_ = false;
    gauge1_->hide();
    toolBar1_->show();
    switch (result.status) {
    case ConditionSearchStatus::NoData:
        ShowError(ProgramText("Chyby", "NoData"));
        CloseWindow();
        return;
    // With 5000 hits the error is shown, but the hits found are still listed.
    case ConditionSearchStatus::TooMany: ShowError(ProgramText("Chyby", "TooMany")); break;
    default: break;
    }
    // A cancelled search with no hits also ends here, in "not found", and closes the window.
    if (result.hits.empty()) {
        ShowError(ProgramText("Chyby", "NotFndDrg"));
        CloseWindow();
        return;
    }
    TVyb* list = nullptr;
    switch (result.plan.kind) {
    case QueryKind::Drugs: list = ShowDrugConditionResult(result.hits); break;
    case QueryKind::Substances: list = ShowComponentConditionResult(result.hits); break;
    case QueryKind::Devices: list = ShowDeviceConditionResult(result.hits); break;
    }
    // The sign sets failed to load: the conditions stay for another try.
    if (list == nullptr)
        return;
    CloseWindow();
}

// ------------------------------------------------------------------ keys

void TPodminka::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: DropMenu(); return;
    case Qt::Key_Escape: CloseWindow(); return;
    default: QWidget::keyPressEvent(event);
    }
}

bool TPodminka::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui_->Edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // These keys are consumed, so Escape in the edit closes only the edit, not the window.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            EditKey(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TPodminka::closeEvent(QCloseEvent* event)
{
    // Closing is refused during a search, whose gauge callback still uses this window.
    if (searching_) {
        event->ignore();
        return;
    }
    // An open chooser is closed with the window, so it cannot report back to a deleted window.
    if (chooser_)
        chooser_->CloseWindow();
    QWidget::closeEvent(event);
}

// ------------------------------------------------------------------ openers

namespace {

TPodminka* OpenCondition(bool devices, uint16_t kind)
{
    CountUse(kind);
    // The window deletes itself on close (WA_DeleteOnClose), so the caller never owns it.
    auto* w = new TPodminka(devices, kind);
    w->PlaceAndShow(false);
    w->setFocus(Qt::ActiveWindowFocusReason);
    return w;
}

} // namespace

TPodminka* OpenDrugCondition(uint16_t kind)
{
    return OpenCondition(false, kind);
}

TPodminka* OpenDeviceCondition(uint16_t kind)
{
    return OpenCondition(true, kind);
}
