#pragma once
// The main window's caption in the normal program type: the data set's
// caption, followed by " - [" + title + "]" of the maximised data window whose
// buttons the menu bar shows.
//
// Qt's MDI area edits the main window's title itself: it appends a window's
// title when the window is maximised and, when the window leaves, puts back
// the title it remembered from before.  What it remembered can already hold
// another window's title, so after a few maximised windows came and went the
// caption named windows long closed, and later ones were appended to it.
// MainCaption rebuilds the caption from the windows present after every such
// change, and hands Qt the bare base whenever it composes the caption itself,
// so that what Qt remembers is the base again.
//
// Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>

class QMainWindow;
class QMdiArea;
class QMdiSubWindow;

// "base - [title]" in the form Qt's MDI area writes it; the base alone for an
// empty title.
QString ComposeMainCaption(const QString& base, const QString& windowTitle);

class MainCaption : public QObject {
public:
    // Watches the window's title and the area's sub-windows; the caption is
    // left alone until SetBase gives it a base.
    MainCaption(QMainWindow* window, QMdiArea* area);

    // The caption without a window's title (the data set's caption).
    void SetBase(const QString& base);
    const QString& Base() const { return base_; }
    // The sub-window the caption names: the one whose buttons the menu bar
    // shows, else the topmost visible maximised one; nullptr when none.
    QMdiSubWindow* NamedWindow() const;
    // The caption the windows present ask for.
    QString Wanted() const;
    // Puts the wanted caption in place now.
    void Refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Schedule();

    QPointer<QMainWindow> window_;
    // The same window as a plain object, to tell its own events from the
    // area's: the window's destruction still sends events through the
    // filter, when it is no longer a QMainWindow to cast to.
    QObject* windowObject_;
    QPointer<QMdiArea> area_;
    QString base_;
    bool pending_ = false;
    bool setting_ = false;
};
