#pragma once

#include <string>

#include <crashpad/crashpadclient_export.h>

namespace base {

// A file-system path held as UTF-8 bytes.
class CRASHPADCLIENT_EXPORT FilePath
{
public:
    FilePath() = default;
    explicit FilePath(std::string path) : path_(std::move(path)) {}

    const std::string &value() const { return path_; }
    bool empty() const { return path_.empty(); }
    FilePath Append(const std::string &component) const;

private:
    std::string path_;
};

} // namespace base
