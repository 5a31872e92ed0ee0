#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The command of a desktop entry's Exec key: program first, then its fixed arguments, with the
// field codes for files and URLs removed (the launcher appends those itself). Nothing when the
// file cannot be read, holds no Exec key in its "Desktop Entry" group or names the program by a
// relative path.
std::optional<QStringList> desktopEntryCommand(const QString &entryPath);

// The same for the text of an Exec value as the file holds it.
std::optional<QStringList> parseExecValue(const QString &value);
