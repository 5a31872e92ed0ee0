/*
 * Stores list settings as compact JSON text and reads them back, still accepting values in Qt's
 * own list format. The string and blur readers build on readList, which falls back to the caller's
 * default. The ListSettings methods wrap these functions with a QSettings opened for the single
 * call.
 */
#include "listsettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

namespace settings {

QVariantList readList(const QSettings &store, const QString &key, const QVariantList &defaultValue)
{
    if (!store.contains(key))
        return defaultValue;
    const QVariant value = store.value(key);
    if (value.metaType().id() == QMetaType::QString) {
        // Text "[]" gives an empty list rather than the default, "/photos/a" is no JSON and gives
        // a list of that one text, and empty text gives the default.
        const QString text = value.toString();
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError) // JSON text other than an array holds no list
            return document.isArray() ? document.array().toVariantList() : defaultValue;
        // Written by Qt's own list format: one element reads back as its text.
        return text.isEmpty() ? defaultValue : QVariantList{text};
    }
    // Reached by values that are not plain strings, such as a native list of several elements.
    if (value.canConvert<QVariantList>())
        return value.toList();
    return defaultValue;
}

QStringList readStringList(const QSettings &store, const QString &key, const QStringList &defaultValue)
{
    const QVariantList list = readList(store, key, QVariant(defaultValue).toList());
    QStringList result;
    for (const QVariant &item : list)
        result.append(item.toString());
    return result;
}

QStringList readSharpenBlurs(const QSettings &store)
{
    static const QStringList levels{QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high")};
    const QStringList stored =
        readStringList(store, QStringLiteral("autopilotSharpenBlurs"), {QStringLiteral("medium"), QStringLiteral("high")});
    QStringList result;
    // Walking the known levels instead of the stored ones fixes the order and drops unknown and
    // repeated entries: ["high", "x", "low"] gives ["low", "high"]. A stored empty list stays
    // empty.
    for (const QString &level : levels) {
        if (stored.contains(level))
            result.append(level);
    }
    return result;
}

void writeList(QSettings &store, const QString &key, const QVariantList &list)
{
    // Lists of no or one element are written as arrays too, so readList gets back the same number
    // of elements.
    const QJsonArray array = QJsonArray::fromVariantList(list);
    store.setValue(key, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

} // namespace settings

QVariantList ListSettings::read(const QString &key, const QVariantList &defaultValue) const
{
    const QSettings store;
    return settings::readList(store, key, defaultValue);
}

QVariantList ListSettings::readSharpenBlurs() const
{
    const QSettings store;
    return QVariant(settings::readSharpenBlurs(store)).toList();
}

void ListSettings::write(const QString &key, const QVariantList &list)
{
    QSettings store;
    settings::writeList(store, key, list);
}
