// Writing the configuration back, apart from its reading (config_file.cpp),
// which the batch run does without the error boxes a save may show.

#include "frame/config/config_file.h"

#include <QString>

#include "datastore/kamenici.h"
#include "datastore/text_table.h"
#include "frame/report_hook.h"
#include "platform/cp1250.h"
#include "platform/file_saver.h"
#include "platform/fs.h"

void ConfigFile::ReportSaveError(bool show, const char* key, const std::string& path,
                                 const std::string& detail) const
{
    if (!show)
        return;
    const TextTableSlot* ui = uiTexts_;
    const std::string shownPath =
        QStringToKam(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
    const std::string shownDetail =
        QStringToKam(QString::fromUtf8(detail.data(), static_cast<qsizetype>(detail.size())));
    const std::string textKey = key;
    RunOnMainThread([ui, textKey, shownPath, shownDetail] {
        std::string text = ui ? LookupText(*ui, "Chyby", textKey)
                              : LookupText(static_cast<const TTextTable*>(nullptr), "Chyby", textKey);
        text += shownPath;
        text += shownDetail;
        ReportError(text);
    });
}

bool ConfigFile::Save(bool show)
{
    std::lock_guard saveLock(saveMutex_);
    ConfigValues values;
    std::string configPath, loadedPath, scrambleKey;
    bool loadFailed;
    {
        std::lock_guard lock(settingsMutex_);
        values = values_;
        configPath = configPath_;
        loadedPath = loadedPath_;
        loadFailed = loadFailed_;
        scrambleKey = scrambleKey_;
    }
    if (configPath.empty())
        return false;
    // Settings that were never read must not be replaced by defaults.
    if (loadFailed) {
        ReportSaveError(show, "FileSave", configPath, "");
        return false;
    }

    const std::string backupPath = BackupPathOf(configPath);
    std::string source;
    if (FileExists(configPath))
        source = configPath;
    else if (FileExists(backupPath))
        source = backupPath;
    else if (FileExists(loadedPath))
        source = loadedPath;
    std::string previous;
    if (!source.empty() && Fs().ReadFile(source, previous) != 0) {
        ReportSaveError(show, "FileSave", configPath, "");
        return false;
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
    const std::string text = WriteConfigText(values, previous, context);

    FileSaver saver(configPath, Fs());
    saver.Write(text);
    if (!saver.Commit()) {
        if (saver.FailedStep() == FileSaver::Step::Rename)
            ReportSaveError(show, "FileRen", configPath, " (" + saver.ErrorText() + ")");
        else
            ReportSaveError(show, "FileSave", configPath, "");
        return false;
    }
    if (FileExists(backupPath))
        Fs().Remove(backupPath);
    return true;
}

bool SaveConfig(bool show)
{
    return Config().Save(show);
}
