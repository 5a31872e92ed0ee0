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
        const QString text = value.toString();
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && document.isArray())
            return document.array().toVariantList();
        // Written by Qt's own list format: one element reads back as its text.
        return text.isEmpty() ? defaultValue : QVariantList{text};
    }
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

void writeList(QSettings &store, const QString &key, const QVariantList &list)
{
    const QJsonArray array = QJsonArray::fromVariantList(list);
    store.setValue(key, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

} // namespace settings

QVariantList ListSettings::read(const QString &key, const QVariantList &defaultValue) const
{
    const QSettings store;
    return settings::readList(store, key, defaultValue);
}

void ListSettings::write(const QString &key, const QVariantList &list)
{
    QSettings store;
    settings::writeList(store, key, list);
}
