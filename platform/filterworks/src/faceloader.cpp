#include "facedetector.h"

#include "facesapi.h"
#include "logging.h"
#include "workstop.h"

#include <dlfcn.h>

namespace filterworks {

namespace {

// The plug-in's entries, loaded once; null, with a warning, when it cannot be loaded.
const FacesApi *facesApi()
{
    static const FacesApi *const api = [] () -> const FacesApi * {
        // Found by the loading library's run path, beside it.
        void *library = ::dlopen("libfilterworksfaces.so", RTLD_NOW | RTLD_LOCAL);
        using Entry = const FacesApi *();
        auto *entry = library ? reinterpret_cast<Entry *>(::dlsym(library, "filterworksFacesApi")) : nullptr;
        if (!entry) {
            qCWarning(lcFilterworks) << "the face search could not be loaded:" << ::dlerror() << "- no faces are found";
            return nullptr;
        }
        return entry();
    }();
    return api;
}

} // namespace

std::vector<cv::Rect> detectFaces(const cv::Mat &rgb, const std::string &modelDirectory, int minFace)
{
    const FacesApi *api = facesApi();
    return api ? api->detect(rgb, modelDirectory, minFace, currentStop()) : std::vector<cv::Rect>{};
}

} // namespace filterworks
