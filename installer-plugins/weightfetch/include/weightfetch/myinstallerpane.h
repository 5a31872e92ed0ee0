#pragma once

#include <weightfetch/installerhost.h>
#include <weightfetch/installlayout.h>
#include <weightfetch/paneexecutor.h>
#include <weightfetch/serveraddress.h>
#include <weightfetch/weightfetch_export.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace httplib {
class Client;
}

namespace weightfetch {

struct FetchOutcome;

// Prepares an unpacked compiled model for this machine; answers an error text, empty when fine.
using ModelPreloader = std::function<std::string(const std::string &folder)>;

struct PaneOptions
{
    std::string serverUrl;             // default: the model server the installer is built for
    InstallerPaths paths = InstallerPaths::forCurrentUser();
    PaneExecutor::Clock clock;         // default: the monotonic clock
    PaneExecutor::Sleeper sleeper;     // default: a real wait that leaving the pane cuts short
    Environment environment;           // default: the process environment
    ModelPreloader preloadModel;       // default: the unpacked folder exists and is not empty
    int maxAttempts = 4;               // per file
    int firstRetryDelaySeconds = 5;    // doubled after each failed attempt
    int connectionTimeoutSeconds = 10;
    int readTimeoutSeconds = 20;
    int downloadTimeoutSeconds = 4 * 60 * 60; // one file, from its first request to its last byte
    // A download stops at the size the server announces; this many bytes when it announces none.
    int64_t maxDownloadBytes = int64_t(8) << 30;
};

// The installer pane that brings the machine's model files up to date: it chooses the wanted files
// from the model descriptions, deletes unwanted ones, downloads each wanted file that is missing or
// differs from the server's copy, unpacks compiled-model archives, and then moves the installer on.
// Every call is made on the host's main thread, which also runs executor().processMainTasks().
class WEIGHTFETCH_EXPORT MyInstallerPane
{
public:
    explicit MyInstallerPane(InstallerHost &host, PaneOptions options = PaneOptions());
    ~MyInstallerPane();
    MyInstallerPane(const MyInstallerPane &) = delete;
    MyInstallerPane &operator=(const MyInstallerPane &) = delete;

    std::string title() const;
    void didEnterPane(PaneDirection direction);
    bool shouldExitPane(PaneDirection direction) const;
    // Leaving stops the download under way.
    void willExitPane(PaneDirection direction);

    void redirectLogs();
    std::string dstRootTempFile() const;
    std::string dstRoot() const;
    std::string modelDirectory() const;
    std::string cacheDirectory() const;
    int64_t getCurrentTimeMonotonic() const;
    void continueDownload();
    void handleSpeed(int64_t received, int64_t total, const std::string &fileName);
    void finished();

    bool downloadFinished() const { return m_downloadFinished; }
    // The flow ended without installing every file; the error label says why.
    bool downloadFailed() const { return m_downloadFailed; }
    const std::vector<std::string> &files() const { return m_files; }
    int filesDownloaded() const { return m_filesDownloaded; }
    PaneExecutor &executor() { return m_executor; }

private:
    struct FileJob;

    void deleteOldModelFiles(const std::string &folder, const std::set<std::string> &wanted) const;
    bool connect();
    // Nothing when the download may go on: there is no proxy, or it agreed to open a tunnel.
    std::optional<FetchOutcome> checkProxy();
    std::shared_ptr<httplib::Client> renewDownloadClient();
    void releaseDownloadClient();
    void fetchFile(const FileJob &job);
    FetchOutcome fetchAndUnpack(const FileJob &job);
    void fileHandled(int generation, const FetchOutcome &outcome);
    void fail(const std::string &reason);
    void stopTransfers();
    bool isCurrent(int generation) const;
    void postIfCurrent(int generation, std::function<void()> task);

    InstallerHost &m_host;
    PaneOptions m_options;

    bool m_downloadFinished = false;
    bool m_downloadFailed = false;
    std::vector<std::string> m_files;
    int m_filesDownloaded = 0;
    int64_t m_prevBytes = 0;
    int64_t m_prevTime = 0;
    std::optional<ServerAddress> m_server;
    std::optional<ProxySetting> m_proxy;
    // The client of the attempt under way, shared with stopTransfers on the main thread.
    std::shared_ptr<httplib::Client> m_downloadClient;
    std::mutex m_clientMutex;

    std::map<std::string, std::string> m_listedSha256;
    std::atomic<int> m_generation{0};
    std::atomic<bool> m_cancelled{false};
    // Last, so that it stops first: its background task uses the members above.
    PaneExecutor m_executor;
};

} // namespace weightfetch
