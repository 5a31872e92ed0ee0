/*
 * Resolves a program name to a path, searching only the absolute folders when PATH is set.
 */
#include <childprocess/programsearch.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>

namespace childprocess {

QString findProgram(const QString &name)
{
    if (name.contains(QLatin1Char('/')))
        return name;
    const QByteArray path = qgetenv("PATH");
    if (path.isNull())
        return QStandardPaths::findExecutable(name); // the system's default search path
    QStringList folders;
    for (const QString &folder : QFile::decodeName(path).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder))
            folders << folder;
    }
    // With an empty list findExecutable would search the system's own paths, relative entries
    // included, so that case is answered here.
    return folders.isEmpty() ? QString() : QStandardPaths::findExecutable(name, folders);
}

} // namespace childprocess
