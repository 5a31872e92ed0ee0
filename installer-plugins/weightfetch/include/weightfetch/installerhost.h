#pragma once

#include <string>

namespace weightfetch {

enum class PaneDirection { Previous, Next };
enum class PaneLabel { DownloadStatus, DownloadCount, Error };
enum class PaneProgress { CurrentFile, Total };

// What the pane needs of the installer that hosts it: its buttons, the pane's labels and progress
// bars, moving on to the next pane, and the installation's target volume. Called on the main thread.
class InstallerHost
{
public:
    virtual ~InstallerHost() = default;

    virtual void setPreviousEnabled(bool enabled) = 0;
    virtual void setNextEnabled(bool enabled) = 0;
    virtual void gotoNextPane() = 0;
    virtual std::string targetPath() const = 0;
    virtual void setLabelText(PaneLabel label, const std::string &text) = 0;
    // percent from 0 to 100
    virtual void setProgress(PaneProgress bar, double percent) = 0;
};

} // namespace weightfetch
