#pragma once

#include <QString>

namespace intercom {

// Creates `path` with mode 0700 when it is missing. True only when it then is a folder (not a
// link) owned by this user that nobody else may enter: a folder that another user made or may
// write to could hand our socket to that user.
bool makePrivateFolder(const QString &path);

} // namespace intercom
