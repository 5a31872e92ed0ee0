/*
 * Runs one raster decode ahead on a pool thread and hands its pixels to the first taker, through a
 * single slot guarded by a mutex. The slot keeps the size and time the file had when the decode
 * began, and these decide whether the pixels still count.
 */
#include "readahead.h"
#include "picfilelog.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFuture>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>

namespace picfile {

namespace {

struct ReadAhead
{
    QString path;
    qint64 size = -1;
    QDateTime modified;
    QFuture<DecodedImage> decode;
};

QMutex mutex;
ReadAhead current;

bool sameFile(const ReadAhead &ahead, const QString &path)
{
    const QFileInfo info(path);
    return !ahead.path.isEmpty() && ahead.path == path && info.size() == ahead.size && info.lastModified() == ahead.modified;
}

} // namespace

void startReadAhead(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !isRasterSuffix(info.suffix()))
        return;
    const QMutexLocker lock(&mutex);
    current = {path, info.size(), info.lastModified(), QtConcurrent::run(&decodeRaster, path)};
    qCInfo(lcPicfile) << "Reading ahead" << path;
}

QString readAheadPath()
{
    const QMutexLocker lock(&mutex);
    return current.path;
}

std::optional<DecodedImage> takeReadAhead(const QString &path)
{
    ReadAhead taken;
    {
        const QMutexLocker lock(&mutex);
        if (current.path.isEmpty())
            return std::nullopt;
        // Swapped out under the lock, so that waiting for the decode below blocks no other caller
        // and a second take finds the slot empty.
        std::swap(taken, current);
    }
    if (!sameFile(taken, path))
        return std::nullopt;
    return taken.decode.result();
}

} // namespace picfile
