#pragma once

#include <bayerline/vrawdata.h>
#include <metadata/vexiftoolmetadata.h>

#include <cstring>
#include <memory>

namespace rawtest {

// A zeroed LibRaw record of a three-colour Bayer camera ("RGBG") with the given layout, levels
// and multipliers; tests change further fields as they need.
inline std::unique_ptr<libraw_data_t> bayerRecord(uint32_t filters, uint32_t black = 0,
                                                  uint32_t maximum = 65535,
                                                  std::array<float, 4> camMul = {1, 1, 1, 0})
{
    auto raw = std::make_unique<libraw_data_t>();
    std::memset(raw.get(), 0, sizeof(libraw_data_t));
    std::strcpy(raw->idata.cdesc, "RGBG");
    raw->idata.colors = 3;
    raw->idata.filters = filters;
    raw->color.black = black;
    raw->color.maximum = maximum;
    std::copy(camMul.begin(), camMul.end(), raw->color.cam_mul);
    for (int i = 0; i < 3; ++i)
        raw->color.rgb_cam[i][i] = 1.0f;
    return raw;
}

inline VExifToolMetadata metadataOf(const QVariantMap &map = {})
{
    return VExifToolMetadata(QMap<QString, QVariant>(map));
}

// Opens the parsed state to the tests.
class TestRawData : public VRawData
{
public:
    using VRawData::VRawData;
    using VRawData::bayer;
    using VRawData::blackLevel;
    using VRawData::blueBalance;
    using VRawData::camera2sRGB;
    using VRawData::cfaPattern;
    using VRawData::cfaSlot;
    using VRawData::orientation;
    using VRawData::redBalance;
    using VRawData::whiteBalanceCfa;
    using VRawData::whiteLevel;
};

// A parsed frame of the record with the metadata (empty unless given).
inline std::unique_ptr<TestRawData> parsed(const libraw_data_t &raw, const QVariantMap &map = {})
{
    const VExifToolMetadata metadata = metadataOf(map);
    auto data = std::make_unique<TestRawData>(&raw, metadata, true);
    data->parse(metadata);
    return data;
}

} // namespace rawtest
