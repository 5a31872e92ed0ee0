#pragma once

#include <QtGlobal>

// Returns once process `processId` has ended; at once when none runs under that id. Only watches
// it (through a pidfd, else through its /proc entry): it sends the process nothing.
void waitForProcessEnd(qint64 processId);

// The watch without a pidfd (kernels before 5.3): looks at /proc every 100 ms until the process is
// gone, has ended (a zombie) or another process has its id.
void pollForProcessEnd(qint64 processId);
