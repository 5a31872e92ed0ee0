/*
 * Installs one process-wide callback that hands OpenCV's errors to this library's log, while
 * OpenCV's own logger is turned off.
 */
#include "opencvmessages.h"
#include "logging.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/core/utils/logger.hpp>

#include <mutex>

namespace filterworks {

namespace {

int logError(int status, const char *function, const char *message, const char *, int, void *)
{
    qCInfo(lcFilterworks) << "OpenCV error" << status << "in" << function << ":" << message;
    // OpenCV ignores this result and throws its exception afterwards all the same.
    return 0;
}

} // namespace

void routeOpenCvMessages()
{
    static std::once_flag once;
    std::call_once(once, [] {
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
        cv::redirectError(logError);
    });
}

} // namespace filterworks
