// Pictures a page names by address: fetched on workers, handed back to the
// page on the main thread, more at once than there are workers, and a view
// that goes while its fetch runs.  Run under the thread sanitizer too
// (scripts/test --sanitize=thread), which must see every hand-over.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTextDocument>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gui/html_view.h"
#include "platform/main_thread_call.h"
#include "tests/support/gui_app.h"

namespace {

class HtmlViewPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::EnsureGuiApp();
        ResumeMainThreadCalls();
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "PNG"));
        png = bytes.toStdString();
    }

    // Runs the event loop until `done` or 5 s.
    static bool PumpUntil(const std::function<bool()>& done)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }

    static std::string Page(int pictures)
    {
        std::string page = "<html><body><p>Fotografie</p>";
        for (int i = 0; i < pictures; ++i)
            page += "<img src=\"http://pictures.test/p" + std::to_string(i) + ".png\">";
        return page + "</body></html>";
    }

    std::string png;
};

} // namespace

TEST_F(HtmlViewPictures, EveryPictureIsFetchedOffTheMainThreadAndShownOnThePage)
{
    constexpr int kPictures = 9; // more than the workers
    std::atomic<int> calls{0};
    std::atomic<int> onMainThread{0};
    HtmlView view;
    view.resize(400, 300);
    view.SetPictureFetch([&](const std::string& url, std::string& bytes) {
        ++calls;
        onMainThread += IsMainThread() ? 1 : 0;
        if (url.find("pictures.test/p") == std::string::npos)
            return false;
        bytes = png;
        return true;
    });
    view.LoadPage(Page(kPictures));
    view.show(); // the layout asks for the pictures
    ASSERT_TRUE(PumpUntil([&] { return calls.load() == kPictures && view.PendingFetches() == 0; }))
        << calls.load() << " fetched, " << view.PendingFetches() << " pending";
    EXPECT_EQ(onMainThread.load(), 0);
    for (int i = 0; i < kPictures; ++i) {
        const QUrl url(QString("http://pictures.test/p%1.png").arg(i));
        const QVariant shown = view.document()->resource(QTextDocument::ImageResource, url);
        EXPECT_EQ(shown.value<QImage>().size(), QSize(4, 3)) << i;
    }
}

TEST_F(HtmlViewPictures, AViewThatGoesWhileItsPictureIsFetchedIsLeftAlone)
{
    std::mutex m;
    std::condition_variable cv;
    bool started = false;
    bool release = false;
    std::atomic<bool> finished{false};
    auto view = std::make_unique<HtmlView>();
    view->resize(400, 300);
    view->SetPictureFetch([&](const std::string&, std::string& bytes) {
        std::unique_lock lock(m);
        started = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        bytes = png;
        finished = true;
        return true;
    });
    view->LoadPage(Page(1));
    view->show();
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return started; }));
    }
    view.reset();
    {
        std::lock_guard lock(m);
        release = true;
        cv.notify_all();
    }
    ASSERT_TRUE(PumpUntil([&] { return finished.load(); }));
    // The bytes come back for a view that is gone: nothing is done with them.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
