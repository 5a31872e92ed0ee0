#pragma once

#include <filterworks/filterworks_export.h>

#include <QObject>
#include <QRect>
#include <QStringList>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

#include <memory>

class QThreadPool;

// Enhancement engine: model descriptions, Autopilot and processing of image regions.
// Work runs on a worker thread; every answer is a signal delivered from the event loop.
class FILTERWORKS_EXPORT VEngineController : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariantMap inputImage READ inputImage WRITE setInputImage NOTIFY inputImageChanged)
    Q_PROPERTY(QVariantMap params READ params WRITE setParams NOTIFY paramsChanged)
    Q_PROPERTY(int deviceId READ deviceId WRITE setDeviceId NOTIFY deviceIdChanged)
    Q_PROPERTY(QString modelDirectory READ modelDirectory WRITE setModelDirectory NOTIFY modelDirectoryChanged)
    Q_PROPERTY(bool shouldApplyCameraProfile READ shouldApplyCameraProfile WRITE setShouldApplyCameraProfile NOTIFY shouldApplyCameraProfileChanged)
    Q_PROPERTY(bool exporting READ exporting WRITE setExporting NOTIFY exportingChanged)
    // A colour, held as a variant so that the engine needs no Qt Gui.
    Q_PROPERTY(QVariant overlayColor READ overlayColor WRITE setOverlayColor NOTIFY overlayColorChanged)
    Q_PROPERTY(QString faceDetection READ faceDetection WRITE setFaceDetection NOTIFY faceDetectionChanged)
    Q_PROPERTY(int faceStrength READ faceStrength WRITE setFaceStrength NOTIFY faceStrengthChanged)
    Q_PROPERTY(QStringList sharpenBlurs READ sharpenBlurs WRITE setSharpenBlurs NOTIFY sharpenBlursChanged)
    Q_PROPERTY(QVariantMap modelParamInfo READ modelParamInfo NOTIFY modelParamInfoChanged)
    Q_PROPERTY(QVariantMap procResult READ procResult NOTIFY procResultChanged)
    Q_PROPERTY(qreal progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit VEngineController(QObject *parent = nullptr);
    ~VEngineController() override;

    QVariantMap inputImage() const { return m_inputImage; }
    void setInputImage(const QVariantMap &image);
    QVariantMap params() const { return m_params; }
    void setParams(const QVariantMap &params);
    int deviceId() const { return m_deviceId; }
    void setDeviceId(int id);
    QString modelDirectory() const { return m_modelDirectory; }
    // Reads the model descriptions; answered by modelParamInfoChanged from the event loop.
    void setModelDirectory(const QString &directory);
    bool shouldApplyCameraProfile() const { return m_applyCameraProfile; }
    void setShouldApplyCameraProfile(bool apply);
    bool exporting() const { return m_exporting; }
    void setExporting(bool exporting);
    QVariant overlayColor() const { return m_overlayColor; }
    void setOverlayColor(const QVariant &colour);
    QString faceDetection() const { return m_faceDetection; }
    void setFaceDetection(const QString &mode);
    int faceStrength() const { return m_faceStrength; }
    void setFaceStrength(int strength);
    QStringList sharpenBlurs() const { return m_sharpenBlurs; }
    void setSharpenBlurs(const QStringList &blurs);

    QVariantMap modelParamInfo() const { return m_modelParamInfo; }
    QVariantMap procResult() const { return m_procResult; }
    qreal progress() const { return m_progress; }
    QString status() const { return m_status; }
    // A model problem outlasts processing; a processing failure lasts until the next processing answer.
    QString error() const { return m_modelError.isEmpty() ? m_procError : m_modelError; }

    // Name of the model descriptions file inside the model directory.
    static QString modelInfoFileName();

    Q_INVOKABLE void cancelProc();
    // How many images Autopilot analyses at once (1 by default); answers may then come out of order.
    void setParallelAnalyses(int count);
    // Reads the face search's networks of the model directory on the analysis thread now, ahead of
    // Autopilot's first analysis, which takes them.
    void prepareFaceSearch();
    // Answered by autoProblemsUpdated and always by autoPilotFinished.
    Q_INVOKABLE void autoPilot(const QVariantMap &image, const QVariantMap &options = {});
    // Processes `roi` of `image` with `controls`. The rectangle is in the image's pixels: 0, 0 is
    // the top-left corner of its crop. Answered by procResultChanged, procError or canceled. The
    // result carries "image", "requestRoi", "scale" (when not 1), "export", "error", and the
    // input's "filepath" and "uid".
    Q_INVOKABLE void startProc(const QVariantMap &image, const QRect &roi, const QVariantMap &controls);
    Q_INVOKABLE void procRequest(const QRect &roi);
    // Answered by maskGenerated and superpixelsGenerated; a request still waiting when a newer one
    // of its kind comes is dropped unanswered.
    Q_INVOKABLE void editSubjectMask(const QVariantMap &image, const QVariantMap &subjectSettings);
    Q_INVOKABLE void generateSuperpixels(const QVariantMap &image, qreal brushSize);

signals:
    void inputImageChanged();
    void paramsChanged();
    void deviceIdChanged();
    void modelDirectoryChanged();
    void shouldApplyCameraProfileChanged();
    void exportingChanged();
    void overlayColorChanged();
    void faceDetectionChanged();
    void faceStrengthChanged();
    void sharpenBlursChanged();
    void modelParamInfoChanged();
    void procResultChanged();
    void progressChanged();
    void statusChanged();
    void errorChanged();

    void startAutoPilot(const QVariantMap &inputImage, const QVariantMap &params, bool soft);
    void autoProblemsUpdated(const QString &uid, const QVariantMap &problems);
    void autoPilotFinished(const QString &uid, const QVariantMap &settings);
    void maskGenerated(const QString &uid, const QVariant &image, const QVariant &processedImage,
                       const QVariantMap &settings);
    void superpixelsGenerated(const QString &uid, qreal brushSize, const QVariant &image, const QVariantList &bounds);
    void procError(const QString &message);
    void canceled();

public:
    // State the worker jobs share with the controller (defined in the source).
    struct Shared;

private:
    void setProgress(qreal progress);
    void setStatus(const QString &status);
    void setErrors(const QString &modelError, const QString &procError);
    void jobStarted();
    void jobEnded();

    QVariantMap m_inputImage;
    QVariantMap m_params;
    int m_deviceId = -2;
    QString m_modelDirectory;
    bool m_applyCameraProfile = false;
    bool m_exporting = false;
    QVariant m_overlayColor = QStringLiteral("#80ff0000");
    QString m_faceDetection = QStringLiteral("auto");
    int m_faceStrength = 80;
    QStringList m_sharpenBlurs = {QStringLiteral("medium"), QStringLiteral("high")};
    QVariantMap m_modelParamInfo;
    QVariantMap m_procResult;
    qreal m_progress = 0.0;
    QString m_status;
    QString m_modelError;
    QString m_procError;

    int m_running = 0;
    QThreadPool *m_pool = nullptr;
    QThreadPool *m_analysisPool = nullptr;   // Autopilot's
    std::shared_ptr<Shared> m_shared;
};
