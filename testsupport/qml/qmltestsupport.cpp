/*
 * Prepares a process for Qt Quick Test and fills each engine's root context. runQmlTests() sets
 * the environment, then creates the application, then names it, because each step reads what the
 * one before has set. One QmlTestSupport serves the whole run and catches opened URLs, while the
 * fakes are made anew for each engine.
 */
#include "qmltestsupport.h"

#include "appstyle.h"
#include "fakeappcontext.h"
#include "fakeintegrations.h"
#include "fakeintercom.h"
#include "fakemacutils.h"
#include "privatepaths.h"
#include "qmltypes.h"
#include "vformat.h"

#include <QApplication>
#include <QDesktopServices>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>

namespace {

// The constructor and destructor both walk this list, so a scheme added here is also released
// again.
const char *const kUrlSchemes[] = {"http", "https", "file", "mailto", "varnel"};

} // namespace

QmlTestSupport::QmlTestSupport(const QString &settingsFolder) : m_settingsFolder(settingsFolder)
{
    // Qt calls the handler by its name, so "openUrl" must stay an invokable slot taking a QUrl.
    for (const char *scheme : kUrlSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "openUrl");
}

QmlTestSupport::~QmlTestSupport()
{
    for (const char *scheme : kUrlSchemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void QmlTestSupport::clearOpenedUrls()
{
    m_openedUrls.clear();
    emit openedUrlsChanged();
}

void QmlTestSupport::clearSettings()
{
    // The default constructor finds the store by the organization and application names, so
    // runQmlTests() must have set them.
    QSettings store;
    store.clear();
    store.sync();
}

void QmlTestSupport::openUrl(const QUrl &url)
{
    m_openedUrls.append(url.toString());
    emit openedUrlsChanged();
}

void QmlTestSetup::qmlEngineAvailable(QQmlEngine *engine)
{
    addModuleImportPath(*engine);
    // The support object outlives the engine; without this, URLs from the previous test file would
    // still be listed.
    m_support.clearOpenedUrls();
    QQmlContext *root = engine->rootContext();
    // The engine is the parent of this and the other new objects, so they are deleted with it and
    // no state carries over to the next engine.
    auto *appContext = new FakeAppContext(engine);
    appContext->logDirectory = m_support.settingsFolder();
    root->setContextProperty(QStringLiteral("appContext"), appContext);
    root->setContextProperty(QStringLiteral("vIntegrations"), new FakeIntegrations(engine));
    root->setContextProperty(QStringLiteral("vIntercom"), new FakeIntercom(engine));
    root->setContextProperty(QStringLiteral("macUtils"), new FakeMacUtils(engine));
    root->setContextProperty(QStringLiteral("VFormat"), new VFormat(engine));
    root->setContextProperty(QStringLiteral("testSupport"), &m_support);
}

int runQmlTests(int argc, char **argv, const char *suiteName)
{
    // A platform named by the caller leaves the renderer alone too. With no platform named, a
    // QT_QUICK_BACKEND that is already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
            qputenv("QT_QUICK_BACKEND", "software");
    }
    // Declared before the application, so the folder is removed only after the application is
    // gone.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    usePrivateStandardPaths(home);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Varnel Labs LLC"));
    QCoreApplication::setApplicationName(QStringLiteral("Varnel Lumvex"));
    setAppStyle();
    registerInterfaceTypes();

    QmlTestSupport support(qEnvironmentVariable("XDG_CONFIG_HOME"));
    QmlTestSetup setup(support);
    // The setup object refers to `support`, and both must live until this call returns.
    return quick_test_main_with_setup(argc, argv, suiteName, nullptr, &setup);
}
