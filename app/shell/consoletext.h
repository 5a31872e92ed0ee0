#pragma once

#include <QString>

// Outside text (a file name, an argument, an error text that quotes one) as it goes into a message:
// control characters escaped, so that one message stays one line and cannot drive a terminal.
QString escapeControls(const QString &text);

// Writes the text to standard error as UTF-8, at once.
void writeError(const QString &text);
