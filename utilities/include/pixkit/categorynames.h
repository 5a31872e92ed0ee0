// The enhancement categories, in the order the engine, the settings and the batch options use.
#pragma once

#include <QLatin1String>
#include <QStringList>

namespace CategoryNames {

inline constexpr QLatin1String kDenoise("Denoise");
inline constexpr QLatin1String kRaw("RAW");
inline constexpr QLatin1String kSharpen("Sharpen");
inline constexpr QLatin1String kEnhance("Enhance");
inline constexpr QLatin1String kFaceRecovery("Face Recovery");

inline QStringList all()
{
    return {kDenoise, kRaw, kSharpen, kEnhance, kFaceRecovery};
}

} // namespace CategoryNames
