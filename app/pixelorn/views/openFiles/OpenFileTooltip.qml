import QtQuick
import QtQuick.Layouts
import pixelorn

// The summary card above the open-files strip: the hovered image's name, whether it stands on
// Autopilot, how it will be upscaled and one row per enabled enhancement, each value green while it
// still holds Autopilot's choice. File names and model names are shown as plain text.
Rectangle {
    id: _top

    // IN
    property var controls: ({})
    property string currentFile: ""
    property string filePath: ""

    width: 300
    implicitHeight: content.height + 40
    height: implicitHeight
    radius: baseTheme.radius
    color: baseTheme.color.base80
    visible: false

    component SettingsRow: RowLayout {
        id: row
        property url rowIcon
        property string rowTitle
        property bool titleAuto: false
        property var rowParams: []
        readonly property color titleColor: _state.pendingSettings ? baseTheme.color.base20
                                           : titleAuto ? baseTheme.color.auto50 : baseTheme.color.base10
        spacing: 4

        Image {
            objectName: "rowIcon"
            source: row.rowIcon
            Layout.preferredWidth: 12
            Layout.preferredHeight: 12
            Layout.bottomMargin: 1
            Layout.rightMargin: 2
            sourceSize: Qt.size(24, 24)
            fillMode: Image.PreserveAspectFit
            layer.enabled: true
            layer.effect: ShaderEffect {
                readonly property real r: row.titleColor.r
                readonly property real g: row.titleColor.g
                readonly property real b: row.titleColor.b
                vertexShader: "qrc:/shaders/color-overlay.vert.qsb"
                fragmentShader: "qrc:/shaders/color-overlay.frag.qsb"
            }
        }
        VLabel {
            objectName: "rowTitle"
            text: row.rowTitle
            textFormat: Text.PlainText
            color: row.titleColor
            font.pointSize: baseTheme.pointSize(12)
            Layout.preferredWidth: 90
        }
        Repeater {
            model: row.rowParams
            VLabel {
                required property var modelData
                objectName: "rowParam"
                text: modelData.text
                textFormat: Text.PlainText
                font.pointSize: baseTheme.pointSize(12)
                color: _state.pendingSettings ? baseTheme.color.base20
                     : modelData.auto ? baseTheme.color.auto50
                     : modelData.separator ? baseTheme.color.base30 : baseTheme.color.base10
            }
        }
    }

    QtObject {
        id: _state

        readonly property bool noFiltersLoaded: !OpenFileSummary.someFilterEnabled(_top.controls)
        readonly property bool autopilotCalculated: {
            _top.controls
            return controlState.isAutopilotCalculated(_top.currentFile)
        }
        readonly property bool modifiedFromAutopilot: {
            _top.controls
            return controlState.isModifiedFromAutopilot(_top.currentFile)
        }
        readonly property bool initialAutopilot: !autopilotCalculated && noFiltersLoaded
        readonly property bool processedAutopilot: autopilotCalculated && !noFiltersLoaded
        readonly property bool pendingSettings: !autopilotCalculated && !noFiltersLoaded
        readonly property bool autopilotOn: initialAutopilot || (processedAutopilot && !modifiedFromAutopilot)
        readonly property bool upscalingShown: OpenFileSummary.upscalingShown(_top.controls)
        readonly property var rows: OpenFileSummary.rows(_top.controls)
    }

    readonly property var _icons: ({
        "Face Recovery": baseTheme.icon.group,
        "Denoise": baseTheme.icon.denoise,
        "RAW": baseTheme.icon.denoise,
        "Sharpen": baseTheme.icon.sharpen,
        "Enhance": baseTheme.icon.enhance
    })

    ColumnLayout {
        id: content
        width: 260
        anchors.centerIn: parent
        spacing: 0

        VLabel {
            objectName: "heading"
            text: _top.filePath
            textFormat: Text.PlainText
            elide: Text.ElideLeft
            color: baseTheme.color.base10
            font.pointSize: baseTheme.pointSize(13)
            font.weight: 700
            Layout.fillWidth: true
            Layout.bottomMargin: 5
        }

        RowLayout {
            objectName: "indicatorRow"
            visible: _state.autopilotOn || _state.upscalingShown
            spacing: 6
            Layout.fillWidth: true
            Layout.bottomMargin: 5

            VAutoPilotIndicator {
                modified: false
                visible: _state.autopilotOn
                Layout.alignment: Qt.AlignVCenter
            }
            VLabel {
                objectName: "autopilotLabel"
                text: "Autopilot"
                visible: _state.autopilotOn
                color: baseTheme.color.auto50
                font.pointSize: baseTheme.pointSize(13)
            }
            VLabel {
                text: "•"
                visible: _state.autopilotOn && _state.upscalingShown
                color: baseTheme.color.base30
                font.pointSize: baseTheme.pointSize(12)
            }
            VLabel {
                objectName: "upscalingText"
                visible: _state.upscalingShown
                text: OpenFileSummary.upscalingText(_top.controls, _state.pendingSettings, baseTheme.white)
                textFormat: Text.StyledText
                color: baseTheme.color.base20
                font.pointSize: baseTheme.pointSize(13)
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }

        VLabel {
            objectName: "copiedHint"
            text: "Optional: click to preview copied settings.<br/>(You can Save without previewing.)"
            textFormat: Text.StyledText
            visible: _state.pendingSettings
            wrapMode: Text.Wrap
            color: baseTheme.color.base20
            font.pointSize: baseTheme.pointSize(12)
            Layout.fillWidth: true
            Layout.bottomMargin: 5
        }

        VLabel {
            objectName: "autopilotHint"
            text: "Optional: click to preview Autopilot settings.<br/>(You can Save without previewing.)"
            textFormat: Text.StyledText
            visible: _state.initialAutopilot
            wrapMode: Text.Wrap
            color: baseTheme.color.base20
            font.pointSize: baseTheme.pointSize(12)
            Layout.fillWidth: true
        }

        VLabel {
            objectName: "allDisabled"
            text: "All filters disabled."
            textFormat: Text.PlainText
            visible: _state.autopilotCalculated && _state.noFiltersLoaded
            color: baseTheme.color.base20
            font.pointSize: baseTheme.pointSize(12)
        }

        Repeater {
            model: _state.rows
            SettingsRow {
                required property var modelData
                objectName: "settingsRow"
                rowIcon: _top._icons[modelData.title]
                rowTitle: modelData.title
                titleAuto: modelData.titleAuto
                rowParams: modelData.items
            }
        }
    }
}
