import QtQuick
import QtTest
import pixelorn

// The about dialog: what closes it, its size in a short window and its two links.
Item {
    id: root
    width: 800
    height: 600

    BaseTheme { id: baseTheme; needScaling: false }

    Component {
        id: dialogComponent
        AboutDialog {}
    }

    SignalSpy { id: closes; signalName: "close" }

    TestCase {
        name: "AboutDialog"
        when: windowShown

        property var opened: []

        function init() {
            opened = []
            WebLinks.opener = url => { opened = opened.concat([url]) }
        }

        function cleanup() {
            WebLinks.opener = url => Qt.openUrlExternally(url)
            root.height = 600
        }

        function createDialog() {
            const dialog = createTemporaryObject(dialogComponent, root)
            closes.target = dialog
            closes.clear()
            return dialog
        }

        function test_clicksAndEscape() {
            const dialog = createDialog()
            compare(findChild(dialog, "version").text, appContext.appVersion)
            compare(findChild(dialog, "releaseCaption").text, "Varnel Labs | 2023 Release")

            // Escape counts only while the dialog holds the focus, which the window does not give it.
            keyClick(Qt.Key_Escape)
            compare(closes.count, 0)
            dialog.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(closes.count, 1)

            const panel = findChild(dialog, "panel")
            mouseClick(panel, panel.width / 2, panel.height - 40)
            compare(closes.count, 1)
            mouseClick(dialog, 5, dialog.height - 5)
            compare(closes.count, 2)
        }

        function test_shortWindowKeepsTwentyPixelsFree() {
            root.height = 200
            const dialog = createDialog()
            compare(dialog.height, 170)
            compare(findChild(dialog, "panel").height, 130)
        }

        function test_linksOpenTheMakersPages() {
            const dialog = createDialog()
            mouseClick(findChild(dialog, "communityLink"))
            mouseClick(findChild(dialog, "siteLink"))
            compare(opened, [WebLinks.communityUrl, WebLinks.siteUrl])
            compare(closes.count, 0)
        }
    }
}
