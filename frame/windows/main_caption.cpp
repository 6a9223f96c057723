#include "frame/windows/main_caption.h"

#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTimer>

QString ComposeMainCaption(const QString& base, const QString& windowTitle)
{
    if (windowTitle.isEmpty())
        return base;
    // The very form the MDI area composes, so that its caption and ours agree.
    return QMdiSubWindow::tr("%1 - [%2]").arg(base, windowTitle);
}

MainCaption::MainCaption(QMainWindow* window, QMdiArea* area)
    : QObject(window), window_(window), windowObject_(window), area_(area)
{
    if (window_)
        window_->installEventFilter(this);
    if (area_) {
        area_->viewport()->installEventFilter(this);
        connect(area_, &QMdiArea::subWindowActivated, this, [this] { Schedule(); });
    }
}

void MainCaption::SetBase(const QString& base)
{
    base_ = base;
    Refresh();
}

QMdiSubWindow* MainCaption::NamedWindow() const
{
    if (!area_ || !window_)
        return nullptr;
    const QList<QMdiSubWindow*> windows = area_->subWindowList(QMdiArea::StackingOrder);
    // menuWidget(), not menuBar(): asking must not make a menu bar.
    const auto* bar = qobject_cast<QMenuBar*>(window_->menuWidget());
    const QWidget* corner = bar != nullptr ? bar->cornerWidget(Qt::TopRightCorner) : nullptr;
    if (corner != nullptr)
        for (QMdiSubWindow* sub : windows)
            if (sub->maximizedButtonsWidget() == corner)
                return sub;
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        if ((*it)->isVisible() && (*it)->isMaximized())
            return *it;
    return nullptr;
}

QString MainCaption::Wanted() const
{
    const QMdiSubWindow* named = NamedWindow();
    return ComposeMainCaption(base_, named != nullptr ? named->windowTitle() : QString());
}

void MainCaption::Refresh()
{
    pending_ = false;
    if (!window_ || base_.isNull())
        return;
    if (area_) {
        // Windows added since the last look (installing twice keeps one).
        for (QMdiSubWindow* sub : area_->subWindowList())
            sub->installEventFilter(this);
    }
    const QString wanted = Wanted();
    if (window_->windowTitle() == wanted)
        return;
    setting_ = true;
    // When the MDI area composes the caption itself it starts again from
    // what it is given here and remembers that; with the bare base it
    // remembers no window's title.
    window_->setWindowTitle(base_);
    if (window_->windowTitle() != wanted)
        window_->setWindowTitle(wanted);
    setting_ = false;
}

void MainCaption::Schedule()
{
    if (pending_)
        return;
    pending_ = true;
    // After the change is complete: the MDI area edits the title in the
    // middle of its own steps.
    QTimer::singleShot(0, this, [this] { Refresh(); });
}

bool MainCaption::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowTitleChange:
        if (!setting_)
            Schedule();
        break;
    case QEvent::WindowStateChange:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
        if (watched != windowObject_)
            Schedule();
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}
