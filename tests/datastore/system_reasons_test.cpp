// Why a system call failed, as a box says it: in the program's language from
// its own text tables, never the system's English text.

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <future>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "datastore/kamenici.h"
#include "datastore/system_reasons.h"
#include "datastore/text_table.h"
#include "platform/file_saver.h"
#include "platform/fs.h"

namespace {

// The program's table of a language in the slot while it lives.
class ProgramTexts {
public:
    explicit ProgramTexts(const char* language)
    {
        saved_ = UiTexts.Get();
        TextTablePtr t;
        loaded = LoadTextTable(t, std::string(QEVW_PROGRAM_DIR) + "/qevw." + language) >= 256;
        UiTexts.Set(t);
    }
    ~ProgramTexts() { UiTexts.Set(saved_); }
    bool loaded = false;

private:
    TextTablePtr saved_;
};

std::string Shown(const std::string& kam)
{
    return KamToQString(kam).toStdString();
}

} // namespace

TEST(SystemReasons, TheReasonIsInTheProgramsLanguage)
{
    struct Case {
        const char* language;
        int io; // an errno, or an I/O result of platform/fs.h
        bool isIoResult;
        const char* shown;
    };
    const Case cases[] = {
        {"ces", ENOSPC, false, "na disku není místo"},
        {"ang", ENOSPC, false, "the disk is full"},
        {"ces", EPERM, false, "přístup odepřen"},
        {"ces", IoResult::ShortWrite, true, "na disku není místo"},
        {"ces", IoResult::SharingViolation, true, "soubor používá jiný proces"},
        {"ang", IoResult::ShortRead, true, "the file is shorter than it should be"},
        {"ces", IoResult::ErrnoBase + EROFS, true, "disk je jen pro čtení"},
        // Without a text of its own: the number and the symbolic name.
        {"ces", EPROTO, false, "systémová chyba 71 EPROTO"},
        {"ang", IoResult::ErrnoBase + EPROTO, true, "system error 71 EPROTO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.io));
        ProgramTexts texts(c.language);
        ASSERT_TRUE(texts.loaded);
        EXPECT_EQ(Shown(c.isIoResult ? IoReasonText(c.io) : SystemReasonText(c.io)), c.shown);
    }
}

// Every errno the program names has its text in both tables: none falls
// back to the generic text, and no two share one by mistake where the
// system tells them apart.
TEST(SystemReasons, EveryNamedReasonHasItsTextInBothLanguages)
{
    const int named[] = {ENOENT, ENOTDIR, EISDIR,       EACCES, EROFS, ENOSPC, EDQUOT, EFBIG,    EIO,
                         EEXIST, ELOOP,   ENAMETOOLONG, EMFILE, EBUSY, ENOMEM, EXDEV,  ENOTEMPTY};
    for (const char* language : {"ces", "ang"}) {
        ProgramTexts texts(language);
        ASSERT_TRUE(texts.loaded);
        const std::string generic = SystemReasonText(EPROTO);
        const std::string genericStart = generic.substr(0, generic.find("71"));
        std::vector<std::string> seen;
        for (int err : named) {
            SCOPED_TRACE(std::string(language) + " " + SystemErrorName(err));
            const std::string text = SystemReasonText(err);
            EXPECT_NE(text.rfind(genericStart, 0), 0u) << Shown(text);
            EXPECT_NE(text, SystemErrorText(err));
            EXPECT_EQ(std::count(seen.begin(), seen.end(), text), 0) << Shown(text);
            seen.push_back(text);
        }
    }
}

// Batch runs and tools have no table: the system's own text stands in.
TEST(SystemReasons, WithoutTheProgramsTableTheSystemsTextStandsIn)
{
    const TextTablePtr saved = UiTexts.Get();
    UiTexts.Set(nullptr);
    EXPECT_EQ(SystemReasonText(ENOSPC), SystemErrorText(ENOSPC));
    EXPECT_EQ(IoReasonText(IoResult::AccessDenied), SystemErrorText(EACCES));
    UiTexts.Set(saved);
}

// An exception that ends a piece of work: memory and the system's failures
// by their errno, any other as the program's internal fault, never the
// library's English what().
TEST(SystemReasons, AnExceptionIsNamedInTheProgramsWords)
{
    const std::bad_alloc memory;
    const std::system_error denied(EACCES, std::generic_category(), "open");
    const std::filesystem::filesystem_error missing(
        "directory_iterator", "/x", std::make_error_code(std::errc::no_such_file_or_directory));
    const std::length_error other("basic_string::_M_create");
    const std::system_error foreign(std::make_error_code(std::future_errc::no_state));
    struct Case {
        const char* language;
        const std::exception& e;
        const char* shown;
    };
    const Case cases[] = {
        {"ces", memory, "nedostatek paměti"},       {"ang", memory, "not enough memory"},
        {"ces", denied, "přístup odepřen"},         {"ces", missing, "soubor nebo složka neexistuje"},
        {"ces", other, "vnitřní chyba programu"},   {"ang", other, "an internal error of the program"},
        {"ces", foreign, "vnitřní chyba programu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.e.what());
        ProgramTexts texts(c.language);
        ASSERT_TRUE(texts.loaded);
        EXPECT_EQ(Shown(ExceptionReasonText(c.e)), c.shown);
    }
    const TextTablePtr saved = UiTexts.Get();
    UiTexts.Set(nullptr);
    EXPECT_EQ(ExceptionReasonText(other), other.what()) << "without a table the library's own text stands in";
    UiTexts.Set(saved);
}
