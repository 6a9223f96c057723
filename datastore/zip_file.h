#pragma once
// Reading ZIP packages (program and data updates): the central directory is
// read once when the archive is opened; entries are then extracted one by one
// into a folder, flat (only the last part of each name is used).
//
// Failures raise ZipError, whose what() is the reader's message for the run
// log ("Not a ZIP archive.", "Index out of range.", "Bad entry name.",
// "Unsupported entry.", "Wrong size.", "Wrong CRC."; for files that cannot be
// opened or created, the path and the system's error text); a box shows
// ZipErrorReason, the same in the program's words.  Workers that unpack
// packages catch it.
//
// An extraction never leaves a partial file: the entry is written to a
// temporary file in the target folder and renamed over the target only when
// its size and CRC-32 are right.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fs.h"

class FileSystemOps;

class ZipError : public std::runtime_error {
public:
    enum class Kind {
        NotZip,      // no archive, or a damaged directory
        Damaged,     // an entry's name, size or CRC is wrong
        Unsupported, // split or ZIP64 archives, encrypted or other methods
        File,        // a file cannot be opened or created: `path`, `error`
    };
    ZipError(Kind k, const std::string& message, std::string file = {}, int err = 0)
        : std::runtime_error(message), kind(k), path(std::move(file)), error(err)
    {}
    Kind kind;
    std::string path; // File: UTF-8
    int error;        // File: the errno
};

// Why the archive could not be read or unpacked, in the program's words
// (data code page): the texts "Duvod.ZipNeni", "ZipVadny", "ZipNepodp", or
// the path and the system's reason.
std::string ZipErrorReason(const ZipError& e);

class TZipFile {
public:
    struct Entry {
        std::string name; // as stored, "/" separators
        uint16_t versionMadeBy = 0;
        uint16_t flags = 0;
        uint16_t method = 0;
        uint32_t crc = 0;
        uint32_t compressedSize = 0;
        uint32_t size = 0;
        uint32_t externalAttributes = 0;
        uint32_t localHeaderOffset = 0;
        int64_t dataOffset = 0; // from the local header
    };

    // Opens and parses the archive (read-only, others may read).
    void Open(const std::string& path);
    int Count() const { return static_cast<int>(entries_.size()); }
    const std::string& Name(int i) const;
    const Entry& At(int i) const;
    // Extracts entry i into the folder; an entry whose name ends in "/" (a
    // folder) writes nothing.  Returns the path written, empty for a folder.
    // The file is written through `ops` (tests make it fail).
    std::string Extract(int i, const std::string& folder, FileSystemOps& ops) const;
    std::string Extract(int i, const std::string& folder) const;

private:
    ReadOnlyFile file_;
    std::string path_;
    std::vector<Entry> entries_;
};

void ZipOpen(TZipFile& zip, const std::string& path);
int ZipCount(const TZipFile& zip);
std::string ZipName(const TZipFile& zip, int i);
void ZipExtract(const TZipFile& zip, int i, const std::string& folder);
void ZipExtract(const TZipFile& zip, int i, const std::string& folder, FileSystemOps& ops);
