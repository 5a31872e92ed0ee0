/*
 * Runs the installer pane that brings the wanted model files onto the machine. didEnterPane loads
 * the catalogue, deletes model files that are no longer wanted, works out server and proxy, and
 * starts continueDownload. That sends one file at a time to a background thread, where fetchFile
 * retries and unpacks; the outcome is posted back to fileHandled, which calls continueDownload
 * again or ends in fail. Background code reaches the host only through postIfCurrent. The
 * cancelled flag and the generation number, both changed by stopTransfers, make work of an earlier
 * visit drop out.
 */
#include <weightfetch/deviceselector.h>
#include <weightfetch/installerlog.h>
#include <weightfetch/modelmanager.h>
#include <weightfetch/modelreaderutil.h>
#include <weightfetch/myinstallerpane.h>

#include "filefetcher.h"
#include "jsonread.h"
#include "leftovers.h"
#include "proxytunnel.h"
#include "textformat.h"

#include <neuralcore/nrclog.h>

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace weightfetch {

// What one background download needs to know about its file, copied when it starts; generation
// ties it to the pane visit that started it.
struct MyInstallerPane::FileJob
{
    FetchRequest request;
    std::string cacheFolder;
    int generation;
};

namespace {

const char kUserAgent[] = "weightfetch/" WEIGHTFETCH_VERSION " (Varnel Lumvex model installer; Linux)";
const char kArchiveSuffix[] = "-mlc.vx";
const char kPasswordSetting[] = "WEIGHTFETCH_ARCHIVE_PASSWORD";

void engineLogger(int, const char *text)
{
    installerLog("%s", text);
}

std::string trimmed(const std::string &text)
{
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto begin = std::find_if_not(text.begin(), text.end(), isSpace);
    // For text of spaces only, begin lies at the end and end at the start, so the comparison
    // yields an empty string instead of an inverted range.
    const auto end = std::find_if_not(text.rbegin(), text.rend(), isSpace).base();
    return begin < end ? std::string(begin, end) : std::string();
}

bool isFolder(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool endsWith(const std::string &text, const std::string &suffix)
{
    return text.size() >= suffix.size()
        && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The unpacked compiled model is ready when its folder exists and holds something.
std::string checkUnpackedModel(const std::string &folder)
{
    // Used when the options bring no preloadModel. The returned text is the error; empty means
    // ready.
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return "The model folder " + folder + " cannot be opened";
    bool empty = true;
    while (const dirent *entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    closedir(dir);
    return empty ? "The model folder " + folder + " is empty" : std::string();
}

// The SHA-256 each description lists for its files under "sha256": {file name: hex digest}.
std::map<std::string, std::string> listedSha256(const nlohmann::json &modelInfo)
{
    std::map<std::string, std::string> digests;
    for (const auto &item : json::object(modelInfo).items()) {
        for (const auto &digest : json::objectOf(item.value(), "sha256").items()) {
            std::string hex = json::text(digest.value());
            std::transform(hex.begin(), hex.end(), hex.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            // Keyed by file name across all descriptions, so a name listed twice keeps the digest
            // read last. Lower case gives one spelling for the same digest.
            digests[digest.key()] = hex;
        }
    }
    return digests;
}

std::set<std::string> wantedModelFiles(const nlohmann::json &modelInfo)
{
    neuralcore::DeviceSelector &selector = *neuralcore::DeviceSelector::__pDeviceSelector;
    std::set<std::string> wanted;
    for (const int device : {-2, -1}) {
        for (const std::string &name : selector.preferredModelFiles(modelInfo, device)) {
            // The name goes into a request path and a save path, so one that isModelFileName
            // refuses is dropped here.
            if (isModelFileName(name))
                wanted.insert(name);
            else
                installerLog("Ignoring invalid model file name %s", quotedText(name).c_str());
        }
    }
    return wanted;
}

} // namespace

// m_executor takes its clock and sleeper from m_options, so m_options has to be declared, and thus
// initialised, before it. Options left empty get their defaults below.
MyInstallerPane::MyInstallerPane(InstallerHost &host, PaneOptions options)
    : m_host(host),
      m_options(std::move(options)),
      m_executor(m_options.clock, m_options.sleeper)
{
    if (m_options.serverUrl.empty())
        m_options.serverUrl = WEIGHTFETCH_MODEL_SERVER;
    if (!m_options.environment)
        m_options.environment = &processEnvironment;
    if (!m_options.preloadModel)
        m_options.preloadModel = &checkUnpackedModel;
}

MyInstallerPane::~MyInstallerPane()
{
    // Background tasks hold this pane's pointer, so they must have ended before its members go;
    // stopping first keeps the wait short.
    stopTransfers();
    m_executor.waitForBackground();
}

std::string MyInstallerPane::title() const
{
    return "AI Models";
}

void MyInstallerPane::didEnterPane(PaneDirection)
{
    stopTransfers();
    m_executor.waitForBackground();
    // Cleared only after the old background work has ended, since the fetcher and the proxy check
    // watch this flag itself. Tasks already posted to the main thread carry an older generation
    // and are dropped.
    m_cancelled = false;
    ++m_generation;

    redirectLogs();
    installerLog("Starting weightfetch");
    m_host.setPreviousEnabled(false);
    m_host.setNextEnabled(false);
    installerLog("Disabled prev and next buttons");
    m_downloadFinished = false;
    m_downloadFailed = false;
    m_files.clear();
    m_filesDownloaded = 0;
    nrcSetLogger(&engineLogger);
    const std::string password = m_options.environment(kPasswordSetting);
    neuralutil::ModelReaderUtil::setPassword(password.empty() ? neuralutil::ModelReaderUtil::kDefaultPassword
                                                              : password);

    // Keyed by name plus version, so two versions of a model both stay in the catalogue.
    auto catalogue = std::make_unique<neuralcore::ModelManager>("name", true);
    installerLog("Setting instance");
    neuralcore::ModelManager::__pModelManager = std::move(catalogue);
    neuralcore::ModelManager &models = *neuralcore::ModelManager::__pModelManager;
    // The result is not needed: a missing folder, a damaged description and an empty catalogue are
    // each handled below.
    models.setModelDirPath(modelDirectory());
    if (!neuralcore::DeviceSelector::__pDeviceSelector)
        neuralcore::DeviceSelector::__pDeviceSelector = std::make_unique<neuralcore::DeviceSelector>(true);

    if (!std::filesystem::is_directory(modelDirectory())) {
        fail("No installation of Varnel Lumvex was found in " + dstRoot() + ".");
        return;
    }
    // A model whose description cannot be read would look unwanted and lose its files.
    if (!models.unreadableDescriptions.empty()) {
        fail("The model description " + models.unreadableDescriptions.front()
             + " is damaged or cannot be read; no model file was changed.");
        return;
    }
    removeStaleLeftovers(modelDirectory());
    removeStaleLeftovers(cacheDirectory());
    const std::set<std::string> wanted = wantedModelFiles(models.modelInfo);
    // An empty catalogue gives no wanted names, and deleteOldModelFiles would then take every
    // model file for an old one.
    if (models.modelInfo.empty()) {
        installerLog("No model descriptions found; no model file is deleted");
    } else {
        deleteOldModelFiles(modelDirectory(), wanted);
        deleteOldModelFiles(cacheDirectory(), wanted);
    }
    m_listedSha256 = listedSha256(models.modelInfo);

    if (!connect())
        return;
    for (const std::string &name : wanted)
        m_files.push_back("/v1/" + name);
    installerLog("Starting download loop");
    continueDownload();
}

bool MyInstallerPane::shouldExitPane(PaneDirection direction) const
{
    if (direction != PaneDirection::Next)
        return true;
    // Going on is allowed after a failure too, so that missing models do not block the rest of the
    // installation.
    return m_downloadFinished || m_downloadFailed;
}

void MyInstallerPane::willExitPane(PaneDirection)
{
    // After either end no transfer is running, so there is nothing to stop.
    if (m_downloadFinished || m_downloadFailed)
        return;
    installerLog("Leaving the pane; downloads stopped");
    stopTransfers();
}

void MyInstallerPane::redirectLogs()
{
    neuralutil::createDir(m_options.paths.productSupportFolder);
    openInstallerLog(m_options.paths.logFile());
}

std::string MyInstallerPane::dstRootTempFile() const
{
    return m_options.paths.installRootFile();
}

// Read afresh on each call: a file holding "/opt/app" and a line break gives "/opt/app" if that
// folder exists, while empty text, a relative path or a missing folder gives the default root.
// finished removes the file, so calls after that get the default.
std::string MyInstallerPane::dstRoot() const
{
    const std::string path = dstRootTempFile();
    const std::string fallback = m_options.paths.defaultInstallRoot;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        installerLog("Error getting DSTROOT: %s", std::strerror(errno));
        installerLog("Tried reading from %s", path.c_str());
        return fallback;
    }
    const std::string root =
        trimmed(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    if (root.empty() || root.front() != '/' || !isFolder(root)) {
        installerLog("Ignoring DSTROOT \"%s\": not an existing absolute folder", root.c_str());
        return fallback;
    }
    installerLog("Got dstRoot: %s", root.c_str());
    installerLog("targetPath: %s", m_host.targetPath().c_str());
    return root;
}

std::string MyInstallerPane::modelDirectory() const
{
    return InstallerPaths::modelsFolder(dstRoot());
}

std::string MyInstallerPane::cacheDirectory() const
{
    return m_options.paths.cacheFolder();
}

int64_t MyInstallerPane::getCurrentTimeMonotonic() const
{
    return m_executor.monotonicSeconds();
}

void MyInstallerPane::deleteOldModelFiles(const std::string &folder,
                                          const std::set<std::string> &wanted) const
{
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return;
    // Names are gathered first and deleted after closedir, so the folder does not change while it
    // is being listed.
    std::vector<std::string> unwanted;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (endsWith(name, ".vx") && !wanted.count(name) && isModelFileName(name))
            unwanted.push_back(name);
    }
    closedir(dir);
    for (const std::string &name : unwanted) {
        const std::string path = folder + "/" + name;
        installerLog("Deleting old model file %s", path.c_str());
        struct stat info {};
        // lstat looks at the name itself, so a link to a folder is unlinked and the folder behind
        // it stays. In the cache these names are folders, because UncompressZip names them after
        // the archive.
        if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            neuralutil::removeDir(path);
        else
            unlink(path.c_str());
    }
}

bool MyInstallerPane::connect()
{
    std::string error;
    m_server = parseServerAddress(m_options.serverUrl, &error);
    if (!m_server) {
        fail(error);
        return false;
    }
    m_proxy = proxyForServer(*m_server, m_options.environment, &error);
    // An empty m_proxy alone means a direct connection, so a bad proxy setting shows only in
    // error.
    if (!error.empty()) {
        fail(error);
        return false;
    }
    if (m_proxy)
        installerLog("HTTP proxy detected: %s:%d", m_proxy->host.c_str(), m_proxy->port);
    return true;
}

std::optional<FetchOutcome> MyInstallerPane::checkProxy()
{
    // No value means that the download may go ahead.
    if (!m_proxy)
        return std::nullopt;
    const std::string proxy = m_proxy->host + ":" + std::to_string(m_proxy->port);
    const TunnelCheck tunnel = checkProxyTunnel(*m_proxy, *m_server, m_options.connectionTimeoutSeconds,
                                                m_options.readTimeoutSeconds, m_cancelled);
    switch (tunnel.result) {
    case TunnelCheck::Open:
        return std::nullopt;
    // A refusal ends the download at once, while an unreachable proxy is tried again by fetchFile.
    case TunnelCheck::Refused:
        return FetchOutcome{FetchOutcome::Failed,
                            "The proxy " + proxy + " refused the connection: " + tunnel.detail + "."};
    case TunnelCheck::Unreachable:
        installerLog("There was an error reaching the proxy %s: %s", proxy.c_str(), tunnel.detail.c_str());
        return FetchOutcome{FetchOutcome::Retry, kConnectionError};
    case TunnelCheck::Cancelled:
        break;
    }
    return FetchOutcome{FetchOutcome::Cancelled, {}};
}

std::shared_ptr<httplib::Client> MyInstallerPane::renewDownloadClient()
{
    auto client = std::make_shared<httplib::Client>(m_server->origin());
    client->set_connection_timeout(m_options.connectionTimeoutSeconds);
    client->set_read_timeout(m_options.readTimeoutSeconds);
    client->set_default_headers({{"User-Agent", kUserAgent}});
    if (m_proxy) {
        client->set_proxy(m_proxy->host, m_proxy->port);
        if (!m_proxy->user.empty())
            client->set_proxy_basic_auth(m_proxy->user, m_proxy->password);
    }
    // Published only once it is set up, so stopTransfers sees a finished client. The caller's own
    // pointer keeps it alive after a release or a replacement.
    const std::lock_guard<std::mutex> lock(m_clientMutex);
    m_downloadClient = client;
    return client;
}

void MyInstallerPane::continueDownload()
{
    installerLog("Entered continueDownload");
    // With no wanted file at all this ends the pane straight away.
    if (m_filesDownloaded >= static_cast<int>(m_files.size())) {
        releaseDownloadClient();
        finished();
        return;
    }
    installerLog("Downloading next file");
    FileJob job;
    job.request.requestPath = m_files[static_cast<size_t>(m_filesDownloaded)];
    // "/v1/a.vx" gives "a.vx".
    job.request.fileName = job.request.requestPath.substr(job.request.requestPath.rfind('/') + 1);
    job.request.savePath = modelDirectory() + "/" + job.request.fileName;
    const auto listed = m_listedSha256.find(job.request.fileName);
    if (listed != m_listedSha256.end())
        job.request.listedSha256 = listed->second;
    job.cacheFolder = cacheDirectory();
    job.generation = m_generation;

    // Speed is measured per file, so its starting point is set anew.
    m_prevBytes = 0;
    m_prevTime = getCurrentTimeMonotonic();
    installerLog("File to download: %s -> %s", job.request.requestPath.c_str(),
                 job.request.savePath.c_str());
    // Counts files started, not completed: the first of four shows 1/4 and a total of 25 percent
    // from its start, and the next call finds the following index.
    m_filesDownloaded += 1;
    installerLog("Starting download");

    const unsigned long count = m_files.size();
    m_host.setLabelText(PaneLabel::DownloadStatus, "Downloading " + job.request.fileName);
    m_host.setLabelText(PaneLabel::DownloadCount,
                        formatText("%d/%lu (Speed: 0 MB/s)", m_filesDownloaded, count));
    m_host.setProgress(PaneProgress::Total,
                       static_cast<double>(m_filesDownloaded) / static_cast<double>(count) * 100.0);
    m_host.setLabelText(PaneLabel::Error, std::string());
    installerLog("Set labels and progress bar");

    m_executor.runInBackground([this, job] { fetchFile(job); });
}

void MyInstallerPane::fetchFile(const FileJob &job)
{
    for (int attempt = 1;; ++attempt) {
        if (!isCurrent(job.generation))
            return;
        // Starts as Failed, so an exception, which is not retried, needs only a message.
        FetchOutcome outcome{FetchOutcome::Failed, {}};
        try {
            outcome = fetchAndUnpack(job);
        } catch (const std::exception &error) {
            installerLog("Download of %s failed: %s", job.request.fileName.c_str(), error.what());
            outcome.message = "The download of " + job.request.fileName + " failed.";
        }
        // A Retry on the last attempt falls through to fileHandled, which treats it as a failure.
        if (outcome.kind == FetchOutcome::Retry && attempt < m_options.maxAttempts) {
            // The delay doubles: a first delay of 2 seconds gives 2, 4 and 8 for attempts 1, 2 and
            // 3.
            const int delay = m_options.firstRetryDelaySeconds << (attempt - 1);
            postIfCurrent(job.generation, [this, outcome, delay] {
                m_host.setLabelText(PaneLabel::Error,
                                    outcome.message + formatText(" Retrying in %d seconds.", delay));
            });
            // The condition ends the wait early once stopTransfers has made the job stale and
            // woken the sleepers. The reference to job holds, as this call blocks.
            m_executor.sleep(delay, [this, &job] { return !isCurrent(job.generation); });
            continue;
        }
        postIfCurrent(job.generation, [this, job, outcome] { fileHandled(job.generation, outcome); });
        return;
    }
}

FetchOutcome MyInstallerPane::fetchAndUnpack(const FileJob &job)
{
    const std::string fileName = job.request.fileName;
    const int generation = job.generation;
    if (const std::optional<FetchOutcome> stopped = checkProxy())
        return *stopped;
    const FetchLimits limits{m_options.maxDownloadBytes, m_options.downloadTimeoutSeconds,
                             [this] { return getCurrentTimeMonotonic(); }};
    // A fresh client for each attempt: one an attempt failed with may hold a half-open connection.
    const std::shared_ptr<httplib::Client> client = renewDownloadClient();
    // Progress comes on the background thread, so each report is posted to the main one with
    // copies of its values.
    FileFetcher fetcher(*client, m_cancelled, [this, fileName, generation](int64_t received, int64_t total) {
        postIfCurrent(generation,
                      [this, received, total, fileName] { handleSpeed(received, total, fileName); });
    }, limits);
    FetchOutcome outcome = fetcher.fetch(job.request);
    if (!endsWith(job.request.savePath, kArchiveSuffix))
        return outcome;
    const std::string target = job.cacheFolder + "/" + fileName;
    // An archive already up to date is unpacked again when its folder has gone missing.
    const bool unpack = outcome.kind == FetchOutcome::Saved
                     || (outcome.kind == FetchOutcome::Skipped && !isFolder(target));
    if (!unpack)
        return outcome;

    installerLog("Unzipping %s to %s", job.request.savePath.c_str(), target.c_str());
    // Overwriting is needed, since the folder may hold the previous archive's model.
    if (neuralutil::ModelReaderUtil::UncompressZip(job.request.savePath, job.cacheFolder, true).empty()) {
        // Removed, so that the next run downloads it again instead of finding it up to date.
        unlink(job.request.savePath.c_str());
        return {FetchOutcome::Failed, "The compiled model " + fileName + " could not be unpacked."};
    }
    // An error here is only logged; the file still counts as handled.
    const std::string error = m_options.preloadModel(target);
    if (!error.empty())
        installerLog("Model preloading error %s", error.c_str());
    return outcome;
}

void MyInstallerPane::fileHandled(int generation, const FetchOutcome &outcome)
{
    if (!isCurrent(generation))
        return;
    switch (outcome.kind) {
    case FetchOutcome::Skipped:
        installerLog("File matched... skipping");
        continueDownload();
        return;
    case FetchOutcome::Saved:
        installerLog("File Saved");
        continueDownload();
        return;
    case FetchOutcome::Retry:
    case FetchOutcome::Failed:
        fail(outcome.message);
        return;
    case FetchOutcome::Cancelled:
        return;
    }
}

void MyInstallerPane::handleSpeed(int64_t received, int64_t total, const std::string &fileName)
{
    const long long megabytes = received / 1000000;
    // Without a known size there is no fraction to show, so the bar keeps its value.
    if (total > 0) {
        const float fraction = static_cast<float>(received) / static_cast<float>(total);
        m_host.setProgress(PaneProgress::CurrentFile, fraction * 100.0f);
        m_host.setLabelText(PaneLabel::DownloadStatus,
                            formatText("Downloading %s. %lld / %lld MB", fileName.c_str(), megabytes,
                                   static_cast<long long>(total / 1000000)));
    } else {
        m_host.setLabelText(PaneLabel::DownloadStatus,
                            formatText("Downloading %s. %lld MB", fileName.c_str(), megabytes));
    }
    const int64_t now = getCurrentTimeMonotonic();
    // The clock counts whole seconds; further reports within the same one are skipped, which also
    // avoids a division by zero.
    if (now <= m_prevTime)
        return;
    // 12,000,000 more bytes in 3 seconds give 4,000,000 per second, shown as 4 MB/s; less than
    // 1,000,000 shows as 0.
    const double speed = static_cast<double>(received - m_prevBytes) / static_cast<double>(now - m_prevTime);
    m_prevBytes = received;
    m_prevTime = now;
    m_host.setLabelText(PaneLabel::DownloadCount,
                        formatText("%d/%lu (Speed: %lld MB/s)", m_filesDownloaded,
                               static_cast<unsigned long>(m_files.size()),
                               static_cast<long long>(speed) / 1000000));
    installerLog("Download progress: %lld / %lld", static_cast<long long>(received),
                 static_cast<long long>(total));
}

void MyInstallerPane::finished()
{
    installerLog("Downloads finished");
    // Set before gotoNextPane, because shouldExitPane and willExitPane read it.
    m_downloadFinished = true;
    m_host.setNextEnabled(true);
    installerLog("Deleting temp files");
    // Comes after the last use of dstRoot for the downloads. The file may be absent when the
    // default root was used, so failing is only logged.
    if (std::remove(dstRootTempFile().c_str()) != 0)
        installerLog("Unable to delete dstroot temp file: %s", std::strerror(errno));
    installerLog("Going to next pane");
    m_host.gotoNextPane();
}

// The reason must be a whole sentence, as more text follows it. Both buttons come back: Previous
// to enter the pane again for a new try, Next to go on without the models.
void MyInstallerPane::fail(const std::string &reason)
{
    installerLog("Downloads failed: %s", reason.c_str());
    releaseDownloadClient();
    m_downloadFailed = true;
    m_host.setLabelText(PaneLabel::Error, reason + " The AI models were not installed; go back to try again.");
    m_host.setPreviousEnabled(true);
    m_host.setNextEnabled(true);
}

void MyInstallerPane::stopTransfers()
{
    // Flag and generation change before the client is stopped and the sleepers are woken, so that
    // work returning from either finds itself stale and does not retry.
    m_cancelled = true;
    ++m_generation;
    std::shared_ptr<httplib::Client> client;
    {
        const std::lock_guard<std::mutex> lock(m_clientMutex);
        // Stopped through a copy taken under the lock: the copy keeps the client alive, and the
        // lock is not held during stop.
        client = m_downloadClient;
    }
    if (client)
        client->stop();
    m_executor.wakeSleepers();
}

void MyInstallerPane::releaseDownloadClient()
{
    const std::lock_guard<std::mutex> lock(m_clientMutex);
    m_downloadClient.reset();
}

bool MyInstallerPane::isCurrent(int generation) const
{
    // The generation catches tasks that outlived a stop once a new visit has cleared the flag.
    return generation == m_generation && !m_cancelled;
}

void MyInstallerPane::postIfCurrent(int generation, std::function<void()> task)
{
    m_executor.postToMain([this, generation, task = std::move(task)] {
        // Checked when the task runs, not when it is posted, as a stop may come in between.
        if (isCurrent(generation))
            task();
    });
}

} // namespace weightfetch
