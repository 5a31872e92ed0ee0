pragma Singleton
import QtQuick

// The one place that decides which window chrome the interface uses. macOS keeps its native title
// bar, menu bar and alerts; Windows and Linux (where neither platform flag is set) draw the
// in-window title bar and menu bar, show Qt's dialogs in place of native alerts and scale point
// sizes like Windows, whose points are also larger than macOS's.
QtObject {
    // OUT
    readonly property bool macChrome: appContext.isMac
    readonly property bool windowsChrome: !macChrome
    readonly property bool nativeAlerts: macChrome
    readonly property bool scalePointSizes: windowsChrome

    // OUT: the font for glyph(); Windows' icon font exists only on Windows, elsewhere the symbols
    // come from a font that every Debian desktop has.
    readonly property string glyphFontFamily: appContext.isWindows ? "Segoe MDL2 Assets" : "DejaVu Sans"

    // The text that draws a glyph of Windows' icon font (code as written for that font) in
    // glyphFontFamily; an empty text for a glyph without a stand-in.
    function glyph(code) {
        if (appContext.isWindows)
            return String.fromCharCode(code)
        const standIn = _private.standIns[code]
        return standIn === undefined ? "" : standIn
    }

    readonly property QtObject _private: QtObject {
        readonly property var standIns: ({
            0xE73E: "\u2713", // check mark
            0xE921: "\u2500", // minimise
            0xE922: "\u2610", // maximise
            0xE923: "\u2750", // restore
            0xE8BB: "\u2715"  // close
        })
    }
}
