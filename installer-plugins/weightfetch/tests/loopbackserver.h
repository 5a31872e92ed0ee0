#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// A server on this machine that reads each connection's request up to the end of its headers and
// hands both to `serve`, on a thread of its own; the connection is then closed, or held open until
// the server is destroyed when `serve` answers true.
class LoopbackServer
{
public:
    using Serve = std::function<bool(int connection, const std::string &request)>;

    explicit LoopbackServer(Serve serve) : m_serve(std::move(serve))
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(bind(m_listener, reinterpret_cast<sockaddr *>(&address), length), 0);
        EXPECT_EQ(listen(m_listener, 4), 0);
        EXPECT_EQ(getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { acceptLoop(); });
    }
    ~LoopbackServer()
    {
        m_stopping = true;
        m_thread.join();
        for (const int connection : m_heldOpen)
            close(connection);
        close(m_listener);
    }

    int port() const { return m_port; }
    bool stopping() const { return m_stopping; }

    // Waits briefly for `fd` to become readable.
    static bool readable(int fd)
    {
        pollfd watched{fd, POLLIN, 0};
        return poll(&watched, 1, kPollMilliseconds) > 0;
    }

private:
    static constexpr int kPollMilliseconds = 10;

    void acceptLoop()
    {
        while (!m_stopping) {
            if (!readable(m_listener))
                continue;
            const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            std::string request;
            if (readRequest(connection, &request) && m_serve(connection, request))
                m_heldOpen.push_back(connection);
            else
                close(connection);
        }
    }

    // False when the client went away before its headers ended.
    bool readRequest(int connection, std::string *request)
    {
        while (!m_stopping && request->find("\r\n\r\n") == std::string::npos) {
            char buffer[1024];
            if (!readable(connection))
                continue;
            const ssize_t size = recv(connection, buffer, sizeof buffer, 0);
            if (size <= 0)
                return false;
            request->append(buffer, static_cast<size_t>(size));
        }
        return !m_stopping;
    }

    Serve m_serve;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::vector<int> m_heldOpen;
    std::thread m_thread;
};
