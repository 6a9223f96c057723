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

#include <exception>
#include <string>

class TextTableSlot;

// The reason for an errno value, from the program's texts or from `texts`.
std::string SystemReasonText(int err);
std::string SystemReasonText(int err, const TextTableSlot& texts);
// The reason for an I/O result of platform/fs.h (IoResult; 1000 + errno
// for the rest).
std::string IoReasonText(int ioResult);
// The reason of an exception that ended a piece of work: running out of
// memory and a failed call of the system (std::system_error, the file
// system's errors) by their errno; any other's text is a library's English,
// so it is named the table's "Vnitrni", an internal fault (its what() is
// for the run log).
std::string ExceptionReasonText(const std::exception& e);
