import QtQuick
import QtQuick.Controls

// The single-line text input. Its border tells focus and, with a validator, whether the input is
// acceptable.
TextField {
    id: _top

    color: enabled ? baseTheme.color.base10 : baseTheme.color.base50
    placeholderTextColor: enabled ? baseTheme.color.base50 : baseTheme.color.base70
    selectByMouse: true

    background: Rectangle {
        color: baseTheme.color.base80
        radius: 4
        border.width: 1
        border.color: !_top.activeFocus ? baseTheme.color.base70
                      : _top.acceptableInput ? baseTheme.color.primary50 : baseTheme.color.alert50
    }
}
