/*
 * A Qt dialog in which the user types search words, one per line, picks the text set to search and
 * optionally a paragraph filter. It then runs a text_search::Engine in the background. The first
 * OK starts the search and expands the dialog. A 100 ms timer polls the engine to show per-word
 * counts, samples, progress and messages. FinishSearch maps the hits to records. A second OK
 * copies entries, words and letter into the caller's TextSearchResult and accepts. Cancel, Escape
 * or closing during a run stops the engine and maps what was merged. A process-wide chooser
 * callback, replaced under a mutex, opens the paragraph filter selection.
 */
#include "lists/dialogs/text_search_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <mutex>

#include "datastore/kamenici.h"
#include "datastore/paragraph_codes.h"
#include "datastore/text_table.h"
#include "datastore/user_files.h"
#include "frame/config/config_file.h"
#include "frame/config/stored_paragraphs.h"
#include "frame/message_box.h"
#include "frame/start/shared_helpers.h"
#include "platform/cp1250.h"
#include "ui_text_set.h"

namespace {

std::mutex& ChooserMutex()
{
    // Function-local statics are initialised once and safely across threads; this mutex guards
    // every read and swap of the chooser.
    static std::mutex m;
    return m;
}

TextSearchChooser& Chooser()
{
    static TextSearchChooser chooser;
    return chooser;
}

constexpr int kTickMs = 100;

} // namespace

// The previous chooser is handed back, so a caller can put it back later.
TextSearchChooser SetTextSearchChooser(TextSearchChooser chooser)
{
    std::lock_guard lock(ChooserMutex());
    std::swap(Chooser(), chooser);
    return chooser;
}

TTextSet::TTextSet(bool goods, TextSearchResult* out, QWidget* parent)
    : TDlgForm(parent), ui_(std::make_unique<Ui::TTextSet>()), goods_(goods), out_(out)
{
    ui_->setupUi(this);
    PrepareDialog();
    ui_->Vysledky->hide();
    ui_->Slova->installEventFilter(this);

    // For goods only the 'r' text set exists, so the target radios are hidden and the first one is
    // fixed on.
    if (goods_) {
        letter_ = 'r';
        ui_->KdeA->hide();
        ui_->KdeL->hide();
        ui_->KdeS->hide();
        ui_->KdeC->setChecked(true);
        ui_->KdeC->setEnabled(false);
    } else {
        const int32_t target = Config().Read([](const ConfigValues& v) { return v.TextTarget; });
        QRadioButton* const radios[] = {ui_->KdeC, ui_->KdeA, ui_->KdeL, ui_->KdeS};
        // A stored target outside 0..3 falls back to 0; for example, 7 gives the first radio and
        // letter 'k'.
        const int t = target >= 0 && target <= 3 ? target : 0;
        radios[t]->setChecked(true);
        // The letters follow the radio order KdeC, KdeA, KdeL, KdeS, the same order StartSearch
        // uses when it writes the target back.
        letter_ = "kELS"[t];
    }
    // The paragraph lists are loaded only when the current letter has none yet.
    if (ParagraphList(letter_).empty())
        LoadParagraphLists();
    // Letter 'L' has no filter, so KdeClick('L') disables the filter button instead of loading a
    // stored selection.
    if (letter_ == 'L')
        KdeClick('L');
    else
        LoadFilter();

    connect(ui_->OKBtn, &QPushButton::clicked, this, &TTextSet::OKBtnClick);
    connect(ui_->CancelBtn, &QPushButton::clicked, this, &TTextSet::CancelBtnClick);
    connect(ui_->HelpBtn, &QPushButton::clicked, this, &TTextSet::HelpBtnClick);
    connect(ui_->FiltrBtn, &QToolButton::clicked, this, &TTextSet::FiltrBtnClick);
    connect(ui_->KdeC, &QRadioButton::clicked, this, [this] { KdeClick(goods_ ? 'r' : 'k'); });
    connect(ui_->KdeA, &QRadioButton::clicked, this, [this] { KdeClick('E'); });
    connect(ui_->KdeL, &QRadioButton::clicked, this, [this] { KdeClick('L'); });
    connect(ui_->KdeS, &QRadioButton::clicked, this, [this] { KdeClick('S'); });
    connect(ui_->Slova, &QPlainTextEdit::textChanged, this, &TTextSet::SlovaChanged);
    connect(&timer_, &QTimer::timeout, this, &TTextSet::Tick);
    ui_->Slova->setFocus();
    adjustSize();
}

TTextSet::~TTextSet()
{
    // Cancelling on destruction tells the workers to stop when the dialog goes away mid-search.
    if (engine_)
        engine_->Cancel();
}

int TTextSet::GetResult(TextSearchResult& out, bool goods)
{
    // The result is cleared first, so a cancelled dialog or one with no words leaves it empty. The
    // return value is the number of entries, or 0 in those cases.
    out = TextSearchResult{};
    TextSearchResult got;
    if (RunDialog<TTextSet>(goods, &got) != QDialog::Accepted || got.words.count == 0)
        return 0;
    out = std::move(got);
    return static_cast<int>(out.entries.size());
}

// ------------------------------------------------------------------ filter

void TTextSet::LoadFilter()
{
    // The last character of the encoded selection tells exclusion ('-') from inclusion. It is cut
    // off here and added back in StartSearch. For example, "abc-" gives exclusion_ true and
    // filter_ "abc".
    const std::string selection =
        EncodeParagraphSet(StoredParagraphSelection(kParagraphFilterMode, letter_), letter_);
    QFont font = ui_->FiltrBtn->font();
    if (!selection.empty()) {
        ui_->FiltrBtn->setChecked(true);
        ui_->FiltrBtn->setToolTip(KamToQString(ParagraphSetText(selection, letter_)));
        font.setBold(true);
        ui_->FiltrBtn->setStyleSheet("color: red");
        exclusion_ = selection.back() == '-';
        filter_ = selection.substr(0, selection.size() - 1);
    } else {
        ui_->FiltrBtn->setChecked(false);
        ui_->FiltrBtn->setToolTip(ProgramDisplayText("Text", "FiltrH"));
        font.setBold(false);
        ui_->FiltrBtn->setStyleSheet(QString());
        exclusion_ = false;
        filter_.clear();
    }
    ui_->FiltrBtn->setFont(font);
}

// LoadFilter at the end rereads the stored selection, so the button's checked state comes from
// what was stored, not from the click itself.
void TTextSet::FiltrBtnClick()
{
    if (ui_->FiltrBtn->isChecked()) {
        // The chooser is copied under the lock and called outside it. The chooser can then call
        // SetTextSearchChooser without locking the non-recursive mutex a second time.
        TextSearchChooser chooser;
        {
            std::lock_guard lock(ChooserMutex());
            chooser = Chooser();
        }
        if (chooser)
            chooser(letter_);
    } else if (!filter_.empty()) {
        // Switched off, kept for the next time.
        SwitchOffParagraphSelection(kParagraphFilterMode, letter_);
    }
    LoadFilter();
}

void TTextSet::KdeClick(char letter)
{
    letter_ = letter;
    // For 'L' the filter button is reset by hand and the filter cleared, because LoadFilter would
    // show a stored selection.
    if (letter == 'L') {
        ui_->FiltrBtn->setText(ProgramDisplayText("Text", "Filtr"));
        ui_->FiltrBtn->setEnabled(false);
        ui_->FiltrBtn->setChecked(false);
        ui_->FiltrBtn->setStyleSheet(QString());
        QFont font = ui_->FiltrBtn->font();
        font.setBold(false);
        ui_->FiltrBtn->setFont(font);
        filter_.clear();
        exclusion_ = false;
        return;
    }
    ui_->FiltrBtn->setEnabled(true);
    LoadFilter();
}

// -------------------------------------------------------------- the words

void TTextSet::SlovaChanged()
{
    // setPlainText below emits textChanged again; editing_ makes that nested call return at once.
    if (editing_)
        return;
    // Only characters the data can hold: typed or pasted, the others go.
    const QString text = ui_->Slova->toPlainText();
    QString kept;
    for (QChar c : text) {
        unsigned char b = 0;
        // Only newlines and characters that map into CP1250 are kept, because the words are later
        // converted with QStringToCp1250.
        if (c == QChar('\n') || UnicodeToCp1250(c.unicode(), b))
            kept.append(c);
    }
    if (kept == text)
        return;
    editing_ = true;
    QTextCursor cursor = ui_->Slova->textCursor();
    // The cursor moves back by the number of removed characters and is clamped to the new text.
    // For example, with the cursor at 10 and 2 characters dropped, it goes to 8.
    const int position = cursor.position() - static_cast<int>(text.size() - kept.size());
    ui_->Slova->setPlainText(kept);
    cursor = ui_->Slova->textCursor();
    cursor.setPosition(std::max(0, std::min(position, static_cast<int>(kept.size()))));
    ui_->Slova->setTextCursor(cursor);
    editing_ = false;
}

// Enter in the word memo: true when it is swallowed.
bool TTextSet::SlovaEnter()
{
    // A trailing empty line comes from a previous Enter; it is set aside so it is neither counted
    // nor removed as a short word.
    QStringList lines = ui_->Slova->toPlainText().split('\n');
    const bool emptyLast = !lines.isEmpty() && lines.back().isEmpty();
    if (emptyLast)
        lines.removeLast();
    bool deleted = false;
    // Lines shorter than two characters are removed. If any were removed, the text is rewritten
    // and this Enter is swallowed.
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (lines[i].size() < 2) {
            lines.removeAt(i);
            deleted = true;
        }
    if (deleted) {
        editing_ = true;
        // A trailing newline is kept when words remain, so the cursor stands on a fresh line.
        ui_->Slova->setPlainText(lines.join('\n') + (lines.isEmpty() ? "" : "\n"));
        ui_->Slova->moveCursor(QTextCursor::End);
        editing_ = false;
        previousKey_ = 0;
        return true;
    }
    // With the word limit reached, or on a second Enter in a row, the focus goes to OK instead of
    // starting a new line.
    if (lines.size() >= text_search::kMaxWords || previousKey_ == Qt::Key_Return) {
        ui_->OKBtn->setFocus();
        previousKey_ = 0;
        return true;
    }
    // A first Enter is let through as a new line and remembered for the double-Enter test.
    previousKey_ = Qt::Key_Return;
    return false;
}

bool TTextSet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui_->Slova && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            return SlovaEnter();
        // Escape does not overwrite previousKey_, but any other key does, so only two consecutive
        // Enters reach OK.
        if (key->key() != Qt::Key_Escape)
            previousKey_ = key->key();
    }
    return TDlgForm::eventFilter(watched, event);
}

// ------------------------------------------------------------- the search

void TTextSet::OKBtnClick()
{
    // After a search, OK returns the results. While the engine still exists it is ignored, because
    // FinishSearch resets it only at the end.
    if (expanded_) {
        if (engine_)
            return;
        if (out_) {
            out_->entries = entries_;
            out_->words = words_;
            out_->letter = letter_;
        }
        accept();
        return;
    }
    StartSearch();
}

void TTextSet::StartSearch()
{
    if (!goods_) {
        // The target is read from the radios at start and saved, so the next dialog opens on the
        // same text set.
        const int target = ui_->KdeA->isChecked()   ? 1
                           : ui_->KdeL->isChecked() ? 2
                           : ui_->KdeS->isChecked() ? 3
                                                    : 0;
        letter_ = "kELS"[target];
        Config().Update([target](ConfigValues& v) { v.TextTarget = target; });
    }
    // The filter applies only when the button is on and a selection is stored.
    filterInUse_ = ui_->FiltrBtn->isChecked() && !filter_.empty();
    words_ = text_search::ParseSearchWords(QStringToCp1250(ui_->Slova->toPlainText()));
    // No usable words rejects the dialog, and GetResult returns 0.
    if (words_.count == 0) {
        reject();
        return;
    }
    const text_search::TextSource& source = *text_search::FindTextSource(letter_);
    if (!text_search::OpenTextIndex(table_, DataDir(), source)) {
        ShowError(LookupText(UiTexts, "Chyby", "NoData"));
        reject();
        return;
    }
    text_search::Options options;
    options.path = DataDir() + std::string(source.file) + ".dat";
    options.letter = letter_;
    options.words = words_;
    // The selection gets its sign back for ParagraphFilter, which expects the form that LoadFilter
    // split.
    if (filterInUse_)
        options.filter = text_search::ParagraphFilter::FromSelection(filter_ + (exclusion_ ? "-" : "+"));
    options.labels = text_search::ParagraphLabels(LookupText(UiTexts, "Prohlizec", "Zkr1"),
                                                  LookupText(UiTexts, "Prohlizec", "Zkr2"));
    options.workers = workers_;
    engine_ = std::make_unique<text_search::Engine>(options);
    // A nonzero start means the engine failed. It is dropped before the error, so the destructor
    // does not cancel it again.
    if (engine_->Start() != 0) {
        engine_.reset();
        ShowError(LookupText(UiTexts, "Chyby", "NoData"));
        reject();
        return;
    }

    expanded_ = true;
    // Where Enter presses nothing while the scan runs: the focus would pass
    // from the hidden OK to Cancel, and a second Enter would drop the search.
    ui_->Ukazky->setFocus();
    ui_->Vstup->setEnabled(false);
    ui_->OKBtn->hide();
    QStringList counts;
    // Each word shows a zero count until the first tick.
    for (int w = 0; w < words_.count; ++w)
        counts << "   0x";
    ui_->Poc->setPlainText(counts.join('\n'));
    // kSampleRows - 1 newlines make kSampleRows empty lines, so the sample box has its full height
    // before samples arrive.
    ui_->Ukazky->setPlainText(QString(text_search::kSampleRows - 1, '\n'));
    ui_->Progres->setValue(0);
    ui_->Vysledky->show();
    adjustSize();
    // This run's messages are shown from the first one.
    messagesShown_ = 0;
    timer_.start(kTickMs);
}

void TTextSet::Tick()
{
    if (!engine_)
        return;
    const text_search::Progress p = engine_->Snapshot();
    ShowProgress(p);
    if (p.finished)
        FinishSearch();
}

void TTextSet::ShowProgress(const text_search::Progress& p)
{
    ui_->Progres->setValue(p.gauge);
    QStringList counts;
    for (int w = 0; w < words_.count; ++w)
        counts << QString::number(p.counts[static_cast<size_t>(w)]).rightJustified(4) + "x";
    ui_->Poc->setPlainText(counts.join('\n'));
    QStringList samples;
    for (const std::string& s : p.samples)
        samples << KamToQString(s);
    ui_->Ukazky->setPlainText(samples.join('\n'));
    // Only messages added since the last tick are shown, and messagesShown_ keeps the place across
    // ticks.
    for (; messagesShown_ < p.messages.size(); ++messagesShown_)
        ShowError(p.messages[messagesShown_]);
}

void TTextSet::FinishSearch()
{
    // The timer stops first so Tick cannot run into this again. Wait lets the workers end before
    // the final snapshot is read.
    timer_.stop();
    engine_->Wait();
    const text_search::Progress p = engine_->Snapshot();
    ShowProgress(p);
    if (p.tooManyHits)
        ShowMessage(LookupText(UiTexts, "Chyby", "TooMany"));
    std::shared_ptr<const SignListState> signs = SignListSnapshot();
    std::function<bool(int32_t)> marked;
    // The predicate is set only while the user's sign list is active; otherwise an empty function
    // goes to MapHitsToRecords.
    if (signs && signs->active)
        marked = [signs](int32_t record) { return SignListHas(*signs, record); };
    const text_search::MapResult mapped = text_search::MapHitsToRecords(
        table_, *text_search::FindTextSource(letter_), engine_->Hits(), engine_->Plain(), marked);
    if (mapped.tooMany)
        ShowMessage(LookupText(UiTexts, "Chyby", "TooMany"));
    entries_ = mapped.entries;
    // Resetting the engine marks the search as done. From then on OK accepts, Cancel rejects and
    // closing proceeds.
    engine_.reset();
    ui_->Progres->setValue(100);
    ui_->OKBtn->show();
    ui_->OKBtn->setFocus();
}

void TTextSet::StopOrClose()
{
    // During a run, Cancel does not close the dialog: it stops the engine and the dialog keeps
    // showing the results so far.
    if (engine_) {
        // The workers stop after their current text; what was merged is mapped.
        engine_->Cancel();
        FinishSearch();
        return;
    }
    reject();
}

void TTextSet::CancelBtnClick()
{
    StopOrClose();
}

void TTextSet::HelpBtnClick()
{
    RequestHelp("HleTex");
}

void TTextSet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Auto-repeat is ignored, so holding Escape cannot stop a search and then close the dialog
        // at once.
        if (!event->isAutoRepeat())
            StopOrClose();
        event->accept();
        return;
    }
    TDlgForm::keyPressEvent(event);
}

void TTextSet::closeEvent(QCloseEvent* event)
{
    // A close request during a run is turned into a stop, and the dialog stays open.
    if (engine_) {
        event->ignore();
        StopOrClose();
        return;
    }
    TDlgForm::closeEvent(event);
}
