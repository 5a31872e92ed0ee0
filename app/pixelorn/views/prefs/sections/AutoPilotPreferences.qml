import QtQuick
import QtQuick.Layouts
import ListSettings
import pixelorn

// The "Autopilot" preferences tab: the defaults with which Autopilot enhances a new image. Edits a
// working copy; applyChanges() stores what changed and reports it. The blur list is a list setting,
// stored through ListSettings so that the batch tool reads the same value.
PreferencesLayout {
    id: _top

    signal changeDefaultSubject()
    signal changeFaceDetection()
    signal changeSharpenBlurs()
    signal changeAutoUpscaling()

    function resetChanges() {
        working.autopilotSubjectType = mainSettings.autopilotSubjectType
        working.autopilotFaceDetect = mainSettings.autopilotFaceDetect
        working.autopilotFaceStrength = mainSettings.autopilotFaceStrength
        working.autopilotSharpenBlurs = _private.storedBlurs()
        working.autopilotUpscalingType = mainSettings.autopilotUpscalingType
        working.autopilotUpscalingFactor = mainSettings.autopilotUpscalingFactor
        strengthSlider.value = working.autopilotFaceStrength
        blurBox.currentItems = working.autopilotSharpenBlurs
    }

    function applyChanges() {
        if (working.autopilotSubjectType !== mainSettings.autopilotSubjectType) {
            mainSettings.autopilotSubjectType = working.autopilotSubjectType
            _top.changeDefaultSubject()
        }
        if (working.autopilotFaceDetect !== mainSettings.autopilotFaceDetect
                || working.autopilotFaceStrength !== mainSettings.autopilotFaceStrength) {
            mainSettings.autopilotFaceDetect = working.autopilotFaceDetect
            mainSettings.autopilotFaceStrength = working.autopilotFaceStrength
            _top.changeFaceDetection()
        }
        if (JSON.stringify(working.autopilotSharpenBlurs) !== JSON.stringify(_private.storedBlurs())) {
            _top.listStore.write("autopilotSharpenBlurs", working.autopilotSharpenBlurs)
            _top.changeSharpenBlurs()
        }
        if (working.autopilotUpscalingType !== mainSettings.autopilotUpscalingType
                || working.autopilotUpscalingFactor !== mainSettings.autopilotUpscalingFactor) {
            mainSettings.autopilotUpscalingType = working.autopilotUpscalingType
            mainSettings.autopilotUpscalingFactor = working.autopilotUpscalingFactor
            _top.changeAutoUpscaling()
        }
    }

    // ["medium", "high"] -> "<b>medium</b> or <b>high</b>"; three words are joined with commas.
    function displayTextForList(list) {
        const words = list.map(word => baseTheme.bold(word))
        if (words.length >= 2)
            words[words.length - 1] = "or " + words[words.length - 1]
        return words.join(words.length >= 3 ? ", " : " ")
    }

    Component.onCompleted: resetChanges()

    // The page's column takes visual items only: helpers sit in properties.
    readonly property ListSettings listStore: ListSettings {}
    readonly property QtObject privateState: QtObject {
        id: _private

        readonly property var defaultBlurs: ["medium", "high"]

        function storedBlurs() {
            return _top.listStore.readSharpenBlurs()
        }
    }

    Item {
        id: working
        objectName: "working"
        visible: false
        Layout.bottomMargin: -10

        property string autopilotSubjectType: "Subject"
        property string autopilotFaceDetect: "auto"
        property int autopilotFaceStrength: 80
        property var autopilotSharpenBlurs: ["medium", "high"]
        property string autopilotUpscalingType: "auto"
        property real autopilotUpscalingFactor: 2
        readonly property bool changed: autopilotSubjectType !== "Subject" || autopilotFaceDetect !== "auto"
                                        || autopilotFaceStrength !== 80
                                        || JSON.stringify(autopilotSharpenBlurs) !== JSON.stringify(_private.defaultBlurs)
                                        || autopilotUpscalingType !== "auto" || autopilotUpscalingFactor !== 2
        readonly property bool outputSize: autopilotUpscalingType !== "auto" && autopilotUpscalingType !== "none"
    }

    component Description: VLabel {
        Layout.fillWidth: true
        color: baseTheme.color.base20
        textFormat: Text.RichText
        wrapMode: Text.WordWrap
    }

    // The choice of a working value. indexOfValue() finds nothing until the model is set, so the
    // binding reads `count` too and runs again then.
    component ValueBox: VComboBox {
        required property var workingValue
        Layout.fillWidth: true
        Layout.preferredHeight: 30
        currentIndex: count > 0 ? indexOfValue(workingValue) : -1
    }

    ConfigurePanel {
        titleText: "Subject Detection"
        titleIcon: baseTheme.icon.subject

        VLabel {
            type: VLabel.Type.Control
            text: "Default Subject Type"
        }

        ValueBox {
            objectName: "subjectBox"
            Layout.bottomMargin: 12
            model: [{ "text": "Default", "value": "Subject" }, { "text": "Portrait", "value": "Portrait" },
                    { "text": "Landscape", "value": "Landscape" }, { "text": "None", "value": "none" }]
            workingValue: working.autopilotSubjectType
            onActivated: index => working.autopilotSubjectType = valueAt(index)
        }
    }

    ConfigurePanel {
        titleText: "Face Detection"
        titleIcon: baseTheme.icon.faceDetect

        ValueBox {
            objectName: "faceBox"
            model: [{ "text": "All", "value": "all" }, { "text": "Auto", "value": "auto" },
                    { "text": "Subject Only", "value": "subject" }, { "text": "None", "value": "none" }]
            workingValue: working.autopilotFaceDetect
            onActivated: index => working.autopilotFaceDetect = valueAt(index)
        }

        Description {
            objectName: "faceDescription"
            readonly property int lines: working.autopilotFaceDetect === "none" ? 14 : 28
            Layout.preferredHeight: lines
            Layout.bottomMargin: lines - implicitHeight
            text: {
                const opening = "By default, Autopilot will detect faces when an image is loaded, and automatically apply Face Recovery to "
                switch (working.autopilotFaceDetect) {
                case "all": return opening + baseTheme.bold("all faces") + "."
                case "subject": return opening + baseTheme.bold("faces within the subject") + "."
                case "none": return "By default, Autopilot will " + baseTheme.bold("not detect faces") + "."
                default: return opening + baseTheme.bold("low-quality faces") + "."
                }
            }
        }

        VSlider {
            id: strengthSlider
            objectName: "strengthSlider"
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            from: 1
            to: 100
            labelText: "Default Face Recovery strength"
            onValueChanged: {
                const strength = Math.round(value)
                if (strength !== working.autopilotFaceStrength)
                    working.autopilotFaceStrength = strength
            }
        }
    }

    ConfigurePanel {
        titleText: "Sharpen"
        titleIcon: baseTheme.icon.sharpen

        VLabel {
            type: VLabel.Type.Control
            text: "Enable when detected blur is"
        }

        VMultiComboBox {
            id: blurBox
            objectName: "blurBox"
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            model: [{ "text": "Low (Soft)", "value": "low" }, { "text": "Medium (Blurry)", "value": "medium" },
                    { "text": "High (Very Blurry)", "value": "high" }]
            onCurrentItemsChanged: {
                if (JSON.stringify(currentItems) !== JSON.stringify(working.autopilotSharpenBlurs))
                    working.autopilotSharpenBlurs = currentItems.slice()
            }
        }

        Description {
            objectName: "blurDescription"
            Layout.bottomMargin: 12
            text: {
                const phrase = _top.displayTextForList(working.autopilotSharpenBlurs)
                return phrase !== "" ? "By default, Autopilot will enable Sharpen when it detects " + phrase + " blur in the image or subject."
                                     : "By default, Autopilot will never enable Sharpen."
            }
        }
    }

    ConfigurePanel {
        titleText: "Auto-Upscaling"
        titleIcon: baseTheme.icon.resize

        VComboBox {
            objectName: "upscalingBox"
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            model: [{ "text": "Set Output Size", "value": "custom" }, { "text": "Enhance Small Images", "value": "auto" },
                    { "text": "None", "value": "none" }]
            currentIndex: working.autopilotUpscalingType === "auto" ? 1 : working.autopilotUpscalingType === "none" ? 2 : 0
            onActivated: index => {
                const value = valueAt(index)
                if (value === "custom") {
                    if (!working.outputSize) {
                        working.autopilotUpscalingType = "scale"
                        working.autopilotUpscalingFactor = 2
                    }
                } else if (value !== working.autopilotUpscalingType) {
                    working.autopilotUpscalingType = value
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            spacing: 12

            VLabel {
                type: VLabel.Type.Control
                visible: working.outputSize
                text: "Output Size"
            }

            RowLayout {
                objectName: "outputSizeRow"
                Layout.fillWidth: true
                visible: working.outputSize

                ValueBox {
                    objectName: "factorBox"
                    visible: working.autopilotUpscalingType === "scale"
                    model: [{ "text": "2", "value": 2 }, { "text": "4", "value": 4 }, { "text": "6", "value": 6 }]
                    workingValue: working.autopilotUpscalingFactor
                    onActivated: index => {
                        const factor = valueAt(index)
                        if (factor !== undefined && factor !== working.autopilotUpscalingFactor)
                            working.autopilotUpscalingFactor = factor
                    }
                }

                VScaleTextField {
                    objectName: "sizeField"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 30
                    visible: working.autopilotUpscalingType === "width" || working.autopilotUpscalingType === "height"
                    type: working.autopilotUpscalingType === "height" ? VScaleTextField.Type.Height : VScaleTextField.Type.Width
                    value: working.autopilotUpscalingFactor
                    minValue: 1
                    maxValue: 32000
                    onEditingFinished: size => {
                        if (size !== working.autopilotUpscalingFactor)
                            working.autopilotUpscalingFactor = size
                    }
                }

                ValueBox {
                    objectName: "scaleTypeBox"
                    Layout.fillWidth: false
                    Layout.preferredWidth: 200
                    model: [{ "text": "Scale", "value": "scale" }, { "text": "Width", "value": "width" },
                            { "text": "Height", "value": "height" }]
                    workingValue: working.autopilotUpscalingType
                    onActivated: index => {
                        const type = valueAt(index)
                        const previous = working.autopilotUpscalingType
                        if (!type || type === previous)
                            return
                        working.autopilotUpscalingType = type
                        if (type === "scale")
                            working.autopilotUpscalingFactor = 2
                        else if (previous === "scale")
                            working.autopilotUpscalingFactor = type === "width" ? 3840 : 2160
                    }
                }
            }

            Description {
                objectName: "upscalingDescription"
                text: {
                    const factor = working.autopilotUpscalingFactor
                    switch (working.autopilotUpscalingType) {
                    case "scale":
                        return "By default, Autopilot will upscale your image by " + baseTheme.bold(factor + "x")
                                + " with Enhance Resolution up to a maximum of 32,000px on the longest side."
                    case "width":
                    case "height":
                        return "By default, Autopilot will upscale your image to "
                                + baseTheme.bold(factor + "px " + working.autopilotUpscalingType)
                                + " with Enhance Resolution up to a maximum of 6x the original resolution or 32,000px on the longest side. (It will not shrink larger images.)"
                    case "auto":
                        return "By default, Autopilot will upscale small images from " + baseTheme.bold("1.5x–4x")
                                + " to a maximum of 12 megapixels with Enhance Resolution."
                    default:
                        return "By default, Autopilot will not upscale your image."
                    }
                }
            }
        }
    }

    ResetRow {
        objectName: "resetRow"
        changed: working.changed
        onReset: {
            working.autopilotSubjectType = "Subject"
            working.autopilotFaceDetect = "auto"
            working.autopilotFaceStrength = 80
            working.autopilotSharpenBlurs = _private.defaultBlurs
            working.autopilotUpscalingType = "auto"
            working.autopilotUpscalingFactor = 2
            strengthSlider.value = 80
            blurBox.currentItems = _private.defaultBlurs
        }
    }
}
