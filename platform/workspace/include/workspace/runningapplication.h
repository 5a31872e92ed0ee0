#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

// An application that the workspace started. Its termination is observed the way an observer
// watches a property: each owner registers one callback and removes it again. When the launch
// handed its URLs to an instance that already runs, the application is that instance: it
// terminates when that instance ends, and its process identifier becomes that instance's once the
// launch has ended.
class RunningApplication
{
public:
    using TerminationObserver = std::function<void(RunningApplication &)>;

    RunningApplication() = default;
    RunningApplication(const RunningApplication &) = delete;
    RunningApplication &operator=(const RunningApplication &) = delete;

    qint64 processIdentifier() const { return m_processIdentifier; }
    bool isTerminated() const { return m_terminated; }

    // Calls `observer` once when the application terminates, on the launcher's thread; at once, on
    // the calling thread and without registering it, when the application has terminated already.
    // A later call for the same owner replaces its observer.
    void addTerminationObserver(const void *owner, TerminationObserver observer);
    // Once this returns, the owner's observer is neither running nor called again (callable from
    // within the observer itself).
    void removeTerminationObserver(const void *owner);

private:
    friend class Workspace;
    void markTerminated();

    std::atomic<qint64> m_processIdentifier{0};
    std::atomic<bool> m_terminated{false};
    // Held while observers run, so removal waits for a running observer to return.
    std::recursive_mutex m_mutex;
    std::map<const void *, TerminationObserver> m_observers;
};
