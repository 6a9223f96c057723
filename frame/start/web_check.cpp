/*
 * Builds web check addresses from the "Dupl" texts and opens them through the shell. Failures are
 * reported with the "Chyby.NoBrowser" text followed by the shell result.
 */
#include "frame/start/web_check.h"

#include <QByteArray>
#include <QString>

#include "datastore/kamenici.h"
#include "datastore/run_log.h"
#include "datastore/text_table.h"
#include "frame/message_box.h"
#include "frame/start/ipc.h"
#include "platform/gui/shell.h"

namespace {

// The UI text of a key as UTF-8, or empty when the key is missing.
std::string UiText(const std::string& section, const std::string& key, bool* found = nullptr)
{
    std::string value;
    // A non-zero GetTextEntry result means found; the value is converted from the data code page
    // to UTF-8.
    const bool ok = GetTextEntry(UiTexts, section, key, value) != 0;
    if (found)
        *found = ok;
    return ok ? KamToQString(value).toStdString() : std::string();
}

std::string BareAddress(std::string_view kind)
{
    std::string address = UiText("Dupl", std::string(kind) + "1");
    // Everything from the first "?" on is dropped, e.g. "page?x=1" becomes "page".
    const size_t q = address.find('?');
    if (q != std::string::npos)
        address.resize(q);
    return address;
}

void ShowNoBrowser(const std::string& suffix)
{
    ShowError(LookupText(UiTexts, "Chyby", "NoBrowser") + suffix);
}

} // namespace

int OpenAddressReported(const std::string& address, const std::string& suffix)
{
    // When the launcher process ends, this callback writes its signal or exit code to the run log
    // and shows NoBrowser with ShellResult::NoAssociation.
    const int r = ShellOpen(address, {}, false, [address, suffix](const ProcessEnd& end) {
        AppendRunLog("Browser: " + address +
                     (end.signal ? " signal " + std::to_string(end.signal)
                                 : " exit code " + std::to_string(end.exitCode)) +
                     "\r\n");
        ShowNoBrowser(std::to_string(ShellResult::NoAssociation) + suffix);
    });
    // Results up to 32 are failures, shown at once with their number.
    if (r < 33)
        ShowNoBrowser(std::to_string(r) + suffix);
    return r;
}

std::string WebCheckAddress(std::string_view kind, std::string_view extra)
{
    const std::string address = BareAddress(kind);
    if (address.empty())
        return {};
    std::string second = UiText("Dupl", std::string(kind) + "2");
    // A second text starting with "!" means no query. Otherwise its first character becomes "?",
    // e.g. "&q=" becomes "?q=". With no second text, the encoded value follows the address
    // directly.
    if (!second.empty() && second[0] == '!')
        second.clear();
    if (!second.empty())
        second[0] = '?';
    const QByteArray value = KamToQString(extra).toUtf8().toPercentEncoding();
    return address + second + value.toStdString();
}

int OpenWebCheck(bool browserMode, std::string_view kind, std::string_view extra)
{
    const std::string address = browserMode ? BareAddress(kind) : WebCheckAddress(kind, extra);
    if (address.empty()) {
        // A missing text would otherwise be opened as its "!! " key.
        ShowNoBrowser("");
        return ShellResult::NotFound;
    }
    if (browserMode)
        return OpenAddressReported(address);
    // Direct mode bypasses OpenAddressReported, so a failure shows up only in the returned result.
    return ShellOpen(address, {}, false);
}
