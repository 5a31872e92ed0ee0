#pragma once

class QString;

// The batch road (batch true) or the interface road, run to their end; returns the exit code. It
// lives in a library of its own that the program loads only once its start takes one of them.
extern "C" int lumvexRunRoad(int &argc, char **argv, const QString &logDirectory, bool batch);

inline constexpr const char *kRoadsLibrary = "liblumvex_roads.so";
