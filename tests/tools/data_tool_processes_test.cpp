// The data tools as processes: they load neither the window toolkit nor the
// network and picture libraries, and text_search, which keeps its dialog in
// a part of its own, finds what the search finds in this process.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <vector>

#include "datastore/kamenici.h"
#include "lists/search/text_search_engine.h"
#include "support/process_run.h"

namespace {

// Runs the built tools as child processes and checks their exit codes, output and linked
// libraries. RunTool lays any extra variables over the system environment before calling
// RunProcess. The library test sets LD_TRACE_LOADED_OBJECTS so the dynamic loader prints what it
// would load. The count test runs an in-process text_search::Engine on the same file and compares
// its counts with the tool's output. The last two tests check how text_search fails when its
// dialog library sits elsewhere or it is given too many words.
const QString kTools = QStringLiteral(QEVW_BINARY_DIR "/tools/");
const QString kDemo = QStringLiteral(QEVW_DEMO_DATA_DIR "/");

using test_support::ProcessOutcome;

// Keys in `extra` replace same-named system variables; the default empty `extra` leaves the system
// environment unchanged.
ProcessOutcome RunTool(const QString& program, const QStringList& args, const QProcessEnvironment& extra = {})
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString& k : extra.keys())
        e.insert(k, extra.value(k));
    return test_support::RunProcess(program, args, e);
}

TEST(DataToolProcesses, LoadNeitherTheToolkitNorTheNetworkLibraries)
{
    // Tools marked kNotRun get only the loader listing, not a real run.
    constexpr int kNotRun = -100;
    struct Case {
        const char* tool;
        QStringList args;
        int code;
    };
    const std::vector<Case> cases = {
        {"text_search", {"-d", kDemo, "--target", "L", "paracetamol"}, 0},
        {"cond_search", {"-d", kDemo, "1=PARA"}, 0},
        {"record_text", {"-d", kDemo, "0000113"}, 0},
        {"doc_page", {"-d", kDemo, "L", "0000113"}, 0},
        {"dupl_report", {"-d", kDemo, "0000113,0000129"}, 1}, // a duplicity found
        {"mkn_dump", {"-d", kDemo, "A00"}, 0},
        {"rss_dump", {QStringLiteral(QEVW_SOURCE_DIR "/demo/news/kalvo.rss")}, 0},
        // Only what they load.
        {"shm_list", {}, kNotRun},
        {"config_roundtrip", {}, kNotRun},
        {"maxdose_join", {}, kNotRun},
    };
    // Substrings searched in the loader listing; any match fails the case.
    std::vector<const char*> absent = {"libQt6", "libicu", "libcurl", "libjpeg", "libglib"};
#ifdef QEVW_ENTRY_STATIC_CXX
    // With a static C++ runtime, its shared libraries must not show up either.
    absent.insert(absent.end(), {"libstdc++", "libgcc_s"});
#endif
    QProcessEnvironment trace;
    trace.insert("LD_TRACE_LOADED_OBJECTS", "1");
    for (const Case& c : cases) {
        const QString tool = kTools + c.tool;
        // Skipping ends the whole test, so cases before the missing tool have already been
        // checked.
        if (!QFile::exists(tool))
            GTEST_SKIP() << c.tool << " not built";
        // Each runs as a user would run it.
        if (c.code != kNotRun) {
            const ProcessOutcome run = RunTool(tool, c.args);
            EXPECT_EQ(run.code, c.code) << c.tool << ": " << run.err;
        }
        const ProcessOutcome libraries = RunTool(tool, c.args, trace);
        ASSERT_EQ(libraries.code, 0) << c.tool << ": " << libraries.err;
        // A listing that names libc shows the output really came from the loader and not from the
        // tool.
        EXPECT_NE(libraries.out.find("libc.so"), std::string::npos) << c.tool << ": " << libraries.out;
        for (const char* name : absent)
            EXPECT_EQ(libraries.out.find(name), std::string::npos) << c.tool << " loads " << name << ":\n"
                                                                   << libraries.out;
    }
}

TEST(DataToolProcesses, TextSearchCountsWhatTheSearchCountsInProcess)
{
    const std::vector<std::string> words = {"paracetamol", "tablety"};
    QStringList args = {"-d", kDemo, "--target", "L", "--workers", "2"};
    // Each word ends in "\r", e.g. "paracetamol\rtablety\r", and the parser reads it like typed
    // input.
    std::string typed;
    for (const std::string& w : words) {
        args << QString::fromStdString(w);
        typed += w + "\r";
    }
    const ProcessOutcome run = RunTool(kTools + "text_search", args);
    ASSERT_EQ(run.code, 0) << run.err;

    BuildKamTables();
    const text_search::TextSource& source = *text_search::FindTextSource('L');
    text_search::Options options;
    options.path = kDemo.toStdString() + std::string(source.file) + ".dat";
    options.letter = 'L';
    options.words = text_search::ParseSearchWords(typed);
    text_search::Engine engine(options);
    ASSERT_EQ(engine.Start(), 0);
    engine.Wait();
    const text_search::Progress p = engine.Snapshot();
    for (size_t w = 0; w < words.size(); ++w) {
        const std::string line = "x  " + words[w] + "\n";
        const size_t at = run.out.find(line);
        ASSERT_NE(at, std::string::npos) << words[w] << " in\n" << run.out;
        // The count starts its line: rfind finds the newline before the match (npos on the first
        // line, so npos + 1 gives 0) and atoll reads the leading number.
        const size_t start = run.out.rfind('\n', at) + 1;
        EXPECT_EQ(std::atoll(run.out.c_str() + start), p.counts[w]) << words[w];
    }
    // Rules out both sides agreeing only because each found nothing.
    EXPECT_GT(p.counts[0], 0);
}

TEST(DataToolProcesses, TextSearchDialogWithoutItsPartSaysWhyAndFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The copy sits alone in a temporary folder, so the dialog library is missing next to it, and
    // the error must name that path.
    const QString alone = dir.path() + "/text_search";
    ASSERT_TRUE(QFile::copy(kTools + "text_search", alone));
    // Gives the copy the original's permissions so it can be run.
    QFile::setPermissions(alone, QFile::permissions(kTools + "text_search"));
    const ProcessOutcome o = RunTool(alone, {"-d", kDemo, "--dialog"});
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(o.err.find("cannot load the dialog part"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find((dir.path() + "/text_search_dialog.so").toStdString()), std::string::npos) << o.err;
    EXPECT_EQ(o.out.find("returned"), std::string::npos) << o.out;
}

TEST(DataToolProcesses, TextSearchRefusesMoreWordsThanTheSearchTakes)
{
    // Six words, one more than the limit the error message names; exit code 2 and no counts are
    // expected.
    const ProcessOutcome o =
        RunTool(kTools + "text_search", {"-d", kDemo, "a1", "a2", "a3", "a4", "a5", "a6"});
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find("at most 5 words"), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "") << "no counts that leave a word out";
}

} // namespace
