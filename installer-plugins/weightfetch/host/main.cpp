// weightfetch-cli: installs the AI models of Varnel Lumvex from the model server, as the installer's
// model pane does, with the progress on the terminal and the details in the installer's log file.
#include "terminalhost.h"

#include <weightfetch/modelreaderutil.h>
#include <weightfetch/myinstallerpane.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> gInterrupted{false};

void interrupt(int)
{
    gInterrupted = true;
}

void printUsage(std::FILE *out)
{
    std::fprintf(out,
                 "Usage: weightfetch-cli [--root <folder>] [--server <url>]\n"
                 "Downloads the AI models of Varnel Lumvex that suit this machine into\n"
                 "<root>/lib/varnel-lumvex/Resources/models and deletes unwanted ones.\n\n"
                 "  --root <folder>  install prefix of the application (as an installer sets it)\n"
                 "  --server <url>   model server, https (plain http only for this machine)\n"
                 "  -h, --help       show this text\n");
}

// Records the install prefix where the pane reads it, as the installer package does.
bool writeInstallRoot(const weightfetch::InstallerPaths &paths, const std::string &root)
{
    char resolved[PATH_MAX];
    struct stat info {};
    if (!realpath(root.c_str(), resolved) || stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "weightfetch-cli: %s is not a folder\n", root.c_str());
        return false;
    }
    neuralutil::createDir(paths.productSupportFolder);
    std::ofstream file(paths.installRootFile(), std::ios::trunc);
    file << resolved;
    if (!file.flush()) {
        std::fprintf(stderr, "weightfetch-cli: cannot write %s\n", paths.installRootFile().c_str());
        return false;
    }
    return true;
}

// A file removed when main returns, whichever way.
struct RemovedOnExit
{
    std::string path;
    ~RemovedOnExit()
    {
        if (!path.empty())
            std::remove(path.c_str());
    }
};

} // namespace

int main(int argc, char **argv)
{
    weightfetch::PaneOptions options;
    std::string root;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            printUsage(stdout);
            return 0;
        }
        if ((argument == "--root" || argument == "--server") && i + 1 < argc) {
            (argument == "--root" ? root : options.serverUrl) = argv[++i];
            continue;
        }
        std::fprintf(stderr, "weightfetch-cli: unknown or incomplete argument %s\n", argument.c_str());
        printUsage(stderr);
        return 2;
    }
    if (!root.empty() && !writeInstallRoot(options.paths, root))
        return 2;
    // The prefix given here is this run's only: a later run without --root must not find it.
    const RemovedOnExit recordedRoot{root.empty() ? std::string() : options.paths.installRootFile()};

    struct sigaction action {};
    action.sa_handler = &interrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    TerminalHost host(stdout, isatty(STDOUT_FILENO) != 0);
    weightfetch::MyInstallerPane pane(host, options);
    std::printf("%s (log: %s)\n", pane.title().c_str(), options.paths.logFile().c_str());
    pane.didEnterPane(weightfetch::PaneDirection::Next);
    while (!pane.downloadFinished() && !pane.downloadFailed()) {
        pane.executor().processMainTasks(std::chrono::milliseconds(200));
        if (gInterrupted) {
            pane.willExitPane(weightfetch::PaneDirection::Previous);
            host.endLine();
            std::fprintf(stderr, "weightfetch-cli: interrupted\n");
            return 130;
        }
    }
    host.endLine();
    if (pane.downloadFailed())
        return 1;
    std::printf("The AI models are up to date.\n");
    return 0;
}
