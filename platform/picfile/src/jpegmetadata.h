#pragma once

#include <QString>

namespace picfile {

// Writes to `output` the JPEG at `target` with the metadata segments (APPn, COM) of the one at
// `source` in place of its own: source is a small file written with the same options whose
// metadata was then filled in. target's coded picture is copied as it is, by the kernel. False
// with a reason when either file is not a JPEG.
bool graftJpegMetadata(const QString &source, const QString &target, const QString &output, QString *error);

} // namespace picfile
