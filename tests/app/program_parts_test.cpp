// The program's two files as processes: the entry (qevw) runs the batch
// duplicity check by itself, loading neither the window part nor the
// toolkit, and hands every other run to the window part beside it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "support/gui_app.h"
#include "support/process_run.h"

namespace {

// Each directory constant ends in a slash so that Run and the tests can append a bare file name
// such as "qevw" or "kalvo.ces".
const QString kProgramDir = QStringLiteral(QEVW_PROGRAM_DIR "/");
const QString kDemo = QStringLiteral(QEVW_DEMO_DATA_DIR "/");
const QString kList = QStringLiteral(QEVW_SOURCE_DIR "/demo/lists/seznam_20.txt");

// Adds the text of the result file the program writes to the exit code and the out and err streams
// captured by RunProcess.
struct Outcome : test_support::ProcessOutcome {
    std::string result;
};

class ProgramParts : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::EnsureGuiApp();
        // Skips instead of failing when the built window part or the demo data is missing, so a
        // partial build still passes.
        if (!QFile::exists(kProgramDir + "qevw_window.so") || !QFile::exists(kDemo + "kalvo.ces"))
            GTEST_SKIP() << "program or demo data not built";
        ASSERT_TRUE(tmp_.isValid());
        for (const char* d : {"temp", "run", "home", "entry"})
            QDir().mkpath(tmp_.path() + "/" + d);
        // Run points XDG_RUNTIME_DIR at this folder, and the XDG base-directory rules expect a
        // runtime directory that only its owner can use.
        QFile::setPermissions(tmp_.path() + "/run",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The entry alone, with the program's texts but without the window part.
        entry_ = tmp_.path() + "/entry/";
        // The window part is left out on purpose, so this folder holds the entry exactly as it
        // would run without qevw_window.so beside it.
        for (const char* f : {"qevw", "qevw.ces", "qevw.ang"})
            ASSERT_TRUE(QFile::copy(kProgramDir + f, entry_ + f)) << f;
        // The copy is given the built program's permissions so that it stays executable.
        QFile::setPermissions(entry_ + "qevw", QFile::permissions(kProgramDir + "qevw"));
    }

    // Runs qevw from folder in an environment that keeps it off the real user setup: temp,
    // runtime, home and config all point into tmp_, and the display variables are removed. gui
    // chooses Qt's offscreen platform. Variables in extra are applied last, so they override all
    // of these.
    Outcome Run(const QString& folder, const QStringList& args, bool gui,
                const QProcessEnvironment& extra = {}) const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("TEMP", tmp_.path() + "/temp");
        e.insert("XDG_RUNTIME_DIR", tmp_.path() + "/run");
        e.insert("HOME", tmp_.path() + "/home");
        e.insert("XDG_CONFIG_HOME", tmp_.path() + "/home/.config");
        for (const char* v :
             {"NODALCFG", "APPDATA", "USERPROFILE", "DISPLAY", "WAYLAND_DISPLAY", "QEVW_DEBUG"})
            e.remove(v);
        if (gui)
            e.insert("QT_QPA_PLATFORM", "offscreen");
        else
            e.remove("QT_QPA_PLATFORM");
        for (const QString& k : extra.keys())
            e.insert(k, extra.value(k));
        const QString result = tmp_.path() + "/temp/qevw_rez.txt";
        // Removing any earlier result file means an empty result shows that this run wrote
        // nothing.
        QFile::remove(result);
        Outcome o;
        // Only the ProcessOutcome base part of o is assigned here; result is filled in below.
        static_cast<test_support::ProcessOutcome&>(o) = test_support::RunProcess(folder + "qevw", args, e);
        QFile f(result);
        if (f.open(QIODevice::ReadOnly))
            o.result = f.readAll().toStdString();
        return o;
    }

    QTemporaryDir tmp_;
    QString entry_;
};

// Runs the same batch arguments from the full program folder and from the entry-only folder.
// Identical exit code, result and stderr show that the entry does this check without ever reaching
// for the window part.
TEST_F(ProgramParts, TheBatchCheckNeedsNeitherTheWindowPartNorTheToolkit)
{
    const QStringList args = {"/q=dupl", "/z", "-d=" + kDemo, "/b=" + kList};
    const Outcome whole = Run(kProgramDir, args, false);
    const Outcome alone = Run(entry_, args, false);
    EXPECT_EQ(whole.code, 1) << whole.err;
    EXPECT_EQ(whole.result, "{ \"alert\":true }\n");
    EXPECT_EQ(alone.code, whole.code) << alone.err;
    EXPECT_EQ(alone.result, whole.result);
    EXPECT_EQ(alone.err, whole.err);

    // What the dynamic loader would map for the entry: no Qt, no libcurl,
    // and (outside the sanitizer builds) not the shared C++ library either.
    QProcessEnvironment trace;
    // With this variable set, glibc's dynamic loader lists the libraries it would map and exits
    // without running the program, so exit code 0 and the listing on stdout are expected.
    trace.insert("LD_TRACE_LOADED_OBJECTS", "1");
    const Outcome libraries = Run(entry_, args, false, trace);
    ASSERT_EQ(libraries.code, 0) << libraries.err;
    EXPECT_NE(libraries.out.find("libc.so"), std::string::npos) << libraries.out;
    std::vector<const char*> absent = {"libQt6", "libcurl", "libjpeg", "libicu"};
#ifdef QEVW_ENTRY_STATIC_CXX
    // The C++ runtime libraries are checked only in builds that link them statically into the
    // entry.
    absent.insert(absent.end(), {"libstdc++", "libgcc_s"});
#endif
    for (const char* name : absent)
        EXPECT_EQ(libraries.out.find(name), std::string::npos) << name << " in\n" << libraries.out;
}

TEST_F(ProgramParts, AWindowRunNeedsTheWindowPartBesideTheProgram)
{
    const QStringList args = {"-d=" + kDemo};
    QProcessEnvironment grab;
    grab.insert("QEVW_GRAB", tmp_.path() + "/grab.png");
    grab.insert("QEVW_GRAB_QUIT", "1");

    // Without qevw_window.so the entry exits with 2, and its message names the full path where it
    // looked for the file.
    const Outcome missing = Run(entry_, args, true, grab);
    EXPECT_EQ(missing.code, 2);
    EXPECT_NE(missing.err.find("Cannot load the program's window part"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find((entry_ + "qevw_window.so").toStdString()), std::string::npos) << missing.err;

    ASSERT_TRUE(QFile::copy(kProgramDir + "qevw_window.so", entry_ + "qevw_window.so"));
    // The same folder with the window part copied in now starts a window and exits 0, reporting
    // its first frame on stderr.
    const Outcome started = Run(entry_, args, true, grab);
    EXPECT_EQ(started.code, 0) << started.err;
    EXPECT_NE(started.err.find("first frame after"), std::string::npos) << started.err;
    EXPECT_NE(started.out.find("window: type"), std::string::npos) << started.out;
}

} // namespace
