/*
 * Turns questions, errors and notices into MessageRequest values that the current message sink
 * shows. It also supplies the Qt sink and the installer that chooses between it and the
 * standard-error sink. Questions are shown at once, and only on the main thread. Errors and
 * notices are queued onto the main thread, so any thread may raise them.
 */
#include "frame/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <utility>

#include "datastore/db_table.h"
#include "datastore/kamenici.h"
#include "datastore/text_table.h"
#include "frame/report_hook.h"

namespace {

// The text goes through KamToQString, and the caption is kProgramCaption read as Latin-1.
MessageRequest Request(MessageIcon icon, MessageButtons buttons, std::string_view kamText)
{
    MessageRequest r;
    r.icon = icon;
    r.buttons = buttons;
    r.caption = QString::fromLatin1(kProgramCaption);
    r.text = KamToQString(kamText);
    return r;
}

// A question blocks until it is answered. Off the main thread it is not shown and answers Cancel.
int Ask(MessageButtons buttons, std::string_view text)
{
    if (!OnMainThread())
        return MessageAnswer::Cancel;
    return CurrentMessageSink().Show(Request(MessageIcon::Question, buttons, text));
}

// The lambda captures the request by value, so it outlives the caller until the main thread shows
// it. The sink's answer is dropped.
void ShowQueued(MessageRequest request)
{
    RunOnMainThread([request] { CurrentMessageSink().Show(request); });
}

} // namespace

int AskOkCancel(std::string_view text)
{
    return Ask(MessageButtons::OkCancel, text);
}

int AskYesNoCancel(std::string_view text)
{
    return Ask(MessageButtons::YesNoCancel, text);
}

int AskYesNo(std::string_view text)
{
    return Ask(MessageButtons::YesNo, text);
}

void ShowError(std::string_view text)
{
    ShowQueued(Request(MessageIcon::Error, MessageButtons::Ok, text));
}

void ShowMessage(std::string_view text)
{
    ShowQueued(Request(MessageIcon::None, MessageButtons::Ok, text));
}

void ShowDbError(const TFileId& id, int32_t position, uint16_t code)
{
    // DbStatus belongs to the calling thread: read it before queueing.
    const int32_t status = DbStatus;
    CountDbFailure(status);
    // A status above 0 is a counted failure and shows as an error. Zero or below shows as a
    // warning.
    ShowQueued(Request(status > 0 ? MessageIcon::Error : MessageIcon::Warning, MessageButtons::Ok,
                       DbErrorLine(id, status, position, code)));
}

int QtMessageBoxSink::Show(const MessageRequest& request)
{
    QMessageBox box;
    box.setWindowTitle(request.caption);
    box.setText(request.text);
    switch (request.icon) {
    case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MessageIcon::None: break;
    }
    switch (request.buttons) {
    case MessageButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MessageButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MessageButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MessageButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    }
    // OK and Cancel read as on the program's own dialogs ("Storno" in Czech);
    // Yes and No come from the toolkit's catalogue of the language.
    for (const auto& [button, key] :
         {std::pair{QMessageBox::Ok, "Ok"}, std::pair{QMessageBox::Cancel, "Zrusit"}}) {
        std::string text;
        // A button this box lacks is skipped, and a missing text entry leaves the toolkit's own
        // label.
        if (QAbstractButton* b = box.button(button);
            b != nullptr && GetTextEntry(UiTexts, "Tlacitka", key, text) != 0)
            b->setText(KamToQString(text));
    }
    // Cancel and any other result, including a box closed without a button, map to
    // MessageAnswer::Cancel.
    switch (box.exec()) {
    case QMessageBox::Ok: return MessageAnswer::Ok;
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    default: return MessageAnswer::Cancel;
    }
}

void InstallMessageBoxes(bool boxes)
{
    // Both sinks are function-local statics, so the pointer given to SetMessageSink stays valid
    // for the run. With boxes false, the standard-error sink is used.
    static QtMessageBoxSink qtSink;
    static StderrMessageSink stderrSink;
    SetMessageSink(boxes ? static_cast<MessageSink*>(&qtSink) : &stderrSink);
    DbErrorHook.store(&ShowDbError);
    SetErrorReportHook([](const std::string& text) { ShowError(text); });
}
