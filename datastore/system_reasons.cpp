/*
 * Turns an errno value, an I/O result or an exception into a reason text from section "Duvod" of a
 * text table. SystemReasonText does the look-up: the errno's own key first, then the generic
 * "Jina" entry with the number and symbolic name, then the system's own text. IoReasonText and
 * ExceptionReasonText turn their input into an errno where they can and pass it on.
 */
#include "datastore/system_reasons.h"

#include <cerrno>
#include <new>
#include <string_view>
#include <system_error>

#include "datastore/text_table.h"
#include "platform/file_saver.h"
#include "platform/fs.h"

namespace {

constexpr std::string_view kSection = "Duvod";

// The key of an errno value's text; empty when it has none of its own.
std::string_view KeyOf(int err)
{
    // Some keys serve several errno values, such as EACCES and EPERM.
    switch (err) {
    case ENOENT: return "Chybi";
    case ENOTDIR: return "NeniSlozka";
    case EISDIR: return "JeSlozka";
    case EACCES:
    case EPERM: return "Pristup";
    case EROFS: return "JenCteni";
    case ENOSPC: return "Plno";
    case EDQUOT: return "Kvota";
    case EFBIG: return "Velky";
    case EIO: return "Zarizeni";
    case EEXIST: return "Existuje";
    case ENAMETOOLONG: return "Nazev";
    case ELOOP: return "Odkaz";
    case EMFILE:
    case ENFILE: return "Otevreno";
    case EBUSY:
    case ETXTBSY: return "Pouziva";
    case ENOMEM: return "Pamet";
    case EXDEV: return "JinyDisk";
    case ENOTEMPTY: return "Neprazdna";
    default: return {};
    }
}

} // namespace

std::string SystemReasonText(int err)
{
    return SystemReasonText(err, UiTexts);
}

std::string SystemReasonText(int err, const TextTableSlot& texts)
{
    std::string text;
    // An entry is used only when GetTextEntry answers nonzero; an errno without a key of its own,
    // or a key without an entry, falls through to "Jina".
    if (const std::string_view key = KeyOf(err);
        !key.empty() && GetTextEntry(texts, kSection, key, text) != 0)
        return text;
    // Without a "Jina" entry no table text is usable, so the system's own text stands in.
    if (GetTextEntry(texts, kSection, "Jina", text) == 0)
        return SystemErrorText(err);
    // The number follows the "Jina" text directly, and the symbolic name only when SystemErrorName
    // knows one.
    text += std::to_string(err);
    if (const std::string name = SystemErrorName(err); !name.empty())
        text += " " + name;
    return text;
}

std::string IoReasonText(int ioResult)
{
    switch (ioResult) {
    case IoResult::NotFound: return SystemReasonText(ENOENT);
    case IoResult::PathNotFound: return SystemReasonText(ENOTDIR);
    case IoResult::TooManyOpen: return SystemReasonText(EMFILE);
    case IoResult::AccessDenied: return SystemReasonText(EACCES);
    case IoResult::SharingViolation: return SystemReasonText(EBUSY);
    // A short write is reported as a full disk.
    case IoResult::ShortWrite: return SystemReasonText(ENOSPC);
    case IoResult::ShortRead: {
        std::string text;
        return GetTextEntry(UiTexts, kSection, "Kratky", text) != 0 ? text : "read past the end of the file";
    }
    default: break;
    }
    // Values above ErrnoBase carry an errno offset by it: ErrnoBase + 28 becomes
    // SystemReasonText(28).
    if (ioResult > IoResult::ErrnoBase)
        return SystemReasonText(ioResult - IoResult::ErrnoBase);
    return SystemReasonText(ioResult);
}

std::string ExceptionReasonText(const std::exception& e)
{
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr)
        return SystemReasonText(ENOMEM);
    if (const auto* failed = dynamic_cast<const std::system_error*>(&e)) {
        const std::error_category& category = failed->code().category();
        // Only these two categories hold errno values; a code of any other category is not read as
        // an errno.
        if (category == std::generic_category() || category == std::system_category())
            return SystemReasonText(failed->code().value());
    }
    std::string text;
    // Any other exception gets the "Vnitrni" text, or its what() when the table has no such entry.
    return GetTextEntry(UiTexts, kSection, "Vnitrni", text) != 0 ? text : std::string(e.what());
}
