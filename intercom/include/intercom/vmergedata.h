#pragma once

#include <intercom/intercom_export.h>

#include <QString>
#include <QStringList>

// Merge data as a list of items (file paths) joined by "::". Each item is encoded so that "::",
// ":" and line breaks inside it survive the line protocol; both ends are the same version.
namespace VMergeData {

INTERCOM_EXPORT QString join(const QStringList &items);
INTERCOM_EXPORT QStringList split(const QString &data);

} // namespace VMergeData
