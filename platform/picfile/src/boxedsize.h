#pragma once

// Picture sizes read from the header boxes of HEIF (HEIC, AVIF) and JPEG 2000 files, so that
// knowing a size never decodes the picture. Each answers an invalid size for a file whose header
// it cannot read, which is then left to the format's decoder.

#include <QSize>
#include <QString>

namespace picfile {

// The size of a HEIF file's primary picture as its decoder gives it: turned by the container's
// rotation. Invalid as well for a picture the container crops.
QSize heifSize(const QString &path);

// The size of a JPEG 2000 file: a JP2 file or a bare codestream.
QSize jpeg2000Size(const QString &path);

} // namespace picfile
