/*
 * Finds frontal faces with two Haar cascades and keeps those that pass an eye test and, in colour
 * pictures, a skin test. The exported function at the end hands out a static table whose one
 * pointer leads to cascadeFaces. That method takes both classifiers from a cache kept per thread,
 * searches an equalised grey copy and checks each find in turn. When either classifier cannot be
 * loaded, the result is empty.
 */
#include "facesapi.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <map>

#include <sys/stat.h>

// The face cascade, the face search's fallback when its networks cannot be read.

namespace filterworks {

namespace {

bool isRegularFile(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

cv::CascadeClassifier &cascade(const std::string &name)
{
    // One set per thread, because a search changes the classifier's own buffers. Map nodes stay
    // put on insertion, so the first reference cascadeFaces takes survives its second call.
    thread_local std::map<std::string, cv::CascadeClassifier> loaded;
    auto it = loaded.find(name);
    if (it != loaded.end())
        return it->second;
    cv::CascadeClassifier c;
    for (const char *dir : {"/usr/share/opencv4/haarcascades/", "/usr/share/opencv/haarcascades/"}) {
        if (isRegularFile(dir + name) && c.load(dir + name))
            break;
    }
    // A failed load is stored too, as an empty classifier, so the thread does not try the files
    // again.
    return loaded.emplace(name, c).first->second;
}

// Share of skin-coloured pixels (YCrCb box) in the face's middle.
double skinShare(const cv::Mat &rgb8, const cv::Rect &face)
{
    // A 100 x 120 face at (10, 20) gives the 50 x 60 middle at (35, 50).
    const cv::Rect middle(face.x + face.width / 4, face.y + face.height / 4, face.width / 2, face.height / 2);
    cv::Mat ycrcb, skin;
    cv::cvtColor(rgb8(middle), ycrcb, cv::COLOR_RGB2YCrCb);
    cv::inRange(ycrcb, cv::Scalar(40, 133, 77), cv::Scalar(255, 173, 127), skin);
    return double(cv::countNonZero(skin)) / double(skin.total());
}

bool hasColour(const cv::Mat &rgb8)
{
    cv::Mat ycrcb;
    cv::cvtColor(rgb8, ycrcb, cv::COLOR_RGB2YCrCb);
    cv::Scalar mean, dev;
    cv::meanStdDev(ycrcb, mean, dev);
    // Pure grey has constant Cr and Cb, so both deviations are 0; an even tint over the whole
    // picture also counts as colourless.
    return dev[1] + dev[2] > 2.0;
}

// Frontal-face cascade; a find counts when an eye shows in its upper half and, in colour pictures,
// a third of its middle is skin.
std::vector<cv::Rect> cascadeFaces(const cv::Mat &rgb8, int minFace)
{
    cv::CascadeClassifier &faces = cascade("haarcascade_frontalface_default.xml");
    cv::CascadeClassifier &eyes = cascade("haarcascade_eye.xml");
    if (faces.empty() || eyes.empty())
        return {};
    cv::Mat grey;
    cv::cvtColor(rgb8, grey, cv::COLOR_RGB2GRAY);
    cv::equalizeHist(grey, grey);
    std::vector<cv::Rect> found;
    faces.detectMultiScale(grey, found, 1.1, 5, 0, cv::Size(minFace, minFace));
    const bool colour = hasColour(rgb8);
    std::vector<cv::Rect> verified;
    for (const cv::Rect &face : found) {
        std::vector<cv::Rect> eyesFound;
        const cv::Rect upper(face.x, face.y, face.width, face.height / 2);
        // An 80 px face asks for eyes of 10 px or more; a 40 px face would give 5 and is raised to
        // 6.
        const int eyeSide = std::max(6, face.width / 8);
        eyes.detectMultiScale(grey(upper), eyesFound, 1.1, 3, 0, cv::Size(eyeSide, eyeSide));
        if (!eyesFound.empty() && (!colour || skinShare(rgb8, face) >= 1.0 / 3.0))
            verified.push_back(face);
    }
    return verified;
}

} // namespace

} // namespace filterworks

extern "C" __attribute__((visibility("default"))) const filterworks::CascadeApi *filterworksCascadeApi()
{
    static const filterworks::CascadeApi api{&filterworks::cascadeFaces};
    return &api;
}
