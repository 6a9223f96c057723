// The start benchmark's peer (scripts/bench-start): a plain Qt Widgets main
// window with a menu bar, a tool bar and an MDI area, linked with Qt Widgets
// alone.  It reports its first painted frame the way the program does under
// QEVW_GRAB: the time taken when its first paint is done, the window's grab
// saved as PNG, then one line on standard error, "first frame after X ms
// (wall N ns)", and with QEVW_GRAB_QUIT=1 the run ends.
//
//   plain_window [WIDTHxHEIGHT]     (default 800x600)

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// The MDI area that tells its window when it has painted.
class Area : public QMdiArea {
public:
    using QMdiArea::QMdiArea;
    std::function<void()> painted;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QMdiArea::paintEvent(e);
        if (painted) {
            auto once = std::move(painted);
            painted = nullptr;
            QTimer::singleShot(0, once);
        }
    }
};

void AddMenus(QMainWindow& window, QToolBar& bar)
{
    const char* menus[] = {"&Soubor", "&Seznamy", "&Hledat", "&Okna", "&Nastaveni", "&Napoveda"};
    const QStyle::StandardPixmap icons[] = {
        QStyle::SP_FileIcon,    QStyle::SP_DirOpenIcon,  QStyle::SP_FileDialogContentsView,
        QStyle::SP_DesktopIcon, QStyle::SP_ComputerIcon, QStyle::SP_DialogHelpButton};
    int i = 0;
    for (const char* title : menus) {
        QMenu* menu = window.menuBar()->addMenu(QString::fromLatin1(title));
        for (int k = 0; k < 6; ++k)
            menu->addAction(QStringLiteral("Polozka %1").arg(k + 1));
        bar.addAction(window.style()->standardIcon(icons[i++]), QString::fromLatin1(title));
    }
}

} // namespace

int main(int argc, char** argv)
{
    const auto began = std::chrono::steady_clock::now();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    int width = 800, height = 600;
    if (argc > 1)
        std::sscanf(argv[1], "%dx%d", &width, &height);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("plain window"));
    auto* bar = new QToolBar(&window);
    window.addToolBar(bar);
    AddMenus(window, *bar);
    auto* area = new Area(&window);
    window.setCentralWidget(area);
    window.resize(width, height);

    const char* grab = std::getenv("QEVW_GRAB");
    const QString path = QString::fromLocal8Bit(grab != nullptr && *grab != '\0' ? grab : "plain_window.png");
    const char* quit = std::getenv("QEVW_GRAB_QUIT");
    const bool quitAfter = quit != nullptr && std::string(quit) == "1";
    area->painted = [&window, path, began, quitAfter] {
        // The time is the frame's: the grab and its PNG come after it.
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        const long long wall = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
        const bool saved = window.grab().save(path, "PNG");
        std::fprintf(stderr, "first frame after %.1f ms (wall %lld ns); grab %s\n", ms, wall,
                     saved ? "saved" : "not saved");
        if (quitAfter)
            QCoreApplication::exit(saved ? 0 : 2);
    };
    window.show();
    return app.exec();
}
