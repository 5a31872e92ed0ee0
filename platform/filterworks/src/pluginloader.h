#pragma once

#include "logging.h"

#include <dlfcn.h>

namespace filterworks {

// The entries of the plug-in `library` (found by the caller's run path, beside it) through its
// function `symbol`; null, with a warning naming `what` and the reason, when it cannot be loaded.
template <typename Api>
const Api *loadPlugin(const char *library, const char *symbol, const char *what)
{
    void *handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    using Entry = const Api *();
    auto *entry = handle ? reinterpret_cast<Entry *>(::dlsym(handle, symbol)) : nullptr;
    if (!entry) {
        qCWarning(lcFilterworks) << what << "could not be loaded:" << ::dlerror() << "- no faces are found";
        return nullptr;
    }
    return entry();
}

} // namespace filterworks
