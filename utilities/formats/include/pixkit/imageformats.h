#pragma once

#include <QStringList>

// The file name extensions (lower case) of the image formats the application opens.
namespace imageformats {

QStringList supported();
QStringList nonRaw();
QStringList raw();

} // namespace imageformats
