#pragma once

class QString;

// The batch road (batch true) or the interface road, run to their end; returns the exit code. It
// lives in a library of its own that the program loads only once its start takes one of them.
extern "C" int lumvexRunRoad(int &argc, char **argv, const QString &logDirectory, bool batch);

inline constexpr const char *kRoadsLibrary = "liblumvex_roads.so";

// A launch of the window that names files only hands them to the running window of this user, if
// one listens and takes launches of its kind; true when that window took them over. It lives in a
// light library of its own (Qt Core and Qt Network) that the program loads before the roads library.
extern "C" bool lumvexHandOver(int argc, char **argv);

inline constexpr const char *kHandOverLibrary = "liblumvex_handover.so";

// Exit code of a start whose roads library or hand-over library is missing or damaged.
inline constexpr int kUnableToLoad = -4;
