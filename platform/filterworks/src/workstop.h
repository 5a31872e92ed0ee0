#pragma once

#include <atomic>

namespace filterworks {

// Lets long work stop early once its owner goes. While a WorkStop lives, stopRequested() on its
// thread tells whether its flag is set; work handed to other threads takes currentStop() along and
// sets a WorkStop of its own there. What stopped work returns is for nobody.
class WorkStop
{
public:
    explicit WorkStop(const std::atomic<bool> *stop);
    ~WorkStop();
    WorkStop(const WorkStop &) = delete;
    WorkStop &operator=(const WorkStop &) = delete;

private:
    const std::atomic<bool> *m_previous;
};

const std::atomic<bool> *currentStop();
bool stopRequested();

} // namespace filterworks
