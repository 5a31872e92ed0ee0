#include "argumentfile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace exiftoolif {

std::optional<QByteArray> argumentLine(const QString &argument)
{
    const QByteArray utf8 = argument.toUtf8();
    // exiftool removes white space before, and one space after, the "=" of "-TAG = value" in
    // plain lines.
    static const QRegularExpression assignment(
        QStringLiteral("^-[-:\\w]+#?(\\s+[-+<]?=|[-+<]?= )"));
    const bool plain = !utf8.isEmpty() && utf8[0] != '#' && !QChar::isSpace(uchar(utf8[0]))
                       && !utf8.contains('\n') && !utf8.contains('\r')
                       && !assignment.match(argument).hasMatch();
    if (plain)
        return utf8 + '\n';
    if (utf8.contains('$') || utf8.contains('@'))
        return std::nullopt;
    QByteArray line = "#[CSTR]";
    line.reserve(line.size() + utf8.size() + 8);
    for (const char c : utf8) {
        switch (c) {
        case '\\': line += "\\\\"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        case '\t': line += "\\t"; break;
        case '\f': line += "\\f"; break;
        case '"': line += "\\\""; break;
        default: line += c; break;
        }
    }
    return line + '\n';
}

QString fileArgument(const QString &path)
{
    // exiftool would take every file of a folder.
    if (path.isEmpty() || QFileInfo(path).isDir())
        return {};
    // Not cleaned: "a/../b" must stay what the file system makes of it (a may be a link).
    return QFileInfo(path).absoluteFilePath();
}

bool isPlainName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                        || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                        || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                        || QStringLiteral("_-:#*?").contains(c);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace exiftoolif
