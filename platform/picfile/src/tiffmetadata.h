#pragma once

#include <QString>

namespace picfile {

// Gives the TIFF (or DNG) at `target` the metadata of the one at `source`: a small file written
// with the same options whose metadata was then filled in. The tags of source's first directory,
// except those that describe target's pixels, and the directories they point to (EXIF, GPS, ...)
// are appended to target, whose header then names the merged directory; target's pixels are not
// moved. False with a reason when either file is not a classic TIFF or their byte orders differ.
bool graftTiffMetadata(const QString &source, const QString &target, QString *error);

} // namespace picfile
