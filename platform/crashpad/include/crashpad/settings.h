#pragma once

#include <crashpad/crashpadclient_export.h>
#include <crashpad/filepath.h>

namespace crashpad {

// Settings stored in a report database ("settings.json").
class CRASHPADCLIENT_EXPORT Settings
{
public:
    explicit Settings(base::FilePath file);

    bool Initialize();
    bool SetUploadsEnabled(bool enabled);
    bool GetUploadsEnabled(bool *enabled) const;

private:
    base::FilePath file_;
};

} // namespace crashpad
