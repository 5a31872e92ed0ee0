#pragma once

#include "openimagesmodel.h"
#include "vimagesettings.h"

#include <pixkit/vimageutils.h>

#include <QMap>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cstddef>
#include <optional>

// The settings model of the open images: their paths in opening order, the current one, the
// enhancement settings and a small data map of each, and the engine's model information from
// which new images take their defaults. Its controls map is the processing request its owner
// hands to the engine. Every signal is emitted synchronously from within the call that caused it.
class VControls : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QVariantMap modelParamInfo READ modelParamInfo WRITE setModelParamInfo
                   NOTIFY modelParamInfoChanged)
    Q_PROPERTY(QString autopilotUpscalingType READ autopilotUpscalingType
                   WRITE setAutoUpscalingType)
    Q_PROPERTY(int autopilotUpscalingFactor READ autopilotUpscalingFactor
                   WRITE setAutoUpscalingFactor)
    Q_PROPERTY(QString defaultSubjectType READ defaultSubjectType WRITE setDefaultSubjectType)
    Q_PROPERTY(QStringList loadedImages READ loadedImages NOTIFY loadedImagesChanged)
    // The open images as a list model whose rows follow every change of this object.
    Q_PROPERTY(QAbstractItemModel *openImagesModel READ openImagesModel CONSTANT)
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QVariantMap currentControls READ currentControls NOTIFY currentControlsChanged)
    Q_PROPERTY(QVariantMap subjectSettings READ subjectSettings NOTIFY subjectSettingsChanged)
    Q_PROPERTY(QVariantMap currentImageData READ currentImageData NOTIFY currentImageDataChanged)
    Q_PROPERTY(QString currentImage READ currentImage NOTIFY currentImageChanged)
    Q_PROPERTY(QString currentCategory READ currentCategory NOTIFY currentCategoryChanged)
    Q_PROPERTY(QString currentModel READ currentModel NOTIFY currentModelChanged)
    Q_PROPERTY(QVariantMap currentGui READ currentGui NOTIFY currentGuiChanged)
    Q_PROPERTY(bool isRaw READ isRaw NOTIFY isRawChanged)
    Q_PROPERTY(bool hasS3UploadableImages READ hasS3UploadableImages
                   NOTIFY hasS3UploadableImagesChanged)
    Q_PROPERTY(bool areFiltersEnabled READ areFiltersEnabled NOTIFY areFiltersEnabledChanged)
    Q_PROPERTY(QVariantMap modelNames READ modelNames NOTIFY modelNamesChanged)
    Q_PROPERTY(double ENHANCE_MIN_SCALE READ enhMinScale CONSTANT)
    Q_PROPERTY(int ENHANCE_MAX_PX READ enhMaxPx CONSTANT)

public:
    explicit VControls(QObject *parent = nullptr);
    ~VControls() override;

    QVariantMap modelParamInfo() const { return m_modelParamInfo; }
    QString autopilotUpscalingType() const { return m_autopilotUpscalingType; }
    int autopilotUpscalingFactor() const { return m_autopilotUpscalingFactor; }
    QString defaultSubjectType() const { return m_defaultSubjectType; }
    OpenImagesModel *openImagesModel() { return &m_openImagesModel; }

    Q_INVOKABLE void reset();
    Q_INVOKABLE void loadImages(const QStringList &urls, bool dontSwitchImages = false);
    Q_INVOKABLE void closeImage(qint64 index);
    Q_INVOKABLE QVariantMap getControls(qint64 index) const;
    Q_INVOKABLE void setControls(qint64 index, const QVariantMap &controls,
                                 bool forceChanged = false);
    Q_INVOKABLE QVariantMap getImageData(qint64 index) const;
    Q_INVOKABLE bool applyCurrentControlsToImage(const QString &imagePath, bool allowEmit = true);
    Q_INVOKABLE bool doCurrentControlsMatchImage(const QString &imagePath) const;
    // Whether some open image differs from the current one (doCurrentControlsMatchImage false),
    // or from its Autopilot settings: the interface asks on every settings change.
    Q_INVOKABLE bool anyDiffersFromCurrent() const;
    Q_INVOKABLE bool anyModifiedFromAutopilot() const;
    Q_INVOKABLE bool isModifiedFromAutopilot(const QString &imagePath) const;
    Q_INVOKABLE bool isModifiedFromAutopilot(const QString &imagePath,
                                             const QString &category) const;
    Q_INVOKABLE void applyAutopilotToImage();
    Q_INVOKABLE void applyAutopilotToImage(const QString &imagePath, bool allowEmit = true);
    Q_INVOKABLE bool isAutopilotCalculated(const QString &imagePath) const;
    Q_INVOKABLE void setAutoPilotStatus(VImageSettings::AutoPilotStatus status);
    // The status of the image at `index`, current or not.
    Q_INVOKABLE void setImageAutoPilotStatus(qint64 index, VImageSettings::AutoPilotStatus status);
    Q_INVOKABLE void setAutopilotSettings(const QVariantMap &settings);
    Q_INVOKABLE bool isFileUploadable(const QString &imagePath) const;
    Q_INVOKABLE QString getFilterNamesForFilename(qint64 index) const;
    Q_INVOKABLE void setModel(const QString &category, const QString &model);
    Q_INVOKABLE void setActiveCategory(const QString &category);
    Q_INVOKABLE void setParam(const QString &category, const QString &key, const QVariant &value);
    Q_INVOKABLE bool setParams(const QString &category, const QVariantMap &params);
    Q_INVOKABLE void setCropRoi(const QRectF &cropRoi);
    Q_INVOKABLE void forgetSelectedFaces();
    Q_INVOKABLE void setCropRatio(const QSizeF &cropRatio);
    Q_INVOKABLE std::size_t size() const;
    Q_INVOKABLE void setSubjectSettings(const QVariantMap &settings);
    Q_INVOKABLE bool isSubjectModified(const QString &imageUrl) const;
    Q_INVOKABLE void updateAutoUpscaling(const QString &imageUrl);
    Q_INVOKABLE void propagateControlChanges();

    // Emits the current-image signals after the current image's settings were replaced whole.
    void propagateUpdate();
    void setModelNames();
    void setParamModel();
    VImageSettings &currentSettings();
    VImageSettings currentSettings() const;
    QMap<int, QVariant> conversionStrategyFor(const QString &target) const;

public slots:
    void setModelParamInfo(const QVariantMap &modelParamInfo);
    void setCurrentIndex(qint64 index, bool forceUpdate = false);
    void setAutoUpscalingType(const QString &type);
    void setAutoUpscalingFactor(double factor);
    void setDefaultSubjectType(const QString &type);
    double enhMinScale() const { return 0.5; }
    int enhMaxPx() const { return 32000; }

    QStringList loadedImages() const { return m_loadedImages; }
    qint64 currentIndex() const { return m_currentIndex; }
    QVariantMap currentControls() const;
    QVariantMap subjectSettings() const;
    QVariantMap currentImageData() const;
    QString currentImage() const;
    QString currentCategory() const { return m_currentCategory; }
    QString currentModel() const;
    QVariantMap currentGui() const;
    bool isRaw() const;
    bool hasS3UploadableImages() const;
    bool areFiltersEnabled() const;
    QVariantMap modelNames() const { return m_modelNames; }

signals:
    void modelParamInfoChanged();
    void loadedImagesChanged();
    void currentIndexChanged();
    void currentControlsChanged();
    void currentImageDataChanged();
    void currentImageChanged();
    void currentCategoryChanged();
    void currentModelChanged();
    void currentGuiChanged();
    void modelNamesChanged();
    void hasS3UploadableImagesChanged();
    void areFiltersEnabledChanged();
    void isRawChanged();
    void imagesOpened(const QStringList &imagePaths);
    void imagesClosed(int total);
    void subjectSettingsChanged(const QVariantMap &subjectSettings);

private:
    // The stored settings of a path, or default settings when it has none.
    const VImageSettings &settingsOf(const QString &path) const;
    // The current image's settings of each comparable category, by name, as carried over to the
    // open image `target`.
    QVariantMap transferredControls(const QString &target) const;
    // Writes the automatic upscaling of the image at `path` of pixel `size`; true when its settings
    // changed.
    bool applyAutoUpscaling(const QString &path, QSize size);
    // Records the file's byte size and pixel `size` in the image data of `path`.
    void recordFile(const QString &path, QSize size);
    // The pixel size recorded for an open file, invalid when none is.
    QSize recordedSize(const QString &path) const;
    // Takes the new size of a file replaced on disk while open, and its automatic upscaling.
    void followReplacedFile(const QString &path);
    // Tells the list model that the settings of the open image at `path` changed.
    void imageChanged(const QString &path);
    // Announces a change of the current image's settings, or of every image's with `allImages`.
    void emitControlsChanged(bool filtersToo, bool allImages = false);
    bool isIndexValid(qint64 index) const;

    QVariantMap m_modelParamInfo;
    QString m_autopilotUpscalingType;
    int m_autopilotUpscalingFactor = 0;
    QString m_defaultSubjectType;
    QVariantMap m_modelNames;
    QVariantMap m_paramModel;
    QStringList m_loadedImages;
    QSet<QString> m_loadedSet;
    // Open images that pass the upload rules.
    QSet<QString> m_uploadable;
    QMap<QString, VImageSettings> m_settings;
    QMap<QString, QVariantMap> m_imageData;
    QStringList m_visitHistory;
    qint64 m_currentIndex = -1;
    QString m_currentCategory;
    VImageUtils m_imageUtils;
    OpenImagesModel m_openImagesModel{*this};
    // anyModifiedFromAutopilot() until the list or some image's settings change: the interface asks
    // on every switch, and the answer walks every open image.
    mutable std::optional<bool> m_anyModified;
};
