#pragma once

#include <QMutex>

#include <optional>
#include <utility>

// The waiting request of a kind where only the newest counts (a subject mask, superpixels): a
// newer request replaces the one still waiting, which is dropped unanswered with what it holds,
// so the queue keeps at most one of the kind.
template<typename Request>
class NewestRequest
{
public:
    // Whether a run has to be scheduled for it: none was waiting.
    bool put(Request request)
    {
        QMutexLocker lock(&m_mutex);
        const bool scheduled = m_waiting.has_value();
        m_waiting = std::move(request);
        return !scheduled;
    }

    // The request for a run that starts, if one is still waiting.
    std::optional<Request> take()
    {
        QMutexLocker lock(&m_mutex);
        return std::exchange(m_waiting, std::nullopt);
    }

    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_waiting.reset();
    }

private:
    QMutex m_mutex;
    std::optional<Request> m_waiting;
};
