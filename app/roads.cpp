/*
 * Exports an unmangled entry point that forwards to runInterfaceRoad and returns its exit code.
 */
#include "roads.h"

#include "interfaceroad.h"

extern "C" __attribute__((visibility("default"))) int lumvexRunRoad(int &argc, char **argv,
                                                                     const QString &logDirectory)
{
    return runInterfaceRoad(argc, argv, logDirectory);
}
