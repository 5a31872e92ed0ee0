#pragma once

#include <QString>

// The interactive application after the common start: hand-over to a running instance or election,
// the QML types and context objects, the main window, the event loop and the ordered shutdown.
// Returns the process's exit code.
int runInterfaceRoad(int &argc, char **argv, const QString &logDirectory);
