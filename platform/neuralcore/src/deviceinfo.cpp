/*
 * Tells whether a device's name contains "intel" in any letter case, searching an upper-case copy.
 */
#include <neuralcore/deviceinfo.h>

#include <algorithm>
#include <cctype>

namespace neuralutil {

bool DeviceInfo::isIntel() const
{
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper.find("INTEL") != std::string::npos;
}

} // namespace neuralutil
