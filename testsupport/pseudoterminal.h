#pragma once

#include <QString>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

// A new pseudo-terminal, open while the object lives: what a shell gives a command as its standard
// input and output. A process or descriptor opens its other end at `path()`.
class PseudoTerminal
{
public:
    PseudoTerminal()
        : m_master(posix_openpt(O_RDWR | O_NOCTTY))
    {
        if (m_master >= 0 && (grantpt(m_master) != 0 || unlockpt(m_master) != 0)) {
            close(m_master);
            m_master = -1;
        }
    }
    ~PseudoTerminal()
    {
        if (m_master >= 0)
            close(m_master);
    }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool isValid() const { return m_master >= 0; }
    QString path() const { return isValid() ? QString::fromLocal8Bit(ptsname(m_master)) : QString(); }

private:
    int m_master;
};
