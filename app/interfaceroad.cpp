#include "interfaceroad.h"
#include "applog.h"

#include "appcontext.h"
#include "appsetup.h"
#include "appstyle.h"
#include "gldriverwarmup.h"
#include "quickshadercompiles.h"
#include "qmltypes.h"
#include "terminationsignals.h"
#include "vformat.h"

#include <integrations/cliplugindata.h>
#include <integrations/vintegrations.h>
#include <intercom/handovermessage.h>
#include <intercom/vintercom.h>
#include <picfile/vimagereader.h>
#include <pixkit/macutils.h>

#include <QApplication>
#include <QDebug>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTranslator>
#include <QUrl>

#include <memory>

#include <varnel/version.h>

namespace {

// Hands this launch to a running instance with the same key, or registers ours as the server.
void handOver(VIntegrations &integrations, VIntercom &intercom)
{
    PluginData *plugin = integrations.plugin;
    if (!plugin || !plugin->canMergeInstance())
        return;
    const QString key = plugin->getMergableInstanceKey();
    if (intercom.isServer())
        emit intercom.setExternalEditor(key);
    else
        emit intercom.send(handOverMessage(key, plugin->getDataForMerging()), 5000);
}

void installTranslations(QApplication &application, QTranslator &translator)
{
    qCInfo(lcApp) << "Setting up translations";
    for (const QString &language : QLocale::system().uiLanguages()) {
        const QString baseName = QStringLiteral("mainapp_") + QLocale(language).name();
        if (translator.load(QStringLiteral(":/i18n/") + baseName)) {
            application.installTranslator(&translator);
            break;
        }
    }
    qCInfo(lcApp) << "Finished setting up translations";
}

} // namespace

int runInterfaceRoad(int &argc, char **argv, const QString &logDirectory)
{
    QuickShaderCompiles quickShaderCompiles;
    auto *application = new QApplication(argc, argv);
    auto *integrations = new VIntegrations(QCoreApplication::arguments());
    auto *intercom = new VIntercom(application);
    QObject::connect(intercom, &VIntercom::mergeInstance, integrations, &VIntegrations::mergeInstance);

    handOver(*integrations, *intercom);
    if (!intercom->isServer() && !intercom->waitForContinue()) {
        // The running instance took this launch over.
        integrations->cleanup();
        delete intercom;
        delete integrations;
        delete application;
        return 0;
    }
    // The first photo is decoded while the window is built.
    if (const auto *launch = qobject_cast<CLIPluginData *>(integrations->plugin)) {
        if (const QString first = launch->firstPendingFile(); !first.isEmpty())
            VImageReader::readAhead(first);
    }
    auto glDriverWarmUp = std::make_unique<GlDriverWarmUp>();
    integrations->setup(application, intercom);

    qCInfo(lcApp) << "Using Graphics API Index" << static_cast<int>(QQuickWindow::graphicsApi());
    QCoreApplication::setOrganizationName(QStringLiteral("Varnel Labs LLC"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("varnellabs.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Varnel Lumvex"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VARNEL_VERSION));

    auto *translator = new QTranslator();
    installTranslations(*application, *translator);
    setAppFont();
    setAppStyle();

    qCInfo(lcApp) << "Initializing QML engine";
    registerInterfaceTypes();
    auto *context = new AppContext(getModelDir(), logDirectory);
    auto *format = new VFormat();
    auto *engine = new QQmlApplicationEngine();
    addModuleImportPath(*engine);
    QQmlContext *root = engine->rootContext();
    root->setContextProperty(QStringLiteral("appContext"), context);
    root->setContextProperty(QStringLiteral("vIntegrations"), integrations);
    root->setContextProperty(QStringLiteral("vIntercom"), intercom);
    root->setContextProperty(QStringLiteral("VFormat"), format);
    // Lives until the process ends.
    root->setContextProperty(QStringLiteral("macUtils"), new MacUtils());

    auto *url = new QUrl(QStringLiteral("qrc:/pixelorn/main.qml"));
    QObject::connect(
        engine, &QQmlApplicationEngine::objectCreated, application,
        [rootUrl = *url](QObject *object, const QUrl &objectUrl) {
            if (!object && objectUrl == rootUrl)
                QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);
    qCInfo(lcApp) << "QML engine initialized";
    // A termination signal (the session ending, a service manager) ends the run; one that arrives
    // while the window loads is handled once the event loop runs. exit() rather than quit(): from
    // Qt 6.5 a quit first asks the window to close, which open images turn into a prompt.
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, application, [](int number) {
        qCInfo(lcApp) << "Quitting on signal" << number;
        QCoreApplication::exit(0);
    });

    engine->load(*url);
    qCInfo(lcApp) << "QML engine loaded";
    glDriverWarmUp.reset();
    quickShaderCompiles.driverStarted();

    const int exitCode = application->exec();

    integrations->cleanup();
    qCInfo(lcApp) << "Exiting app:" << exitCode;
    delete intercom;
    delete url;
    delete engine;
    delete format;
    delete context;
    delete translator;
    delete integrations;
    delete application;
    // The objects above log while they stop: into the log, not onto the terminal.
    qInstallMessageHandler(nullptr);
    return exitCode;
}
