import QtQuick
import QtTest
import pixelorn

Item {
    id: root
    width: 500
    height: 700

    BaseTheme { id: baseTheme; needScaling: false }
    QtObject { id: mainSettings; property bool promptRawLRC: true }

    MouseArea {
        id: below
        anchors.fill: parent
        property int presses: 0
        onPressed: presses++
    }

    LightroomNotice {
        id: notice
        x: 20
        y: 20
    }

    TestCase {
        name: "LightroomNotice"
        when: windowShown

        function init() {
            mainSettings.promptRawLRC = true
            below.presses = 0
            notice.visible = true
            waitForRendering(notice)
        }

        function test_closeActionsHideTheCard_data() {
            return [
                { tag: "Close", name: "closeTextButton", prompt: true },
                { tag: "close button", name: "closeButton", prompt: true },
                { tag: "Don't show this again", name: "neverAgainArea", prompt: false },
            ]
        }

        function test_closeActionsHideTheCard(data) {
            const item = findChild(notice, data.name)
            verify(item, data.name)
            mouseClick(item)
            verify(!notice.visible)
            compare(mainSettings.promptRawLRC, data.prompt)
        }

        function test_pressesOnTheCardStayOnIt() {
            mouseClick(notice, notice.width / 2, notice.height - 8)
            compare(below.presses, 0)
            verify(notice.visible)
        }

        function test_menuPath() {
            const path = findChild(notice, "menuPath").text
            verify(path.indexOf(" → ") > 0 && path.indexOf("Plug-in Extras") > 0, path)
        }
    }
}
