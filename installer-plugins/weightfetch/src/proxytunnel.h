#pragma once

#include <weightfetch/serveraddress.h>

#include <atomic>
#include <string>

namespace weightfetch {

// What a proxy answered when asked for a tunnel to the server.
struct TunnelCheck
{
    enum Result { Open, Refused, Unreachable, Cancelled };
    Result result;
    std::string detail; // Refused: the proxy's status code and reason; Unreachable: what failed
};

// Asks the proxy for a tunnel to the server ("CONNECT host:port", with Basic credentials when the
// setting has a user) on a connection of its own, reads the answer's head and closes the connection,
// so that a proxy refusing the tunnel is known before the HTTP client goes through it. Connecting
// waits at most connectTimeoutSeconds, each read at most readTimeoutSeconds, and neither goes on
// once cancelled is set.
TunnelCheck checkProxyTunnel(const ProxySetting &proxy, const ServerAddress &server,
                             int connectTimeoutSeconds, int readTimeoutSeconds,
                             const std::atomic<bool> &cancelled);

} // namespace weightfetch
