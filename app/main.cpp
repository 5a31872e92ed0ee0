#include "applog.h"
#include "clioptions.h"
#include "crashhandler.h"
#include "roads.h"
#include "vlogger.h"

#include <QByteArray>
#include <QDebug>
#include <QString>
#include <QStringList>

#include <varnel/version.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

QStringList getArgList(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromUtf8(argv[i]));
    return arguments;
}

bool hasOption(const QStringList &arguments, std::initializer_list<const char *> options)
{
    for (const QString &argument : arguments) {
        for (const char *option : options) {
            if (argument.compare(QLatin1String(option), Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

// Whether the window has somewhere to go: a platform that needs no display server (offscreen and
// the like, named by QT_QPA_PLATFORM or -platform) or the address of an X or Wayland server.
bool hasDisplay(int argc, char **argv)
{
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            platform = argv[i + 1];
    }
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Loads the roads library (found beside the program's other libraries) and runs the road.
int runRoad(int &argc, char **argv, const QString &logDirectory, bool batch)
{
    void *library = ::dlopen(kRoadsLibrary, RTLD_NOW);
    const auto run =
        library ? reinterpret_cast<decltype(&lumvexRunRoad)>(::dlsym(library, "lumvexRunRoad")) : nullptr;
    if (!run) {
        qCCritical(lcApp) << "Unable to load the application:" << ::dlerror();
        return EXIT_FAILURE;
    }
    return run(argc, argv, logDirectory, batch);
}

} // namespace

int main(int argc, char **argv)
{
    const QStringList arguments = getArgList(argc, argv);
    const bool help = hasOption(arguments, {"--help", "-h"});
    const bool cli = hasOption(arguments, {"--cli"});
    const bool log = hasOption(arguments, {"--log"});
    const bool batch = help || cli;
    const bool quiet = batch && !log;
    // Qt would abort without one: a single line instead of a crash report.
    if (!batch && !hasDisplay(argc, argv)) {
        std::fputs("cannot open a display; for the batch tool use --cli\n", stderr);
        return 1;
    }

    const QString logDirectory = initializeLogging(quiet);
    startCrashpadHandler(logDirectory, QString::fromUtf8(argc > 0 ? argv[0] : ""));

    // The usage text needs neither the batch runner nor its engine.
    if (help) {
        CLIOptions::showHelp();
        return 0;
    }
    if (!batch)
        qCInfo(lcApp) << "Starting" << "Varnel Lumvex" << VARNEL_VERSION;
    return runRoad(argc, argv, logDirectory, batch);
}
