#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class QSettings;

// Preferences with a fixed type and set of values, read the same way by the interface and the batch
// tool: a stored value of the wrong type or outside the allowed values reads as the default, as does
// a missing one. Yes/no values count as "true", "false", "1" or "0".
namespace settings {

QVariant readPreference(const QSettings &store, const QString &key);

} // namespace settings

// The same rule for QML, on the application's default settings.
class StoredPreferences : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Every checked preference by key, as readPreference reads it.
    Q_INVOKABLE QVariantMap readAll() const;
};
