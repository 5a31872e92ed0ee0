import QtQuick
import QtTest
import pixelorn

TestCase {
    name: "PlatformChrome"

    function cleanup() {
        appContext.isMac = false
        appContext.isWindows = false
    }

    function test_platforms_data() {
        return [
            { tag: "linux", mac: false, windows: false, macChrome: false, nativeAlerts: false, scale: true },
            { tag: "windows", mac: false, windows: true, macChrome: false, nativeAlerts: false, scale: true },
            { tag: "macos", mac: true, windows: false, macChrome: true, nativeAlerts: true, scale: false },
        ]
    }

    function test_platforms(data) {
        appContext.isMac = data.mac
        appContext.isWindows = data.windows
        compare(PlatformChrome.macChrome, data.macChrome)
        compare(PlatformChrome.windowsChrome, !data.macChrome)
        compare(PlatformChrome.nativeAlerts, data.nativeAlerts)
        compare(PlatformChrome.scalePointSizes, data.scale)
    }

    function test_glyphs_data() {
        return [
            { tag: "check mark", code: 0xE73E, standIn: "\u2713" },
            { tag: "minimise", code: 0xE921, standIn: "\u2500" },
            { tag: "maximise", code: 0xE922, standIn: "\u2610" },
            { tag: "restore", code: 0xE923, standIn: "\u2750" },
            { tag: "close", code: 0xE8BB, standIn: "\u2715" },
        ]
    }

    // Windows draws its icon font's own glyph; elsewhere a common symbol in a font Debian ships.
    function test_glyphs(data) {
        compare(PlatformChrome.glyphFontFamily, "DejaVu Sans")
        compare(PlatformChrome.glyph(data.code), data.standIn)
        appContext.isWindows = true
        compare(PlatformChrome.glyphFontFamily, "Segoe MDL2 Assets")
        compare(PlatformChrome.glyph(data.code), String.fromCharCode(data.code))
    }

    function test_unknownGlyphDrawsNothing() {
        compare(PlatformChrome.glyph(0xE700), "")
    }
}
