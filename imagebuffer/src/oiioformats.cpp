/*
 * Loads the OpenImageIO format library on first use and hands out its function table. A loaded
 * table or a recorded failure is kept for later calls, so a failed load is not tried again.
 */
#include <pixbuffer/oiioformats.h>

#include <QMutex>

#include <dlfcn.h>

namespace oiioformats {

const Api *api(QString *error)
{
    static QMutex mutex;
    static const Api *loaded = nullptr;
    static QString failure;
    // Held for the whole call, as the statics are both read and written below.
    const QMutexLocker lock(&mutex);
    if (!loaded && failure.isEmpty()) {
        // Found by this library's run path, beside it.
        void *library = ::dlopen("liboiioformats.so", RTLD_NOW | RTLD_LOCAL);
        using Entry = const Api *();
        auto *entry = library ? reinterpret_cast<Entry *>(::dlsym(library, "oiioFormatsApi")) : nullptr;
        if (entry)
            loaded = entry();
        else
            failure = QString::fromLocal8Bit(::dlerror());
    }
    if (!loaded && error)
        *error = QStringLiteral("The OpenImageIO formats could not be loaded: %1").arg(failure);
    return loaded;
}

} // namespace oiioformats
