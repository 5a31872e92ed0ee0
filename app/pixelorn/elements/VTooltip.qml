import QtQuick

// A dark box with a label; the caller places it and binds `visible`. A single-line tooltip is as
// wide as its text, a multi-line one 270 wide with wrapped text.
Rectangle {
    id: _top

    enum Mode { SingleLine = 0, MultiLine = 1 }

    // IN
    property int mode: VTooltip.Mode.MultiLine
    property alias text: label.text
    property int margin: _state.singleLine ? 8 : 16

    visible: false
    width: _state.singleLine ? label.width + 2 * margin : 270
    height: label.height + 2 * margin
    radius: 4
    color: baseTheme.color.base90
    anchors.margins: 20

    QtObject {
        id: _state
        readonly property bool singleLine: _top.mode === VTooltip.Mode.SingleLine
    }

    VLabel {
        id: label
        anchors.centerIn: parent
        width: _state.singleLine ? implicitWidth : _top.width - 2 * _top.margin
        wrapMode: _state.singleLine ? Text.NoWrap : Text.WordWrap
    }
}
