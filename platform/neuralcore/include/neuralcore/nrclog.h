#pragma once

#include <neuralcore/neuralcore_export.h>

#include <cstdint>

// The engine's log hook. Levels: 0 detail, 1 information, 2 error; the engine filters nothing.
using NrcLogCallback = void (*)(int level, const char *text);

// Installs the hook, replacing any earlier one; null removes it.
NEURALCORE_EXPORT void nrcSetLogger(NrcLogCallback callback);
// Formats printf-style and hands non-empty text to the hook; without a hook nothing is written.
NEURALCORE_EXPORT void nrcLog(int level, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// Monotonic clock in whole milliseconds.
NEURALCORE_EXPORT int64_t nrcGetMs();
