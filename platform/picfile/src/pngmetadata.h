#pragma once

#include <QString>

namespace picfile {

// Writes to `output` the PNG at `target` with the metadata of the one at `source`: a small file
// written with the same options whose metadata was then filled in. The output has target's IHDR
// and image data (IDAT, copied by the kernel) and every other chunk of source, in source's order
// around its image data. False with a reason when either file is not a PNG.
bool graftPngMetadata(const QString &source, const QString &target, const QString &output, QString *error);

} // namespace picfile
