#pragma once

#include <picfile/picfile_export.h>

#include <QSize>
#include <QString>

namespace picfile {

// The upright size in the header of a JPEG, PNG, TIFF, WebP, HEIF (HEIC, AVIF) or JPEG 2000 file,
// read without decoding it (of a TIFF that is a camera file, its frame's); invalid for any other
// file, one left to OpenImageIO and one that cannot be read.
PICFILE_EXPORT QSize commonFormatUprightSize(const QString &path);

// The upright size in a RAW file's header, as LibRaw reads it; invalid when it reads none.
PICFILE_EXPORT QSize rawUprightSize(const QString &path);

} // namespace picfile
