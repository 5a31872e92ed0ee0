#include "qmltypes.h"

#include "appcontext.h"
#include "cropgrid.h"
#include "tabletlistener.h"
#include "vcontrols.h"
#include "vimagesettings.h"

#include <QQmlEngine>
#include <QString>

void registerInterfaceTypes()
{
    qmlRegisterUncreatableType<AppContext>("AppContext", 1, 0, "AppContext",
                                           QStringLiteral("Cannot create AppContext from QML"));
    qmlRegisterType<VControls>("VControls", 1, 0, "VControls");
    qmlRegisterType<TabletListener>("TabletListener", 1, 0, "TabletListener");
    qmlRegisterUncreatableMetaObject(VImageSettings::staticMetaObject, "VImageSettings", 1, 0,
                                     "VImageSettings", QStringLiteral("Cannot create VImageSettings"));
    qmlRegisterType<CropGrid>("CropGrid", 1, 0, "CropGrid");
}

void addModuleImportPath(QQmlEngine &engine)
{
    engine.addImportPath(QStringLiteral(":/"));
}
