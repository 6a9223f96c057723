/*
 * Downloads an update package into the private download folder, unpacks it into the program
 * folder, tests the unpacked data, then marks the folder complete and points the launcher at it.
 * InstallerRun keeps references to the shared InstallerState, the services, the place, the text
 * lookup and a stop flag. Body calls the steps in that order. A step that returns false has
 * already written its own failure state. Anything thrown reaches Run, which turns it into FailRun.
 * End follows Body in every case. RunExeCopier is a separate path: it copies the program into a
 * new folder and starts that copy. The services are function slots that RealInstallerServices
 * fills with the real calls.
 */
#include "maintenance/installer_workers.h"

#include <cctype>
#include <stdexcept>

#include "datastore/db_status.h"
#include "datastore/kamenici.h"
#include "datastore/run_log.h"
#include "datastore/service_hooks.h"
#include "datastore/system_reasons.h"
#include "datastore/text_table.h"
#include "frame/start/command_line.h"
#include "frame/start/ipc.h"
#include "maintenance/download_folder.h"
#include "maintenance/folder_log.h"
#include "maintenance/http_client.h"
#include "maintenance/installer_state.h"
#include "maintenance/server_list.h"
#include "maintenance/version_folders.h"
#include "platform/ascii.h"
#include "platform/cp1250.h"
#include "platform/file_saver.h"
#include "platform/fs.h"

namespace {

// Progress and totals of the download step count whole megabytes of this size.
constexpr int64_t kMegabyte = 1048576;
// The download detail keeps at most this many characters of the package name plus ": ".
constexpr size_t kMaxDetailName = 33;

// A failure of the run, worded for the page already (display text).
class RunFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The run's end in step 7 for a worker's failure: the running step's
// result carries the text, the log keeps it (or what the log is to say
// instead).
void FailRun(InstallerState& state, const std::string& text, const std::string& logText = {})
{
    // The step is read before it is overwritten, so the error text lands in the result of the step
    // that was running when the run failed.
    const uint16_t n = state.step.load();
    state.AppendResult(n, " error " + text);
    InstallerLogLine("E: " + (logText.empty() ? text : logText));
    state.stepCount = 4;
    state.state = InstallState::WorkerFailed;
    state.step = InstallStep::Failed;
}

// A path of the system (UTF-8) inside a text of the page, its title or its
// log, which are all in the display code page.
std::string Shown(const std::string& path)
{
    return Utf8ToCp1250Lossy(path);
}

std::string Lower(std::string_view s)
{
    return AsciiLower(std::string(s));
}

// The launcher's target may end in a slash; "abc/" becomes "abc", so it compares equal to a bare
// folder name.
std::string WithoutSlash(std::string name)
{
    if (!name.empty() && name.back() == '/')
        name.pop_back();
    return name;
}

// The data-store errors of the data test become lines of the test.
thread_local InstallerState* t_checkState = nullptr;
void AddDbErrorLine(const TFileId& id, int32_t, uint16_t)
{
    // A hook call outside the test finds no state and adds nothing.
    if (t_checkState != nullptr)
        t_checkState->AddMessage(FileIdToStr(id) + " " + std::to_string(DbStatus));
}

// One installer run. It holds only references, so the state, services, place, text lookup and stop
// flag must outlive Run. local_ stays empty until Download sets the package path.
class InstallerRun {
public:
    InstallerRun(InstallerState& state, const InstallerServices& services, const InstallerPlace& place,
                 const InstallerTextLookup& text, const std::atomic<bool>& stop)
        : st_(state), sv_(services), place_(place), text_(text), stop_(stop)
    {}

    void Run()
    {
        // Each kind of failure ends in Failed, which removes the package only for some steps.
        try {
            Body();
        } catch (const RunFailure& e) {
            Failed(e.what());
        } catch (const std::exception& e) {
            // A library's text is English: the page gets the program's
            // words, the log the library's.
            Failed(KamToWin(ExceptionReasonText(e)), e.what());
        } catch (...) {
            // The page gets the program's own internal-reason text; the log gets a fixed English
            // line.
            Failed(Text("Duvod", "Vnitrni"), "unknown exception");
        }
        // End runs after success and failure alike. An exception from End is swallowed so that Run
        // never throws.
        try {
            End();
        } catch (...) {
            // The log could not be finished; the page shows the state.
        }
    }

private:
    std::string Text(const char* section, const char* key) const { return text_(section, key); }
    // With no file-system service set, the real file system is used.
    FileSystemOps& Files() const { return sv_.files != nullptr ? *sv_.files : RealFileSystem(); }
    void Title(const char* key) const
    {
        if (sv_.setTitle)
            sv_.setTitle("KALVO - " + Text("Inst", key));
    }
    // The flag is only tested between steps. During unpacking, the unzip progress callback checks
    // it as well.
    void StopPoint() const
    {
        if (stop_.load())
            throw RunFailure(Text("Duvod", "Zastavil"));
    }
    // A package that failed to unpack or test is fetched anew by the next
    // try.
    void Failed(const std::string& text, const std::string& logText = {})
    {
        // A failed download has already removed its own file, and after Switch nothing is removed.
        const uint16_t step = st_.step.load();
        if (step == InstallStep::Unpack || step == InstallStep::DataTest)
            RemovePackage();
        FailRun(st_, text, logText);
    }
    void RemovePackage() const
    {
        if (!local_.empty() && FileExists(local_))
            Files().Remove(local_);
    }

    void Body()
    {
        OpenLog();
        st_.step = InstallStep::Download;
        st_.state = InstallState::Downloading;
        st_.ClearMessages();
        Title("st2");
        // A false return means the step already set its failure state and Failed step; Body just
        // stops, and End still follows.
        if (!Download())
            return;
        StopPoint();
        if (!Unpack())
            return;
        StopPoint();
        if (!TestData())
            return;
        Switch();
    }

    // Taken under the log's mutex. A log that is already open is kept; otherwise one is created in
    // the program folder, and a nonzero create code becomes the failure text together with the
    // path.
    void OpenLog()
    {
        InstallerLogHandle& h = InstallerLog();
        std::lock_guard lock(h.mutex);
        if (h.log.IsOpen())
            return;
        if (const int r = h.log.Create(place_.programFolder + kInstallerLogName))
            throw RunFailure(Text("Chyby", "FileSave") + Shown(place_.programFolder + kInstallerLogName) +
                             " " + std::to_string(r));
        h.log.Line("... continue");
    }

    bool Download()
    {
        std::string folder;
        // A nonzero code means no download folder; the failure text shows whatever path was filled
        // in.
        if (const int r = sv_.downloadFolder(folder))
            throw RunFailure(Text("Chyby", "FileSave") + Shown(folder) + " " + std::to_string(r));
        local_ = folder + place_.package;
        const int64_t expected = place_.expectedSize;
        st_.SetResult(InstallStep::Download, place_.package);
        // A package already of the expected size is not fetched again, so a package left by an
        // earlier try is reused.
        if (FileSize(local_) != expected) {
            st_.progress = 0;
            // Expected bytes / 1 MiB + 1, so a 5.5 MiB package gives a total of 6 and a zero-byte
            // one gives 1. Progress counts whole megabytes rounded down.
            st_.total = static_cast<int32_t>(expected / kMegabyte + 1);
            st_.SetDetail(InstallStep::Download, Shown(local_));
            const std::string url = UpdateServerUrl("/files/" + place_.package);
            const int rc = sv_.download(url, local_, [this](int64_t bytes) {
                st_.progress = static_cast<int32_t>(bytes / kMegabyte);
            });
            // A download error is only recorded here; the size check below decides the outcome.
            if (rc != 0)
                st_.AddMessage("GetInet failure " + std::to_string(rc));
        }
        // Only the size decides: an error that left the whole file passes.
        const int64_t actual = FileSize(local_);
        if (actual != expected) {
            // Offline, the message names the broken connection. Online, it gives the missing byte
            // count: an expected 1000 with no file at all (negative size counted as 0) gives "size
            // dif 1000".
            const bool online = sv_.isOnline() != 0;
            st_.AddMessage(online ? "size dif " + std::to_string(expected - std::max<int64_t>(actual, 0))
                                  : std::string("web crash"));
            // Messages were cleared in Body, so the first one is the download's error line if
            // there was one, otherwise the size line just added.
            const std::string first = st_.Messages().front();
            st_.AppendDetail(InstallStep::Download, " error: " + first);
            st_.AppendResult(InstallStep::Download,
                             online ? " error " + first : " " + Text("Chyby", "NetNo"));
            RemovePackage();
            st_.progress = 100;
            st_.state = InstallState::DownloadFailed;
            st_.stepCount = 4;
            st_.step = InstallStep::Failed;
            return false;
        }
        // For a package named "abc.zip" the detail reads "abc.zip: " followed by PackageMegabytes
        // of the actual size and " MB".
        st_.SetDetail(InstallStep::Download, (place_.package + ": ").substr(0, kMaxDetailName) +
                                                 std::to_string(PackageMegabytes(actual)) + " MB");
        // The run log is flushed first so its lines come before this step's line in the installer
        // log.
        FlushRunLogToInstallerLog();
        InstallerLogLine("2: " + st_.Detail(InstallStep::Download));
        return true;
    }

    bool Unpack()
    {
        st_.step = InstallStep::Unpack;
        st_.state = InstallState::Unpacking;
        st_.SetDetail(InstallStep::Unpack, Shown(place_.programFolder));
        Title("st3");
        st_.progress = 0;
        // The callback sets total to the entry count and progress to the entry's index, and lists
        // each entry name. Returning false asks unzip to stop.
        const UnzipResult r =
            sv_.unzip(local_, place_.programFolder, [this](int index, int count, const std::string& name) {
                st_.total = count;
                st_.progress = index;
                st_.AddMessage(Shown(name));
                return !stop_.load();
            });
        // Thrown while the step is Unpack, so Failed removes the package and the next try fetches
        // it anew.
        if (!r.Ok())
            throw RunFailure(Shown(r.entry) + " " + r.error);
        // Progress is set to the total so the bar ends full.
        st_.progress = st_.total.load();
        st_.SetResult(InstallStep::Unpack, Shown(place_.programFolder));
        st_.state = InstallState::Testing;
        FlushRunLogToInstallerLog();
        InstallerLogLine("3: " + st_.Detail(InstallStep::Unpack));
        return true;
    }

    bool TestData()
    {
        st_.step = InstallStep::DataTest;
        st_.progress = 0;
        Title("st4");
        st_.ClearMessages();
        // The previous hook is restored by Restore's destructor, so the hook and t_checkState are
        // reset even when checkData throws.
        t_checkState = &st_;
        const TDbErrorHook oldHook = ThreadDbErrorHook;
        ThreadDbErrorHook = &AddDbErrorLine;
        struct Restore {
            TDbErrorHook hook;
            ~Restore()
            {
                ThreadDbErrorHook = hook;
                t_checkState = nullptr;
            }
        } restore{oldHook};
        sv_.checkData(place_.programFolder, [this](const std::string& line) {
            // Each line is converted to the display code page. Lines starting with '!' are kept
            // but do not advance the progress.
            st_.AddMessage(KamToWin(line));
            if (line.empty() || line[0] != '!')
                st_.progress += 1;
        });
        // Only the first two lines and those starting with a space or '!' stay. The result is the
        // first kept line, or "OK" when none is left.
        const std::vector<std::string> lines = FilterCheckLines(st_.Messages());
        st_.SetMessages(lines);
        st_.SetResult(InstallStep::DataTest, lines.empty() ? std::string("OK") : lines[0]);
        // CheckLinesFailed requires more than two lines, so lines[2], the first line after the two
        // leading ones, exists.
        if (CheckLinesFailed(lines)) {
            st_.SetResult(InstallStep::DataTest, lines[2]);
            FlushRunLogToInstallerLog();
            for (const std::string& line : lines)
                InstallerLogLine(line);
            InstallerLogLine("4: --KO");
            RemovePackage();
            st_.state = InstallState::DataTestFailed;
            st_.stepCount = 4;
            st_.step = InstallStep::Failed;
            return false;
        }
        st_.SetDetail(InstallStep::DataTest, st_.Result(InstallStep::DataTest));
        FlushRunLogToInstallerLog();
        InstallerLogLine("4: " + st_.Detail(InstallStep::DataTest));
        return true;
    }

    // The folder's log goes before any launcher names the folder: a log
    // still there marks an unfinished folder, and a kill between the two
    // steps then leaves a complete folder the launcher does not name yet
    // (the installation settings offer to start it), never a launcher
    // naming an unfinished one.  The lines after it go to the run log.
    bool CompleteFolder()
    {
        FlushRunLogToInstallerLog();
        InstallerLogHandle& h = InstallerLog();
        std::lock_guard lock(h.mutex);
        // The unpacked files are synced before the log is deleted, so the log's removal cannot
        // reach the disk ahead of the files it vouches for.
        Files().SyncFolder(place_.programFolder);
        if (!h.log.IsOpen())
            return !FileExists(place_.programFolder + kInstallerLogName);
        const std::string path = h.log.Path();
        const int r = h.log.Delete();
        // The folder counts as complete when the delete succeeded or the file is gone anyway. The
        // second sync makes that removal durable.
        if (r == 0 || !FileExists(path)) {
            Files().SyncFolder(place_.programFolder);
            return true;
        }
        // Still unfinished: the log stays, with the reason.
        h.log.Open(path);
        h.log.Line("5d: log " + std::to_string(r));
        return false;
    }

    void Switch()
    {
        st_.state = InstallState::Installed;
        InstallerLogLine("5c: 0 " + std::to_string(DbStatus));
        // If the folder is not complete, the state set above is replaced by WorkerFailed, with a
        // step count of 5 instead of FailRun's 4.
        if (!CompleteFolder()) {
            st_.state = InstallState::WorkerFailed;
            st_.stepCount = 5;
            st_.step = InstallStep::Failed;
            return;
        }
        // The folder's log has been deleted, so the lines of this step go to the run log.
        const auto note = [](const std::string& line) { AppendRunLog(line + "\r\n"); };
        const std::string& base = place_.installBase;
        if (base.empty()) {
            note("5d: no base");
        } else {
            const std::string name = LastFolderPart(place_.programFolder);
            const std::string launcher = base + kLauncherName;
            // A name-wise comparison: an empty or missing launcher target loses to any name, so
            // the launcher is written.
            const std::string current = WithoutSlash(ReadLauncherTarget(launcher));
            // Only forward: a launcher naming a newer folder stays.
            if (Lower(name) > Lower(current))
                note("5d: " + std::to_string(sv_.writeLauncher(base, name)));
            else
                note("5d: kept " + current);
            // Read again after the possible write, so the checks below use what the launcher
            // actually names.
            const std::string named = WithoutSlash(ReadLauncherTarget(launcher));
            const std::string old = FindOldProgramFolder(base, name, named);
            note("5e: " + old);
            if (!old.empty()) {
                // An installation of the old layout: its launcher moves to the
                // new folder, and the old folder goes once nothing names it.
                if (named.empty() || Lower(named) == Lower(old))
                    note("5f: " + std::to_string(sv_.writeLauncher(base, name)));
                // Read once more. The old folder is deleted only when the launcher does not name
                // it, for example when rewriting it failed; "5g: 1" records a folder that still
                // exists.
                if (Lower(WithoutSlash(ReadLauncherTarget(launcher))) != Lower(old)) {
                    DeleteFolderTree(base, old);
                    note("5g: " + std::to_string(FolderExists(base + old) ? 1 : 0));
                }
            }
        }
        st_.SetResult(InstallStep::Switch, Text("Klic", "rdy"));
        st_.step = InstallStep::Finished;
    }

    void End()
    {
        FlushRunLogToInstallerLog();
        // When finished, the folder log is gone, so the closing line goes to the run log.
        if (st_.step.load() == InstallStep::Finished)
            AppendRunLog("E: " + st_.Result(InstallStep::Switch) + "\r\n"); // the log went before the switch
        else
            InstallerLogLine("E: " + st_.Result(InstallStep::Switch));
        InstallerLogHandle& h = InstallerLog();
        {
            std::lock_guard lock(h.mutex);
            if (st_.step.load() == InstallStep::Finished) {
                // CompleteFolder removed it; nothing names the folder before.
            } else if (h.log.IsOpen()) {
                // A failed run leaves its folder log on disk, ending in the where-line, which
                // keeps the folder marked unfinished.
                h.log.Line("6 " + InstallerWhereLine(st_));
                h.log.Close();
            }
        }
        if (sv_.restoreWindow)
            sv_.restoreWindow();
    }

    InstallerState& st_;
    const InstallerServices& sv_;
    const InstallerPlace& place_;
    const InstallerTextLookup& text_;
    const std::atomic<bool>& stop_;
    std::string local_;
};

} // namespace

InstallerServices RealInstallerServices()
{
    // The file-system slot is left as constructed; Files() and RunExeCopier use the real file
    // system when it is null.
    InstallerServices s;
    s.isOnline = [] { return IsOnline(); };
    s.downloadFolder = [](std::string& folder) { return PrivateDownloadFolder(folder); };
    s.download = [](const std::string& url, const std::string& target,
                    const std::function<void(int64_t)>& progress) {
        return HttpDownloadToFile(url, target, progress);
    };
    s.unzip = [](const std::string& archive, const std::string& folder, const UnzipProgress& progress) {
        return UnzipAll(archive, folder, RealFileSystem(), progress);
    };
    s.checkData = [](const std::string& folder, const ManifestReport& report) {
        DataManifest(folder, true, "", report);
    };
    s.copyProgramFiles = [](const std::string& from, const std::string& to) {
        return CopyProgramFiles(from, to);
    };
    s.writeLauncher = [](const std::string& base, const std::string& name) {
        return WriteLauncher(base, name);
    };
    s.shellOpen = [](const std::string& file, const std::vector<std::string>& arguments) {
        return ShellOpen(file, arguments, false);
    };
    return s;
}

bool IsInstallablePackage(const std::string& package)
{
    // A list name ending in ".zip" with something before it: "a.zip" passes, ".zip" alone does
    // not.
    return IsListName(package) && package.size() > 4 && package.compare(package.size() - 4, 4, ".zip") == 0;
}

int64_t PackageMegabytes(int64_t bytes)
{
    // The bytes are cut to whole KiB, then rounded up to the next MiB from 324 KiB past a whole
    // MiB: 1.5 MiB (1536 KiB) gives 2; 1 300 000 bytes (1269 KiB) gives 1.
    return (bytes / 1024 + 700) / 1024;
}

// The list is taken by value so that kept lines can be moved out.
std::vector<std::string> FilterCheckLines(std::vector<std::string> lines)
{
    std::vector<std::string> kept;
    for (size_t i = 0; i < lines.size(); ++i)
        if (i < 2 || (!lines[i].empty() && (lines[i][0] == ' ' || lines[i][0] == '!')))
            kept.push_back(std::move(lines[i]));
    return kept;
}

bool CheckLinesFailed(const std::vector<std::string>& lines)
{
    // More than two lines, and the last one not starting with a space (an empty last line counts
    // as failing): {"h1","h2"," ok"} passes, {"h1","h2","!x"} fails.
    return lines.size() > 2 && (lines.back().empty() || lines.back()[0] != ' ');
}

std::string FindOldProgramFolder(const std::string& base, const std::string& running,
                                 const std::string& launcherTarget)
{
    // Only folders of at least four characters whose lowered name is "win" plus a digit qualify.
    // The running folder and the launcher's target are excluded, ignoring case. The greatest
    // lowered name wins and is returned in its own spelling; the result is empty when nothing
    // qualifies.
    std::string found;
    for (const FolderEntry& e : ListFolder(base)) {
        if (e.kind != FolderEntry::Kind::Folder || e.name.size() < 4)
            continue;
        const std::string lower = Lower(e.name);
        if (lower.compare(0, 3, "win") != 0 || !std::isdigit(static_cast<unsigned char>(lower[3])))
            continue;
        if (lower == Lower(running) || lower == Lower(launcherTarget))
            continue;
        if (found.empty() || lower > Lower(found))
            found = e.name;
    }
    return found;
}

void RunInstaller(InstallerState& state, const InstallerServices& services, const InstallerPlace& place,
                  const InstallerTextLookup& text, const std::atomic<bool>& stop)
{
    InstallerRun(state, services, place, text, stop).Run();
}

void RunExeCopier(InstallerState& state, const InstallerServices& services, const InstallerPlace& place,
                  const InstallerTextLookup& text)
{
    try {
        // The step is set first, so any failure below lands in the download step's result.
        state.step = InstallStep::Download;
        const std::string name = FolderOfPackage(place.package);
        if (name.empty() || place.installBase.empty())
            throw RunFailure(text("Chyby", "WrPath"));
        const std::string folder = place.installBase + name;
        FileSystemOps& fs = services.files != nullptr ? *services.files : RealFileSystem();
        if (fs.MakeFolders(folder) != 0)
            throw RunFailure(text("Chyby", "PathNew") + Shown(folder));
        // The log created in the new folder marks that folder as unfinished until the copy started
        // from it completes the installation.
        FolderLog log(fs);
        if (const int r = log.Create(folder + kInstallerLogName))
            throw RunFailure(text("Chyby", "FileSave") + Shown(folder + kInstallerLogName) + " " +
                             std::to_string(r));
        log.Line("start instal / virgin");
        const std::string failed = services.copyProgramFiles(place.programFolder, folder);
        // The run log taken during the copy goes into the folder's log.
        log.Append(TakeRunLog());
        if (!failed.empty()) {
            log.Line("error copy " + failed);
            log.Close();
            throw RunFailure(text("Chyby", "FileSave") + Shown(failed));
        }
        log.Close();
        const std::string program = folder + kProgramFileName;
        // From now on this copy takes no request: the copy it starts must
        // not hand its installation back to the one that is ending.
        const uint8_t published = PublishedProgramType();
        PublishProgramType(0);
        const int r = services.shellOpen(program, {"/q=inst"});
        // A return of 32 or less counts as failure. The log, closed above, is created anew just to
        // record the code.
        if (r <= 32) {
            PublishProgramType(published);
            log.Create(folder + kInstallerLogName);
            log.Line("error Exec " + std::to_string(r));
            log.Close();
            throw RunFailure(text("Chyby", "Exec") + Shown(program) + " " + std::to_string(r));
        }
        // On success the new folder keeps its closed log; the started copy completes it.
        state.state = InstallState::CopyStarted;
    } catch (const RunFailure& e) {
        FailRun(state, e.what());
    } catch (const std::exception& e) {
        FailRun(state, KamToWin(ExceptionReasonText(e)), e.what());
    } catch (...) {
        FailRun(state, text("Duvod", "Vnitrni"), "unknown exception");
    }
}
