// Windows printed one after another into one job, as "Šetřit papír" keeps
// the job open, on the demo data to a real PDF: each document goes on right
// below its title, a page that follows starts at the page's top, no page is
// empty and every document comes out whole.  The help page after a list
// prints a job of its own from its page's top.

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "datastore/kamenici.h"
#include "frame/hooks.h"
#include "lists/drugs/drug_lists.h"
#include "platform/cp1250.h"
#include "platform/gui/html_view.h"
#include "platform/gui/print_job.h"
#include "tests/lists/lists_test_support.h"
#include "tests/viewers/help_page_fixture.h"
#include "viewers/viewer_window.h"

namespace {

using liststest::Settle;

// What the list is typed: a few rows of products with a leaflet.
constexpr const char* kTyped = "warf";

// One line of a PDF page as pdftotext lays it out (points from the top).
struct PdfLine {
    double top = 0;
    double bottom = 0;
    QString text;
};
using PdfPages = std::vector<std::vector<PdfLine>>;

QString Unescaped(QString s)
{
    s.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&apos;", "'");
    return s.replace("&amp;", "&");
}

// The lines of every page, or nothing when pdftotext is missing or fails.
PdfPages ReadPdf(const QString& pdf)
{
    QProcess p;
    p.start("pdftotext", {"-bbox-layout", "-enc", "UTF-8", pdf, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression tag(
        R"re(<page\b|<line xMin="[^"]*" yMin="([^"]*)" xMax="[^"]*" yMax="([^"]*)">|<word[^>]*>([^<]*)</word>)re");
    PdfPages pages;
    for (auto it = tag.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0) == "<page")
            pages.emplace_back();
        else if (!m.captured(1).isEmpty() && !pages.empty())
            pages.back().push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), {}});
        else if (!pages.empty() && !pages.back().empty()) {
            QString& text = pages.back().back().text;
            text += (text.isEmpty() ? "" : " ") + Unescaped(m.captured(3));
        }
    }
    return pages;
}

QString Simplified(const QString& s)
{
    QString t = s;
    t.replace(QChar::Nbsp, ' ');
    return t.simplified();
}

// A window as it must show in the job: its title, and after it the last
// words of its text.
struct Printed {
    QString title;
    QString lastWords;
};

// The checks every job of windows in a row must pass.
void ExpectJobLaidOut(const PdfPages& pages, const std::vector<Printed>& printed)
{
    ASSERT_FALSE(pages.empty()) << "no PDF, or pdftotext failed";
    const double line = pages[0].empty() ? 0 : pages[0][0].bottom - pages[0][0].top;
    for (size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1) + " of " + std::to_string(pages.size()));
        ASSERT_FALSE(pages[p].empty()) << "an empty page";
        // The job's first page starts with the first title at the top; every
        // page after it starts there too.
        EXPECT_NEAR(pages[p][0].top, pages[0][0].top, line) << pages[p][0].text.toStdString();
    }
    // The titles in their order, each followed closely by its document, and
    // each document's last words after its title.
    size_t page = 0, index = 0;
    for (const Printed& w : printed) {
        SCOPED_TRACE(w.title.toStdString());
        const auto isTitle = [&] { return Simplified(pages[page][index].text).startsWith(w.title); };
        while (page < pages.size() && (index >= pages[page].size() || !isTitle())) {
            if (++index >= pages[page].size()) {
                ++page;
                index = 0;
            }
        }
        ASSERT_LT(page, pages.size()) << "the title is missing or out of order";
        const PdfLine& title = pages[page][index++];
        if (index < pages[page].size()) {
            const PdfLine& next = pages[page][index];
            EXPECT_LT(next.top - title.bottom, 3 * line)
                << "the text starts far below its title: " << next.text.toStdString();
        }
        QString after;
        for (size_t p = page; p < pages.size(); ++p)
            for (size_t i = p == page ? index : 0; i < pages[p].size(); ++i)
                after += " " + pages[p][i].text;
        EXPECT_TRUE(Simplified(after).contains(w.lastWords))
            << "its end is missing: " << w.lastWords.toStdString();
    }
}

class PrintSequence : public liststest::DemoListsTest {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            GTEST_SKIP() << "poppler-utils is not installed";
        DemoListsTest::SetUp();
        liststest::PrepareDrugLists();
        savedViewers_ = SetViewerServices({});
        SetViewerServices(savedViewers_);
        RegisterRecordViewerFactory();
        host->resize(1200, 800);
        Config().Update([](ConfigValues& v) {
            v.PrintSavingOption = true;
            v.PrintFont = ConfigFont{"DejaVu Sans", 10, 0};
            v.TextFont = ConfigFont{"DejaVu Sans", 10, 0};
        });
        auto job = std::make_unique<PrinterPrintJob>();
        printer = job.get();
        printer->SetOutputFile(Pdf());
        savedJob_ = SetPrintJob(std::move(job));
        Settle();
    }
    void TearDown() override
    {
        if (printer == nullptr)
            return;
        SetPrintJob(std::move(savedJob_));
        DemoListsTest::TearDown();
        SetViewerServices(std::move(savedViewers_));
        OpenTable(MainTable, TFileId(), TFileId(), 0);
        DbStatus = 0;
    }

    QString Pdf() const { return folder.filePath("job.pdf"); }

    // The drug name list typed "warf": it prints the few rows that start so.
    TVyb* List()
    {
        if (list_ == nullptr)
            list_ = OpenTyped("DNA", kTyped);
        return list_;
    }
    // A viewer of the list's product, opened as the menu opens it.
    TProhlizecN* Viewer(const char* code)
    {
        TVyb* list = List();
        host->area->setActiveSubWindow(list->SubWindow());
        ExecuteCommand(list, KindOf(code), 0);
        Settle();
        TProhlizecN* found = nullptr;
        for (TDataForm* f : AllDataForms())
            if (auto* v = dynamic_cast<TProhlizecN*>(f); v != nullptr && v->Kind == KindOf(code))
                found = v;
        return found;
    }

    static QString Title(TDataForm* f) { return Simplified(KamToQString(f->Title + f->Subtitle)); }
    // The last words of a viewer's text (a long paragraph wraps on paper).
    static QString LastWords(TProhlizecN* v)
    {
        const QStringList lines = v->View()->PageText().split(QRegularExpression("[\\n\\x{2028}\\x{2029}]"));
        for (auto it = lines.crbegin(); it != lines.crend(); ++it)
            if (const QStringList words = Simplified(*it).split(' ', Qt::SkipEmptyParts); !words.isEmpty())
                return words.mid(std::max<qsizetype>(0, words.size() - 3)).join(' ');
        return {};
    }
    Printed Shown(TDataForm* f)
    {
        if (auto* v = dynamic_cast<TProhlizecN*>(f))
            return {Title(f), LastWords(v)};
        // A list's last row: the code of the last one shown that starts as
        // typed.
        QString code;
        static const QRegularExpression digits("\\d{7}");
        for (const std::string& row : RowTexts(static_cast<TVyb*>(f)))
            if (const QString text = KamToQString(row); text.contains(kTyped, Qt::CaseInsensitive))
                code = digits.match(text).captured(0);
        return {Title(f), code};
    }

    QTemporaryDir folder;
    PrinterPrintJob* printer = nullptr;

private:
    TVyb* list_ = nullptr;
    ViewerServices savedViewers_;
    std::unique_ptr<PrintJob> savedJob_;
};

} // namespace

TEST_F(PrintSequence, WindowsPrintedInARowContinueBelowEachOtherOnTheirPages)
{
    // "L" the list, otherwise a viewer's command code.
    const std::vector<std::vector<const char*>> jobs = {
        {"L", "dLL"},   // a list, then a leaflet
        {"dLL", "L"},   // a leaflet, then a list
        {"dLL", "dSP"}, // two viewers
        {"dSP"},        // a viewer alone
    };
    for (const auto& job : jobs) {
        std::string name;
        for (const char* w : job)
            name += std::string(name.empty() ? "" : " + ") + w;
        SCOPED_TRACE(name);
        QFile::remove(Pdf());
        std::vector<Printed> printed;
        for (const char* w : job) {
            TDataForm* f = std::string(w) == "L" ? static_cast<TDataForm*>(List()) : Viewer(w);
            ASSERT_NE(f, nullptr) << w;
            ASSERT_TRUE(PrintDataWindow(f)) << w;
            printed.push_back(Shown(f));
            EXPECT_TRUE(printer->IsOpen()) << "paper saving keeps the job open";
        }
        EndPrintJob();
        ExpectJobLaidOut(ReadPdf(Pdf()), printed);
        EXPECT_TRUE(sink.Requests().empty()) << sink.Requests()[0].text.toStdString();
    }
}

// The help page ends the job the list left open and prints its topic in a
// job of its own, from the top of its page.
TEST_F(PrintSequence, TheHelpAfterAListPrintsItsOwnJobFromThePageTop)
{
    ASSERT_TRUE(PrintDataWindow(List()));
    ASSERT_TRUE(printer->IsOpen());
    const Printed list = Shown(List());

    const QString helpPdf = folder.filePath("help.pdf");
    HelpPageServices s;
    s.programFolder = std::string(QEVW_PROGRAM_DIR) + "/";
    s.dataFolder = DataDir();
    s.printSetup = [&] {
        EXPECT_FALSE(printer->IsOpen()) << "the list's job ended first";
        printer->SetOutputFile(helpPdf);
        return true;
    };
    PageState state;
    ImageCanvas back;
    std::unique_ptr<THlpWin> help = MakeHelpPage(state, back, 800, 600, '?', s);
    help->GoToTopic("Obsah_");
    EXPECT_EQ(help->HandleEvent(PageChar::CtrlP, PageShift::Typed), PageEvent::Consumed);
    EXPECT_FALSE(printer->IsOpen());

    ExpectJobLaidOut(ReadPdf(Pdf()), {list});
    const PdfPages pages = ReadPdf(helpPdf);
    ASSERT_FALSE(pages.empty());
    ASSERT_FALSE(pages[0].empty());
    const PdfPages listPages = ReadPdf(Pdf());
    EXPECT_NEAR(pages[0][0].top, listPages[0][0].top, pages[0][0].bottom - pages[0][0].top)
        << "the topic starts at the page's top: " << pages[0][0].text.toStdString();
    EXPECT_TRUE(sink.Requests().empty()) << sink.Requests()[0].text.toStdString();
}
