/*
 * Gives the user-file code the settings and actions it needs: each name and folder hook reads the
 * configuration when called, so a later change is seen at the next call, and the actions empty
 * settings, show boxes, enable a timer or refresh carried notes.
 */
#include "app/user_file_hooks.h"

#include "datastore/db_table.h"
#include "datastore/kamenici.h"
#include "datastore/text_table.h"
#include "datastore/user_files.h"
#include "frame/config/config_file.h"
#include "frame/message_box.h"
#include "frame/windows/main_form.h"
#include "maintenance/data_update.h"

void InstallUserFileHooks()
{
    UserFileHooks h;
    h.signListName = [] { return Config().Read([](const ConfigValues& v) { return v.SignListName; }); };
    h.notesName = [] { return Config().Read([](const ConfigValues& v) { return v.NotesName; }); };
    h.notesFolder = [] { return Config().Read([](const ConfigValues& v) { return v.NotesFolder; }); };
    h.maximDir = [] { return Config().Read([](const ConfigValues& v) { return v.MaximDir; }); };
    h.maximOn = [] { return Config().Read([](const ConfigValues& v) { return v.maximOn; }); };
    h.reimbColumns = [] { return Config().Read([](const ConfigValues& v) { return v.ReimbColumnLetters; }); };
    // Empties the sign-list name and saves straight away, so the next start does not load it
    // again.
    h.clearSignList = [] {
        Config().Update([](ConfigValues& v) { v.SignListName.clear(); });
        SaveConfig(false);
    };
    // Both queue their box for the main thread when called from a worker.
    h.showError = [](const std::string& text) { ShowError(text); };
    h.showMessage = [](const std::string& text) { ShowMessage(text); };
    h.enableMaximTimer = [] { EnableMaximTimer(); };
    h.refreshCarriedNotes = [] {
        // An empty result means every note was refreshed; otherwise the failure text, in UTF-8, is
        // converted and appended to the file-save error text.
        if (const std::string failed = RefreshCarriedNotes(DataDir()); !failed.empty())
            ShowError(LookupText(UiTexts, "Chyby", "FileSave") + KamOfUtf8(failed));
    };
    SetUserFileHooks(std::move(h));
}
