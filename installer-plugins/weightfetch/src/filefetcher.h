#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace httplib {
class Client;
}

namespace weightfetch {

// A download is written beside its place to "<file name>" + kDownloadTemplate, each X replaced by a
// random letter or digit.
inline constexpr char kDownloadTemplate[] = ".XXXXXX.part";

inline constexpr char kConnectionError[] =
    "A connection error has been encountered. Please check your connection/firewall settings.";

struct FetchRequest
{
    std::string requestPath;
    std::string fileName;
    std::string savePath;
    std::string listedSha256; // lower-case hexadecimal; empty when the description lists none
};

struct FetchOutcome
{
    enum Kind { Saved, Skipped, Retry, Failed, Cancelled };
    Kind kind;
    std::string message; // what went wrong, for the user
};

// Bounds on one file's download.
struct FetchLimits
{
    int64_t sizeCap;                // bytes, when the server announces no size
    int timeoutSeconds;             // from the first request to the last byte
    std::function<int64_t()> clock; // monotonic seconds
};

// Brings one model file up to date: asks the server for its ETag, skips a file already on disk with
// that ETag, and otherwise streams the file into a temporary file beside it while hashing, checks
// it, and renames it into place. Runs on the background thread; the client is used by it alone.
class FileFetcher
{
public:
    using Progress = std::function<void(int64_t received, int64_t total)>;

    // A body is never written past the size the server announced, or past the size cap when it
    // announced none; no request outlasts the deadline.
    FileFetcher(httplib::Client &client, const std::atomic<bool> &cancelled, Progress progress,
                FetchLimits limits);

    FetchOutcome fetch(const FetchRequest &request);

private:
    FetchOutcome download(const FetchRequest &request, const std::string &headEtag, int64_t headSize);
    bool deadlinePassed() const;

    httplib::Client &m_client;
    const std::atomic<bool> &m_cancelled;
    Progress m_progress;
    FetchLimits m_limits;
    int64_t m_deadline = 0;
};

} // namespace weightfetch
