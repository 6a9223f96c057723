#pragma once
// The switch between the program's two languages at run time: both text
// tables, the code tables built from them and the main window's menus, hints
// and caption are made again for the new language; the data windows, built
// with the old language's texts and reading its tables, are closed first.
//
// The settings and the window live in higher layers and come in through
// LanguageHooks, which the frame registers at start-up.  An empty hook gives
// its neutral answer and one run-log line naming it.
//
// Threads: LoadLanguage runs on the main thread, after the start-up loader's
// first step (it waits on the loader's gate), so the code tables are never
// loaded twice at once.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datastore/drug_helpers.h"

struct LanguageHooks {
    // The folder of the program's text tables and the data folder, with "/".
    std::function<std::string()> programFolder;
    std::function<std::string()> dataFolder;
    // The data set whose code tables are loaded.
    std::function<int()> dataSet;
    // The language of the run, whose tables are loaded ("ces"/0 or "ang"/1).
    std::function<std::string()> languageCode;
    // Sets the language of the run (with the toolkit's own texts); with
    // `configured` also LANGUAGE= of the settings, which are then saved.
    std::function<void(const std::string& code, uint8_t index, bool configured)> setLanguage;
    // An error box with an OK button (display code page).
    std::function<void(const std::string& text)> showError;
    // Closes every data window (the main window stays); false when one
    // refused (its own question answered Cancel).
    std::function<bool()> closeDataWindows;
    // The main window's part: main menu, menus, button hints, caption and
    // title, bring to front.
    std::function<void()> refreshWindow;
};

// Replaces the hooks and returns the ones they replace.
LanguageHooks SetLanguageHooks(LanguageHooks hooks);
// A copy of the hooks in force (the main window adds its part).
LanguageHooks CurrentLanguageHooks();

// 'E' English, anything else Czech.  Loads both text tables of the language
// first; when one cannot be read, shows "Unable to read "PATH":RESULT" and
// answers false, the tables, caches, language, settings and windows as they
// were.  Otherwise it closes the data windows; when one refuses, the switch
// stops there and answers false, the language, tables and settings as they
// were.  Then it sets and stores the language (setLanguage, configured),
// replaces both tables, reloads the code tables (a table that cannot be read
// shows its own message, as at the start) and refreshes the window; true.
// The language in force already: nothing to do, true.
bool LoadLanguage(char letter);

// The messages a load of the code tables calls for (the program's texts, data
// code page): "Chyby.WrongZem" when the countries could not be read,
// "Chyby.WrongIS" when the indication groups of the drug data set could not.
// The start and the switch show them alike.
std::vector<std::string> CodeTableMessages(const CodeTablesResult& result, DataSetCode dataSet);
