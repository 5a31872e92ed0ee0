#pragma once

#include <QString>

namespace runtimefolder {

// Creates `path` with mode 0700 when it is missing. True only when it then is a folder (not a
// link) owned by this user that nobody else may enter: a folder that another user made or may
// write to could hand our files to that user.
bool makePrivateFolder(const QString &path);

// Closes the folder at `path` to all but its owner (mode 0700), also when an earlier version left
// it open. A link, which may lead to a folder shared on purpose, and what is no folder stay as
// they are. False when the path is missing or the folder cannot be closed.
bool closeRealFolder(const QString &path);

// The user's own run-time folder, for files no one else may see (the instance lock and socket,
// scratch files): $XDG_RUNTIME_DIR when Qt accepts it, else a private "varnel-runtime-<user>" in
// the temporary folder, else a folder of this process alone. Chosen once per process.
QString privateRuntimeFolder();

} // namespace runtimefolder
