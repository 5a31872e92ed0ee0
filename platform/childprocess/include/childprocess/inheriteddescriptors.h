#pragma once

#include <spawn.h>

class QProcess;

namespace childprocess {

// Marks every descriptor from `first` on close-on-exec: a child about to exec keeps only those
// below. Async-signal-safe, for the child between fork and exec; descriptors already close-on-exec
// (such as a pipe that reports a failed exec) stay usable until the exec.
void closeOnExecFrom(int first) noexcept;

// Has `process`'s child keep only its standard input, output and error, which QProcess has set up
// on 0-2 before its modifier runs.
void keepOnlyStandardDescriptors(QProcess &process);

// The same, and `handed` as well, under its own number.
void keepStandardDescriptorsAnd(QProcess &process, int handed);

// Adds to `actions` the closing of every descriptor from `first` on.
void closeFromInSpawn(posix_spawn_file_actions_t &actions, int first);

} // namespace childprocess
