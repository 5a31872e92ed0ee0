/*
 * Fills in the facts once at construction and settles the build and platform questions at compile
 * time. The name comes from QCoreApplication, so that must be set before an AppContext is made.
 */
#include "appcontext.h"

#include <QCoreApplication>
#include <QSettings>

#include "shellsettings.h"

AppContext::AppContext(const QString &modelDirectory, const QString &logDirectory)
    : m_appName(QCoreApplication::applicationName()),
      m_webApiKey(shellsettings::value(shellsettings::webApiKey)),
      m_modelDirectory(modelDirectory),
      m_logDirectory(logDirectory)
{
}

bool AppContext::isDev() const
{
#ifdef VARNEL_DEV_BUILD
    return true;
#else
    return false;
#endif
}

bool AppContext::isWindows() const
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

bool AppContext::isMac() const
{
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}
