#pragma once

#include <weightfetch/etag.h>

#include <httplib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The model server, on this machine, run by the test.
class ModelServer
{
public:
    ModelServer()
    {
        m_server.Get("/v1/(.*)", [this](const httplib::Request &request, httplib::Response &response) {
            handle(request, response);
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() is only heard once the server runs.
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~ModelServer()
    {
        m_server.stop();
        m_thread.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    void serve(const std::string &name, const std::string &content, bool withEtag = true)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_files[name] = {content, withEtag ? weightfetch::etagHash(content, 8388608) : std::string()};
    }
    // Sends the ETag as given instead of the content's.
    void setEtag(const std::string &name, const std::string &etag)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_files[name].etag = etag;
    }
    // A body that never ends, sent in chunks, each after a call of beforeEachBlock (when given);
    // the HEAD answer announces `announcedSize` bytes (none when negative).
    void serveEndless(const std::string &name, int64_t announcedSize,
                      std::function<void()> beforeEachBlock = {})
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_endless[name] = {announcedSize, std::move(beforeEachBlock)};
    }
    void remove(const std::string &name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_files.erase(name);
    }
    void failHeads(int count) { m_failingHeads = count; }

    int count(const std::string &request) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(std::count(m_requests.begin(), m_requests.end(), request));
    }
    std::vector<std::string> headerValues(const std::string &name) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> values;
        for (const auto &headers : m_headers)
            values.push_back(headers.count(name) ? headers.at(name) : "");
        return values;
    }

private:
    struct File
    {
        std::string content;
        std::string etag;
    };
    struct EndlessFile
    {
        int64_t announcedSize;
        std::function<void()> beforeEachBlock;
    };

    void handle(const httplib::Request &request, httplib::Response &response)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request.method + " " + request.path);
        m_headers.push_back({{"User-Agent", request.get_header_value("User-Agent")},
                             {"Accept-Encoding", request.get_header_value("Accept-Encoding")}});
        if (request.method == "HEAD" && m_failingHeads > 0) {
            --m_failingHeads;
            response.status = 503;
            return;
        }
        const auto endless = m_endless.find(request.matches[1]);
        if (endless != m_endless.end()) {
            const EndlessFile file = endless->second;
            if (request.method == "HEAD" && file.announcedSize >= 0) {
                response.set_content(std::string(file.announcedSize, 'e'), "application/octet-stream");
                return;
            }
            response.set_chunked_content_provider("application/octet-stream", [file](size_t, httplib::DataSink &sink) {
                if (file.beforeEachBlock)
                    file.beforeEachBlock();
                const std::string block(65536, 'e');
                return sink.write(block.data(), block.size());
            });
            return;
        }
        const auto found = m_files.find(request.matches[1]);
        if (found == m_files.end()) {
            response.status = 404;
            return;
        }
        if (!found->second.etag.empty())
            response.set_header("ETag", found->second.etag);
        response.set_content(found->second.content, "application/octet-stream");
    }

    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::map<std::string, File> m_files;
    std::map<std::string, EndlessFile> m_endless;
    int m_failingHeads = 0;
    std::vector<std::string> m_requests;
    std::vector<std::map<std::string, std::string>> m_headers;
};
