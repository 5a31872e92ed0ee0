#include "roads.h"

#include <integrations/launchrequest.h>
#include <intercom/earlyhandover.h>
#include <intercom/handovermessage.h>
#include <intercom/vmergedata.h>

#include <QStringList>

extern "C" __attribute__((visibility("default"))) bool lumvexHandOver(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        // Options (an editor's, Qt's own) take the full start.
        if (i > 0 && argv[i][0] == '-')
            return false;
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    // The host plug-in's launch never merges.
    if (LaunchRequest::isHostPluginLaunch(arguments))
        return false;
    // The same key and data as the full start would hand over.
    const LaunchRequest launch(arguments);
    return intercom::handOverEarly(
        handOverMessage(launch.externalEditor, VMergeData::join(launch.handedOver()), HandOver::Ask));
}

extern "C" __attribute__((visibility("default"))) bool lumvexWindowMayBeRunning()
{
    return intercom::serverSocketPresent();
}
