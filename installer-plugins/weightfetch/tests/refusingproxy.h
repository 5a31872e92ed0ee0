#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A proxy on this machine that answers the requests with the answers in turn (starting again after
// the last), records the requests, and then closes the connection or, when keepOpen, holds it open
// until the proxy is destroyed.
class RefusingProxy
{
public:
    RefusingProxy(std::vector<std::string> answers, bool keepOpen)
        : m_answers(std::move(answers)), m_keepOpen(keepOpen)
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
    ~RefusingProxy()
    {
        m_stopping = true;
        m_thread.join();
        for (const int connection : m_heldOpen)
            close(connection);
        close(m_listener);
    }

    int port() const { return m_port; }
    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    static constexpr int kPollMilliseconds = 10;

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
            if (m_keepOpen)
                m_heldOpen.push_back(connection);
            else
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
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string &answer = m_answers[m_requests.size() % m_answers.size()];
        m_requests.push_back(request);
        send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
    }

    std::vector<std::string> m_answers;
    bool m_keepOpen;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::vector<int> m_heldOpen;
    std::thread m_thread;
};
