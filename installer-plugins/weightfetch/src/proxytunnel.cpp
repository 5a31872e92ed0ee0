/*
 * Opens a TCP connection to a proxy, sends a CONNECT request for the server and turns the answer
 * into a TunnelCheck. The socket is non-blocking, and connecting, sending and receiving go through
 * waitFor, which gives them their timeouts and lets them be cancelled. A failed step ends the
 * check with its own result; only an answer with some bytes in it reaches judge. The Connection
 * object owns the socket and closes it on the way out, so a tunnel that was opened is not kept.
 */
#include "proxytunnel.h"

#include <openssl/evp.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <regex>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace weightfetch {

namespace {

// Waits are cut into slices this long so that cancelling is noticed.
constexpr int kSliceMilliseconds = 100;
// Proxies answer a tunnel request with a few short lines; reading stops here.
constexpr size_t kMaxAnswer = 8192;
// Bounds the proxy's own words in the detail text, not the status code before them.
constexpr size_t kMaxReasonShown = 100;

// Each started group of 3 bytes gives 4 characters, and EVP_EncodeBlock adds a terminating zero,
// hence the + 1: 4 bytes need 4 * ((4 + 2) / 3) + 1 = 9, of which the returned 8 are kept.
std::string base64(const std::string &text)
{
    std::vector<unsigned char> encoded(4 * ((text.size() + 2) / 3) + 1);
    const int size = EVP_EncodeBlock(encoded.data(), reinterpret_cast<const unsigned char *>(text.data()),
                                     static_cast<int>(text.size()));
    return std::string(encoded.begin(), encoded.begin() + size);
}

// Owns a socket descriptor, with -1 for none. Copying is ruled out because two owners would close
// the same descriptor.
class Connection
{
public:
    Connection() = default;
    ~Connection()
    {
        if (fd >= 0)
            close(fd);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    int fd = -1;
};

enum class Wait { Ready, TimedOut, Cancelled };

// Waits until fd is ready for events (or has failed, which the next call on it reports).
Wait waitFor(int fd, short events, int seconds, const std::atomic<bool> &cancelled)
{
    // The limit covers this one call, so a peer that keeps sending a little at a time starts a new
    // one with each read. With 0 seconds the result is TimedOut without a poll.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!cancelled) {
        if (std::chrono::steady_clock::now() >= end)
            return Wait::TimedOut;
        pollfd watched{fd, events, 0};
        const int ready = poll(&watched, 1, kSliceMilliseconds);
        // 0 means that the slice ran out and EINTR that a signal came in; both go round again to
        // check for cancelling and the deadline.
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return Wait::Ready;
    }
    return Wait::Cancelled;
}

TunnelCheck unreachable(const std::string &what)
{
    return {TunnelCheck::Unreachable, what};
}

TunnelCheck waitFailure(Wait wait, const char *step)
{
    return wait == Wait::Cancelled ? TunnelCheck{TunnelCheck::Cancelled, {}}
                                   : unreachable(std::string(step) + " timed out");
}

// Connects to the first of the proxy's addresses that answers: Open once connected, otherwise why not.
TunnelCheck connectTo(const ProxySetting &proxy, int timeoutSeconds, const std::atomic<bool> &cancelled,
                      Connection &connection)
{
    // getaddrinfo takes an IPv6 address without brackets, so "[::1]" becomes "::1".
    std::string host = proxy.host;
    if (host.size() > 2 && host.front() == '[')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *addresses = nullptr;
    const int lookup = getaddrinfo(host.c_str(), std::to_string(proxy.port).c_str(), &hints, &addresses);
    if (lookup != 0)
        return unreachable(gai_strerror(lookup));
    std::string error = "no address";
    // An address that fails leaves its error behind and the next one is tried, so the last error
    // is the one reported. A timeout or a cancellation ends the whole attempt instead.
    for (const addrinfo *address = addresses; address && connection.fd < 0; address = address->ai_next) {
        const int fd = socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                              address->ai_protocol);
        if (fd < 0) {
            error = std::strerror(errno);
            continue;
        }
        int status = connect(fd, address->ai_addr, address->ai_addrlen) == 0 ? 0 : errno;
        if (status == EINPROGRESS) {
            const Wait wait = waitFor(fd, POLLOUT, timeoutSeconds, cancelled);
            if (wait != Wait::Ready) {
                close(fd);
                freeaddrinfo(addresses);
                return waitFailure(wait, "Connecting");
            }
            // Becoming writable only says that the connection attempt is over. SO_ERROR holds its
            // outcome and replaces EINPROGRESS in status, with 0 for connected.
            socklen_t length = sizeof status;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &length);
        }
        if (status == 0) {
            connection.fd = fd;
        } else {
            error = std::strerror(status);
            close(fd);
        }
    }
    freeaddrinfo(addresses);
    return connection.fd >= 0 ? TunnelCheck{TunnelCheck::Open, {}} : unreachable(error);
}

// A tunnel is open on a 2xx answer that keeps the connection; anything else is refused, named by its
// status code and reason. A 2xx that ends the connection (closed, "Connection: close", or HTTP/1.0
// without "Connection established") gives no tunnel, and the HTTP client would lock up closing it.
TunnelCheck judge(const std::string &answer, bool closed)
{
    static const std::regex statusPattern(R"(^HTTP/([0-9]\.[0-9]) ([0-9]{3})(?: ([^\r\n]*))?\r\n)");
    static const std::regex closingPattern(R"(\r\nConnection:[ \t]*close[ \t]*\r\n)", std::regex::icase);
    std::smatch match;
    if (!std::regex_search(answer, match, statusPattern))
        return {TunnelCheck::Refused, "an answer that is not HTTP"};
    const std::string reason = match[3].str();
    std::string shown = match[2].str();
    if (!reason.empty())
        shown += " " + reason.substr(0, kMaxReasonShown);
    // The reason comes from the proxy, so bytes outside printable ASCII are masked. The status
    // code is digits by the pattern, so the check of its first character below is not affected.
    for (char &c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            c = '?';
    }
    if (shown[0] != '2')
        return {TunnelCheck::Refused, shown};
    // Compares the full reason, not the shortened one. "HTTP/1.1 200 OK" on a kept connection
    // passes, while "HTTP/1.0 200 OK" is refused as "200 OK, closing the connection".
    if (closed || (match[1] == "1.0" && reason != "Connection established")
        || std::regex_search(answer, closingPattern))
        return {TunnelCheck::Refused, shown + ", closing the connection"};
    return {TunnelCheck::Open, shown};
}

} // namespace

TunnelCheck checkProxyTunnel(const ProxySetting &proxy, const ServerAddress &server,
                             int connectTimeoutSeconds, int readTimeoutSeconds,
                             const std::atomic<bool> &cancelled)
{
    Connection connection;
    const TunnelCheck connected = connectTo(proxy, connectTimeoutSeconds, cancelled, connection);
    if (connected.result != TunnelCheck::Open)
        return connected;

    // Port 0 stands for the scheme's default, so an https server without a port is asked for as
    // host:443.
    const std::string target =
        server.host + ":" + std::to_string(server.port ? server.port : server.scheme == "https" ? 443 : 80);
    std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
    if (!proxy.user.empty())
        request += "Proxy-Authorization: Basic " + base64(proxy.user + ":" + proxy.password) + "\r\n";
    request += "\r\n";
    for (size_t sent = 0; sent < request.size();) {
        const Wait wait = waitFor(connection.fd, POLLOUT, readTimeoutSeconds, cancelled);
        if (wait != Wait::Ready)
            return waitFailure(wait, "Sending");
        // May take just part of the request, so sent moves on by what was accepted. MSG_NOSIGNAL
        // turns a connection closed by the proxy into an error here rather than a SIGPIPE, which
        // by default ends the process.
        const ssize_t size = send(connection.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (size < 0 && errno != EAGAIN && errno != EINTR)
            return unreachable(std::strerror(errno));
        sent += size > 0 ? static_cast<size_t>(size) : 0;
    }

    std::string answer;
    bool closed = false;
    // Stops at the blank line that ends the head, at the end of the stream or at the size limit. A
    // close that follows the blank line is not seen here, so judge also looks for the Connection
    // header.
    while (!closed && answer.find("\r\n\r\n") == std::string::npos && answer.size() < kMaxAnswer) {
        const Wait wait = waitFor(connection.fd, POLLIN, readTimeoutSeconds, cancelled);
        if (wait != Wait::Ready)
            return waitFailure(wait, "Waiting for the answer");
        char buffer[512];
        const ssize_t size = recv(connection.fd, buffer, sizeof buffer, 0);
        if (size < 0 && errno != EAGAIN && errno != EINTR)
            return unreachable(std::strerror(errno));
        closed = size == 0;
        if (size > 0)
            answer.append(buffer, static_cast<size_t>(size));
    }
    if (answer.empty())
        return unreachable("the connection was closed without an answer");
    return judge(answer, closed);
}

} // namespace weightfetch
