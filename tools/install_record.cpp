// install_record CONFIG show BASE
// install_record CONFIG set BASE [customer=N] [variant=L] [item0=T] [item1=T]
//                              [item4=T] [item6=T] [item7=T] [list=NAME=VALUE ...]
//
// Shows or sets the settings of one installation in a configuration file:
// the section "[QEV inst BASE/]" with the installation record (customer
// number and items), the server variant and the users list, read and written
// by the program's configuration code.  "set" keeps what it is not given,
// except the list, which a "list=" argument replaces as a whole.  Texts are
// UTF-8 on the command line and in the output.

#include <QString>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "datastore/kamenici.h"
#include "datastore/tagged_record.h"
#include "frame/config/config_file.h"
#include "platform/file_saver.h"
#include "platform/fs.h"

namespace {

// The items that "show" prints, in this order; "set" accepts any of item0 to item7.
constexpr int kItems[] = {0, 1, 4, 6, 7};

int Usage()
{
    std::fprintf(stderr, "usage: install_record CONFIG show BASE\n"
                         "       install_record CONFIG set BASE [customer=N] [variant=L] [item0..item7=TEXT]"
                         " [list=NAME=VALUE ...]\n");
    return 2;
}

// Converts the store's text to UTF-8 through QString; DataOfUtf8 below does the reverse.
std::string Utf8OfData(const std::string& text)
{
    return KamToQString(text).toUtf8().toStdString();
}

std::string DataOfUtf8(const std::string& text)
{
    return QStringToKam(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// Reads the customer number from the first four bytes of the head field, least significant byte
// first, so bytes 39 30 00 00 (hex) give 12345; a shorter head leaves the missing high bytes at 0.
uint32_t Customer(const std::string& record)
{
    const std::string head = GetTaggedField(record, kTaggedHead);
    uint32_t n = 0;
    for (size_t i = 0; i < 4 && i < head.size(); ++i)
        n |= uint32_t(uint8_t(head[i])) << (8 * i);
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    const std::string path = argv[1];
    const std::string command = argv[2];
    // The trailing slash makes "/x" and "/x/" name the same section.
    const std::string base = WithTrailingSlash(argv[3]);
    // A "]" would end the section's header early.
    if (base.find(']') != std::string::npos) {
        std::fprintf(stderr, "install_record: a base holding \"]\" cannot name a section\n");
        return 2;
    }
    std::string text;
    // A missing file reads as empty text, so "set" can create the section in a new file.
    if (FileExists(path) && ReadWholeFile(path, text) != 0) {
        std::fprintf(stderr, "install_record: cannot read %s\n", path.c_str());
        return 1;
    }
    ConfigLoadInput in;
    // The configuration is read as for a program installed at BASE, so that installation's values
    // are the ones loaded.
    in.programFolder = base;
    in.installBase = base;
    ConfigValues values = ReadConfigText(text, in);

    if (command == "show") {
        if (argc != 4)
            return Usage();
        const std::string& record = values.InstallationRecord;
        std::printf("customer=%u\n", Customer(record));
        std::printf("variant=%s\n", values.ServerVariant.c_str());
        for (int item : kItems)
            std::printf("item%d=%s\n", item, Utf8OfData(GetTaggedField(record, item)).c_str());
        size_t start = 0;
        const std::string& list = values.InstallationList;
        // Entries are separated by CRLF; start steps two bytes past each separator, and a last
        // entry without CRLF ends at the end of the text.
        while (start < list.size()) {
            size_t end = list.find("\r\n", start);
            if (end == std::string::npos)
                end = list.size();
            std::printf("list=%s\n", list.substr(start, end - start).c_str());
            start = end + 2;
        }
        return 0;
    }
    if (command != "set")
        return Usage();

    std::string record = values.InstallationRecord;
    std::string variant = values.ServerVariant;
    std::vector<std::string> list;
    bool listGiven = false;
    // Every argument after BASE must be KEY=VALUE, split at the first "=".
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        const size_t eq = a.find('=');
        if (eq == std::string::npos)
            return Usage();
        const std::string key = a.substr(0, eq);
        const std::string value = a.substr(eq + 1);
        bool ok = true;
        if (key == "customer") {
            // Non-digits give 0; the number is stored least significant byte first, matching
            // Customer, so 12345 is stored as 39 30 00 00 (hex).
            const unsigned long n = std::strtoul(value.c_str(), nullptr, 10);
            const char head[4] = {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF),
                                  char((n >> 24) & 0xFF)};
            ok = PutTaggedField(record, kTaggedHead, std::string_view(head, 4));
        } else if (key == "variant") {
            variant = value;
        } else if (key.rfind("item", 0) == 0 && key.size() == 5 && key[4] >= '0' && key[4] <= '7') {
            ok = PutTaggedField(record, key[4] - '0', DataOfUtf8(value));
        } else if (key == "list") {
            listGiven = true;
            // Entries are kept in the given order; a value such as "A=B" keeps its own "=" because
            // the key ended at the first one.
            list.push_back(value);
        } else {
            return Usage();
        }
        if (!ok) {
            std::fprintf(stderr, "install_record: %s does not fit the record\n", a.c_str());
            return 2;
        }
    }
    std::string joined;
    // Given entries are joined with CRLF and replace the old list; otherwise the old list is kept
    // as it was.
    if (listGiven) {
        for (const std::string& entry : list)
            joined += (joined.empty() ? "" : "\r\n") + entry;
    } else {
        joined = values.InstallationList;
    }
    if (!SetInstallationSection(text, base, record, variant, joined)) {
        std::fprintf(stderr, "install_record: a list entry must be NAME=VALUE, not RECORD or VARIANT\n");
        return 2;
    }
    // The text is written through FileSaver and takes effect only if Commit succeeds; otherwise
    // the tool exits with 1.
    FileSaver saver(path);
    saver.Write(text);
    if (!saver.Commit()) {
        std::fprintf(stderr, "install_record: cannot write %s: %s\n", path.c_str(),
                     saver.ErrorText().c_str());
        return 1;
    }
    return 0;
}
