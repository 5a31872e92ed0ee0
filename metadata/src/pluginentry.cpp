/*
 * Loads a shared library and returns the address of one symbol, or null with the loader's message
 * in error.
 */
#include <metadata/pluginentry.h>

#include <dlfcn.h>

void *pluginEntry(const char *library, const char *symbol, QString *error)
{
    void *handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    void *entry = handle ? ::dlsym(handle, symbol) : nullptr;
    if (!entry)
        *error = QString::fromLocal8Bit(::dlerror());
    return entry;
}
