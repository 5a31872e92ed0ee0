/*
 * Checks face detection and face recovery on photographs and on drawn or pasted scenes. Helpers
 * build the pictures; parameterised tests then demand no face, one box on a known point, or the
 * same boxes from the engine's reduced search as from a full-size one. Further tests compare tile
 * searches run with one and two networks, and put wrong or deleted model files in the way, reading
 * the Qt log to tell whether the cascade answered. The last two measure how recovery alters pixels
 * around a face and on its skin.
 */
#include "facedetector.h"
#include "facesearch.h"
#include "filters.h"
#include <filterworks/venginecontroller.h>
#include <pixbuffer/imagedata.h>
#include <syntheticscenes.h>

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace filterworks;

namespace {

// OpenCV loads colour as BGR, while these tests work in RGB. A file that can't be read gives an
// empty picture, because converting an empty one would throw.
cv::Mat photo(const std::string &name)
{
    cv::Mat bgr = cv::imread(std::string(VARNEL_TESTDATA_DIR "/") + name, cv::IMREAD_COLOR);
    cv::Mat rgb;
    if (!bgr.empty())
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

// As Autopilot sees a picture: at most 1024 px on the long side.
cv::Mat analysisCopy(const cv::Mat &rgb)
{
    // The cap at 1.0 keeps small pictures from being enlarged. A 2048 x 1536 picture gets f = 0.5
    // and becomes 1024 x 768.
    const double f = std::min(1.0, 1024.0 / std::max(rgb.cols, rgb.rows));
    cv::Mat small;
    cv::resize(rgb, small, cv::Size(), f, f, cv::INTER_AREA);
    return small;
}

cv::Mat renderedText()
{
    cv::Mat img(768, 1024, CV_8UC3, cv::Scalar(235, 235, 225));
    const char *lines[] = {"SLOW  SCHOOL ZONE", "Exit 24 - Old Town 8 km", "ONE WAY", "No parking 8-18h",
                           "Bahnhofstrasse 12", "OPEN 9:00 - 17:30", "@#&% 0O0o 8B8B", "CITY CENTRE"};
    int y = 70;
    for (int i = 0; i < 8; ++i) {
        // Sizes cycle through 0.8, 1.15, 1.5 and 1.85, and the gap to the next line grows with
        // them: after size 0.8 the baseline moves 40 + 24 = 64 px, from 70 to 134.
        const double size = 0.8 + 0.35 * (i % 4);
        cv::putText(img, lines[i], cv::Point(30, y), i % 2 ? cv::FONT_HERSHEY_DUPLEX : cv::FONT_HERSHEY_SIMPLEX,
                    size, cv::Scalar(20, 30, 90), 1 + i % 3, cv::LINE_AA);
        y += 40 + int(size * 30);
    }
    return img;
}

// Words of random letters in random sizes and colours filling the page.
cv::Mat denseText(int seed)
{
    // The seed fixes every later draw, so the same page comes back on each run. Adding or
    // reordering a draw changes everything after it.
    cv::RNG rng(seed);
    cv::Mat img(768, 1024, CV_8UC3, cv::Scalar(240, 240, 240));
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@#&%oO8B";
    for (int y = 30; y < img.rows;) {
        const double size = rng.uniform(0.6, 3.0);
        for (int x = 10; x < 1000;) {
            std::string word;
            // The upper bound is excluded, so a word has 1 to 6 letters.
            const int n = rng.uniform(1, 7);
            for (int i = 0; i < n; ++i)
                word += letters[rng.uniform(0, int(letters.size()))];
            const int font = rng.uniform(0, 2) ? cv::FONT_HERSHEY_DUPLEX : cv::FONT_HERSHEY_COMPLEX;
            const cv::Scalar colour(rng.uniform(0, 120), rng.uniform(0, 120), rng.uniform(0, 120));
            cv::putText(img, word, cv::Point(x, y), font, size, colour, 1 + int(size), cv::LINE_AA);
            // The step follows the word's length and size so that the page fills up: size 2 with 3
            // letters moves 2 * 25 * 3 + 20 = 170 px. Words reaching past the right edge are
            // clipped by putText.
            x += int(size * 25 * n) + 20;
        }
        y += int(size * 35) + 15;
    }
    return img;
}

cv::Mat chessboard(int square)
{
    cv::Mat img(768, 1024, CV_8UC3);
    for (int y = 0; y < img.rows; ++y) {
        // The parity of column plus row number picks the colour, so the top left square is dark.
        // With 96 px squares, pixel (100, 0) lies in column 1, row 0 and is light.
        for (int x = 0; x < img.cols; ++x)
            img.at<cv::Vec3b>(y, x) = ((x / square + y / square) % 2) ? cv::Vec3b(230, 230, 230) : cv::Vec3b(25, 25, 25);
    }
    return img;
}

// The astronaut's head, `face` px wide, pasted into `scene` at (x, y).
void pasteHead(cv::Mat &scene, int face, int x, int y)
{
    const cv::Mat head = photo("photos/astronaut.jpg")(cv::Rect(150, 40, 150, 150));
    // A 24 px face needs a crop 24 * 150 / 100 = 36 px wide. The point (x, y) is the corner of
    // that crop, not of the face, and the whole crop has to fit in the scene or taking the
    // sub-rectangle throws.
    const int side = face * 150 / 100; // the face fills about two thirds of the head crop
    cv::Mat scaled;
    cv::resize(head, scaled, cv::Size(side, side), 0, 0, cv::INTER_AREA);
    scaled.copyTo(scene(cv::Rect(x, y, side, side)));
}

// The size is fixed at 1024 x 768 whatever the source's proportions, so pasted faces keep their
// stated width when the long side is taken as 1024 px.
cv::Mat foliage()
{
    cv::Mat scene;
    cv::resize(photo("photos/grass.png"), scene, cv::Size(1024, 768));
    return scene;
}

// The astronaut's head, `face` px wide, pasted into a foliage picture at (x, y).
cv::Mat smallFace(int face, int x, int y)
{
    cv::Mat scene = foliage();
    pasteHead(scene, face, x, y);
    return scene;
}

std::string modelDirectory()
{
    return FILTERWORKS_MODELS_DIR;
}

} // namespace

struct NoFaceCase {
    const char *name;
    // A function rather than a picture, so that files are read and pages drawn when the test runs,
    // not while the cases are being registered.
    std::function<cv::Mat()> picture;
};

class NoFaces : public ::testing::TestWithParam<NoFaceCase> {};

// Both detectors get the same reduced picture, and each is checked on its own, so a false find by
// one doesn't hide the other's result.
TEST_P(NoFaces, NoneFoundByNetworkOrCascade)
{
    const cv::Mat rgb = analysisCopy(GetParam().picture());
    ASSERT_FALSE(rgb.empty());
    EXPECT_TRUE(detectFaces(rgb, modelDirectory()).empty()) << "network";
    EXPECT_TRUE(detectFaces(rgb, std::string()).empty()) << "cascade fallback";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoFaces,
    ::testing::Values(NoFaceCase{"RenderedText", renderedText},
                      NoFaceCase{"DenseText", [] { return denseText(2); }},
                      NoFaceCase{"PrintedText", [] { return photo("photos/text.png"); }},
                      NoFaceCase{"Facade", [] { return photo("camera-jpeg/canon_hdr_NO.jpg"); }},
                      NoFaceCase{"Bricks", [] { return photo("photos/brick.png"); }},
                      NoFaceCase{"Chessboard", [] { return chessboard(96); }},
                      NoFaceCase{"FineChessboard", [] { return chessboard(12); }},
                      NoFaceCase{"Coins", [] { return photo("photos/coins.png"); }},
                      NoFaceCase{"Foliage", [] { return photo("photos/grass.png"); }},
                      NoFaceCase{"Cat", [] { return photo("photos/chelsea.png"); }}),
    [](const auto &info) { return std::string(info.param.name); });

struct FaceCase {
    const char *name;
    std::function<cv::Mat()> picture;
    cv::Point centre; // of the face, in the picture's pixels
    // False leaves the fallback unchecked for this picture; it doesn't require it to miss the
    // face.
    bool cascadeToo;  // the fallback finds it as well
};

class FaceFound : public ::testing::TestWithParam<FaceCase> {};

TEST_P(FaceFound, OneBoxOnTheFace)
{
    const FaceCase &c = GetParam();
    const cv::Mat rgb = c.picture();
    ASSERT_FALSE(rgb.empty());
    // An ASSERT inside this lambda leaves only the lambda, so a failed network check still lets
    // the cascade check run. The count is asserted first because the lines after it read faces[0].
    const auto check = [&](const std::string &models) {
        const std::vector<cv::Rect> faces = detectFaces(rgb, models);
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_TRUE(faces[0].contains(c.centre)) << faces[0];
        EXPECT_GE(faces[0].width, 16);
    };
    check(modelDirectory());
    if (c.cascadeToo)
        check(std::string());
}

// For pasted heads the expected centre lies half a face width right of the paste point and about
// 0.55 of it down: 60 px at (120, 500) gives (150, 533).
INSTANTIATE_TEST_SUITE_P(
    Cases, FaceFound,
    ::testing::Values(FaceCase{"Portrait", [] { return photo("photos/astronaut.jpg"); }, {225, 128}, true},
                      FaceCase{"TurnedHead", [] { return photo("photos/camera.jpg"); }, {222, 160}, false},
                      FaceCase{"Face24px", [] { return smallFace(24, 600, 420); }, {612, 433}, false},
                      FaceCase{"Face60px", [] { return smallFace(60, 120, 500); }, {150, 533}, false},
                      FaceCase{"Face300px", [] { return smallFace(300, 400, 150); }, {550, 316}, false}),
    [](const auto &info) { return std::string(info.param.name); });

struct FullSizeCase {
    const char *name;
    std::function<cv::Mat()> picture;
    double enlargement; // makes the full-size picture
};

class ReducedSearch : public ::testing::TestWithParam<FullSizeCase> {};

// Autopilot searches a reduced copy with the smallest face reduced alike; it reports the faces a
// search of the full-size picture finds.
TEST_P(ReducedSearch, SameFacesAsFullSize)
{
    cv::Mat full;
    const double f = GetParam().enlargement;
    cv::resize(GetParam().picture(), full, cv::Size(), f, f, cv::INTER_CUBIC);
    // Scales the 24 px minimum from a 1024 px long side to this picture. SmallFace is 1024 px
    // enlarged twice, so 24 * 2048 / 1024 = 48 px.
    const int smallest = int(std::lround(24.0 * std::max(full.cols, full.rows) / 1024.0));
    const std::vector<cv::Rect> expected = detectFaces(full, modelDirectory(), smallest);
    ASSERT_FALSE(expected.empty());

    VEngineController engine;
    // The spy has to exist before the directory is set, and wait counts only signals that arrive
    // while it runs its event loop. The same order holds for the second spy and autoPilot below.
    QSignalSpy models(&engine, &VEngineController::modelParamInfoChanged);
    engine.setModelDirectory(QString::fromStdString(modelDirectory()));
    ASSERT_TRUE(models.wait(5000));
    const QVariantMap map{{"image", QVariant::fromValue(std::make_shared<ImageData>(full, cv::Mat()))},
                          {"filepath", "/photos/portrait.jpg"},
                          {"uid", QUuid::createUuid().toString()}};
    QSignalSpy problems(&engine, &VEngineController::autoProblemsUpdated);
    engine.autoPilot(map, {{"faceDetection", "all"}});
    ASSERT_TRUE(problems.wait(20000));
    // Takes the first emission's second argument, a map whose faceLandmarks entry holds one list
    // of corner coordinates per face.
    const QVariantList found = problems[0][1].toMap()["faceLandmarks"].toList();
    ASSERT_EQ(found.size(), int(expected.size()));
    for (int i = 0; i < found.size(); ++i) {
        const QVariantList corners = found[i].toList();
        // The reported right and bottom are the last pixels inside the box, while cv::Rect
        // excludes its second corner, hence the + 1: corners 10 and 19 make a width of 10.
        const cv::Rect box(cv::Point(corners[0].toInt(), corners[1].toInt()),
                           cv::Point(corners[2].toInt() + 1, corners[3].toInt() + 1));
        // The | operator gives the smallest rectangle around both boxes, which makes this stricter
        // than intersection over union. Two 100 x 100 boxes 10 px apart sideways score 9000 /
        // 11000 = 0.82; 10 px apart both ways they score 8100 / 12100 = 0.67 and fail. Boxes are
        // paired by index, so the order must agree too.
        const double overlap = double((box & expected[i]).area()) / (box | expected[i]).area();
        EXPECT_GT(overlap, 0.7) << box << " against " << expected[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReducedSearch,
    ::testing::Values(FullSizeCase{"Portrait", [] { return photo("photos/astronaut.jpg"); }, 3.0},
                      FullSizeCase{"TurnedHead", [] { return photo("photos/camera.jpg"); }, 4.0},
                      FullSizeCase{"SmallFace", [] { return smallFace(24, 600, 420); }, 2.0}),
    [](const auto &info) { return std::string(info.param.name); });

// The search shares its tiles among networks on threads of their own; the faces come in tile
// order, exactly as one network taking every tile in turn finds them.
TEST(FaceSearch, FacesOverAllTilesFoundInOrder)
{
    // Three sizes at separate places, none covering another, give the search several faces whose
    // order can be compared.
    cv::Mat scene = foliage();
    pasteHead(scene, 30, 100, 80);
    pasteHead(scene, 60, 600, 420);
    pasteHead(scene, 120, 300, 450);
    // Copies of a cv::dnn::Net share one underlying network, so each entry is read from the file
    // afresh to give every thread its own.
    const auto nets = [](int count) {
        std::vector<cv::dnn::Net> out;
        for (int i = 0; i < count; ++i)
            out.push_back(cv::dnn::readNetFromONNX(modelDirectory() + "/face_detection_back_256x256.onnx"));
        return out;
    };
    std::vector<cv::dnn::Net> one = nets(1), two = nets(2);
    const std::vector<FaceCandidate> expected = searchTiles(one, scene, 24);
    const std::vector<FaceCandidate> found = searchTiles(two, scene, 24);
    // Checks the single-network result first; without it, two empty lists would compare equal and
    // prove nothing. The points follow from the paste positions, such as 100 + 30 / 2 = 115 for
    // the first.
    for (const cv::Point centre : {cv::Point(115, 96), cv::Point(630, 453), cv::Point(360, 516)}) {
        EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [&](const FaceCandidate &c) {
            return c.box.contains(centre);
        })) << "no face at " << centre;
    }
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].box, expected[i].box) << i;
        // Scores are compared exactly, with no tolerance: sharing out the tiles may not change a
        // single result.
        EXPECT_EQ(found[i].score, expected[i].score) << i;
    }
}

// Model folders where something else stands in place of the two networks: a FIFO (which would
// block a plain open until a writer came), the two networks swapped (each the wrong input and
// output size for its role), a file that is no network. Each gives the cascade's faces, in time,
// with the reason in the log and nothing written to standard error.
TEST(FaceModel, AnythingButTheTwoNetworksFallsBackToTheCascade)
{
    const std::string models = modelDirectory();
    const std::string back = "/face_detection_back_256x256.onnx";
    const std::string front = "/face_detection_front_128x128.onnx";
    struct Case
    {
        const char *name;
        // Fills the empty folder for one case and returns false if any file could not be put in
        // place, which stops the test before a search.
        std::function<bool(const std::string &folder)> prepare;
    };
    const auto copy = [](const std::string &from, const std::string &to) {
        return QFile::copy(QString::fromStdString(from), QString::fromStdString(to));
    };
    const Case cases[] = {
        {"fifo", [&](const std::string &folder) {
             return mkfifo((folder + back).c_str(), 0600) == 0 && copy(models + front, folder + front);
         }},
        {"swapped", [&](const std::string &folder) {
             return copy(models + front, folder + back) && copy(models + back, folder + front);
         }},
        {"not a network", [&](const std::string &folder) {
             return copy(models + "/models.json", folder + back) && copy(models + front, folder + front);
         }},
    };
    const cv::Mat rgb = photo("photos/astronaut.jpg");
    ASSERT_FALSE(rgb.empty());
    // The reference for every case, taken before the message handler is swapped so that its own
    // log lines stay out of the list.
    const std::vector<cv::Rect> cascade = detectFaces(rgb, std::string());
    ASSERT_EQ(cascade.size(), 1u);

    // A Qt message handler is a plain function pointer, so its lambda can't capture anything; the
    // list has to be static for the handler to reach it.
    static QStringList messages;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        messages << text;
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        ASSERT_TRUE(c.prepare(folder));
        messages.clear();
        // Capture starts after the folder is ready and ends before the expectations, so it holds
        // only what was written while the search ran.
        testing::internal::CaptureStderr();
        // On a thread of its own, as the engine's: a search that blocks is released and fails.
        auto search = std::async(std::launch::async, [&] { return detectFaces(rgb, folder); });
        const bool answered = search.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        // A reader stuck opening the FIFO is let go once a writer opens it, and closing at once
        // gives it end of file. Without this, get() below would wait forever. O_NONBLOCK keeps
        // this open from blocking in turn when nobody is reading.
        if (!answered)
            ::close(::open((folder + back).c_str(), O_WRONLY | O_NONBLOCK));
        // Waits for the search thread to finish, so the messages it logged can be read below
        // without a race.
        const std::vector<cv::Rect> faces = search.get();
        const std::string stderrText = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(answered) << "the face search hung on the model file";
        EXPECT_EQ(faces, cascade);
        EXPECT_EQ(stderrText, "");
        EXPECT_FALSE(messages.filter("the face cascade is used").isEmpty()) << messages.join('\n').toStdString();
    }
    qInstallMessageHandler(previous);
}

// Networks read ahead serve the first search, on any thread, once: the files may be gone by then,
// and a later search on another thread reads its own.
TEST(FaceModel, PreparedNetworksServeOneSearchingThread)
{
    const std::string models = modelDirectory();
    const cv::Mat rgb = photo("photos/astronaut.jpg");
    ASSERT_FALSE(rgb.empty());
    // The result to match, found with the complete model folder.
    const std::vector<cv::Rect> network = detectFaces(rgb, models);
    ASSERT_EQ(network.size(), 1u);

    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    for (const char *name : {"/face_detection_back_256x256.onnx", "/face_detection_front_128x128.onnx"})
        ASSERT_TRUE(QFile::copy(QString::fromStdString(models + name), QString::fromStdString(folder + name)));
    prepareFaceSearch(folder);
    // With the folder gone, the first search can match the network's result only through what
    // prepareFaceSearch has already read.
    ASSERT_TRUE(dir.remove());

    static QStringList messages;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        messages << text;
    });
    // std::launch::async forces a new thread for each call, and get() waits for its end. Clearing
    // first means the list afterwards holds this search's messages, not those of the one before.
    const auto searchOnAThreadOfItsOwn = [&] {
        messages.clear();
        return std::async(std::launch::async, [&] { return detectFaces(rgb, folder); }).get();
    };
    EXPECT_EQ(searchOnAThreadOfItsOwn(), network);
    EXPECT_TRUE(messages.filter("the face cascade is used").isEmpty()) << messages.join('\n').toStdString();
    // The faces don't matter here, only the log: this new thread finds no prepared networks and no
    // files, so it must report the cascade.
    searchOnAThreadOfItsOwn();
    EXPECT_FALSE(messages.filter("the face cascade is used").isEmpty()) << "the prepared networks were taken once";
    qInstallMessageHandler(previous);
}

// Mean change along each row (or column) through the face: no step between neighbours larger
// than 0.15 of the largest mean change.
double largestStepShare(const cv::Mat &change, bool rows)
{
    cv::Mat profile;
    // Reducing along dimension 1 leaves one average per row, along dimension 0 one per column. The
    // reshape then lays either out as a single row, so one index serves both.
    cv::reduce(change, profile, rows ? 1 : 0, cv::REDUCE_AVG, CV_64F);
    profile = profile.reshape(1, 1);
    double peak = 0.0, step = 0.0;
    for (int i = 0; i < int(profile.total()); ++i) {
        peak = std::max(peak, profile.at<double>(i));
        if (i > 0)
            step = std::max(step, std::abs(profile.at<double>(i) - profile.at<double>(i - 1)));
    }
    // A profile of 0, 0.1, 0.3, 0.4 has its largest step 0.2 and peak 0.4, giving 0.5. No change
    // at all returns 1.0, so a recovery that does nothing fails the limit instead of passing it.
    return peak > 0.0 ? step / peak : 1.0;
}

// Recovers one large and one very small face on an even ground, so that any edge in the change
// comes from the recovery's mask and not from the picture.
TEST(FaceRecovery, ChangeFadesOutWithoutStep)
{
    // Skin-coloured ground with a fine grain that recovery smooths alike everywhere in the mask.
    cv::Mat img(480, 480, CV_32FC3, cv::Scalar(0.85, 0.65, 0.52));
    for (int y = 0; y < img.rows; ++y) {
        for (int x = 0; x < img.cols; ++x)
            img.at<cv::Vec3f>(y, x) += cv::Vec3f::all((x + y) % 2 ? 0.015f : -0.015f);
    }
    for (const cv::Rect face : {cv::Rect(140, 120, 200, 220), cv::Rect(200, 200, 24, 24)}) {
        // recoverFaces works in place, and plain assignment of a cv::Mat would share the pixels,
        // so the original is kept by cloning.
        cv::Mat out = img.clone();
        recoverFaces(out, {face}, 1.0);
        cv::Mat diff, change;
        // Absolute differences keep lightened and darkened grains from cancelling out in the
        // averages that follow.
        cv::absdiff(out, img, diff);
        cv::cvtColor(diff, change, cv::COLOR_RGB2GRAY);
        // The bands cover the middle half of the face but run the full width or height of the
        // picture, so each profile crosses both edges of the face. For the large face this one
        // spans rows 175 to 284.
        const cv::Mat across = change(cv::Rect(0, face.y + face.height / 4, change.cols, face.height / 2));
        const cv::Mat down = change(cv::Rect(face.x + face.width / 4, 0, face.width / 2, change.rows));
        EXPECT_LE(largestStepShare(across, false), 0.15) << face;
        EXPECT_LE(largestStepShare(down, true), 0.15) << face;
        // The lower limit is a third of the 0.015 grain, averaged over the box.
        EXPECT_GT(cv::mean(change(face))[0], 0.005) << "recovery must act on " << face;
        // The top 40 rows end well above both faces, and no pixel there may move by half an 8-bit
        // step.
        EXPECT_LT(cv::norm(change(cv::Rect(0, 0, 480, 40)), cv::NORM_INF), 0.5 / 255) << "far from " << face;
    }
}

// Measures the same skin pixels before and after recovery: contrast may not rise, yet the face
// must have changed.
TEST(FaceRecovery, SkinGetsNoMoreLocalContrast)
{
    const cv::Mat rgb = toFloatRgb(photo("photos/astronaut.jpg"));
    ASSERT_FALSE(rgb.empty());
    const cv::Rect face(173, 74, 105, 105);
    cv::Mat out = rgb.clone();
    recoverFaces(out, {face}, 1.0);

    // Local contrast: the standard deviation of grey in 5x5 windows, over the face's skin.
    cv::Mat ycrcb, skin;
    // The mask comes from the untouched picture, so both measurements cover the same pixels even
    // if recovery shifts colours. It is made in 8 bits because the limits below are on that scale.
    cv::cvtColor(fromFloatRgb(rgb(face), CV_8U), ycrcb, cv::COLOR_RGB2YCrCb);
    cv::inRange(ycrcb, cv::Scalar(40, 133, 77), cv::Scalar(255, 173, 127), skin);
    // At least a quarter of the box, over 2756 of its 11025 pixels, has to count as skin; the
    // averages would mean little on a few stray pixels.
    ASSERT_GT(cv::countNonZero(skin), int(face.area() / 4));
    const auto localContrast = [&](const cv::Mat &img) {
        cv::Mat grey, mean, squares, spread;
        cv::cvtColor(img(face), grey, cv::COLOR_RGB2GRAY);
        cv::blur(grey, mean, cv::Size(5, 5));
        cv::blur(grey.mul(grey), squares, cv::Size(5, 5));
        // Variance is the mean of the squares minus the square of the mean. Rounding can push it
        // just below zero in flat areas, where the square root would give NaN, so it is held at
        // zero.
        cv::sqrt(cv::max(squares - mean.mul(mean), 0.0f), spread);
        return cv::mean(spread, skin)[0];
    };
    EXPECT_LE(localContrast(out), localContrast(rgb));
    // An unchanged picture would meet the contrast limit above, so some difference is required as
    // well.
    EXPECT_GT(cv::norm(out(face), rgb(face), cv::NORM_L1), 0.0);
}
