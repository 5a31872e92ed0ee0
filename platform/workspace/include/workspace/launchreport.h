#pragma once

#include <QtGlobal>

// The started application's side of Workspace::openUrls. A launch that hands its URLs to an
// instance of the application that already runs names that instance, and the RunningApplication
// of the launcher then follows that instance rather than the launch. The workspace hands each
// launch a socket for this and names its descriptor in the environment variable kVariable; a
// launch that the workspace did not start has none and reports nothing.
namespace launchreport {

inline constexpr char kVariable[] = "VARNEL_WORKSPACE_LAUNCH_REPORT";

// Names the process that took this launch over (0: unknown). Only the first report of a launch
// counts: it closes the socket and removes the variable.
void handedOverTo(qint64 processId);

// This launch runs as an instance of its own: the socket is closed unused.
void runsOnItsOwn();

} // namespace launchreport
