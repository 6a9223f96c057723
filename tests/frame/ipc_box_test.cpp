// A request handed over while a box or a dialog of a data window is open,
// between two real copies of the program on the demo data: the first copy is
// driven to the box by a user's input (the input plugin of
// tests/support/input_driver.cpp), a second start hands "-a=LL 0000314"
// over, then the box is answered.  Serving a request closes every data
// window, the box's own window among them; so the copy serves it only after
// the box, and goes on.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datastore/packed_text.h"
#include "platform/fs.h"
#include "start_fixtures.h"
#include "viewers/max_dose.h"

namespace {

const QString kProgram = QStringLiteral(QEVW_PROGRAM_DIR "/qevw");
const std::string kDemo = QEVW_DEMO_DATA_DIR "/";

// The second start, and what the first copy prints once it served it.
const QStringList kSecondStart{QString::fromStdString("-d=" + kDemo), QStringLiteral("-a=LL"),
                               QStringLiteral("0000314")};
const std::string kServed = "served: |1=0000314|a=LL";

// What the first copy needs besides the demo data.
enum class Needs {
    None,
    DamagedSpc,      // a data folder whose "spc.dat" decodes to other lengths than it says
    BrokenEditor,    // a maximal-dose editor that is not a program; the join done
    MaxDoseNotJoined // the demo's editor stand-in; the maximal doses not joined yet
};

struct Road {
    const char* name;
    Needs needs;
    std::vector<const char*> start; // the first copy's arguments after "-d="
    // Output the copy prints, each followed by a command of the input plugin.
    std::vector<std::pair<const char*, const char*>> steps;
    const char* open;                // the line that shows the box or dialog
    std::vector<const char*> answer; // the commands that answer it
    const char* exported = nullptr;  // the file the road exports into
};

void PrintTo(const Road& road, std::ostream* os)
{
    *os << road.name;
}

// A copy of the program with its output gathered, and the plugin's input.
class Copy {
public:
    Copy(const QStringList& args, const QProcessEnvironment& env, const QString& folder)
    {
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(folder);
        process_.start(kProgram, args);
        started_ = process_.waitForStarted(10000);
    }
    ~Copy()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }

    bool Started() const { return started_; }
    bool Running() const { return process_.state() == QProcess::Running; }
    const std::string& Out() const { return out_; }
    // The output without the menu lists, for a failure's message.
    std::string Shown() const
    {
        std::string shown;
        for (const QString& line : QString::fromStdString(out_).split(QLatin1Char('\n')))
            if (!line.startsWith(QLatin1String("menu")) && !line.startsWith(QLatin1String("tool button")))
                shown += line.toStdString() + "\n";
        return shown;
    }

    // Where `text` starts at or after `from` in the output, waiting for it;
    // npos when it does not come or the copy ended.
    size_t WaitFor(const std::string& text, size_t from = 0, int ms = 30000)
    {
        const QDeadlineTimer deadline(ms);
        for (;;) {
            Gather(0);
            if (const size_t at = out_.find(text, from); at != std::string::npos)
                return at;
            if (!Running() || deadline.hasExpired())
                return std::string::npos;
            Gather(50);
        }
    }

    void Command(const std::string& line)
    {
        process_.write((line + "\n").c_str());
        process_.waitForBytesWritten(5000);
    }

private:
    void Gather(int ms)
    {
        if (ms > 0)
            process_.waitForReadyRead(ms);
        out_ += process_.readAllStandardOutput().toStdString();
    }

    QProcess process_;
    bool started_ = false;
    std::string out_;
};

// Every record of the demo's SPC file, its text length raised by one.
void WriteDamagedSpc(const std::string& folder)
{
    std::string bytes;
    ASSERT_EQ(ReadWholeFile(kDemo + "spc.dat", bytes), 0);
    TPackedTextFile reader;
    ASSERT_TRUE(OpenPackedText(reader, kDemo + "spc.dat"));
    PackedRecordHead head;
    int records = 0;
    for (int64_t at = kPackedHeaderSize; at < static_cast<int64_t>(bytes.size()); at = head.nextOffset) {
        ASSERT_EQ(ReadPackedHead(reader, at, head), 0);
        char& low = bytes[static_cast<size_t>(at) + 2]; // the text length's low byte
        low = static_cast<char>(static_cast<uint8_t>(low) + 1);
        ++records;
    }
    ClosePackedText(reader);
    ASSERT_GT(records, 0);
    ASSERT_EQ(WriteFileAtomic(folder + "spc.dat", bytes), 0);
}

class NoProgress : public MaxDoseProgress {
public:
    void Append(const std::string&) override {}
};

class HandOverUnderABox : public ::testing::TestWithParam<Road> {
protected:
    void SetUp() override
    {
        start_test::EnsureApp();
        if (!QFile::exists(kProgram) || !QFile::exists(QString::fromStdString(kDemo + "kalvo.ces")))
            GTEST_SKIP() << "program or demo data not built";
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path().toStdString() + "/";
        for (const char* sub : {"home/.config", "run", "notes"})
            QDir().mkpath(QString::fromStdString(root + sub));
        QFile::setPermissions(QString::fromStdString(root + "run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QEVW_DEBUG", "APPDATA", "USERPROFILE"})
            env.remove(name);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QEVW_REPORT_WINDOWS", "1");
        env.insert("HOME", QString::fromStdString(root + "home"));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(root + "home/.config"));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(root + "run"));
        env.insert("QEVNOTES", QString::fromStdString(root + "notes"));
        env.insert("NODALCFG", QString::fromStdString(root + "kalvo.ini"));
        env.insert("MAXDOSE_EDITOR_LOG", QString::fromStdString(root + "editor.log"));
        env.insert("QT_PLUGIN_PATH", QStringLiteral(QEVW_TEST_PLUGIN_DIR));
        env.insert("QT_QPA_GENERIC_PLUGINS", "qevwinput");
    }

    // The data folder of the first copy.
    std::string Prepare(Needs needs)
    {
        std::string settings = "[QEV other]\r\n";
        std::string data = kDemo;
        if (needs == Needs::DamagedSpc) {
            data = root + "data/";
            std::filesystem::copy(kDemo, data, std::filesystem::copy_options::recursive);
            WriteDamagedSpc(data);
        }
        if (needs == Needs::BrokenEditor || needs == Needs::MaxDoseNotJoined) {
            const std::string maxim = root + "maxim/";
            std::filesystem::copy(kDemo + "maxim", maxim, std::filesystem::copy_options::recursive);
            std::string editor = QEVW_SOURCE_DIR "/tools/maxdose_editor_standin.sh";
            if (needs == Needs::BrokenEditor) {
                editor = root + "editor.txt";
                EXPECT_EQ(WriteFileAtomic(editor, "not a program\n"), 0);
                NoProgress progress;
                MaxDoseCounts counts;
                RunMaxDoseBatch(kDemo, maxim, progress, &counts);
                EXPECT_TRUE(counts.written) << counts.writeError;
            }
            settings = "[.chir]\r\nmaxim=" + editor + "\r\n[.jipka]\r\nmax=" + maxim + "\r\n";
        }
        EXPECT_EQ(WriteFileAtomic(root + "kalvo.ini", settings), 0);
        return data;
    }

    QTemporaryDir tmp;
    std::string root;
    QProcessEnvironment env;
};

TEST_P(HandOverUnderABox, IsServedAfterTheBoxAndTheCopyGoesOn)
{
    const Road& road = GetParam();
    QStringList args{QString::fromStdString("-d=" + Prepare(road.needs))};
    for (const char* a : road.start)
        args << QString::fromUtf8(a);
    Copy first(args, env, tmp.path());
    ASSERT_TRUE(first.Started());
    size_t at = first.WaitFor("window: type 3");
    ASSERT_NE(at, std::string::npos) << first.Shown();
    for (const auto& [output, command] : road.steps) {
        at = first.WaitFor(output, at);
        ASSERT_NE(at, std::string::npos) << "no \"" << output << "\": " << first.Shown();
        first.Command(command);
        ++at;
    }
    at = first.WaitFor(road.open, at);
    ASSERT_NE(at, std::string::npos) << "the box did not open: " << first.Shown();

    // The second start gets its answer at once and ends without a window.
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(kProgram, kSecondStart);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardOutput().toStdString().find("window:"), std::string::npos);

    for (const char* command : road.answer)
        first.Command(command);
    const std::string answered = std::string("driver: done ") + road.answer.back();
    const size_t answer = first.WaitFor(answered, at);
    const size_t served = first.WaitFor(kServed, at);
    ASSERT_NE(served, std::string::npos) << "the request was never served: " << first.Shown();
    ASSERT_NE(answer, std::string::npos) << first.Shown();
    EXPECT_GT(served, answer) << "served while the box was open: " << first.Shown();
    // The request's leaflet is the window in front, and the copy lives on.
    first.Command("active");
    const size_t active = first.WaitFor("driver: active ", served);
    ASSERT_NE(active, std::string::npos) << "the copy ended: " << first.Shown();
    const std::string title = first.Out().substr(active, first.Out().find('\n', active) - active);
    EXPECT_NE(title.find("0000314"), std::string::npos) << title;
    QThread::msleep(300);
    EXPECT_TRUE(first.Running()) << "the copy ended: " << first.Shown();

    if (road.exported != nullptr) {
        std::string rtf;
        ASSERT_EQ(ReadWholeFile(root + road.exported, rtf), 0);
        EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u) << rtf.substr(0, 100);
        EXPECT_NE(rtf.find("0000113"), std::string::npos) << "not the leaflet the dialog was for";
        size_t paragraphs = 0;
        for (size_t p = rtf.find("\\par"); p != std::string::npos; p = rtf.find("\\par", p + 1))
            ++paragraphs;
        EXPECT_GT(paragraphs, 20u) << "the leaflet's text is missing: " << rtf.size() << " bytes";
    }
}

const Road kRoads[] = {
    {"DamagedDataBox",
     Needs::DamagedSpc,
     {"-a=SP", "0000113"},
     {},
     "window shown: QMessageBox",
     {"key Return"}},
    {"EditorNotStartedBox",
     Needs::BrokenEditor,
     {"-a=LL", "0000113"},
     {{"data window: dLL", "menu Databáze/Maximální dávky"}},
     "window shown: QMessageBox",
     {"key Return"}},
    {"NewNoteQuestion",
     Needs::None,
     {"-a=LL", "0000113"},
     {{"data window: dLL", "menu Přípravek/Poznámky uživatele"}, {"data window: dNO", "click FnEdit"}},
     "window shown: QMessageBox",
     {"key Return"}},
    {"ParagraphChooser",
     Needs::None,
     {"-a=SP", "0000113"},
     {{"data window: dSP", "click FnParagr"}},
     "window shown: TVybOdst",
     {"click bOK"}},
    // A start with something to show: a start without drops the lists menu
    // down, which would take the keys.
    {"ReimbursementKinds",
     Needs::None,
     {"-a=LL", "0000113"},
     {{"data window: dLL", "menu Ceny/Úhradové skupiny"},
      {"window shown: TUhrada", "key Return"},
      {"data window: RNA", "key Shift+F2"}},
     "window shown: TUhrada",
     {"key Return"}},
    {"ExportFileDialog",
     Needs::None,
     {"-a=LL", "0000113"},
     {{"data window: dLL", "key Ctrl+E"}},
     "window shown: QFileDialog",
     {"type leaflet.rtf", "key Return"},
     "leaflet.rtf"},
    {"MaximalDoseJoin",
     Needs::MaxDoseNotJoined,
     {"-a=LL", "0000113"},
     {{"data window: dLL", "menu Databáze/Maximální dávky"}},
     "window shown: Tviz",
     {"key Escape"}},
};

INSTANTIATE_TEST_SUITE_P(Roads, HandOverUnderABox, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) { return info.param.name; });

} // namespace
