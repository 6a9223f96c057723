#pragma once
// Why a call to the system failed, in the program's own words: the boxes
// speak the program's language, and the system's texts (strerror, the
// toolkit's) are English whatever it is.  The texts are section "Duvod" of
// the program's text table, in the data code page as every message text.
// A value without a text of its own is named by the table's "Jina" and its
// number and symbolic name ("systémová chyba 71 EPROTO"); with no table
// loaded (batch runs, tools) the system's own text stands in.
//
// Threads: any (text lookups are guarded).

#include <string>

class TextTableSlot;

// The reason for an errno value, from the program's texts or from `texts`.
std::string SystemReasonText(int err);
std::string SystemReasonText(int err, const TextTableSlot& texts);
// The reason for an I/O result of platform/fs.h (IoResult; 1000 + errno
// for the rest).
std::string IoReasonText(int ioResult);
