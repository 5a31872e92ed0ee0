import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The push button: a Qt button with a face in one of three colour families.
Button {
    id: _top

    enum Style { Primary = 0, Secondary = 1, Alert = 2 }

    // IN
    property var buttonStyle: VButton.Style.Primary
    property int buttonWidth: 100
    property int buttonHeight: 40

    hoverEnabled: true
    width: buttonWidth
    height: buttonHeight
    Layout.preferredWidth: Layout.fillWidth ? -1 : buttonWidth
    Layout.preferredHeight: Layout.fillHeight ? -1 : buttonHeight

    palette.buttonText: enabled ? baseTheme.color.base10 : baseTheme.color.base20
    icon.color: checked ? baseTheme.color.base10 : baseTheme.color.base30

    background: Rectangle {
        implicitWidth: 100
        implicitHeight: 40
        radius: 4
        color: _state.faceColor

        Behavior on color {
            ColorAnimation { duration: 100 }
        }
    }

    QtObject {
        id: _state

        readonly property color faceColor: {
            const c = baseTheme.color
            if (!_top.enabled)
                return c.base70
            if (_top.checked)
                return c.primary70
            const light = _top.down || _top.hovered
            switch (_top.buttonStyle) {
            case VButton.Style.Alert:
                return light ? c.alert70 : c.alert50
            case VButton.Style.Secondary:
                return light ? c.base70 : c.base50
            default:
                return light ? c.primary70 : c.primary50
            }
        }
    }
}
