#include "jpegpreview.h"
#include "picfilelog.h"

#include <metadata/pluginentry.h>

namespace jpegpreview {

const Api *api()
{
    static const Api *const loaded = [] {
        QString error;
        auto *entry = reinterpret_cast<const Api *(*)()>(pluginEntry("libjpegpreview.so", "jpegPreviewApi", &error));
        if (!entry)
            qCCritical(lcPicfile).noquote() << "The JPEG preview plug-in could not be loaded:" << error;
        return entry ? entry() : nullptr;
    }();
    return loaded;
}

} // namespace jpegpreview
