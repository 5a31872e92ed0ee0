#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QThread;

namespace exiftoolif {

struct Reply {
    bool ok = false;     // the answer came in full
    QByteArray output;   // standard output before the ready marker
    QString errors;      // standard error of this request
};

// One `exiftool -stay_open True -@ -` child, started in the background as soon as the process
// object exists and restarted after it died or stopped answering. Requests go one at a time; each answer is read up to its own ready marker
// on both standard output and standard error. The child lives on a thread of its own, so any
// thread may send requests; requests from several threads take turns.
class ExifToolProcess
{
public:
    ExifToolProcess();
    ~ExifToolProcess();
    ExifToolProcess(const ExifToolProcess &) = delete;
    ExifToolProcess &operator=(const ExifToolProcess &) = delete;

    // The process that every caller shares while any of them holds it; a new one once all let go.
    static std::shared_ptr<ExifToolProcess> shared();

    // A request that is not answered within timeout milliseconds ends the child.
    Reply run(const QStringList &arguments, int timeout);
    qint64 processId();

private:
    class Worker;
    std::unique_ptr<QThread> m_thread;
    Worker *m_worker = nullptr;
};

} // namespace exiftoolif
