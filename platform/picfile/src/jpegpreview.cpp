#include "jpegpreview.h"
#include "picfilelog.h"

#include <QMutex>

#include <dlfcn.h>

namespace jpegpreview {

const Api *api()
{
    static QMutex mutex;
    static const Api *loaded = nullptr;
    static bool tried = false;
    const QMutexLocker lock(&mutex);
    if (!tried) {
        tried = true;
        // Found by this library's run path, beside it.
        void *library = ::dlopen("libjpegpreview.so", RTLD_NOW | RTLD_LOCAL);
        using Entry = const Api *();
        auto *entry = library ? reinterpret_cast<Entry *>(::dlsym(library, "jpegPreviewApi")) : nullptr;
        if (entry)
            loaded = entry();
        else
            qCCritical(lcPicfile) << "The JPEG preview plug-in could not be loaded:" << ::dlerror();
    }
    return loaded;
}

} // namespace jpegpreview
