/*
 * Sums what memory the system can give, then weighs an output's estimated need against such a
 * figure and words the refusal.
 */
#include "outputmemory.h"

#include <QFile>

#include <unistd.h>

namespace filterworks {

double availableMemory()
{
    QFile info(QStringLiteral("/proc/meminfo"));
    if (info.open(QIODevice::ReadOnly)) {
        double kiB = 0.0;
        bool found = false;
        for (const QByteArray &line : info.readAll().split('\n')) {
            if (line.startsWith("MemAvailable:") || line.startsWith("SwapFree:")) {
                // For "MemAvailable:   2048 kB", simplified() leaves single spaces, so value(1) is
                // "2048"; a missing or unreadable number adds 0.
                kiB += line.simplified().split(' ').value(1).toDouble();
                found = true;
            }
        }
        if (found)
            return kiB * 1024.0;
    }
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? double(pages) * double(pageSize) : 0.0;
}

QString memoryShortfall(const cv::Size &output, double memory)
{
    // Converting before multiplying keeps a large pixel count from overflowing int; 8000 x 4000
    // needs 1.088e9 bytes, shown as 1.0 GB.
    const double need = double(output.width) * double(output.height) * kBytesPerOutputPixel;
    if (memory <= 0.0 || need <= memory)
        return {};
    constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
    return QStringLiteral("an output of %1 x %2 pixels needs about %3 GB of memory, more than this computer has free (%4 GB)")
        .arg(output.width)
        .arg(output.height)
        .arg(need / kGiB, 0, 'f', 1)
        .arg(memory / kGiB, 0, 'f', 1);
}

} // namespace filterworks
