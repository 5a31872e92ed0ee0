/*
 * Builds colour-space values from ICC profiles and turns them back into profiles, descriptions and
 * comparisons. Reading a profile first tries a small table of digests and then a plug-in that is
 * loaded on demand; the bytes are kept either way, even when nothing can read them. Writing and
 * comparing answer from the stored bytes or name where these suffice and ask the plug-in
 * otherwise, with a fallback for when it is absent.
 */
#include <metadata/colorspaceplugin.h>
#include <metadata/pluginentry.h>
#include <metadata/vcolorspace.h>
#include "metadatalog.h"

#include <QCryptographicHash>

namespace colorspaces {

const Api *api()
{
    // The load runs once, at the first call; its result, null included, is reused by later calls.
    static const Api *const loaded = loadPluginApi<Api>("libcolorspaces.so", "colorSpacesApi", "colour-space", lcMetadata());
    return loaded;
}

} // namespace colorspaces

namespace {

// Profiles that cameras embed in most photos, with the named space Qt reads from them, so that
// reading them needs no plug-in.
struct KnownProfile
{
    const char *sha256;
    VColorSpace::NamedColorSpace named;
};

const KnownProfile kKnownProfiles[] = {
    // "sRGB IEC61966-2.1", 3144 bytes
    {"2b3aa1645779a9e634744faf9b01e9102b0c9b88fd6deced7934df86b949af7e", VColorSpace::SRgb},
};

} // namespace

VColorSpace VColorSpace::fromIccProfile(const QByteArray &profile)
{
    VColorSpace space;
    space.m_profile = profile;
    if (profile.isEmpty())
        return space;
    // Compared as hex text, and toHex() gives lower case, so table entries must be lower case too.
    const QByteArray digest = QCryptographicHash::hash(profile, QCryptographicHash::Sha256).toHex();
    for (const KnownProfile &known : kKnownProfiles) {
        if (digest == known.sha256) {
            space.m_named = known.named;
            space.m_valid = true;
            return space;
        }
    }
    if (const colorspaces::Api *plugin = colorspaces::api())
        space.m_valid = plugin->readProfile(profile, &space.m_named);
    return space;
}

QByteArray VColorSpace::iccProfile() const
{
    if (!m_profile.isEmpty() || !m_valid)
        return m_profile;
    const colorspaces::Api *plugin = colorspaces::api();
    return plugin ? plugin->namedProfile(m_named) : QByteArray();
}

QString VColorSpace::description() const
{
    const colorspaces::Api *plugin = m_valid ? colorspaces::api() : nullptr;
    return plugin ? plugin->description(*this) : QString();
}

bool VColorSpace::operator==(const VColorSpace &other) const
{
    // Two names settle it even if one side also holds bytes: a profile read as SRgb equals plain
    // SRgb.
    if (m_named && other.m_named)
        return m_named == other.m_named;
    // With no bytes on either side and a name missing on at least one, names and validity are all
    // there is to compare.
    if (m_profile.isEmpty() && other.m_profile.isEmpty())
        return m_named == other.m_named && m_valid == other.m_valid;
    const colorspaces::Api *plugin = colorspaces::api();
    return plugin ? plugin->equal(*this, other) : m_profile == other.m_profile;
}

QDebug operator<<(QDebug debug, const VColorSpace &space)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "VColorSpace(";
    // Indexed by the value of NamedColorSpace, so the order must follow that enum.
    static const char *const kNames[] = {"", "SRgb", "SRgbLinear", "AdobeRgb", "DisplayP3", "ProPhotoRgb"};
    if (space.namedColorSpace())
        debug << kNames[space.namedColorSpace()];
    else if (!space.profile().isEmpty())
        debug << "profile of " << space.profile().size() << " bytes";
    if (!space.isValid())
        debug << " invalid";
    return debug << ')';
}
