// The settings file survives a kill at any moment of its save: a child saves
// in a loop while the parent kills it (see tests/support/kill_harness.h); and
// two copies saving it at once, killed in turn, lose neither's change.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <thread>

#include "frame/config/config_file.h"
#include "platform/fs.h"
#include "support/kill_harness.h"
#include "tests/frame/config_test_support.h"

namespace {

int VersionIn(const std::string& text)
{
    const size_t at = text.find("version ");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 8);
}

TEST(KillSave, ASettingsSaveKilledAnywhereLeavesAWholeFile)
{
    // Every save changes a value and the file's length; a section the
    // program does not own is carried from save to save.
    kill_test::Kind kind;
    kind.name = "settings";
    kind.files = {"kalvo.ini"};
    kind.save = [](const std::string& folder, int k, const std::function<void()>&) {
        ConfigFile config;
        config.SetPaths(folder + "kalvo.ini", "");
        config.Load(configtest::TestInput());
        config.Update([k](ConfigValues& v) {
            v.notesEditor = "/opt/editor/version " + std::to_string(k) + "/" + std::string(k % 97, 'e');
            v.SignListName = k % 2 ? "ODD" : "";
        });
        config.Save(false);
    };
    // The carried section, then version 0 saved over it: the versions
    // start after it.
    kind.prepare = [&](const std::string& folder) {
        configtest::WriteBytes(folder + "kalvo.ini", configtest::CrLf({"[Mine]", "keep=1"}));
        kind.save(folder, 0, nullptr);
    };
    kind.version = [](const std::string& folder) {
        std::string text;
        return ReadWholeFile(folder + "kalvo.ini", text) == 0 ? VersionIn(text) : -1;
    };
    kind.nextStart = [](const std::string& folder, int k) -> std::string {
        ConfigFile config;
        config.SetPaths(folder + "kalvo.ini", "");
        config.Load(configtest::TestInput());
        if (config.LoadFailed() || config.LoadedPath() != folder + "kalvo.ini")
            return "the start did not read the file";
        if (VersionIn(config.Snapshot().notesEditor) != k)
            return "the start read " + config.Snapshot().notesEditor;
        if (configtest::ReadBytes(folder + "kalvo.ini").find("[Mine]\r\nkeep=1\r\n") == std::string::npos)
            return "the carried section is gone";
        return "";
    };
    kill_test::Run(kind).Go();
}

} // namespace

namespace {

// A copy of the program that saves the settings file in a loop: the program
// changes NOT= of [QEV news], its help copy READ=, each to "N. version"
// with a length that varies.  Each copy reads the file as a start does and
// goes on from the version it finds; after each save it writes the version
// saved to `report`.
struct Copy {
    const char* key;
    std::string ConfigValues::*field;
};
const Copy kCopies[] = {{"NOT=", &ConfigValues::newsNotice}, {"READ=", &ConfigValues::newsRead}};

int CopyVersion(const ConfigValues& v, const Copy& copy)
{
    const std::string& value = v.*copy.field;
    return value.empty() ? 0 : std::atoi(value.c_str());
}

[[noreturn]] void RunCopy(const std::string& path, const Copy& copy, int report)
{
    ConfigFile config;
    config.SetPaths(path, "");
    config.Load(configtest::TestInput());
    for (int k = CopyVersion(config.Snapshot(), copy) + 1;; ++k) {
        config.Update(
            [&](ConfigValues& v) { v.*copy.field = std::to_string(k) + ". " + std::string(k % 41, 'v'); });
        if (config.Save(false) && write(report, &k, sizeof k) != sizeof k)
            _exit(3);
        // Copies of the program leave the file alone between their saves; one
        // that saved without a pause would keep the lock from the other,
        // whose wait looks again every 20 ms.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

struct Running {
    pid_t pid = -1;
    int report = -1; // the read end of its pipe
};

Running StartCopy(const std::string& path, const Copy& copy)
{
    int ends[2];
    if (pipe(ends) != 0)
        return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        RunCopy(path, copy, ends[1]);
    }
    close(ends[1]);
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    return {pid, ends[0]};
}

// The highest version a copy reported so far.
void Drain(const Running& r, int& reported)
{
    int k = 0;
    while (read(r.report, &k, sizeof k) == sizeof k)
        reported = std::max(reported, k);
}

// Waits for a started copy's first save: a forked child's first save is
// many times slower than the next (see kill_harness.h), and the kills are
// meant for saves.  False when none came within ten seconds.
bool FirstSave(const Running& r, int& reported)
{
    pollfd p{r.report, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1)
        return false;
    Drain(r, reported);
    return true;
}

} // namespace

// The program and its help copy save the one settings file at once, and one
// of them, in turn, is killed at a random moment and started again: every
// file is whole, and no version a copy has saved is ever lost, whoever saved
// after it.
TEST(KillSave, TwoCopiesSavingOneSettingsFileLoseNeithersChange)
{
    const int rounds = kill_test::EnvNumber("QEVW_KILL_ROUNDS", 1000);
    const int seconds = kill_test::EnvNumber("QEVW_KILL_SECONDS", kill_test::DefaultSeconds());
    const unsigned seed = kill_test::Seed();
    std::printf("[kill two copies] seed %u (QEVW_KILL_SEED=%u repeats it)\n", seed, seed);
    std::mt19937 rng(seed);
    const auto folderHolder = kill_test::ScratchFolder();
    ASSERT_TRUE(folderHolder->isValid());
    const std::string path = folderHolder->path().toStdString() + "/kalvo.ini";
    configtest::WriteBytes(path, configtest::CrLf({"[Mine]", "keep=1"}));

    Running running[2] = {StartCopy(path, kCopies[0]), StartCopy(path, kCopies[1])};
    int reported[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(FirstSave(running[i], reported[i])) << kCopies[i].key << " copy saved nothing";
    int seen[2] = {0, 0};
    int kills = 0;
    int midSave = 0; // kills that left the victim's temporary file
    size_t leftovers = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(seconds);
    std::string failure;
    while (failure.empty() && kills < rounds && std::chrono::steady_clock::now() < deadline) {
        ASSERT_GT(running[0].pid, 0);
        ASSERT_GT(running[1].pid, 0);
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng)));
        const int victim = kills % 2;
        kill(running[victim].pid, SIGKILL);
        int status = 0;
        waitpid(running[victim].pid, &status, 0);
        ++kills;
        if (!WIFSIGNALED(status)) {
            failure =
                std::string(kCopies[victim].key) + " copy ended by itself, status " + std::to_string(status);
            break;
        }
        const size_t nowLeft = kill_test::Leftovers(folderHolder->path().toStdString()).size();
        midSave += nowLeft > leftovers ? 1 : 0;
        leftovers = nowLeft;
        // What both reported before the file is read: saved by then.
        for (int i = 0; i < 2; ++i)
            Drain(running[i], reported[i]);
        close(running[victim].report);

        const std::string text = configtest::ReadBytes(path);
        const ConfigValues v = ReadConfigText(text, configtest::TestInput());
        if (text.find("[Mine]\r\nkeep=1\r\n") == std::string::npos ||
            text.find("[QEV news]\r\n") == std::string::npos || text.size() < 4 ||
            text.substr(text.size() - 4) != "\r\n\r\n")
            failure = "the file is not whole: " + std::to_string(text.size()) + " bytes";
        for (int i = 0; i < 2 && failure.empty(); ++i) {
            const int found = CopyVersion(v, kCopies[i]);
            if (found < std::max(reported[i], seen[i]))
                failure = std::string(kCopies[i].key) + " " + std::to_string(found) +
                          " in the file after version " + std::to_string(std::max(reported[i], seen[i])) +
                          " was saved";
            seen[i] = std::max(seen[i], found);
        }
        if (!failure.empty())
            failure += " (kill " + std::to_string(kills) + ", seed " + std::to_string(seed) + ")";
        running[victim] = StartCopy(path, kCopies[victim]);
        if (failure.empty() && !FirstSave(running[victim], reported[victim]))
            failure = std::string(kCopies[victim].key) + " copy saved nothing after its start";
    }
    for (Running& r : running) {
        if (r.pid > 0) {
            kill(r.pid, SIGKILL);
            waitpid(r.pid, nullptr, 0);
            close(r.report);
        }
    }
    EXPECT_EQ(failure, "");
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "[kill two copies] %d kills in %.1f s, %d inside a save; versions seen: program %d, help %d\n", kills,
        took, midSave, seen[0], seen[1]);
    EXPECT_GE(kills, std::min(rounds, 100)) << "too few kills in the time allowed";
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
}
