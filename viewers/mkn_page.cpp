/*
 * Builds and runs the classification page: a search field, command buttons, a label and a
 * scrolling control-coded text view whose content comes from the entry file or from a word search.
 * Build creates the elements in the fixed order the element constants index, places them by the
 * line height, and hooks line colouring into the view. GoToCode scans the file once and resets the
 * history and the search; ShowCode then picks an entry and either reads it or runs the word
 * search. A click on a code in the text pushes the current position onto a history shared by every
 * page of this kind, which Back pops. Clipboard, help, titles, errors and printing come in through
 * MknPageServices.
 */
#include "viewers/mkn_page.h"

#include <QGuiApplication>

#include <algorithm>

#include "datastore/db_table.h"
#include "datastore/kamenici.h"
#include "datastore/run_log.h"
#include "datastore/text_table.h"
#include "datastore/user_files.h"
#include "frame/config/config_file.h"
#include "frame/message_box.h"
#include "frame/start/shared_helpers.h"
#include "frame/windows/data_form.h"
#include "frame/windows/main_form.h"
#include "frame/windows/style.h"
#include "lists/search/similar_search.h"
#include "platform/ascii.h"
#include "platform/cp1250.h"
#include "platform/fs.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/print_job.h"

namespace {

// Commands of the buttons (typed characters) and keys.
namespace Cmd {
// Buttons and keys share these codes. HandleEvent turns a button click into its hot key with the
// Typed shift and then handles it as if it had been typed.
constexpr int32_t Copy = PageChar::CtrlC;
constexpr int32_t Back = PageChar::Backspace;
constexpr int32_t Print = PageChar::CtrlP;
constexpr int32_t Start = PageChar::Escape;
} // namespace Cmd

constexpr const char* kLengthDiffers = "Interni chyba dat: Nesouhlas delky";

bool IsMorphologyCode(const std::string& code)
{
    return !code.empty() && (code[0] == '8' || code[0] == '9');
}

} // namespace

// ----------------------------------------------------------------- services

MknPageServices DefaultMknPageServices(TMainForm* owner)
{
    MknPageServices s;
    // A copy of the configuration values is taken, and the fonts are made from it.
    const ConfigValues v = Config().Read([](const ConfigValues& c) { return c; });
    s.textFont = CanvasFontOfSetting(v.TextFont);
    s.textFontIsTarel = v.TextFont.name.find("Tarel") != std::string::npos;
    s.printFont = CanvasFontOfSetting(v.PrintFont);
    s.setClipboardText = [](const std::string& text) { SetClipboardRtfAndText({}, Cp1250ToQString(text)); };
    s.requestHelp = [](const std::string& topic) { RequestHelp(topic); };
    // setTitles sets the application display name and, when there is an owner window, its title.
    // Both arrive in the code page and are converted to Qt strings.
    s.setTitles = [owner](const std::string& app, const std::string& caption) {
        QGuiApplication::setApplicationDisplayName(Cp1250ToQString(app));
        if (owner)
            owner->setWindowTitle(Cp1250ToQString(caption));
    };
    s.showError = [](const std::string& text) { ShowError(text); };
    // The lambdas capture the owner pointer, so the services must not outlive the owner window.
    s.printSetup = [owner] { return CurrentPrintJob().Setup(owner); };
    return s;
}

// One history serves every page of this kind for the whole run. GoToCode clears it,
// FollowCodeAtMouse and Back push and pop it, and UpdateElements reads whether it is empty.
TopicHistory& MknHistory()
{
    static TopicHistory history;
    return history;
}

// --------------------------------------------------------------------- page

TMknWin::TMknWin(PageState& s, Canvas& c, int w, int h, bool second, MknPageServices services)
    : TPraded(s, c, w, h), second_(second), services_(std::move(services))
{}

TMknWin::~TMknWin()
{
    FreeCtrlText(pager_.view);
}

void TMknWin::Build()
{
    // 1-2: the font and the measures the elements are placed by.
    CtrlTextView& v = pager_.view;
    v.font = services_.textFont;
    // With that font setting, the page font is used at the configured size instead.
    if (services_.textFontIsTarel) {
        v.font = state.pageFont;
        v.font.size = services_.textFont.size;
    }
    v.canvas = canvas;
    TakeCtrlMetrics(v);
    // The line height gets 2 pixels of spacing. lh_ and u_ drive every later placement, and a page
    // built with no size gets 128 units by 32 lines.
    lh_ = v.lineHeight + 2;
    u_ = v.unit;
    if (width <= 0 || height <= 0) {
        width = 128 * u_;
        height = 32 * lh_;
    }

    // 3: colours; the line colour comes from the codes of the line.
    v.colours.background = 0xFFFFFF;
    v.colours.highlight = 0xBBBBBB;
    v.colours.text = 0x000000;
    v.colours.searchHit = 0x0033CC;
    v.colours.heading = 0x114400;
    v.colours.linkText = 0x660022;
    v.colours.linkBackground = 0xAAFFCC;
    // The search matched where words start: only there are its terms hits.
    v.searchTermsAtWordStarts = true;
    // The hook replaces only the text colour, which MknLineColour chooses for each line drawn.
    v.colourHook = [this](const CtrlTextView& view, int line, Colour&, Colour& text) {
        text = MknLineColour(view, line, text);
    };

    // 4: the file.
    path_ = ResolvePath(DataDir() + (second_ ? "mkno.dat" : "mkn.dat"));
    // A missing file is noted once here. GoToCode then skips the scan, and ReadEntryText reports
    // the file as missing.
    missing_ = !FileExists(path_);

    // 5: the elements.
    Create<TPrvek>();                 // 0 text area
    Create<TPrvek>();                 // 1 scroll-bar column
    TVstup& input = Create<TVstup>(); // 2
    input.SetCaptionKey("Mkn.Rej");
    input.data = &typed_;
    input.flags |= TPrvek::FlagPolled | TPrvek::FlagPage4 | TPrvek::FlagPage5;
    struct Button {
        const char* hint;
        const char* picture;
        int32_t command;
        uint8_t shift;
    };
    static const Button kButtons[] = {
        {"Mkn.Hle", "Pict.Hle", Cmd::Start, PageShift::Typed},
        {"Mkn.Zpet", "Pict.Left", Cmd::Back, PageShift::Typed},
        {"Mkn.Schr", "Pict.Schr", Cmd::Copy, PageShift::Typed},
    };
    const auto button = [this](const Button& b) {
        TCudlik& c = Create<TCudlik>();
        c.kind = TPrvek::KindHover;
        c.SetHintKey(b.hint);
        c.SetShapeKey(b.picture);
        c.data = &noCaption_; // square buttons: the hint says what they do
        c.hotKey = b.command;
        c.hotShift = b.shift;
        c.colour = 0x663300;
    };
    for (const Button& b : kButtons)
        button(b);
    TPrvek& label = Create<TPrvek>(); // 6
    label.kind = TPrvek::KindText;
    label.data = &label_;
    button({"Mkn.Help", "Pict.Help", PageKey::F1, PageShift::None}); // 7
    // Copy stays disabled until a code line is taken, and the label stays hidden until it has
    // text.
    Element(kCopy).SetEnabled(false);
    Element(kLabel).SetVisible(false);
    focus = kInput;
    // The start code with an empty history is the start screen, where UpdateElements shows the
    // search field and hides the buttons.
    code_ = std::string(kMknStartCode);

    // 6: the titles.
    if (services_.setTitles)
        services_.setTitles(KamToWin(ProgramText("Mkn", second_ ? "ZkrO3" : "Zkr10")),
                            KamToWin(ProgramText("Mkn", second_ ? "TitO3" : "Tit10")));
    PlaceElements();
    UpdateElements();
    TPraded::Build();
}

void TMknWin::PlaceElements()
{
    if (count() < kElementCount || width <= 0 || height <= 0)
        return;
    const int W = width;
    const int H = height;
    const int lh = std::max(lh_, 1);
    // With lh 20: a is 60, b is 11 and c is 3. The text area runs from y 60 down, the bar takes
    // the right 20 pixels, and H 600 gives (4200 - 420) / 20 / 8 = 23 rows per page.
    const int a = 3 * lh;
    const int b = lh / 2 + 1;
    const int c = b / 4 + 1;
    Element(kText).rect = {0, a, W - lh, H};
    Element(kBar).rect = {W - lh, a, W, H};
    Element(kInput).rect = {b, b, W - a, a - b};
    Element(kStart).rect = {c, c, a - c, a - c};
    Element(kBack).rect = {a, c, 2 * a - 2 * c, a - c};
    Element(kHelp).rect = {W + c - a, c, W - c, a - c};
    Element(kCopy).rect = {W + c - 2 * a, c, W - a, a - c};
    Element(kLabel).rect = {W / 2, a / 3, W + 2 * c - 2 * a, a - c};
    pager_.SetGeometry(Element(kText).rect, Element(kBar).rect, 4);
    pager_.SetRowsPerPage(std::max((7 * H - 21 * lh) / lh / 8, 0));
}

void TMknWin::Layout()
{
    // Nothing is placed until Build has measured a line height above 3.
    if (lh_ <= 3)
        return;
    PlaceElements();
    Relayout();
}

void TMknWin::Relayout()
{
    pager_.view.canvas = canvas;
    // Measuring is skipped while no text has been shown.
    if (pager_.view.lineCount > 0)
        pager_.Measure();
}

void TMknWin::UpdateElements()
{
    if (count() < kElementCount)
        return;
    // On the start screen only the search field and the help button show. The elements from kStart
    // to kLabel are hidden, and the label also stays hidden while it has no text.
    const bool start = code_ == kMknStartCode && MknHistory().Empty();
    Element(kInput).SetVisible(start);
    for (int i = kStart; i <= kLabel; ++i)
        Element(i).SetVisible(!start);
    Element(kLabel).SetVisible(!start && !label_.empty());
}

// ----------------------------------------------------------------- entries

void TMknWin::GoToCode(const std::string& code)
{
    if (code.empty())
        return;
    // The file is scanned at most once per page, even when the scan fails. The failure code is
    // kept for the error text.
    if (!scanned_) {
        scanned_ = true;
        if (!missing_) {
            scanStatus_ = file_.ScanFile(path_);
            if (scanStatus_ != 0)
                AppendRunLog("TMknWin: " + path_ + " scan " + std::to_string(scanStatus_) + "\r\n");
        }
    }
    // Going to a code starts afresh: the history, typed search, highlighted terms, label and copy
    // text are all cleared.
    MknHistory().Clear();
    typed_.clear();
    pager_.view.searchTerms.clear();
    ShowCode(code);
    label_.clear();
    copy_.clear();
    Element(kCopy).SetEnabled(false);
    UpdateElements();
    repaint = true;
}

void TMknWin::ShowCode(const std::string& code)
{
    const MknCodeChoice choice = NormaliseMknCode(code);
    // code_ keeps the code as given, cut to 255 bytes, not the normalised form. FollowCodeAtMouse
    // compares against this form.
    code_ = choice.current;
    entry_ = ChooseMknEntry(file_, choice);
    if (choice.hitList)
        SearchWords();
    else
        ReadEntryText();
}

void TMknWin::ShowText(std::string text)
{
    pager_.view.canvas = canvas;
    pager_.view.text = std::move(text);
    pager_.Show();
    UpdateElements();
    repaint = true;
}

void TMknWin::ReadEntryText()
{
    // entry_ is below 0 only when the table is empty. That covers a missing file and a scan that
    // indexed nothing.
    if (entry_ < 0) {
        // Nothing can be shown: the file's name, and whether it is missing
        // or holds no entry that can be read.
        CtrlTextWriter w;
        w.Code(14).Text(ProgramText("Chyby", missing_ ? "FileNo" : "FileBad")).Text(KamOfUtf8(path_));
        if (!missing_ && scanStatus_ != 0)
            w.Text(" (" + std::to_string(scanStatus_) + ")");
        ShowText(w.Take());
        return;
    }
    MknEntryText read = file_.ReadEntryText(entry_);
    if (read.status != 0) {
        AppendRunLog("TMknWin: " + path_ + " entry " + std::to_string(entry_) + " read " +
                     std::to_string(read.status) + "\r\n");
        // Read problems are logged, and only a length mismatch is also shown to the user. The text
        // read so far is still displayed.
        if (read.lengthDiffers && services_.showError)
            services_.showError(kLengthDiffers);
    }
    ShowText(std::move(read.text));
}

void TMknWin::SearchWords()
{
    // This matches the three-character minimum of SearchMknWords. With nothing typed the current
    // entry is shown again; with one or two characters an empty text is shown.
    if (typed_.size() < 3) {
        pager_.view.searchTerms.clear();
        if (typed_.empty())
            ReadEntryText();
        else
            ShowText(std::string(1, '\0'));
        return;
    }
    const std::string& list = CachedWordFile(second_ ? "mkno.slw" : "mkn.slw");
    // The folded copy is kept between searches and rebuilt when its size or the list's size no
    // longer match.
    if (foldedOf_ != list.size() || folded_.size() != list.size()) {
        folded_ = KamFoldUpper(list);
        foldedOf_ = list.size();
    }
    MknSearchResult found = SearchMknWords(list, folded_, typed_);
    pager_.view.searchTerms = std::move(found.terms);
    ShowText(BuildMknHitList(list, found.hits));
}

bool TMknWin::Back()
{
    TopicHistory::Entry e;
    // Back restores the code, line and row that were pushed when a code was followed.
    if (!MknHistory().Pop(e))
        return false;
    ShowCode(e.name);
    pager_.SetPosition(e.line, e.row);
    UpdateElements();
    return true;
}

// ---------------------------------------------------------- codes and lines

bool TMknWin::LineAtPoint(Point p, int& line, int& offset)
{
    pager_.view.canvas = canvas;
    return pager_.HitTest(p, line, offset);
}

bool TMknWin::LineBounds(int line, int& start, int& end) const
{
    const CtrlTextView& v = pager_.view;
    if (line < 1 || line > v.lineCount)
        return false;
    const std::string_view t = v.LineText(line);
    // The bounds are byte offsets derived from the line's string_view, so LineText must return a
    // view into v.text.
    start = static_cast<int>(t.data() - v.text.data());
    end = start + static_cast<int>(t.size());
    return true;
}

MknFoundCode TMknWin::CodeAtPosition(int line, int offset) const
{
    int start = 0;
    int end = 0;
    if (!LineBounds(line, start, end))
        return {};
    return MknCodeAt(pager_.view.text, start, end, start + offset);
}

std::string TMknWin::LinePlainText(int line) const
{
    int start = 0;
    int end = 0;
    if (!LineBounds(line, start, end))
        return {};
    std::string_view t = std::string_view(pager_.view.text)
                             .substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
    while (!t.empty() && t.back() == 0)
        t.remove_suffix(1);
    // A line ending in byte 7 is abbreviated, as in MknCodeAtPosition's line mode.
    if (!t.empty() && t.back() == 7)
        return AbbreviateTopic(MknPlainText(t));
    return MknPlainText(t);
}

Colour TMknWin::MknLineColour(const CtrlTextView& view, int line, Colour colour) const
{
    int start = 0;
    int end = 0;
    if (!LineBounds(line, start, end))
        return colour;
    return MknLineColourOf(view.text, line, start, end, second_, colour);
}

bool TMknWin::FollowCodeAtMouse(Point p)
{
    int line = 0;
    int offset = 0;
    if (!LineAtPoint(p, line, offset))
        return false;
    const MknFoundCode f = CodeAtPosition(line, offset);
    if (!f.Found() || f.code.empty())
        return false;
    const std::string& found = f.code;
    // A code line of the shown entry is taken instead of followed.
    const bool morphologyEntry = IsMorphologyCode(code_);
    // In a morphology entry, a code with a digit at index 3 starting within the first 7 bytes of
    // its line is taken rather than followed. It becomes the label, and the copy text is "M-"
    // followed by the line's plain text.
    if (morphologyEntry && found.size() > 3 && IsAsciiDigit(found[3]) && f.result <= 6) {
        label_ = found;
        copy_ = "M-" + LinePlainText(line);
        Element(kCopy).SetEnabled(true);
        UpdateElements();
        return true;
    }
    // A range (the category's own group) is followed, never taken.
    const bool range = code_.size() > 3 && code_[3] == '-';
    const bool foundRange = found.size() > 3 && found[3] == '-';
    // Outside morphology entries and ranges, a code whose first three characters match the shown
    // code and whose second byte is a digit is also taken. Showing "A01" and clicking "A01.2"
    // takes it, and the second variant adds "; " to the copy text.
    if (!morphologyEntry && !range && !foundRange && code_.size() >= 3 && found.size() >= 3 &&
        found.compare(0, 3, code_, 0, 3) == 0 && IsAsciiDigit(found[1])) {
        label_ = found;
        copy_ = LinePlainText(line) + (second_ ? "; " : "");
        Element(kCopy).SetEnabled(true);
        UpdateElements();
        return true;
    }
    const bool startShown = code_ == kMknStartCode;
    // Leaving the start screen with an empty history saves the hit-list code, so Back returns to
    // the search results rather than to the start entry.
    MknHistory().Push(pager_.Line(), pager_.Row(),
                      MknHistory().Empty() && startShown ? std::string(kMknHitListCode) : code_);
    ShowCode(found);
    return true;
}

void TMknWin::CopyCodeLine()
{
    if (copy_.empty() || !services_.setClipboardText)
        return;
    services_.setClipboardText(KamToWin(copy_));
}

// ---------------------------------------------------------------- printing

void TMknWin::Print()
{
    // The first line is kept between 1 and lineCount - 2 before printing. Relayout afterwards
    // measures the view again for the page's canvas.
    pager_.SetPosition(std::clamp(pager_.Line(), 1, std::max(pager_.view.lineCount - 2, 1)), pager_.Row());
    PrintPagerText(pager_, canvas, services_.printSetup, services_.printFont, 1);
    Relayout();
}

// ------------------------------------------------------------------ events

int32_t TMknWin::HandleEvent(int32_t code, uint8_t shift)
{
    const int hit = HitTest(state.mousePoint);
    // 1: a click on a button is its command.
    if ((code == PageEvent::LeftClick || code == PageEvent::OtherClick) && hit >= kStart && hit <= kHelp &&
        hit != kLabel) {
        const TPrvek& b = Element(hit);
        if (!b.Visible())
            return code;
        if (!b.Enabled())
            return PageEvent::Consumed;
        code = b.hotKey;
        shift = b.hotShift;
    }
    // 2: the search field first, while it takes characters.
    if (shift == PageShift::Typed && focus == kInput && count() > kInput) {
        TPrvek& input = Element(kInput);
        constexpr uint8_t kTakes =
            TPrvek::FlagVisible | TPrvek::FlagEnabled | TPrvek::FlagPage4 | TPrvek::FlagPage5;
        if ((input.flags & kTakes) == kTakes) {
            const int32_t r = input.HandleEvent(code, shift);
            if (r == PageEvent::Relayout) {
                SearchWords();
                return PageEvent::Consumed;
            }
            // An answer other than the code itself means the field used the event.
            if (r != code)
                return r;
        }
    }
    bool handled = true;
    if (shift == PageShift::Typed) {
        // 3: commands.
        switch (code) {
        case Cmd::Copy: CopyCodeLine(); break;
        case Cmd::Back: Back(); break;
        case Cmd::Print: Print(); break;
        case Cmd::Start: GoToCode(std::string(kMknStartCode)); break;
        default:
            // A typed character the page does not use is still the page's:
            // sent again as a key it would be "p" for F1, "#" for End ...
            if (code >= 32 && code <= 255)
                return PageEvent::Consumed;
            handled = false;
        }
    } else if (const auto scrolled = pager_.HandleScrollEvent(code, state.mousePoint, state.mouseButtons,
                                                              hit == kBar, height - 4 * lh_);
               scrolled != CtrlTextPager::EventResult::NotScrolling) {
        // 4: scrolling; a scroll that cannot move is not handled.
        handled = scrolled == CtrlTextPager::EventResult::Moved;
    } else {
        // 4: other events.
        switch (code) {
        case PageEvent::LeftClick: handled = hit == kText && FollowCodeAtMouse(state.mousePoint); break;
        case PageKey::F1:
            if (services_.requestHelp)
                services_.requestHelp(second_ ? "MKNPOn" : "MeKlNe");
            break;
        case PageEvent::HintRequest:
            if (hit >= kStart && hit <= kHelp && Element(hit).Visible())
                ShowHintAt(state.hintPoint, Element(hit).GetText(TPrvek::HintText));
            else
                handled = false;
            break;
        default: handled = false;
        }
    }
    if (!handled)
        return code;
    repaint = true;
    return PageEvent::Consumed;
}

void TMknWin::Tick()
{
    TPraded::Tick();
    // While the pager is dragging, each tick moves it to the mouse's y and repaints when it moved.
    if (pager_.Dragging() && pager_.DragTo(state.mousePoint.y))
        repaint = true;
}

// ----------------------------------------------------------------- painting

void TMknWin::Paint()
{
    UpdateElements();
    Canvas& c = *canvas;
    c.SetPen(SysColour::BtnFace, 0);
    c.SetBrush(SysColour::BtnFace, BrushStyle::Solid);
    // The band above the text area is filled with the button face colour before the elements are
    // drawn over it.
    c.FillRect({0, 0, width, pager_.TextRect().top});
    TPraded::Paint();
    pager_.PaintText(c);
    DrawScrollBar(c);
}

void TMknWin::DrawScrollBar(Canvas& c)
{
    pager_.PaintScrollBar(c);
}

// -------------------------------------------------------------------- hooks

void AddMknPageHooks(PageHooks& hooks)
{
    hooks.makeMknWin = [](const PageContext& ctx, int variant) -> std::unique_ptr<TPraded> {
        // Variant 1 makes the second page kind, which has its own files, titles and help topic.
        return std::make_unique<TMknWin>(ctx.state, ctx.canvas, ctx.width, ctx.height, variant == 1,
                                         DefaultMknPageServices(ctx.owner));
    };
    hooks.goToCode = [](TPraded* page, const std::string& code) {
        // Pages of other kinds ignore goToCode.
        if (auto* mkn = dynamic_cast<TMknWin*>(page))
            mkn->GoToCode(code);
    };
}
