#pragma once

#include <intercom/vmergedata.h>

#include <QString>

// The line by which a launch asks the running instance to take it over: its merge key and its
// merge data. The key is encoded as one merge item, so that no key reads as another key and data.
inline QString handOverMessage(const QString &key, const QString &data)
{
    return QStringLiteral("plugin:") + VMergeData::join({key}) + QStringLiteral("::") + data;
}
