#pragma once

class QString;

// A road run to its end; returns the exit code. Each road lives in a library of its own that the
// program loads only once its start takes that road, so that the batch road loads neither Qt Quick
// nor the window's items.
extern "C" int lumvexRunRoad(int &argc, char **argv, const QString &logDirectory);

inline constexpr const char *kRoadsLibrary = "liblumvex_roads.so";
inline constexpr const char *kBatchRoadLibrary = "liblumvex_batch.so";

// A launch of the window that names files only hands them to the running window of this user, if
// one listens and takes launches of its kind; true when that window took them over. It lives in a
// light library of its own (Qt Core and Qt Network) that the program loads before the roads library.
extern "C" bool lumvexHandOver(int argc, char **argv);

// Whether a running window's socket is in place, so that this launch may be handed over; looks at
// the folder only.
extern "C" bool lumvexWindowMayBeRunning();

inline constexpr const char *kHandOverLibrary = "liblumvex_handover.so";

// Exit code of a start whose roads library or hand-over library is missing or damaged.
inline constexpr int kUnableToLoad = -4;
