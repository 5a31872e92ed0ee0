#pragma once

#include <QtGlobal>

#include <cstdint>

// Returns once process `processId`, which started at `startTicks` (timekeeper::processStartTicks),
// has ended; at once when none runs under that id or the one that does started at another time.
// Only watches it (through a pidfd, else through its /proc entry): it sends the process nothing.
void waitForProcessEnd(qint64 processId, std::uint64_t startTicks);

// The watch without a pidfd (kernels before 5.3): looks at /proc every 100 ms until the process is
// gone, has ended (a zombie) or another process has its id.
void pollForProcessEnd(qint64 processId, std::uint64_t startTicks);
