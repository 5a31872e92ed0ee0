.pragma library

// Whether an image came from a RAW file, and whether the notice advising the direct plug-in is due
// for it. An image edited from Lightroom Classic arrives as TIFF or JPEG; its metadata names the
// RAW file it came from.

function lowerExtension(name) {
    const dot = name.lastIndexOf(".")
    return dot < 0 ? "" : name.slice(dot + 1).toLowerCase()
}

// True when "XMP:RawFileName", else "XMP:PreservedFileName", names a file with a RAW extension.
function isFromRaw(metadata, rawFormats) {
    if (!metadata)
        return false
    for (const key of ["XMP:RawFileName", "XMP:PreservedFileName"]) {
        const name = metadata[key]
        if (name && rawFormats.indexOf(lowerExtension(String(name))) >= 0)
            return true
    }
    return false
}

// The host and the setting allow the notice, and the camera is one the plug-in supports.
function wantsLightroomNotice(pluginDisplayName, promptRawLRC, metadata) {
    if (pluginDisplayName !== "Adobe Lightroom Classic" || !promptRawLRC)
        return false
    return !(metadata && metadata["EXIF:Model"] === "NIKON Z 9")
}
