/*
 * Connects the language switch to the rest of the program: its hooks read the program folder, data
 * folder, data set and language code from the start values and settings when called, and apply a
 * chosen language to the settings and the toolkit.
 */
#include "app/language_hooks.h"

#include "datastore/db_table.h"
#include "datastore/language.h"
#include "datastore/run_log.h"
#include "frame/config/config_file.h"
#include "frame/message_box.h"
#include "frame/start/command_line.h"
#include "frame/windows/data_form.h"
#include "platform/gui/toolkit_language.h"

void UseProgramLanguageInToolkit(const std::string& code)
{
    std::string missing;
    if (!UseToolkitLanguage(code, &missing))
        AppendRunLog("The toolkit's texts stay English: no catalogue " + missing + "\r\n");
}

void InstallLanguageHooks()
{
    // Starting from the current table keeps any field not set here, such as those the main window
    // adds while it lives.
    LanguageHooks h = CurrentLanguageHooks();
    h.programFolder = [] { return ProgramStart().ProgramFolder; };
    h.dataFolder = [] { return DataDir(); };
    h.dataSet = [] { return static_cast<int>(PublishedDataSet()); };
    h.languageCode = [] { return Config().Read([](const ConfigValues& v) { return v.LanguageCode; }); };
    h.setLanguage = [](const std::string& code, uint8_t index, bool configured) {
        Config().Update([&](ConfigValues& v) {
            v.LanguageCode = code;
            v.LanguageIndex = index;
            if (configured)
                v.configuredLanguage = code;
        });
        // Only a configured choice is recorded as the configured language and written to disk;
        // otherwise just the in-memory settings change.
        if (configured)
            SaveConfig(true);
        UseProgramLanguageInToolkit(code);
    };
    h.showError = [](const std::string& text) { ShowError(text); };
    h.closeDataWindows = [] { return CloseDataWindowsButMain(); };
    SetLanguageHooks(std::move(h));
}
