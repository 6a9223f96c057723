/*
 * Reads a ZIP archive's end record and central directory once in Open, keeping one Entry per file
 * with its sizes, CRC and the data offset taken from its local header. Extract then checks an
 * entry and streams its stored or deflated bytes through zlib into a FileSaver, counting and
 * checksumming as it writes. Every failure leaves through Fail or FileFailure as a ZipError, whose
 * Kind ZipErrorReason maps to a program text. Open must run before At, Name or Extract; the Zip*
 * functions only forward to the class.
 */
#include "datastore/zip_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <zlib.h>

#include "datastore/kamenici.h"
#include "datastore/system_reasons.h"
#include "datastore/text_table.h"
#include "platform/coding.h"
#include "platform/file_saver.h"

namespace {

// Record signatures and fixed header sizes of the ZIP format; kChunk is the size of each read and
// of each inflate output buffer.
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr size_t kChunk = 32 * 1024;

// These become what() of the ZipError, the run-log wording; boxes take their text from
// ZipErrorReason instead.
const char kNotZip[] = "Not a ZIP archive.";
const char kIndex[] = "Index out of range.";
const char kBadName[] = "Bad entry name.";
const char kUnsupported[] = "Unsupported entry.";
const char kWrongSize[] = "Wrong size.";
const char kWrongCrc[] = "Wrong CRC.";

[[noreturn]] void Fail(ZipError::Kind kind, const char* message)
{
    throw ZipError(kind, message);
}

// Keeps the path and the raw errno as well as the message, so ZipErrorReason can word the reason
// in the program's own texts.
[[noreturn]] void FileFailure(const std::string& path, int err)
{
    throw ZipError(ZipError::Kind::File, path + ": " + std::strerror(err), path, err);
}

// Reads exactly n bytes at offset of the archive's directory or raises
// `message`.
void ReadExactly(const ReadOnlyFile& f, int64_t offset, void* buf, size_t n, const char* message)
{
    // Any nonzero result from ReadAt is reported with the given message and as NotZip, not as a
    // File error.
    if (f.ReadAt(offset, buf, n) != 0)
        Fail(ZipError::Kind::NotZip, message);
}

// A field at its 0xFFFFFFFF maximum means the real value lives in a ZIP64 extra field, which this
// reader does not parse.
bool IsZip64(const TZipFile::Entry& e)
{
    return e.compressedSize == 0xFFFFFFFFu || e.size == 0xFFFFFFFFu || e.localHeaderOffset == 0xFFFFFFFFu;
}

} // namespace

void TZipFile::Open(const std::string& path)
{
    // The previous archive's entries and handle go before the new file is opened, so a reused
    // object starts empty.
    entries_.clear();
    file_.Close();
    path_ = path;
    if (file_.Open(path) != 0)
        FileFailure(path, errno);
    const int64_t size = file_.Size();
    if (size < static_cast<int64_t>(kEndSize))
        Fail(ZipError::Kind::NotZip, kNotZip);

    // The end record lies in the last 22 + 65535 bytes; take the last one
    // whose comment fits before the end of the file.
    const size_t tailSize = static_cast<size_t>(std::min<int64_t>(size, kEndSize + 0xFFFF));
    std::vector<unsigned char> tail(tailSize);
    ReadExactly(file_, size - static_cast<int64_t>(tailSize), tail.data(), tailSize, kNotZip);
    int64_t endPos = -1;
    // Scans backwards from the last offset where a 22-byte record fits, so the last match wins;
    // with tailSize 100 the first p tried is 78 and the last is 0.
    for (size_t p = tailSize - kEndSize + 1; p-- > 0;) {
        // The comment-length test rejects a signature byte pattern whose declared comment would
        // run past the end of the file.
        if (DecodeLE32(&tail[p]) == kEndSignature && p + kEndSize + DecodeLE16(&tail[p + 20]) <= tailSize) {
            endPos = static_cast<int64_t>(p);
            break;
        }
    }
    if (endPos < 0)
        Fail(ZipError::Kind::NotZip, kNotZip);
    const unsigned char* end = &tail[static_cast<size_t>(endPos)];
    // Turns the position within the tail into an offset in the whole file, the upper bound used
    // for the directory.
    endPos += size - static_cast<int64_t>(tailSize);

    const uint16_t disk = DecodeLE16(end + 4), directoryDisk = DecodeLE16(end + 6);
    const uint16_t entriesHere = DecodeLE16(end + 8), entries = DecodeLE16(end + 10);
    const uint32_t directorySize = DecodeLE32(end + 12), directoryOffset = DecodeLE32(end + 16);
    // Only one-disk archives whose two entry counts agree are read; a count or offset at its
    // maximum marks ZIP64 values.
    if (disk != 0 || directoryDisk != 0 || entriesHere != entries || entries == 0xFFFF ||
        directoryOffset == 0xFFFFFFFFu || directorySize == 0xFFFFFFFFu)
        Fail(ZipError::Kind::Unsupported, kUnsupported); // split or ZIP64 archives
    // The directory must end at or before the end record; the int64 sum cannot wrap as a 32-bit
    // one could.
    if (int64_t{directoryOffset} + directorySize > endPos)
        Fail(ZipError::Kind::NotZip, kNotZip);

    std::vector<unsigned char> dir(directorySize);
    ReadExactly(file_, directoryOffset, dir.data(), dir.size(), kNotZip);
    size_t p = 0;
    // Each central record is 46 fixed bytes followed by name, extra field and comment, whose
    // lengths sit at offsets 28, 30 and 32.
    for (int k = 0; k < entries; ++k) {
        if (p + kCentralSize > dir.size() || DecodeLE32(&dir[p]) != kCentralSignature)
            Fail(ZipError::Kind::NotZip, kNotZip);
        const unsigned char* c = &dir[p];
        Entry e;
        e.versionMadeBy = DecodeLE16(c + 4);
        e.flags = DecodeLE16(c + 8);
        e.method = DecodeLE16(c + 10);
        e.crc = DecodeLE32(c + 16);
        e.compressedSize = DecodeLE32(c + 20);
        e.size = DecodeLE32(c + 24);
        const size_t nameLength = DecodeLE16(c + 28), extraLength = DecodeLE16(c + 30),
                     commentLength = DecodeLE16(c + 32);
        e.externalAttributes = DecodeLE32(c + 38);
        e.localHeaderOffset = DecodeLE32(c + 42);
        // The variable parts are bounds-checked against the directory buffer before the name is
        // copied out of it.
        if (p + kCentralSize + nameLength + extraLength + commentLength > dir.size())
            Fail(ZipError::Kind::NotZip, kNotZip);
        e.name.assign(reinterpret_cast<const char*>(c + kCentralSize), nameLength);
        p += kCentralSize + nameLength + extraLength + commentLength;

        if (IsZip64(e)) {
            e.dataOffset = -1; // refused when extracted
        } else {
            unsigned char local[kLocalSize];
            // The local header must end before the directory starts, so an entry cannot point into
            // or past it.
            if (int64_t{e.localHeaderOffset} + static_cast<int64_t>(kLocalSize) > directoryOffset)
                Fail(ZipError::Kind::NotZip, kNotZip);
            ReadExactly(file_, e.localHeaderOffset, local, kLocalSize, kNotZip);
            if (DecodeLE32(local) != kLocalSignature)
                Fail(ZipError::Kind::NotZip, kNotZip);
            // Data starts after the local header's own name and extra lengths, which may differ
            // from the central copies; offset 0 with a 7-byte name and no extra gives 37.
            e.dataOffset = int64_t{e.localHeaderOffset} + static_cast<int64_t>(kLocalSize) +
                           DecodeLE16(local + 26) + DecodeLE16(local + 28);
        }
        entries_.push_back(std::move(e));
    }
}

const std::string& TZipFile::Name(int i) const
{
    return At(i).name;
}

const TZipFile::Entry& TZipFile::At(int i) const
{
    // Out-of-range indexes raise Damaged rather than reading past entries_.
    if (i < 0 || i >= Count())
        Fail(ZipError::Kind::Damaged, kIndex);
    return entries_[static_cast<size_t>(i)];
}

std::string TZipFile::Extract(int i, const std::string& folder) const
{
    return Extract(i, folder, RealFileSystem());
}

std::string TZipFile::Extract(int i, const std::string& folder, FileSystemOps& ops) const
{
    const Entry& e = At(i);
    // A folder entry returns an empty path before any other check, so its flags and sizes are
    // never examined.
    if (!e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\'))
        return {};
    // Entries are extracted flat: only the last part of the name counts.
    const size_t cut = e.name.find_last_of("/\\");
    const std::string name = cut == std::string::npos ? e.name : e.name.substr(cut + 1);
    // Empty, "." and ".." last parts and any with control characters are refused as Damaged;
    // "a/.." reaches this test and fails.
    if (name.empty() || name == "." || name == ".." ||
        std::any_of(name.begin(), name.end(), [](char ch) { return static_cast<unsigned char>(ch) < 32; }))
        Fail(ZipError::Kind::Damaged, kBadName);
    // Flag bits 0x01 and 0x40 mark encryption; only stored (0) and deflated (8) data is read; a
    // negative dataOffset is the ZIP64 mark set by Open.
    if ((e.flags & 0x41) != 0 || (e.method != 0 && e.method != 8) || IsZip64(e) || e.dataOffset < 0)
        Fail(ZipError::Kind::Unsupported, kUnsupported);
    if (e.method == 0 && e.compressedSize != e.size)
        Fail(ZipError::Kind::Damaged, kWrongSize);
    // The compressed bytes must lie inside the file, checked before any output file is created.
    if (e.dataOffset + int64_t{e.compressedSize} > file_.Size())
        Fail(ZipError::Kind::Damaged, kWrongSize);

    const std::string dir = WithTrailingSlash(folder);
    const std::string target = ResolveInFolder(dir, name);
    // Unix archives keep the execute bits; everything else is plain data.
    unsigned mode = 0644;
    // A high byte of 3 in versionMadeBy is the Unix host, whose mode sits in the top 16 bits of
    // the external attributes; any execute bit gives 0755.
    if ((e.versionMadeBy >> 8) == 3 && ((e.externalAttributes >> 16) & 0111) != 0)
        mode = 0755;
    // makeFolders is false, so the target folder must already exist.
    FileSaver out(target, ops, SaveMode{.makeFolders = false, .fileMode = mode});
    if (out.HasError())
        FileFailure(target, out.ErrorCode());

    std::vector<unsigned char> in(kChunk);
    std::vector<unsigned char> buf(kChunk);
    // crc32 with a null buffer returns the starting CRC value.
    uint32_t crc = crc32(0L, Z_NULL, 0);
    uint64_t written = 0;
    int64_t offset = e.dataOffset;
    uint32_t remaining = e.compressedSize;
    // Every piece of output is size-checked, written, then added to the CRC and the byte count, in
    // that order.
    auto emit = [&](const unsigned char* data, size_t n) {
        // Output past the declared size is never written.
        if (written + n > e.size)
            Fail(ZipError::Kind::Damaged, kWrongSize);
        if (!out.Write(std::string_view(reinterpret_cast<const char*>(data), n)))
            FileFailure(target, out.ErrorCode());
        crc = crc32(crc, data, static_cast<uInt>(n));
        written += n;
    };
    // Reads up to kChunk of the compressed bytes still left, advancing offset and shrinking
    // remaining; the last read is the short remainder.
    auto readChunk = [&]() {
        const size_t n = std::min<size_t>(kChunk, remaining);
        if (file_.ReadAt(offset, in.data(), n) != 0)
            Fail(ZipError::Kind::Damaged, kWrongSize);
        offset += static_cast<int64_t>(n);
        remaining -= static_cast<uint32_t>(n);
        return n;
    };

    if (e.method == 0) {
        while (remaining > 0) {
            const size_t n = readChunk();
            emit(in.data(), n);
        }
    } else {
        z_stream z{};
        // Negative window bits select raw deflate with no zlib header, the form ZIP entries use.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            Fail(ZipError::Kind::Unsupported, kUnsupported);
        // Releases the zlib state on every way out, including throws from emit and readChunk.
        struct InflateEnd {
            z_stream* z;
            ~InflateEnd() { inflateEnd(z); }
        } guard{&z};
        int r = Z_OK;
        while (r != Z_STREAM_END) {
            if (z.avail_in == 0) {
                if (remaining == 0)
                    Fail(ZipError::Kind::Damaged, kWrongSize); // the stream needs more than the entry holds
                z.avail_in = static_cast<uInt>(readChunk());
                z.next_in = in.data();
            }
            z.next_out = buf.data();
            z.avail_out = static_cast<uInt>(buf.size());
            r = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR only means no progress on this call; the loop continues with new input
            // or fresh output space.
            if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
                Fail(ZipError::Kind::Damaged, kWrongSize); // damaged deflate data
            emit(buf.data(), buf.size() - z.avail_out);
        }
    }
    // Too much output is caught in emit; too little is caught here, after the data ends.
    if (written != e.size)
        Fail(ZipError::Kind::Damaged, kWrongSize);
    if (crc != e.crc)
        Fail(ZipError::Kind::Damaged, kWrongCrc);

    // The target is committed only once size and CRC both matched.
    if (!out.Commit())
        FileFailure(target, out.ErrorCode());
    return target;
}

// NotZip, Damaged and Unsupported map to "Duvod" texts; File shows the path in the data code page
// and the system's reason for the errno.
std::string ZipErrorReason(const ZipError& e)
{
    switch (e.kind) {
    case ZipError::Kind::NotZip: return LookupText(UiTexts, "Duvod", "ZipNeni");
    case ZipError::Kind::Damaged: return LookupText(UiTexts, "Duvod", "ZipVadny");
    case ZipError::Kind::Unsupported: return LookupText(UiTexts, "Duvod", "ZipNepodp");
    case ZipError::Kind::File: break;
    }
    return KamOfUtf8(e.path) + ": " + SystemReasonText(e.error);
}

// These wrappers drop Extract's returned path.
void ZipOpen(TZipFile& zip, const std::string& path)
{
    zip.Open(path);
}

int ZipCount(const TZipFile& zip)
{
    return zip.Count();
}

std::string ZipName(const TZipFile& zip, int i)
{
    return zip.Name(i);
}

void ZipExtract(const TZipFile& zip, int i, const std::string& folder)
{
    zip.Extract(i, folder);
}

void ZipExtract(const TZipFile& zip, int i, const std::string& folder, FileSystemOps& ops)
{
    zip.Extract(i, folder, ops);
}
