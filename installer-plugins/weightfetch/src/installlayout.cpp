/*
 * Works out where the installer keeps its log, cache and models, and which names count as model
 * files. The user's data folder comes from the environment or the password database, the default
 * install root from the location of the running program; the remaining paths are built from these
 * by appending fixed names.
 */
#include <weightfetch/installlayout.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

namespace weightfetch {

namespace {

std::string dataHome()
{
    const char *configured = std::getenv("XDG_DATA_HOME");
    // A relative value is ignored, as it would make the paths depend on the working directory.
    // HOME gets the same test below.
    if (configured && configured[0] == '/')
        return configured;
    const char *home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd *user = getpwuid(getuid());
        home = user ? user->pw_dir : "/";
    }
    return std::string(home) + "/.local/share";
}

// The prefix of the installed tree this program runs from (<prefix>/lib/varnel-lumvex/bin/<program>),
// wherever that tree was put; elsewhere (the build tree) the prefix the build was configured for.
std::string ownInstallRoot()
{
    std::error_code error;
    // On failure the path is empty and error is set, which leads to the configured root.
    const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    const std::filesystem::path tree = bin.parent_path();
    // All three folder names must fit before the location is believed. With the tree's lib folder
    // at /opt/app/lib, two steps up from tree gives /opt/app.
    if (!error && bin.filename() == "bin" && tree.filename() == "varnel-lumvex"
        && tree.parent_path().filename() == "lib")
        return tree.parent_path().parent_path().string();
    return WEIGHTFETCH_DEFAULT_ROOT;
}

} // namespace

InstallerPaths InstallerPaths::forCurrentUser()
{
    return forDataHome(dataHome());
}

InstallerPaths InstallerPaths::forDataHome(const std::string &dataHome)
{
    InstallerPaths paths;
    paths.appSupportFolder = dataHome;
    paths.productSupportFolder = dataHome + "/Varnel Labs LLC/Varnel Lumvex";
    paths.defaultInstallRoot = ownInstallRoot();
    return paths;
}

std::string InstallerPaths::logFile() const
{
    return productSupportFolder + "/weightfetch.log";
}

std::string InstallerPaths::installRootFile() const
{
    return productSupportFolder + "/VarnelLumvex_dstroot.txt";
}

std::string InstallerPaths::cacheFolder() const
{
    return appSupportFolder + "/coreMLCache";
}

std::string InstallerPaths::modelsFolder(const std::string &installRoot)
{
    return installRoot + "/lib/varnel-lumvex/Resources/models";
}

bool isModelFileName(const std::string &name)
{
    static const std::string kExtension = ".vx";
    // The name must be longer than the extension, so ".vx" alone is refused. The allowed
    // characters leave out '/', so an accepted name can't lead into another folder: "a-1.vx"
    // passes, "../a.vx" and "a b.vx" don't.
    return name.size() > kExtension.size()
        && name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) == 0
        && std::all_of(name.begin(), name.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '.' || c == '_' || c == '-';
           });
}

} // namespace weightfetch
