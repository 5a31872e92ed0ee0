#pragma once

class QQmlEngine;

// The C++ types the interface's documents import, each in a module named like the type, version
// 1.0: AppContext and VImageSettings (not creatable), VControls, TabletListener, CropGrid,
// ListSettings and StoredPreferences; and OSUtils. The module "pixelorn" registers its own items
// when the program starts.
void registerInterfaceTypes();

// Lets the engine find the module "pixelorn" in the resources (":/pixelorn/qmldir").
void addModuleImportPath(QQmlEngine &engine);
