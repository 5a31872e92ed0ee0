/*
 * Deletes temporary downloads and unpack folders that interrupted runs left in a folder. An entry
 * goes only if it belongs to the effective user, is older than a day, and has both the type and
 * the name of such a leftover. Candidates are collected first and removed after the listing is
 * closed, so the folder doesn't change while it is being read.
 */
#include "leftovers.h"

#include "filefetcher.h"

#include <weightfetch/installerlog.h>
#include <weightfetch/installlayout.h>
#include <weightfetch/modelreaderutil.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace weightfetch {

namespace {

// The age limit spares the files of a run that may still be working.
constexpr std::time_t kStaleSeconds = 24 * 60 * 60;

// "<model file>" + kDownloadTemplate, each X a letter or digit.
bool isDownloadName(const std::string &name)
{
    const size_t length = std::strlen(kDownloadTemplate);
    if (name.size() <= length)
        return false;
    const size_t stem = name.size() - length;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[stem + i]);
        // For "a.vx.Q7bZ2k.part" the template takes the last 12 of 16 characters: letters or
        // digits must stand where it has X, and the rest must be equal. The remaining "a.vx" must
        // then be a model file name.
        if (kDownloadTemplate[i] == 'X' ? !std::isalnum(c) : c != kDownloadTemplate[i])
            return false;
    }
    return isModelFileName(name.substr(0, stem));
}

// "<model file>" followed by the suffix of an unpack or of a folder being replaced.
bool isUnpackName(const std::string &name)
{
    for (const char *suffix :
         {neuralutil::ModelReaderUtil::kUnpackingSuffix, neuralutil::ModelReaderUtil::kReplacedSuffix}) {
        const size_t length = std::strlen(suffix);
        if (name.size() > length && name.compare(name.size() - length, length, suffix) == 0
            && isModelFileName(name.substr(0, name.size() - length)))
            return true;
    }
    return false;
}

} // namespace

void removeStaleLeftovers(const std::string &folder)
{
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return;
    const std::time_t oldest = std::time(nullptr) - kStaleSeconds;
    std::vector<std::string> stale;
    while (const dirent *entry = readdir(dir)) {
        const std::string path = folder + "/" + entry->d_name;
        struct stat info {};
        // lstat looks at a link itself, so a symbolic link is neither a regular file nor a folder
        // below and stays. At time 200000 the border is 113600: an entry changed at 113600 is
        // kept, one from 113599 can go.
        if (lstat(path.c_str(), &info) != 0 || info.st_uid != geteuid() || info.st_mtime >= oldest)
            continue;
        if ((S_ISREG(info.st_mode) && isDownloadName(entry->d_name))
            || (S_ISDIR(info.st_mode) && isUnpackName(entry->d_name)))
            stale.push_back(path);
    }
    closedir(dir);
    for (const std::string &path : stale) {
        installerLog("Removing the leftover %s of an interrupted run", path.c_str());
        // Serves for the single files as well, since nftw visits a path that isn't a folder just
        // once.
        neuralutil::removeDir(path);
    }
}

} // namespace weightfetch
