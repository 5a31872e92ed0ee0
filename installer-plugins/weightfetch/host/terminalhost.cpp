/*
 * Shows the pane's state as one line of text: label and progress calls store the newest count,
 * status and file percentage, and showStatus prints them together. On a terminal that line stays
 * open for redrawing, so endLine has to close it before other output, or the two would run
 * together.
 */
#include "terminalhost.h"

#include <cmath>

using weightfetch::PaneLabel;
using weightfetch::PaneProgress;

TerminalHost::TerminalHost(std::FILE *out, bool interactive) : m_out(out), m_interactive(interactive)
{
}

void TerminalHost::gotoNextPane()
{
    endLine();
}

std::string TerminalHost::targetPath() const
{
    return "/";
}

void TerminalHost::setLabelText(PaneLabel label, const std::string &text)
{
    switch (label) {
    case PaneLabel::DownloadStatus:
        m_status = text;
        break;
    case PaneLabel::DownloadCount:
        m_count = text;
        break;
    case PaneLabel::Error:
        if (!text.empty()) {
            endLine();
            std::fprintf(m_out, "%s\n", text.c_str());
            std::fflush(m_out);
        }
        return;
    }
    showStatus();
}

void TerminalHost::setProgress(PaneProgress bar, double percent)
{
    if (bar == PaneProgress::CurrentFile) {
        m_fileProgress = percent;
        showStatus();
    }
}

void TerminalHost::endLine()
{
    if (m_lineOpen)
        std::fputc('\n', m_out);
    m_lineOpen = false;
}

void TerminalHost::showStatus()
{
    const std::string line = "[" + m_count + "] " + m_status;
    if (m_interactive) {
        std::fprintf(m_out, "\r\033[K%s  %3d%%", line.c_str(),
                     static_cast<int>(std::lround(m_fileProgress)));
        m_lineOpen = true;
    } else if (line != m_shown) {
        // Only a changed count or status gets here, so progress calls alone add no lines to a
        // redirected output.
        std::fprintf(m_out, "%s\n", line.c_str());
    }
    m_shown = line;
    std::fflush(m_out);
}
