#pragma once

#include <QString>

namespace picfile {

// Template of the hidden temporary file a save writes beside its target: ".<base>.", a mark that
// names this program and the writing process (its id and start time), six random characters for
// QTemporaryFile, and the target's suffix so that the encoders pick the same format.
QString writerTemporaryTemplate(const QString &folder, const QString &baseName, const QString &suffix);

// Removes from `folder` the temporaries of this program that are older than a minute and whose
// writer no longer runs (a process killed mid-save). Files of other programs and of other users,
// and temporaries of running writers, are left alone.
void removeAbandonedTemporaries(const QString &folder);

} // namespace picfile
