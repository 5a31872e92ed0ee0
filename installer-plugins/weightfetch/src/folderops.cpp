/*
 * Creates, removes and syncs folders with POSIX calls, and finds the parent of a path from its
 * text alone. Removal and syncing walk the tree with nftw, whose callbacks stop the walk by
 * returning a nonzero value.
 */
#include <weightfetch/modelreaderutil.h>

#include <neuralcore/nrclog.h>

#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace neuralutil {

namespace {

constexpr int kMaxOpenFolders = 10;

int nftwRemove(const char *path, const struct stat *, int, struct FTW *)
{
    return std::remove(path);
}

int nftwSync(const char *path, const struct stat *, int type, struct FTW *)
{
    // O_NOFOLLOW would make open fail on a symbolic link and end the whole walk, so links are
    // passed over.
    if (type == FTW_SL)
        return 0;
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const bool synced = fsync(fd) == 0;
    // close comes first in the condition, so the descriptor is released even when fsync failed.
    return close(fd) == 0 && synced ? 0 : -1;
}

std::string withoutTrailingSlashes(std::string path)
{
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

int createDir(const std::string &path)
{
    if (path == ".")
        return 1;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0)
        return 0;
    // Climbs until an ancestor exists or the path is ".". The result can be ignored, since mkdir
    // below fails if the parent is still missing.
    createDir(dirname(path));
    nrcLog(1, "Creating dir %s", path.c_str());
    return mkdir(path.c_str(), 0755) == 0 ? 0 : -1;
}

int removeDir(const std::string &path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return 0;
    nrcLog(1, "Removing dir %s", path.c_str());
    // Contents come before their folder because only empty folders can be removed. Links are
    // removed without following them, and other file systems are not entered.
    return nftw(path.c_str(), nftwRemove, kMaxOpenFolders, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

int syncTree(const std::string &path)
{
    return nftw(path.c_str(), nftwSync, kMaxOpenFolders, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

// "/a/b/" gives "/a", "/a" gives "/", and "a/" gives ".".
std::string dirname(const std::string &path)
{
    if (path.find('/') == std::string::npos)
        return ".";
    const std::string trimmed = withoutTrailingSlashes(path);
    if (trimmed.empty())
        return "/";
    const size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos)
        return ".";
    const std::string parent = withoutTrailingSlashes(trimmed.substr(0, slash));
    return parent.empty() ? "/" : parent;
}

} // namespace neuralutil
