/*
 * Decides and applies the rectangles of data windows inside the MDI client area, and of the main
 * window on its screen. The pure functions work on QRects and per-mille records:
 * FindPlacementRecord and RecordRect turn a stored scheme record into pixels, CascadeRect steps a
 * rectangle off corners that other windows hold, and FitToClient cuts it back into the client
 * area. DecidePlacement chains those three. The TDataForm methods, the scheme save and apply, and
 * the cascade and tile commands read sub-window geometry and the configuration, then call these
 * functions and set the results. On a form's first placement, PlaceAtDesignSize runs before any
 * mode is applied, and the opening size it records is what CascadeDataWindows later reads through
 * OpeningSize.
 */
#include "frame/windows/placement.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "frame/config/config_file.h"
#include "frame/windows/data_form.h"
#include "frame/windows/style.h"

namespace {

// Bit 15 of a kind is dropped before every lookup and store, so a kind with that bit set shares
// the records of the kind without it.
constexpr uint16_t kKindMask = 0x7FFF;

// Truncating per mille; callers pass a positive whole. Example: 200 of 800 gives 250.
int32_t PerMilleOf(int64_t part, int64_t whole)
{
    return static_cast<int32_t>(part * 1000 / whole);
}

// Inverse of PerMilleOf, also truncating, so a round trip can lose a pixel: left 100 in a width of
// 1234 stores 81, which gives back 99.
int32_t PixelsOf(int64_t perMille, int64_t whole)
{
    return static_cast<int32_t>(perMille * whole / 1000);
}

// One axis of FitToClient: `pos` and `size` along it, `limit` the client's
// extent, `minimum` the smallest size the window may get.
void FitAxis(int& pos, int& size, int limit, int minimum)
{
    // Nothing to do while the far edge stays within the limit.
    if (pos + size <= limit)
        return;
    const int cut = limit - pos;
    // The window may shrink to the room left but not below minimum, and it never grows here: when
    // minimum exceeds size, size itself is the floor. Example: pos 500, size 400, limit 800,
    // minimum 200 gives size 300 at pos 500.
    const int smallest = std::min(size, minimum);
    if (cut >= smallest) {
        size = cut;
        return;
    }
    // Too little room even for the smallest size, so that size is kept and the window slides back.
    // Example: pos 700, size 400, minimum 200: cut is 100, so size 200 at pos 600. A size above
    // the limit pins pos at 0 and still reaches past the limit.
    size = smallest;
    pos = std::max(0, limit - size);
}

} // namespace

// Each per-mille field is scaled by the client axis it belongs to. A 1000x800 client and a record
// top of 250 give top 200.
QRect RecordRect(const PlacementRecord& record, QSize client)
{
    return QRect(PixelsOf(record.left, client.width()), PixelsOf(record.top, client.height()),
                 PixelsOf(record.width, client.width()), PixelsOf(record.height, client.height()));
}

int FindPlacementRecord(const PlacementTable& table, uint8_t mode, uint16_t kind)
{
    // Records store the masked kind, so the search must mask the same way.
    kind &= kKindMask;
    for (int i = static_cast<int>(table.size()) - 1; i >= 0; --i) {
        const PlacementRecord& r = table[static_cast<size_t>(i)];
        if (r.scheme == mode && r.kind == kind)
            return i;
    }
    // The fallback compares category bits through an eight-bit window that slides up one bit per
    // pass, from bits 0-7 to bits 7-14. The first pass that finds a record of this scheme wins, so
    // agreement in the lowest bits is preferred.
    const unsigned category = CategoryOfKind(kind);
    for (unsigned mask = 255; mask < 32768; mask *= 2) {
        for (int i = static_cast<int>(table.size()) - 1; i >= 0; --i) {
            const PlacementRecord& r = table[static_cast<size_t>(i)];
            if (r.scheme == mode && (r.category & mask) == (category & mask))
                return i;
        }
    }
    return -1;
}

QRect CascadeRect(QRect rect, int dx, int dy, const std::vector<QPoint>& others)
{
    if (dx == 0 && dy == 0)
        return rect;
    // Each move goes one step further along (dx, dy), so every corner can be
    // met at most once and the scans end.
    for (bool moved = true; moved;) {
        moved = false;
        for (const QPoint& p : others) {
            // Compared with the corner after any earlier moves. After a move the scan restarts
            // from the first corner, because a corner already passed may now match.
            if (p == rect.topLeft()) {
                rect.translate(dx, dy);
                moved = true;
                break;
            }
        }
    }
    return rect;
}

QRect FitToClient(QRect rect, QSize client, QSize minimum)
{
    int left = rect.left();
    int top = rect.top();
    int width = rect.width();
    int height = rect.height();
    // Each axis is cut independently and keeps its own minimum.
    FitAxis(top, height, client.height(), minimum.height());
    FitAxis(left, width, client.width(), minimum.width());
    return QRect(left, top, width, height);
}

QRect DesignRect(QSize design, QSize minimum, QSize client, int step, const std::vector<QPoint>& others)
{
    QSize size = design;
    // An empty client means the area is not laid out yet; the design size is then kept uncut.
    if (client.width() > 0 && client.height() > 0)
        size = size.boundedTo(client);
    // The minimum wins over the client, so a minimum wider than the client leaves the window wider
    // than it.
    size = size.expandedTo(minimum);
    // The cascade starts at the top left and steps by step in both directions past each corner
    // held by another window.
    QRect r = CascadeRect(QRect(QPoint(0, 0), size), step, step, others);
    // Example: design 700x500 in a 600x400 client with (0,0) held and step 8. The size is cut to
    // 600x400 and cascaded to (8,8), then both edges overhang, so the window moves back to (0,0).
    if (client.width() > 0 && r.left() + r.width() > client.width())
        r.moveLeft(std::max(0, client.width() - r.width()));
    if (client.height() > 0 && r.top() + r.height() > client.height())
        r.moveTop(std::max(0, client.height() - r.height()));
    return r;
}

std::vector<QRect> CascadeRects(const std::vector<CascadeWindow>& windows, QSize client, int step)
{
    std::vector<QRect> out;
    // Without a laid-out client, the rectangles are neither restarted nor fitted.
    const bool laidOut = client.width() > 0 && client.height() > 0;
    int offset = 0;
    for (const CascadeWindow& w : windows) {
        const QSize size = w.size.expandedTo(w.minimum);
        // No room left for even the smallest window: start again.
        if (laidOut &&
            (offset + w.minimum.width() > client.width() || offset + w.minimum.height() > client.height()))
            offset = 0;
        // Example: client 800x600, step 24, minimum height 200. Offsets run 0, 24, ... 384, and
        // the 18th window, whose offset 408 would leave only 192 rows, starts again at 0.
        const QRect r(QPoint(offset, offset), size);
        // A window that overhangs is cut at the right and bottom edges, never below its minimum.
        out.push_back(laidOut ? FitToClient(r, client, w.minimum) : r);
        offset += step;
    }
    return out;
}

PlacementResult DecidePlacement(const PlacementSchemes& schemes, const PlacementRequest& request)
{
    PlacementResult result;
    // Every path starts from the current bounds, so a refused request leaves the window where it
    // is, with maximised false.
    result.bounds = request.bounds;
    if (request.mode == 0) {
        // Mode 0 only sets the flag; the bounds come back unchanged.
        result.maximised = true;
        return result;
    }
    if (request.mode < kFirstScheme || request.mode > kLastScheme || request.kind == 0 ||
        request.client.width() <= 0 || request.client.height() <= 0)
        return result;
    QRect r = request.bounds;
    const int found = FindPlacementRecord(schemes.table, request.mode, request.kind);
    // Without a record for the kind or its category, the window's current bounds are the starting
    // point.
    if (found >= 0)
        r = RecordRect(schemes.table[static_cast<size_t>(found)], request.client);
    // The shift tables are indexed from the first scheme, so mode kFirstScheme uses entry 0. The
    // range check above keeps s inside them.
    const size_t s = static_cast<size_t>(request.mode - kFirstScheme);
    r = CascadeRect(r, schemes.shiftRight[s], schemes.shiftDown[s], request.others);
    result.bounds = FitToClient(r, request.client, request.minimum);
    return result;
}

void StoreWindowScheme(PlacementTable& table, uint8_t scheme, const std::vector<PlacedWindow>& windows,
                       QSize client)
{
    // Guards PerMilleOf against a zero divisor.
    if (client.width() <= 0 || client.height() <= 0)
        return;
    for (const PlacedWindow& w : windows) {
        const uint16_t kind = w.kind & kKindMask;
        if (kind == 0)
            continue;
        // A record of the same kind and scheme is reused, so saving again overwrites rather than
        // adds. Two windows of one kind end in one record, holding the later window's rectangle.
        PlacementRecord* record = nullptr;
        for (PlacementRecord& r : table)
            if (r.kind == kind && r.scheme == scheme) {
                record = &r;
                break;
            }
        // A record whose scheme is 0 counts as free.
        if (record == nullptr)
            for (PlacementRecord& r : table)
                if (r.scheme == 0) {
                    record = &r;
                    break;
                }
        // A full table drops this window, and the remaining windows are still stored.
        if (record == nullptr)
            continue;
        record->scheme = scheme;
        record->kind = kind;
        record->category = CategoryOfKind(kind);
        // Example: top 200 in a client height of 800 stores 250, truncated as in PerMilleOf.
        record->top = PerMilleOf(w.bounds.top(), client.height());
        record->left = PerMilleOf(w.bounds.left(), client.width());
        record->width = PerMilleOf(w.bounds.width(), client.width());
        record->height = PerMilleOf(w.bounds.height(), client.height());
    }
}

QMargins TaskbarMarginsOf(const QRect& screen, const QRect& available)
{
    const int screenRight = screen.x() + screen.width();
    const int screenBottom = screen.y() + screen.height();
    const int availRight = available.x() + available.width();
    const int availBottom = available.y() + available.height();
    // Each side is the gap between the screen edge and the available edge, floored at 0. Example:
    // screen (0,0,1920,1080) and available (0,0,1920,1040) give margins (0,0,0,40).
    return QMargins(std::max(0, available.x() - screen.x()), std::max(0, available.y() - screen.y()),
                    std::max(0, screenRight - availRight), std::max(0, screenBottom - availBottom));
}

QRect ComputeMainWindowRect(const MainWindowInput& in)
{
    int l = in.current.x();
    int t = in.current.y();
    int w = in.current.width();
    int h = in.current.height();
    const int screenWidth = in.screen.width();
    // sample is sampleWidth scaled by 105/64 and truncated; for example, 512 gives 840. Types 2,
    // 4, 5, 7 and 8 use it as both width and height.
    const int sample = in.sampleWidth * 105 / 64;
    // True when the saved left edge lies beyond the first third of the screen. The square windows
    // then go near the left side, and otherwise against the right edge.
    const bool savedRight = screenWidth / 3 < in.sizePos.x();
    switch (in.programType) {
    case 1:
        // Type 1 keeps the current top and takes only the saved left.
        l = in.sizePos.x();
        w = 640;
        h = 440;
        break;
    case 2:
    case 4:
    case 5:
        w = h = sample;
        l = savedRight ? 20 : screenWidth - w;
        break;
    // Type 6 keeps the current rectangle and is only clamped below.
    case 6: break;
    case 7:
        w = h = sample;
        l = savedRight ? 5 : screenWidth - w - 20;
        t += 20;
        break;
    case 8:
        w = h = sample;
        l = savedRight ? 5 : screenWidth - w;
        t += 20;
        break;
    default:
        // Any other type, 3 included, takes the saved SIZEPOS rectangle whole.
        l = in.sizePos.x();
        t = in.sizePos.y();
        w = in.sizePos.width();
        h = in.sizePos.height();
        break;
    }
    const int dLeft = in.desktop.x();
    const int dTop = in.desktop.y();
    const int dRight = in.desktop.x() + in.desktop.width();
    const int dBottom = in.desktop.y() + in.desktop.height();

    // The clamping order is: the size to the screen; onto the desktop from the right and bottom,
    // then from the left and top; clear of a top or left taskbar; and last the size to the
    // desktop, with the right and bottom push repeated. The window therefore ends inside the
    // desktop whenever it fits.
    w = std::min(w, in.screen.width());
    h = std::min(h, in.screen.height());
    if (l + w > dRight)
        l = dRight - w;
    if (t + h > dBottom)
        t = dBottom - h;
    if (l < dLeft)
        l = dLeft;
    if (t < dTop)
        t = dTop;
    // Only an offset between 0 and the margin is moved out to the margin; an edge at 0 stays.
    if (l > 0 && l < in.margins.left())
        l = in.margins.left();
    if (t > 0 && t < in.margins.top())
        t = in.margins.top();
    w = std::min(w, dRight - dLeft);
    h = std::min(h, dBottom - dTop);
    if (l + w > dRight)
        l = dRight - w;
    if (t + h > dBottom)
        t = dBottom - h;
    return QRect(l, t, w, h);
}

// ------------------------------------------------------------------ Applied

void TDataForm::UmistiFormular()
{
    // The mode is read from the configuration at each call, so a changed setting applies to the
    // next placement.
    const uint8_t mode = Config().Read([](const ConfigValues& v) { return v.placementMode; });
    UmistiFormularInMode(mode);
}

void TDataForm::UmistiFormularInMode(uint8_t mode)
{
    // Menus are refreshed only when this form, with a Kind, is the active one.
    if (Kind != 0 && ActiveDataForm() == this)
        RefreshMenus(this);
    // A window placed for the first time gets its sub-window here, and with
    // it its design size; the active window at this moment is the one below.
    const bool first = SubWindow() == nullptr;
    const QSize design = first ? DesignSize() : QSize();
    const TDataForm* below = first ? ActiveDataForm() : nullptr;
    // Only a different form counts as the window below, and only when it already has a sub-window.
    const bool belowMaximised = below != nullptr && below != this && below->SubWindow() != nullptr &&
                                below->SubWindow()->isMaximized();
    QMdiSubWindow* sub = AttachToMdiArea();
    QMdiArea* area = DataWindowArea();
    if (sub == nullptr || area == nullptr)
        return;
    // Design placement comes before any mode is applied. Modes 0 and 1 therefore show the window
    // over its cascaded design rectangle, and a scheme without a matching record starts from that
    // rectangle.
    if (first)
        PlaceAtDesignSize(design);
    if (mode == 0) {
        sub->showMaximized();
        return;
    }
    // Mode 1 and a Kind of 0 never change the geometry; they only settle the show state.
    if (mode == 1 || Kind == 0) {
        // Maximised stays maximised: the new window covers the one below,
        // which keeps its state behind it.
        if (belowMaximised)
            sub->showMaximized();
        else if (sub->isMinimized())
            sub->showNormal();
        else if (sub->isHidden())
            sub->show();
        return;
    }
    // The window is restored before geometry() is read, so the request starts from its normal
    // rectangle and setGeometry acts on a normal window.
    if (sub->isMaximized() || sub->isMinimized())
        sub->showNormal();
    else if (sub->isHidden())
        sub->show();

    PlacementRequest request;
    request.mode = mode;
    request.kind = Kind;
    request.bounds = sub->geometry();
    request.client = area->viewport()->size();
    // Takes the larger of the hint and the explicit minimum in each dimension.
    request.minimum = sub->minimumSizeHint().expandedTo(sub->minimumSize());
    // Only other windows that have a Kind and a sub-window give corners to the cascade.
    for (const TDataForm* f : DataWindowsOnScreen())
        if (f != this && f->Kind != 0 && f->SubWindow() != nullptr)
            request.others.push_back(f->SubWindow()->geometry().topLeft());
    const PlacementSchemes schemes = Config().Read([](const ConfigValues& v) { return v.schemes; });
    const PlacementResult result = DecidePlacement(schemes, request);
    // An unchanged rectangle is not set again, which avoids a needless move and resize.
    if (result.bounds != sub->geometry())
        sub->setGeometry(result.bounds);
}

QSize TDataForm::DesignSize() const
{
    // A form without a widget returns an invalid size, and PlaceAtDesignSize then keeps the
    // sub-window's own size.
    if (widget_ == nullptr)
        return QSize();
    // A window built from a form has the form's size from its set-up on.
    return widget_->testAttribute(Qt::WA_Resized) ? widget_->size() : widget_->sizeHint();
}

namespace {

// The smallest outer size of a data window's sub-window: its own, or the
// widget's with the frame around it.
QSize OuterMinimum(const QMdiSubWindow* sub, const QWidget* widget)
{
    // The widget's minimum is the larger of its explicit size and its hint in each dimension,
    // grown by the frame margins.
    const QSize inner = widget->minimumSize().expandedTo(widget->minimumSizeHint());
    return sub->minimumSizeHint().expandedTo(inner.grownBy(sub->contentsMargins()));
}

// How far a cascade moves each next window: one title bar.
int CascadeStep(const QMdiSubWindow* sub)
{
    // The frame's top margin holds the title bar; 8 pixels is the floor when it reports less.
    return std::max(sub->contentsMargins().top(), 8);
}

} // namespace

void TDataForm::PlaceAtDesignSize(QSize design)
{
    QMdiSubWindow* sub = SubWindow();
    QMdiArea* area = DataWindowArea();
    if (sub == nullptr || area == nullptr)
        return;
    const QMargins frame = sub->contentsMargins();
    // Falls back to the sub-window's current size when the design size is invalid or empty.
    const QSize outer = design.isValid() && !design.isEmpty() ? design.grownBy(frame) : sub->size();
    std::vector<QPoint> others;
    for (const TDataForm* f : DataWindowsOnScreen())
        if (f != this && f->SubWindow() != nullptr)
            others.push_back(f->RestoredGeometry().topLeft());
    const QRect r =
        DesignRect(outer, OuterMinimum(sub, widget_), area->viewport()->size(), CascadeStep(sub), others);
    sub->setGeometry(r);
    // The first rectangle and outer size are kept; CascadeDataWindows sizes windows by the latter
    // through OpeningSize.
    restored_ = r;
    openingSize_ = outer;
}

QSize TDataForm::OpeningSize() const
{
    return openingSize_;
}

void TDataForm::PlaceAndShow(bool maximise)
{
    struct Layout {
        uint8_t mode;
        bool schemePlace;
    };
    const uint16_t kind = Kind;
    // The mode and the record lookup happen in one configuration read, so both see the same
    // settings.
    const Layout layout = Config().Read([kind](const ConfigValues& v) {
        const bool scheme = v.placementMode >= kFirstScheme && v.placementMode <= kLastScheme && kind != 0;
        return Layout{v.placementMode,
                      scheme && FindPlacementRecord(v.schemes.table, v.placementMode, kind) >= 0};
    });
    // Placement runs first, and a maximise request is applied after it, over whatever mode 1
    // decided.
    UmistiFormularInMode(layout.mode);
    // A window whose kind has a place in the active scheme takes it.
    if (maximise && !layout.schemePlace && SubWindow() != nullptr)
        SubWindow()->showMaximized();
}

void SaveWindowScheme(uint8_t scheme)
{
    // Only the scheme modes can be saved; modes 0 and 1 have no records.
    if (scheme < kFirstScheme || scheme > kLastScheme)
        return;
    QMdiArea* area = DataWindowArea();
    if (area == nullptr)
        return;
    std::vector<PlacedWindow> windows;
    for (const TDataForm* f : DataWindowsOnScreen()) {
        const QMdiSubWindow* sub = f->SubWindow();
        if (f->Kind == 0 || sub == nullptr)
            continue;
        windows.push_back({f->Kind, sub->isMinimized() ? f->RestoredGeometry() : sub->geometry()});
    }
    const QSize client = area->viewport()->size();
    // The client size is taken once, before the update, and serves every window's per-mille
    // values.
    Config().Update([&](ConfigValues& v) { StoreWindowScheme(v.schemes.table, scheme, windows, client); });
}

namespace {

// Runs an arrangement; the window active before it is the active one after
// it, with the keys.  Restoring a maximised sub-window hides and shows it,
// which leaves the keys with its frame and may make another window active.
template <class F>
void KeepingTheActiveWindow(F&& arrange)
{
    QMdiArea* area = DataWindowArea();
    if (area == nullptr)
        return;
    // Held in a QPointer, so a sub-window deleted by the arrangement reads as null afterwards
    // instead of dangling.
    const QPointer<QMdiSubWindow> active = area->currentSubWindow();
    arrange(area);
    TDataForm* f = active ? DataFormOf(active) : nullptr;
    if (f == nullptr || f->Closing())
        return;
    // Activation is reset only when it moved, but the keys are given back either way.
    if (area->currentSubWindow() != active)
        area->setActiveSubWindow(active);
    f->GiveKeys();
}

} // namespace

void ApplyWindowScheme(uint8_t scheme)
{
    // Each form with a Kind is placed in turn, so later forms cascade off the corners of those
    // placed before them.
    KeepingTheActiveWindow([scheme](QMdiArea*) {
        for (TDataForm* f : DataWindowsOnScreen())
            if (f->Kind != 0)
                f->UmistiFormularInMode(scheme);
    });
}

void TileDataWindows()
{
    KeepingTheActiveWindow([](QMdiArea* area) { area->tileSubWindows(); });
}

void CascadeDataWindows()
{
    KeepingTheActiveWindow([](QMdiArea* area) {
        std::vector<QMdiSubWindow*> subs;
        std::vector<CascadeWindow> windows;
        // 8 is used only when no window qualifies; otherwise the step is the last listed window's.
        int step = 8;
        // StackingOrder lists the bottom window first, so the topmost window gets the last and
        // most shifted rectangle.
        for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::StackingOrder)) {
            TDataForm* f = DataFormOf(sub);
            if (f == nullptr || f->Closing() || !sub->isVisible() || sub->isMinimized())
                continue;
            // Restored first so the new geometry applies to a normal window.
            if (sub->isMaximized())
                sub->showNormal();
            // A window placed before its opening size was known keeps its size.
            const QSize size = f->OpeningSize().isValid() ? f->OpeningSize() : sub->size();
            // subs and windows grow together, so rects[i] belongs to subs[i].
            subs.push_back(sub);
            windows.push_back({size, OuterMinimum(sub, f->Widget())});
            step = CascadeStep(sub);
        }
        const std::vector<QRect> rects = CascadeRects(windows, area->viewport()->size(), step);
        for (size_t i = 0; i < subs.size(); ++i)
            subs[i]->setGeometry(rects[i]);
    });
}

QMargins TaskbarMargins(const QWidget* mainWindow)
{
    // With no main window yet, the primary screen is used; with no screen at all, the margins are
    // zero.
    const QScreen* screen = mainWindow != nullptr ? mainWindow->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return QMargins();
    return TaskbarMarginsOf(screen->geometry(), screen->availableGeometry());
}

QRect MainWindowRect(uint8_t programType, const QWidget* mainWindow, int sampleWidth)
{
    MainWindowInput in;
    in.programType = programType;
    in.sampleWidth = sampleWidth;
    // Before the main window exists, its current rectangle is taken as 640x480 at the origin.
    in.current = mainWindow != nullptr ? mainWindow->frameGeometry() : QRect(0, 0, 640, 480);
    in.sizePos = Config().Read(
        [](const ConfigValues& v) { return QRect(v.mainLeft, v.mainTop, v.mainWidth, v.mainHeight); });
    const QScreen* screen = mainWindow != nullptr ? mainWindow->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        in.screen = screen->geometry().size();
        in.desktop = screen->availableGeometry();
        in.margins = TaskbarMarginsOf(screen->geometry(), in.desktop);
    } else {
        // Without a screen, the screen and desktop are taken as 640x480 and the margins stay zero.
        in.screen = QSize(640, 480);
        in.desktop = QRect(0, 0, 640, 480);
    }
    return ComputeMainWindowRect(in);
}

void ReadTaskbar(bool& autoHide, bool& alwaysOnTop)
{
    // Both flags are always false, whatever the platform.
    autoHide = false;
    alwaysOnTop = false;
}
