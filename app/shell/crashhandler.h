#pragma once

#include <QString>

// Starts the out-of-process crash handler for this process, the one in the tree of `programFile`
// (the program's own file, links resolved); true when it runs.
bool startCrashpadHandler(const QString &logDirectory, const QString &programFile);
