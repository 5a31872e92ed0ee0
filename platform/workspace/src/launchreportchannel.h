#pragma once

#include <workspace/launchreport.h>

class QProcess;

// The workspace's end of the socket over which a launch names the instance that took it over
// (workspace/launchreport.h).
class LaunchReportChannel
{
public:
    LaunchReportChannel();
    ~LaunchReportChannel();
    LaunchReportChannel(const LaunchReportChannel &) = delete;
    LaunchReportChannel &operator=(const LaunchReportChannel &) = delete;

    bool isOpen() const { return m_workspaceEnd >= 0; }

    // Hands the launch's end to the child of `process` (besides its standard descriptors it keeps
    // nothing else) and names it in the child's environment.
    void handTo(QProcess &process);
    // Closes this process's copy of the launch's end, once the child has it.
    void closeLaunchEnd();
    // The instance the launch named, read without waiting once the launch has ended; process id 0
    // when it named none or sent anything else.
    launchreport::Instance receiver() const;

private:
    int m_workspaceEnd = -1;
    int m_launchEnd = -1;
};
