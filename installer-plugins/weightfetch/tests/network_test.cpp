#include <weightfetch/paneexecutor.h>
#include <weightfetch/serveraddress.h>

#include "casenames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace {

using weightfetch::parseServerAddress;

struct AddressCase
{
    const char *name;
    const char *url;
    const char *origin; // empty: refused
};

const AddressCase kAddressCases[] = {
    {"https", "https://models.example.com", "https://models.example.com"},
    {"https_port_and_slash", "HTTPS://Models.Example.com:8443/", "https://models.example.com:8443"},
    {"http_loopback", "http://127.0.0.1:8080", "http://127.0.0.1:8080"},
    {"http_localhost", "http://localhost", "http://localhost"},
    {"http_ipv6_loopback", "http://[::1]:9000", "http://[::1]:9000"},
    {"http_elsewhere", "http://models.example.com", ""},
    {"http_lookalike", "http://127.0.0.1.example.com", ""},
    {"http_loopback_range", "http://127.255.0.9", "http://127.255.0.9"},
    {"http_octet_past_255", "http://127.0.0.256", ""},
    {"http_leading_zero", "http://127.08.0.1", ""},
    {"other_scheme", "ftp://models.example.com", ""},
    {"with_path", "https://models.example.com/v1", ""},
    {"bad_port", "https://models.example.com:99999", ""},
    {"no_scheme", "models.example.com", ""},
};

class ServerAddresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ServerAddresses, AllowPlainHttpOnlyToThisMachine)
{
    std::string error;
    const auto address = parseServerAddress(GetParam().url, &error);
    if (*GetParam().origin) {
        ASSERT_TRUE(address) << error;
        EXPECT_EQ(address->origin(), GetParam().origin);
    } else {
        EXPECT_FALSE(address);
        EXPECT_NE(error.find(GetParam().url), std::string::npos) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerAddresses, ::testing::ValuesIn(kAddressCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A user name and password in the address are refused, and the message (which the log keeps) does
// not repeat them.
TEST(ServerAddress, RefusedCredentialsAreNotRepeated)
{
    std::string error;
    EXPECT_FALSE(parseServerAddress("https://joe:S3cretPass@models.example.com", &error));
    EXPECT_EQ(error.find("S3cret"), std::string::npos) << error;
    EXPECT_EQ(error.find("joe"), std::string::npos) << error;
    EXPECT_NE(error.find("@models.example.com"), std::string::npos) << error;
}

struct ProxyCase
{
    const char *name;
    const char *server;
    std::map<std::string, std::string> environment;
    const char *host; // empty: no proxy
    int port;
    const char *user;
    bool refused = false; // the setting is not understood: the run must not go on without it
};

const ProxyCase kProxyCases[] = {
    {"https_proxy", "https://models.example.com", {{"https_proxy", "http://proxy.corp:3128"}}, "proxy.corp", 3128, ""},
    {"upper_case_fallback", "https://models.example.com", {{"HTTPS_PROXY", "proxy.corp:8080/"}}, "proxy.corp", 8080, ""},
    {"default_port_and_credentials", "https://models.example.com",
     {{"https_proxy", "http://joe:secret@proxy.corp"}}, "proxy.corp", 1080, "joe"},
    {"http_proxy_not_for_https", "https://models.example.com", {{"http_proxy", "proxy.corp:3128"}}, "", 0, ""},
    {"no_proxy_domain", "https://models.example.com",
     {{"https_proxy", "proxy.corp:3128"}, {"no_proxy", "localhost, .example.com"}}, "", 0, ""},
    {"no_proxy_other_domain", "https://models.example.com",
     {{"https_proxy", "proxy.corp:3128"}, {"no_proxy", "ample.com"}}, "proxy.corp", 3128, ""},
    {"no_proxy_star", "https://models.example.com", {{"https_proxy", "proxy.corp:3128"}, {"NO_PROXY", "*"}}, "", 0, ""},
    {"loopback_never_proxied", "http://127.0.0.1:8080", {{"http_proxy", "proxy.corp:3128"}}, "", 0, ""},
    {"malformed", "https://models.example.com", {{"https_proxy", "http://:3128"}}, "", 0, "", true},
    {"https_scheme", "https://models.example.com", {{"HTTPS_PROXY", "https://joe:pw@proxy.corp:3128"}}, "", 0, "", true},
};

class Proxies : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(Proxies, ComeFromTheEnvironment)
{
    std::string error;
    const auto server = parseServerAddress(GetParam().server, &error);
    ASSERT_TRUE(server) << error;
    const auto proxy = weightfetch::proxyForServer(*server, [](const std::string &name) {
        const auto found = GetParam().environment.find(name);
        return found == GetParam().environment.end() ? std::string() : found->second;
    }, &error);
    if (GetParam().refused) {
        // Named without its value, which may hold a password.
        const std::string name = GetParam().environment.begin()->first;
        EXPECT_EQ(error, "The proxy setting " + name + " is not supported; give it as http://host:port.");
    } else {
        EXPECT_EQ(error, "");
    }
    if (*GetParam().host) {
        ASSERT_TRUE(proxy);
        EXPECT_EQ(proxy->host, GetParam().host);
        EXPECT_EQ(proxy->port, GetParam().port);
        EXPECT_EQ(proxy->user, GetParam().user);
    } else {
        EXPECT_FALSE(proxy);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Proxies, ::testing::ValuesIn(kProxyCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PaneExecutor, WakingCutsARealSleepShort)
{
    weightfetch::PaneExecutor executor;
    std::atomic<bool> leaving{false};
    executor.runInBackground([&] { executor.sleep(3600, [&] { return leaving.load(); }); });
    leaving = true;
    executor.wakeSleepers();
    executor.waitForBackground(); // returns at once, not after an hour
}

TEST(PaneExecutor, RunsBackgroundTasksInOrderAndMainTasksOnTheCaller)
{
    weightfetch::PaneExecutor executor;
    std::vector<int> order;
    std::thread::id mainThread;
    for (int i = 0; i < 3; ++i) {
        executor.runInBackground([&, i] {
            executor.postToMain([&, i] {
                order.push_back(i);
                mainThread = std::this_thread::get_id();
            });
        });
    }
    executor.waitForBackground();
    executor.processMainTasks(std::chrono::milliseconds(0));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(mainThread, std::this_thread::get_id());
}

} // namespace
