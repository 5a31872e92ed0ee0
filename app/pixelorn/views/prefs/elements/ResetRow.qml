import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import pixelorn

// "Reset to default settings" under a preferences page; active while the page differs from its defaults.
Item {
    id: _top

    required property bool changed
    signal reset()

    Layout.fillWidth: true
    Layout.preferredHeight: 32
    Layout.bottomMargin: 12

    RowLayout {
        anchors.fill: parent
        anchors.margins: 8

        ColorImage {
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            Layout.rightMargin: 12
            fillMode: Image.PreserveAspectFit
            source: baseTheme.icon.undo
            color: _top.changed ? baseTheme.color.base10 : baseTheme.color.base30
        }

        VLabel {
            objectName: "resetLabel"
            Layout.fillWidth: true
            color: _top.changed ? baseTheme.color.base10 : baseTheme.color.base30
            text: "Reset to default settings"
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            if (_top.changed)
                _top.reset()
        }
    }
}
