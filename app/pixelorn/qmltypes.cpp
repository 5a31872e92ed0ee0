/*
 * Registers C++ types with the QML type system and adds the resource root to an engine's import
 * path. Type registration holds for the whole process, while the import path belongs to the one
 * engine passed in. Both must be done before a document that depends on them is loaded.
 */
#include "qmltypes.h"

#include "appcontext.h"
#include "cropgrid.h"
#include "listsettings.h"
#include "scriptvalues.h"
#include "storedpreferences.h"
#include "tabletlistener.h"
#include "vcontrols.h"
#include "vimagesettings.h"

#include <pixkit/osutils.h>

#include <QQmlEngine>
#include <QString>

// The modules with types register themselves when their libraries load: the window's drawing
// items (VImageDisplay) and the libraries' classes (VImageIO, VImageProcessor, VImageUtils,
// VNetwork). Nothing else refers to those libraries, so these references keep them linked.
extern void qml_register_types_VImageDisplay();
extern void qml_register_types_VImageIO();
extern void qml_register_types_VImageProcessor();
extern void qml_register_types_VImageUtils();
extern void qml_register_types_VNetwork();

void registerInterfaceTypes()
{
    // Reading the addresses into a volatile variable keeps the compiler from dropping the
    // references; the functions are not called here.
    for (volatile auto module : {&qml_register_types_VImageDisplay, &qml_register_types_VImageIO,
                                 &qml_register_types_VImageProcessor, &qml_register_types_VImageUtils,
                                 &qml_register_types_VNetwork})
        Q_UNUSED(module)
    acceptScriptValues();
    // QML may name this type but not instantiate it; an attempt reports the message given here.
    qmlRegisterUncreatableType<AppContext>("AppContext", 1, 0, "AppContext",
                                           QStringLiteral("Cannot create AppContext from QML"));
    qmlRegisterType<VControls>("VControls", 1, 0, "VControls");
    qmlRegisterType<TabletListener>("TabletListener", 1, 0, "TabletListener");
    // Registers a bare meta-object, which gives QML its enums without any instance.
    qmlRegisterUncreatableMetaObject(VImageSettings::staticMetaObject, "VImageSettings", 1, 0,
                                     "VImageSettings", QStringLiteral("Cannot create VImageSettings"));
    qmlRegisterType<CropGrid>("CropGrid", 1, 0, "CropGrid");
    qmlRegisterType<ListSettings>("ListSettings", 1, 0, "ListSettings");
    qmlRegisterType<StoredPreferences>("StoredPreferences", 1, 0, "StoredPreferences");
    registerOSUtilsType();
}

void addModuleImportPath(QQmlEngine &engine)
{
    // The engine turns a module's name into a folder below each import path, so "pixelorn" is
    // looked up at ":/pixelorn".
    engine.addImportPath(QStringLiteral(":/"));
}
