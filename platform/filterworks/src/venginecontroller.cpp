/*
 * Runs image work on thread pools and answers by signals: Autopilot analysis, processing of a
 * region, subject masks and superpixels. A request copies its input, calls jobStarted and queues a
 * job; the finished handler of its QFutureWatcher calls jobEnded and emits the answer on the
 * controller's thread. Jobs and controller meet in Shared, which holds the stop flag, the
 * processing generation, the waiting mask and superpixel requests, and the analyses by image uid.
 * startProc reuses an analysis that autoPilot stored and otherwise measures the image itself, so
 * calling autoPilot first saves work but is not required.
 */
#include <filterworks/venginecontroller.h>

#include "analysis.h"
#include "autopilot.h"
#include "facedetector.h"
#include "filters.h"
#include "logging.h"
#include "newestrequest.h"
#include "opencvmessages.h"
#include "outputmemory.h"
#include "processplan.h"
#include "segmentation.h"
#include "workstop.h"

#include <metadata/vexiftoolmetadata.h>
#include <pixbuffer/imagedata.h>
#include <pixbuffer/imagemap.h>
#include <pixkit/categorynames.h>
#include <pixkit/subjectbrush.h>
#include <pixkit/vimageutils.h>

#include <opencv2/imgproc.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <future>

using filterworks::ImageStats;

namespace {

// A request whose answer names its image and echoes its settings.
struct ImageRequest {
    std::shared_ptr<ImageData> image;
    QString uid;
    QVariantMap settings;
    // Filled for superpixel requests only; mask requests leave it at 0.
    qreal brushSize = 0.0;
};

} // namespace

// What Autopilot found per image uid (faces, noise and the rest), so processing uses the same
// face indices and measurements instead of measuring again; and what the queued work needs to
// know of the controller.
struct VEngineController::Shared {
    struct Analysis {
        std::vector<cv::Rect> faces;
        ImageStats stats;
        bool facesSearched = false;   // false: face detection was off, `faces` is empty unsearched
    };
    // Guards `analyses` alone: the analysis pool writes it while the processing pool may be
    // reading.
    QMutex mutex;
    QHash<QString, Analysis> analyses;
    // Set when the controller goes: queued work is skipped and running work stops where it can.
    std::atomic<bool> stopping{false};
    // A processing request of an older generation was canceled or replaced.
    std::atomic<quint64> procGeneration{0};
    // Masks and superpixels wait in separate slots, so a request of one kind does not replace one
    // of the other.
    NewestRequest<ImageRequest> masks;
    NewestRequest<ImageRequest> superpixels;

    void put(const QString &uid, const Analysis &analysis)
    {
        QMutexLocker lock(&mutex);
        // The store is emptied as a whole once it holds more than 64 images. An image that loses
        // its entry is measured again by startProc, at the cost of time only.
        if (analyses.size() > 64)
            analyses.clear();
        analyses.insert(uid, analysis);
    }
    std::optional<Analysis> find(const QString &uid)
    {
        QMutexLocker lock(&mutex);
        auto it = analyses.constFind(uid);
        if (it == analyses.constEnd())
            return std::nullopt;
        // A copy, so the caller keeps nothing that needs the lock.
        return *it;
    }
};

namespace {

// The colour matrix region an engine request works on: the image's current region.
cv::Mat regionMat(const ImageData &image)
{
    return image.mat();
}

QSize regionSize(const ImageData &image)
{
    const cv::Mat m = image.mat();
    return QSize(m.cols, m.rows);
}

cv::Mat downscaledFloat(const cv::Mat &src, int longSide)
{
    cv::Mat small = src;
    const int side = std::max(src.cols, src.rows);
    if (side > longSide) {
        // Sized explicitly: a factor alone rounds the short side of a strip to nothing.
        const double f = double(longSide) / side;
        // With a limit of 1024, 4000 x 3000 becomes 1024 x 768, and a strip of 4000 x 1 becomes
        // 1024 x 1 instead of 1024 x 0.
        const cv::Size size(std::max(1, cvRound(src.cols * f)), std::max(1, cvRound(src.rows * f)));
        cv::resize(src, small, size, 0, 0, cv::INTER_AREA);
    }
    return filterworks::toFloatRgb(small);
}

// `colour` with each fully transparent pixel given the colour of the nearest pixel that shows, so
// that filters and resampling carry no hidden colour into visible pixels; visible pixels keep theirs.
cv::Mat withHiddenColourFilled(const cv::Mat &colour, const cv::Mat &alpha)
{
    cv::Mat hidden;
    cv::compare(alpha, 0, hidden, cv::CMP_EQ);
    const int hiddenCount = cv::countNonZero(hidden);
    // With nothing hidden there is nothing to fill, and with everything hidden there is no visible
    // colour to borrow. Both return the input itself, not a copy.
    if (hiddenCount == 0 || size_t(hiddenCount) == hidden.total())
        return colour;
    // Each visible pixel gets a label of its own, each hidden pixel the label of the nearest visible one.
    cv::Mat distance, labels;
    // The transform looks for the nearest zero pixel, and `hidden` is zero exactly where a pixel
    // shows.
    cv::distanceTransform(hidden, distance, labels, cv::DIST_L2, cv::DIST_MASK_5, cv::DIST_LABEL_PIXEL);
    // Only the labels are needed; the float plane goes before the colour is cloned.
    distance.release();
    // Labels start at 1, hence one extra slot: 100 pixels with 30 hidden give labels 1 to 70 and
    // 71 slots.
    std::vector<cv::Point> visibleAt(hidden.total() - hiddenCount + 1);
    for (int y = 0; y < hidden.rows; ++y)
        for (int x = 0; x < hidden.cols; ++x)
            if (!hidden.at<uchar>(y, x))
                visibleAt.at(labels.at<int>(y, x)) = cv::Point(x, y);
    // `colour` may be a view into the request's image, which must keep its pixels.
    cv::Mat filled = colour.clone();
    const size_t pixelBytes = colour.elemSize();
    for (int y = 0; y < hidden.rows; ++y)
        for (int x = 0; x < hidden.cols; ++x)
            if (hidden.at<uchar>(y, x)) {
                const cv::Point from = visibleAt.at(labels.at<int>(y, x));
                // Copies whole pixels as bytes, so any depth and channel count works.
                std::memcpy(filled.ptr(y, x), colour.ptr(from.y, from.x), pixelBytes);
            }
    return filled;
}

// The brush strokes of the subject settings as the mask controller makes them: "mode" ("add" or
// "sub") with either "size" and "points" (basic brush) or "brushSize" and "indices" (AI brush),
// for an image of `imageSize`, on which a basic size becomes a diameter.
std::vector<filterworks::MaskStroke> readStrokes(const QVariant &value, const cv::Size &imageSize)
{
    std::vector<filterworks::MaskStroke> strokes;
    for (const QVariant &item : value.toList()) {
        const QVariantMap map = item.toMap();
        filterworks::MaskStroke stroke;
        stroke.subtract = map.value(QStringLiteral("mode")).toString() == QLatin1String("sub");
        stroke.diameter = SubjectBrush::basicDiameter(map.value(QStringLiteral("size")).toDouble(),
                                                      std::max(imageSize.width, imageSize.height));
        // A missing list reads as empty. An AI stroke therefore has no points and a basic stroke
        // no indices, and applyStrokes skips the part that is not there.
        for (const QVariant &at : map.value(QStringLiteral("points")).toList()) {
            const QPointF point = at.toPointF();
            stroke.points.emplace_back(point.x(), point.y());
        }
        stroke.brushSize = map.value(QStringLiteral("brushSize")).toDouble();
        for (const QVariant &index : map.value(QStringLiteral("indices")).toList())
            stroke.indices.push_back(index.toInt());
        strokes.push_back(std::move(stroke));
    }
    return strokes;
}

// The subject mask (CV_8UC1, 255 = subject) of float RGB by the subject settings, the brush strokes
// applied after the model's mask, and its feathered copy.
std::pair<cv::Mat, cv::Mat> subjectMasks(const cv::Mat &rgb, const QVariantMap &settings)
{
    cv::Mat mask = filterworks::subjectMask(
        rgb, settings.value(QStringLiteral("model"), QStringLiteral("Subject")).toString().toStdString(),
        filterworks::readUnit(settings.value(QStringLiteral("sensitivity")), 0.5));
    // Strokes come after the model, so what the user painted wins over GrabCut, and before
    // feathering, so painted edges are softened too. Both returned masks contain the strokes; with
    // the model "none" they are painted on an all-zero mask.
    filterworks::applyStrokes(mask, rgb, readStrokes(settings.value(QStringLiteral("strokes")), rgb.size()));
    return {mask, filterworks::featherMask(mask, filterworks::readUnit(settings.value(QStringLiteral("feathering")), 0.2))};
}

// Long side of the copy Autopilot analyses; faces are looked for down to kMinFace pixels on it.
constexpr int kAnalysisSide = 1024;
// An image with a long side of 4096 is analysed at a quarter of its size, so its smallest
// detectable face is about 4 * 24 = 96 pixels wide.
constexpr int kMinFace = 24;

// Faces of `src` searched on `small`, its reduced copy, in the pixels of `src`.
std::vector<cv::Rect> facesOf(const cv::Mat &src, const cv::Mat &small, const QString &modelDirectory)
{
    if (std::min(small.cols, small.rows) < kMinFace)
        return {};
    std::vector<cv::Rect> faces = filterworks::detectFaces(small, modelDirectory.toStdString(), kMinFace);
    // Detection ran on the reduced copy, so boxes are scaled back by the ratio of the long sides:
    // at a factor of 4, a box at 100, 50 of 24 x 24 becomes 400, 200 of 96 x 96. Rounding can push
    // a box over the edge, hence the clipping.
    const double f = double(std::max(src.cols, src.rows)) / std::max(small.cols, small.rows);
    for (cv::Rect &r : faces)
        r = cv::Rect(cvRound(r.x * f), cvRound(r.y * f), cvRound(r.width * f), cvRound(r.height * f))
            & cv::Rect(0, 0, src.cols, src.rows);
    return faces;
}

// Everything the analysis needs, copied when the request is made, so later changes to the
// controller's properties do not reach a queued job.
struct AutoPilotInput {
    std::shared_ptr<ImageData> image;
    QString uid;
    QString filepath;
    QVariantMap metadata;
    QString faceDetection;
    QString modelDirectory;
    int faceStrength = 80;
    QStringList sharpenBlurs;
    QVariantMap modelInfo;
};

struct AutoPilotOutput {
    QVariantMap problems;
    QVariantMap settings;
    VEngineController::Shared::Analysis analysis;
};

AutoPilotOutput analyse(const AutoPilotInput &in)
{
    AutoPilotOutput out;
    const cv::Mat src = regionMat(*in.image);
    if (src.empty()) {
        out.settings = filterworks::allOffSettings(in.modelInfo);
        return out;
    }

    // The measurements are taken on their own thread while the face search below keeps the
    // cores busy: the two only read the image.
    filterworks::AutoPilotMeasurements measured;
    measured.iso = VExifToolMetadata(in.metadata).isoSpeed();
    measured.raw = VImageUtils::isRawFile(in.filepath);
    measured.size = src.size();
    // `src` is captured by reference. It is declared before the future, and the future of
    // std::async waits for its thread when destroyed, so the matrix outlives the measurement even
    // when the face search below throws. The new thread sets up this thread's stop again for its
    // own work.
    std::future<ImageStats> stats = std::async(std::launch::async, [&src, iso = measured.iso, stop = filterworks::currentStop()] {
        const filterworks::WorkStop scope(stop);
        return filterworks::measure(src, iso);
    });
    filterworks::AutoPilotPreferences preferences;
    // An empty mode keeps the default of the preferences.
    if (!in.faceDetection.isEmpty())
        preferences.faceDetection = in.faceDetection;
    preferences.faceStrength = in.faceStrength;
    preferences.sharpenBlurs = in.sharpenBlurs;
    // QVariantMap sorts its keys, so this is the alphabetically first face model described, or the
    // default when there is none.
    preferences.faceModel = in.modelInfo.value(CategoryNames::kFaceRecovery).toMap().keys().value(0, preferences.faceModel);
    {
        // The reduced copy goes before the measurements end, whose last readings take the most memory.
        const cv::Mat small = downscaledFloat(src, kAnalysisSide);
        measured.motion = filterworks::hasMotionBlur(small);
        if (preferences.faceDetection != QLatin1String("none")) {
            measured.faces = facesOf(src, small, in.modelDirectory);
            // Set even when no face was found: startProc then takes the empty list as the answer
            // and does not search again.
            measured.facesSearched = true;
        }
    }
    // Waits for the measuring thread and rethrows here what it threw.
    measured.stats = stats.get();

    const filterworks::AutoPilotChoice choice = filterworks::chooseAutoPilot(measured, preferences);
    out.settings = filterworks::autoPilotSettings(choice, preferences);
    out.problems = filterworks::autoPilotProblems(choice, measured);
    out.analysis = {measured.faces, measured.stats, measured.facesSearched};
    // In this line, faces -1 means that no search ran, while 0 means that it found none.
    qCInfo(lcFilterworks) << "Autopilot" << in.uid << "noise sigma" << measured.stats.noiseSigma
                          << "visible" << measured.stats.noise.visible() << "blur" << measured.stats.blur
                          << "edge width" << measured.stats.edgeWidth << "blur length" << measured.stats.blurLength << "motion" << measured.motion
                          << "blockiness" << measured.stats.blockiness << "iso" << measured.iso << "raw" << measured.raw
                          << "faces" << (measured.facesSearched ? int(measured.faces.size()) : -1);
    return out;
}

struct ProcInput {
    std::shared_ptr<ImageData> image;
    QString uid;
    QRect roi;
    QVariantMap controls;
    double iso = 0.0;
    QString modelDirectory;
    std::shared_ptr<VEngineController::Shared> shared;
    // The value of procGeneration this request was given. Once the shared counter has moved on,
    // the request is out of date.
    quint64 generation = 0;
};

// A job skipped as out of date returns this with neither image nor error. The finished handler
// checks the generation first and never reads it as a result.
struct ProcOutput {
    std::shared_ptr<ImageData> image;
    double scale = 1.0;
    QString error;
};

} // namespace

QString VEngineController::modelInfoFileName()
{
    return QStringLiteral("models.json");
}

VEngineController::VEngineController(QObject *parent)
    : QObject(parent)
    , m_pool(new QThreadPool(this))
    , m_analysisPool(new QThreadPool(this))
    , m_shared(std::make_shared<Shared>())
{
    // One job at a time: requests run in order and memory stays bounded; OpenCV parallelises inside.
    // Autopilot's analysis, light and mostly on one core, has a thread of its own, so the next
    // image is analysed while this one is processed.
    m_pool->setMaxThreadCount(1);
    m_analysisPool->setMaxThreadCount(1);
    filterworks::routeOpenCvMessages();
}

VEngineController::~VEngineController()
{
    // The window or the run is ending: work not started is dropped, and the work running stops
    // where it can, so that the end does not wait for queued work.
    m_shared->stopping = true;
    // Makes a processing job that still gets to start return at once.
    ++m_shared->procGeneration;
    m_shared->masks.clear();
    m_shared->superpixels.clear();
    // clear() drops only jobs that have not started. The flag and the generation are changed
    // before it, so a job that slips through meets them, and waitForDone then waits just for what
    // is running.
    m_analysisPool->clear();
    m_pool->clear();
    m_analysisPool->waitForDone();
    m_pool->waitForDone();
}

void VEngineController::setInputImage(const QVariantMap &image)
{
    m_inputImage = image;
    emit inputImageChanged();
}

void VEngineController::setParams(const QVariantMap &params)
{
    if (m_params == params)
        return;
    m_params = params;
    emit paramsChanged();
}

void VEngineController::setDeviceId(int id)
{
    if (m_deviceId == id)
        return;
    m_deviceId = id;
    emit deviceIdChanged();
}

// The file is read on every call, even for an unchanged directory, so setting the same directory
// again reloads the descriptions. Only the change signal depends on a new value.
void VEngineController::setModelDirectory(const QString &directory)
{
    if (m_modelDirectory != directory) {
        m_modelDirectory = directory;
        emit modelDirectoryChanged();
    }
    QVariantMap info;
    QString problem;
    const QString path = QDir(directory).filePath(modelInfoFileName());
    QFile file(path);
    // Only a regular file: opening a FIFO would wait for a writer.
    if (directory.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("Model descriptions not found: %1").arg(path);
    } else {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (!doc.isObject())
            problem = QStringLiteral("Model descriptions unreadable: %1: %2").arg(path, parseError.errorString());
        else
            info = doc.object().toVariantMap();
    }
    if (!problem.isEmpty())
        qCWarning(lcFilterworks).noquote() << problem;
    else
        qCInfo(lcFilterworks) << "Loaded model descriptions from" << path;

    // Applied from the event loop, after this call has returned. m_procError is read at that
    // moment, so a processing error reported in between is kept. After a problem `info` is empty
    // and replaces the earlier descriptions.
    QMetaObject::invokeMethod(this, [this, info, problem] {
        setErrors(problem, m_procError);
        m_modelParamInfo = info;
        emit modelParamInfoChanged();
    }, Qt::QueuedConnection);
}

void VEngineController::setShouldApplyCameraProfile(bool apply)
{
    if (m_applyCameraProfile == apply)
        return;
    m_applyCameraProfile = apply;
    emit shouldApplyCameraProfileChanged();
}

void VEngineController::setExporting(bool exporting)
{
    if (m_exporting == exporting)
        return;
    m_exporting = exporting;
    emit exportingChanged();
}

void VEngineController::setOverlayColor(const QVariant &colour)
{
    if (m_overlayColor == colour)
        return;
    m_overlayColor = colour;
    emit overlayColorChanged();
}

void VEngineController::setFaceDetection(const QString &mode)
{
    if (m_faceDetection == mode)
        return;
    m_faceDetection = mode;
    emit faceDetectionChanged();
}

void VEngineController::setFaceStrength(int strength)
{
    // Clamped before the comparison: 150 is the same as 100 and emits nothing when 100 is already
    // set.
    strength = std::clamp(strength, 1, 100);
    if (m_faceStrength == strength)
        return;
    m_faceStrength = strength;
    emit faceStrengthChanged();
}

void VEngineController::setSharpenBlurs(const QStringList &blurs)
{
    if (m_sharpenBlurs == blurs)
        return;
    m_sharpenBlurs = blurs;
    emit sharpenBlursChanged();
}

void VEngineController::setProgress(qreal progress)
{
    // qFuzzyCompare is relative and does not work against 0, which progress takes at every start;
    // adding 1 to both sides avoids that.
    if (qFuzzyCompare(m_progress + 1.0, progress + 1.0))
        return;
    m_progress = progress;
    emit progressChanged();
}

void VEngineController::setStatus(const QString &status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

void VEngineController::setErrors(const QString &modelError, const QString &procError)
{
    // Both errors feed one error() text, so the signal goes out only when that text changes, not
    // whenever one of its parts does.
    const QString before = error();
    m_modelError = modelError;
    m_procError = procError;
    if (error() != before)
        emit errorChanged();
}

// Must be paired with one jobEnded per job. Both run on the controller's thread, the latter from
// the watchers' handlers, so a plain counter is enough.
void VEngineController::jobStarted()
{
    ++m_running;
    setStatus(QStringLiteral("Processing"));
    setProgress(0.0);
}

void VEngineController::jobEnded()
{
    m_running = std::max(0, m_running - 1);
    // Status and progress are shared by all jobs, so they change to finished only when the last
    // one ends.
    if (m_running == 0) {
        setProgress(1.0);
        setStatus(QString());
    }
}

// A request made as generation 5 finds 6 in its finished handler, and its result is thrown away.
// Autopilot, mask and superpixel jobs do not look at the generation and go on.
void VEngineController::cancelProc()
{
    // Requests still queued are skipped; running work cannot be interrupted inside OpenCV. Either
    // answers `canceled`.
    ++m_shared->procGeneration;
}

void VEngineController::setParallelAnalyses(int count)
{
    m_analysisPool->setMaxThreadCount(std::max(1, count));
}

void VEngineController::prepareFaceSearch()
{
    // Uses the analysis pool, so with its single thread an autoPilot call made afterwards waits
    // behind this. It does not count as a job and leaves status and progress alone.
    m_analysisPool->start([directory = m_modelDirectory.toStdString(), shared = m_shared] {
        if (!shared->stopping)
            filterworks::prepareFaceSearch(directory);
    });
}

void VEngineController::autoPilot(const QVariantMap &image, const QVariantMap &options)
{
    AutoPilotInput in;
    in.image = imageOf(image);
    in.uid = image.value(QStringLiteral("uid")).toString();
    in.filepath = image.value(QStringLiteral("filepath")).toString();
    in.metadata = image.value(QStringLiteral("metadata")).toMap();
    // The mode in `options` applies to this request only and goes before the controller's own
    // setting.
    in.faceDetection = options.value(QStringLiteral("faceDetection"), m_faceDetection).toString();
    in.modelDirectory = m_modelDirectory;
    in.faceStrength = m_faceStrength;
    in.sharpenBlurs = m_sharpenBlurs;
    in.modelInfo = m_modelParamInfo;

    // Emitted after this call has returned, with m_params as they are by then.
    QMetaObject::invokeMethod(this, [this, image] { emit startAutoPilot(image, m_params, false); }, Qt::QueuedConnection);

    if (!in.image || in.image->mat().empty()) {
        qCWarning(lcFilterworks) << "Autopilot without an image for" << in.filepath;
        const QVariantMap off = filterworks::allOffSettings(m_modelParamInfo);
        const QString uid = in.uid;
        // Also queued, so it follows startAutoPilot as in a normal run. No job was started, so
        // jobEnded is not needed.
        QMetaObject::invokeMethod(this, [this, uid, off] { emit autoPilotFinished(uid, off); }, Qt::QueuedConnection);
        return;
    }

    jobStarted();
    auto shared = m_shared;
    auto *watcher = new QFutureWatcher<AutoPilotOutput>(this);
    connect(watcher, &QFutureWatcher<AutoPilotOutput>::finished, this, [this, watcher, uid = in.uid, info = in.modelInfo] {
        watcher->deleteLater();
        jobEnded();
        AutoPilotOutput out;
        try {
            // result() rethrows what the job did not catch itself, such as an exception not
            // derived from std::exception. The request is then still answered, with everything
            // off.
            out = watcher->result();
        } catch (...) {
            out.settings = filterworks::allOffSettings(info);
        }
        // Problems go out before the settings, and only when there are some.
        if (!out.problems.isEmpty())
            emit autoProblemsUpdated(uid, out.problems);
        emit autoPilotFinished(uid, out.settings);
    });
    watcher->setFuture(QtConcurrent::run(m_analysisPool, [in, shared]() -> AutoPilotOutput {
        try {
            const filterworks::WorkStop stop(&shared->stopping);
            if (shared->stopping)
                return {};
            AutoPilotOutput out = analyse(in);
            // Stored before the future finishes, so a startProc made in answer to
            // autoPilotFinished already finds it. A failed analysis stores nothing, and processing
            // then measures for itself.
            shared->put(in.uid, out.analysis);
            return out;
        } catch (const cv::Exception &e) {
            qCWarning(lcFilterworks) << "Autopilot failed for" << in.filepath << ":" << e.what();
        } catch (const std::exception &e) {
            qCWarning(lcFilterworks) << "Autopilot failed for" << in.filepath << ":" << e.what();
        }
        AutoPilotOutput out;
        out.settings = filterworks::allOffSettings(in.modelInfo);
        return out;
    }));
}

void VEngineController::startProc(const QVariantMap &image, const QRect &roi, const QVariantMap &controls)
{
    ProcInput in;
    in.image = imageOf(image);
    in.uid = image.value(QStringLiteral("uid")).toString();
    in.roi = roi;
    in.controls = controls;
    in.iso = VExifToolMetadata(image.value(QStringLiteral("metadata")).toMap()).isoSpeed();
    in.modelDirectory = m_modelDirectory;
    in.shared = m_shared;
    // Taking a new number also retires the requests before it: with 7 running, this one becomes 8
    // and the handler of 7 emits canceled.
    const quint64 generation = ++m_shared->procGeneration;
    in.generation = generation;
    // Taken now, because the property may have changed by the time the result arrives.
    const bool exporting = m_exporting;
    const QString filepath = image.value(QStringLiteral("filepath")).toString();

    jobStarted();
    auto *watcher = new QFutureWatcher<ProcOutput>(this);
    connect(watcher, &QFutureWatcher<ProcOutput>::finished, this, [this, watcher, generation, exporting, roi,
                                                                          filepath, uid = in.uid] {
        watcher->deleteLater();
        jobEnded();
        // Checked before the result is read, so a retired request neither reports its error nor
        // replaces m_procResult.
        if (generation != m_shared->procGeneration) {
            emit canceled();
            return;
        }
        const ProcOutput out = watcher->result();
        // A success passes an empty text and so clears the previous processing error, while the
        // model error stays.
        setErrors(m_modelError, out.error);
        if (!out.error.isEmpty()) {
            emit procError(out.error);
            return;
        }
        QVariantMap result{{QStringLiteral("image"), QVariant::fromValue(out.image)},
                           {QStringLiteral("requestRoi"), roi},
                           {QStringLiteral("export"), exporting},
                           {QStringLiteral("error"), QString()},
                           {QStringLiteral("filepath"), filepath},
                           {QStringLiteral("uid"), uid}};
        // A result without "scale" has the size of the region asked for.
        if (std::abs(out.scale - 1.0) > 1e-9)
            result.insert(QStringLiteral("scale"), out.scale);
        m_procResult = result;
        emit procResultChanged();
    });
    watcher->setFuture(QtConcurrent::run(m_pool, [in]() -> ProcOutput {
        ProcOutput out;
        // Replaced or canceled while it waited: answered as canceled without the work.
        if (in.generation != in.shared->procGeneration)
            return out;
        // Points at the flag inside Shared, which `in.shared` keeps alive for as long as the job
        // runs.
        const filterworks::WorkStop stop(&in.shared->stopping);
        if (!in.image) {
            out.error = QStringLiteral("No image to process");
            return out;
        }
        try {
            // The request is in the image's own pixels: 0, 0 is the top-left corner of its crop.
            const cv::Mat region = regionMat(*in.image);
            // Parts outside the image are cut off: -10, 0 of 100 x 100 on an image of 50 x 50
            // becomes 0, 0 of 50 x 50.
            const QRect local = in.roi & QRect(0, 0, region.cols, region.rows);
            if (region.empty() || local.isEmpty()) {
                out.error = QStringLiteral("Requested region is outside the image");
                return out;
            }
            const cv::Rect rect(local.x(), local.y(), local.width(), local.height());
            const QSize imageSize = regionSize(*in.image);
            // The plan and the scale come from the whole image's size, not the requested region's,
            // so every region of an image is scaled alike.
            const filterworks::ProcessPlan plan = filterworks::planFromControls(in.controls, imageSize);
            const double scale = filterworks::outputScale(plan, imageSize);

            cv::Mat alpha;
            if (in.image->hasAlpha()) {
                const cv::Mat alphaPlane = in.image->alphaMat();
                // A plane of another size is ignored, and the request goes on as if there were no
                // alpha.
                if (alphaPlane.size() == region.size())
                    alpha = alphaPlane(rect);
            }
            // Hidden colour is replaced only when a filter or resampling could spread it; with
            // nothing enabled the pixels go through as they are.
            const cv::Mat source = alpha.empty() || !plan.anyEnabled() ? region(rect)
                                                                       : withHiddenColourFilled(region(rect), alpha);
            const std::optional<VEngineController::Shared::Analysis> analysis = in.shared->find(in.uid);
            filterworks::NoiseProfile noise;
            // Face recovery alone needs no noise figures. Without a stored analysis the whole
            // image is measured, not the region, so that separate regions are treated alike.
            if (plan.raw.enabled || plan.denoise.enabled || plan.enhance.enabled || plan.sharpen.enabled)
                noise = analysis ? analysis->stats.noise : filterworks::measure(region, in.iso).noise;

            std::vector<cv::Rect> faces;
            if (plan.faces.enabled) {
                // A stored analysis made with face detection off has an empty list that means "not
                // searched", so facesSearched decides whether to search now.
                const std::vector<cv::Rect> all =
                    analysis && analysis->facesSearched
                        ? analysis->faces
                        : facesOf(region, downscaledFloat(region, kAnalysisSide), in.modelDirectory);
                // Keep indices stable: faces outside the region become empty boxes. A face across the
                // region's edge keeps its whole box, so that it is treated as in the whole image.
                for (const cv::Rect &f : all)
                    faces.push_back((f & rect).empty() ? cv::Rect() : f - rect.tl());
            }

            cv::Mat subject;
            if (plan.sharpen.enabled && plan.sharpen.subjectOnly) {
                // The mask is made from the whole image and cut afterwards, since GrabCut's frame
                // and the strokes' coordinates refer to the whole image. The feathered copy is the
                // one used, so sharpening fades out at the subject's edge.
                const QVariantMap settings = in.controls.value(QStringLiteral("subjectSettings")).toMap();
                subject = subjectMasks(filterworks::toFloatRgb(region), settings).second(rect);
            }

            // Tested before runPlan allocates the output. A shortfall is thrown and becomes the
            // request's error in the std::exception handler below.
            const QString shortfall = filterworks::memoryShortfall(filterworks::outputSize(plan, rect.size(), scale),
                                                                   filterworks::availableMemory());
            if (!shortfall.isEmpty())
                throw std::runtime_error(shortfall.toStdString());

            // 8 and 16 bit images keep their depth; any other becomes 32-bit float.
            const int depth = source.depth() == CV_8U || source.depth() == CV_16U ? source.depth() : CV_32F;
            const cv::Mat result = filterworks::runPlan(plan, source, scale, noise, faces, depth, subject, &alpha);
            if (result.empty()) {
                out.error = QStringLiteral("Processing failed: could not resample %1 x %2 by %3")
                                .arg(rect.width).arg(rect.height).arg(scale);
                return out;
            }
            // runPlan has resampled `alpha` along with the colour, so the two planes fit together
            // here. It stays empty for an image without alpha.
            out.image = std::make_shared<ImageData>(result, alpha);
            out.image->setColorSpace(in.image->colorSpace());
            // The scale really reached, since sides are truncated to whole pixels: 333 pixels at
            // 0.5 give 166, which is 0.4985.
            out.scale = double(result.cols) / rect.width;
        } catch (const cv::Exception &e) {
            out.error = QStringLiteral("Processing failed: %1").arg(QString::fromUtf8(e.what()));
        } catch (const std::exception &e) {
            out.error = QStringLiteral("Processing failed: %1").arg(QString::fromUtf8(e.what()));
        }
        if (!out.error.isEmpty())
            qCWarning(lcFilterworks).noquote() << out.error;
        return out;
    }));
}

void VEngineController::procRequest(const QRect &roi)
{
    startProc(m_inputImage, roi, m_params);
}

void VEngineController::editSubjectMask(const QVariantMap &image, const QVariantMap &subjectSettings)
{
    auto shared = m_shared;
    ImageRequest request{imageOf(image), image.value(QStringLiteral("uid")).toString(), subjectSettings};
    if (!shared->masks.put(std::move(request)))
        return; // a run is scheduled already and takes this request
    // Comes after the early return: only a request that schedules a run counts as a job, matching
    // the single jobEnded of its watcher.
    jobStarted();
    struct Masks {
        // The request the run actually took, which may be newer than the one that scheduled it, so
        // the answer carries the right uid and settings.
        std::optional<ImageRequest> request;
        // Both stay null when the image is empty or OpenCV fails. maskGenerated is still emitted
        // then, so the request does not go unanswered.
        std::shared_ptr<ImageData> mask;
        std::shared_ptr<ImageData> soft;
    };
    auto *watcher = new QFutureWatcher<Masks>(this);
    connect(watcher, &QFutureWatcher<Masks>::finished, this, [this, watcher] {
        watcher->deleteLater();
        jobEnded();
        const Masks masks = watcher->result();
        // The settings go back exactly as they came.
        if (masks.request)
            emit maskGenerated(masks.request->uid, QVariant::fromValue(masks.mask), QVariant::fromValue(masks.soft),
                               masks.request->settings);
    });
    watcher->setFuture(QtConcurrent::run(m_pool, [shared]() -> Masks {
        Masks out;
        // Taken when the run starts, not when it is queued: several quick edits made behind a long
        // processing job end in one run with the last settings.
        out.request = shared->masks.take();
        if (!out.request || shared->stopping || !out.request->image || out.request->image->mat().empty())
            return out;
        try {
            const auto [mask, soft] = subjectMasks(filterworks::toFloatRgb(out.request->image->mat()), out.request->settings);
            out.mask = std::make_shared<ImageData>(mask, cv::Mat());
            out.soft = std::make_shared<ImageData>(soft, cv::Mat());
        } catch (const cv::Exception &e) {
            qCWarning(lcFilterworks) << "subject mask failed:" << e.what();
        }
        return out;
    }));
}

// Works like editSubjectMask: requests made while a run is waiting share that run, and the newest
// one is answered.
void VEngineController::generateSuperpixels(const QVariantMap &image, qreal brushSize)
{
    auto shared = m_shared;
    ImageRequest request{imageOf(image), image.value(QStringLiteral("uid")).toString(), {}, brushSize};
    if (!shared->superpixels.put(std::move(request)))
        return; // a run is scheduled already and takes this request
    jobStarted();
    struct Result {
        std::optional<ImageRequest> request;
        std::shared_ptr<ImageData> labels;
        // In label order: entry i is the box of label i.
        QVariantList bounds;
    };
    auto *watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher] {
        watcher->deleteLater();
        jobEnded();
        const Result r = watcher->result();
        if (r.request)
            emit superpixelsGenerated(r.request->uid, r.request->brushSize, QVariant::fromValue(r.labels), r.bounds);
    });
    watcher->setFuture(QtConcurrent::run(m_pool, [shared]() -> Result {
        Result out;
        out.request = shared->superpixels.take();
        if (!out.request || shared->stopping || !out.request->image || out.request->image->mat().empty())
            return out;
        try {
            const cv::Mat rgb = filterworks::toFloatRgb(out.request->image->mat());
            std::vector<cv::Rect> bounds;
            // The spacing is worked out just as in applyStrokes, from the image size and the brush
            // size. The two must stay the same, or the indices picked from these labels would name
            // other superpixels when a stroke is applied.
            const cv::Mat labels = filterworks::superpixels(
                rgb, filterworks::superpixelSpacing(rgb.size(), out.request->brushSize), bounds);
            // Empty boxes are passed on too, because leaving one out would shift the boxes of all
            // later labels.
            for (const cv::Rect &b : bounds)
                out.bounds.append(QRect(b.x, b.y, b.width, b.height));
            out.labels = std::make_shared<ImageData>(labels, cv::Mat());
        } catch (const cv::Exception &e) {
            qCWarning(lcFilterworks) << "superpixels failed:" << e.what();
        }
        return out;
    }));
}
