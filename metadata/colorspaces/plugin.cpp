// libcolorspaces: Qt Gui's colour spaces for VColorSpace and the image record, loaded on first
// use by colorspaces::api() (metadata/colorspaceplugin.h).

#include "parallelcolorspacetransform.h"

#include <metadata/colorspaceplugin.h>

#include <QColorSpace>

#include <algorithm>
#include <memory>

namespace {

// The profile takes precedence over the named number, since a space read from a profile can carry
// both. An invalid space becomes a default QColorSpace.
QColorSpace toQt(const VColorSpace &space)
{
    if (!space.profile().isEmpty())
        return QColorSpace::fromIccProfile(space.profile());
    if (space.isValid())
        return QColorSpace(QColorSpace::NamedColorSpace(space.namedColorSpace()));
    return QColorSpace();
}

bool readProfile(const QByteArray &profile, int *named)
{
    const QColorSpace space = QColorSpace::fromIccProfile(profile);
    *named = 0;
    // Relies on the named values being consecutive, from 1 to 5 as in VColorSpace. An invalid
    // space skips the loop, leaving *named at 0.
    for (int candidate = QColorSpace::SRgb; candidate <= QColorSpace::ProPhotoRgb && space.isValid(); ++candidate) {
        if (space == QColorSpace(QColorSpace::NamedColorSpace(candidate))) {
            *named = candidate;
            break;
        }
    }
    return space.isValid();
}

QByteArray namedProfile(int named)
{
    return QColorSpace(QColorSpace::NamedColorSpace(named)).iccProfile();
}

bool equal(const VColorSpace &first, const VColorSpace &second)
{
    return toQt(first) == toQt(second);
}

QString description(const VColorSpace &space)
{
    return toQt(space).description();
}

void convert(unsigned short *pixels, int rows, int cols, std::size_t step, const VColorSpace &from,
             const VColorSpace &to)
{
    // Wraps the caller's buffer without copying, so the conversion writes straight into pixels;
    // step is in bytes.
    cv::Mat matrix(rows, cols, CV_16UC3, pixels, step);
    const QColorSpace source = toQt(from);
    const QColorSpace target = toQt(to);
    const QColorTransform transform = source.transformationToColorSpace(target);
    // Named spaces go through lookup tables and a matrix; others through the transform per pixel.
    const std::unique_ptr<ColorSpaceTables> tables = ColorSpaceTables::create(source, target);
    // parallel_for_ returns only when all rows are done, so the local matrix and tables live long
    // enough. Asking for four stripes per thread, for example 32 with 8 threads, evens out the
    // load.
    cv::parallel_for_(cv::Range(0, rows), ParallelColorSpaceTransform(&matrix, transform, tables.get()),
                      std::max(1, cv::getNumThreads() * 4));
}

// The order must match the members of colorspaces::Api.
const colorspaces::Api kApi = {&readProfile, &namedProfile, &equal, &description, &convert};

} // namespace

// C linkage keeps the symbol name unmangled, so it can be looked up by its plain name.
extern "C" __attribute__((visibility("default"))) const colorspaces::Api *colorSpacesApi()
{
    return &kApi;
}
