/*
 * Keeps the open images with their settings and data, tracks which one is current and copies
 * settings from it to others. Setters change an entry in m_settings and, if it reports a change,
 * announce the list row and then the signals for the current image. Model information, upscaling
 * type and factor and the default subject type feed loadImages(), so they have to be set before
 * images are opened to take effect there. m_anyModified caches an answer about all images: signals
 * of the list model clear it, and methods that can change settings silently clear it themselves.
 */
#include "vcontrols.h"

#include "uploadrules.h"
#include "settingskeys.h"
#include "settingslog.h"
#include "variantcompare.h"

#include <QDebug>
#include <QFileInfo>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace SettingsKeys;

constexpr QLatin1String kSubjectSettings("subjectSettings");
constexpr QLatin1String kFileSize("fileSize");
constexpr QLatin1String kImageSize("imageSize");

constexpr float kMaxPx = 32000.0f;
constexpr qint64 kAutoUpscaleMaxPixels = 5333333;

QVariantMap controlsOf(const VImageSettings &settings)
{
    // One entry per category plus the image-wide Autopilot status, Autopilot settings and subject
    // settings, all in one flat map.
    QVariantMap controls;
    const auto &categories = settings.categories();
    for (auto it = categories.cbegin(); it != categories.cend(); ++it)
        controls.insert(it.key(), it.value().toMap());
    controls.insert(QStringLiteral("autoPilot"), static_cast<int>(settings.autoPilotStatus()));
    controls.insert(QStringLiteral("autoPilotSettings"), settings.autopilotSettings());
    controls.insert(kSubjectSettings, settings.getSubjectSettings());
    return controls;
}

float roundAway(float value)
{
    return std::round(value); // halves away from zero
}

// Enhance parameters carried over to a picture of `size`. Pixel sizes fixed for another picture
// never travel: a scale sizes this picture, and a fixed width or height leaves its own size
// settings alone.
QVariantMap enhanceParamsFor(QVariantMap params, QSize size)
{
    // The mode is read before anything is removed. With scale 2 a 4000 x 3000 picture gets width
    // 8000 and height 6000; with mode "width" or "height" all four size entries are left out. A
    // missing scale counts as 1, and std::max keeps a tiny result at 1 pixel or more.
    const QString mode = params.value(QStringLiteral("mode")).toString();
    params.remove(QStringLiteral("width"));
    params.remove(QStringLiteral("height"));
    if (mode == QLatin1String("width") || mode == QLatin1String("height")) {
        params.remove(QStringLiteral("mode"));
        params.remove(QStringLiteral("scale"));
    } else if (size.isValid()) {
        const double scale = params.value(QStringLiteral("scale"), 1.0).toDouble();
        params.insert(QStringLiteral("width"), std::max(1, static_cast<int>(size.width() * scale)));
        params.insert(QStringLiteral("height"), std::max(1, static_cast<int>(size.height() * scale)));
    }
    return params;
}

} // namespace

VControls::VControls(QObject *parent) : QObject(parent), m_imageUtils(nullptr)
{
    // Queued signal connections can only carry types known to the meta-type system at run time.
    qRegisterMetaType<VCategorySettings>();
    qRegisterMetaType<VImageSettings>();
    // Every change of the list or of an image's settings reaches the list model.
    const auto forget = [this] { m_anyModified.reset(); };
    // An empty m_anyModified makes anyModifiedFromAutopilot() count again at the next call.
    connect(&m_openImagesModel, &QAbstractItemModel::dataChanged, this, forget);
    connect(&m_openImagesModel, &QAbstractItemModel::rowsInserted, this, forget);
    connect(&m_openImagesModel, &QAbstractItemModel::rowsRemoved, this, forget);
    connect(&m_openImagesModel, &QAbstractItemModel::modelReset, this, forget);
}

VControls::~VControls() = default;

// --- Open images ---------------------------------------------------------------------------

bool VControls::isIndexValid(qint64 index) const
{
    return index >= 0 && index < m_loadedImages.size();
}

void VControls::loadImages(const QStringList &urls, bool dontSwitchImages)
{
    // New paths are appended, so the old size is the index of the first new image.
    const qint64 firstNew = m_loadedImages.size();
    QStringList newPaths;
    for (const QString &path : urls) {
        // Paths enter m_loadedSet at once, so this skips images already open as well as repeats
        // within the same call. If nothing is left, no signal goes out and the current image
        // stays.
        if (m_loadedSet.contains(path))
            continue;
        m_loadedSet.insert(path);
        newPaths.append(path);
    }
    if (newPaths.isEmpty())
        return;

    // New images are not current yet: nothing but the list announces them.
    m_openImagesModel.beginAppend(static_cast<int>(newPaths.size()));
    for (const QString &path : newPaths) {
        m_loadedImages.append(path);

        VImageSettings settings;
        const QSize size = m_imageUtils.imageSize(path);
        for (auto it = m_paramModel.cbegin(); it != m_paramModel.cend(); ++it) {
            // The default model is the first of the category's names, which setModelNames() takes
            // from map keys and so in sorted order. Without names, the model and its parameters
            // are empty.
            const QString model = m_modelNames.value(it.key()).toList().value(0).toString();
            const QVariantMap params = it.value().toMap().value(model).toMap();
            settings.initializeCategory(it.key(), model, params, false);
        }
        settings.initializeSubject(m_defaultSubjectType);
        // The entry must be in the map before applyAutoUpscaling(), which writes to m_settings and
        // not to this local copy.
        m_settings.insert(path, settings);
        applyAutoUpscaling(path, size);

        m_imageData.insert(path, QVariantMap{
                                     {QStringLiteral("cropRoi"), QRectF(0, 0, 1, 1)},
                                     {QStringLiteral("cropRatio"), QSizeF(0, 0)},
                                 });
        // Comes after the insert above, which replaces the whole data map; recordFile() then adds
        // the file and picture size to the crop entries.
        recordFile(path, size);
    }
    // The rows are complete before the current index moves, so listeners find the new images in
    // the list.
    m_openImagesModel.endAppend();
    if (!dontSwitchImages)
        setCurrentIndex(firstNew, false);
    emit loadedImagesChanged();
    emit imagesOpened(newPaths);
}

void VControls::setCurrentIndex(qint64 index, bool forceUpdate)
{
    // -1 is allowed and means that no image is current.
    if (index < -1 || index >= m_loadedImages.size()) {
        qCCritical(lcSettings) << "Attempted to set index out of range:" << m_loadedImages.size()
                    << "images loaded, but setting index to" << index;
        return;
    }
    if (index == m_currentIndex && !forceUpdate)
        return;
    m_currentIndex = index;
    // Done before the signals, so that listeners read settings that fit the file as it is on disk
    // now.
    if (index != -1)
        followReplacedFile(m_loadedImages.at(index));
    emit currentIndexChanged();
    propagateUpdate();
    if (index != -1) {
        const QString path = m_loadedImages.at(index);
        // Each path is held once, the latest visit last; closeImage() takes its next image from
        // that end.
        m_visitHistory.removeOne(path);
        m_visitHistory.append(path);
    }
}

void VControls::recordFile(const QString &path, QSize size)
{
    // A file that does not exist has size 0 here and so drops out of m_uploadable.
    const qint64 fileSize = QFileInfo(path).size();
    if (settings::isUploadableFile(path, fileSize))
        m_uploadable.insert(path);
    else
        m_uploadable.remove(path);
    // The existing map is extended, which keeps the crop entries when a replaced file is recorded
    // again.
    QVariantMap &data = m_imageData[path];
    data.insert(kFileSize, fileSize);
    data.insert(kImageSize, size);
}

QSize VControls::recordedSize(const QString &path) const
{
    return m_imageData.value(path).value(kImageSize).toSize();
}

void VControls::followReplacedFile(const QString &path)
{
    const QSize recorded = recordedSize(path);
    const QSize size = m_imageUtils.imageSize(path);
    // A picture whose size cannot be read keeps its earlier record and settings.
    if (!size.isValid() || size == recorded)
        return;
    recordFile(path, size);
    // Only a size the automatic upscaling chose for the old picture is chosen again.
    VImageSettings &settings = m_settings[path];
    // Running the upscaling with the old size works as a test. If it changes something, the size
    // was not the automatic one, and the copy taken here is put back. With type "auto", a 2000 x
    // 1500 picture gets scale 2: a stored 3 is restored, while a stored 2 passes the test and
    // becomes 4 once the file is 1000 x 750.
    const VImageSettings before = settings;
    if (applyAutoUpscaling(path, recorded))
        settings = before;
    else if (applyAutoUpscaling(path, size))
        imageChanged(path);
}

void VControls::propagateUpdate()
{
    // All these values are read through the current image, so they are announced together when it
    // changes or its controls are replaced. List rows are not covered here: setControls()
    // announces its row itself.
    emit currentControlsChanged();
    emit subjectSettingsChanged(subjectSettings());
    emit currentImageDataChanged();
    emit currentImageChanged();
    emit currentCategoryChanged();
    emit currentModelChanged();
    emit currentGuiChanged();
    emit hasS3UploadableImagesChanged();
    emit isRawChanged();
    emit areFiltersEnabledChanged();
}

void VControls::closeImage(qint64 index)
{
    if (!isIndexValid(index)) {
        qCCritical(lcSettings) << "Attempted to close image index out of range:" << m_loadedImages.size()
                    << "images loaded, but closing index" << index;
        return;
    }
    // Model removals must enclose the actual change of the list, so only takeAt() stands between
    // the two calls.
    m_openImagesModel.beginRemove(static_cast<int>(index));
    const QString path = m_loadedImages.takeAt(index);
    m_openImagesModel.endRemove();
    // Removed before the visit history is searched, so that the closed image cannot be chosen as
    // the next one.
    m_loadedSet.remove(path);
    m_uploadable.remove(path);
    m_settings.remove(path);
    m_imageData.remove(path);

    if (index == m_currentIndex) {
        QString next;
        // Goes back through the visits and discards images that are no longer open. The one found
        // is taken out as well, but setCurrentIndex() appends it again.
        while (!m_visitHistory.isEmpty() && next.isEmpty()) {
            const QString candidate = m_visitHistory.takeLast();
            if (m_loadedSet.contains(candidate))
                next = candidate;
        }
        // The update is forced because the next image can have the same index as the closed one.
        // Without an earlier visit the first image is chosen, or -1 when the list is empty.
        if (!next.isEmpty())
            setCurrentIndex(m_loadedImages.indexOf(next), true);
        else
            setCurrentIndex(m_loadedImages.isEmpty() ? -1 : 0, true);
    } else if (index < m_currentIndex) {
        // Rows after the closed one move up, so the same picture goes from index 5 to 4. An image
        // closed after the current one needs no adjustment.
        setCurrentIndex(m_currentIndex - 1, true);
    }
    emit loadedImagesChanged();
    emit imagesClosed(1);
}

void VControls::reset()
{
    if (!m_loadedImages.isEmpty()) {
        const int total = static_cast<int>(m_loadedImages.size());
        m_openImagesModel.beginClear();
        m_loadedImages.clear();
        m_openImagesModel.endClear();
        m_loadedSet.clear();
        m_uploadable.clear();
        emit loadedImagesChanged();
        emit imagesClosed(total);
    }
    m_settings.clear();
    // Not forced: if no image was current, no further signals are sent.
    setCurrentIndex(-1, false);
}

QString VControls::currentImage() const
{
    // The check also covers the signals that reset() sends after emptying the list but before it
    // sets the index to -1; listeners then get an empty path.
    return isIndexValid(m_currentIndex) ? m_loadedImages.at(m_currentIndex) : QString();
}

QVariantMap VControls::getImageData(qint64 index) const
{
    if (!isIndexValid(index)) {
        qCCritical(lcSettings) << "Getting data from an invalid index:" << m_loadedImages.size()
                    << "images loaded, but using index of" << index;
        return {};
    }
    return m_imageData.value(m_loadedImages.at(index));
}

QVariantMap VControls::currentImageData() const
{
    return isIndexValid(m_currentIndex) ? m_imageData.value(m_loadedImages.at(m_currentIndex))
                                        : QVariantMap();
}

void VControls::setCropRoi(const QRectF &cropRoi)
{
    // find() adds no entry, so a call without a current image leaves the data untouched.
    auto it = m_imageData.find(currentImage());
    if (m_currentIndex < 0 || it == m_imageData.end())
        return;
    it.value().insert(QStringLiteral("cropRoi"), cropRoi);
    emit currentImageDataChanged();
}

void VControls::forgetSelectedFaces()
{
    if (m_currentIndex >= 0 && currentSettings().forgetSelectedFaces())
        emitControlsChanged(false);
}

void VControls::setCropRatio(const QSizeF &cropRatio)
{
    auto it = m_imageData.find(currentImage());
    if (m_currentIndex < 0 || it == m_imageData.end())
        return;
    it.value().insert(QStringLiteral("cropRatio"), cropRatio);
    emit currentImageDataChanged();
}

bool VControls::isRaw() const
{
    return m_currentIndex >= 0 && VImageUtils::isRawFile(currentImage());
}

std::size_t VControls::size() const
{
    return static_cast<std::size_t>(m_settings.size());
}

// --- Current controls and Autopilot ---------------------------------------------------------

const VImageSettings &VControls::settingsOf(const QString &path) const
{
    // One shared default object answers for unknown paths, so reading never adds an entry to
    // m_settings and the returned reference stays valid after the call.
    static const VImageSettings defaults;
    const auto it = m_settings.constFind(path);
    return it == m_settings.cend() ? defaults : it.value();
}

VImageSettings &VControls::currentSettings()
{
    // Unlike settingsOf(), this creates a missing entry. The reference points into the map, so it
    // must not be kept while entries are added or removed.
    return m_settings[currentImage()];
}

VImageSettings VControls::currentSettings() const
{
    return settingsOf(currentImage());
}

void VControls::imageChanged(const QString &path)
{
    m_openImagesModel.rowChanged(m_loadedImages.indexOf(path));
}

void VControls::emitControlsChanged(bool filtersToo, bool allImages)
{
    // Rows are announced before the signals, so m_anyModified is already cleared when listeners
    // ask again. Without allImages only the current row is covered; a caller that changed another
    // image announces that row itself.
    if (allImages)
        m_openImagesModel.allRowsChanged();
    else
        m_openImagesModel.rowChanged(m_currentIndex);
    emit currentControlsChanged();
    emit hasS3UploadableImagesChanged();
    if (filtersToo)
        emit areFiltersEnabledChanged();
}

QVariantMap VControls::currentControls() const
{
    return controlsOf(settingsOf(currentImage()));
}

QVariantMap VControls::getControls(qint64 index) const
{
    if (!isIndexValid(index)) {
        qCCritical(lcSettings) << "Getting controls from an invalid index:" << m_loadedImages.size()
                    << "images loaded, but using index of" << index;
        return {};
    }
    return controlsOf(settingsOf(m_loadedImages.at(index)));
}

QVariantMap VControls::subjectSettings() const
{
    return settingsOf(currentImage()).getSubjectSettings();
}

QString VControls::currentModel() const
{
    return settingsOf(currentImage()).getModel(m_currentCategory);
}

bool VControls::isAutopilotCalculated(const QString &imagePath) const
{
    return settingsOf(imagePath).isAutopilotCalculated();
}

bool VControls::isModifiedFromAutopilot(const QString &imagePath) const
{
    return settingsOf(imagePath).isModifiedFromAutopilot();
}

bool VControls::isModifiedFromAutopilot(const QString &imagePath, const QString &category) const
{
    return settingsOf(imagePath).isModifiedFromAutopilot(category);
}

QString VControls::getFilterNamesForFilename(qint64 index) const
{
    if (!isIndexValid(index))
        return {};
    const auto it = m_settings.constFind(m_loadedImages.at(index));
    return it == m_settings.cend() ? QString() : it.value().filterNamesForFilename();
}

bool VControls::areFiltersEnabled() const
{
    // Filters count as enabled when the settings yield a name for the file name. An invalid index
    // gives an empty text and so false.
    return !getFilterNamesForFilename(m_currentIndex).isEmpty();
}

void VControls::setModel(const QString &category, const QString &model)
{
    if (model.isEmpty())
        return;
    bool changed = false;
    // The category has to switch first, because currentModel() looks up the model of
    // m_currentCategory; the comparison below would otherwise use the previous category's model.
    if (category != m_currentCategory) {
        m_currentCategory = category;
        emit currentCategoryChanged();
        changed = true;
    }
    if (currentModel() != model) {
        currentSettings().setModel(m_currentCategory, model);
        emit currentModelChanged();
        changed = true;
    }
    if (changed) {
        qCInfo(lcSettings) << "Controls changed";
        m_openImagesModel.rowChanged(m_currentIndex);
        emit currentControlsChanged();
        emit hasS3UploadableImagesChanged();
    }
}

void VControls::setActiveCategory(const QString &category)
{
    if (category == m_currentCategory)
        return;
    // Only the view moves to another category. No setting changes, so no row is announced, but the
    // current model depends on the category and is signalled too.
    m_currentCategory = category;
    emit currentCategoryChanged();
    emit currentModelChanged();
}

void VControls::setParam(const QString &category, const QString &key, const QVariant &value)
{
    // The signal about enabled filters is added just for the switch; other parameters do without
    // it.
    if (currentSettings().setParam(category, key, value))
        emitControlsChanged(key == kEnabled);
}

bool VControls::setParams(const QString &category, const QVariantMap &params)
{
    const bool changed = currentSettings().setParams(category, params);
    if (changed)
        emitControlsChanged(params.contains(kEnabled));
    return changed;
}

void VControls::setAutoPilotStatus(VImageSettings::AutoPilotStatus status)
{
    if (currentSettings().setAutoPilotStatus(status))
        emitControlsChanged(false);
}

void VControls::setImageAutoPilotStatus(qint64 index, VImageSettings::AutoPilotStatus status)
{
    if (!isIndexValid(index)) {
        qCritical() << "Attempting to set the Autopilot status of an invalid index:" << m_loadedImages.size()
                    << "images loaded, but using index of" << index;
        return;
    }
    if (!m_settings[m_loadedImages.at(index)].setAutoPilotStatus(status))
        return;
    // emitControlsChanged() covers the current row and the signals for the current image; for
    // another image only its row has changed.
    if (index == m_currentIndex)
        emitControlsChanged(false);
    else
        m_openImagesModel.rowChanged(index);
}

void VControls::setAutopilotSettings(const QVariantMap &settings)
{
    // Passes on the size noted by recordFile(), so the picture is not read again.
    currentSettings().setAutopilotSettings(settings, recordedSize(currentImage()));
    emitControlsChanged(true);
}

void VControls::applyAutopilotToImage()
{
    if (currentSettings().applyAutopilotToImage())
        emitControlsChanged(true);
}

void VControls::applyAutopilotToImage(const QString &imagePath, bool allowEmit)
{
    // With allowEmit false no list signal goes out, so the cached answer would stay outdated
    // unless it is cleared here.
    m_anyModified.reset();
    if (m_settings[imagePath].applyAutopilotToImage() && allowEmit) {
        // emitControlsChanged() announces only the current row, so another image's row needs its
        // own call.
        if (imagePath != currentImage())
            imageChanged(imagePath);
        emitControlsChanged(true);
    }
}

void VControls::setSubjectSettings(const QVariantMap &settings)
{
    VImageSettings &current = currentSettings();
    if (current.setSubjectSettings(settings)) {
        m_openImagesModel.rowChanged(m_currentIndex);
        emit subjectSettingsChanged(current.getSubjectSettings());
    }
}

void VControls::setControls(qint64 index, const QVariantMap &controls, bool forceChanged)
{
    if (!isIndexValid(index)) {
        qCCritical(lcSettings) << "Attempting to set controls of an invalid index:" << m_loadedImages.size()
                    << "images loaded, but using index of" << index;
        return;
    }
    const QString path = m_loadedImages.at(index);
    // find() is used so that a path without settings is reported and not created.
    const auto it = m_settings.find(path);
    if (it == m_settings.end()) {
        qCCritical(lcSettings) << "Attempting to set controls for an invalid file:" << path;
        return;
    }
    // setParams() stands first because || skips its right side: the controls are applied even when
    // forceChanged is set.
    const bool changed = it.value().setParams(controls) || forceChanged;
    const auto autoPilot = controls.constFind(QStringLiteral("autoPilot"));
    // Changed controls lead to Processing and unchanged ones to On, but an "autoPilot" entry of 0,
    // also as the text "0", overrides both with Off.
    VImageSettings::AutoPilotStatus status = changed ? VImageSettings::Processing
                                                     : VImageSettings::On;
    if (autoPilot != controls.cend() && settings::sameValue(autoPilot.value(), 0))
        status = VImageSettings::Off;
    const bool statusChanged = it.value().setAutoPilotStatus(status);
    if (!statusChanged && !changed)
        return;
    m_openImagesModel.rowChanged(index);
    if (index == m_currentIndex)
        propagateUpdate();
}

QMap<int, QVariant> VControls::conversionStrategyFor(const QString &target) const
{
    // Decides how the RAW and denoise settings of the current image are translated for the target.
    // The result maps a strategy to its argument: a parameter map, the selected faces or just
    // true.
    const VImageSettings &source = settingsOf(currentImage());
    const VImageSettings &other = settingsOf(target);
    const auto isLinear = [](const VImageSettings &s) {
        // The linear model counts only while the RAW category is visible; a model name left in a
        // hidden category does not.
        return s.getModel(kRaw) == kLinearRaw && s.isCategoryVisible(kRaw);
    };
    const bool sourceLinear = isLinear(source);
    const bool targetLinear = isLinear(other);
    const bool sourceOn = source.isEnabled(kRaw) || source.isEnabled(kDenoise);

    QMap<int, QVariant> strategies;
    if (other.isAutopilotCalculated() && sourceLinear && !targetLinear) {
        // Where just one side is linear, the target's own Autopilot parameters replace the
        // source's, and only the on/off state is taken from the source.
        QVariantMap map =
            other.getAutopilotParams(other.isCategoryVisible(kRaw) ? kRaw : kDenoise);
        map.insert(kEnabled, sourceOn);
        strategies.insert(VImageSettings::FromLinearRaw, map);
    } else if (other.isAutopilotCalculated() && !sourceLinear && targetLinear) {
        QVariantMap map = other.getAutopilotParams(kRaw);
        map.insert(kEnabled, sourceOn);
        strategies.insert(VImageSettings::ToLinearRaw, map);
    } else {
        // Reached when both or neither side is linear, or the target has no Autopilot result. The
        // file types alone decide then, and two files of the same kind need no translation.
        const bool sourceRaw = VImageUtils::isRawFile(currentImage());
        const bool targetRaw = VImageUtils::isRawFile(target);
        if (sourceRaw && !targetRaw)
            strategies.insert(VImageSettings::RawToDenoise, true);
        else if (!sourceRaw && targetRaw)
            strategies.insert(VImageSettings::DenoiseToRaw, true);
    }
    // Added on top of any translation above, so that a target keeps its own face selection.
    const QVariant faces = other.getSelectedFaces();
    if (faces.isValid())
        strategies.insert(VImageSettings::SelectedFaces, faces);
    return strategies;
}

QVariantMap VControls::transferredControls(const QString &target) const
{
    // Builds what the current image would hand to the target without changing either. Applying and
    // comparing both use this map, so doCurrentControlsMatchImage() tests against the very values
    // that applyCurrentControlsToImage() writes.
    const VImageSettings &source = settingsOf(currentImage());
    const QMap<int, QVariant> strategies = conversionStrategyFor(target);
    QVariantMap controls;
    for (const QString &category : VImageSettings::COMPARABLE_FILTERS) {
        QVariantMap request = source.forCategory(category, strategies);
        // Face indices point into one photo's faces: a target without a selection of its own takes
        // none, so that its own Autopilot result selects.
        if (category == kFaceRecovery && !settingsOf(target).getSelectedFaces().isValid()) {
            QVariantMap params = request.value(kParams).toMap();
            if (params.remove(kSelectedFaces) > 0)
                request.insert(kParams, params);
        }
        // The current image itself keeps its pixel sizes. Any other target gets them worked out
        // from its own recorded size.
        if (category == kEnhance && target != currentImage())
            request.insert(kParams, enhanceParamsFor(request.value(kParams).toMap(), recordedSize(target)));
        controls.insert(category, request);
    }
    return controls;
}

bool VControls::applyCurrentControlsToImage(const QString &imagePath, bool allowEmit)
{
    if (imagePath.isEmpty())
        return false;
    m_anyModified.reset();
    bool changed = false;
    // Built completely before the first write, since the target can be the current image, whose
    // settings are also the source.
    const QVariantMap controls = transferredControls(imagePath);
    // |= does not short-circuit, so every filter is written even after the first one reported a
    // change.
    for (const QString &name : VImageSettings::COMPARABLE_FILTERS)
        changed |= m_settings[imagePath].setParams(name, controls.value(name).toMap());
    if (changed && allowEmit) {
        if (imagePath != currentImage())
            imageChanged(imagePath);
        emitControlsChanged(true);
    }
    return changed;
}

bool VControls::doCurrentControlsMatchImage(const QString &imagePath) const
{
    // An empty path counts as a match, in line with applyCurrentControlsToImage(), which does
    // nothing for it.
    if (imagePath.isEmpty())
        return true;
    return settingsOf(imagePath).doParamsMatch(transferredControls(imagePath));
}

bool VControls::anyDiffersFromCurrent() const
{
    return std::any_of(m_loadedImages.cbegin(), m_loadedImages.cend(),
                       [this](const QString &path) { return !doCurrentControlsMatchImage(path); });
}

bool VControls::anyModifiedFromAutopilot() const
{
    // Goes through the images only when the cache is empty; until the next clearing, calls return
    // the stored answer.
    if (!m_anyModified)
        m_anyModified = std::any_of(m_loadedImages.cbegin(), m_loadedImages.cend(), [this](const QString &path) {
            return settingsOf(path).isModifiedFromAutopilot();
        });
    return *m_anyModified;
}

void VControls::propagateControlChanges()
{
    // Announces all rows at once, which suits the end of a series of calls made with allowEmit
    // false.
    emitControlsChanged(true, true);
}

// --- Model parameter information ------------------------------------------------------------

void VControls::setModelParamInfo(const QVariantMap &modelParamInfo)
{
    m_modelParamInfo = modelParamInfo;
    emit modelParamInfoChanged();
    setModelNames();
    setParamModel();
}

void VControls::setModelNames()
{
    m_modelNames.clear();
    for (auto it = m_modelParamInfo.cbegin(); it != m_modelParamInfo.cend(); ++it) {
        QVariantList names;
        // QMap returns its keys sorted, so the first name, which loadImages() uses as default,
        // does not depend on the order of insertion.
        const QStringList models = it.value().toMap().keys();
        for (const QString &model : models)
            names.append(model);
        m_modelNames.insert(it.key(), names);
    }
    emit modelNamesChanged();
}

void VControls::setParamModel()
{
    m_paramModel.clear();
    for (auto category = m_modelParamInfo.cbegin(); category != m_modelParamInfo.cend();
         ++category) {
        QVariantMap models;
        const QVariantMap modelInfo = category.value().toMap();
        for (auto model = modelInfo.cbegin(); model != modelInfo.cend(); ++model) {
            // The defaults lie at category, model, "gui", "parameters", parameter name, "default".
            // A missing level reads as an empty map, so such a model simply has no parameters.
            const QVariantMap parameters = model.value()
                                               .toMap()
                                               .value(QStringLiteral("gui"))
                                               .toMap()
                                               .value(QStringLiteral("parameters"))
                                               .toMap();
            QVariantMap defaults;
            for (auto p = parameters.cbegin(); p != parameters.cend(); ++p) {
                const QVariantMap description = p.value().toMap();
                const auto def = description.constFind(QStringLiteral("default"));
                // A parameter described without a default starts at 0.
                defaults.insert(p.key(), def == description.cend() ? QVariant(0) : def.value());
            }
            models.insert(model.key(), defaults);
        }
        m_paramModel.insert(category.key(), models);
    }
}

QVariantMap VControls::currentGui() const
{
    // Each missing level gives an empty map, so an unknown category or model ends in an empty
    // result.
    return m_modelParamInfo.value(m_currentCategory)
        .toMap()
        .value(currentModel())
        .toMap()
        .value(QStringLiteral("gui"))
        .toMap();
}

// --- Upscaling defaults and upload rules ----------------------------------------------------

void VControls::setAutoUpscalingType(const QString &type)
{
    // Only stored: images already open keep their sizes until the upscaling is applied to them
    // again.
    m_autopilotUpscalingType = type;
}

void VControls::setAutoUpscalingFactor(double factor)
{
    // NaN passes through std::clamp() unchanged, and casting it to int is undefined, so it becomes
    // 0 first.
    if (std::isnan(factor))
        factor = 0;
    // Clamped before the cast for the same reason. The fraction is then cut off, so 2.7 becomes 2.
    factor = std::clamp(factor, double(std::numeric_limits<int>::min()),
                        double(std::numeric_limits<int>::max()));
    m_autopilotUpscalingFactor = static_cast<int>(factor);
}

void VControls::setDefaultSubjectType(const QString &type)
{
    m_defaultSubjectType = type;
}

void VControls::updateAutoUpscaling(const QString &imageUrl)
{
    // The size is read from the file here, not taken from the record, and without a change nothing
    // is announced.
    if (!applyAutoUpscaling(imageUrl, m_imageUtils.imageSize(imageUrl)))
        return;
    imageChanged(imageUrl);
    emit currentControlsChanged();
}

bool VControls::applyAutoUpscaling(const QString &imageUrl, QSize size)
{
    const int w = size.width();
    const int h = size.height();
    // Leaves before m_settings is touched: an unreadable picture keeps its settings, and the
    // divisions below never meet a zero side.
    if (w <= 0 || h <= 0)
        return false;

    VImageSettings &settings = m_settings[imageUrl];
    const auto write = [&](const char *name, const QVariant &value) {
        return settings.setParam(kEnhance, QString::fromLatin1(name), value);
    };
    const QString &type = m_autopilotUpscalingType;
    bool changed = false;

    // "none" and "auto" size by scale: a width or height left by an earlier type would win.
    if (type == QLatin1String("none") || type == QLatin1String("auto")) {
        float r = 1.0f;
        // Multiplied in 64 bits, since 50000 x 50000 pixels already exceed an int.
        if (type == QLatin1String("auto") && qint64(w) * h <= kAutoUpscaleMaxPixels) {
            // Aims at 12 million pixels, with at most a factor of 4, rounded to hundredths. 2400 x
            // 1600 gives sqrt(3.125), about 1.768, and so 1.77; 640 x 480 would need 6.25 and gets
            // 4.
            float f = static_cast<float>(std::sqrt(12000000.0 / w / h));
            f = std::min(f, 4.0f);
            r = roundAway(f * 100.0f) / 100.0f;
        }
        changed |= write("mode", QStringLiteral("scale"));
        changed |= r > 1.0f ? write("scale", r) : write("scale", 1);
    } else {
        changed |= write("mode", type);
        const float factor = static_cast<float>(m_autopilotUpscalingFactor);
        const float fw = static_cast<float>(w);
        const float fh = static_cast<float>(h);
        if (type == QLatin1String("scale")) {
            // The smaller of the two factors wins, so that neither side passes the limit before
            // rounding. With factor 4, a 10000 x 6000 picture allows 3.2 by width and 4 by height;
            // 3.2 is stored as 3. The result never goes below 1.
            float s = std::min(std::min(factor * fh, kMaxPx) / fh,
                               std::min(factor * fw, kMaxPx) / fw);
            s = std::max(s, 1.0f);
            changed |= write("scale", roundAway(s));
        } else if (type == QLatin1String("width") || type == QLatin1String("height")) {
            const bool byWidth = type == QLatin1String("width");
            const float side = byWidth ? fw : fh;
            const float otherSide = byWidth ? fh : fw;
            // The factor is a side length in pixels here. It is turned into a scale of at least 1,
            // then limited by the other side and finally by 6. A width of 8000 for a 1000 x 800
            // picture asks for 8, gets 6 and stores width 6000.
            float s = std::max(std::min(factor, kMaxPx) / side, 1.0f);
            s = std::min(s * otherSide, kMaxPx) / otherSide;
            s = std::min(s, 6.0f);
            // The scale is rounded but the side uses the exact value: a width of 3000 for a 2000
            // pixel picture stores scale 2 and width 3000.
            changed |= write("scale", roundAway(s));
            changed |= write(byWidth ? "width" : "height", roundAway(s * side));
        }
    }
    return changed;
}

bool VControls::isFileUploadable(const QString &imagePath) const
{
    // Answers from the set kept by recordFile(), without going to the disk.
    return m_uploadable.contains(imagePath);
}

bool VControls::isSubjectModified(const QString &imageUrl) const
{
    // A closed or unknown image is never modified; an open one is once its subject settings hold
    // at least one stroke.
    if (!m_loadedSet.contains(imageUrl))
        return false;
    return !settingsOf(imageUrl)
                .getSubjectSettings()
                .value(QStringLiteral("strokes"))
                .toList()
                .isEmpty();
}

bool VControls::hasS3UploadableImages() const
{
    for (auto it = m_settings.cbegin(); it != m_settings.cend(); ++it) {
        if (!m_uploadable.contains(it.key()))
            continue;
        // One uploadable image that departs from its Autopilot result or has strokes is enough.
        if (it.value().isModifiedFromAutopilot() || isSubjectModified(it.key()))
            return true;
    }
    return false;
}
