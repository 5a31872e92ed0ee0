/*
 * Holds the fixed list of file extensions the application accepts, raster formats first and RAW
 * formats after them; a file's suffix must be put in lower case before it is compared with the
 * entries.
 */
#include "imageformats.h"

namespace imageformats {

QStringList supportedFileFormats()
{
    return {
        // raster
        "bmp", "heic", "heif", "jpg", "jpeg", "jp2", "j2k", "jif", "jfi", "jfif", "jpe", "tif",
        "tiff", "png", "exr", "tga", "webp", "ppm", "pgm", "pbm", "pnm",
        // RAW
        "3fr", "ari", "arw", "sr2", "srf", "bay", "bmq", "cap", "iiq", "cine", "crw", "cr2", "cr3",
        "cs1", "dc2", "dcr", "drf", "dsc", "kc2", "k25", "kdc", "dng", "erf", "fff", "hdr", "mos",
        "ia", "mef", "mdc", "mrw", "nef", "nrw", "orf", "pef", "ptx", "pxn", "qtk", "raf", "raw",
        "rdc", "rw2", "rwl", "rwz", "srw", "sti", "x3f",
    };
}

} // namespace imageformats
