#include <weightfetch/deviceselector.h>
#include <weightfetch/digest.h>
#include <weightfetch/etag.h>
#include <weightfetch/installerlog.h>
#include <weightfetch/modelmanager.h>
#include <weightfetch/modelreaderutil.h>
#include <weightfetch/myinstallerpane.h>

#include "casenames.h"
#include "installtree.h"
#include "modelserver.h"
#include "refusingproxy.h"
#include "tricklingserver.h"

#include <neuralcore/nrclog.h>

#include <httplib.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using weightfetch::PaneDirection;
using weightfetch::PaneLabel;
using weightfetch::PaneProgress;

// The installer around the pane: records what the pane shows.
class RecordingHost : public weightfetch::InstallerHost
{
public:
    void setPreviousEnabled(bool enabled) override { previousEnabled = enabled; }
    void setNextEnabled(bool enabled) override { nextEnabled = enabled; }
    void gotoNextPane() override { ++nextPanes; }
    std::string targetPath() const override { return "/"; }
    void setLabelText(PaneLabel label, const std::string &text) override
    {
        labels[label].push_back(text);
    }
    void setProgress(PaneProgress bar, double percent) override { progress[bar].push_back(percent); }

    bool showed(PaneLabel label, const std::string &fragment) const
    {
        const auto found = labels.find(label);
        return found != labels.end()
            && std::any_of(found->second.begin(), found->second.end(), [&](const std::string &text) {
                   return text.find(fragment) != std::string::npos;
               });
    }

    bool previousEnabled = true;
    bool nextEnabled = true;
    int nextPanes = 0;
    std::map<PaneLabel, std::vector<std::string>> labels;
    std::map<PaneProgress, std::vector<double>> progress;
};

// A port of this machine on which nothing listens.
int closedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), length), 0);
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length), 0);
    close(fd);
    return ntohs(address.sin_port);
}

const char kCompiledModel[] = "tst-mlc.vx";

// A machine with one model description of three files (two plain ones and a compiled-model
// archive), a server that has them, and a pane whose clock and sleeper belong to the test.
class InstallerFlow : public InstallTree
{
protected:
    void SetUp() override
    {
        InstallTree::SetUp();
        options.paths = weightfetch::InstallerPaths::forDataHome(path("data"));
        options.paths.defaultInstallRoot = path("default-root");
        ASSERT_TRUE(fs::create_directories(options.paths.productSupportFolder));
        writeBytes(options.paths.installRootFile(), root);

        options.serverUrl = server.url();
        options.clock = [this] { return now.load(); };
        options.sleeper = [this](int seconds) {
            std::lock_guard<std::mutex> lock(mutex);
            sleeps.push_back(seconds);
        };
        options.environment = [](const std::string &) { return std::string(); };
        options.maxDownloadBytes = 4 << 20;

        machine.gpus.clear();
        machine.avx = true;
        machine.isWindows = false;
        previousMachine = neuralutil::SystemInfo::__pSystemInfo;
        neuralutil::SystemInfo::__pSystemInfo = &machine;
        neuralcore::DeviceSelector::__pDeviceSelector = std::make_unique<neuralcore::DeviceSelector>(false);

        weightfetch::setInstallerLogObserver([this](const std::string &line) {
            std::lock_guard<std::mutex> lock(mutex);
            logLines.push_back(line);
        });

        contents = {{"tst-a.vx", std::string(3000, 'a')},
                    {"tst-b.vx", std::string(1500000, 'b')},
                    {kCompiledModel, compiledModelArchive()}};
        for (const auto &[name, content] : contents)
            server.serve(name, content);
    }

    void TearDown() override
    {
        weightfetch::setInstallerLogObserver(nullptr);
        weightfetch::closeInstallerLog();
        nrcSetLogger(nullptr);
        neuralcore::DeviceSelector::__pDeviceSelector.reset();
        neuralcore::ModelManager::__pModelManager.reset();
        neuralutil::SystemInfo::__pSystemInfo = previousMachine;
    }

    // The description lists checksums for the files named in `listed`.
    void describeModels(const std::vector<std::string> &listed = {"tst-b.vx", kCompiledModel})
    {
        nlohmann::json checksums = nlohmann::json::object();
        for (const std::string &name : listed)
            checksums[name] = weightfetch::sha256Hex(contents.at(name));
        describe("tst", {"[N]-a.vx", "[N]-b.vx", "[N]-mlc.vx"}, checksums);
    }

    // Enters the pane and runs the main thread until the flow ends.
    void run(weightfetch::MyInstallerPane &pane)
    {
        pane.didEnterPane(PaneDirection::Next);
        // Only a guard against a hang: the flow itself never waits for the clock.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!pane.downloadFinished() && !pane.downloadFailed()
               && std::chrono::steady_clock::now() < giveUp)
            pane.executor().processMainTasks(std::chrono::milliseconds(50));
        ASSERT_TRUE(pane.downloadFinished() || pane.downloadFailed()) << "the flow did not end";
    }

    bool logged(const std::string &fragment)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::any_of(logLines.begin(), logLines.end(), [&](const std::string &line) {
            return line.find(fragment) != std::string::npos;
        });
    }
    std::vector<std::string> modelFolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(models))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string cache() const { return options.paths.cacheFolder(); }
    // Sends the requests to https://models.example.com through the proxy, with credentials; answers the
    // proxy's address.
    std::string throughProxy(const RefusingProxy &proxy)
    {
        const std::string address = "127.0.0.1:" + std::to_string(proxy.port());
        options.serverUrl = "https://models.example.com";
        options.environment = [address](const std::string &name) {
            return name == "https_proxy" ? "http://joe:S3cretPass@" + address : std::string();
        };
        return address;
    }

    ModelServer server;
    RecordingHost host;
    weightfetch::PaneOptions options;
    std::atomic<int64_t> now{1000};
    std::mutex mutex;
    std::vector<int> sleeps;
    std::vector<std::string> logLines;
    std::map<std::string, std::string> contents;
    neuralutil::SystemInfo machine{false};
    neuralutil::SystemInfo *previousMachine = nullptr;
};

TEST_F(InstallerFlow, InstallsEveryWantedFileWithProgress)
{
    describeModels();
    weightfetch::MyInstallerPane pane(host, options);
    run(pane);

    ASSERT_TRUE(pane.downloadFinished());
    EXPECT_EQ(pane.files(), (std::vector<std::string>{"/v1/tst-a.vx", "/v1/tst-b.vx", "/v1/tst-mlc.vx"}));
    for (const auto &[name, content] : contents)
        EXPECT_EQ(readBytes(models + "/" + name), content) << name;
    EXPECT_EQ(modelFolderEntries(),
              (std::vector<std::string>{"tst-a.vx", "tst-b.vx", "tst-mlc.vx", "tst.json"}))
        << "no temporary file is left";
    EXPECT_EQ(readBytes(cache() + "/tst-mlc.vx/model.bin"), "compiled model");

    for (const char *count : {"1/3 (Speed: 0 MB/s)", "2/3 (Speed: 0 MB/s)", "3/3 (Speed: 0 MB/s)"})
        EXPECT_TRUE(host.showed(PaneLabel::DownloadCount, count)) << count;
    const std::vector<double> &totals = host.progress[PaneProgress::Total];
    ASSERT_EQ(totals.size(), 3u);
    EXPECT_NEAR(totals[0], 100.0 / 3, 1e-9);
    EXPECT_DOUBLE_EQ(totals[2], 100.0);
    EXPECT_TRUE(host.showed(PaneLabel::DownloadStatus, "Downloading tst-b.vx. 1 / 1 MB"));
    EXPECT_DOUBLE_EQ(host.progress[PaneProgress::CurrentFile].back(), 100.0);

    EXPECT_TRUE(host.nextEnabled);
    EXPECT_FALSE(host.previousEnabled);
    EXPECT_EQ(host.nextPanes, 1);
    EXPECT_TRUE(pane.shouldExitPane(PaneDirection::Next));
    EXPECT_FALSE(fs::exists(options.paths.installRootFile()));
    EXPECT_TRUE(logged("Warning: no checksum is listed for tst-a.vx; accepted by its ETag"));
    EXPECT_NE(readBytes(options.paths.logFile()).find("Downloads finished"), std::string::npos);

    for (const std::string &agent : server.headerValues("User-Agent"))
        EXPECT_EQ(agent.rfind("weightfetch/", 0), 0u) << agent;
    EXPECT_EQ(server.count("GET /v1/tst-b.vx"), 1);
}

TEST_F(InstallerFlow, SkipsFilesThatMatchTheServersEtag)
{
    describeModels();
    writeBytes(models + "/tst-a.vx", contents.at("tst-a.vx"));
    weightfetch::MyInstallerPane pane(host, options);
    run(pane);

    ASSERT_TRUE(pane.downloadFinished());
    EXPECT_EQ(server.count("HEAD /v1/tst-a.vx"), 1);
    EXPECT_EQ(server.count("GET /v1/tst-a.vx"), 0);
    EXPECT_EQ(server.count("GET /v1/tst-b.vx"), 1);
    EXPECT_TRUE(logged("File matched... skipping"));
}

TEST_F(InstallerFlow, AnUpToDateArchiveIsUnpackedAgainWhenItsFolderIsGone)
{
    describeModels();
    for (const auto &[name, content] : contents)
        writeBytes(models + "/" + name, content);
    ASSERT_FALSE(fs::exists(cache() + "/tst-mlc.vx"));
    weightfetch::MyInstallerPane pane(host, options);
    run(pane);

    ASSERT_TRUE(pane.downloadFinished());
    EXPECT_EQ(server.count("GET /v1/tst-mlc.vx"), 0) << "the archive itself is up to date";
    EXPECT_EQ(readBytes(cache() + "/tst-mlc.vx/model.bin"), "compiled model");
}

TEST_F(InstallerFlow, AnArchiveThatCannotBeUnpackedKeepsTheModelThatWorked)
{
    describeModels();
    ASSERT_TRUE(fs::create_directories(cache() + "/tst-mlc.vx"));
    writeBytes(cache() + "/tst-mlc.vx/model.bin", "the model that worked");
    options.environment = [](const std::string &name) {
        return std::string(name == "WEIGHTFETCH_ARCHIVE_PASSWORD" ? "not the archives' password" : "");
    };
    weightfetch::MyInstallerPane pane(host, options);
    run(pane);

    ASSERT_TRUE(pane.downloadFailed());
    EXPECT_TRUE(host.showed(PaneLabel::Error, "The compiled model tst-mlc.vx could not be unpacked."));
    EXPECT_EQ(readBytes(cache() + "/tst-mlc.vx/model.bin"), "the model that worked");
    EXPECT_FALSE(fs::exists(models + "/tst-mlc.vx")) << "downloaded again by the next run";
}

TEST_F(InstallerFlow, AFileMatchingTheServerMustStillMatchItsChecksum)
{
    describeModels();
    const std::string stale(1500000, 'x');
    writeBytes(models + "/tst-b.vx", stale);
    server.serve("tst-b.vx", stale); // the server's copy differs from the one described
    weightfetch::MyInstallerPane pane(host, options);
    run(pane);

    ASSERT_TRUE(pane.downloadFailed()) << "not skipped as up to date";
    EXPECT_EQ(server.count("GET /v1/tst-b.vx"), 4);
    EXPECT_TRUE(host.showed(PaneLabel::Error, "The download of tst-b.vx does not match its checksum."));
}

TEST_F(InstallerFlow, RetriesFailedRequestsWithGrowingWaits)
{
    describeModels();
    server.failHeads(2);
    weightfetch::MyInstallerPane pane(host, options);
    run(pane);

    ASSERT_TRUE(pane.downloadFinished());
    EXPECT_EQ(sleeps, (std::vector<int>{5, 10}));
    EXPECT_EQ(server.count("HEAD /v1/tst-a.vx"), 3);
    EXPECT_TRUE(host.showed(PaneLabel::Error, "The model server answered 503 for tst-a.vx. Retrying in 5 seconds."));
    EXPECT_TRUE(host.showed(PaneLabel::Error, "Retrying in 10 seconds."));
    EXPECT_EQ(host.labels[PaneLabel::Error].back(), "") << "cleared when the next file starts";
}

struct RefusalCase
{
    const char *name;
    std::function<void(ModelServer &)> breakServer;
    std::vector<std::string> listed; // files with a listed checksum
    const char *reason;
};

const RefusalCase kRefusalCases[] = {
    {"missing_file", [](ModelServer &server) { server.remove("tst-b.vx"); }, {"tst-b.vx"},
     "The model server answered 404 for tst-b.vx."},
    {"wrong_checksum", [](ModelServer &server) { server.serve("tst-b.vx", "tampered"); }, {"tst-b.vx"},
     "The download of tst-b.vx does not match its checksum."},
    {"no_checksum_and_no_etag",
     [](ModelServer &server) { server.serve("tst-b.vx", std::string(1500000, 'b'), false); }, {},
     "The download of tst-b.vx could not be verified."},
    {"endless_body_past_the_announced_size",
     [](ModelServer &server) { server.serveEndless("tst-b.vx", 200000); }, {"tst-b.vx"},
     "The download of tst-b.vx is larger than the 200000 bytes announced."},
    {"endless_body_without_announced_size",
     [](ModelServer &server) { server.serveEndless("tst-b.vx", -1); }, {"tst-b.vx"},
     "The download of tst-b.vx is larger than the 4194304 bytes allowed."},
};

class RefusedDownloads : public InstallerFlow, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedDownloads, EndTheFlowWithAClearError)
{
    describeModels(GetParam().listed);
    GetParam().breakServer(server);
    weightfetch::MyInstallerPane pane(host, options);
    run(pane);

    ASSERT_TRUE(pane.downloadFailed());
    EXPECT_FALSE(pane.downloadFinished());
    EXPECT_EQ(sleeps, (std::vector<int>{5, 10, 20})) << "four attempts";
    EXPECT_EQ(modelFolderEntries(), (std::vector<std::string>{"tst-a.vx", "tst.json"}))
        << "nothing under the final name, no temporary file";
    EXPECT_EQ(server.count("HEAD /v1/tst-mlc.vx"), 0);
    ASSERT_FALSE(host.labels[PaneLabel::Error].empty());
    EXPECT_EQ(host.labels[PaneLabel::Error].back().rfind(GetParam().reason, 0), 0u)
        << host.labels[PaneLabel::Error].back();
    EXPECT_EQ(host.nextPanes, 0);
    EXPECT_TRUE(host.previousEnabled);
    EXPECT_TRUE(fs::exists(options.paths.installRootFile())) << "kept for another try";
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedDownloads, ::testing::ValuesIn(kRefusalCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(InstallerFlow, ADownloadThatOutlastsItsDeadlineEndsTheFlow)
{
    describeModels();
    const int step = options.downloadTimeoutSeconds / 4;
    server.serveEndless("tst-b.vx", -1, [this, step] { now += step; });
    weightfetch::MyInstallerPane pane(host, options);
    run(pane);

    ASSERT_TRUE(pane.downloadFailed());
    EXPECT_TRUE(sleeps.empty()) << "not tried again";
    EXPECT_EQ(host.labels[PaneLabel::Error].back(),
              "The download of tst-b.vx did not finish within 240 minutes. The AI models were not "
              "installed; go back to try again.");
    EXPECT_EQ(modelFolderEntries(), (std::vector<std::string>{"tst-a.vx", "tst.json"}));
}

// A server that sends the headers of its answer to the HEAD or the GET request a byte at a time,
// each byte a read within the read timeout.
class TrickledHeaders : public InstallerFlow, public ::testing::WithParamInterface<const char *> {};

TEST_P(TrickledHeaders, EndTheFlowAtTheDeadline)
{
    describeModels();
    const int step = options.downloadTimeoutSeconds / 4;
    TricklingServer trickling(GetParam(), [this, step] { now += step; });
    options.serverUrl = trickling.url();
    weightfetch::MyInstallerPane pane(host, options);
    run(pane);

    ASSERT_TRUE(pane.downloadFailed());
    EXPECT_TRUE(sleeps.empty()) << "not tried again";
    EXPECT_EQ(host.labels[PaneLabel::Error].back(),
              "The download of tst-a.vx did not finish within 240 minutes. The AI models were not "
              "installed; go back to try again.");
}

INSTANTIATE_TEST_SUITE_P(Methods, TrickledHeaders, ::testing::Values("HEAD", "GET"),
                         [](const auto &info) { return std::string(info.param); });

TEST_F(InstallerFlow, ServerEtagsAreLoggedQuotedAndEscaped)
{
    describeModels(); // no checksum for tst-a.vx: its ETag is compared and checked
    writeBytes(models + "/tst-a.vx", "an older copy");
    server.setEtag("tst-a.vx", "\"abc\x1b[2J\x01\x7f\"");
    weightfetch::MyInstallerPane pane(host, options);
    run(pane);

    ASSERT_TRUE(pane.downloadFailed());
    const std::string quoted = R"("\"abc\x1b[2J\x01\x7f\"")";
    EXPECT_TRUE(logged("to target " + quoted));
    EXPECT_TRUE(logged("No checksum is listed for tst-a.vx and its ETag " + quoted + " does not match"));
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string &line : logLines)
        EXPECT_EQ(line.find_first_of("\x1b\x01\x7f"), std::string::npos) << line;
}

TEST_F(InstallerFlow, OfflineMachineEndsWithAConnectionError)
{
    describeModels();
    options.serverUrl = "http://127.0.0.1:" + std::to_string(closedPort());
    weightfetch::MyInstallerPane pane(host, options);
    run(pane);

    ASSERT_TRUE(pane.downloadFailed());
    EXPECT_EQ(sleeps, (std::vector<int>{5, 10, 20}));
    EXPECT_TRUE(host.showed(PaneLabel::Error, "A connection error has been encountered. Please check "
                                              "your connection/firewall settings. Retrying in 5 seconds."));
    EXPECT_TRUE(logged("There was an error sending a head request: Connection"));
}

struct ProxyRefusalCase
{
    const char *name;
    const char *answer;
    bool keepOpen;
    const char *shown; // the answer as the message names it
};

const ProxyRefusalCase kProxyRefusalCases[] = {
    {"auth_required_then_close",
     "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"corp\"\r\n"
     "Content-Length: 0\r\nConnection: close\r\n\r\n",
     false, "407 Proxy Authentication Required"},
    {"forbidden_then_close", "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", false,
     "403 Forbidden"},
    {"http_1_0_not_implemented", "HTTP/1.0 501 Not Implemented\r\n\r\n", false, "501 Not Implemented"},
    {"auth_required_kept_open",
     "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"corp\"\r\n"
     "Content-Length: 0\r\n\r\n",
     true, "407 Proxy Authentication Required"},
    {"ok_then_close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", false, "200 OK, closing the connection"},
    {"http_1_0_ok", "HTTP/1.0 200 OK\r\n\r\n", true, "200 OK, closing the connection"},
};

// A proxy that refuses the tunnel to the server, or answers that it ends the connection, ends the
// run at once, naming its answer and not the credentials.
class RefusingProxies : public InstallerFlow, public ::testing::WithParamInterface<ProxyRefusalCase> {};

TEST_P(RefusingProxies, EndTheFlowNamingTheAnswer)
{
    describeModels();
    RefusingProxy proxy({GetParam().answer}, GetParam().keepOpen);
    const std::string address = throughProxy(proxy);
    weightfetch::MyInstallerPane pane(host, options);
    run(pane);

    ASSERT_TRUE(pane.downloadFailed());
    EXPECT_TRUE(sleeps.empty()) << "not tried again";
    EXPECT_EQ(host.labels[PaneLabel::Error].back(),
              "The proxy " + address + " refused the connection: " + GetParam().shown
                  + ". The AI models were not installed; go back to try again.");
    const std::vector<std::string> requests = proxy.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front(), "CONNECT models.example.com:443 HTTP/1.1\r\nHost: models.example.com:443\r\n"
                                "Proxy-Authorization: Basic am9lOlMzY3JldFBhc3M=\r\n\r\n");
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string &line : logLines) {
        EXPECT_EQ(line.find("S3cretPass"), std::string::npos) << line;
        EXPECT_EQ(line.find("am9lOlMzY3JldFBhc3M="), std::string::npos) << line;
    }
}

// A proxy that grants the tunnel once and refuses it the next time, keeping the connection open:
// every attempt starts on a connection of its own.
TEST_F(InstallerFlow, RetriesThroughAProxyStartAfresh)
{
    describeModels();
    RefusingProxy proxy({"HTTP/1.1 200 Connection established\r\n\r\n",
                         "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                         "realm=\"corp\"\r\nContent-Length: 0\r\n\r\n"},
                        true);
    throughProxy(proxy);
    weightfetch::MyInstallerPane pane(host, options);
    run(pane);

    ASSERT_TRUE(pane.downloadFailed());
    EXPECT_EQ(sleeps, (std::vector<int>{5, 10, 20}));
    EXPECT_EQ(proxy.requests().size(), 8u) << "a tunnel request of its own and the client's, each attempt";
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusingProxies, ::testing::ValuesIn(kProxyRefusalCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(InstallerFlow, PlainHttpToAnotherMachineIsRefused)
{
    describeModels();
    options.serverUrl = "http://models.example.com";
    weightfetch::MyInstallerPane pane(host, options);
    run(pane);

    ASSERT_TRUE(pane.downloadFailed());
    EXPECT_TRUE(host.showed(PaneLabel::Error, "only allowed for this machine"));
}

TEST_F(InstallerFlow, WithoutDescriptionsNothingIsDeleted)
{
    writeBytes(models + "/old.vx", "old");
    ASSERT_TRUE(fs::create_directories(cache() + "/older-mlc.vx"));
    weightfetch::MyInstallerPane pane(host, options);
    run(pane);

    ASSERT_TRUE(pane.downloadFinished());
    EXPECT_TRUE(pane.files().empty());
    EXPECT_TRUE(fs::exists(models + "/old.vx"));
    EXPECT_TRUE(fs::exists(cache() + "/older-mlc.vx"));
    EXPECT_TRUE(logged("Entered continueDownload"));
    EXPECT_EQ(host.nextPanes, 1);
}

// A root that holds no installation is not "up to date": the run fails, naming it.
TEST_F(InstallerFlow, ARootWithoutAnInstallationFails)
{
    fs::remove_all(models);
    weightfetch::MyInstallerPane pane(host, options);
    run(pane);

    ASSERT_TRUE(pane.downloadFailed());
    EXPECT_TRUE(host.showed(PaneLabel::Error, "No installation of Varnel Lumvex was found in " + root + "."));
    EXPECT_FALSE(fs::exists(models));
}

// A description that cannot be read would make its model's files look unwanted: the run changes
// nothing and fails, naming it.
TEST_F(InstallerFlow, ADamagedDescriptionKeepsEveryModelFileAndFailsTheRun)
{
    describeModels();
    writeBytes(models + "/beta.json", R"({"name": "beta", "version": "1.0", "ena)");
    writeBytes(models + "/beta-64.vx", "beta's model");
    weightfetch::MyInstallerPane pane(host, options);
    run(pane);

    ASSERT_TRUE(pane.downloadFailed());
    EXPECT_TRUE(host.showed(PaneLabel::Error, "The model description beta.json is damaged or cannot be read; no model file was changed."));
    EXPECT_TRUE(fs::exists(models + "/beta-64.vx"));
    EXPECT_TRUE(pane.files().empty());
}

TEST_F(InstallerFlow, DeletesOnlyUnwantedModelFilesAndNeverFollowsLinks)
{
    describeModels();
    const std::string outside = path("outside");
    ASSERT_TRUE(fs::create_directories(outside));
    writeBytes(outside + "/keep.bin", "keep");
    writeBytes(models + "/old.vx", "old");
    writeBytes(models + "/notes.txt", "notes");
    writeBytes(models + "/odd name.vx", "odd");
    fs::create_directory_symlink(outside, models + "/linked-mlc.vx");
    ASSERT_TRUE(fs::create_directories(cache() + "/stale-mlc.vx/sub"));
    fs::create_directory_symlink(outside, cache() + "/stale-mlc.vx/sub/link");

    weightfetch::MyInstallerPane pane(host, options);
    run(pane);

    ASSERT_TRUE(pane.downloadFinished());
    EXPECT_EQ(modelFolderEntries(), (std::vector<std::string>{"notes.txt", "odd name.vx", "tst-a.vx",
                                                              "tst-b.vx", "tst-mlc.vx", "tst.json"}));
    EXPECT_FALSE(fs::exists(cache() + "/stale-mlc.vx"));
    EXPECT_TRUE(fs::exists(cache() + "/tst-mlc.vx"));
    EXPECT_EQ(readBytes(outside + "/keep.bin"), "keep");
    EXPECT_TRUE(logged("Deleting old model file " + models + "/old.vx"));
}

TEST_F(InstallerFlow, RemovesOnlyItsOwnLeftoversOfInterruptedRuns)
{
    describeModels();
    ASSERT_TRUE(fs::create_directories(cache()));
    const struct
    {
        std::string path;
        bool folder;
        bool stale;
        bool removed;
    } leftovers[] = {
        {models + "/tst-b.vx.Ab12Cd.part", false, true, true},
        {models + "/gone.vx.x1Y2z3.part", false, true, true},
        {cache() + "/older-mlc.vx.part", true, true, true},
        {cache() + "/older-mlc.vx.old", true, true, true},
        {models + "/tst-a.vx.Qw12Er.part", false, false, false}, // another run may still write it
        {cache() + "/newer-mlc.vx.part", true, false, false},
        {models + "/notes.txt.Ab12Cd.part", false, true, false}, // not a model file's
        {models + "/tst-b.vx.part", false, true, false},
        {models + "/tst-b.vx.Ab-2Cd.part", false, true, false},
        {models + "/tst-b.vx.Ab12Cd.part.bak", false, true, false},
        {models + "/tst-a.vx.Zz99Yy.part", true, true, false}, // a folder under a download's name
        {cache() + "/tst-mlc.vx.old", false, true, false},       // a file under a folder's name
        {cache() + "/notes.part", true, true, false},
    };
    for (const auto &leftover : leftovers) {
        if (leftover.folder) {
            ASSERT_TRUE(fs::create_directories(leftover.path + "/sub"));
            writeBytes(leftover.path + "/sub/part.bin", "part");
        } else {
            writeBytes(leftover.path, "part");
        }
        if (leftover.stale)
            fs::last_write_time(leftover.path, fs::file_time_type::clock::now() - std::chrono::hours(48));
    }

    weightfetch::MyInstallerPane pane(host, options);
    run(pane);

    ASSERT_TRUE(pane.downloadFinished());
    for (const auto &leftover : leftovers)
        EXPECT_EQ(fs::exists(leftover.path), !leftover.removed) << leftover.path;
    EXPECT_TRUE(logged("Removing the leftover " + models + "/tst-b.vx.Ab12Cd.part of an interrupted run"));
}

TEST_F(InstallerFlow, FileNamesThatAreNotModelFileNamesAreIgnored)
{
    describe("tst", {"[N]-a.vx", "../[N]-escape.vx", "sub/[N].vx", "[N] spaced.vx", "[N].bin", "[N]\x1b[2J.vx"}, {});
    weightfetch::MyInstallerPane pane(host, options);
    run(pane);

    ASSERT_TRUE(pane.downloadFinished());
    EXPECT_EQ(pane.files(), std::vector<std::string>{"/v1/tst-a.vx"});
    EXPECT_TRUE(logged("Ignoring invalid model file name \"../tst-escape.vx\""));
    EXPECT_TRUE(logged("Ignoring invalid model file name \"tst\\x1b[2J.vx\""));
}

TEST_F(InstallerFlow, PreloadErrorsAreLoggedAndTheFlowGoesOn)
{
    describeModels();
    std::string preloaded;
    options.preloadModel = [&preloaded](const std::string &folder) {
        preloaded = folder;
        return std::string("not prepared");
    };
    weightfetch::MyInstallerPane pane(host, options);
    run(pane);

    ASSERT_TRUE(pane.downloadFinished());
    EXPECT_EQ(preloaded, cache() + "/tst-mlc.vx");
    EXPECT_TRUE(logged("Model preloading error not prepared"));
}

TEST_F(InstallerFlow, LeavingThePaneStopsRetrying)
{
    describeModels();
    server.failHeads(100);
    std::promise<void> sleeping;
    std::promise<void> left;
    std::shared_future<void> leftFuture = left.get_future().share();
    options.sleeper = [&sleeping, leftFuture](int) {
        sleeping.set_value();
        leftFuture.wait();
    };
    weightfetch::MyInstallerPane pane(host, options);
    pane.didEnterPane(PaneDirection::Next);
    sleeping.get_future().wait();
    EXPECT_TRUE(pane.shouldExitPane(PaneDirection::Previous));
    EXPECT_FALSE(pane.shouldExitPane(PaneDirection::Next));
    pane.willExitPane(PaneDirection::Previous);
    left.set_value();
    pane.executor().waitForBackground();
    pane.executor().processMainTasks(std::chrono::milliseconds(0));

    EXPECT_EQ(server.count("HEAD /v1/tst-a.vx"), 1);
    EXPECT_FALSE(pane.downloadFinished());
    EXPECT_FALSE(pane.downloadFailed());
    EXPECT_EQ(host.nextPanes, 0);
}

TEST_F(InstallerFlow, SpeedAndSizesNeedNoKnownTotal)
{
    weightfetch::MyInstallerPane pane(host, options);
    now = 1002; // the first report only sets the reference
    pane.handleSpeed(4000000, 0, "x.vx");
    EXPECT_EQ(host.labels[PaneLabel::DownloadStatus].back(), "Downloading x.vx. 4 MB");
    EXPECT_TRUE(host.progress[PaneProgress::CurrentFile].empty());
    EXPECT_EQ(host.labels[PaneLabel::DownloadCount].back(), "0/0 (Speed: 0 MB/s)");

    now = 1004;
    pane.handleSpeed(8000000, 16000000, "x.vx");
    EXPECT_EQ(host.labels[PaneLabel::DownloadStatus].back(), "Downloading x.vx. 8 / 16 MB");
    EXPECT_DOUBLE_EQ(host.progress[PaneProgress::CurrentFile].back(), 50.0);
    EXPECT_EQ(host.labels[PaneLabel::DownloadCount].back(), "0/0 (Speed: 2 MB/s)");
}

struct RootCase
{
    const char *name;
    std::function<std::string(const std::string &root)> content; // null: no file
    bool accepted;
};

const RootCase kRootCases[] = {
    {"exact", [](const std::string &root) { return root; }, true},
    {"trimmed", [](const std::string &root) { return "  " + root + "\n"; }, true},
    {"relative", [](const std::string &) { return std::string("root"); }, false},
    {"missing_folder", [](const std::string &root) { return root + "/missing"; }, false},
    {"empty", [](const std::string &) { return std::string(); }, false},
    {"no_file", nullptr, false},
};

class InstallRoot : public InstallerFlow, public ::testing::WithParamInterface<RootCase> {};

TEST_P(InstallRoot, IsAnExistingAbsoluteFolder)
{
    if (GetParam().content)
        writeBytes(options.paths.installRootFile(), GetParam().content(root));
    else
        fs::remove(options.paths.installRootFile());
    weightfetch::MyInstallerPane pane(host, options);
    EXPECT_EQ(pane.dstRoot(), GetParam().accepted ? root : options.paths.defaultInstallRoot);
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallRoot, ::testing::ValuesIn(kRootCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
