import QtQuick
import QtQuick.Layouts
import QtTest
import pixelorn

Item {
    id: root
    width: 400
    height: 300

    BaseTheme {
        id: baseTheme
        needScaling: false
    }

    Component {
        id: buttonComponent
        VButton { text: "Save" }
    }

    Component {
        id: layoutComponent
        RowLayout {
            width: 300
            property alias button: filling
            VButton {
                id: filling
                Layout.fillWidth: true
                buttonWidth: 80
            }
        }
    }

    Component {
        id: closeComponent
        Item {
            width: 200
            height: 100
            property alias button: close
            VCloseButton { id: close }
        }
    }

    TestCase {
        name: "Buttons"
        when: windowShown

        function test_face_data() {
            const c = baseTheme.color
            return [
                { tag: "primary", props: {}, face: c.primary50 },
                { tag: "secondary", props: { buttonStyle: VButton.Style.Secondary }, face: c.base50 },
                { tag: "alert", props: { buttonStyle: VButton.Style.Alert }, face: c.alert50 },
                { tag: "checked", props: { checkable: true, checked: true }, face: c.primary70 },
                { tag: "disabled and checked", props: { checkable: true, checked: true, enabled: false }, face: c.base70 },
                { tag: "alert pressed", props: { buttonStyle: VButton.Style.Alert, down: true }, face: c.alert70 },
                { tag: "secondary pressed", props: { buttonStyle: VButton.Style.Secondary, down: true }, face: c.base70 },
                { tag: "primary pressed", props: { down: true }, face: c.primary70 },
            ]
        }

        function test_face(data) {
            const button = createTemporaryObject(buttonComponent, root, data.props)
            tryCompare(button.background, "color", data.face)
        }

        function test_textAndIconColours() {
            const button = createTemporaryObject(buttonComponent, root, { checkable: true })
            compare(button.palette.buttonText, baseTheme.color.base10)
            compare(button.icon.color, baseTheme.color.base30)
            button.checked = true
            compare(button.icon.color, baseTheme.color.base10)
            button.enabled = false
            compare(button.palette.buttonText, baseTheme.color.base20)
        }

        function test_hoverLightensTheFace() {
            const button = createTemporaryObject(buttonComponent, root, { buttonStyle: VButton.Style.Secondary })
            mouseMove(button, 10, 10)
            tryCompare(button.background, "color", baseTheme.color.base70)
            mouseMove(root, 390, 290)
            tryCompare(button.background, "color", baseTheme.color.base50)
        }

        function test_size() {
            const button = createTemporaryObject(buttonComponent, root, { buttonWidth: 120, buttonHeight: 30 })
            compare(button.width, 120)
            compare(button.height, 30)
            const layout = createTemporaryObject(layoutComponent, root)
            compare(layout.button.width, 300)
            compare(layout.button.Layout.preferredWidth, -1)
            compare(layout.button.Layout.preferredHeight, 40)
        }

        // Only the 16 x 16 cross in the middle of the 40 x 40 corner reacts.
        function test_closeOnlyFromTheCross() {
            const host = createTemporaryObject(closeComponent, root)
            const close = host.button
            compare(close.width, 40)
            compare(close.height, 40)
            compare(close.x, 160)
            compare(close.y, 0)
            const spy = createTemporaryObject(spyComponent, root, { target: close, signalName: "close" })
            mouseClick(close, 2, 2)
            mouseClick(close, 38, 38)
            compare(spy.count, 0)
            mouseClick(close, 20, 20)
            compare(spy.count, 1)
        }

        function test_crossTintFollowsHover() {
            const close = createTemporaryObject(closeComponent, root).button
            const icon = findChild(close, "cross").children[0]
            compare(icon.color, baseTheme.color.base30)
            mouseMove(close, 20, 20)
            tryCompare(icon, "color", baseTheme.color.base50)
            mouseMove(close, 2, 2)
            tryCompare(icon, "color", baseTheme.color.base30)
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }
}
