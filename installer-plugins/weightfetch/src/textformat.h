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

} // namespace weightfetch
