#include "platform/gui/html_view.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QToolTip>
#include <QUrl>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/cp1250.h"
#include "platform/gui/canvas.h"
#include "platform/gui/picture.h"
#include "platform/main_thread_call.h"

namespace {

void CollectTables(QTextFrame* frame, std::vector<QTextTable*>& out)
{
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child))
            out.push_back(table);
        CollectTables(child, out);
    }
}

// A transparent stand-in, scaled by the page's width and height attributes
// to an empty box of the picture's size.
QImage EmptyPicture()
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// The pictures of a page whose width is given in percent (<img ...
// width="98%">): their sources and percentages.
std::vector<std::pair<QString, int>> PercentPictures(const QString& page)
{
    std::vector<std::pair<QString, int>> out;
    if (!page.contains(QLatin1String("<img"), Qt::CaseInsensitive))
        return out;
    static const QRegularExpression tag(QStringLiteral("<img\\b[^>]*>"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression src(QStringLiteral("\\bsrc\\s*=\\s*\"([^\"]*)\""),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression width(QStringLiteral("\\bwidth\\s*=\\s*\"\\s*(\\d+)\\s*%\\s*\""),
                                          QRegularExpression::CaseInsensitiveOption);
    for (auto it = tag.globalMatch(page); it.hasNext();) {
        const QString img = it.next().captured(0);
        const QRegularExpressionMatch s = src.match(img);
        const QRegularExpressionMatch w = width.match(img);
        if (s.hasMatch() && w.hasMatch())
            out.emplace_back(s.captured(1), std::clamp(w.captured(1).toInt(), 1, 100));
    }
    return out;
}

// Device pixels per unit of a format's lengths (margins, fixed line
// heights): the layout takes those in pixels of the toolkit's own resolution
// and scales them to its paint device's, which a printer's is many times.
qreal FormatLengthScale(QPaintDevice* device)
{
    constexpr qreal kProbe = 1000;
    const auto height = [device](qreal topMargin) {
        QTextDocument probe;
        probe.documentLayout()->setPaintDevice(device);
        QTextFrameFormat root = probe.rootFrame()->frameFormat();
        root.setMargin(0);
        root.setTopMargin(topMargin);
        probe.rootFrame()->setFrameFormat(root);
        probe.markContentsDirty(0, probe.characterCount());
        return probe.documentLayout()->documentSize().height();
    };
    const qreal scale = (height(kProbe) - height(0)) / kProbe;
    return scale > 0 ? scale : 1;
}

// Leaves `height` device pixels free above the text of a document laid out
// in pages, on its first page only.  The root frame's top margin would be
// left on every page, and the layout drops the top margin of a frame's first
// block; an empty first block of that fixed height does it.  The text's own
// first block then starts as on a page of its own, without its top margin.
void KeepRoomOnFirstPage(QTextDocument& doc, int height)
{
    if (height <= 0)
        return;
    const qreal scale = FormatLengthScale(doc.documentLayout()->paintDevice());
    QTextCursor cursor(&doc);
    cursor.movePosition(QTextCursor::Start);
    cursor.insertBlock();
    QTextBlockFormat text = cursor.blockFormat();
    text.setTopMargin(0);
    cursor.setBlockFormat(text);

    const QTextBlock room = doc.begin();
    if (QTextList* list = room.textList())
        list->remove(room);
    QTextBlockFormat spacer;
    spacer.setTopMargin(0);
    spacer.setBottomMargin(0);
    spacer.setLineHeight(height / scale, QTextBlockFormat::FixedHeight);
    QTextCursor(room).setBlockFormat(spacer);
}

// The picture fetches of every view, on threads of their own.  A task goes
// to a worker through a queue under a mutex, and its bytes come back through
// PostToMainThread's queue: hand-overs the thread sanitizer sees, which it
// cannot through Qt's thread pool.  Workers are made as tasks wait, up to
// kMaxWorkers, and are joined when the application object goes, which so
// waits for the fetches still running; tasks not started are dropped then.
class PictureFetcher {
public:
    struct Task {
        HtmlView::PictureFetch fetch;
        std::string url;
        std::function<void(const std::string& bytes)> done; // on the main thread; no bytes: failed
    };

    static PictureFetcher& Instance()
    {
        static PictureFetcher* fetcher = new PictureFetcher; // the workers may outlive the statics
        return *fetcher;
    }

    // Main thread.
    void Start(Task task)
    {
        std::lock_guard lock(mutex_);
        if (!joinAtExit_) {
            qAddPostRoutine([] { Instance().Stop(); });
            joinAtExit_ = true;
        }
        tasks_.push_back(std::move(task));
        if (idle_ == 0 && workers_.size() < kMaxWorkers)
            workers_.emplace_back([this] { Work(); });
        else
            wake_.notify_one();
    }

private:
    static constexpr size_t kMaxWorkers = 4;

    void Work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            --idle_;
            if (stopping_)
                return;
            Task task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            std::string bytes;
            if (!task.fetch(task.url, bytes))
                bytes.clear();
            PostToMainThread([done = std::move(task.done), bytes = std::move(bytes)] { done(bytes); });
            task = {}; // what the task holds goes on this thread, before the lock
            lock.lock();
        }
    }

    // Main thread, as the application object goes.
    void Stop()
    {
        std::vector<std::thread> workers;
        std::deque<Task> dropped;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            workers.swap(workers_);
            dropped.swap(tasks_);
            wake_.notify_all();
        }
        for (std::thread& w : workers)
            w.join();
        std::lock_guard lock(mutex_);
        stopping_ = false;
        joinAtExit_ = false; // a next application object registers again
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    std::vector<std::thread> workers_;
    size_t idle_ = 0;
    bool stopping_ = false;
    bool joinAtExit_ = false;
};

} // namespace

std::vector<QTextTable*> DocumentTables(QTextDocument* document)
{
    std::vector<QTextTable*> tables;
    CollectTables(document->rootFrame(), tables);
    return tables;
}

HtmlView::HtmlView(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { emit linkActivated(url.toString()); });
}

HtmlView::~HtmlView() = default;

void HtmlView::LoadPage(std::string_view page, const std::vector<std::vector<int>>& tableColumns)
{
    ++generation_;
    highlights_.clear();
    setExtraSelections({});
    // Qt lays a page out as soon as it comes in; a table's format set after
    // that lays out again everything before the table, and the patched
    // layout can drop the height of the text between tables.  Without a page
    // size the import and the formats only mark the page, and giving the size
    // back lays it out once, every table at its widths.
    QTextDocument* doc = document();
    const QSizeF pageSize = doc->pageSize();
    doc->setPageSize(QSizeF(0, 0));
    const QString html = Cp1250ToQString(page);
    setHtml(html);
    ApplyColumnWidths(tableColumns);
    percentPictures_ = PercentPictures(html);
    picturesWidth_ = -1;
    ApplyPictureWidths();
    doc->setPageSize(pageSize);
    hasPage_ = true;
    moveCursor(QTextCursor::Start);
    verticalScrollBar()->setValue(0);
}

void HtmlView::ClearPage()
{
    ++generation_;
    highlights_.clear();
    setExtraSelections({});
    clear();
    percentPictures_.clear();
    hasPage_ = false;
}

void HtmlView::ApplyPictureWidths()
{
    if (percentPictures_.empty())
        return;
    // The page's width with room for the scroll bar whether it shows or not:
    // a picture that made the bar come and go would otherwise change its own
    // width at every layout.
    const int page = width() - 2 * frameWidth() -
                     style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) -
                     2 * static_cast<int>(document()->documentMargin());
    if (page <= 0 || page == picturesWidth_)
        return;
    picturesWidth_ = page;
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid() || !f.charFormat().isImageFormat())
                continue;
            QTextImageFormat image = f.charFormat().toImageFormat();
            const auto found = std::find_if(percentPictures_.begin(), percentPictures_.end(),
                                            [&](const auto& p) { return p.first == image.name(); });
            if (found == percentPictures_.end())
                continue;
            // The height follows the picture's own proportion.
            image.setWidth(page * found->second / 100.0);
            image.clearProperty(QTextFormat::ImageHeight);
            cursor.setPosition(f.position());
            cursor.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
        }
    cursor.endEditBlock();
}

void HtmlView::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    ApplyPictureWidths();
}

void HtmlView::ApplyColumnWidths(const std::vector<std::vector<int>>& tableColumns)
{
    const std::vector<QTextTable*> tables = DocumentTables(document());
    for (size_t i = 0; i < tables.size() && i < tableColumns.size(); ++i) {
        const std::vector<int>& widths = tableColumns[i];
        if (widths.empty())
            continue;
        QTextTableFormat format = tables[i]->format();
        QList<QTextLength> constraints;
        for (int c = 0; c < tables[i]->columns(); ++c)
            constraints.append(
                static_cast<size_t>(c) < widths.size()
                    ? QTextLength(QTextLength::PercentageLength, widths[static_cast<size_t>(c)])
                    : QTextLength(QTextLength::VariableLength, 0));
        format.setColumnWidthConstraints(constraints);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        tables[i]->setFormat(format);
    }
}

QStringList HtmlView::AnchorNames() const
{
    QStringList names;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid())
                for (const QString& n : f.charFormat().anchorNames())
                    if (!names.contains(n))
                        names.append(n);
        }
    return names;
}

bool HtmlView::HasAnchor(const QString& name) const
{
    return !name.isEmpty() && AnchorNames().contains(name);
}

bool HtmlView::ScrollToAnchorName(const QString& name)
{
    if (!HasAnchor(name))
        return false;
    scrollToAnchor(name);
    return true;
}

int HtmlView::HighlightAll(const QString& text)
{
    highlights_.clear();
    if (!text.isEmpty()) {
        QTextCharFormat format;
        format.setBackground(QColor(0, 255, 0));
        format.setFontWeight(QFont::Bold);
        QTextCursor cursor(document());
        for (;;) {
            cursor = document()->find(text, cursor);
            if (cursor.isNull())
                break;
            QTextEdit::ExtraSelection s;
            s.cursor = cursor;
            s.format = format;
            highlights_.push_back(s);
        }
    }
    setExtraSelections(QList<QTextEdit::ExtraSelection>(highlights_.begin(), highlights_.end()));
    return static_cast<int>(highlights_.size());
}

bool HtmlView::HasSelection() const
{
    return textCursor().hasSelection();
}

void HtmlView::SelectEverything()
{
    selectAll();
}

void HtmlView::ClearSelection()
{
    QTextCursor c = textCursor();
    c.clearSelection();
    setTextCursor(c);
}

QString HtmlView::PageText() const
{
    return document()->toPlainText();
}

QMimeData* HtmlView::SelectionMimeData(bool wholeWhenEmpty) const
{
    QTextDocumentFragment fragment = textCursor().selection();
    if (fragment.isEmpty() && wholeWhenEmpty)
        fragment = QTextDocumentFragment(document());
    auto* data = new QMimeData;
    data->setText(fragment.toPlainText());
    data->setHtml(fragment.toHtml());
    if (rtfWriter_) {
        QTextDocument copy;
        QTextCursor(&copy).insertFragment(fragment);
        const std::string rtf = rtfWriter_(copy);
        const QByteArray bytes(rtf.data(), static_cast<qsizetype>(rtf.size()));
        data->setData("text/rtf", bytes);
        data->setData("application/rtf", bytes);
    }
    return data;
}

int HtmlView::Print(Canvas& canvas, int pageWidth, int pageHeight, int firstTop,
                    const std::function<void()>& newPage) const
{
    if (pageWidth <= 0 || pageHeight <= 0)
        return firstTop;
    QPainter* painter = canvas.NativePainter();
    if (!painter) {
        // A canvas without Qt's painter gets the text line by line.
        const int line = std::max(1, canvas.TextHeight("0"));
        int y = firstTop;
        const QStringList lines = document()->toPlainText().split(QChar('\n'));
        for (const QString& l : lines) {
            if (y + line > pageHeight && y > 0) {
                newPage();
                y = 0;
            }
            canvas.TextOut(0, y, QStringToCp1250(l));
            y += line;
        }
        return y;
    }

    // A copy laid out for the device in pages: Qt's pagination moves a line
    // that would cross a page's end to the next page.  The first page keeps
    // room above for what was printed before.
    std::unique_ptr<QTextDocument> doc(document()->clone());
    doc->documentLayout()->setPaintDevice(painter->device());
    QTextFrameFormat root = doc->rootFrame()->frameFormat();
    root.setMargin(0);
    doc->rootFrame()->setFrameFormat(root);
    KeepRoomOnFirstPage(*doc, std::clamp(firstTop, 0, pageHeight - 1));
    doc->setPageSize(QSizeF(pageWidth, pageHeight));
    const int pages = std::max(1, doc->pageCount());
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            newPage();
        painter->save();
        const QRectF clip(0, page * pageHeight, pageWidth, pageHeight);
        painter->translate(0, -page * pageHeight);
        painter->setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        context.palette.setColor(QPalette::Text, Qt::black);
        doc->documentLayout()->draw(painter, context);
        painter->restore();
    }
    const int height = static_cast<int>(doc->documentLayout()->documentSize().height());
    return std::min(pageHeight, height - (pages - 1) * pageHeight);
}

QVariant HtmlView::loadResource(int type, const QUrl& name)
{
    if (type != QTextDocument::ImageResource)
        return QTextBrowser::loadResource(type, name);
    if (name.isLocalFile()) {
        QImage image;
        std::string error;
        const QString path = name.toLocalFile();
        const std::string format = path.section('.', -1).toLower().toStdString();
        if (LoadPicture(path.toStdString(), format, image, error))
            return image;
        return EmptyPicture();
    }
    const QString scheme = name.scheme().toLower();
    if ((scheme == "http" || scheme == "https") && fetch_) {
        ++pending_;
        QPointer<HtmlView> self(this);
        const int generation = generation_;
        PictureFetcher::Instance().Start(
            {fetch_, name.toString().toStdString(), [self, name, generation](const std::string& bytes) {
                 // Back on the main thread, if the window still lives.
                 if (self)
                     self->PictureFetched(
                         name, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), generation);
             }});
    }
    return EmptyPicture();
}

void HtmlView::PictureFetched(const QUrl& url, const QByteArray& bytes, int generation)
{
    --pending_;
    if (generation != generation_ || bytes.isEmpty())
        return;
    QImage image;
    std::string error;
    const std::string format = url.path().section('.', -1).toLower().toStdString();
    if (!LoadPictureFromBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), format,
                              image, error, url.toString().toStdString()))
        return;
    document()->addResource(QTextDocument::ImageResource, url, image);
    // Lay the page out again with the picture in place.
    document()->markContentsDirty(0, document()->characterCount());
    viewport()->update();
}

void HtmlView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
}

bool HtmlView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPoint inViewport = viewport()->mapFromGlobal(help->globalPos());
        const QString tip = cursorForPosition(inViewport).charFormat().toolTip();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QTextBrowser::event(event);
}

void HtmlView::keyPressEvent(QKeyEvent* event)
{
    if (!inputEnabled_)
        return;
    QTextBrowser::keyPressEvent(event);
}

void HtmlView::mousePressEvent(QMouseEvent* event)
{
    if (!inputEnabled_)
        return;
    QTextBrowser::mousePressEvent(event);
}

void HtmlView::mouseMoveEvent(QMouseEvent* event)
{
    QTextBrowser::mouseMoveEvent(event);
    const QString tip = cursorForPosition(event->position().toPoint()).charFormat().toolTip();
    if (tip != lastTip_) {
        lastTip_ = tip;
        emit toolTipChanged(tip);
    }
}
