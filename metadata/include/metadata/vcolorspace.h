#pragma once

#include <metadata/metadata_export.h>

#include <QByteArray>
#include <QDebug>
#include <QString>

// The colour space of pixels, kept without Qt Gui: a named space, or an ICC profile as its bytes
// with the named space it matches. Reading a profile, comparing unnamed spaces, a named space's
// profile and conversions go through the colour-space plug-in (Qt Gui), loaded on first use; named
// spaces and the default need nothing.
class METADATA_EXPORT VColorSpace
{
public:
    // Qt's named colour spaces, with their values.
    enum NamedColorSpace { SRgb = 1, SRgbLinear, AdobeRgb, DisplayP3, ProPhotoRgb };

    VColorSpace() = default; // invalid
    VColorSpace(NamedColorSpace named) : m_named(named), m_valid(true) {}
    // Invalid when Qt reads no usable colour space from the profile.
    static VColorSpace fromIccProfile(const QByteArray &profile);

    bool isValid() const { return m_valid; }
    // The named space this one matches; 0 for none.
    int namedColorSpace() const { return m_named; }
    // The profile as read; empty for a named space.
    const QByteArray &profile() const { return m_profile; }
    // The profile as read, or the named space's profile as Qt writes it.
    QByteArray iccProfile() const;
    QString description() const;

    bool operator==(const VColorSpace &other) const;
    bool operator!=(const VColorSpace &other) const { return !(*this == other); }

private:
    int m_named = 0;
    QByteArray m_profile;
    bool m_valid = false;
};

METADATA_EXPORT QDebug operator<<(QDebug debug, const VColorSpace &space);

