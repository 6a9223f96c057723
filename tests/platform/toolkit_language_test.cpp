// The toolkit's own texts follow the program's language: Qt's Czech
// catalogue in place for "ces", the toolkit's English for the rest.

#include "platform/gui/toolkit_language.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>

namespace {

// A text of Qt's own, as its message boxes ask for it.
std::string QtYes()
{
    return QCoreApplication::translate("QPlatformTheme", "&Yes").toStdString();
}

TEST(ToolkitLanguage, CzechLoadsQtsCatalogueAndEveryOtherLanguageDropsIt)
{
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "toolkit_language_test";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv); // lives for the whole test run
    }
    const struct {
        const char* code;
        const char* yes;
    } cases[] = {{"ces", "&Ano"}, {"ang", "&Yes"}, {"ces", "&Ano"}, {"ces", "&Ano"}, {"deu", "&Yes"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        std::string missing;
        EXPECT_TRUE(UseToolkitLanguage(c.code, &missing)) << "no catalogue " << missing;
        EXPECT_EQ(QtYes(), c.yes);
    }
}

} // namespace
