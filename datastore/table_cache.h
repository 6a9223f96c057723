#pragma once
// The open tables of the data set.  Every record file (".dat") and key
// index (".sez") of the data folder (DataDir) is opened, mapped and, for an
// index, its upper and middle levels decoded once, on its first opening, and
// from then on shared by every handle that opens it: OpenDatFile and
// OpenSezFile take it from here, so each OpenTable of a list source, search,
// record tester, code look-up or viewer costs a look-up, not an open, a
// mapping, page faults and an unmapping.  The cache is the one owner; a
// handle holds a reference and its own cursor (current record, key-order
// position, windows), so handles on different threads may share a table.
//
// What is shared never changes: a table is handed out only while the file
// at its path is still the one opened (inode, size and modification time,
// one stat per part), so a file replaced by rename, as data updates and
// tests do, is opened anew and the old mapping lives on only in the handles
// that still hold it.  SetDataDir to another folder closes the set (the
// handles let it go as they close or open another table); tables of other
// folders (OpenTableIn on a folder that is not the data folder) are opened
// for their handle alone, as before.  Failed opens are not kept: each one
// reports again.
//
// Any thread.

#include <cstddef>
#include <string>
#include <string_view>

struct TDatFile;
struct TSezFile;

// Lets every table of the cache go (a handle that holds one keeps it until
// it closes).  Called by SetDataDir when the folder changes.
void CloseDataSetTables();

// How many files the cache holds open now (record files and indexes).
size_t DataSetTablesHeld();

// For OpenDatFile and OpenSezFile: `name` is the file's name in `folder`
// ("kl.dat"), `path` the file it was opened from.  Take* opens the part on
// the cached file and answers true when the cache holds that file of the
// data folder and its path still names it; Keep* keeps a part just opened
// in the data folder.
namespace table_cache {
bool TakeDat(std::string_view folder, std::string_view name, TDatFile& dat);
void KeepDat(std::string_view folder, std::string_view name, const std::string& path, const TDatFile& dat);
bool TakeSez(std::string_view folder, std::string_view name, TSezFile& sez);
void KeepSez(std::string_view folder, std::string_view name, const std::string& path, const TSezFile& sez);
} // namespace table_cache
