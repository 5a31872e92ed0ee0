import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import pixelorn

// One preference card: a header with icon, title and optional switch, and a body column.
Rectangle {
    id: _top

    // IN
    property alias titleIcon: headerIcon.source
    property alias showIcon: headerIcon.visible
    property alias titleText: titleLabel.text
    property bool toggleable: false
    property bool toggled: false
    default property alias content: body.data

    // OUT
    readonly property int contentHeight: {
        let height = 16 + 4 - 12
        for (let i = 0; i < body.children.length; ++i) {
            const child = body.children[i]
            if (!child.visible)
                continue
            const implicit = child.implicitHeight === 14 && child.height === 28 ? 0 : child.implicitHeight
            height += implicit + (child.Layout.topMargin || 0) + (child.Layout.bottomMargin || 0) + 12
        }
        return height
    }

    signal toggle()

    width: 425
    Layout.preferredWidth: 425
    Layout.preferredHeight: contentHeight + 2 * 12 + headerRow.implicitHeight + 12
    Layout.alignment: Qt.AlignTop
    implicitHeight: Layout.preferredHeight
    color: baseTheme.color.base60
    radius: 5

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 12

        VRoundedRectangle {
            Layout.fillWidth: true
            Layout.margins: -12
            Layout.preferredHeight: headerRow.implicitHeight + 24
            color: baseTheme.color.base70
            radius: 5
            bottomLeftRounded: false
            bottomRightRounded: false

            RowLayout {
                id: headerRow
                anchors.centerIn: parent
                width: parent.width - 24
                spacing: 8

                ColorImage {
                    id: headerIcon
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    sourceSize: Qt.size(16, 16)
                    fillMode: Image.PreserveAspectFit
                    color: baseTheme.color.base20
                }

                VLabel {
                    id: titleLabel
                    type: VLabel.Type.EnhancementHeader
                }

                Item { Layout.fillWidth: true }

                VSwitch {
                    objectName: "cardSwitch"
                    visible: _top.toggleable
                    checked: _top.toggled
                    Layout.preferredHeight: 16
                    Layout.rightMargin: -8
                    onClicked: {
                        checked = Qt.binding(() => _top.toggled)
                        _top.toggle()
                    }
                }
            }
        }

        ColumnLayout {
            id: body
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.bottomMargin: 4
            spacing: 12
        }
    }
}
