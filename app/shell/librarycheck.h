#pragma once

#include <QString>
#include <QStringList>

// Whether a shared library file is whole enough for the dynamic loader: the loader maps its
// segments as the program headers say, and a segment past the end of the file faults (SIGBUS) at
// the first touch instead of failing the load. Empty when the file is fit; otherwise the reason.
// `needed` receives the names of the libraries it depends on.
QString libraryDefect(const QString &path, QStringList *needed = nullptr);

// Checks a library of the program's own folder and, within that folder, the libraries it depends
// on; empty when all are fit, else one line naming the file and the reason.
QString ownLibraryDefect(const QString &folder, const QString &name);
