import QtQuick
import QtTest
import VImageUtils
import "qrc:/pixelorn/service/ExportNaming.js" as ExportNaming

TestCase {
    name: "ExportNaming"

    readonly property var raw: ["cr2", "nef", "dng", "arw"]

    function test_exportExtension_data() {
        return [
            { tag: "preserve keeps a raster format as written", ext: "JPG", output: "preserve", result: "JPG" },
            { tag: "preserve turns RAW into DNG", ext: "CR2", output: "Preserve", result: "dng" },
            { tag: "DNG from RAW", ext: "nef", output: "dng", result: "dng" },
            { tag: "DNG from JPEG is TIFF", ext: "jpg", output: "dng", result: "tiff" },
            { tag: "a chosen format", ext: "CR2", output: "png", result: "png" },
            { tag: "no extension, preserve", ext: "", output: "preserve", result: "tiff" },
            { tag: "no extension, DNG", ext: "", output: "dng", result: "tiff" },
            { tag: "no extension, JPEG", ext: "", output: "jpeg", result: "jpeg" },
        ]
    }

    function test_exportExtension(data) {
        compare(ExportNaming.exportExtension(data.ext, data.output, raw), data.result)
    }

    function test_exportName() {
        compare(ExportNaming.exportName("IMG_1", "jpg", "pre-", "-varnel", "-denoise-sharpen"),
                "pre-IMG_1-varnel-denoise-sharpen.jpg")
        compare(ExportNaming.exportName("IMG_1", "jpg", "", "", ""), "IMG_1.jpg")
        // A stored prefix or suffix never leads the name out of its folder.
        compare(ExportNaming.exportName("IMG_1", "jpg", "../", "/x/", ""), "..IMG_1x.jpg")
    }

    function test_splitPath_data() {
        return [
            { tag: "plain", path: "/a/b/photo.jpg", parts: ["/a/b/", "photo", ".jpg"] },
            { tag: "dot in a folder", path: "/a/v1.2/photo", parts: ["/a/v1.2/", "photo", ""] },
            { tag: "two dots", path: "/a/photo.final.tif", parts: ["/a/", "photo.final", ".tif"] },
            { tag: "hidden file", path: "/a/.photo", parts: ["/a/", ".photo", ""] },
        ]
    }

    function test_splitPath(data) {
        compare(ExportNaming.splitPath(data.path), data.parts)
    }

    function test_numberedPath_data() {
        return [
            { tag: "free", path: "/o/a.jpg", taken: [], result: "/o/a.jpg" },
            { tag: "taken once", path: "/o/a.jpg", taken: ["/o/a.jpg"], result: "/o/a-2.jpg" },
            { tag: "a and a-2 taken", path: "/o/a.jpg", taken: ["/o/a.jpg", "/o/a-2.jpg"], result: "/o/a-3.jpg" },
            { tag: "name with a dash", path: "/o/a-b.jpg", taken: ["/o/a-b.jpg", "/o/a-b-2.jpg"], result: "/o/a-b-3.jpg" },
            { tag: "no extension under a dotted folder", path: "/o/v1.2/a", taken: ["/o/v1.2/a", "/o/v1.2/a-2"], result: "/o/v1.2/a-3" },
            { tag: "other case is another file", path: "/o/A.jpg", taken: ["/o/a.jpg"], result: "/o/A.jpg" },
        ]
    }

    function test_numberedPath(data) {
        compare(ExportNaming.numberedPath(data.path, p => data.taken.indexOf(p) >= 0, 0, 0, base => base), data.result)
    }

    VImageUtils { id: imageUtils }

    function utf8Bytes(text) {
        return encodeURIComponent(text).replace(/%[0-9A-F]{2}/g, "x").length
    }

    // Names past the file system's 255 bytes lose characters at the end of the base only.
    function test_longNamesFit_data() {
        const e = "\u00e9" // 2 bytes
        return [
            { tag: "short name kept", base: "photo", prefix: "", taken: 0, name: "photo-varnel-sharpen.jpg" },
            { tag: "244-byte base", base: e.repeat(120), prefix: "", taken: 0, name: e.repeat(118) + "-varnel-sharpen.jpg" },
            { tag: "prefix of 2-byte letters", base: "a".repeat(100), prefix: e.repeat(100), taken: 0,
              name: e.repeat(100) + "a".repeat(36) + "-varnel-sharpen.jpg" },
            { tag: "base ending in a combining mark", base: "\u65e5".repeat(78) + "e\u0301", prefix: "", taken: 0,
              name: "\u65e5".repeat(78) + "-varnel-sharpen.jpg" },
            { tag: "numbered", base: e.repeat(120), prefix: "", taken: 1, name: e.repeat(117) + "-varnel-sharpen-2.jpg" },
        ]
    }

    function test_longNamesFit(data) {
        const fit = (base, rest) => imageUtils.baseFitting(base, rest)
        const output = ExportNaming.outputFor("/in/" + data.base + ".jpg", "preserve", "/o", data.prefix, "-varnel",
                                              "-sharpen", false, raw, fit)
        let taken = data.taken
        const path = ExportNaming.numberedPath(output.path, () => taken-- > 0, output.prefix.length,
                                               "-varnel-sharpen".length, fit)
        compare(path, "/o/" + data.name)
        verify(utf8Bytes(data.name) <= 255)
        if (data.taken === 0)
            compare(output.fittedName, data.name)
    }

    readonly property var settings: ({ format: "jpeg", jpegQuality: 80, pngCompression: 2, pngBitDepth: "8",
                                       tiffCompression: "lzw", tiffBitDepth: "8" })

    function test_writerOptions_data() {
        const preserve = Object.assign({}, settings, { format: "preserve" })
        return [
            { tag: "JPG preserved is 95", ext: "JPG", settings: preserve, options: { "Compression": "jpeg:95" } },
            { tag: "JPEG at the slider", ext: "jpeg", settings: settings, options: { "Compression": "jpeg:80" } },
            { tag: "JFIF preserved is JPEG at 95", ext: "jfif", settings: preserve, options: { "Compression": "jpeg:95" } },
            { tag: "PNG preserved keeps its depth", ext: "png", settings: preserve,
              options: { "png:compressionLevel": 2, "compression": "huffman", "oiio:BitsPerSample": 0 } },
            { tag: "PNG 8-bit", ext: "png", settings: Object.assign({}, settings, { format: "png" }),
              options: { "png:compressionLevel": 2, "compression": "huffman", "oiio:BitsPerSample": 8 } },
            { tag: "TIF", ext: "tif", settings: settings,
              options: { "compression": "lzw", "oiio:BitsPerSample": 8, "tiff:RowsPerStrip": 1, "tiff:zipquality": 4 } },
            { tag: "DNG", ext: "dng", settings: settings, options: {} },
        ]
    }

    function test_writerOptions(data) {
        compare(ExportNaming.writerOptions(data.ext, data.settings), data.options)
    }

    function test_sameOptions_data() {
        return [
            { tag: "other key order", a: { "a": 1, "b": "x" }, b: { "b": "x", "a": 1 }, same: true },
            { tag: "both empty", a: {}, b: undefined, same: true },
            { tag: "value differs", a: { "a": 1 }, b: { "a": 2 }, same: false },
            { tag: "number and text", a: { "a": 1 }, b: { "a": "1" }, same: false },
            { tag: "extra key", a: { "a": 1 }, b: { "a": 1, "c": 0 }, same: false },
            { tag: "missing key with undefined", a: { "a": undefined }, b: { "b": undefined }, same: false },
        ]
    }

    function test_sameOptions(data) {
        compare(ExportNaming.sameOptions(data.a, data.b), data.same)
        compare(ExportNaming.sameOptions(data.b, data.a), data.same)
    }

    function test_locations() {
        const fixed = ExportNaming.defaultFolderList
        let list = fixed
        for (const folder of ["/a", "/b", "/c", "/d"])
            list = ExportNaming.withBrowsedFolder(list, folder)
        compare(list.map(entry => entry.value), ["/d", "/c", "/b", "preserve", "browse"])
        list = ExportNaming.withBrowsedFolder(list, "/b")
        compare(list.map(entry => entry.value), ["/b", "/d", "/c", "preserve", "browse"])

        const exists = path => path === "/c"
        compare(ExportNaming.existingFolders(list, exists).map(entry => entry.value), ["/c", "preserve", "browse"])
        compare(ExportNaming.existingFolders([], exists), fixed, "an empty stored list still offers the fixed entries")
        compare(ExportNaming.usableFolderValue("/c", exists), "/c")
        compare(ExportNaming.usableFolderValue("/gone", exists), "preserve", "a missing folder falls back to the image's own")
        compare(ExportNaming.usableFolderValue("browse", exists), "preserve")
    }
}
