#pragma once

#include <weightfetch/weightfetch_export.h>

#include <string>

namespace weightfetch {

// Where the installer reads and writes. The per-user folders follow the XDG data home
// (~/.local/share), the Linux place of the user's Application Support folder.
struct WEIGHTFETCH_EXPORT InstallerPaths
{
    // <data home>/Varnel Labs LLC/Varnel Lumvex: the install-root file and the log.
    std::string productSupportFolder;
    // <data home>: holds the folder compiled-model archives are unpacked into.
    std::string appSupportFolder;
    // The install prefix used when the install-root file gives none: that of the installed tree
    // this program runs from.
    std::string defaultInstallRoot;

    static InstallerPaths forCurrentUser();
    static InstallerPaths forDataHome(const std::string &dataHome);

    std::string logFile() const;
    std::string installRootFile() const;
    std::string cacheFolder() const;
    // The application's models folder below an install root: <root>/lib/varnel-lumvex/Resources/models.
    static std::string modelsFolder(const std::string &installRoot);
};

// Model file names: letters, digits, '.', '_' and '-', ending in ".vx".
WEIGHTFETCH_EXPORT bool isModelFileName(const std::string &name);

} // namespace weightfetch
