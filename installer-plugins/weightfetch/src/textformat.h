#pragma once

#include <cstdarg>
#include <string>

namespace weightfetch {

// printf-style formatting into a string of any length.
std::string vformatText(const char *format, va_list args);
std::string formatText(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The text in double quotes, with '"', '\\', control characters and bytes outside ASCII escaped
// (\", \\, \xNN), so that text from outside stays one unambiguous log line.
std::string quotedText(const std::string &text);

} // namespace weightfetch
