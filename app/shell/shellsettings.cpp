/*
 * Reads single values straight from the settings file that QSettings writes, and restricts access
 * to that file. value opens and scans the file anew on each call, so it sees the current contents
 * and shares no state with other calls. A missing file and a missing key both give an empty
 * string.
 */
#include "shellsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shellsettings {

namespace {

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The store's text form of a value: quotes around text with separators or edge spaces, backslash
// escapes ("\x" with hexadecimal digits for control characters), and a doubled "@" in front of text
// that begins with one.
QString unescaped(QStringView stored)
{
    QString text;
    bool quoted = false;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar c = stored[i];
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        // A backslash at the very end has nothing to escape and is kept as text. An escaped quote
        // is handled by the default case below, so it does not toggle quoted.
        if (c != u'\\' || i + 1 == stored.size()) {
            text += c;
            continue;
        }
        const char16_t escaped = stored[++i].unicode();
        switch (escaped) {
        case u'a': text += u'\a'; break;
        case u'b': text += u'\b'; break;
        case u'f': text += u'\f'; break;
        case u'n': text += u'\n'; break;
        case u'r': text += u'\r'; break;
        case u't': text += u'\t'; break;
        case u'v': text += u'\v'; break;
        case u'x': {
            // Takes all the hexadecimal digits that follow, so "\x41" gives "A". i is left on the
            // last digit because the loop adds one more.
            qsizetype end = i + 1;
            while (end < stored.size() && isHexDigit(stored[end].unicode()))
                ++end;
            text += QChar(char16_t(stored.mid(i + 1, end - i - 1).toUInt(nullptr, 16)));
            i = end - 1;
            break;
        }
        default: text += QChar(escaped);
        }
    }
    return text.startsWith(QLatin1String("@@")) ? text.mid(1) : text;
}

// Where QSettings keeps the store for the organisation and application names the program sets.
QString storePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Varnel Labs LLC/Varnel Lumvex.conf");
}

} // namespace

QString value(const char *key)
{
    QFile store(storePath());
    if (!store.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString wanted = QLatin1String(key);
    QString text;
    // Keys ahead of the first section header count as general. The scan goes on after a match, so
    // the last of several equal keys wins.
    bool general = true;
    while (!store.atEnd()) {
        const QString line = QString::fromUtf8(store.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            general = line == QLatin1String("[General]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (general && equals > 0 && QStringView(line).left(equals).trimmed() == wanted)
            text = unescaped(QStringView(line).mid(equals + 1).trimmed());
    }
    return text;
}

void keepPrivate()
{
    const QString path = storePath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return;
    // The folder is closed to other users before the file is opened or created in it.
    const QByteArray file = QFile::encodeName(path);
    ::chmod(QFile::encodeName(folder).constData(), S_IRWXU);
    // O_CREAT makes a missing store with owner-only access from the start. O_NOFOLLOW refuses a
    // symbolic link as the last part of the path, and O_NONBLOCK keeps a FIFO of that name from
    // blocking the open. fstat and fchmod then act on the opened file itself, even if the name is
    // replaced meanwhile.
    const int fd = ::open(file.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
}

} // namespace shellsettings
