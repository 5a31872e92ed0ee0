/*
 * Tells each registered observer once that the application has terminated. The flag and the map
 * change under one mutex, so a registration is either stored before the end or called at once
 * after it.
 */
#include <workspace/runningapplication.h>

void RunningApplication::addTerminationObserver(const void *owner, TerminationObserver observer)
{
    std::lock_guard lock(m_mutex);
    if (m_terminated) {
        observer(*this);
        return;
    }
    m_observers[owner] = std::move(observer);
}

void RunningApplication::removeTerminationObserver(const void *owner)
{
    std::lock_guard lock(m_mutex);
    m_observers.erase(owner);
}

void RunningApplication::markTerminated()
{
    std::lock_guard lock(m_mutex);
    m_terminated = true;
    // Observers may remove themselves (or others) while they run.
    while (!m_observers.empty()) {
        auto first = m_observers.begin();
        TerminationObserver observer = std::move(first->second);
        // Erased before the call, so the observer can change the map freely.
        m_observers.erase(first);
        observer(*this);
    }
}
