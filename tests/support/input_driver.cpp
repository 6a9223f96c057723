// A plugin that the tests load into the real program to play a user's input
// on its windows without a display: it reads commands from the program's
// standard input, one a line, and plays each from the event loop that runs
// (a box's own loop included), as a user's key or click would come.
//
// Loaded as one of Qt's generic plugins: QT_PLUGIN_PATH names the folder
// that holds "generic/" with this plugin, QT_QPA_GENERIC_PLUGINS=qevwinput.
//
//   menu TITLE/ITEM    the item of a menu of the main window's bar (texts
//                      without "&")
//   key SEQUENCE       a key with its modifiers ("Shift+F2", "Ctrl+E",
//                      "Return") to the widget that has the focus
//   click NAME         a click on the visible widget of that object name, in
//                      the open box or dialog, else in the active data window
//   type TEXT          the text typed into the widget that has the focus (a
//                      completion list it opens is closed)
//   active             prints "driver: active TITLE", the title of the data
//                      window that is active (or was last), "-" for none
//
// Each command answers on standard output: "driver: done COMMAND", or
// "driver: failed COMMAND: WHY".  The plugin holds no state of the program
// and links nothing of it: it sees only what the toolkit shows.

#include <QApplication>
#include <QGenericPlugin>
#include <QKeySequence>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

QString Plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

QMainWindow* MainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(w); main != nullptr && main->isVisible())
            return main;
    return nullptr;
}

QMdiSubWindow* ActiveSubWindow()
{
    QMainWindow* main = MainWindow();
    auto* area = main != nullptr ? main->findChild<QMdiArea*>() : nullptr;
    return area != nullptr ? area->currentSubWindow() : nullptr;
}

// Whether `w` is `root` or lies below it, across windows (a popup's parent).
bool Below(const QWidget* w, const QWidget* root)
{
    for (; w != nullptr; w = w->parentWidget())
        if (w == root)
            return true;
    return false;
}

// Where a key goes: an open menu, else the open box or dialog, else the
// active data window, whichever window the display made active (without a
// display nothing is).
QWidget* KeyTarget()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (QWidget* popup = QApplication::activePopupWidget();
        popup != nullptr && (modal == nullptr || Below(popup, modal)))
        return popup;
    QWidget* focus = QApplication::focusWidget();
    if (modal != nullptr) {
        if (focus != nullptr && Below(focus, modal))
            return focus;
        return modal->focusWidget() != nullptr ? modal->focusWidget() : modal;
    }
    if (QMdiSubWindow* sub = ActiveSubWindow(); sub != nullptr && sub->widget() != nullptr) {
        if (focus != nullptr && Below(focus, sub))
            return focus;
        QWidget* inside = sub->widget()->focusWidget();
        return inside != nullptr ? inside : sub->widget();
    }
    if (focus != nullptr)
        return focus;
    if (QWidget* w = QApplication::activeWindow())
        return w;
    return MainWindow();
}

QWidget* VisibleChild(QWidget* root, const QString& name)
{
    if (root == nullptr)
        return nullptr;
    for (QWidget* w : root->findChildren<QWidget*>(name))
        if (w->isVisible() && w->isEnabled())
            return w;
    return nullptr;
}

QString Menu(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    QMainWindow* main = MainWindow();
    if (parts.size() != 2 || main == nullptr)
        return QStringLiteral("no main window or not TITLE/ITEM");
    for (QAction* title : main->menuBar()->actions()) {
        if (Plain(title->text()) != parts[0] || title->menu() == nullptr)
            continue;
        QMenu* menu = title->menu();
        // The program brings its items up to date as a menu opens.
        emit menu->aboutToShow();
        for (QAction* item : menu->actions()) {
            if (Plain(item->text()) != parts[1])
                continue;
            if (!item->isEnabled())
                return QStringLiteral("the item is disabled");
            item->trigger();
            return {};
        }
        return QStringLiteral("no such item");
    }
    return QStringLiteral("no such menu");
}

QString Key(const QString& text)
{
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    QWidget* target = KeyTarget();
    if (sequence.isEmpty() || target == nullptr)
        return QStringLiteral("no key or no widget to take it");
    const QKeyCombination key = sequence[0];
    QTest::keyClick(target, key.key(), key.keyboardModifiers());
    return {};
}

QString Click(const QString& name)
{
    QWidget* w = VisibleChild(QApplication::activeModalWidget(), name);
    if (w == nullptr)
        w = VisibleChild(ActiveSubWindow(), name);
    if (w == nullptr)
        for (QWidget* top : QApplication::topLevelWidgets())
            if ((w = VisibleChild(top, name)) != nullptr)
                break;
    if (w == nullptr) {
        QString seen;
        for (QWidget* top : QApplication::topLevelWidgets())
            for (QWidget* c : top->findChildren<QWidget*>(name))
                seen += QStringLiteral(" (%1%2)").arg(c->isVisible() ? "shown" : "hidden",
                                                      c->isEnabled() ? "" : ", disabled");
        return QStringLiteral("no visible widget of that name") + seen;
    }
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    return {};
}

QString Active()
{
    QMdiSubWindow* sub = ActiveSubWindow();
    const std::string line =
        "driver: active " + (sub != nullptr ? sub->windowTitle().toStdString() : std::string("-")) + "\n";
    std::fputs(line.c_str(), stdout);
    return {};
}

QString Type(const QString& text)
{
    QWidget* target = KeyTarget();
    if (target == nullptr)
        return QStringLiteral("no widget to take it");
    QTest::keyClicks(target, text);
    // The text is whole: a completion list it opened is not wanted.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    return {};
}

class InputDriver : public QObject {
public:
    InputDriver() : stdin_(STDIN_FILENO, QSocketNotifier::Read, this)
    {
        ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        connect(&stdin_, &QSocketNotifier::activated, this, [this] { Read(); });
    }

private:
    void Read()
    {
        char buf[1024];
        ssize_t n;
        while ((n = ::read(STDIN_FILENO, buf, sizeof buf)) > 0)
            buffer_.append(buf, static_cast<size_t>(n));
        if (n == 0)
            stdin_.setEnabled(false); // the test closed its end
        for (size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
            commands_.push_back(QString::fromUtf8(buffer_.data(), static_cast<qsizetype>(end)).trimmed());
            buffer_.erase(0, end + 1);
            // From the event loop, as input comes: a command that opens a box
            // returns only when the box is answered, and the next one answers
            // it from the box's loop.
            QTimer::singleShot(0, this, [this] { RunNext(); });
        }
    }

    void RunNext()
    {
        if (commands_.empty())
            return;
        const QString command = commands_.front();
        commands_.pop_front();
        const qsizetype space = command.indexOf(QLatin1Char(' '));
        const QString verb = command.left(space);
        const QString argument = space < 0 ? QString() : command.mid(space + 1);
        QString failure;
        if (verb == QLatin1String("menu"))
            failure = Menu(argument);
        else if (verb == QLatin1String("key"))
            failure = Key(argument);
        else if (verb == QLatin1String("click"))
            failure = Click(argument);
        else if (verb == QLatin1String("type"))
            failure = Type(argument);
        else if (verb == QLatin1String("active"))
            failure = Active();
        else
            failure = QStringLiteral("unknown command");
        const std::string line = failure.isEmpty() ? "driver: done " + command.toStdString() + "\n"
                                                   : "driver: failed " + command.toStdString() + ": " +
                                                         failure.toStdString() + "\n";
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }

    QSocketNotifier stdin_;
    std::string buffer_;
    std::deque<QString> commands_;
};

} // namespace

class InputDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "input_driver.json")
public:
    QObject* create(const QString&, const QString&) override { return new InputDriver; }
};

#include "input_driver.moc"
