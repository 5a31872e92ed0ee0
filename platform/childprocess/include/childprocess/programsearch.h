#pragma once

#include <QString>

namespace childprocess {

// The program a child is started from: `name` itself when it holds a slash, otherwise the executable
// of that name in the first absolute folder of PATH that has one; empty when there is none. A
// relative entry of PATH (".", "bin") would take a program from whatever the current folder is, such
// as a folder of downloads, and is passed over.
QString findProgram(const QString &name);

} // namespace childprocess
