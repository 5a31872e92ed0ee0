#pragma once

#include "loopbackserver.h"

#include <mutex>
#include <string>
#include <vector>

// A proxy on this machine that answers the requests with the answers in turn (starting again after
// the last), records the requests, and then closes the connection or, when keepOpen, holds it open
// until the proxy is destroyed.
class RefusingProxy
{
public:
    RefusingProxy(std::vector<std::string> answers, bool keepOpen)
        : m_answers(std::move(answers)), m_keepOpen(keepOpen),
          m_server([this](int connection, const std::string &request) { return answer(connection, request); })
    {
    }

    int port() const { return m_server.port(); }
    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    bool answer(int connection, const std::string &request)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string &answer = m_answers[m_requests.size() % m_answers.size()];
        m_requests.push_back(request);
        send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
        return m_keepOpen;
    }

    std::vector<std::string> m_answers;
    bool m_keepOpen;
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    LoopbackServer m_server; // last: its thread calls answer
};
