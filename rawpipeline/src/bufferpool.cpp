/*
 * Recycles large matrix memory through an OpenCV allocator. A matrix marked by `use` allocates
 * through `take`, and its last release leads through `deallocate` to `give`, which keeps the
 * buffer or frees it. One mutex guards the list of kept buffers, as matrices may be released on
 * different threads.
 */
#include <bayerline/bufferpool.h>

#include <algorithm>
#include <deque>
#include <mutex>

namespace {

// Smaller buffers are cheap to fault in and go straight back to the system.
constexpr size_t kSmallestPooled = size_t(256) << 10;
// OpenCV's mark of a step it is to compute itself.
constexpr size_t kAutoStep = 0x7fffffff;
constexpr size_t kMostKept = 3; // the mosaic copy, the cell image and the developed picture

struct Buffer
{
    uchar *data;
    size_t bytes;
};

class PoolAllocator : public cv::MatAllocator
{
public:
    cv::UMatData *allocate(int dims, const int *sizes, int type, void *data0, size_t *step, cv::AccessFlag,
                           cv::UMatUsageFlags) const override
    {
        // Works from the innermost dimension outwards: 4000 rows of 6000 CV_16UC3 pixels give
        // steps of 6 and 36000 bytes and a total of 144000000.
        size_t total = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; --i) {
            if (step) {
                if (data0 && step[i] != kAutoStep)
                    total = step[i];
                else
                    step[i] = total;
            }
            total *= size_t(sizes[i]);
        }
        auto *u = new cv::UMatData(this);
        u->data = u->origdata = data0 ? static_cast<uchar *>(data0) : take(total);
        u->size = total;
        // Marks memory that belongs to the caller, which `deallocate` must neither pool nor free.
        if (data0)
            u->flags |= cv::UMatData::USER_ALLOCATED;
        return u;
    }

    bool allocate(cv::UMatData *u, cv::AccessFlag, cv::UMatUsageFlags) const override
    {
        return u != nullptr;
    }

    void deallocate(cv::UMatData *u) const override
    {
        if (!u)
            return;
        if (!(u->flags & cv::UMatData::USER_ALLOCATED))
            give({u->origdata, u->size});
        delete u;
    }

    size_t keptBuffers() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_kept.size();
    }

private:
    // Only an exact size matches. A reused buffer still holds its old pixels.
    uchar *take(size_t bytes) const
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The most recently kept first.
            const auto match = std::find_if(m_kept.rbegin(), m_kept.rend(),
                                            [bytes](const Buffer &b) { return b.bytes == bytes; });
            if (match != m_kept.rend()) {
                uchar *data = match->data;
                // erase needs a forward iterator; the base of the next reverse position points at
                // the matched element itself.
                m_kept.erase(std::next(match).base());
                return data;
            }
        }
        return static_cast<uchar *>(cv::fastMalloc(bytes));
    }

    void give(Buffer buffer) const
    {
        if (buffer.bytes < kSmallestPooled) {
            cv::fastFree(buffer.data);
            return;
        }
        // Freed after the lock is released, to keep the lock short; stays null, which fastFree
        // accepts, when nothing is pushed out.
        Buffer oldest{nullptr, 0};
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_kept.push_back(buffer);
            if (m_kept.size() > kMostKept) {
                oldest = m_kept.front();
                m_kept.pop_front();
            }
        }
        cv::fastFree(oldest.data);
    }

    mutable std::mutex m_mutex;
    mutable std::deque<Buffer> m_kept;
};

// Never destroyed: matrices in static storage elsewhere may give their buffers back at exit.
PoolAllocator &pool()
{
    static auto *instance = new PoolAllocator;
    return *instance;
}

} // namespace

namespace bufferpool {

void use(cv::Mat &mat)
{
    mat.allocator = &pool();
}

size_t keptBuffers()
{
    return pool().keptBuffers();
}

} // namespace bufferpool
