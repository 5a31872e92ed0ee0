#pragma once

#include <QString>

namespace fileidentity {

// The file a path names, however it is spelled: its folder resolved (".", "..", links), its own
// name kept, so that a link there stays the file a result written to it replaces.
QString resolved(const QString &path);

// Whether the file system holding the folder of `path` ignores the case of names: an entry there is
// found again, as the same file, under its case-swapped name. An empty or missing folder counts as
// telling case apart.
bool folderIgnoresCase(const QString &path);

} // namespace fileidentity
