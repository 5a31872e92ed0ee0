#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <sys/types.h>

namespace exiftoolif {

struct Reply {
    bool ok = false;     // the answer came in full
    QByteArray output;   // standard output before the ready marker
    QString errors;      // standard error of this request
};

// What an interpreter is kept for: reads never queue behind a copy or a write.
enum class Role { Read, Write };

// One `exiftool -stay_open True -@ -` child, started as soon as the process object exists and
// restarted after it died or stopped answering. Requests go one at a time, from any thread; each
// answer is read up to its own ready marker on both standard output and standard error.
class ExifToolProcess
{
public:
    ExifToolProcess();
    ~ExifToolProcess();
    ExifToolProcess(const ExifToolProcess &) = delete;
    ExifToolProcess &operator=(const ExifToolProcess &) = delete;

    // The process of this role that every caller shares while any of them holds it; a new one
    // once all let go.
    static std::shared_ptr<ExifToolProcess> shared(Role role);
    // Starts an interpreter of each role ahead of its first caller, who then takes it over.
    static void startEarly();

    // A request that is not answered within timeout milliseconds ends the child.
    Reply run(const QStringList &arguments, int timeout);
    qint64 processId();

private:
    Reply runOnce(const QStringList &arguments, int timeout);
    bool ensureRunning();
    bool running();
    void stop(int signal);
    bool readUntilMarkers(const QByteArray &marker, const QDeadlineTimer &deadline, QByteArray &output,
                          QByteArray &errors);

    QMutex m_mutex;
    pid_t m_pid = 0;
    int m_input = -1;  // the child's standard input
    int m_output = -1; // ... output
    int m_errors = -1; // ... error
    QByteArray m_stdout; // read past the last answer
    QByteArray m_stderr;
    quint64 m_sequence = 0;
    bool m_died = false;     // the last request found the child ended
    bool m_answered = false; // ... after it had begun to answer
};

} // namespace exiftoolif
