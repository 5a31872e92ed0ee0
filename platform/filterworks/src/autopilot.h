#pragma once

#include "analysis.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <opencv2/core.hpp>

#include <vector>

// Autopilot's rules: which categories, models and strengths an image gets from what was measured
// of it, and the maps the interface reads them from.
namespace filterworks {

// What was measured of one image.
struct AutoPilotMeasurements {
    ImageStats stats;
    double iso = 0.0;                // 0 when unknown
    bool raw = false;                // a camera RAW file
    bool motion = false;             // gradients much weaker along one axis than the other
    cv::Size size;                   // of the image, pixels
    bool facesSearched = false;
    std::vector<cv::Rect> faces;     // in the image's pixels
};

// The user's Autopilot preferences and what the models offer.
struct AutoPilotPreferences {
    QString faceDetection = QStringLiteral("auto");   // "auto", "subject", "all" or "none"
    int faceStrength = 80;                            // 1..100
    QStringList sharpenBlurs;                         // blur levels ("low", "medium", "high") to sharpen
    QString faceModel = QStringLiteral("Face Recovery");
};

// Autopilot's choice for one image.
struct AutoPilotChoice {
    int noiseLevel = 0;   // 0 low, 1 medium, 2 high
    int blurLevel = 0;    // 0 low, 1 medium, 2 high
    struct Denoise {
        bool enabled = false;
        bool strong = false;   // "Severe Noise" / "RAW Strong"
        double strength = 0.5;
        double detail = 0.3;
    };
    Denoise denoise;
    Denoise raw;
    struct Sharpen {
        bool enabled = false;
        bool motion = false;   // "Sharpen Motionblur" rather than "Sharpen Standard"
        double amount = 0.3;
        double clarity = 0.5;
    } sharpen;
    struct Enhance {
        bool enabled = false;
        bool lowResolution = false;
        double noise = 0.2;
        double blur = 0.01;
        double blocks = 0.01;
    } enhance;
    struct Faces {
        bool searched = false;       // false: face detection was off, nothing was selected
        bool enabled = false;
        double strength = 0.8;
        std::vector<int> selected;   // indices into the measured faces
    } faces;
};

AutoPilotChoice chooseAutoPilot(const AutoPilotMeasurements &measured, const AutoPilotPreferences &preferences);

// The settings map the interface expects: one entry per category with "category", "model",
// "enabled" and "params".
QVariantMap autoPilotSettings(const AutoPilotChoice &choice, const AutoPilotPreferences &preferences);
// The problems map the interface shows beside the settings.
QVariantMap autoPilotProblems(const AutoPilotChoice &choice, const AutoPilotMeasurements &measured);
// Every category of `modelInfo` switched off with its first model: the answer when there is
// nothing to analyse.
QVariantMap allOffSettings(const QVariantMap &modelInfo);

} // namespace filterworks
