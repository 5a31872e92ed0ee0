#pragma once

#include "loopbackserver.h"

#include <functional>
#include <string>

// A server on this machine that answers requests of one method by sending its response headers one
// byte at a time, 10 ms apart and calling beforeEachByte before each, until the client goes away or
// 6000 bytes are sent; requests of other methods get a complete empty answer.
class TricklingServer
{
public:
    TricklingServer(std::string trickledMethod, std::function<void()> beforeEachByte)
        : m_trickledMethod(std::move(trickledMethod)), m_beforeEachByte(std::move(beforeEachByte)),
          m_server([this](int connection, const std::string &request) { return answer(connection, request); })
    {
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_server.port()); }

private:
    // Kept within one header line of the client's limit.
    static constexpr size_t kMaxTrickledBytes = 6000;

    bool answer(int connection, const std::string &request)
    {
        if (request.compare(0, m_trickledMethod.size() + 1, m_trickledMethod + " ") != 0) {
            const std::string complete = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            send(connection, complete.data(), complete.size(), MSG_NOSIGNAL);
            return false;
        }
        std::string headers = "HTTP/1.1 200 OK\r\nX-Trickle: ";
        headers.resize(kMaxTrickledBytes, 't');
        for (const char byte : headers) {
            m_beforeEachByte();
            if (m_server.stopping() || send(connection, &byte, 1, MSG_NOSIGNAL) != 1)
                return false;
            char ignored[256];
            // Readable: the client sent more (ignored) or went away.
            if (LoopbackServer::readable(connection) && recv(connection, ignored, sizeof ignored, 0) <= 0)
                return false;
        }
        return false;
    }

    std::string m_trickledMethod;
    std::function<void()> m_beforeEachByte;
    LoopbackServer m_server; // last: its thread calls answer
};
