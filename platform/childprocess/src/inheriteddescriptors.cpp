/*
 * Limits what a started process inherits, either by flagging descriptors close-on-exec in a
 * QProcess child between fork and exec or by adding a close action to a posix_spawn call.
 */
#include <childprocess/inheriteddescriptors.h>

#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

namespace childprocess {

void closeOnExecFrom(int first) noexcept
{
    if (::close_range(first, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // Kernels before 5.11 lack the flag.
    for (int descriptor = first, end = ::getdtablesize(); descriptor < end; ++descriptor)
        ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
}

void keepOnlyStandardDescriptors(QProcess &process)
{
    process.setChildProcessModifier([] { closeOnExecFrom(STDERR_FILENO + 1); });
}

void keepStandardDescriptorsAnd(QProcess &process, int handed)
{
    process.setChildProcessModifier([handed] {
        // The sweep must come first, since it also flags the handed descriptor when that is 3 or
        // higher.
        closeOnExecFrom(STDERR_FILENO + 1);
        ::fcntl(handed, F_SETFD, 0);
    });
}

void closeFromInSpawn(posix_spawn_file_actions_t &actions, int first)
{
    ::posix_spawn_file_actions_addclosefrom_np(&actions, first);
}

} // namespace childprocess
