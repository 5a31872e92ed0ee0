#include <weightfetch/strutils.h>

#include <algorithm>
#include <cstdint>

namespace neuralutil::strutils {

namespace {

// Far below the int64 range, so value * 10 + digit can never overflow before it is clamped.
constexpr int64_t kComponentLimit = 1000000000000000LL;

// The value of the component starting at pos, built digit by digit whatever the characters are;
// pos is left after the component's "." separator.
int64_t nextComponent(const std::string &text, size_t &pos)
{
    int64_t value = 0;
    while (pos < text.size() && text[pos] != '.') {
        value = value * 10 + (static_cast<unsigned char>(text[pos]) - '0');
        value = std::clamp(value, -kComponentLimit, kComponentLimit);
        ++pos;
    }
    if (pos < text.size())
        ++pos;
    return value;
}

} // namespace

bool newer(const std::string &a, const std::string &b)
{
    size_t posA = 0;
    size_t posB = 0;
    while (posA < a.size() || posB < b.size()) {
        const int64_t componentA = nextComponent(a, posA);
        const int64_t componentB = nextComponent(b, posB);
        if (componentA != componentB)
            return componentA > componentB;
    }
    return false;
}

std::string replaceAll(std::string text, const std::string &from, const std::string &to)
{
    if (from.empty())
        return text;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
    return text;
}

} // namespace neuralutil::strutils
