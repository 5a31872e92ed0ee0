import QtQuick
import QtTest
import pixelorn

TestCase {
    id: testCase
    name: "BaseTheme"

    BaseTheme {
        id: theme
        needScaling: false
    }

    Component {
        id: themeComponent
        BaseTheme {
            needScaling: false
        }
    }

    Component {
        id: imageComponent
        Image {}
    }

    Component {
        id: animatedImageComponent
        AnimatedImage {}
    }

    Component {
        id: richTextComponent
        Text {
            textFormat: Text.RichText
        }
    }

    Component {
        id: plainTextComponent
        Text {
            textFormat: Text.PlainText
        }
    }

    function cleanup() {
        appContext.isAlpha = false
        appContext.isBeta = false
    }

    function test_colors_data() {
        return [
            { tag: "base10", value: "#f2f4f8" },
            { tag: "base20", value: "#acb0b6" },
            { tag: "base30", value: "#878d96" },
            { tag: "base50", value: "#4d5158" },
            { tag: "base55", value: "#35373c" },
            { tag: "base60", value: "#2d2f34" },
            { tag: "base70", value: "#21242a" },
            { tag: "base80", value: "#1a1c23" },
            { tag: "base90", value: "#121419" },
            { tag: "base90o70", value: "#b3121419" },
            { tag: "alert50", value: "#c03535" },
            { tag: "alert70", value: "#aa2b2b" },
            { tag: "primary20", value: "#a3c8ff" },
            { tag: "primary50", value: "#606bff" },
            { tag: "primary70", value: "#4653ff" },
            { tag: "auto50", value: "#95e364" },
            { tag: "auto70", value: "#447d1f" },
            { tag: "updating50", value: "#99a0ff" },
            { tag: "warning10", value: "#ffeca3" },
            { tag: "warning20", value: "#ffd967" },
        ]
    }

    function test_colors(data) {
        compare(String(theme.color[data.tag]), data.value)
    }

    function test_radius() {
        compare(theme.radius, 4)
    }

    function test_pointSize_data() {
        return [
            { tag: "unscaled 13", scaling: false, size: 13, expected: 13 },
            { tag: "scaled 13", scaling: true, size: 13, expected: 9.1 },
            { tag: "scaled 12 is not rounded", scaling: true, size: 12, expected: 8.4 },
            { tag: "unscaled 9", scaling: false, size: 9, expected: 9 },
        ]
    }

    function test_pointSize(data) {
        const scaled = createTemporaryObject(themeComponent, testCase, { needScaling: data.scaling })
        fuzzyCompare(scaled.pointSize(data.size), data.expected, 1e-9)
    }

    // Every icon resolves to a resource of the listed pixel size; most have a companion at twice
    // the size for high-density screens.
    function test_icons_data() {
        return [
            { tag: "caretDown", file: "caret-down", width: 70, height: 41, hidpi: true },
            { tag: "caretRight", file: "caret-right", width: 42, height: 71, hidpi: true },
            { tag: "check", file: "check-10", width: 13, height: 12, hidpi: true },
            { tag: "close10", file: "close-10", width: 54, height: 54, hidpi: true },
            { tag: "crop", file: "crop", width: 10, height: 10, hidpi: true },
            { tag: "ellipsesVertical10", file: "ellipses-vertical-10", width: 14, height: 64, hidpi: true },
            { tag: "ellipsesVertical30", file: "ellipses-vertical-30", width: 14, height: 64, hidpi: true },
            { tag: "eyeOpen", file: "eye-open", width: 100, height: 100, hidpi: true },
            { tag: "gear", file: "gear-solid-20", width: 24, height: 25, hidpi: true },
            { tag: "imageIcon", file: "image-icon", width: 96, height: 86, hidpi: true },
            { tag: "imagePlaceholder", file: "image-placeholder", width: 100, height: 100, hidpi: true },
            { tag: "link", file: "link", width: 10, height: 13, hidpi: true },
            { tag: "lock", file: "lock", width: 13, height: 14, hidpi: true },
            { tag: "magnifyingGlass", file: "magnifying-glass", width: 100, height: 100, hidpi: true },
            { tag: "monitor", file: "monitor", width: 549, height: 512, hidpi: false },
            { tag: "saveImagePlaceholder", file: "save-image-placeholder", width: 60, height: 48, hidpi: true },
            { tag: "swap", file: "swap", width: 16, height: 17, hidpi: true },
            { tag: "undo", file: "undo-10", width: 512, height: 544, hidpi: false },
            { tag: "unlock", file: "unlock", width: 14, height: 14, hidpi: true },
            { tag: "viewInFolder", file: "view-in-folder", width: 100, height: 100, hidpi: true },
            { tag: "viewSideBySide", file: "view-side-by-side", width: 100, height: 100, hidpi: true },
            { tag: "viewSingle", file: "view-single", width: 100, height: 100, hidpi: true },
            { tag: "viewSplit", file: "view-split", width: 100, height: 100, hidpi: true },
            { tag: "warning", file: "warning", width: 16, height: 14, hidpi: true },
            { tag: "denoise", file: "remove-noise-10", width: 32, height: 32, hidpi: true },
            { tag: "enhance", file: "enhance-details-10", width: 16, height: 16, hidpi: true },
            { tag: "sharpen", file: "sharpen-10", width: 16, height: 16, hidpi: true },
            { tag: "faceRecovery", file: "recover-faces-10", width: 16, height: 16, hidpi: true },
            { tag: "subject", file: "subject-20", width: 16, height: 16, hidpi: true },
            { tag: "faceDetect", file: "face-detect-20", width: 16, height: 16, hidpi: true },
            { tag: "raw", file: "raw-10", width: 32, height: 32, hidpi: true },
            { tag: "resize", file: "resize-20", width: 16, height: 16, hidpi: true },
            { tag: "brushAdd", file: "brush-add-10", width: 36, height: 33, hidpi: false },
            { tag: "brushSub", file: "brush-sub-10", width: 36, height: 33, hidpi: false },
            { tag: "group", file: "group-10", width: 512, height: 512, hidpi: false },
            { tag: "appIcon", file: "app-icon", width: 256, height: 256, hidpi: false },
        ]
    }

    // An "@2x" file is read as two device pixels per logical pixel: twice the pixels, the same
    // logical size.
    function test_icons(data) {
        const url = "qrc:/icons/" + data.file + ".png"
        compare(String(theme.icon[data.tag]), url)
        verifyImageSize(url, data.width, data.height)
        if (data.hidpi)
            verifyImageSize("qrc:/icons/" + data.file + "@2x.png", data.width, data.height)
    }

    function verifyImageSize(url, width, height) {
        const image = createTemporaryObject(imageComponent, testCase, { source: url })
        compare(image.status, Image.Ready, url)
        compare(image.implicitWidth, width, url)
        compare(image.implicitHeight, height, url)
    }

    function test_spinner() {
        compare(String(theme.icon.spinner), "qrc:/icons/dual-spinner-20.gif")
        const spinner = createTemporaryObject(animatedImageComponent, testCase, { source: theme.icon.spinner })
        compare(spinner.status, Image.Ready)
        compare(spinner.implicitWidth, 200)
        compare(spinner.implicitHeight, 200)
        verify(spinner.frameCount > 1)
    }

    // The application icon follows the build flags; alpha wins over beta.
    function test_appIcon_data() {
        return [
            { tag: "release", alpha: false, beta: false, file: "app-icon.png" },
            { tag: "beta", alpha: false, beta: true, file: "app-icon-beta.png" },
            { tag: "alpha", alpha: true, beta: false, file: "app-icon-alpha.png" },
            { tag: "alpha and beta", alpha: true, beta: true, file: "app-icon-alpha.png" },
        ]
    }

    function test_appIcon(data) {
        appContext.isAlpha = data.alpha
        appContext.isBeta = data.beta
        const built = createTemporaryObject(themeComponent, testCase)
        const url = "qrc:/icons/" + data.file
        compare(String(built.icon.appIcon), url)
        verifyImageSize(url, 256, 256)
    }

    function test_richText() {
        compare(theme.richTextColor("-[ai-filters]", theme.color.base30),
                "<font color=\"#878d96\">-[ai-filters]</font>")
        compare(theme.white("Varnel"), "<font color=\"#f2f4f8\">Varnel</font>")
        compare(theme.bold("File"), "<font color=\"#f2f4f8\"><b>File</b></font>")
        compare(theme.wrapLink("Learn more", "subjects"),
                "<a href=\"subjects\" style=\"color: #a3c8ff; text-decoration: none;\">Learn more</a>")
    }

    // Outside text such as a file name is shown as written, never read as markup.
    function test_outsideTextIsEscaped_data() {
        return [
            { tag: "wrapLink", make: (text) => theme.wrapLink(text, "faces") },
            { tag: "richTextColor", make: (text) => theme.richTextColor(text, "red") },
            { tag: "white", make: (text) => theme.white(text) },
            { tag: "bold", make: (text) => theme.bold(text) },
        ]
    }

    function test_outsideTextIsEscaped(data) {
        const name = "<i>holiday</i> & <img src=\"x.png\"> 'copy'.jpg"
        const markup = data.make(name)
        verify(markup.indexOf("<i>") < 0, markup)
        verify(markup.indexOf("<img") < 0, markup)

        // Shown rich, the text takes the room the same characters take as plain text.
        const rich = createTemporaryObject(richTextComponent, testCase, { text: markup })
        const plain = createTemporaryObject(plainTextComponent, testCase, { text: name, font: rich.font })
        if (data.tag === "bold")
            plain.font.bold = true
        fuzzyCompare(rich.contentWidth, plain.contentWidth, 1)
    }

    // A link target with quotes stays one attribute and reaches the click handler as written.
    function test_wrapLinkKeepsItsTarget() {
        const target = "https://example.test/a?b=1&c=\"2\"><b>x</b>"
        const label = createTemporaryObject(richTextComponent, testCase,
                                            { text: theme.wrapLink("open", target) })
        compare(label.linkAt(2, label.height / 2), target)
    }
}
