/*
 * Packs a list of strings into one line of text and back, escaping ':' inside items so that "::"
 * only ever separates them.
 */
#include <intercom/vmergedata.h>

namespace VMergeData {

namespace {

QString encodeItem(const QString &item)
{
    QString encoded;
    encoded.reserve(item.size());
    for (const QChar c : item) {
        // The escape sign is escaped too: "%3A" in an item travels as "%253A" and comes back as
        // "%3A", not as ':'.
        if (c == QLatin1Char('%'))
            encoded += QLatin1String("%25");
        else if (c == QLatin1Char(':'))
            encoded += QLatin1String("%3A");
        else if (c == QLatin1Char('\n'))
            encoded += QLatin1String("%0A");
        else if (c == QLatin1Char('\r'))
            encoded += QLatin1String("%0D");
        else
            encoded += c;
    }
    return encoded;
}

QString decodeItem(const QString &item)
{
    QString decoded;
    decoded.reserve(item.size());
    for (qsizetype i = 0; i < item.size(); ++i) {
        // A '%' without two characters after it, as in "5%", or without hex digits, as in "%zz",
        // stays as it is.
        if (item[i] == QLatin1Char('%') && i + 2 < item.size()) {
            const QStringView code = QStringView(item).mid(i + 1, 2);
            bool ok = false;
            const ushort value = code.size() == 2 ? code.toUShort(&ok, 16) : 0;
            if (ok) {
                decoded += QChar(value);
                i += 2;
                continue;
            }
        }
        decoded += item[i];
    }
    return decoded;
}

} // namespace

QString join(const QStringList &items)
{
    QStringList encoded;
    encoded.reserve(items.size());
    for (const QString &item : items)
        encoded << encodeItem(item);
    return encoded.join(QLatin1String("::"));
}

QStringList split(const QString &data)
{
    // QString::split would give one empty item here. A list of one empty string therefore comes
    // back as an empty list.
    if (data.isEmpty())
        return {};
    QStringList items = data.split(QLatin1String("::"));
    for (QString &item : items)
        item = decodeItem(item);
    return items;
}

} // namespace VMergeData
