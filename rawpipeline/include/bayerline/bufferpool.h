#pragma once

#include <bayerline/bayerline_export.h>

#include <opencv2/core.hpp>

// Large pixel buffers kept for reuse: when the last matrix holding a pool buffer lets go, the buffer
// waits in the pool and the next request of the same byte size gets it back, pages already touched.
// A run over photos of one camera so develops each photo in the memory of the one before. The pool
// keeps the last few buffers given back (a development's worth); older ones go back to the system.
namespace bufferpool {

// Gives `mat` the pool's allocator: its next allocation (create, or any OpenCV function writing
// into it) takes a pooled buffer. Matrices copied from it, not views of it, use the default.
BAYERLINE_EXPORT void use(cv::Mat &mat);

// Buffers waiting in the pool.
BAYERLINE_EXPORT size_t keptBuffers();

} // namespace bufferpool
