#include "datastore/language.h"

#include "datastore/drug_helpers.h"
#include "datastore/run_log.h"
#include "datastore/startup_loader.h"
#include "datastore/text_table.h"
#include "platform/guarded_value.h"

namespace {

GuardedValue<LanguageHooks>& Hooks()
{
    static GuardedValue<LanguageHooks> h;
    return h;
}

void Missing(const char* name)
{
    AppendRunLog(std::string("LoadLanguage: no ") + name + "\r\n");
}

template <class R>
R Ask(const std::function<R()>& f, const char* name, R fallback)
{
    if (!f) {
        Missing(name);
        return fallback;
    }
    return f();
}

} // namespace

LanguageHooks SetLanguageHooks(LanguageHooks hooks)
{
    return Hooks().Exchange(std::move(hooks));
}

LanguageHooks CurrentLanguageHooks()
{
    return Hooks().Get();
}

bool LoadLanguage(char letter)
{
    WaitLoaderGate();
    const LanguageHooks h = Hooks().Get();
    const bool english = letter == 'E';
    const std::string code = english ? "ang" : "ces";
    const uint8_t index = english ? 1 : 0;
    if (Ask(h.languageCode, "languageCode", std::string("ces")) == code)
        return true;

    // Both tables are read before anything is freed: a missing one leaves
    // the program as it was, in its old language.
    const std::string uiPath = Ask(h.programFolder, "programFolder", std::string()) + "qevw." + code;
    const std::string dataPath = Ask(h.dataFolder, "dataFolder", std::string()) + "kalvo." + code;
    TextTablePtr ui, data;
    const uint16_t uiResult = LoadTextTable(ui, uiPath);
    const uint16_t dataResult = uiResult < 256 ? 0 : LoadTextTable(data, dataPath);
    if (uiResult < 256 || dataResult < 256) {
        const std::string path = uiResult < 256 ? uiPath : dataPath;
        const uint16_t result = uiResult < 256 ? uiResult : dataResult;
        const std::string text = "Unable to read \"" + path + "\":" + std::to_string(result);
        if (h.showError)
            h.showError(text);
        else
            Missing("showError");
        return false;
    }

    // A window keeps the texts it was built with, and a list would read the
    // new tables by the positions it holds in the old ones: the windows go
    // while the old tables are in force, as at a switch of the data set.  A
    // window that refuses to go (Cancel to its own question) stops the
    // switch: it would keep the old language's texts beside the new menus.
    if (!h.closeDataWindows)
        Missing("closeDataWindows");
    else if (!h.closeDataWindows())
        return false;
    if (h.setLanguage)
        h.setLanguage(code, index, true);
    else
        Missing("setLanguage");
    UiTexts.Set(std::move(ui));
    DataTexts.Set(std::move(data));
    const auto dataSet = static_cast<DataSetCode>(Ask(h.dataSet, "dataSet", 1));
    for (const std::string& message : CodeTableMessages(LoadCodeTables(dataSet, index), dataSet)) {
        if (h.showError)
            h.showError(message);
        else
            Missing("showError");
    }
    if (h.refreshWindow)
        h.refreshWindow();
    else
        Missing("refreshWindow");
    return true;
}

std::vector<std::string> CodeTableMessages(const CodeTablesResult& result, DataSetCode dataSet)
{
    std::vector<std::string> messages;
    if (result.countryStatus != 0)
        messages.push_back(LookupText(UiTexts, "Chyby", "WrongZem"));
    if (result.isvStatus != 0 && dataSet == DataSetCode::Drugs)
        messages.push_back(LookupText(UiTexts, "Chyby", "WrongIS"));
    return messages;
}
