#pragma once
// The toolkit's own texts in the program's language: the buttons of message
// boxes and the file, print, font and colour choosers come from Qt's
// catalogue of that language in the system's Qt translations folder (on
// Debian the package qt6-translations-l10n).
//
// Main thread only, with a QCoreApplication.

#include <string>

// Makes the toolkit speak the language of a three-letter program code:
// "ces" loads Qt's Czech catalogue (qtbase_cs) in place of the one in force;
// any other code drops it, and the toolkit speaks its own English.  False
// when the catalogue the language needs is missing or cannot be read: the
// toolkit then speaks English, and `missing` (when given) receives the file
// that was looked for.
bool UseToolkitLanguage(const std::string& languageCode, std::string* missing = nullptr);
