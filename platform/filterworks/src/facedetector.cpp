#include "facesapi.h"
#include "facesearch.h"
#include "pluginloader.h"

#include "filters.h"
#include "logging.h"
#include "opencvmessages.h"
#include "workpool.h"
#include "workstop.h"

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace filterworks {

namespace {

const char *const kFaceModelFile = "face_detection_back_256x256.onnx";
const char *const kFaceCheckModelFile = "face_detection_front_128x128.onnx";

constexpr int kNetSide = 256;          // the search network's square input
constexpr int kCheckSide = 128;        // the check network's square input
constexpr int kNetFace = 24;           // smallest face the network finds reliably, in input pixels
constexpr float kMinScore = 0.75f;
constexpr float kOverlap = 0.3f;       // boxes overlapping more than this are one face
constexpr int kSearchNets = 4;         // networks the search shares its tiles among, one thread each

// Both networks answer on two anchor grids: 16 x 16 cells with two anchors each and 8 x 8 cells
// with six, a score per anchor and 16 numbers per anchor.
constexpr int kGrids[2][2] = {{16, 2}, {8, 6}};
constexpr int kBoxNumbers = 16;
constexpr size_t kMaxModelBytes = 64 << 20;

// The bytes of a regular file, read without following it into a FIFO or a device; empty otherwise.
std::vector<char> regularFileBytes(const std::string &path, size_t limit)
{
    std::vector<char> bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && size_t(info.st_size) <= limit) {
        bytes.resize(size_t(info.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        bytes.resize(done);
    }
    ::close(fd);
    return bytes;
}

std::vector<cv::Mat> forward(cv::dnn::Net &net, const cv::Mat &input)
{
    static const std::vector<std::string> names = {"Identity:0", "Identity_1:0", "Identity_2:0", "Identity_3:0"};
    net.setInput(input);
    std::vector<cv::Mat> outs;
    net.forward(outs, names);
    return outs;
}

// Why the network does not answer a square RGB input of `side` in the anchor layout, or empty.
std::string layoutMismatch(cv::dnn::Net &net, int side)
{
    const int shape[] = {1, side, side, 3};
    const std::vector<cv::Mat> outs = forward(net, cv::Mat(4, shape, CV_32F, cv::Scalar(0)));
    if (outs.size() != 4)
        return "it has " + std::to_string(outs.size()) + " outputs";
    for (int g = 0; g < 2; ++g) {
        const size_t anchors = size_t(kGrids[g][0]) * kGrids[g][0] * kGrids[g][1];
        if (outs[g].total() != anchors || outs[g + 2].total() != anchors * kBoxNumbers)
            return "its outputs hold " + std::to_string(outs[g].total()) + " scores and "
                   + std::to_string(outs[g + 2].total()) + " box numbers where "
                   + std::to_string(anchors) + " and " + std::to_string(anchors * kBoxNumbers) + " are needed";
    }
    return {};
}

// The network of `path` for inputs of `side`; empty when the file is not a regular file, does not
// load or does not fit that input and the anchor layout.
cv::dnn::Net loadNet(const std::string &path, int side)
{
    cv::dnn::Net net;
    const std::vector<char> bytes = regularFileBytes(path, kMaxModelBytes);
    if (bytes.empty()) {
        qCInfo(lcFilterworks) << "no face network file at" << path.c_str() << "- the face cascade is used";
    } else {
        std::string problem;
        try {
            net = cv::dnn::readNetFromONNX(bytes.data(), bytes.size());
            problem = layoutMismatch(net, side);
        } catch (const cv::Exception &e) {
            problem = e.what();
        }
        if (!problem.empty()) {
            qCWarning(lcFilterworks) << "face network" << path.c_str() << "does not fit a" << side << "px input:"
                                     << problem.c_str() << "- the face cascade is used";
            net = cv::dnn::Net();
        }
    }
    return net;
}

// A network's file and which of its instances.
using NetKey = std::pair<std::string, int>;

// Networks read by prepareFaceSearch and not yet taken; the mutex is held while they are read, so a
// search that starts meanwhile waits for them.
std::mutex spareNetsMutex;
std::map<NetKey, cv::dnn::Net> spareNets;

// Instance `instance` of the network of `path` for inputs of `side`, one per thread (a network runs
// one input at a time): a spare one if prepared, otherwise read on first use.
cv::dnn::Net &faceNet(const std::string &path, int side, int instance = 0)
{
    thread_local std::map<NetKey, cv::dnn::Net> nets;
    const NetKey key{path, instance};
    auto it = nets.find(key);
    if (it != nets.end())
        return it->second;
    {
        const std::lock_guard<std::mutex> lock(spareNetsMutex);
        const auto spare = spareNets.find(key);
        if (spare != spareNets.end()) {
            it = nets.emplace(key, std::move(spare->second)).first;
            spareNets.erase(spare);
            return it->second;
        }
    }
    return nets.emplace(key, loadNet(path, side)).first->second;
}

// The search network's instances, one per search thread; the last is empty where one cannot be read.
std::vector<cv::dnn::Net> searchNets(const std::string &modelDirectory)
{
    std::vector<cv::dnn::Net> nets;
    for (int instance = 0; instance < kSearchNets && (nets.empty() || !nets.back().empty()); ++instance)
        nets.push_back(faceNet(modelDirectory + "/" + kFaceModelFile, kNetSide, instance));
    return nets;
}

void prepareFaceSearch(const std::string &modelDirectory)
{
    routeOpenCvMessages();
    const std::lock_guard<std::mutex> lock(spareNetsMutex);
    std::vector<std::pair<NetKey, int>> missing;   // with the input side
    const auto want = [&](const char *file, int side, int instance) {
        const NetKey key{modelDirectory + "/" + file, instance};
        if (spareNets.count(key) == 0)
            missing.emplace_back(key, side);
    };
    for (int instance = 0; instance < kSearchNets; ++instance)
        want(kFaceModelFile, kNetSide, instance);
    want(kFaceCheckModelFile, kCheckSide, 0);
    // Read side by side: the first search waits for all of them.
    std::vector<cv::dnn::Net> read(missing.size());
    parallelFor(cv::Range(0, int(missing.size())), [&](const cv::Range &range) {
        for (int i = range.start; i < range.end; ++i)
            read[i] = loadNet(missing[i].first.first, missing[i].second);
    });
    for (size_t i = 0; i < missing.size(); ++i)
        spareNets.emplace(missing[i].first, std::move(read[i]));
}

float sigmoid(float x)
{
    return 1.0f / (1.0f + std::exp(-std::clamp(x, -80.0f, 80.0f)));
}

// Runs a network on one square 8-bit RGB tile of its input side and returns the faces above the
// score threshold in the tile's 0..1 coordinates. Of the 16 numbers per anchor, the first four are
// the box centre's offset from the anchor and its size, in input pixels.
std::vector<FaceCandidate> runTile(cv::dnn::Net &net, const cv::Mat &tile)
{
    const int side = tile.cols;
    cv::Mat input;
    tile.convertTo(input, CV_32F, 2.0 / 255.0, -1.0);
    const int shape[] = {1, side, side, 3};
    const std::vector<cv::Mat> outs = forward(net, cv::Mat(4, shape, CV_32F, input.data));

    std::vector<FaceCandidate> found;
    for (int g = 0; g < 2; ++g) {
        const int cells = kGrids[g][0], anchors = kGrids[g][1];
        const float *scores = outs[g].ptr<float>();
        const float *boxes = outs[g + 2].ptr<float>();
        for (int i = 0; i < cells * cells * anchors; ++i) {
            const float score = sigmoid(scores[i]);
            if (!(score >= kMinScore)) // NaN too
                continue;
            const int cell = i / anchors;
            const float *b = boxes + kBoxNumbers * i;
            const float cx = (cell % cells + 0.5f) / cells + b[0] / side;
            const float cy = (cell / cells + 0.5f) / cells + b[1] / side;
            const float w = b[2] / side, h = b[3] / side;
            if (!std::isfinite(cx) || !std::isfinite(cy) || !(w > 0.0f && w < 4.0f) || !(h > 0.0f && h < 4.0f))
                continue;
            found.push_back({cv::Rect2f(cx - w / 2, cy - h / 2, w, h), score});
        }
    }
    return found;
}

// Tile origins along one axis of `length` for tiles of `side` overlapping by a quarter.
std::vector<int> tileOrigins(int length, int side)
{
    std::vector<int> origins;
    if (length <= side)
        return {0};
    for (int p = 0; p + side < length; p += side * 3 / 4)
        origins.push_back(p);
    origins.push_back(length - side);
    return origins;
}

float overlap(const cv::Rect2f &a, const cv::Rect2f &b)
{
    const float inter = (a & b).area();
    return inter / (a.area() + b.area() - inter);
}

// One box per face: overlapping candidates are averaged weighted by their scores.
std::vector<FaceCandidate> mergeOverlapping(std::vector<FaceCandidate> candidates)
{
    std::sort(candidates.begin(), candidates.end(), [](const FaceCandidate &a, const FaceCandidate &b) { return a.score > b.score; });
    std::vector<FaceCandidate> faces;
    std::vector<bool> used(candidates.size(), false);
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (used[i])
            continue;
        float x = 0, y = 0, w = 0, h = 0, weight = 0;
        for (size_t j = i; j < candidates.size(); ++j) {
            if (used[j] || overlap(candidates[i].box, candidates[j].box) < kOverlap)
                continue;
            used[j] = true;
            const cv::Rect2f &b = candidates[j].box;
            const float s = candidates[j].score;
            x += s * b.x, y += s * b.y, w += s * b.width, h += s * b.height, weight += s;
        }
        faces.push_back({cv::Rect2f(x / weight, y / weight, w / weight, h / weight), candidates[i].score});
    }
    return faces;
}

// Finer tiles can take a part of a large face (an eye and brow) for a small face: a face whose
// centre lies inside a larger one's box is dropped.
std::vector<FaceCandidate> dropNested(std::vector<FaceCandidate> faces)
{
    std::sort(faces.begin(), faces.end(), [](const FaceCandidate &a, const FaceCandidate &b) { return a.box.area() > b.box.area(); });
    std::vector<FaceCandidate> kept;
    for (const FaceCandidate &face : faces) {
        const cv::Point2f centre = (face.box.tl() + face.box.br()) * 0.5f;
        if (std::none_of(kept.begin(), kept.end(), [&](const FaceCandidate &k) { return k.box.contains(centre); }))
            kept.push_back(face);
    }
    return kept;
}

// The square `area` of the picture (black where it leaves the picture) at `side` x `side`.
cv::Mat squareInput(const cv::Mat &rgb8, const cv::Rect &area, int side)
{
    const cv::Rect inside = area & cv::Rect(0, 0, rgb8.cols, rgb8.rows);
    cv::Mat square(area.size(), CV_8UC3, cv::Scalar::all(0));
    if (!inside.empty())
        rgb8(inside).copyTo(square(inside - area.tl()));
    cv::Mat input;
    cv::resize(square, input, cv::Size(side, side), 0, 0, area.width > side ? cv::INTER_AREA : cv::INTER_LINEAR);
    return input;
}

// A second network trained on close faces must also see a face in a square about twice the
// found face's size: it turns down animals and patterns the search network alone lets through.
bool confirmed(cv::dnn::Net &check, const cv::Mat &rgb8, const cv::Rect2f &face)
{
    const cv::Point2f centre = (face.tl() + face.br()) * 0.5f;
    for (const float share : {1.6f, 2.2f}) {
        const int side = std::max(8, cvRound(share * face.width));
        const cv::Rect area(cvRound(centre.x - side / 2.0f), cvRound(centre.y - side / 2.0f), side, side);
        if (!runTile(check, squareInput(rgb8, area, kCheckSide)).empty())
            return true;
    }
    return false;
}

} // namespace

std::vector<FaceCandidate> searchTiles(std::vector<cv::dnn::Net> &nets, const cv::Mat &rgb8, int minFace)
{
    std::vector<cv::Rect> tiles;
    const int longSide = std::max(rgb8.cols, rgb8.rows);
    for (int side = std::max(8, minFace * kNetSide / kNetFace);; side *= 2) {
        for (int y : tileOrigins(rgb8.rows, side)) {
            for (int x : tileOrigins(rgb8.cols, side))
                tiles.emplace_back(x, y, side, side);
        }
        if (side >= longSide)
            break;
    }
    // Each network takes the next tile not yet taken; the faces are kept per tile.
    std::vector<std::vector<FaceCandidate>> found(tiles.size());
    std::atomic<size_t> next{0};
    parallelFor(cv::Range(0, int(nets.size())), [&](const cv::Range &range) {
        for (int n = range.start; n < range.end; ++n) {
            for (size_t t = next++; t < tiles.size() && !stopRequested(); t = next++) {
                const cv::Rect &tile = tiles[t];
                const int x = tile.x, y = tile.y, side = tile.width;
                for (const FaceCandidate &c : runTile(nets[n], squareInput(rgb8, tile, kNetSide))) {
                    const cv::Rect2f box(x + c.box.x * side, y + c.box.y * side, c.box.width * side, c.box.height * side);
                    // A face cut by an inner tile edge is found whole in the overlapping tile.
                    const float slack = 0.1f * box.width;
                    const bool cut = (box.x < x - slack && x > 0) || (box.y < y - slack && y > 0)
                                     || (box.br().x > x + side + slack && x + side < rgb8.cols)
                                     || (box.br().y > y + side + slack && y + side < rgb8.rows);
                    if (!cut && box.width >= 0.75f * minFace)
                        found[t].push_back({box, c.score});
                }
            }
        }
    });
    std::vector<FaceCandidate> candidates;
    if (stopRequested())
        return candidates;
    for (const std::vector<FaceCandidate> &tileFaces : found)
        candidates.insert(candidates.end(), tileFaces.begin(), tileFaces.end());
    return candidates;
}

namespace {

// The search networks' faces that the check network confirms.
std::vector<cv::Rect> networkFaces(std::vector<cv::dnn::Net> &search, cv::dnn::Net &check, const cv::Mat &rgb8, int minFace)
{
    std::vector<FaceCandidate> candidates = searchTiles(search, rgb8, minFace);
    if (stopRequested())
        return {};
    std::vector<FaceCandidate> confirmedFaces;
    for (const FaceCandidate &c : mergeOverlapping(std::move(candidates))) {
        if (confirmed(check, rgb8, c.box))
            confirmedFaces.push_back(c);
    }
    std::vector<cv::Rect> faces;
    const cv::Rect bounds(0, 0, rgb8.cols, rgb8.rows);
    for (const FaceCandidate &c : dropNested(std::move(confirmedFaces))) {
        const cv::Rect r = cv::Rect(cvRound(c.box.x), cvRound(c.box.y), cvRound(c.box.width), cvRound(c.box.height)) & bounds;
        if (!r.empty())
            faces.push_back(r);
    }
    return faces;
}

// The cascade lives in a plug-in of its own (OpenCV's object detection brings four more libraries),
// loaded only when the networks cannot be read.
std::vector<cv::Rect> cascadeFaces(const cv::Mat &rgb8, int minFace)
{
    static const CascadeApi *const api =
        loadPlugin<CascadeApi>("libfilterworkscascade.so", "filterworksCascadeApi", "the face cascade");
    return api ? api->detect(rgb8, minFace) : std::vector<cv::Rect>{};
}

std::vector<cv::Rect> detectFaces(const cv::Mat &rgb, const std::string &modelDirectory, int minFace,
                                  const std::atomic<bool> *stop)
{
    if (rgb.empty() || rgb.cols < minFace || rgb.rows < minFace)
        return {};
    const WorkStop workStop(stop);
    routeOpenCvMessages();
    const cv::Mat rgb8 = fromFloatRgb(toFloatRgb(rgb), CV_8U);
    std::vector<cv::Rect> faces;
    try {
        std::vector<cv::dnn::Net> search = searchNets(modelDirectory);
        cv::dnn::Net &check = faceNet(modelDirectory + "/" + kFaceCheckModelFile, kCheckSide);
        faces = search.back().empty() || check.empty() ? cascadeFaces(rgb8, minFace)
                                                       : networkFaces(search, check, rgb8, minFace);
    } catch (const cv::Exception &e) {
        qCWarning(lcFilterworks) << "face search in" << rgb.cols << "x" << rgb.rows << "failed:" << e.what();
        return {};
    }
    std::sort(faces.begin(), faces.end(), [](const cv::Rect &a, const cv::Rect &b) {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    });
    return faces;
}

} // namespace

} // namespace filterworks

extern "C" __attribute__((visibility("default"))) const filterworks::FacesApi *filterworksFacesApi()
{
    static const filterworks::FacesApi api{&filterworks::detectFaces, &filterworks::prepareFaceSearch};
    return &api;
}
