// Category names and map keys shared by the settings classes.
#pragma once

#include <QLatin1String>

namespace SettingsKeys {

inline constexpr QLatin1String kDenoise("Denoise");
inline constexpr QLatin1String kRaw("RAW");
inline constexpr QLatin1String kSharpen("Sharpen");
inline constexpr QLatin1String kEnhance("Enhance");
inline constexpr QLatin1String kFaceRecovery("Face Recovery");
inline constexpr QLatin1String kLinearRaw("Linear RAW");

inline constexpr QLatin1String kCategory("category");
inline constexpr QLatin1String kModel("model");
inline constexpr QLatin1String kParams("params");
inline constexpr QLatin1String kEnabled("enabled");

} // namespace SettingsKeys
