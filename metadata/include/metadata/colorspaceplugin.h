#pragma once

// The entries of the colour-space plug-in (libcolorspaces), which does with Qt Gui's colour
// spaces what VColorSpace and the image record cannot do alone. A program that meets no ICC
// profile and converts no colours never loads it, nor Qt Gui with it.

#include <metadata/metadata_export.h>
#include <metadata/vcolorspace.h>

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace colorspaces {

struct Api
{
    // Whether Qt reads a usable colour space from the profile, and the named space it equals (0 for none).
    bool (*readProfile)(const QByteArray &profile, int *named);
    // The profile Qt writes for a named space.
    QByteArray (*namedProfile)(int named);
    // Qt's comparison of two colour spaces.
    bool (*equal)(const VColorSpace &first, const VColorSpace &second);
    QString (*description)(const VColorSpace &space);
    // Converts 16-bit RGB pixels (rows of cols * 3 values, step bytes apart) in place.
    void (*convert)(unsigned short *pixels, int rows, int cols, std::size_t step, const VColorSpace &from,
                    const VColorSpace &to);
};

// The plug-in's entries, loaded on the first call; null, with the reason logged, when it cannot be loaded.
METADATA_EXPORT const Api *api();

} // namespace colorspaces
