#pragma once

#include <memory>
#include <string>
#include <vector>

#include <crashpad/crashpadclient_export.h>
#include <crashpad/filepath.h>
#include <crashpad/settings.h>

namespace crashpad {

// A folder of crash reports: "reports/<id>/report.json" plus copies of the attachments, and the
// database settings.
class CRASHPADCLIENT_EXPORT CrashReportDatabase
{
public:
    // Creates the folder when needed; null when it cannot be created or written.
    static std::unique_ptr<CrashReportDatabase> Initialize(const base::FilePath &path);

    Settings *GetSettings();
    const base::FilePath &path() const { return path_; }
    base::FilePath ReportsPath() const;
    // Folders of the stored reports, oldest first.
    std::vector<base::FilePath> Reports() const;

private:
    explicit CrashReportDatabase(base::FilePath path);

    base::FilePath path_;
    Settings settings_;
};

} // namespace crashpad
