#pragma once

#include <QString>

// Starts the out-of-process crash handler for this process; true when it runs.
bool startCrashpadHandler(const QString &logDirectory, const QString &programPath);
