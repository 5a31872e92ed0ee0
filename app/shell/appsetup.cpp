/*
 * Finds the models folder in two independent ways: relative to the executable, through a sibling
 * Resources folder as in a macOS bundle, or from a value in the Windows registry.
 */
#include "appsetup.h"
#include "applog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QSettings>

QString getModelDir()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    if (appDir.isEmpty()) {
        // Without an application object no alert can be shown.
        qCCritical(lcApp) << "Could not initialize application. Please contact support";
        // qFatal ends the process, so the return below never builds a path from an empty folder.
        qFatal("Application dir path is empty. Make sure this is called after a QApplication instance is created.");
    }
    return appDir + QStringLiteral("/../Resources/models");
}

QString getModelDirRegistry()
{
    const QSettings registry(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnel Labs LLC\\Varnel Lumvex"),
                             QSettings::NativeFormat);
    return QDir(registry.value(QStringLiteral("ModelDir")).toString()).absolutePath();
}
