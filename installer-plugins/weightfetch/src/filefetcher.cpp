/*
 * Fetches one model file over HTTP and lets it replace the copy on disk only after verification.
 * fetch sets the deadline, sends a HEAD request and compares the local copy; if that won't do,
 * download streams the GET body into a TemporaryDownload, finishes its digests, checks them and
 * renames the file. The cancel flag and the deadline are consulted after and during the requests.
 * Server, connection and verification problems end as Retry, while local write errors and a missed
 * deadline end as Failed.
 */
#include "filefetcher.h"

#include <weightfetch/digest.h>
#include <weightfetch/etag.h>
#include <weightfetch/installerlog.h>

#include "deadlinewatchdog.h"
#include "textformat.h"

#include <httplib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace weightfetch {

namespace {

// A file that receives the body beside its final place, hashing what it writes. Removed unless it
// was renamed into place.
class TemporaryDownload
{
public:
    explicit TemporaryDownload(const std::string &savePath)
    {
        // mkostemps writes the chosen letters into the name itself, so it needs a writable buffer
        // ending in a null.
        std::vector<char> name(savePath.begin(), savePath.end());
        const std::string suffix = kDownloadTemplate;
        name.insert(name.end(), suffix.begin(), suffix.end());
        name.push_back('\0');
        // Counts the characters behind the last X, which mkostemps must leave alone: the suffix
        // has 12 characters with its last X at index 6, so 12 - 6 - 1 = 5, the length of ".part".
        const auto afterRandom = static_cast<int>(suffix.size() - suffix.rfind('X') - 1);
        m_fd = mkostemps(name.data(), afterRandom, O_CLOEXEC);
        if (m_fd >= 0)
            m_path = name.data();
        else
            m_error = std::strerror(errno);
    }
    ~TemporaryDownload()
    {
        // Both steps depend on state: finish sets m_fd to -1 after closing, and renameTo clears
        // m_path once the file has its final name. On any earlier exit the partial file is deleted
        // here.
        if (m_fd >= 0)
            close(m_fd);
        if (!m_path.empty())
            unlink(m_path.c_str());
    }

    bool isOpen() const { return m_fd >= 0; }
    int64_t bytes() const { return m_bytes; }
    const std::string &error() const { return m_error; }

    bool write(const char *data, size_t size)
    {
        // Hashing comes before the loop because the loop moves data and size forward.
        m_sha256.update(data, size);
        m_smallParts.update(data, size);
        m_largeParts.update(data, size);
        m_bytes += static_cast<int64_t>(size);
        while (size > 0) {
            // write may accept only some of the bytes; the rest goes out in the next round.
            const ssize_t written = ::write(m_fd, data, size);
            if (written <= 0) {
                m_error = std::strerror(errno);
                return false;
            }
            data += written;
            size -= static_cast<size_t>(written);
        }
        return true;
    }

    // Call once, after the last write and before sha256, hasEtag or renameTo, since the digests
    // they compare are filled in here. Syncing before the rename keeps the final name from
    // pointing at data that hasn't reached the disk.
    bool finish()
    {
        // Model files are read by every user of the application.
        const bool synced = fchmod(m_fd, 0644) == 0 && fsync(m_fd) == 0;
        // Closing happens even when syncing failed, and m_fd is reset so that the destructor
        // doesn't close the same number twice.
        const bool closed = close(m_fd) == 0;
        m_fd = -1;
        if (!synced || !closed)
            m_error = std::strerror(errno);
        m_sha256Hex = hexString(m_sha256.finish());
        m_etags[0] = m_smallParts.etag();
        m_etags[1] = m_largeParts.etag();
        return synced && closed;
    }

    bool renameTo(const std::string &savePath)
    {
        if (rename(m_path.c_str(), savePath.c_str()) != 0) {
            m_error = std::strerror(errno);
            return false;
        }
        // With the path forgotten, the destructor has nothing left to delete.
        m_path.clear();
        return true;
    }

    const std::string &sha256() const { return m_sha256Hex; }
    bool hasEtag(const std::string &etag) const
    {
        // The hashers give an empty body the ETag "", quotes included, so the byte count is what
        // keeps an empty download from being accepted.
        return m_bytes > 0 && (etag == m_etags[0] || etag == m_etags[1]);
    }

private:
    int m_fd = -1;
    std::string m_path;
    std::string m_error;
    int64_t m_bytes = 0;
    Digest m_sha256{Digest::Algorithm::Sha256};
    EtagHasher m_smallParts{kEtagPartSizes[0]};
    EtagHasher m_largeParts{kEtagPartSizes[1]};
    std::string m_sha256Hex;
    std::string m_etags[2];
};

FetchOutcome statusFailure(int status, const std::string &fileName)
{
    return {FetchOutcome::Retry,
            "The model server answered " + std::to_string(status) + " for " + fileName + "."};
}

// The size a response announces in its Content-Length header; -1 when it announces none.
int64_t announcedSize(const httplib::Response &response)
{
    if (!response.has_header("Content-Length"))
        return -1;
    const std::string text = response.get_header_value("Content-Length");
    char *end = nullptr;
    const long long size = std::strtoll(text.c_str(), &end, 10);
    // The whole text must be a number that isn't negative: "1200" gives 1200, while "1200x", "-5"
    // and empty text give -1.
    return text.empty() || *end != '\0' || size < 0 ? -1 : size;
}

FetchOutcome deadlineFailure(const FetchRequest &request, int timeoutSeconds)
{
    installerLog("The download of %s took longer than %d seconds; stopped", request.requestPath.c_str(),
                 timeoutSeconds);
    // Rounds up to whole minutes: 60 seconds give 119 / 60 = 1, and 61 give 120 / 60 = 2.
    return {FetchOutcome::Failed, "The download of " + request.fileName + " did not finish within "
                                      + std::to_string((timeoutSeconds + 59) / 60) + " minutes."};
}

FetchOutcome writeFailure(const std::string &savePath, const std::string &reason)
{
    installerLog("Can't write %s: %s", savePath.c_str(), reason.c_str());
    return {FetchOutcome::Failed, "Could not write " + savePath + ": " + reason + "."};
}

} // namespace

// The client and the cancel flag are kept as references, so both must outlive the fetcher.
FileFetcher::FileFetcher(httplib::Client &client, const std::atomic<bool> &cancelled, Progress progress,
                         FetchLimits limits)
    : m_client(client), m_cancelled(cancelled), m_progress(std::move(progress)), m_limits(std::move(limits))
{
}

FetchOutcome FileFetcher::fetch(const FetchRequest &request)
{
    // Set before the watchdog exists, because the test handed to it reads m_deadline. One deadline
    // covers the HEAD and the GET together.
    m_deadline = m_limits.clock() + m_limits.timeoutSeconds;
    const DeadlineWatchdog watchdog(m_client, [this] { return deadlinePassed(); });
    const httplib::Result head = m_client.Head(request.requestPath);
    // Checked first, so that a request that failed after the user cancelled isn't reported as a
    // connection error.
    if (m_cancelled)
        return {FetchOutcome::Cancelled, {}};
    if (!head && deadlinePassed())
        return deadlineFailure(request, m_limits.timeoutSeconds);
    if (!head) {
        installerLog("There was an error sending a head request: %s",
                     httplib::to_string(head.error()).c_str());
        return {FetchOutcome::Retry, kConnectionError};
    }
    if (head->status != 200) {
        installerLog("The head request for %s answered %d", request.requestPath.c_str(), head->status);
        return statusFailure(head->status, request.fileName);
    }
    const std::string etag = head->get_header_value("etag");
    if (compareEtag(etag, request.savePath)) {
        // A matching ETag is enough only when no checksum is listed. Otherwise the file on disk
        // must also have the listed SHA-256, or it is downloaded again.
        if (request.listedSha256.empty() || sha256OfFile(request.savePath) == request.listedSha256)
            return {FetchOutcome::Skipped, {}};
        installerLog("%s matches the server but not its checksum; downloading it again",
                     request.fileName.c_str());
    }
    return download(request, etag, announcedSize(*head));
}

bool FileFetcher::deadlinePassed() const
{
    // With a clock of 100 and a timeout of 30 the deadline is 130; it counts as passed from 131
    // on.
    return m_limits.clock() > m_deadline;
}

FetchOutcome FileFetcher::download(const FetchRequest &request, const std::string &headEtag, int64_t headSize)
{
    TemporaryDownload file(request.savePath);
    if (!file.isOpen())
        return writeFailure(request.savePath, file.error());

    // Stays 0 until response headers arrive, which later tells a refused request from a failed
    // connection.
    int status = 0;
    bool written = true;
    bool announced = headSize >= 0;
    // The size from HEAD takes precedence; the GET's own Content-Length is used only when HEAD
    // gave none, and the cap only when neither did.
    int64_t limit = announced ? headSize : m_limits.sizeCap;
    bool tooLarge = false;
    const httplib::Result result = m_client.Get(
        request.requestPath, httplib::Headers{{"Accept-Encoding", "identity"}},
        [&](const httplib::Response &response) {
            status = response.status;
            if (!announced && announcedSize(response) >= 0) {
                announced = true;
                limit = announcedSize(response);
            }
            // Returning false stops the request before its body, so the text of an error page
            // never reaches the file.
            return status == 200;
        },
        [&](const char *data, size_t size) {
            if (deadlinePassed())
                return false;
            // Tested before writing: with a limit of 1000 and 900 bytes stored, a chunk of 200 is
            // refused whole.
            if (file.bytes() + static_cast<int64_t>(size) > limit) {
                tooLarge = true;
                return false;
            }
            written = file.write(data, size);
            return written && !m_cancelled;
        },
        [this](uint64_t received, uint64_t total) {
            m_progress(static_cast<int64_t>(received), static_cast<int64_t>(total));
            return !m_cancelled;
        });
    // The callbacks stop a request by returning false, which leaves result looking like any other
    // failed request. The flags they set are therefore read before result itself, or a full disk,
    // an oversized body or an error status would be reported as a connection problem.
    if (m_cancelled)
        return {FetchOutcome::Cancelled, {}};
    if (!written)
        return writeFailure(request.savePath, file.error());
    if (!result && deadlinePassed())
        return deadlineFailure(request, m_limits.timeoutSeconds);
    if (tooLarge) {
        installerLog("The download of %s went past %lld bytes; stopped", request.requestPath.c_str(),
                     static_cast<long long>(limit));
        return {FetchOutcome::Retry, "The download of " + request.fileName + " is larger than the "
                                         + std::to_string(limit) + " bytes "
                                         + (announced ? "announced" : "allowed")
                                         + "."};
    }
    if (status != 0 && status != 200) {
        installerLog("The download of %s answered %d", request.requestPath.c_str(), status);
        return statusFailure(status, request.fileName);
    }
    if (!result) {
        installerLog("There was an error downloading: %s", httplib::to_string(result.error()).c_str());
        return {FetchOutcome::Retry, kConnectionError};
    }
    if (!file.finish())
        return writeFailure(request.savePath, file.error());

    // A listed checksum decides alone; the ETag is consulted only for files without one.
    if (!request.listedSha256.empty()) {
        if (file.sha256() != request.listedSha256) {
            installerLog("Checksum of %s is %s, expected %s", request.fileName.c_str(),
                         file.sha256().c_str(), request.listedSha256.c_str());
            return {FetchOutcome::Retry,
                    "The download of " + request.fileName + " does not match its checksum."};
        }
    } else {
        // The ETag sent with the body describes what was received, so it is preferred to the one
        // from the earlier HEAD.
        std::string etag = result->get_header_value("etag");
        if (etag.empty())
            etag = headEtag;
        if (!file.hasEtag(etag)) {
            installerLog("No checksum is listed for %s and its ETag %s does not match",
                         request.fileName.c_str(), quotedText(etag).c_str());
            return {FetchOutcome::Retry,
                    "The download of " + request.fileName + " could not be verified."};
        }
        installerLog("Warning: no checksum is listed for %s; accepted by its ETag",
                     request.fileName.c_str());
    }

    installerLog("Saving to %s", request.savePath.c_str());
    // Up to this point an existing file at savePath is untouched, so a failed download leaves the
    // old model in place.
    if (!file.renameTo(request.savePath))
        return writeFailure(request.savePath, file.error());
    return {FetchOutcome::Saved, {}};
}

} // namespace weightfetch
