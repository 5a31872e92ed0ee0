#pragma once

#include <QString>

// Application font and palette, and the models folder.
void setAppFont();
void setAppStyle();
QString getModelDir();
QString getModelDirRegistry();
