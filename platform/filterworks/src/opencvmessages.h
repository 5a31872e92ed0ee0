#pragma once

namespace filterworks {

// Keeps OpenCV's own messages off standard error: its log is silenced and its errors, which it
// throws as well, are noted in this library's log. Once per process; later calls do nothing.
void routeOpenCvMessages();

} // namespace filterworks
