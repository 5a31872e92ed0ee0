/*
 * Formats printf-style text into strings by measuring first and then writing, and builds on that
 * to quote text for the log.
 */
#include "textformat.h"

#include <cstdio>
#include <vector>

namespace weightfetch {

std::string vformatText(const char *format, va_list args)
{
    // Measuring uses up a va_list, so it works on a copy and args stays fresh for the second pass.
    va_list sizing;
    va_copy(sizing, args);
    const int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    if (length <= 0)
        return {};
    // The measured length leaves out the terminating zero that vsnprintf writes.
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    return std::string(text.data(), static_cast<size_t>(length));
}

std::string formatText(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = vformatText(format, args);
    va_end(args);
    return text;
}

std::string quotedText(const std::string &text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        // As a signed char, byte 0xc3 would be negative and print as \xffffffc3.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte >= 0x7f) {
            quoted += formatText("\\x%02x", byte);
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

} // namespace weightfetch
