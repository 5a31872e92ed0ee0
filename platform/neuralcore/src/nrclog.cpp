/*
 * Passes engine messages to one replaceable process-wide hook and translates between backend names
 * and flag bits. The hook sits in an atomic, so it can be swapped while other threads log. Both
 * translations walk the same name table.
 */
#include <neuralcore/backends.h>
#include <neuralcore/nrclog.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

std::atomic<NrcLogCallback> logCallback{nullptr};

// Entry i names the flag 1 << i, so the order must follow MODEL_BACKEND_TYPE: "coreml" at index 3
// is 8.
const char *const backendTypes[] = {"dnn",  "tensorflow", "openvino",   "coreml",  "onnx16",
                                    "onnx", "openvino8",  "openvino16", "tensorrt"};
constexpr int kBackendCount = sizeof(backendTypes) / sizeof(backendTypes[0]);
constexpr int kAllowedBackends = neuralcore::MB_OPENVINO | neuralcore::MB_COREML
                               | neuralcore::MB_OPENVINO8 | neuralcore::MB_OPENVINO16;

} // namespace

void nrcSetLogger(NrcLogCallback callback)
{
    logCallback.store(callback);
}

void nrcLog(int level, const char *format, ...)
{
    // Loaded once, so removing the hook meanwhile cannot null the pointer between check and call.
    const NrcLogCallback callback = logCallback.load();
    if (!callback || !format)
        return;
    va_list args;
    va_start(args, format);
    // Measuring uses up a va_list; the copy keeps args fresh for the second pass.
    va_list sizing;
    va_copy(sizing, args);
    const int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    // Negative means a formatting error, zero an empty text.
    if (length <= 0) {
        va_end(args);
        return;
    }
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    callback(level, text.data());
}

int64_t nrcGetMs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 1000000;
}

namespace neuralcore {

int TypeFor(const std::string &name)
{
    for (int bit = 0; bit < kBackendCount; ++bit) {
        if (name == backendTypes[bit])
            return 1 << bit;
    }
    return 0;
}

std::string MBNameFor(int flag)
{
    for (int bit = 0; bit < kBackendCount; ++bit) {
        if (flag & (1 << bit))
            return backendTypes[bit];
    }
    return "none";
}

int AllBackends()
{
    return kAllowedBackends;
}

} // namespace neuralcore
