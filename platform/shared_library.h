#pragma once
// Shared libraries loaded while the program runs, for what only some runs
// need: the program's window part (app/qevw_main.cpp) and libcurl, loaded by
// the first HTTP transfer (platform/gui/http_transfer.cpp).  A library stays
// loaded for the rest of the process.

#include <string>

// The library at `path` (a bare name is looked for where the system keeps
// libraries), loaded with lazy binding and its symbols kept to itself;
// nullptr, with the loader's message in `error`, when it cannot be loaded.
void* OpenSharedLibrary(const std::string& path, std::string& error);
// The address of `symbol` in an open library; nullptr, with the loader's
// message in `error`, when it has none.
void* SharedLibrarySymbol(void* library, const char* symbol, std::string& error);
// The address of `symbol` in the library `name` that lies beside this
// program's own file (a link to the program is followed to it): the parts a
// program loads only for the runs that need them.  nullptr, with the reason
// in `error`, when the library or the symbol is missing.
void* PartBesideProgram(const std::string& name, const char* symbol, std::string& error);
