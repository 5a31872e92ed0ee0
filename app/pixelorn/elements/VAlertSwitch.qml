import QtQuick

// The switch for a risky choice: red when on, its track on the right.
VSwitch {
    alignment: VSwitch.Align.Right
    selectedColor: baseTheme.color.alert50
}
