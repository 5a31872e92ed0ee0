#include <QDebug>
#include "applog.h"
#include <QString>
#include <QStringList>

#include <varnel/version.h>

#include <cstdio>

#include "appcontext.h"
#include "appsetup.h"
#include "cliapplication.h"
#include "crashhandler.h"
#include "interfaceroad.h"
#include "vlogger.h"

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

    if (batch) {
        int exitCode = 0;
        CLIApplication cliApplication(argc, argv);
        if (help) {
            cliApplication.showHelp();
        } else {
            const AppContext context(getModelDir(), logDirectory);
            exitCode = cliApplication.run(context);
        }
        return exitCode;
    }

    qCInfo(lcApp) << "Starting" << "Varnel Lumvex" << VARNEL_VERSION;
    return runInterfaceRoad(argc, argv, logDirectory);
}
