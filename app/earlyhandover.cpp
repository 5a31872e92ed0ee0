#include "roads.h"

#include "handovermessage.h"

#include <integrations/launchrequest.h>
#include <intercom/earlyhandover.h>
#include <intercom/vmergedata.h>

#include <QStringList>

extern "C" __attribute__((visibility("default"))) bool lumvexHandOver(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        // Options (the host plug-in's, an editor's, Qt's own) take the full start.
        if (i > 0 && argv[i][0] == '-')
            return false;
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    const LaunchRequest launch(arguments);
    // An external editor's launch, or one that names an editor, takes the full start.
    if (!launch.externalEditor.isEmpty() || !launch.forcedEditor.isEmpty())
        return false;
    return intercom::handOverEarly(handOverMessage(launch.externalEditor, VMergeData::join(launch.handedOver())));
}
