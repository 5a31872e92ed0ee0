#pragma once

#include <intercom/vmergedata.h>

#include <QString>

// What a launch that is not taken does next: the full start goes on and holds its key for the
// launches after it; the early hand-over ends its connection at once, so it only asks.
enum class HandOver { Hold, Ask };

// The line by which a launch asks the running instance to take it over: its merge key and its
// merge data. The key is encoded as one merge item, so that no key reads as another key and data.
inline QString handOverMessage(const QString &key, const QString &data, HandOver handOver = HandOver::Hold)
{
    const QString verb = handOver == HandOver::Ask ? QStringLiteral("ask:") : QStringLiteral("plugin:");
    return verb + VMergeData::join({key}) + QStringLiteral("::") + data;
}
