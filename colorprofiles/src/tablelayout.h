#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// Shared rules for the hue/saturation/value tables stored in profile sections.
namespace tablelayout {

// Largest division count accepted per axis; keeps every index product within 32 bits.
constexpr double kMaxDivisions = 4096;

// Entries of a table with these divisions (each cut to an integer), or 0 when a division is out of
// range: hue or value below 1, saturation below 2 (the lookup reads the next saturation entry),
// any above kMaxDivisions or not finite.
inline std::uint64_t entryCount(double hue, double sat, double val)
{
    auto inRange = [](double d, double least) {
        return std::isfinite(d) && std::trunc(d) >= least && d <= kMaxDivisions;
    };
    if (!inRange(hue, 1) || !inRange(sat, 2) || !inRange(val, 1))
        return 0;
    return std::uint64_t(hue) * std::uint64_t(sat) * std::uint64_t(val);
}

// Whether section holds header bytes followed by tables of the given entry count, in 64 bits.
inline bool holds(const QByteArray &section, std::uint64_t header, std::uint64_t tables, std::uint64_t entries)
{
    return header + tables * entries * 12 <= std::uint64_t(section.size());
}

// The signed 32-bit little-endian value at offset; the caller has checked the bounds.
inline qint32 int32At(const QByteArray &bytes, qsizetype offset)
{
    return qFromLittleEndian<qint32>(bytes.constData() + offset);
}

// count little-endian floats from offset; the caller has checked the bounds.
inline std::vector<float> floatsAt(const QByteArray &bytes, qsizetype offset, std::size_t count)
{
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        const quint32 bits = qFromLittleEndian<quint32>(bytes.constData() + offset + 4 * i);
        std::memcpy(&values[i], &bits, sizeof bits);
    }
    return values;
}

} // namespace tablelayout
