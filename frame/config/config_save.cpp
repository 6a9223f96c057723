// Writing the configuration back, apart from its reading (config_file.cpp),
// which the batch run does without the error boxes a save may show.

#include "frame/config/config_file.h"

#include <QString>

#include "datastore/kamenici.h"
#include "datastore/run_log.h"
#include "datastore/system_reasons.h"
#include "datastore/text_table.h"
#include "frame/report_hook.h"
#include "platform/cp1250.h"
#include "platform/file_saver.h"
#include "platform/fs.h"

void ConfigFile::ReportSaveError(bool show, const char* key, const std::string& path, int err) const
{
    if (!show)
        return;
    const TextTableSlot* ui = uiTexts_;
    const std::string shownPath = KamOfUtf8(path);
    const std::string textKey = key;
    RunOnMainThread([ui, textKey, shownPath, err] {
        std::string text = ui ? LookupText(*ui, "Chyby", textKey)
                              : LookupText(static_cast<const TTextTable*>(nullptr), "Chyby", textKey);
        text += shownPath;
        if (err != 0)
            text += " (" + (ui ? SystemReasonText(err, *ui) : SystemErrorText(err)) + ")";
        ReportError(text);
    });
}

namespace {

// A save waits this long for another copy's save of the same file.
constexpr int kLockWaitMs = 5000;

std::string FolderOfPath(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Takes the file's lock for a save, making the file (empty, mode 0600 as any
// new settings file) when there is none, so that two first saves are
// ordered too.  0, or the I/O result of the lock.
int LockForSave(const std::string& path, FileSystemOps& fs, FileLock& lock)
{
    if (!FileExists(path)) {
        fs.MakeFolders(FolderOfPath(path));
        int fd = -1;
        if (fs.OpenForUpdate(path, true, &fd) == 0) {
            int64_t size = 0;
            if (fs.FileSize(fd, &size) == 0 && size == 0)
                fs.SetMode(fd, 0600);
            fs.Close(fd);
        }
    }
    return lock.TakeCurrent(path, true, kLockWaitMs);
}

} // namespace

bool ConfigFile::Save(bool show)
{
    std::lock_guard saveLock(saveMutex_);
    ConfigValues values;
    std::optional<ConfigValues> synced;
    ConfigLoadInput loadInput;
    std::string configPath, loadedPath, scrambleKey;
    bool loadFailed;
    {
        std::lock_guard lock(settingsMutex_);
        values = values_;
        synced = synced_;
        loadInput = loadInput_;
        configPath = configPath_;
        loadedPath = loadedPath_;
        loadFailed = loadFailed_;
        scrambleKey = scrambleKey_;
    }
    if (configPath.empty())
        return false;
    // Settings that were never read must not be replaced by defaults.
    if (loadFailed) {
        ReportSaveError(show, "FileSave", configPath, 0);
        return false;
    }

    // Other copies of the program save the same file: its lock orders the
    // saves, so that each reads the file the one before it left.
    FileLock fileLock;
    if (const int locked = LockForSave(configPath, Fs(), fileLock)) {
        if (locked == IoResult::SharingViolation) {
            AppendRunLog("Settings not saved: another copy of the program held " + configPath + " for " +
                         std::to_string(kLockWaitMs) + " ms\r\n");
            ReportSaveError(show, "FileSave", configPath, 0);
            return false;
        }
        // A file this process may not open for writing (or a file system
        // without locks) is still replaced as before, unordered.
        AppendRunLog("Settings saved without the file's lock (I/O result " + std::to_string(locked) +
                     "): " + configPath + "\r\n");
    }

    ConfigWriteContext context;
    context.scrambleKey = scrambleKey;
    if (dataTexts_) {
        if (TextTablePtr data = dataTexts_->Get()) {
            std::string init;
            if (GetTextEntry(data, "Uhr", "Init", init) != 0)
                context.reimbInitLetters = init;
        }
    }

    const std::string backupPath = BackupPathOf(configPath);
    std::string text;
    if (HoldsSettings(configPath)) {
        std::string disk;
        if (Fs().ReadFile(configPath, disk) != 0) {
            ReportSaveError(show, "FileSave", configPath, 0);
            return false;
        }
        text = synced ? MergeConfigText(values, *synced, disk, loadInput, context)
                      : WriteConfigText(values, disk, context);
    } else {
        // A new file: every value, with what an interrupted save left as
        // ".BAK" or the installation's file carried.
        std::string source;
        if (FileExists(backupPath))
            source = backupPath;
        else if (HoldsSettings(loadedPath))
            source = loadedPath;
        std::string previous;
        if (!source.empty() && Fs().ReadFile(source, previous) != 0) {
            ReportSaveError(show, "FileSave", configPath, 0);
            return false;
        }
        text = WriteConfigText(values, previous, context);
    }

    FileSaver saver(configPath, Fs());
    saver.Write(text);
    if (!saver.Commit()) {
        if (saver.FailedStep() == FileSaver::Step::Rename)
            ReportSaveError(show, "FileRen", configPath, saver.ErrorCode());
        else
            ReportSaveError(show, "FileSave", configPath, 0);
        return false;
    }
    if (FileExists(backupPath))
        Fs().Remove(backupPath);
    std::lock_guard lock(settingsMutex_);
    if (configPath_ == configPath)
        synced_ = std::move(values);
    return true;
}

bool SaveConfig(bool show)
{
    return Config().Save(show);
}
