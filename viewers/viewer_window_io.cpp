// The HTML viewer's keys and links, its layout, and its print, copy and
// export.

#include "viewers/viewer_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include "datastore/db_table.h"
#include "datastore/drug_helpers.h"
#include "datastore/kamenici.h"
#include "datastore/paragraph_codes.h"
#include "datastore/service_hooks.h"
#include "datastore/table_layouts.h"
#include "datastore/text_helpers.h"
#include "datastore/text_table.h"
#include "frame/commands/document_kinds.h"
#include "frame/config/config_file.h"
#include "frame/config/stored_paragraphs.h"
#include "frame/message_box.h"
#include "frame/start/command_line.h"
#include "frame/start/shared_helpers.h"
#include "frame/start/web_check.h"
#include "frame/windows/dialog_base.h"
#include "frame/windows/style.h"
#include "lists/dialogs/paragraph_chooser.h"
#include "platform/ascii.h"
#include "platform/coding.h"
#include "platform/cp1250.h"
#include "platform/fs.h"
#include "platform/guarded_value.h"
#include "platform/gui/html_view.h"
#include "platform/gui/print_job.h"
#include "platform/gui/shell.h"
#include "ui_viewer_window.h"
#include "viewers/record_text.h"
#include "viewers/viewer_document.h"
#include "viewers/viewer_hooks.h"
#include "viewers/viewer_page.h"
#include "viewers/viewer_rtf.h"

// --- Links and keys ---------------------------------------------------------------

void TProhlizecN::LinkClicked(const QString& url)
{
    // Anchor links only scroll the page to the named anchor, with the leading '#' removed.
    if (url.startsWith('#')) {
        wb_->ScrollToAnchorName(url.mid(1));
        return;
    }
    // The lowered copy is used only to test the scheme, so the address is passed on with its case
    // unchanged.
    const QString lower = url.toLower();
    if (lower.startsWith("https://") || lower.startsWith("http://") || lower.startsWith("mailto:"))
        OpenAddressReported(url.toStdString());
    // Anything else would replace the page: ignored.
}

// Returns true when the key is taken. Only Shift alone counts as the modifier, so Shift+Ctrl+F3 or
// a bare F3 returns false and goes on to the default handling.
bool TProhlizecN::ShortcutKey(int key, Qt::KeyboardModifiers modifiers)
{
    if ((modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != Qt::ShiftModifier)
        return false;
    // lastShortcut_ is updated even on a swallowed press, so a run of bounces each within 260 ms
    // of the one before is swallowed as a whole. For example, presses at 0, 200 and 400 ms run the
    // action once.
    if (key == Qt::Key_F3 || key == Qt::Key_F10) {
        // A second press within about a quarter second is a bounce.
        const auto now = Now();
        const bool tooSoon = now - lastShortcut_ < std::chrono::milliseconds(260);
        lastShortcut_ = now;
        if (tooSoon)
            return true;
    }
    // Each handled key returns true even when its button is hidden or disabled, so the key is used
    // up without an action.
    switch (key) {
    case Qt::Key_F2:
        if (ui_->FnPresc->isVisible() && ui_->FnPresc->isEnabled())
            FnPrescClick();
        return true;
    case Qt::Key_F3:
        if (ui_->FnContnt->isEnabled() && ui_->FnContnt->isVisible())
            FnContntClick();
        return true;
    case Qt::Key_F4:
        if (ui_->FnParagr->isEnabled() && ui_->FnParagr->isVisible())
            FnParagrClick();
        return true;
    case Qt::Key_F9:
        if (ui_->FnSearch->isEnabled() && ui_->FnSearch->isVisible())
            FnSearchClick();
        return true;
    case Qt::Key_F10:
        // F10 checks only that the button is enabled, not that it is visible. It flips the checked
        // state first and then runs the click handler.
        if (ui_->FnSlave->isEnabled()) {
            ui_->FnSlave->toggle();
            FnSlaveClick();
        }
        return true;
    default: return false;
    }
}

// Only key presses and shortcut overrides are handled here; other events go to the base filter.
bool TProhlizecN::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override for Copy stops the application shortcut and sends the key on as a
        // KeyPress, which then reaches Schrankuj below. In the search edit, Copy keeps its normal
        // behaviour.
        if (key->matches(QKeySequence::Copy) && watched != SearchEdit_) {
            event->accept();
            return false;
        }
        return QWidget::eventFilter(watched, event);
    }
    // In the search edit only Esc is handled, and it hides the panel instead of closing the
    // window. Every other key returns false so that typing reaches the edit.
    if (watched == SearchEdit_) {
        if (key->key() == Qt::Key_Escape) {
            SearchPanel_->hide();
            wb_->setFocus();
            return true;
        }
        return false;
    }
    if (watched == Content_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        ContentChosen(Content_->currentRow());
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        // A fresh press closes at once; the repeats of a held Esc do not, so
        // that the Esc that closed a window above this one stops there.
        if (!key->isAutoRepeat() || watched == Content_)
            QTimer::singleShot(0, this, [this] { CloseWindow(); });
        return true;
    }
    if (key->matches(QKeySequence::Copy)) {
        Schrankuj();
        return true;
    }
    // The key is posted as a press and a release, so the main window gets it later, after this
    // handler returns. The key is used up even when there is no main form.
    if (key->key() == Qt::Key_F5 && key->modifiers() == Qt::NoModifier) {
        // The browser's refresh goes to the main window instead.
        if (TDataForm* main = MainDataForm()) {
            QApplication::postEvent(main->Widget(),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier));
            QApplication::postEvent(main->Widget(),
                                    new QKeyEvent(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier));
        }
        return true;
    }
    if (ShortcutKey(key->key(), key->modifiers()))
        return true;
    return QWidget::eventFilter(watched, event);
}

// The base activation runs first; then the browser gets input back and takes focus.
void TProhlizecN::FormActivate()
{
    TDataForm::FormActivate();
    wb_->SetInputEnabled(true);
    wb_->setFocus();
}

// --- Layout ---------------------------------------------------------------------

void TProhlizecN::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TProhlizecN::closeEvent(QCloseEvent* event)
{
    event->accept();
}

// Gives a size for 80 columns and 30 lines of the configured text font, plus frame and margins on
// both sides, a scroll bar, the tab strip and the button bar. With a 7-pixel average character,
// the page is 560 pixels plus the scroll bar width.
QSize TProhlizecN::DesignSize() const
{
    constexpr int kColumns = 80;
    constexpr int kLines = 30;
    const ConfigFont font = Config().Read([](const ConfigValues& v) { return v.TextFont; });
    const QFontMetrics text(FontOfSetting(font));
    const int around = 2 * (wb_->frameWidth() + static_cast<int>(wb_->document()->documentMargin()));
    const int page = kColumns * text.averageCharWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The tabs and the button bar as FormResize lays them out.
    const int textHeight = fontMetrics().height();
    // Uses the same formula as FormResize, so the two must change together. For example, a
    // 10-pixel font gives 17 + 2 = 19, and a 15-pixel font gives 20 + 2 = 22.
    const int bar = (textHeight < 12 ? 17 : textHeight + 5) + 2;
    const int tabs = TabControl_->fontMetrics().height() + 10; // with or without tabs yet
    return QSize(page + around, kLines * text.lineSpacing() + around + tabs + bar);
}

// Stacks the widgets from the bottom up: the button bar at the bottom, the tabs above it, and the
// pages in the rest. Buttons are placed from the right edge in list order.
void TProhlizecN::FormResize()
{
    const int w = width();
    const int h = height();
    int textHeight = fontMetrics().height();
    int bh = textHeight < 12 ? 17 : textHeight + 5;
    const int bar = bh + 2;
    const DocumentKindRow& kind = DocumentKindOf(DocumentKind);
    const int count = kind.barButtons;
    int bw = 5 * bh;
    // Buttons are 5 × bh wide unless the kind's button count does not fit. For example, bh 17
    // gives 85; with 7 buttons and w 500, 595 > 500, so bw becomes 71. The count > 0 test avoids
    // division by zero.
    if (bw * count > w && count > 0)
        bw = w / count;
    vata_->setGeometry(0, h - bar, w, bar);
    const int tabHeight = TabControl_->isHidden() ? 0 : TabControl_->sizeHint().height();
    TabControl_->setGeometry(0, h - bar - tabHeight, w, tabHeight);
    Pages_->setGeometry(0, 0, w, h - bar - tabHeight);
    // This step only hides buttons; nothing here shows them again.
    if (DocumentKind != 0) {
        if (!kind.Has(kFilterButton))
            ui_->FnParagr->hide();
        if (!kind.Has(kContentsButton))
            ui_->FnContnt->hide();
        if (!kind.Has(kPrescriptionButton))
            ui_->FnPresc->hide();
    }
    int x = w;
    for (QToolButton* b : {ui_->FnSlave, ui_->FnSearch, ui_->FnParagr, ui_->FnContnt, ui_->FnPresc,
                           ui_->FnWCon, ui_->FnWPri}) {
        if (b->isHidden())
            continue;
        x -= bw;
        b->setGeometry(x, 1, bw, bh);
    }
    // The edit strip sits near the bottom of the pages area. Its top is clamped at 0, and its
    // width is at least 40.
    zmena_->setGeometry(14, std::max(0, Pages_->height() - 40), std::max(40, w - 28), 28);
    ui_->zOK->move(zmena_->width() - ui_->zOK->width() - 2, 2);
    zCapt_->resize(zmena_->width() - ui_->zOK->width() - 10, 20);
    ui_->neni1->move(w / 2 - 36, std::max(0, Pages_->height() / 2 - 50));
    ui_->neni2->move(w / 2 + 4, std::max(0, Pages_->height() / 2 - 50));
    neni_->setGeometry(10, Pages_->height() / 2, std::max(10, w - 20), 60);
}

// --- Output ---------------------------------------------------------------------

void TProhlizecN::CountUsage()
{
    StatCount(Kind);
}

// Composed kinds are never empty. Other kinds are empty only when the base form is empty and
// offset_ is negative.
bool TProhlizecN::IsEmpty()
{
    if (DocumentKindOf(DocumentKind).Composed())
        return false;
    return TDataForm::IsEmpty() && offset_ < 0;
}

void TProhlizecN::Tisk()
{
    StatCount(StatCodeOfText("oCP"));
    CountUsage();
    TDataForm::Tisk();
    PrintJob& job = CurrentPrintJob();
    // Printing starts at the current PrintY and stores the value returned in it. The callback
    // starts a new page when the content runs past the page height.
    PrintY = wb_->Print(job.Surface(), job.PageWidth(), job.PageHeight(), PrintY, [&job] { job.NewPage(); });
}

void TProhlizecN::Schrankuj()
{
    StatCount(StatCodeOfText("oCC"));
    CountUsage();
    CopyToClipboard();
}

void TProhlizecN::CopyToClipboard()
{
    QApplication::clipboard()->setMimeData(wb_->SelectionMimeData(true));
}

void TProhlizecN::Exportuj()
{
    StatCount(StatCodeOfText("oCF"));
    CountUsage();
    TDataForm::Exportuj();
    // Nothing is written unless the export file is open after the base step.
    if (!ExportFile.IsOpen())
        return;
    if (ExportFormat == ExportFormatCode::Text || ExportFormat == ExportFormatCode::Csv) {
        // Non-breaking spaces become spaces, line separators become newlines, and object
        // replacement marks are dropped. The text is then converted to cp1250 and every newline
        // becomes CRLF, with one more CRLF at the end. For example, "a\nb" is written as
        // "a\r\nb\r\n".
        QString text = wb_->PageText();
        text.replace(QChar::Nbsp, QChar(' '));
        text.replace(QChar::LineSeparator, QChar('\n'));
        text.replace(QChar::ObjectReplacementCharacter, QString());
        std::string bytes = QStringToCp1250(text);
        std::string crlf;
        crlf.reserve(bytes.size() + bytes.size() / 20);
        for (char c : bytes) {
            if (c == '\n')
                crlf += "\r\n";
            else
                crlf.push_back(c);
        }
        ExportFile.Write(crlf + "\r\n");
    } else {
        // Every other format is written as the document's RTF.
        ExportFile.Write(DocumentToRtf(*wb_->document(), ""));
    }
}
