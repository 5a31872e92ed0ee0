#include "filerange.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace picfile {

bool openToJoin(QFile &source, QFile &target, QFile &output, QString *error)
{
    if (source.open(QIODevice::ReadOnly) && target.open(QIODevice::ReadOnly)
        && output.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return true;
    *error = QStringLiteral("Cannot open the files to join");
    return false;
}

bool appendFileRange(QFile &from, qint64 at, qint64 length, QFile &to, QString *error)
{
    if (!to.flush()) {
        *error = to.errorString();
        return false;
    }
    loff_t source = at;
    loff_t target = to.size();
    qint64 remaining = length;
    while (remaining > 0) {
        const ssize_t copied = ::copy_file_range(from.handle(), &source, to.handle(), &target, size_t(remaining), 0);
        if (copied > 0) {
            remaining -= copied;
            continue;
        }
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied == 0 || errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
            break; // a file system without it (or a source cut short): copied below through memory
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (remaining > 0 && (!from.seek(source) || !to.seek(target))) {
        *error = QStringLiteral("Cannot reach the data to copy");
        return false;
    }
    while (remaining > 0) {
        const QByteArray block = from.read(qMin<qint64>(remaining, 1 << 20));
        if (block.isEmpty() || to.write(block) != block.size()) {
            *error = block.isEmpty() ? QStringLiteral("The file ends early") : to.errorString();
            return false;
        }
        remaining -= block.size();
    }
    return to.seek(to.size());
}

} // namespace picfile
