/*
 * Keeps one stop flag pointer per thread; nested scopes put the outer pointer back, and a null
 * pointer requests no stop.
 */
#include "workstop.h"

namespace filterworks {

namespace {

thread_local const std::atomic<bool> *t_stop = nullptr;

} // namespace

WorkStop::WorkStop(const std::atomic<bool> *stop)
    : m_previous(t_stop)
{
    t_stop = stop;
}

WorkStop::~WorkStop()
{
    t_stop = m_previous;
}

const std::atomic<bool> *currentStop()
{
    return t_stop;
}

bool stopRequested()
{
    return t_stop && t_stop->load();
}

} // namespace filterworks
