import QtQuick
import QtQuick.Layouts
import QtTest
import pixelorn

Item {
    id: root
    width: 300
    height: 300

    BaseTheme {
        id: baseTheme
        needScaling: false
    }

    Component {
        id: busyComponent
        VBusyIndicator {}
    }

    // What lies under a dialog's overlay, counting the wheel turns it receives.
    Component {
        id: coveredComponent
        Item {
            anchors.fill: parent
            property alias overlay: overlay
            property alias underneath: underneath
            property int wheelTurns: 0
            MouseArea {
                id: underneath
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onWheel: ++parent.wheelTurns
            }
            VBlockingOverlay { id: overlay }
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "Overlays"
        when: windowShown

        function test_busyIndicatorPlaysOnlyWhileShown() {
            const busy = createTemporaryObject(busyComponent, root)
            compare(busy.width, 10)
            compare(busy.Layout.preferredHeight, 10)
            compare(busy.source, baseTheme.icon.spinner)
            verify(!busy.visible)
            verify(!busy.playing)
            busy.running = true
            verify(busy.visible)
            verify(busy.playing)
            busy.size = 16
            compare(busy.height, 16)
            compare(busy.Layout.preferredWidth, 16)
            busy.running = false
            verify(!busy.playing)
        }

        function test_overlaySwallowsInput() {
            const covered = createTemporaryObject(coveredComponent, root)
            const overlay = covered.overlay
            compare(overlay.width, 300)
            compare(overlay.opacity, 0.75)
            compare(overlay.color, Qt.color("black"))
            const clicked = createTemporaryObject(spyComponent, root, { target: overlay, signalName: "clicked" })
            const beneath = createTemporaryObject(spyComponent, root, { target: covered.underneath, signalName: "clicked" })
            mouseClick(overlay, 10, 10, Qt.LeftButton)
            mouseClick(overlay, 10, 10, Qt.RightButton)
            compare(clicked.count, 2)
            compare(clicked.signalArguments[1][0].button, Qt.RightButton)
            compare(beneath.count, 0)
            mouseMove(overlay, 50, 50)
            verify(!covered.underneath.containsMouse)
            mouseWheel(overlay, 50, 50, 0, -240)
            compare(covered.wheelTurns, 0)
            overlay.visible = false
            mouseWheel(covered, 50, 50, 0, -240)
            compare(covered.wheelTurns, 1, "without the overlay the wheel reaches it")
        }
    }
}
