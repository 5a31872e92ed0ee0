import QtQuick

// The interface's colours, icons, corner radius and font-size rule. The main window declares the
// one instance, `baseTheme`; every other document reaches it by that id.
// The rich-text helpers take plain text and escape it, so a file name or any other outside text
// never turns into markup; fragments are combined by concatenation.
Item {
    id: _top

    // IN: point sizes are scaled down (0.7) where the platform's points are larger.
    required property bool needScaling

    // OUT
    readonly property QtObject color: QtObject {
        readonly property color base10: "#F2F4F8"
        readonly property color base20: "#ACB0B6"
        readonly property color base30: "#878D96"
        readonly property color base50: "#4D5158"
        readonly property color base55: "#35373c"
        readonly property color base60: "#2D2F34"
        readonly property color base70: "#21242A"
        readonly property color base80: "#1A1C23"
        readonly property color base90: "#121419"
        readonly property color base90o70: "#B3121419"
        readonly property color alert50: "#C03535"
        readonly property color alert70: "#AA2B2B"
        readonly property color primary20: "#A3C8FF"
        readonly property color primary50: "#606BFF"
        readonly property color primary70: "#4653FF"
        readonly property color auto50: "#95E364"
        readonly property color auto70: "#447D1F"
        readonly property color updating50: "#99A0FF"
        readonly property color warning10: "#FFECA3"
        readonly property color warning20: "#FFD967"
    }

    readonly property QtObject icon: QtObject {
        // General
        readonly property url caretDown: "qrc:/icons/caret-down.png"
        readonly property url caretRight: "qrc:/icons/caret-right.png"
        readonly property url check: "qrc:/icons/check-10.png"
        readonly property url close10: "qrc:/icons/close-10.png"
        readonly property url crop: "qrc:/icons/crop.png"
        readonly property url ellipsesVertical10: "qrc:/icons/ellipses-vertical-10.png"
        readonly property url ellipsesVertical30: "qrc:/icons/ellipses-vertical-30.png"
        readonly property url eyeOpen: "qrc:/icons/eye-open.png"
        readonly property url gear: "qrc:/icons/gear-solid-20.png"
        readonly property url imageIcon: "qrc:/icons/image-icon.png"
        readonly property url imagePlaceholder: "qrc:/icons/image-placeholder.png"
        readonly property url link: "qrc:/icons/link.png"
        readonly property url lock: "qrc:/icons/lock.png"
        readonly property url magnifyingGlass: "qrc:/icons/magnifying-glass.png"
        readonly property url monitor: "qrc:/icons/monitor.png"
        readonly property url saveImagePlaceholder: "qrc:/icons/save-image-placeholder.png"
        readonly property url swap: "qrc:/icons/swap.png"
        readonly property url undo: "qrc:/icons/undo-10.png"
        readonly property url unlock: "qrc:/icons/unlock.png"
        readonly property url viewInFolder: "qrc:/icons/view-in-folder.png"
        readonly property url viewSideBySide: "qrc:/icons/view-side-by-side.png"
        readonly property url viewSingle: "qrc:/icons/view-single.png"
        readonly property url viewSplit: "qrc:/icons/view-split.png"
        readonly property url warning: "qrc:/icons/warning.png"
        // Enhancements
        readonly property url denoise: "qrc:/icons/remove-noise-10.png"
        readonly property url enhance: "qrc:/icons/enhance-details-10.png"
        readonly property url sharpen: "qrc:/icons/sharpen-10.png"
        readonly property url faceRecovery: "qrc:/icons/recover-faces-10.png"
        // Problems
        readonly property url subject: "qrc:/icons/subject-20.png"
        readonly property url faceDetect: "qrc:/icons/face-detect-20.png"
        readonly property url raw: "qrc:/icons/raw-10.png"
        readonly property url resize: "qrc:/icons/resize-20.png"
        // Masking
        readonly property url brushAdd: "qrc:/icons/brush-add-10.png"
        readonly property url brushSub: "qrc:/icons/brush-sub-10.png"
        readonly property url group: "qrc:/icons/group-10.png"
        readonly property url spinner: "qrc:/icons/dual-spinner-20.gif"
        // Build flags are constants of the run.
        readonly property url appIcon: appContext.isAlpha ? "qrc:/icons/app-icon-alpha.png"
                                     : appContext.isBeta ? "qrc:/icons/app-icon-beta.png"
                                     : "qrc:/icons/app-icon.png"
    }

    readonly property int radius: 4

    function pointSize(size) {
        return needScaling ? size * 0.7 : size
    }

    function richTextColor(text, color) {
        return _private.colored(_private.escapedText(text), color)
    }

    function wrapLink(text, link) {
        return "<a href=\"" + _private.escapedText(link) + "\" style=\"color: " + _top.color.primary20
                + "; text-decoration: none;\">" + _private.escapedText(text) + "</a>"
    }

    function bold(text) {
        return _private.colored("<b>" + _private.escapedText(text) + "</b>", _top.color.base10)
    }

    function white(text) {
        return richTextColor(text, _top.color.base10)
    }

    QtObject {
        id: _private

        function escapedText(text) {
            return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                               .replace(/"/g, "&quot;").replace(/'/g, "&#39;")
        }

        function colored(markup, color) {
            return "<font color=\"" + escapedText(color) + "\">" + markup + "</font>"
        }
    }
}
