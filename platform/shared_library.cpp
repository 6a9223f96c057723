#include "platform/shared_library.h"

#include <dlfcn.h>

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
