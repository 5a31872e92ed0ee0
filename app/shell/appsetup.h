#pragma once

#include <QString>

// The models folder.
QString getModelDir();
QString getModelDirRegistry();
