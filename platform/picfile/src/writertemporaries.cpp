#include "writertemporaries.h"
#include "picfilelog.h"

#include <timekeeper/processstart.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace picfile {

namespace {

const QLatin1String kMark(".vlxtmp-");

} // namespace

QString writerTemporaryTemplate(const QString &folder, const QString &baseName, const QString &suffix)
{
    const pid_t pid = ::getpid();
    return QStringLiteral("%1/.%2%3%4-%5-XXXXXX.%6")
        .arg(folder, baseName, kMark)
        .arg(pid)
        .arg(timekeeper::processStartTicks(pid))
        .arg(suffix);
}

void removeAbandonedTemporaries(const QString &folder)
{
    static const QRegularExpression ours(QStringLiteral(R"(^\..*\.vlxtmp-(\d+)-(\d+)-[A-Za-z0-9]{6}\.[^.]+$)"));
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QStringList names = QDir(folder).entryList({QStringLiteral(".*") + kMark + QStringLiteral("*")},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = ours.match(name);
        if (!match.hasMatch())
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)
            || info.st_uid != ::geteuid()
            || QDateTime::fromSecsSinceEpoch(info.st_mtime, Qt::UTC) > oldest)
            continue;
        bool ok = false;
        const pid_t pid = pid_t(match.captured(1).toLong(&ok));
        const quint64 start = match.captured(2).toULongLong();
        // A writer that could not read its start time is recognised by its id alone.
        const bool writerRuns = start != 0 ? timekeeper::processStartTicks(pid) == start
                                           : ::kill(pid, 0) == 0 || errno == EPERM;
        if (!ok || writerRuns)
            continue;
        if (QFile::remove(path))
            qCInfo(lcPicfile) << "Removed" << path << "left by an ended save";
    }
}

} // namespace picfile
