import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.impl
import VImageSettings
import pixelorn

// The body of the Autopilot box: what Autopilot found in the current image, a busy line while it
// runs, and the button that puts the image back on Autopilot's settings.
Item {
    id: _top

    // IN
    required property var controlState
    required property var imageProcessor
    required property bool modified

    // OUT
    readonly property bool subjectHovered: _private.hoveredLink === "subjects"
    readonly property bool facesHovered: _private.hoveredLink === "faces"
    readonly property bool showingTooltip: tooltip.visible

    signal openRefineMode(string mode)
    signal runFaceDetection()
    signal cancelProcRequested()

    implicitHeight: column.implicitHeight

    QtObject {
        id: _state

        readonly property var controls: _top.controlState.currentControls
        readonly property int autoPilotStatus: controls.autoPilot === undefined ? VImageSettings.Off : controls.autoPilot
        readonly property bool processing: autoPilotStatus === VImageSettings.Processing
        readonly property bool autopilotOn: autoPilotStatus === VImageSettings.On
        readonly property bool imageIsLoading: vIntegrations.isPluginMode ? vIntegrations.loading
                                                                          : imageReader.loading
        readonly property string currentStatusText: AutopilotFindings.statusText(_private.problems)
        readonly property var problemModel: {
            const enhance = controls["Enhance"]
            const faces = controls["Face Recovery"]
            const strokes = _top.controlState.subjectSettings.strokes
            const image = {
                scale: enhance && enhance.params && enhance.params.scale !== undefined ? enhance.params.scale : 0,
                faceRecoveryEnabled: !!faces && faces.enabled === true,
                selectedFaces: faces && faces.params ? faces.params.selectedFaces : [],
                strokeCount: Array.isArray(strokes) ? strokes.length : 0,
                imageSize: _top.controlState.currentImageData.imageSize,
                processing: processing,
            }
            return AutopilotFindings.rows(_private.problems, image, baseTheme,
                                          scale => VFormat.format(scale, 1, 4, 1))
        }
    }

    QtObject {
        id: _private

        property var problems: ({})
        property string hoveredLink: ""
    }

    Connections {
        target: _top.imageProcessor

        function onAutoProblemsUpdated(uid, problems) {
            const input = _top.imageProcessor.inputImage
            if (input && uid === input.uid)
                _private.problems = problems
        }

        function onStartAutoPilot(inputImage, params, soft) {
            if (!soft)
                _private.problems = {}
        }
    }

    Connections {
        target: _top.controlState

        function onCurrentImageChanged() {
            _private.problems = {}
        }
    }

    ColumnLayout {
        id: column

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 8

        ListView {
            id: rowList
            objectName: "problemList"

            property string hoveredTooltipText: ""
            property color hoveredAccentColor: "transparent"

            Layout.fillWidth: true
            Layout.preferredHeight: contentHeight
            Layout.leftMargin: 2
            Layout.topMargin: count > 0 ? 12 : 0
            spacing: 8
            interactive: false
            model: _state.problemModel

            delegate: RowLayout {
                id: problemRow

                required property var modelData
                readonly property bool isDivider: !!modelData.divider && !modelData.text

                width: rowList.width
                spacing: 10

                Rectangle {
                    visible: problemRow.isDivider
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    Layout.topMargin: 2
                    Layout.bottomMargin: 3
                    color: baseTheme.color.base50
                }

                Item {
                    id: iconCell
                    visible: !problemRow.isDivider
                    Layout.preferredWidth: 14
                    Layout.preferredHeight: 14
                    Layout.topMargin: -1
                    Layout.alignment: Qt.AlignVCenter

                    readonly property bool active: tooltip.visible
                                                   && tooltip.text === (problemRow.modelData.tooltipText || "")

                    ColorImage {
                        objectName: "rowIcon"
                        anchors.fill: parent
                        source: problemRow.modelData.icon || ""
                        sourceSize: Qt.size(14, 14)
                        fillMode: Image.PreserveAspectFit
                        color: problemRow.modelData.warn
                               ? (iconCell.active ? baseTheme.color.warning10 : baseTheme.color.warning20)
                               : (iconCell.active ? baseTheme.color.base10 : baseTheme.color.base20)
                    }

                    HoverHandler {
                        onHoveredChanged: {
                            rowList.hoveredTooltipText = hovered ? (problemRow.modelData.tooltipText || "") : ""
                            rowList.hoveredAccentColor = problemRow.modelData.accentColor || "transparent"
                        }
                    }
                }

                VLabel {
                    visible: !problemRow.isDivider
                    Layout.alignment: Qt.AlignVCenter
                    textFormat: Text.RichText
                    text: problemRow.modelData.text || ""
                    onHoveredLinkChanged: _private.hoveredLink = hoveredLink
                }

                VButton {
                    visible: !problemRow.isDivider && !!problemRow.modelData.refineButtonText
                    buttonStyle: VButton.Style.Secondary
                    buttonWidth: 60
                    buttonHeight: 18
                    font.pointSize: baseTheme.pointSize(10)
                    text: problemRow.modelData.refineButtonText || ""
                    enabled: _state.autopilotOn
                    onClicked: {
                        if (problemRow.modelData.refineMode === "runFaces")
                            _top.runFaceDetection()
                        else
                            _top.openRefineMode(problemRow.modelData.refineMode)
                    }
                }

                Item {
                    visible: !problemRow.isDivider
                    Layout.fillWidth: true
                }
            }
        }

        RowLayout {
            objectName: "busyLine"
            Layout.fillWidth: true
            Layout.preferredHeight: 20
            Layout.bottomMargin: -4
            spacing: 9
            visible: _state.processing

            Item {
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                Layout.leftMargin: 1

                VBusyIndicator {
                    anchors.centerIn: parent
                    running: parent.parent.visible
                }
            }

            VLabel {
                objectName: "statusLabel"
                Layout.fillWidth: true
                color: baseTheme.color.base20
                text: _state.imageIsLoading ? "Loading image..." : _state.currentStatusText
            }
        }

        VButton {
            id: resetButton
            objectName: "resetButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 24
            Layout.topMargin: 4
            buttonStyle: VButton.Style.Secondary
            text: _top.modified ? "Reset to Autopilot Settings" : "Using Autopilot Settings"
            visible: _state.autopilotOn && !_state.imageIsLoading
            enabled: _top.modified
            onClicked: _top.controlState.applyAutopilotToImage()

            VAutoPilotIndicator {
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                size: VAutoPilotIndicator.Size.Regular
                visible: resetButton.visible
                modified: resetButton.enabled
                innerColor: resetButton.background ? resetButton.background.color : baseTheme.color.base60
            }
        }

        Item { Layout.preferredHeight: 4 }
    }

    VTooltip {
        id: tooltip
        objectName: "rowTooltip"
        text: rowList.hoveredTooltipText
        visible: text !== ""
        anchors.top: column.top
        anchors.right: column.left
        anchors.rightMargin: 30

        VRoundedRectangle {
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 4
            radius: 4
            topRightRounded: false
            bottomRightRounded: false
            color: rowList.hoveredAccentColor
        }
    }
}
