#pragma once

#include <QString>

// The line by which a launch asks the running instance to take it over: its merge key and its
// merge data.
inline QString handOverMessage(const QString &key, const QString &data)
{
    return QStringLiteral("plugin:") + key + QStringLiteral("::") + data;
}
