#pragma once

#include <QString>

namespace intercom {

// The name of the local socket, from the product's name and version.
QString serverName();

// Whether a running instance's socket is in place (one that ended without closing leaves it too).
// Only looks at the folder: it connects to nothing.
bool serverSocketPresent();

// Hands one message to the running instance of this user's, if one already listens on its socket,
// and waits up to 5000 ms for its answer. True only when it answered "quit": it took this launch
// over, and a launch that a host started through the workspace learns which instance took it
// (workspace/launchreport.h). Needs Qt Core and Qt Network only, so a launch can try it before its
// heavy start.
bool handOverEarly(const QString &message);

} // namespace intercom
