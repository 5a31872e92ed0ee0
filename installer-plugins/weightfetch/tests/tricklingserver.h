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

// A server on this machine that answers requests of one method by sending its response headers one
// byte at a time, 10 ms apart and calling beforeEachByte before each, until the client goes away or
// 6000 bytes are sent; requests of other methods get a complete empty answer.
class TricklingServer
{
public:
    TricklingServer(std::string trickledMethod, std::function<void()> beforeEachByte)
        : m_trickledMethod(std::move(trickledMethod)), m_beforeEachByte(std::move(beforeEachByte))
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
    ~TricklingServer()
    {
        m_stopping = true;
        m_thread.join();
        close(m_listener);
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    static constexpr int kPollMilliseconds = 10;
    // Kept within one header line of the client's limit.
    static constexpr size_t kMaxTrickledBytes = 6000;

    // Waits briefly for `fd` to become readable.
    static bool readable(int fd)
    {
        pollfd watched{fd, POLLIN, 0};
        return poll(&watched, 1, kPollMilliseconds) > 0;
    }

    void acceptLoop()
    {
        while (!m_stopping) {
            if (!readable(m_listener))
                continue;
            const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            answer(connection);
            close(connection);
        }
    }

    void answer(int connection)
    {
        std::string request;
        while (!m_stopping && request.find("\r\n\r\n") == std::string::npos) {
            char buffer[1024];
            if (!readable(connection))
                continue;
            const ssize_t size = recv(connection, buffer, sizeof buffer, 0);
            if (size <= 0)
                return;
            request.append(buffer, static_cast<size_t>(size));
        }
        if (request.compare(0, m_trickledMethod.size() + 1, m_trickledMethod + " ") != 0) {
            const std::string complete = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            send(connection, complete.data(), complete.size(), MSG_NOSIGNAL);
            return;
        }
        std::string headers = "HTTP/1.1 200 OK\r\nX-Trickle: ";
        headers.resize(kMaxTrickledBytes, 't');
        for (const char byte : headers) {
            m_beforeEachByte();
            if (m_stopping || send(connection, &byte, 1, MSG_NOSIGNAL) != 1)
                return;
            char ignored[256];
            // Readable: the client sent more (ignored) or went away.
            if (readable(connection) && recv(connection, ignored, sizeof ignored, 0) <= 0)
                return;
        }
    }

    std::string m_trickledMethod;
    std::function<void()> m_beforeEachByte;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};
