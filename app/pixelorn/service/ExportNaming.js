.pragma library

// Output names, numbering and writer options of an export.

// The part of a path after its last "/".
function fileNameOf(path) {
    return String(path).substring(String(path).lastIndexOf("/") + 1)
}

// [folder with its trailing "/", stem, extension with its dot]; the extension is taken from the
// file name only, so a dot in a folder name never splits the path.
function splitPath(path) {
    const text = String(path)
    const slash = text.lastIndexOf("/")
    const folder = text.substring(0, slash + 1)
    const name = text.substring(slash + 1)
    const dot = name.lastIndexOf(".")
    if (dot <= 0)
        return [folder, name, ""]
    return [folder, name.substring(0, dot), name.substring(dot)]
}

// The output extension for an input extension and the chosen output ("preserve", "dng" or a
// format). An input without an extension is written as TIFF unless a format is chosen.
function exportExtension(originalExtension, output, rawFormats) {
    const isRaw = rawFormats.indexOf(String(originalExtension).toLowerCase()) >= 0
    const chosen = String(output).toLowerCase()
    if (chosen === "preserve") {
        if (originalExtension === "")
            return "tiff"
        return isRaw ? "dng" : originalExtension
    }
    if (chosen === "dng")
        return isRaw ? "dng" : "tiff"
    return output
}

// A prefix or suffix as it goes into a name: a path separator (typed ones are refused, stored ones
// are not checked) is left out, so the name stays in its folder.
function withoutSeparators(text) {
    return String(text).replace(/\//g, "")
}

// prefix + base name + suffix + filter tags + "." + extension.
function exportName(baseName, extension, prefix, suffix, filters) {
    return withoutSeparators(prefix) + baseName + withoutSeparators(suffix) + filters
            + (extension === "" ? "" : "." + extension)
}

// `path` (folder + prefix + base + tail + extension, `prefixLength` and `tailLength` characters
// around the base) with `number` put after the tail and the base shortened by
// fitBase(base, the rest of the name) so the name stays within the file system's limit; the
// prefix, tail, number and extension stay whole.
function fittedPath(path, prefixLength, tailLength, number, fitBase) {
    const parts = splitPath(path)
    const stem = parts[1]
    const prefix = stem.substring(0, prefixLength)
    const base = stem.substring(prefixLength, Math.max(prefixLength, stem.length - tailLength))
    const rest = stem.substring(prefixLength + base.length) + number + parts[2]
    return parts[0] + prefix + fitBase(base, prefix + rest) + rest
}

// The first of path, path-2, path-3, ... that `isTaken` does not report, each fitted as by
// fittedPath.
function numberedPath(path, isTaken, prefixLength, tailLength, fitBase) {
    const fitted = number => fittedPath(path, prefixLength, tailLength, number, fitBase)
    let result = fitted("")
    for (let n = 2; isTaken(result); ++n)
        result = fitted("-" + n)
    return result
}

// Writer options per output extension; `settings` holds the chosen format and its options.
function writerOptions(extension, settings) {
    const preserve = settings.format === "preserve"
    switch (String(extension).toLowerCase()) {
    case "jpeg":
    case "jpg":
    case "jpe":
    case "jif":
    case "jfif":
    case "jfi":
        return { "Compression": "jpeg:" + (preserve ? 95 : settings.jpegQuality) }
    case "png":
        return { "png:compressionLevel": settings.pngCompression, "compression": "huffman",
                 "oiio:BitsPerSample": preserve ? 0 : parseInt(settings.pngBitDepth) }
    case "tiff":
    case "tif":
        return { "compression": settings.tiffCompression, "oiio:BitsPerSample": parseInt(settings.tiffBitDepth),
                 "tiff:RowsPerStrip": 1, "tiff:zipquality": 4 }
    default:
        return {}
    }
}

// Two option maps hold the same keys with the same values, whatever their order.
function sameOptions(a, b) {
    const left = a || {}
    const right = b || {}
    const keys = Object.keys(left)
    if (keys.length !== Object.keys(right).length)
        return false
    return keys.every(key => Object.prototype.hasOwnProperty.call(right, key) && sameValue(left[key], right[key]))
}

function sameValue(a, b) {
    if (a !== null && b !== null && typeof a === "object" && typeof b === "object")
        return sameOptions(a, b)
    return a === b
}

// Entry statuses that end an entry: "Done", errors and skips.
function isFinalStatus(status) {
    return status === "Done" || String(status).indexOf("Error") >= 0 || String(status).indexOf("Skipped") >= 0
}

// The output of one image as { extension, name, folder, path, prefix, suffix, fittedName }.
// `format` is the chosen format value, `outputFolder` "preserve" or a folder, `filters` the filter
// tags to append (or nothing). The name and path keep the whole base name; `fittedName` is the
// name with its base shortened by `fitBase` to the file system's limit, and `prefix` and `suffix`
// are the ones in the name. In plug-in mode the host's name is kept: base name and export
// extension only.
function outputFor(inputPath, format, outputFolder, prefix, suffix, filters, pluginMode, rawFormats, fitBase) {
    const parts = splitPath(inputPath)
    const originalExtension = parts[2].substring(1)
    const extension = exportExtension(originalExtension, format, rawFormats)
    const prefixInName = pluginMode ? "" : withoutSeparators(prefix)
    const suffixInName = pluginMode ? "" : withoutSeparators(suffix)
    const filtersInName = pluginMode ? "" : filters
    const name = exportName(parts[1], extension, prefixInName, suffixInName, filtersInName)
    let folder = outputFolder === "preserve" ? parts[0] : String(outputFolder)
    if (folder.endsWith("/"))
        folder = folder.substring(0, folder.length - 1)
    return { extension: extension, originalExtension: originalExtension, name: name, folder: folder,
             path: folder + "/" + name, prefix: prefixInName, suffix: suffixInName,
             fittedName: fittedPath(name, prefixInName.length, (suffixInName + filtersInName).length, "", fitBase) }
}

// Output locations: up to three browsed folders, newest first, then the two fixed entries.
const maxCustomFolders = 3
const defaultFolderList = [{ "text": "Original Folder", "value": "preserve" }, { "text": "Browse...", "value": "browse" }]

// The location list with `folder` browsed: moved or added to the front, the oldest of four dropped.
function withBrowsedFolder(list, folder) {
    const result = list.filter(entry => entry.value !== folder)
    result.unshift({ "text": folder, "value": folder })
    if (result.length > maxCustomFolders + 2)
        result.splice(maxCustomFolders, 1)
    return result
}

// The stored location list without folders that are gone; the fixed entries always stay.
function existingFolders(list, folderExists) {
    const stored = Array.isArray(list) ? list : defaultFolderList
    const kept = stored.filter(entry => entry && (entry.value === "preserve" || entry.value === "browse"
                                                  || folderExists(entry.value)))
    for (const fixed of defaultFolderList) {
        if (!kept.some(entry => entry.value === fixed.value))
            kept.push(fixed)
    }
    return kept
}

// The stored output location, or the image's own folder when that folder is gone.
function usableFolderValue(value, folderExists) {
    if (value === "preserve" || (value && value !== "browse" && folderExists(value)))
        return value
    return "preserve"
}
