/*
 * Wraps dlopen and dlsym so that each failure returns nullptr with a message in `error`.
 * PartBesideProgram combines the two: it loads a named library from the directory of the running
 * executable and looks up one symbol in it.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

#include "platform/system.h"

void* OpenSharedLibrary(const std::string& path, std::string& error)
{
    void* library = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        error = why != nullptr ? why : path + ": cannot be loaded";
    }
    return library;
}

void* SharedLibrarySymbol(void* library, const char* symbol, std::string& error)
{
    ::dlerror();
    void* address = ::dlsym(library, symbol);
    if (address == nullptr) {
        const char* why = ::dlerror();
        error = why != nullptr ? why : std::string("no symbol ") + symbol;
    }
    return address;
}

void* PartBesideProgram(const std::string& name, const char* symbol, std::string& error)
{
    const std::string self = ExecutablePath();
    // The directory keeps its trailing slash: "/opt/p/bin/prog" becomes "/opt/p/bin/" followed by
    // `name`.
    const size_t slash = self.rfind('/');
    if (slash == std::string::npos) {
        error = "the system does not tell where the program is";
        return nullptr;
    }
    void* part = OpenSharedLibrary(self.substr(0, slash + 1) + name, error);
    // When the symbol is missing, the library stays open and `error` holds the lookup's message.
    return part != nullptr ? SharedLibrarySymbol(part, symbol, error) : nullptr;
}
