#include "roads.h"

#include "appcontext.h"
#include "appsetup.h"
#include "cliapplication.h"
#include "interfaceroad.h"

extern "C" __attribute__((visibility("default"))) int lumvexRunRoad(int &argc, char **argv,
                                                                     const QString &logDirectory,
                                                                     bool batch)
{
    if (!batch)
        return runInterfaceRoad(argc, argv, logDirectory);
    CLIApplication cliApplication(argc, argv);
    const AppContext context(getModelDir(), logDirectory);
    return cliApplication.run(context);
}
