#pragma once

#include "imagecodec.h"

#include <QString>

#include <optional>

namespace picfile {

// One raster photo decoded before a read asks for it, so that the window's first read finds the
// pixels made while its scene was being built. One at a time: a new read-ahead replaces the last.

// Starts decoding the file on a pool thread; other files than raster photos are left alone.
void startReadAhead(const QString &path);
// The file being read ahead, or read and waiting to be taken; empty when none is.
QString readAheadPath();
// The read-ahead's decode of the file, waited for, when the file is unchanged since it started;
// nullopt otherwise. Taken once: any call lets go of the read-ahead, of whatever file.
std::optional<DecodedImage> takeReadAhead(const QString &path);

} // namespace picfile
