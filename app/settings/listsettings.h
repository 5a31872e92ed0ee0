#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

class QSettings;

// Settings whose value is a list ("recentFiles", "outputFolderList", "autopilotSharpenBlurs").
// Qt's INI store reads an empty list back as absent and a one-element list as a plain value, so these
// lists are stored as JSON text; the interface and the batch tool both read them through here.
namespace settings {

QVariantList readList(const QSettings &store, const QString &key, const QVariantList &defaultValue);
QStringList readStringList(const QSettings &store, const QString &key, const QStringList &defaultValue);
// "autopilotSharpenBlurs": the known blur levels among the stored ones, always in the order low, medium,
// high; ["medium", "high"] when the key is missing or holds no list.
QStringList readSharpenBlurs(const QSettings &store);
void writeList(QSettings &store, const QString &key, const QVariantList &list);

} // namespace settings

// The same rule for QML, on the application's default settings.
class ListSettings : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE QVariantList read(const QString &key, const QVariantList &defaultValue) const;
    Q_INVOKABLE QVariantList readSharpenBlurs() const;
    Q_INVOKABLE void write(const QString &key, const QVariantList &list);
};
