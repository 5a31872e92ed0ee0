#include "facedetector.h"

#include "facesapi.h"
#include "pluginloader.h"
#include "workstop.h"

namespace filterworks {

namespace {

// The plug-in's entries, loaded once; null, with a warning, when it cannot be loaded.
const FacesApi *facesApi()
{
    static const FacesApi *const api =
        loadPlugin<FacesApi>("libfilterworksfaces.so", "filterworksFacesApi", "the face search");
    return api;
}

} // namespace

std::vector<cv::Rect> detectFaces(const cv::Mat &rgb, const std::string &modelDirectory, int minFace)
{
    const FacesApi *api = facesApi();
    return api ? api->detect(rgb, modelDirectory, minFace, currentStop()) : std::vector<cv::Rect>{};
}

void prepareFaceSearch(const std::string &modelDirectory)
{
    if (const FacesApi *api = facesApi())
        api->prepare(modelDirectory);
}

} // namespace filterworks
