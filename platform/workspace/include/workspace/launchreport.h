#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>

// The started application's side of Workspace::openUrls. A launch that hands its URLs to an
// instance of the application that already runs names that instance, and the RunningApplication
// of the launcher then follows that instance rather than the launch. The workspace hands each
// launch a socket for this and names its descriptor in the environment variable kVariable; a
// launch that the workspace did not start has none and reports nothing.
namespace launchreport {

inline constexpr char kVariable[] = "VARNEL_WORKSPACE_LAUNCH_REPORT";

// A running instance: its process id and its start time (timekeeper::processStartTicks), read by
// the side that knows the instance. Only the pair names it: a later process may have the same id.
// A start time of 0 (unknown) names an instance that has ended.
struct Instance
{
    qint64 processId = 0;
    std::uint64_t startTicks = 0;
};

// An instance as text, in reports and in the answers of a running instance: "<id> <start ticks>"
// in decimal digits. Text that names no process id reads as {}; one without a valid start time as
// the id with start time 0.
QByteArray toText(const Instance &instance);
Instance instanceFromText(const QByteArray &text);

// Names the instance that took this launch over (process id 0: unknown). Only the first report of
// a launch counts: it closes the socket and removes the variable.
void handedOverTo(const Instance &instance);

// This launch runs as an instance of its own: the socket is closed unused.
void runsOnItsOwn();

} // namespace launchreport
