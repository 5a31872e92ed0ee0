#pragma once

#include <QStringList>

namespace imageformats {

// Every extension the application opens, lower case, without a dot.
QStringList supportedFileFormats();

} // namespace imageformats
