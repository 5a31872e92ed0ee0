/*
 * Parses the model server's address and works out from environment variables which proxy, if any,
 * leads to it. An address is accepted with https, or with plain http when it names this machine.
 * Scheme and host are stored in lower case, which the loopback and no_proxy comparisons rely on.
 * The environment is passed in as a function, and a variable that is empty counts as unset.
 */
#include <weightfetch/serveraddress.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <regex>
#include <sstream>

namespace weightfetch {

namespace {

constexpr int kDefaultProxyPort = 1080;

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// No digits is valid and leaves port as it was, which is how a proxy without a port keeps 1080.
// Otherwise 1 to 65535 is accepted, so "0" and "70000" fail. The patterns that feed it allow at
// most five digits, which atoi can hold.
bool parsePort(const std::string &digits, int &port)
{
    if (digits.empty())
        return true;
    port = std::atoi(digits.c_str());
    return port > 0 && port <= 65535;
}

// The first of the names that is set; nullptr when none is.
const char *firstSetName(const Environment &environment, std::initializer_list<const char *> names)
{
    const auto set = std::find_if(names.begin(), names.end(), [&](const char *name) { return !environment(name).empty(); });
    return set == names.end() ? nullptr : *set;
}

std::string firstSet(const Environment &environment, std::initializer_list<const char *> names)
{
    const char *name = firstSetName(environment, names);
    return name ? environment(name) : std::string();
}

// Expects host in lower case. An entry covers the host itself and its subdomains, with or without
// a leading dot: "example.org" matches "a.example.org", where the character before the suffix is a
// dot, but not "notexample.org", where it is "t".
bool excludedByNoProxy(const std::string &host, const std::string &noProxy)
{
    std::stringstream list(noProxy);
    std::string entry;
    while (std::getline(list, entry, ',')) {
        entry.erase(std::remove_if(entry.begin(), entry.end(),
                                   [](unsigned char c) { return std::isspace(c); }),
                    entry.end());
        entry = lowerCase(entry);
        if (entry == "*")
            return true;
        if (!entry.empty() && entry.front() == '.')
            entry.erase(0, 1);
        if (entry.empty())
            continue;
        // The size check comes first because the subtractions below would wrap around for a host
        // shorter than the entry.
        if (host == entry
            || (host.size() > entry.size()
                && host.compare(host.size() - entry.size(), entry.size(), entry) == 0
                && host[host.size() - entry.size() - 1] == '.'))
            return true;
    }
    return false;
}

} // namespace

std::string ServerAddress::origin() const
{
    return scheme + "://" + host + (port ? ":" + std::to_string(port) : std::string());
}

bool ServerAddress::isLoopback() const
{
    // A dotted address that is not a valid one (an octet past 255, a leading zero) would be
    // looked up as a host name.
    in_addr ipv4{};
    // s_addr is in network byte order, so its first byte is the first octet and the whole
    // 127.x.x.x range counts. IPv6 is recognised only in the spelling "[::1]".
    return host == "localhost" || host == "[::1]"
        || (inet_pton(AF_INET, host.c_str(), &ipv4) == 1
            && reinterpret_cast<const unsigned char *>(&ipv4.s_addr)[0] == 127);
}

// Takes scheme, host and optional port, with at most one slash after them; a path, query or user
// name fails the pattern. error is written on each failure and must not be null.
std::optional<ServerAddress> parseServerAddress(const std::string &url, std::string *error)
{
    static const std::regex pattern(
        R"(^([A-Za-z][A-Za-z0-9+.-]*)://(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9.-]+)(?::([0-9]{1,5}))?/?$)");
    std::smatch match;
    ServerAddress address;
    if (!std::regex_match(url, match, pattern) || !parsePort(match[3].str(), address.port)) {
        // A user name and password in the address are not repeated where the log keeps them.
        const size_t at = url.find('@');
        const size_t start = url.find("://");
        const std::string shown = at != std::string::npos && start != std::string::npos && start < at
                                      ? url.substr(0, start + 3) + "…" + url.substr(at)
                                      : url;
        *error = "The model server address \"" + shown + "\" is not a valid address.";
        return std::nullopt;
    }
    address.scheme = lowerCase(match[1].str());
    address.host = lowerCase(match[2].str());
    if (address.scheme != "https" && address.scheme != "http") {
        *error = "The model server address \"" + url + "\" must use https.";
        return std::nullopt;
    }
    if (address.scheme == "http" && !address.isLoopback()) {
        *error = "The model server address \"" + url
               + "\" uses plain http, which is only allowed for this machine; use https.";
        return std::nullopt;
    }
    return address;
}

std::string processEnvironment(const std::string &name)
{
    const char *value = std::getenv(name.c_str());
    return value ? value : std::string();
}

// An empty result has two meanings: with error untouched the server is reached directly, with
// error set the proxy setting could not be read.
std::optional<ProxySetting> proxyForServer(const ServerAddress &server, const Environment &environment,
                                          std::string *error)
{
    if (server.isLoopback())
        return std::nullopt;
    const char *name = server.scheme == "https" ? firstSetName(environment, {"https_proxy", "HTTPS_PROXY"})
                                                : firstSetName(environment, {"http_proxy"});
    if (!name || excludedByNoProxy(server.host, firstSet(environment, {"no_proxy", "NO_PROXY"})))
        return std::nullopt;
    const std::string value = environment(name);

    static const std::regex pattern(
        R"(^(?:[Hh][Tt][Tt][Pp]://)?(?:([^:@/]*)(?::([^@/]*))?@)?(\[[0-9A-Fa-f:.]+\]|[^:/@\[\]]+)(?::([0-9]{1,5}))?/?$)");
    std::smatch match;
    ProxySetting proxy;
    proxy.port = kDefaultProxyPort;
    // The message names the variable but not its value, which may hold a password.
    if (!std::regex_match(value, match, pattern) || !parsePort(match[4].str(), proxy.port)) {
        *error = std::string("The proxy setting ") + name + " is not supported; give it as http://host:port.";
        return std::nullopt;
    }
    proxy.user = match[1].str();
    proxy.password = match[2].str();
    proxy.host = match[3].str();
    return proxy;
}

} // namespace weightfetch
