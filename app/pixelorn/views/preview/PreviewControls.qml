import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import pixelorn
import "PreviewMath.js" as PreviewMath

// The status and control bar under the preview: strip toggle, progress, state caption, view
// original toggle, view modes and zoom. It derives the preview's progress state.
Rectangle {
    id: _top

    // IN
    required property bool imageLoaded
    required property bool isFileViewExpanded
    required property real fitScale
    required property bool originalRequested
    required property bool noFiltersAreEnabled
    required property bool isLoadingImage
    required property string errorStatus
    required property bool isCropping
    required property bool isMasking
    property string status: ""
    property var contextMenu

    // IN-OUT
    property alias originalActive: originalViewToggle.active
    property alias progress: progressBar.value

    // OUT
    readonly property alias progressState: progressBarItem.progressState
    readonly property alias zoomControl: zoomControl
    readonly property alias currentViewMode: viewModeToggle.value

    signal viewModeChanged(int value)
    signal setFileViewExpanded(bool expanded)

    function setViewMode(mode) {
        viewModeToggle.setValue(mode)
    }

    // Address of the help article on models that fail to load.
    readonly property string modelErrorArticle: "https://support.varnellumvex.com/article/123-fixing-error-loading-model-in-varnel-lumvex"

    color: baseTheme.color.base90

    RowLayout {
        id: progressBarItem

        readonly property int progressState: PreviewMath.progressState({
            imageLoaded: _top.imageLoaded, isCropping: _top.isCropping, isMasking: _top.isMasking,
            errorStatus: _top.errorStatus, originalRequested: _top.originalRequested,
            isLoadingImage: _top.isLoadingImage, noFiltersAreEnabled: _top.noFiltersAreEnabled,
            progress: progressBar.value
        })

        function stateCaption(state) {
            switch (state) {
            case ImagePreview.ProgressState.NoFiltersEnabled: return "No Filters Enabled"
            case ImagePreview.ProgressState.ModelError: return _top.errorStatus
            case ImagePreview.ProgressState.ViewOriginal: return "Viewing Original"
            case ImagePreview.ProgressState.Processing: return "Updating"
            case ImagePreview.ProgressState.Completed: return "Preview Updated"
            case ImagePreview.ProgressState.LoadingImage: return "Loading Image"
            case ImagePreview.ProgressState.Idle: return "Idle"
            case ImagePreview.ProgressState.Cropping: return "Cropping"
            case ImagePreview.ProgressState.Masking: return "Refining Mask"
            default: return "Unhandled State: " + state
            }
        }

        function fillColor(state) {
            if (state === ImagePreview.ProgressState.Processing)
                return baseTheme.color.updating50
            if (state === ImagePreview.ProgressState.Completed)
                return baseTheme.color.primary50
            return baseTheme.color.base30
        }

        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8

        Rectangle {
            id: _expandToggle
            objectName: "expandToggle"
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            radius: 4
            color: expandMouseArea.containsMouse ? baseTheme.color.base50 : baseTheme.color.base70

            Image {
                id: _caret
                width: 10
                height: 10
                anchors.centerIn: parent
                source: baseTheme.icon.caretDown
                fillMode: Image.PreserveAspectFit
                transform: Scale {
                    origin.y: 5
                    yScale: _top.isFileViewExpanded ? 1 : -1
                }
            }

            MouseArea {
                id: expandMouseArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: _top.setFileViewExpanded(!_top.isFileViewExpanded)
            }
        }

        ProgressBar {
            id: progressBar
            objectName: "progressBar"
            Layout.preferredWidth: 100
            from: 0
            to: 100
            value: 0

            background: Rectangle {
                implicitWidth: 100
                implicitHeight: 14
                color: baseTheme.color.base50
                radius: 90
            }

            contentItem: Item {
                Rectangle {
                    objectName: "progressFill"
                    readonly property int visualWidth: Math.trunc(progressBar.visualPosition * parent.width)
                    height: parent.height
                    width: visualWidth === 0 ? 0 : Math.max(visualWidth, parent.height)
                    radius: 90
                    color: progressBarItem.fillColor(progressBarItem.progressState)
                }
            }
        }

        VBusyIndicator {
            id: processingIndicator
            running: progressBarItem.progressState === ImagePreview.ProgressState.Processing
            visible: running
        }

        VLabel {
            id: caption
            objectName: "caption"
            font.bold: true
            font.pointSize: baseTheme.pointSize(12)
            color: processingIndicator.running ? baseTheme.color.base20 : baseTheme.color.base10
            text: _top.status !== "" ? _top.status : progressBarItem.stateCaption(progressBarItem.progressState)
        }

        VLabel {
            id: helpLink
            objectName: "helpLink"
            text: "Open support article"
            font.pointSize: baseTheme.pointSize(12)
            color: baseTheme.color.primary20
            visible: _top.status === "" && progressBarItem.progressState === ImagePreview.ProgressState.ModelError

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: Qt.openUrlExternally(_top.modelErrorArticle)
            }
        }

        Item { Layout.fillWidth: true }

        Rectangle {
            id: originalViewToggle
            objectName: "originalViewToggle"

            property bool active: false
            readonly property bool showsOriginal: active || _top.originalRequested

            Layout.preferredWidth: visible ? 24 : 0
            Layout.preferredHeight: visible ? 24 : 0
            radius: 4
            visible: viewModeToggle.value === 0
            enabled: !_top.isCropping && !_top.isMasking
            color: !enabled ? baseTheme.color.base80 : showsOriginal ? baseTheme.color.primary50 : baseTheme.color.base70

            Image {
                width: 14
                height: 14
                anchors.centerIn: parent
                source: baseTheme.icon.eyeOpen
                fillMode: Image.PreserveAspectFit
                opacity: originalViewToggle.enabled ? 1 : 0.6
            }

            MouseArea {
                id: originalViewToggleMA
                anchors.fill: parent
                hoverEnabled: originalViewToggle.enabled
                onClicked: originalViewToggle.active = !originalViewToggle.active
            }

            VTooltip {
                mode: VTooltip.Mode.SingleLine
                margin: 8
                anchors.bottom: parent.top
                anchors.horizontalCenter: parent.horizontalCenter
                visible: originalViewToggleMA.containsMouse
                text: originalViewToggle.showsOriginal ? "View enhanced image" : "View original image"
            }
        }

        VToggleIcon {
            id: viewModeToggle
            objectName: "viewModeToggle"
            Layout.preferredWidth: 96
            Layout.preferredHeight: 24
            enabled: !_top.isCropping && !_top.isMasking
            icons: [baseTheme.icon.viewSingle, baseTheme.icon.viewSplit, baseTheme.icon.viewSideBySide]
            iconSizes: [Qt.size(28, 16), Qt.size(28, 16), Qt.size(28, 16)]
            onValueChanged: {
                _top.viewModeChanged(value)
                viewModeSettings.lastViewMode = value
            }
        }

        ImageZoomControl {
            id: zoomControl
            objectName: "zoomControl"
            Layout.preferredWidth: 100
            Layout.preferredHeight: 24
            enabled: !_top.isCropping
            fitScale: _top.fitScale
        }
    }

    ViewModeSettings { id: viewModeSettings }
}
