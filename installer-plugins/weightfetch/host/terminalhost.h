#pragma once

#include <weightfetch/installerhost.h>

#include <cstdio>
#include <string>

// Plays the installer in a terminal: the pane's labels and progress are printed, on one line that
// is redrawn when the output is a terminal.
class TerminalHost : public weightfetch::InstallerHost
{
public:
    TerminalHost(std::FILE *out, bool interactive);

    void setPreviousEnabled(bool) override {}
    void setNextEnabled(bool) override {}
    void gotoNextPane() override;
    std::string targetPath() const override;
    void setLabelText(weightfetch::PaneLabel label, const std::string &text) override;
    void setProgress(weightfetch::PaneProgress bar, double percent) override;

    // Ends the redrawn line before other output.
    void endLine();

private:
    void showStatus();

    std::FILE *m_out;
    bool m_interactive;
    bool m_lineOpen = false;
    std::string m_status;
    std::string m_count;
    std::string m_shown;
    double m_fileProgress = 0.0;
};
