#include "facedetector.h"

#include "facesapi.h"
#include "logging.h"
#include "workstop.h"

namespace filterworks {

namespace {

// The plug-in's entries, loaded once; null, with a warning, when it cannot be loaded.
const FacesApi *facesApi()
{
    static const FacesApi *const api = [] {
        std::string error;
        const FacesApi *loaded = loadPlugin<FacesApi>("libfilterworksfaces.so", "filterworksFacesApi", &error);
        if (!loaded)
            qCWarning(lcFilterworks) << "the face search could not be loaded:" << error.c_str() << "- no faces are found";
        return loaded;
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
