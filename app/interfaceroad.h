#pragma once

#include <QString>

// Whether the window has somewhere to go: a platform that needs no display server (offscreen and
// the like, named by QT_QPA_PLATFORM or -platform) or the address of an X or Wayland server.
bool hasDisplay(int argc, char **argv);

// The interactive application after the common start: hand-over to a running instance or election,
// the QML types and context objects, the main window, the event loop and the ordered shutdown.
// Returns the process's exit code.
int runInterfaceRoad(int &argc, char **argv, const QString &logDirectory);
