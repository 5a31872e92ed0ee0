#pragma once

#include <pixkit/pixkitdesktop_export.h>

#include <QColorSpace>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QScreen>

// The interface's service object for the screen, the main window, files, folders and processors.
class PIXKITDESKTOP_EXPORT OSUtils : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double devicePixelRatio READ devicePixelRatio NOTIFY devicePixelRatioChanged)
    Q_PROPERTY(int maxWidth READ maxWidth NOTIFY maxWidthChanged)
    Q_PROPERTY(int maxHeight READ maxHeight NOTIFY maxHeightChanged)

public:
    explicit OSUtils(QObject *parent = nullptr);
    ~OSUtils() override;

    double devicePixelRatio() const { return m_devicePixelRatio; }
    int maxWidth() const { return m_maxWidth; }
    int maxHeight() const { return m_maxHeight; }

    void setDevicePixelRatio(double ratio);
    void setDefaultDevicePixelRatio();
    // Whether a screen lies under the rectangle's top-left corner or, failing that, its centre.
    bool geometryInBounds(const QRect &geometry) const;

    Q_INVOKABLE QString operatingSystemVersion() const;
    Q_INVOKABLE QColorSpace getMonitorColorSpace();
    Q_INVOKABLE bool fileExists(const QUrl &path);
    Q_INVOKABLE bool fileExists(const QString &path);
    // The file a path names, however it is spelled: its folder resolved (".", "..", links), its
    // own name kept, so a link there is the file a save replaces.
    Q_INVOKABLE static QString fileIdentity(const QString &path);
    // Whether the file system holding the folder of `path` ignores the case of names: an entry
    // there is found again, as the same file, under its case-swapped name. An empty or missing
    // folder tells nothing and counts as case-sensitive.
    Q_INVOKABLE static bool ignoresCase(const QString &path);
    Q_INVOKABLE void showFileInGraphicalShell(const QUrl &path);
    Q_INVOKABLE void showFileInGraphicalShell(const QString &path);
    // Opens the folder in the desktop's file manager; a file URL names its folder by its local path.
    Q_INVOKABLE void openFolder(const QUrl &path);
    Q_INVOKABLE void openFolder(const QString &path);
    Q_INVOKABLE QStringList getAIProcessors();
    Q_INVOKABLE QString generateUuid();
    // The per-user application data folder, created when missing.
    Q_INVOKABLE static QString getTempDir();
    Q_INVOKABLE QRect geometry();
    // Restores a saved geometry on the screen under it, fitted inside that screen's available area.
    Q_INVOKABLE void setGeometry(const QRect &geometry);
    Q_INVOKABLE QStringList gpuList();

signals:
    void devicePixelRatioChanged();
    void maxWidthChanged();
    void maxHeightChanged();

public slots:
    void screenChanged(QScreen *screen);

private:
    double m_devicePixelRatio = 0.0;
    int m_maxWidth = 0;
    int m_maxHeight = 0;
};

// Registers OSUtils in the QML module OSUtils 1.0, for the window's documents.
PIXKITDESKTOP_EXPORT void registerOSUtilsType();
