/*
 * Holds the fixed lists of file name extensions, written in lower case and without a dot. The full
 * list is put together from the other two on each call, so an extension added to either of them
 * appears there without further change.
 */
#include <pixkit/imageformats.h>

namespace imageformats {

QStringList supported()
{
    // Joining keeps duplicates. No extension is in both lists now, and a new one should go into
    // just one of them to keep it so.
    return nonRaw() + raw();
}

QStringList nonRaw()
{
    // Alternative spellings such as "jpg", "jpeg" and "jpe" are entries of their own, since
    // nothing here maps one to another.
    return {QStringLiteral("bmp"), QStringLiteral("heic"), QStringLiteral("heif"),
            QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jp2"),
            QStringLiteral("j2k"), QStringLiteral("jif"),  QStringLiteral("jfi"),
            QStringLiteral("jfif"), QStringLiteral("jpe"), QStringLiteral("tif"),
            QStringLiteral("tiff"), QStringLiteral("png"), QStringLiteral("exr"),
            QStringLiteral("tga"), QStringLiteral("webp"), QStringLiteral("ppm"),
            QStringLiteral("pgm"), QStringLiteral("pbm"),  QStringLiteral("pnm")};
}

QStringList raw()
{
    // "tif" and "tiff" are only in the other list, so a RAW file with such a name counts as
    // non-RAW by these lists, while "hdr" counts as RAW.
    return {QStringLiteral("3fr"), QStringLiteral("ari"), QStringLiteral("arw"),
            QStringLiteral("sr2"), QStringLiteral("srf"), QStringLiteral("bay"),
            QStringLiteral("bmq"), QStringLiteral("cap"), QStringLiteral("iiq"),
            QStringLiteral("cine"), QStringLiteral("crw"), QStringLiteral("cr2"),
            QStringLiteral("cr3"), QStringLiteral("cs1"), QStringLiteral("dc2"),
            QStringLiteral("dcr"), QStringLiteral("drf"), QStringLiteral("dsc"),
            QStringLiteral("kc2"), QStringLiteral("k25"), QStringLiteral("kdc"),
            QStringLiteral("dng"), QStringLiteral("erf"), QStringLiteral("fff"),
            QStringLiteral("hdr"), QStringLiteral("mos"), QStringLiteral("ia"),
            QStringLiteral("mef"), QStringLiteral("mdc"), QStringLiteral("mrw"),
            QStringLiteral("nef"), QStringLiteral("nrw"), QStringLiteral("orf"),
            QStringLiteral("pef"), QStringLiteral("ptx"), QStringLiteral("pxn"),
            QStringLiteral("qtk"), QStringLiteral("raf"), QStringLiteral("raw"),
            QStringLiteral("rdc"), QStringLiteral("rw2"), QStringLiteral("rwl"),
            QStringLiteral("rwz"), QStringLiteral("srw"), QStringLiteral("sti"),
            QStringLiteral("x3f")};
}

} // namespace imageformats
