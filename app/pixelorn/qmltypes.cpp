#include "qmltypes.h"

#include "appcontext.h"
#include "cropgrid.h"
#include "listsettings.h"
#include "tabletlistener.h"
#include "vcontrols.h"
#include "vimagesettings.h"

#include <pixkit/osutils.h>

#include <QQmlEngine>
#include <QString>

// The window's drawing items (module VImageDisplay) register themselves when their library loads;
// nothing else refers to that library, so this reference keeps it linked.
extern void qml_register_types_VImageDisplay();

void registerInterfaceTypes()
{
    volatile auto displayItems = &qml_register_types_VImageDisplay;
    Q_UNUSED(displayItems)
    qmlRegisterUncreatableType<AppContext>("AppContext", 1, 0, "AppContext",
                                           QStringLiteral("Cannot create AppContext from QML"));
    qmlRegisterType<VControls>("VControls", 1, 0, "VControls");
    qmlRegisterType<TabletListener>("TabletListener", 1, 0, "TabletListener");
    qmlRegisterUncreatableMetaObject(VImageSettings::staticMetaObject, "VImageSettings", 1, 0,
                                     "VImageSettings", QStringLiteral("Cannot create VImageSettings"));
    qmlRegisterType<CropGrid>("CropGrid", 1, 0, "CropGrid");
    qmlRegisterType<ListSettings>("ListSettings", 1, 0, "ListSettings");
    registerOSUtilsType();
}

void addModuleImportPath(QQmlEngine &engine)
{
    engine.addImportPath(QStringLiteral(":/"));
}
