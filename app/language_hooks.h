#pragma once
// The program's side of the language switch (datastore/language.h): folders,
// data set and settings.  The main window adds its own part while it lives.

#include <string>

// Registers the hooks (program start, tests).
void InstallLanguageHooks();

// The toolkit's own texts (message-box buttons, the file, print, font and
// colour choosers) in the program language `code`; a missing catalogue
// leaves them English and writes a run-log line.  At the start and with
// every switch.
void UseProgramLanguageInToolkit(const std::string& code);
