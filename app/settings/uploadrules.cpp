#include "uploadrules.h"

#include <pixkit/vimageutils.h>

#include <QSet>
#include <QStringList>

namespace settings {
namespace {

constexpr qint64 kMaxUploadBytes = 73400319; // below 70 MiB

// Everything after the first dot of the file name, lower case.
QString completeSuffix(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

const QSet<QString> &rawFormats()
{
    static const QSet<QString> formats = [] {
        const QStringList list = VImageUtils::rawFileFormats();
        return QSet<QString>(list.cbegin(), list.cend());
    }();
    return formats;
}

} // namespace

bool isUploadableFile(const QString &path, qint64 bytes)
{
    // Sizes stay 64-bit: a 4 GiB + 1000 B file must not pass as 1000 B.
    return bytes >= 1 && bytes <= kMaxUploadBytes && rawFormats().contains(completeSuffix(path));
}

} // namespace settings
