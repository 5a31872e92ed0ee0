import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts

// The drop-down choice over a model of objects with a text and a value. The list opens below the
// box where it fits (the Qt rule); `popupDirection` only turns the caret.
ComboBox {
    id: _top

    enum Direction { Down = 0, Up = 1 }

    // IN
    property url icon: ""
    property bool enableRichText: false
    property var popupDirection: VComboBox.Direction.Down

    textRole: "text"
    valueRole: "value"
    leftPadding: 0
    rightPadding: 8

    background: Rectangle {
        radius: 4
        color: _top.pressed || _top.popup.visible ? baseTheme.color.base50 : baseTheme.color.base80
    }

    contentItem: Item {
        implicitHeight: row.implicitHeight
        implicitWidth: row.implicitWidth + 24

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 16
            spacing: 8
            opacity: _top.enabled ? 1 : 0.5

            Image {
                Layout.preferredWidth: 14
                Layout.preferredHeight: 14
                visible: _top.icon.toString() !== ""
                source: _top.icon
                sourceSize: Qt.size(14, 14)
                fillMode: Image.PreserveAspectFit
            }

            VLabel {
                objectName: "currentLabel"
                Layout.fillWidth: true
                text: _top.displayText
                textFormat: _top.enableRichText ? Text.RichText : Text.PlainText
                elide: _top.enableRichText ? Text.ElideNone : Text.ElideMiddle
            }
        }
    }

    indicator: Canvas {
        id: caret
        objectName: "caret"
        x: _top.width - _top.rightPadding - width
        y: (_top.height - height) / 2
        width: 9
        height: 6
        contextType: "2d"

        readonly property bool pointsUp: _top.popupDirection === VComboBox.Direction.Up
        readonly property color fill: _top.pressed || _top.popup.visible ? baseTheme.color.base30
                                                                          : baseTheme.color.base50

        onPointsUpChanged: requestPaint()
        onFillChanged: requestPaint()

        Connections {
            target: _top
            function onPressedChanged() { caret.requestPaint() }
        }

        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.beginPath()
            if (pointsUp) {
                ctx.moveTo(width / 2, 0)
                ctx.lineTo(width, height)
                ctx.lineTo(0, height)
            } else {
                ctx.moveTo(0, 0)
                ctx.lineTo(width, 0)
                ctx.lineTo(width / 2, height)
            }
            ctx.closePath()
            ctx.fillStyle = fill
            ctx.fill()
        }
    }

    delegate: ItemDelegate {
        required property var modelData
        required property int index

        width: _top.width
        height: _top.height
        padding: 0
        leftPadding: 8
        rightPadding: 8
        highlighted: _top.highlightedIndex === index

        background: Rectangle {
            radius: 4
            color: parent.highlighted ? baseTheme.color.primary50 : baseTheme.color.base80
        }

        contentItem: VLabel {
            text: modelData[_top.textRole]
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideMiddle
        }
    }

    popup: Popup {
        y: _top.height
        width: _top.width
        padding: 0
        implicitHeight: contentItem.implicitHeight

        background: Rectangle {
            radius: 4
            color: baseTheme.color.base80
        }

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: _top.popup.visible ? _top.delegateModel : null
            currentIndex: _top.highlightedIndex
        }
    }
}
