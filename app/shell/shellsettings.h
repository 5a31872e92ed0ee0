#pragma once

#include <QString>

// Deployment values that live in the per-user settings store rather than in the program.
// All are empty unless configured; none of them is ever logged.
namespace shellsettings {

inline constexpr const char *crashReportEndpoint = "crashReportEndpoint";
inline constexpr const char *crashReportToken = "crashReportToken";
inline constexpr const char *webApiKey = "webApiKey";

// Reads a text value from the application's settings store; works before the application object
// exists. The file is read without QSettings: QSettings keeps what it parsed of a file for the whole
// process, and without Qt Gui it cannot parse the colours stored there, which it would then keep
// as invalid values and write back so.
QString value(const char *key);

// Keeps the settings store to its owner (it holds recent photos' paths, the install ID and the
// values above): its folder 0700 and its file 0600, the file created empty when missing so that
// the store's later writes keep that mode.
void keepPrivate();

} // namespace shellsettings
