import QtQuick
import QtQuick.Layouts

// The spinner shown while something works: a looping animated image that plays only while shown,
// so a hidden indicator costs nothing.
AnimatedImage {
    id: _top

    // IN
    property int size: 10
    property bool running: false

    width: size
    height: size
    Layout.preferredWidth: size
    Layout.preferredHeight: size
    source: baseTheme.icon.spinner
    visible: running
    playing: visible
}
