#pragma once

#include <sensortone/sensortone_export.h>

#include <QString>

// A light source of the EXIF and DNG standards under which a profile's matrices and maps were
// measured, with its name and colour temperature.
class SENSORTONE_EXPORT CalibrationIlluminant
{
public:
    // Codes that are not light sources become 255 ("Other").
    explicit CalibrationIlluminant(unsigned int code);

    // code when it names a light source, else 255.
    unsigned int toLightSource(unsigned int code) const;
    unsigned int toInt() const;
    unsigned int lightSource() const;
    // The light source's name, or "Invalid (<code>)".
    QString toString() const;
    // Kelvin, or 0 (with a warning) for a light source without a temperature.
    double toTemperature() const;

private:
    unsigned int code;
};
