#include "platform/gui/toolkit_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace {

// The Qt catalogue name of a program language; empty for English, the
// toolkit's own.
QString CatalogueName(const std::string& languageCode)
{
    if (languageCode == "ces")
        return QStringLiteral("qtbase_cs");
    return {};
}

QString CatalogueFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

// The one translator in force; the application owns it (and a test's
// application may end before the process does).
QPointer<QTranslator>& Installed()
{
    static QPointer<QTranslator> translator;
    return translator;
}

} // namespace

bool UseToolkitLanguage(const std::string& languageCode, std::string* missing)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        if (missing != nullptr)
            *missing = "(no application to load it into)";
        return false;
    }
    if (QTranslator* old = Installed().data()) {
        QCoreApplication::removeTranslator(old);
        delete old;
    }
    const QString name = CatalogueName(languageCode);
    if (name.isEmpty())
        return true;
    auto* translator = new QTranslator(app);
    if (!translator->load(name, CatalogueFolder())) {
        delete translator;
        if (missing != nullptr)
            *missing = (CatalogueFolder() + QLatin1Char('/') + name + QStringLiteral(".qm")).toStdString();
        return false;
    }
    QCoreApplication::installTranslator(translator);
    Installed() = translator;
    return true;
}
