/*
 * Turns the Exec line of a desktop entry into a program and its fixed arguments.
 * desktopEntryCommand finds the line and hands its value to parseExecValue, which undoes the
 * string escapes, then splits at unquoted blanks and removes field codes token by token. A value
 * that cannot be used gives an empty optional, not a partial command.
 */
#include "desktopentry.h"

#include <QFile>
#include <QTextStream>

namespace {

// Escapes of desktop-entry string values: \s \n \t \r \\.
QString unescapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash that ends the value has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        // An unknown escape keeps its backslash, because the quoting pass still needs it: \" must
        // arrive there unchanged.
        default: out += QLatin1Char('\\'); out += next; break;
        }
    }
    return out;
}

// Field codes: "%%" stands for "%", every other code is dropped.
QString expandFieldCodes(const QString &token)
{
    QString out;
    for (qsizetype i = 0; i < token.size(); ++i) {
        if (token.at(i) != QLatin1Char('%')) {
            out += token.at(i);
            continue;
        }
        if (i + 1 < token.size() && token.at(i + 1) == QLatin1Char('%'))
            out += QLatin1Char('%');
        // Skips the character after the percent sign: "a%%b" gives "a%b", "--x=%f" gives "--x=",
        // and a lone "%" at the end disappears.
        ++i;
    }
    return out;
}

} // namespace

std::optional<QStringList> parseExecValue(const QString &value)
{
    // Escapes come off in two layers: four backslashes in the file are two here and one once read
    // inside quotes.
    const QString text = unescapeValue(value);
    QStringList command;
    QString token;
    bool inToken = false;
    bool quoted = false;
    bool tokenWasQuoted = false;
    // Quoted text is taken literally but for "%%"; an unquoted token that was only a field code vanishes.
    const auto finishToken = [&] {
        const QString expanded = tokenWasQuoted ? token : expandFieldCodes(token);
        // Quotes with nothing between them still make an empty argument, while a run of blanks
        // makes none because inToken is false.
        if (inToken && (tokenWasQuoted || !expanded.isEmpty()))
            command << expanded;
        token.clear();
        inToken = tokenWasQuoted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"'))
                quoted = false;
            else
                token += c == QLatin1Char('\\') && i + 1 < text.size() ? text.at(++i) : c;
            // Here c is the character this pass began with, so "50%%" in quotes becomes "50%", but
            // a percent sign taken through a backslash is not paired with the next.
            if (c == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('%'))
                ++i;
        } else if (c == QLatin1Char('"')) {
            // Quotes may open in the middle of a token: a"b c"d is the single argument "ab cd".
            quoted = inToken = tokenWasQuoted = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            finishToken();
        } else {
            token += c;
            inToken = true;
        }
    }
    if (quoted)
        return std::nullopt;
    finishToken();
    // A value of nothing but field codes leaves no command, and one that starts with "" names an
    // empty program.
    if (command.isEmpty() || command.first().isEmpty())
        return std::nullopt;
    // A program named by a relative path would be looked for from whatever folder the launcher is in.
    if (command.first().contains(QLatin1Char('/')) && !command.first().startsWith(QLatin1Char('/')))
        return std::nullopt;
    return command;
}

std::optional<QStringList> desktopEntryCommand(const QString &entryPath)
{
    QFile file(entryPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QTextStream stream(&file);
    bool inEntryGroup = false;
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header switches this off again, so the Exec lines of desktop actions
            // are not taken.
            inEntryGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntryGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The whole key must match, which passes over TryExec and commented lines.
        if (equals < 0 || line.left(equals).trimmed() != QLatin1String("Exec"))
            continue;
        // The first Exec line decides, even when its value cannot be parsed.
        return parseExecValue(line.mid(equals + 1).trimmed());
    }
    return std::nullopt;
}
