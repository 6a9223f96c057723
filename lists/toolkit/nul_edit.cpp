/*
 * Turns key presses, input-method commits and pasted text into edits of an invisible one-line
 * prefix field, and into action codes for a list window. keyPressEvent sorts each key. Navigation
 * and function keys become codes passed to OnAKbd. Backspace, Delete and the paste keys go through
 * TypeCharacter as control characters 8 and 22, and other text is typed character by character.
 * TypeCharacter and PasteText apply the digits-only, capitals and CP1250 rules, and they only ever
 * append at the end through AppendText. A file-level pending key, shared by every instance,
 * swallows further action keys until a release or a focus loss clears it.
 */
#include "lists/toolkit/nul_edit.h"

#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QRegularExpression>

#include <algorithm>

#include "datastore/drug_helpers.h"
#include "frame/pages/key_map.h"
#include "frame/pages/page_events.h"
#include "lists/toolkit/vyb_types.h"
#include "platform/cp1250.h"
#include "platform/gui/clipboard.h"

namespace {

// The action code of a consumed key that is still held down, and the edit that set it;
// ClearPendingKey clears both together.
uint16_t g_pendingKey = 0;
const TANulEdit* g_pendingOwner = nullptr;

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

uint16_t ActionCodeOfKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return ActionCode::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return ActionCode::Enter;
    case Qt::Key_Escape: return ActionCode::Escape;
    case Qt::Key_PageUp: return ActionCode::PageUp;
    case Qt::Key_PageDown: return ActionCode::PageDown;
    case Qt::Key_End: return ActionCode::End;
    case Qt::Key_Home: return ActionCode::Home;
    case Qt::Key_Left: return ActionCode::Left;
    case Qt::Key_Up: return ActionCode::Up;
    case Qt::Key_Right: return ActionCode::Right;
    case Qt::Key_Down: return ActionCode::Down;
    case Qt::Key_F11: return ActionCode::F11;
    case Qt::Key_F12: return ActionCode::F12;
    default: break;
    }
    // Qt's F1..F10 values are consecutive, so F3 maps to ActionCode::F1 + 2; F11 and F12 are
    // caught by the switch above.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F10)
        return static_cast<uint16_t>(ActionCode::F1 + (qtKey - Qt::Key_F1));
    return 0;
}

QString NormalisePastedText(QString s, bool onlyNum, bool regCse, int maxLength)
{
    // Everything from the first CR or LF on is dropped, so a multi-line clipboard gives only its
    // first line.
    const qsizetype lineBreak = s.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (lineBreak >= 0)
        s.truncate(lineBreak);
    if (onlyNum) {
        // Positions below are 1-based, as registration numbers are read.
        auto at = [&](int pos) { return pos >= 1 && pos <= s.size() ? s[pos - 1] : QChar(); };
        const QChar slash = QLatin1Char('/');
        // Case a is a number whose second character is a slash or 'U'; case b has slashes at
        // position 3 and at 7 or 8. Both need the registration form and a minimum length, and b is
        // tried only when a fails.
        const bool a = regCse && s.size() > 4 && (at(2) == slash || at(2) == QLatin1Char('U'));
        const bool b = regCse && !a && s.size() > 8 && at(3) == slash && (at(7) == slash || at(8) == slash);
        // Example "13/123/05-C": the slashes are at 3 and 7, so a blank goes in at index 3, giving
        // "13/ 123/05-C". The swaps move "05" to the front ("05/ 123/13-C"), and filtering then
        // leaves "05 12313". With the slash at 8 and nine characters, a '?' pads the text to ten,
        // so index 9 exists for the swap.
        if (b) {
            if (at(7) == slash)
                s.insert(3, QLatin1Char(' '));
            else if (s.size() == 9)
                s += QLatin1Char('?');
            std::swap(s[0], s[8]);
            std::swap(s[1], s[9]);
        }
        QString kept;
        for (QChar c : s)
            if (c == QLatin1Char(' ') || IsDigit(c))
                kept += c;
        s = kept;
        // Only blanks and digits are left: the number's first four
        // characters tell whether its product number is an old one.
        if (a && s.size() > 3 && s[3] != QLatin1Char(' ') && EuProductNumberIsOld(s.left(4).toStdString()))
            s.insert(3, QLatin1Char(' '));
    }
    // std::max keeps a negative maxLength from reaching truncate.
    if (s.size() > maxLength)
        s.truncate(std::max(0, maxLength));
    return s;
}

// ------------------------------------------------------------------ The edit

TANulEdit::TANulEdit(QWidget* parent) : QLineEdit(parent)
{
    // Without a frame and at zero size the edit is invisible. Qt's own limit is 255, the ceiling
    // SetMaxLength clamps to, while maxLength_ is the limit that typing actually checks.
    setFrame(false);
    setGeometry(-1, -1, 0, 0);
    QLineEdit::setMaxLength(255);
    setContextMenuPolicy(Qt::NoContextMenu);
    // Needed for inputMethodEvent to receive the text an input method commits.
    setAttribute(Qt::WA_InputMethodEnabled);
}

uint16_t TANulEdit::PendingKey()
{
    return g_pendingKey;
}

void TANulEdit::ClearPendingKey()
{
    g_pendingKey = 0;
    g_pendingOwner = nullptr;
}

void TANulEdit::SetMaxLength(int n)
{
    // Values outside 0..255 are clamped: -5 becomes 0, which refuses every character, and 300
    // becomes 255.
    maxLength_ = std::clamp(n, 0, 255);
}

void TANulEdit::SetTextKeepCaret(const QString& text)
{
    // With a zero limit the text is left as it was.
    if (maxLength_ <= 0)
        return;
    // setting_ is true only around setText, so a textChanged handler can use Setting() to tell a
    // programmatic set from typing.
    setting_ = true;
    setText(text);
    deselect();
    setCursorPosition(static_cast<int>(this->text().size()));
    setting_ = false;
}

void TANulEdit::AppendText(const QString& added)
{
    if (added.isEmpty())
        return;
    // Always appends at the end and puts the caret after the text, whatever the caret position or
    // selection was.
    setText(text() + added);
    setCursorPosition(static_cast<int>(text().size()));
}

bool TANulEdit::TypeCharacter(QChar ch)
{
    if (maxLength_ <= 0)
        return false;
    const bool backspace = ch == QChar(8);
    // The digits-only filter stops once a registration-number edit holds more than six characters,
    // so later letters get through. Characters 8 and 22 always pass.
    if (OnlyNum && !(RegCSE && text().size() > 6)) {
        const bool passes = backspace || ch == QChar(22) || ch == QLatin1Char(' ') || IsDigit(ch);
        if (!passes)
            return false;
    }
    if (backspace) {
        // Backspace always works at the end, wherever the caret was.
        if (!text().isEmpty()) {
            QString t = text();
            t.chop(1);
            setText(t);
            setCursorPosition(static_cast<int>(t.size()));
        }
        return true;
    }
    if (ch == QChar(22)) {
        PasteText(ClipboardText());
        return true;
    }
    // Other control characters are refused, as are characters with no CP1250 byte; the byte itself
    // is not used.
    if (ch.unicode() < 32)
        return false;
    if (UpperCase)
        ch = ch.toUpper();
    unsigned char byte = 0;
    if (!UnicodeToCp1250(ch.unicode(), byte))
        return false;
    // The length check comes after the filters, so both a refused character and a full edit return
    // false.
    if (text().size() >= maxLength_)
        return false;
    AppendText(QString(ch));
    return true;
}

void TANulEdit::PasteText(const QString& pasted)
{
    if (maxLength_ <= 0)
        return;
    // The pasted text is normalised first, then filtered like typing. Characters are collected and
    // appended in one step, stopping at the first one that would pass maxLength_.
    const QString normal = NormalisePastedText(pasted, OnlyNum, RegCSE, maxLength_);
    QString added;
    for (QChar ch : normal) {
        if (UpperCase)
            ch = ch.toUpper();
        unsigned char byte = 0;
        if (ch.unicode() < 32 || !UnicodeToCp1250(ch.unicode(), byte))
            continue;
        if (text().size() + added.size() >= maxLength_)
            break;
        added += ch;
    }
    AppendText(added);
}

bool TANulEdit::UsesKey(const QKeyEvent& e)
{
    // Tested before the modifier check because the paste sequence carries Ctrl or Shift.
    if (e.matches(QKeySequence::Paste))
        return true; // a pasted registration number
    if (e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (ActionCodeOfKey(e.key()) != 0 || e.key() == Qt::Key_Backspace || e.key() == Qt::Key_Delete)
        return true;
    const QString typed = e.text();
    // Plain text counts only when its first character is printable; control codes do not.
    return !typed.isEmpty() && typed.at(0).unicode() >= 32;
}

bool TANulEdit::event(QEvent* e)
{
    // The line edit would take the menu's Ctrl shortcuts (Ctrl+E, Ctrl+K ...)
    // for its own editing keys, which this edit does not have: only the keys
    // it acts on are kept from the shortcuts.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* ke = static_cast<QKeyEvent*>(e);
        // Accepting the override keeps the key from the shortcut system so it reaches
        // keyPressEvent, and rejecting it lets the menu shortcuts fire. Returning true keeps
        // QLineEdit from claiming its own editing shortcuts.
        ke->setAccepted(UsesKey(*ke));
        return true;
    }
    // Tab and Backtab would move the focus before keyPressEvent sees them.
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) {
            // Handled here because QWidget::event would move the focus on Tab before keyPressEvent
            // runs.
            keyPressEvent(ke);
            return true;
        }
    }
    return QLineEdit::event(e);
}

void TANulEdit::keyPressEvent(QKeyEvent* e)
{
    const uint16_t action = ActionCodeOfKey(e->key());
    if (action != 0) {
        // Backtab always carries the shift flag, whether or not Shift is reported in the
        // modifiers.
        uint8_t shift = ShiftFlagsOf(e->modifiers());
        if (e->key() == Qt::Key_Backtab)
            shift |= PageShift::ShiftKey;
        // While a consumed key is pending, every action key, its own auto-repeats included, is
        // accepted without reaching the handler. If the handler sets code to 0, the key stays
        // pending until its release. Any other value clears it at once, so the next repeat is
        // handled again.
        if (g_pendingKey == 0) {
            g_pendingKey = action;
            g_pendingOwner = this;
            uint16_t code = action;
            if (OnAKbd)
                OnAKbd(this, code, shift);
            if (code != 0)
                ClearPendingKey();
        }
        // Keys handed back change neither the text nor the caret.
        e->accept();
        return;
    }
    const Qt::KeyboardModifiers mods = e->modifiers();
    if (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) {
        // Delete acts like Backspace: both remove the last character.
        TypeCharacter(QChar(8));
        e->accept();
        return;
    }
    if (e->matches(QKeySequence::Paste)) {
        TypeCharacter(QChar(22));
        e->accept();
        return;
    }
    // Other modified keys are ignored, so they pass on to the parent and the menus.
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        e->ignore();
        return;
    }
    const QString typed = e->text();
    if (typed.isEmpty()) {
        e->ignore();
        return;
    }
    for (QChar ch : typed)
        TypeCharacter(ch);
    e->accept();
}

void TANulEdit::keyReleaseEvent(QKeyEvent* e)
{
    // Auto-repeat sends releases between the repeated presses; clearing on those would let a held
    // consumed key act again.
    if (!e->isAutoRepeat())
        ClearPendingKey();
    e->accept();
}

void TANulEdit::inputMethodEvent(QInputMethodEvent* e)
{
    // Committed text counts as typed; composition in progress shows nowhere.
    for (QChar ch : e->commitString())
        TypeCharacter(ch);
    e->accept();
}

void TANulEdit::focusOutEvent(QFocusEvent* e)
{
    // The release of a key swallowed here would go elsewhere and block the
    // next action key of every list.
    if (g_pendingOwner == this)
        ClearPendingKey();
    QLineEdit::focusOutEvent(e);
}

void TANulEdit::contextMenuEvent(QContextMenuEvent* e)
{
    e->ignore();
}

void TANulEdit::mousePressEvent(QMouseEvent* e)
{
    setFocus(Qt::MouseFocusReason);
    // QLineEdit's own handler is skipped, so a click never moves the caret or starts a selection.
    QWidget::mousePressEvent(e);
}
