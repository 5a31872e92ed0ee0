#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace exiftoolif {

// One argument as a line of exiftool's argument file, so that it reaches exiftool exactly as
// given. Arguments the plain form would alter (empty, leading white space or "#", line breaks,
// a space after the "=" of an assignment) go as C strings; exiftool adds a back-slash before
// "$" and "@" in that form, so an argument that needs it and holds either has no line: nullopt.
std::optional<QByteArray> argumentLine(const QString &argument);

// A file path as an argument: absolute, so it can never be read as an option, "-" or a comment;
// empty for a folder, which exiftool would walk.
QString fileArgument(const QString &path);

// Whether a tag expression or option name is plain: letters, digits and "_-:#*?", nothing that
// could start an assignment, a redirection or a second argument.
bool isPlainName(const QString &name);

} // namespace exiftoolif
