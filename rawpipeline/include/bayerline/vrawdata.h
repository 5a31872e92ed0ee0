#pragma once

#include <bayerline/bayerline_export.h>
#include <bayerline/vlibbayerline.h>
#include <sensortone/cameraprofile.h>

#include <QObject>
#include <QRect>
#include <QString>

#include <opencv2/core.hpp>

#include <map>
#include <string>

class VMetadata;

// One RAW frame decoded by LibRaw on its way to sRGB: construct from LibRaw's record and the
// image's metadata, `parse` once, then develop the mosaic and work on regions of it.
//
// CFA positions number the pixels of a 2 x 2 mosaic cell in row-major order (0 top-left,
// 1 top-right, 2 bottom-left, 3 bottom-right); the four-entry fields are indexed by position.
// The cell image holds one mosaic cell per pixel in four 16-bit channels: red, first green,
// second green, blue.
class BAYERLINE_EXPORT VRawData : public QObject
{
    Q_OBJECT

public:
    VRawData(const libraw_data_t *raw, const VMetadata &metadata, bool frameValid);
    ~VRawData() override;

    bool isValid() const;
    // Whether parse logs the values it derived.
    enum class Summary { Logged, Quiet };
    // Derives levels, CFA layout, white balance, camera-to-sRGB matrix and orientation.
    void parse(const VMetadata &metadata, Summary summary = Summary::Logged);
    // Whether a mosaic develops into the same pixels with this parse as with another: the same
    // levels, CFA layout, white balance and colour matrix (the orientation aside). Both parsed.
    bool developsAlike(const VRawData &other) const;
    VLibbayerline libbayerline() const;

    // Develops a 16-bit single-channel mosaic (sensor orientation) into 16-bit sRGB-encoded RGB of
    // the mosaic's size rounded down to even numbers, still in sensor orientation. Normalises the
    // mosaic's samples IN PLACE (the caller's pixels: black level, white level and white balance
    // taken out), and keeps the cell image in display orientation for the region operations.
    // Another type of mosaic gives an empty result and changes nothing.
    cv::Mat bayer2rgb(const cv::Mat &mosaic);
    // Linear camera RGB to sRGB encoding, in place. Raises cv::Exception unless CV_16UC3.
    void convertColor_raw2srgb(cv::Mat &demosaic) const;
    // sRGB encoding to linear camera RGB. Raises cv::Exception unless CV_16UC3.
    cv::Mat convertColor_srgb2raw(const cv::Mat &srgbImage) const;
    // Takes the as-shot white balance out of 16-bit camera RGB; with a neutral outside (0, 10000)
    // the input is returned (shared), for another type an empty matrix.
    cv::Mat undoWhiteBalance(const cv::Mat &image) const;

    // Regions are rectangles of the displayed image (inclusive corners); cells are pixels of the
    // oriented cell image, two image pixels wide and high.
    // "top", "left", "width", "height" (cells) and "top_margin", "bottom_margin", "left_margin",
    // "right_margin" (0 or 1 pixel of the cells beyond the region on that side).
    std::map<std::string, int> calculate_bayerROImargin(const QRect &roi) const;
    // The cells covering the region, sharing the cell image; empty when the region misses it.
    cv::Mat getBayer_fromImageROI(const QRect &roi) const;
    // The region out of an image demosaiced from its cells (margins cut off), sharing its pixels.
    cv::Mat cropDemosaic_fromImageROI(const QRect &roi, cv::Mat &demosaic) const;
    // Narrows the cell image to a rectangle of cells (cut to the cells that exist).
    void crop_bayerMargin(cv::Rect cells);

    // The collection's profile of the camera; a linear DNG's own matrices and illuminants replace
    // the profile's. Invalid when the collection has no profile for the camera.
    CameraProfile getCameraProfile(const VMetadata &metadata) const;
    // Applies the camera's profile with the image's baseline exposure (or the profile's for its
    // ISO speed) to a 16-bit RGB image in place; false, image unchanged, without a profile.
    bool applyCameraProfile(cv::Mat &image, const VMetadata &metadata) const;

protected:
    bool frameValid = false;
    VLibbayerline record;
    cv::Mat bayer;
    float blackLevel[4] = {};
    float whiteLevel[4] = {};
    int32_t cfaSlot[4] = {};
    QString cfaPattern;
    float whiteBalanceCfa[4] = {};
    float blueBalance = 0;
    float redBalance = 0;
    int32_t orientation = 1;
    cv::Mat camera2sRGB;

private:
    void readFujiBlackLevel(const VMetadata &metadata);
    void readCfaPattern();
    void readWhiteBalance();
    void useDaylightWhiteBalance();
    void readDngBlackLevel(const VMetadata &metadata);
    void logSummary() const;
};
