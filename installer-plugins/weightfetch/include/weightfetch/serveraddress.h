#pragma once

#include <weightfetch/weightfetch_export.h>

#include <functional>
#include <optional>
#include <string>

namespace weightfetch {

// The model server: https, or plain http to this machine only.
struct WEIGHTFETCH_EXPORT ServerAddress
{
    std::string scheme;
    std::string host; // an IPv6 address keeps its brackets
    int port = 0;     // 0: the scheme's port

    // "scheme://host[:port]"
    std::string origin() const;
    bool isLoopback() const;
};

// The address of a URL such as "https://models.example.com" or "http://127.0.0.1:8080"; nothing,
// with the reason in error, when it is malformed or plain http to another machine.
WEIGHTFETCH_EXPORT std::optional<ServerAddress> parseServerAddress(const std::string &url,
                                                                   std::string *error);

struct ProxySetting
{
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
};

// Reads one environment variable; empty text when it is not set.
using Environment = std::function<std::string(const std::string &name)>;
WEIGHTFETCH_EXPORT std::string processEnvironment(const std::string &name);

// The proxy for the server from https_proxy (HTTPS_PROXY) or http_proxy, unless no_proxy (NO_PROXY)
// names the server or the server is this machine. A setting that is not understood gives no proxy
// and a reason naming the variable (not its value, which may hold a password).
WEIGHTFETCH_EXPORT std::optional<ProxySetting> proxyForServer(const ServerAddress &server,
                                                              const Environment &environment,
                                                              std::string *error);

} // namespace weightfetch
