#pragma once

#include <QByteArray>

// Inflates one complete gzip or zlib stream of at most maxOutput bytes; empty, with a warning
// where the cause is the input's, on any error, a truncated stream or larger output.
QByteArray inflateStream(const QByteArray &data, qint64 maxOutput);
