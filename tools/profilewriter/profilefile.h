#pragma once

#include "profiledescription.h"

#include <QByteArray>

namespace profilewriter {

// Byte positions of the profile format's header.
namespace header {
constexpr int kMagic = 0;
constexpr int kVersion = 4;
constexpr int kJsonOffset = 8;
constexpr int kJsonLength = 12;
constexpr int kLookTableOffset = 16;
constexpr int kLookTableLength = 20;
constexpr int kSize = 40;
} // namespace header

// The JSON section: the description's matrices, illuminants and baseline exposures, and its name
// as "UniqueCameraModel".
QByteArray jsonSection(const ProfileDescription &description);
// The look-table section: H, S, V, encoding 0, then the entries as little-endian floats.
QByteArray lookTableSection(const LookTable &table);
// The decompressed content of a profile file: "VRNL", version 1, the section table, the JSON
// section at offset 40 and the look-table section directly after it.
QByteArray profileContent(const ProfileDescription &description);
// A gzip stream (RFC 1952) of data.
QByteArray gzip(const QByteArray &data);

} // namespace profilewriter
