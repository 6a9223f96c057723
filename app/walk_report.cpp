#include "app/walk_report.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cstdio>
#include <string>

#include "frame/commands/kind_code.h"
#include "frame/commands/menus.h"
#include "frame/commands/toolbar.h"
#include "frame/windows/data_form.h"
#include "platform/system.h"

namespace {

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

std::string Geometry(const QRect& r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
           std::to_string(r.y());
}

// A rectangle of a widget's own coordinates on the screen; "-" while the
// widget does not show.
std::string ScreenGeometry(const QWidget* w, const QRect& inside)
{
    if (w == nullptr || !w->isVisible() || !inside.isValid())
        return "-";
    return Geometry(QRect(w->mapToGlobal(inside.topLeft()), inside.size()));
}

std::string Flags(const QAction* a)
{
    std::string f;
    if (a->isVisible())
        f += 'v';
    if (a->isEnabled())
        f += 'e';
    if (a->isCheckable())
        f += 'k';
    if (a->isChecked())
        f += 'c';
    if (a->menu() != nullptr)
        f += 'm';
    if (a->isSeparator())
        f += 's';
    return f.empty() ? "-" : f;
}

// The command code an item carries ("-" for a window or sign-list item and
// for the position tags of the bar's menus).
std::string CodeOf(const QAction* a)
{
    const uint32_t tag = a->data().toUInt();
    if (tag >= 0x10000)
        return "-";
    for (const int shift : {10, 5, 0}) {
        const uint32_t letter = (tag >> shift) & 0x1F;
        if (letter < 1 || letter > 26)
            return "-";
    }
    return KindLetters(static_cast<uint16_t>(tag));
}

std::string NameOf(const QObject* o)
{
    const std::string n = Utf8(o->objectName());
    return n.empty() ? "-" : n;
}

// One line per item of a menu and of its submenus, each under the name of
// the menu that holds it.
void AddMenuItems(const QMenu* menu, std::string& out, int depth)
{
    for (const QAction* a : menu->actions()) {
        const QString key = a->shortcut().toString(QKeySequence::PortableText);
        out += "menu item: " + NameOf(menu) + " " + NameOf(a) + " " + CodeOf(a) + " " + Flags(a) + " " +
               (key.isEmpty() ? std::string("-") : Utf8(key)) + " " + Utf8(a->text()) + "\n";
        if (a->menu() != nullptr && depth < 2)
            AddMenuItems(a->menu(), out, depth + 1);
    }
}

// Line by line: the copies the program starts (help, classifications)
// write to the same output, and a line of theirs may then come between two
// of these, never inside one.
void Print(const std::string& text)
{
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        end = end == std::string::npos ? text.size() : end + 1;
        std::fwrite(text.data() + from, 1, end - from, stdout);
        std::fflush(stdout);
        from = end;
    }
}

// Every registered data window with its kind, rectangle and state, in
// registry order: what an arrangement changed, and whether a window closed.
std::string DataWindowsLine()
{
    std::string line;
    const TDataForm* main = MainDataForm();
    for (uint16_t i = 0; i < OpenDataWindows.Count && i < kMaxDataWindows; ++i) {
        const TDataForm* f = OpenDataWindows.Items[i].get();
        if (f == nullptr || f == main || f->Kind == 0)
            continue;
        const QMdiSubWindow* sub = f->SubWindow();
        line += (line.empty() ? " " : ", ") + KindLetters(f->Kind);
        if (sub != nullptr)
            line += " " + ScreenGeometry(sub, sub->rect()) +
                    (sub->isMaximized()   ? " maximised"
                     : sub->isMinimized() ? " minimised"
                                          : "");
    }
    return "data windows:" + (line.empty() ? std::string(" none") : line) + "\n";
}

std::string OneLine(QString text)
{
    text.replace(QLatin1Char('\n'), QStringLiteral(" / "));
    text.remove(QLatin1Char('\r'));
    return Utf8(text);
}

class WalkReport : public QObject {
public:
    WalkReport()
    {
        qApp->installEventFilter(this);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            if (std::string windows = DataWindowsLine(); windows != lastWindows_) {
                lastWindows_ = std::move(windows);
                Print(lastWindows_);
            }
            std::string now = MenuBarReport();
            if (now == last_)
                return;
            last_ = std::move(now);
            Print("menus: begin\n" + last_ + "menus: end\n");
        });
        timer_.start(100);
    }
    ~WalkReport() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!w->isWindow())
            return false;
        if (auto* menu = qobject_cast<QMenu*>(w)) {
            std::string out = "menu shown: " + NameOf(menu) + " " + Geometry(menu->geometry()) + "\n";
            for (QAction* a : menu->actions())
                out += "menu shown item: " + NameOf(a) + " " + CodeOf(a) + " " + Flags(a) + " " +
                       ScreenGeometry(menu, a->isVisible() ? menu->actionGeometry(a) : QRect()) + " " +
                       Utf8(a->text()) + "\n";
            Print(out + "menu shown: end\n");
            return false;
        }
        if (w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup)
            return false;
        // Where it lands is the X server's to say: the toolkit places it after this.
        std::string out = "window shown: " + std::string(w->metaObject()->className()) + " " +
                          Utf8(w->windowTitle()) + "\n";
        if (auto* box = qobject_cast<QMessageBox*>(w))
            out += "box: " + OneLine(box->windowTitle()) + " | " + OneLine(box->text()) + "\n";
        Print(out);
        return false;
    }

private:
    QTimer timer_;
    std::string last_;
    // A copy of the program without data windows (help, classifications)
    // writes to the same output and says nothing of them.
    std::string lastWindows_ = "data windows: none\n";
};

} // namespace

std::string MenuBarReport()
{
    std::string out;
    SignListMenu(); // its items are listed when first needed; the report lists them all
    if (QMenuBar* bar = MainMenuBar()) {
        for (const QAction* a : bar->actions()) {
            out +=
                "menu: " + NameOf(a) + " " + CodeOf(a) + " " + Flags(a) + " " +
                ScreenGeometry(bar, a->isVisible() ? bar->actionGeometry(const_cast<QAction*>(a)) : QRect()) +
                " " + Utf8(a->text()) + "\n";
            if (a->menu() != nullptr)
                AddMenuItems(a->menu(), out, 1);
        }
    }
    if (QWidget* holder = SpeedButtonHolder(MainToolBar())) {
        for (const QToolButton* b :
             holder->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            std::string flags;
            if (b->isVisibleTo(holder) && MainToolBar()->isVisible())
                flags += 'v';
            if (b->isEnabled())
                flags += 'e';
            out += "tool button: " + NameOf(b) + " " +
                   KindLetters(static_cast<uint16_t>(b->property("tag").toUInt())) + " " +
                   (flags.empty() ? std::string("-") : flags) + " " + ScreenGeometry(b, b->rect()) + "\n";
        }
    }
    return out;
}

std::unique_ptr<QObject> StartWalkReport()
{
    if (!EnvironmentSwitch("QEVW_REPORT_WINDOWS"))
        return nullptr;
    return std::make_unique<WalkReport>();
}
