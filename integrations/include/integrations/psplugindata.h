#pragma once

#include <integrations/cvlipc.h>
#include <integrations/integrations_export.h>
#include <integrations/ipcparams.h>
#include <integrations/plugindata.h>

#include <QByteArray>
#include <QMutex>

#include <atomic>
#include <memory>

// Compact JSON text (UTF-8) of a map or a list.
INTEGRATIONS_EXPORT QString stringify(const QVariantMap &map);
INTEGRATIONS_EXPORT QString stringify(const QVariantList &list);

// The bridge of a launch by the image-editor host plug-in: the host's pixels, mask, colour profile
// and stored settings come through shared memory, and the result goes back into the host's planes.
// Construction waits for the host's parameters lock; a missing or damaged segment ends the process
// with status 2 written for the host.
class INTEGRATIONS_EXPORT PSPluginData : public PluginData
{
    Q_OBJECT

public:
    static constexpr const char *defaultNamePrefix = "__varnelLumvex_";
    // A launch may be given segment names of its own (test programs side by side): a prefix that
    // begins with "__varnelLumvex" and holds only letters, digits and "_".
    static constexpr const char *namePrefixVariable = "VARNEL_LUMVEX_SEGMENT_PREFIX";
    // The prefix of this launch: the one given in namePrefixVariable, else the default.
    static QString launchNamePrefix();

    // namePrefix starts every segment name; the host plug-in uses the default.
    explicit PSPluginData(const QString &namePrefix = QString::fromLatin1(defaultNamePrefix));
    ~PSPluginData() override;

    void loadImage(const QString &id, bool isExportingRaw) override;
    void saveImage(const std::shared_ptr<ImageData> &image, const QString &inputPath,
                   const QString &outputPath, const QVariantMap &imageData,
                   const QVariantMap &saveOptions) override;
    QVariantMap loadSettings(const QString &id) override;
    void saveSettings(const QString &id, const QVariantMap &settings) override;
    QString getMergableInstanceKey() const override;
    QString getPluginDisplayName() const override;
    bool isResizingSupported() const override;
    bool isSilent() const override;
    bool isLoading() const override;
    bool canMergeInstance() const override;
    QSize imageSize(const QString &id) override;
    void start() override;
    void cleanup() override;

    QString cleanupCategorySettings(QVariantMap map);

    QString hostVersion() const { return m_hostVersion; }
    QString hostSignature() const { return m_hostSignature; }

    // Display name of a host from its four-character signature and process name.
    static QString displayNameFor(const QString &signature, const QString &processName);

private:
    // The host's image as checked at the start: later changes to the shared record are not read,
    // so nothing is read or written beyond the mappings checked.
    struct Geometry
    {
        int width = 0;
        int height = 0;
        size_t rowBytes = 0;
        bool grayscale = false;
    };

    [[noreturn]] void fail(const char *message);
    bool geometryFits(const Geometry &geometry) const;
    void releaseHeldLocks();

    IPCParams *m_params = nullptr;
    Geometry m_geometry;
    std::unique_ptr<IPCSettings> m_settings;
    uint16_t *m_planes[3] = {nullptr, nullptr, nullptr};
    uint16_t *m_mask = nullptr;
    QByteArray m_iccProfile;
    CVLIPC<IPCParams> *m_paramsIpc = nullptr;
    CVLIPC<unsigned char> *m_planeIpc[3] = {nullptr, nullptr, nullptr};
    CVLIPC<unsigned char> *m_maskIpc = nullptr;
    QVariantMap m_imageMap;
    std::atomic<bool> m_saved{false};
    std::atomic<bool> m_loading{false};
    QString m_hostVersion;
    QString m_hostSignature;
    QString m_hostProcessName;
    QString m_displayName;
    QString m_namePrefix;
    // Held while the planes are read or written on the worker thread; clean-up takes it before it
    // hands the planes back.
    QMutex m_planeMutex;
    bool m_started = false;
};
