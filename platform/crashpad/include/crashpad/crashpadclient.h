#pragma once

#include <map>
#include <string>
#include <vector>

#include <crashpad/crashpadclient_export.h>
#include <crashpad/filepath.h>

namespace crashpad {

// Starts the out-of-process handler and installs the crash signal handlers of this process. When
// the process crashes, the handler writes a report (signal, stack of the crashing thread,
// annotations, attachments) into the database. With asynchronous_start it returns without waiting
// for the handler to be ready; a crash before then is reported once the handler has started.
class CRASHPADCLIENT_EXPORT CrashpadClient
{
public:
    CrashpadClient() = default;

    bool StartHandler(const base::FilePath &handler, const base::FilePath &database,
                      const base::FilePath &metrics_dir, const std::string &url,
                      const std::map<std::string, std::string> &annotations,
                      const std::vector<std::string> &arguments, bool restartable,
                      bool asynchronous_start, const std::vector<base::FilePath> &attachments);
};

} // namespace crashpad
