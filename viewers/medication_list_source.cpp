// Reading a medication list from its file or shared memory block, apart from
// the requests and windows (medication_list.cpp): the batch run reads lists
// without the window part.

#include "viewers/medication_list.h"
#include "viewers/medication_list_parts.h"

#include "datastore/utf8_text.h"
#include "platform/cp1250.h"

using namespace medication_parts;

// Turns a list reference into decoded text. A value holding a slash or backslash is read as a
// file, and any other value names a shared memory block; both reads are bounded by kMaxListBytes.
// ReadListSource is the path that reports failures: it puts a readable reason into the result,
// clears the text, and sets readable only on success. ReadListFile and ReadSharedListBlock are
// thinner wrappers, and the second leaves "!" as the text when the block cannot be read. Text that
// was read goes through DecodeListText. XML lists, recognised after an optional byte-order mark
// and leading white space, are kept as they are. Text with a byte-order mark, or text that looks
// like UTF-8, is converted to the code page. Anything else passes unchanged.
int ReadListFile(const std::string& path, std::string& text, int max)
{
    return ReadFileBounded(PathOfValue(path), text, max);
}

void ReadSharedListBlock(const std::string& name, std::string& text)
{
    if (ReadBlockBounded(name, text) != 0)
        text = "!";
}

bool IsListFilePath(std::string_view value)
{
    return value.find('/') != std::string_view::npos || value.find('\\') != std::string_view::npos;
}

bool IsXmlList(std::string_view text)
{
    if (StartsWith(text, kBom))
        text.remove_prefix(kBom.size());
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    text.remove_prefix(i);
    return StartsWith(text, "<erp:") || StartsWith(text, "<medi") || StartsWith(text, "<?xml");
}

std::string DecodeListText(std::string text)
{
    if (IsXmlList(text))
        return text;
    if (StartsWith(text, kBom))
        return Utf8ToCodePage(std::string_view(text).substr(kBom.size()));
    if (LooksLikeUtf8(text))
        return Utf8ToCodePage(text);
    return text;
}

ListSourceText ReadListSource(const std::string& value)
{
    ListSourceText out;
    if (value.empty()) {
        out.reason = "no list given";
        return out;
    }
    if (IsListFilePath(value)) {
        const std::string path = PathOfValue(value);
        const int r = ReadFileBounded(path, out.text, static_cast<int>(kMaxListBytes));
        if (r < 0) {
            out.reason = "Cannot read \"" + path + "\": " + IoText(-r);
            out.text.clear();
            return out;
        }
    } else {
        const int r = ReadBlockBounded(value, out.text);
        if (r != 0) {
            const std::string name = Cp1250ToUtf8(value);
            out.reason = r == SharedBlockResult::BadLength
                             ? "Shared memory block \"" + name + "\": its length runs past the block"
                         : r == SharedBlockResult::TooSmall
                             ? "Shared memory block \"" + name + "\" holds no length"
                             : "Cannot open shared memory block \"" + name + "\": " + IoText(r);
            out.text.clear();
            return out;
        }
    }
    out.readable = true;
    out.text = DecodeListText(std::move(out.text));
    return out;
}
