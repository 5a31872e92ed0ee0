/*
 * Keeps the first plug-in load's result in a static local, so a failure is not retried.
 */
#include "jpegpreview.h"
#include "picfilelog.h"

#include <metadata/pluginentry.h>

namespace jpegpreview {

const Api *api()
{
    static const Api *const loaded = loadPluginApi<Api>("libjpegpreview.so", "jpegPreviewApi", "JPEG preview", lcPicfile());
    return loaded;
}

} // namespace jpegpreview
