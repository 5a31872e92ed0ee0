/*
 * Runs the batch tool behind the C entry point that main finds by name; what the run returns
 * becomes the exit code.
 */
#include "roads.h"

#include "appcontext.h"
#include "appsetup.h"
#include "cliapplication.h"

extern "C" __attribute__((visibility("default"))) int lumvexRunRoad(int &argc, char **argv,
                                                                     const QString &logDirectory)
{
    CLIApplication cliApplication(argc, argv);
    const AppContext context(getModelDir(), logDirectory);
    return cliApplication.run(context);
}
