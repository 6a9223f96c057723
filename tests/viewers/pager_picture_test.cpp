// The pager keeps the picture of its text area: a repaint at the same place
// copies it, a scroll moves what stays on the screen and draws the lines that
// come into view.  Two pagers get the manual's topics and the same steps; one
// keeps its picture, the other draws every line every time: their images
// must be the same after every step.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "datastore/text_table.h"
#include "pager_fixture.h"
#include "platform/fs.h"
#include "platform/gui/recording_canvas.h"
#include "tests/support/gui_app.h"
#include "viewers/ctrl_pager.h"
#include "viewers/help_files.h"

namespace {

// Canvas size shared by both pagers. The text area spans x 0 to kWidth - 16 and y 30 to kHeight,
// which is 504 by 270 pixels. The scroll bar fills the 16 pixels on its right.
constexpr int kWidth = 520;
constexpr int kHeight = 300;

// Every topic of the built manual, longest first.
std::vector<std::string> ManualTopics()
{
    // Returns an empty list when the help files do not open. Both tests then stop on their size
    // assertion rather than run on nothing.
    HelpFiles files;
    // The temporary folder serves as the data folder both for opening the files and for reading
    // each topic. It exists only while this function runs.
    QTemporaryDir data;
    if (!OpenHelpFiles(files, WithTrailingSlash(QEVW_PROGRAM_DIR),
                       WithTrailingSlash(data.path().toStdString()))
             .ok)
        return {};
    HelpContentSources sources;
    sources.dataFolder = WithTrailingSlash(data.path().toStdString());
    sources.noTable = "-";
    std::vector<std::string> topics;
    for (int e = 2; e < files.list.Count(); ++e) {
        std::string text;
        // A topic that fails to read, or reads as empty, is left out, so the list may be shorter
        // than the number of entries.
        if (ReadHelpTopic(files, e, sources, text) == 0 && !text.empty())
            topics.push_back(std::move(text));
    }
    // Longest first, so the first three topics are the longest ones and give the pagers many lines
    // to scroll through.
    std::sort(topics.begin(), topics.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return topics;
}

// One pager on its own image canvas. Two instances never share pixels, so a kept picture and a
// full redraw can be compared image against image.
struct ShownPager {
    ImageCanvas canvas{kWidth, kHeight};
    CtrlTextPager pager;

    // The pager takes the font prepared by SetUpPageCanvas and its text and geometry before the
    // picture cache is chosen and the pager is shown. Both pagers of a pair are set up the same
    // way except for keepPicture.
    ShownPager(const std::string& text, bool keepPicture)
    {
        PageState state;
        SetUpPageCanvas(state, canvas, kWidth, kHeight);
        pager.view.canvas = &canvas;
        pager.view.font = state.pageFont;
        pager.view.text = text;
        pager.SetGeometry({0, 30, kWidth - 16, kHeight}, {kWidth - 16, 30, kWidth, kHeight}, 4);
        pager.SetPictureCache(keepPicture);
        pager.Show();
    }
    // The returned reference points into this pager's canvas. A later Paint of the same pager
    // changes what it shows; another pager's Paint does not.
    const QImage& Paint()
    {
        pager.PaintText(canvas);
        pager.PaintScrollBar(canvas);
        return canvas.Image();
    }
};

} // namespace

// Every step is applied to both pagers, and after each paint their images must match pixel for
// pixel. The steps run on the three longest topics, 160 steps each.
TEST(PagerPicture, EveryPaintLooksLikeAPaintOfEveryLine)
{
    test_support::EnsureGuiApp();
    const std::vector<std::string> topics = ManualTopics();
    ASSERT_GE(topics.size(), 3u);
    // A fixed seed gives the same step sequence on every run, so a failure reported by step number
    // can be repeated.
    std::mt19937 random(5);
    // pick(n) yields 0 to n - 1 by taking the remainder; for example, pick(12) covers the twelve
    // cases of the switch below.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    int moved = 0;
    int copied = 0;
    for (size_t t = 0; t < 3; ++t) {
        SCOPED_TRACE("topic " + std::to_string(t));
        ShownPager kept(topics[t], true);
        ShownPager drawn(topics[t], false);
        ASSERT_GT(kept.pager.view.lineCount, 10);
        ASSERT_EQ(kept.Paint(), drawn.Paint());
        for (int step = 0; step < 160; ++step) {
            std::string what;
            // Applies the same change to the kept pager first and then to the drawn one, so both
            // stay at the same position and settings.
            auto both = [&](auto&& change) {
                change(kept.pager);
                change(drawn.pager);
            };
            // Cases 0 to 2 scroll down, 3 and 4 scroll up, 5 to 10 take one value each, and 11
            // falls to default. Scrolls down are thus most likely, and about one step in twelve
            // changes nothing.
            switch (pick(12)) {
            case 0:
            case 1:
            case 2:
                what = "a row down";
                both([](CtrlTextPager& p) { p.ScrollRows(1); });
                break;
            case 3:
            case 4:
                what = "a row up";
                both([](CtrlTextPager& p) { p.ScrollRows(-1); });
                break;
            case 5: {
                const int rows = pick(2) == 0 ? 3 : -3;
                what = "the wheel";
                both([rows](CtrlTextPager& p) { p.ScrollRows(rows); });
                break;
            }
            case 6: {
                // One page is kHeight - 60 = 240 pixels. That is less than the 270-pixel text
                // area, so part of the picture stays on screen and can be moved.
                const int pixels = (pick(2) == 0 ? 1 : -1) * (kHeight - 60);
                what = "a page";
                both([pixels](CtrlTextPager& p) { p.ScrollPixels(pixels); });
                break;
            }
            case 7: {
                // A line from 1 to lineCount and a row from 0 to 3.
                const int line = 1 + pick(kept.pager.view.lineCount);
                const int row = pick(4);
                what = "a jump to line " + std::to_string(line) + " row " + std::to_string(row);
                both([line, row](CtrlTextPager& p) { p.SetPosition(line, row); });
                break;
            }
            case 8:
                what = pick(2) == 0 ? "home" : "end";
                // The lambda reads what, which was set just above and is not changed between the
                // two calls.
                both([&](CtrlTextPager& p) { what == "home" ? p.GoHome() : p.GoEnd(); });
                break;
            case 9: {
                // Half the time the terms are cleared, otherwise a single letter 'a' to 'f'.
                // Clearing first means the terms of an earlier step never remain.
                const std::string term =
                    pick(2) == 0 ? std::string() : std::string(1, static_cast<char>('a' + pick(6)));
                what = "search terms '" + term + "'";
                both([&](CtrlTextPager& p) {
                    p.view.searchTerms.clear();
                    if (!term.empty())
                        p.view.searchTerms.push_back(term);
                });
                break;
            }
            case 10: {
                // The width is 504 minus 0 to 79 pixels, taken from the full width each time, so
                // narrowing does not accumulate over steps. Measure follows so that the lines are
                // laid out for the new width.
                const int width = kWidth - 16 - pick(80);
                what = "a narrower text area";
                both([width](CtrlTextPager& p) {
                    p.SetGeometry({0, 30, width, kHeight}, {kWidth - 16, 30, kWidth, kHeight}, 4);
                    p.Measure();
                });
                break;
            }
            default: what = "nothing"; break;
            }
            // This is the kept pager's image. drawn.Paint() writes only into the drawn pager's
            // canvas, so the comparison sees two separate images.
            const QImage& image = kept.Paint();
            if (image != drawn.Paint()) {
                // Both images are saved into the build folder before FAIL ends the test, so the
                // difference can be inspected.
                image.save(QString::fromStdString(std::string(QEVW_BINARY_DIR) + "/pager_picture_kept.png"));
                drawn.canvas.Image().save(
                    QString::fromStdString(std::string(QEVW_BINARY_DIR) + "/pager_picture_drawn.png"));
                FAIL() << "the kept picture differs after " << what << " (step " << step << ")";
            }
            // Counts how the kept pager produced each picture. These counts show the cache was
            // used and not bypassed by full redraws.
            moved += kept.pager.LastPaint().kind == CtrlTextPager::PaintKind::Moved ? 1 : 0;
            copied += kept.pager.LastPaint().kind == CtrlTextPager::PaintKind::Copied ? 1 : 0;
        }
    }
    // The picture was used: copied when nothing changed, moved by scrolls.
    EXPECT_GT(copied, 30);
    // Three topics of 160 steps make 480 paints, of which more than 150 must be moves and more
    // than 30 copies.
    EXPECT_GT(moved, 150);
}

// Checks the paint kinds and how few rows a kept picture redraws.
TEST(PagerPicture, AScrollByARowDrawsLittleMoreThanTheRowThatComesIntoView)
{
    test_support::EnsureGuiApp();
    const std::vector<std::string> topics = ManualTopics();
    ASSERT_FALSE(topics.empty());
    ShownPager kept(topics[0], true);
    // The first paint has no picture to reuse and draws the whole area. A second paint with
    // nothing changed copies the picture and draws no rows.
    kept.Paint();
    EXPECT_EQ(kept.pager.LastPaint().kind, CtrlTextPager::PaintKind::Whole);
    kept.Paint();
    EXPECT_EQ(kept.pager.LastPaint().kind, CtrlTextPager::PaintKind::Copied);
    EXPECT_EQ(kept.pager.LastPaint().drawnRows, 0);
    int steps = 0;
    // Stops after 20 scrolls or as soon as ScrollRows reports false. steps counts only scrolls
    // that succeeded, and more than five must have run for the row checks to mean anything.
    for (int i = 0; i < 20 && kept.pager.ScrollRows(1); ++i, ++steps) {
        kept.Paint();
        ASSERT_EQ(kept.pager.LastPaint().kind, CtrlTextPager::PaintKind::Moved) << "step " << i;
        // The rows that come in at the bottom and the top line's rest, each
        // with what a line may draw beyond itself: a small part of the area.
        EXPECT_LT(kept.pager.LastPaint().drawnRows, kept.pager.TextRect().Height() / 2) << "step " << i;
    }
    EXPECT_GT(steps, 5);

    // Another canvas than an image (a printer, a recording) gets every line.
    RecordingCanvas recording;
    // Painted to a recording canvas, the pager draws the whole text, and the recording must hold
    // text output calls.
    kept.pager.PaintText(recording);
    EXPECT_EQ(kept.pager.LastPaint().kind, CtrlTextPager::PaintKind::Whole);
    EXPECT_FALSE(recording.CallsOf(CanvasCall::Kind::TextOut).empty());
}
