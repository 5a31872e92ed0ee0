// Category names and map keys shared by the settings classes.
#pragma once

#include <pixkit/categorynames.h>

#include <QLatin1String>

namespace SettingsKeys {

using CategoryNames::kDenoise;
using CategoryNames::kEnhance;
using CategoryNames::kFaceRecovery;
using CategoryNames::kRaw;
using CategoryNames::kSharpen;
inline constexpr QLatin1String kLinearRaw("Linear RAW");

inline constexpr QLatin1String kCategory("category");
inline constexpr QLatin1String kModel("model");
inline constexpr QLatin1String kParams("params");
inline constexpr QLatin1String kEnabled("enabled");
inline constexpr QLatin1String kSelectedFaces("selectedFaces");

} // namespace SettingsKeys
