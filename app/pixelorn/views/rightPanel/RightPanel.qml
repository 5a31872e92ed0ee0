import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import VImageSettings
import pixelorn
import "PanelRules.js" as PanelRules

// The editing column at the right of the main window: what Autopilot chose for the current image,
// one section per enhancement, the output size, the refine modes (subject, faces, crop) and saving.
// It writes settings only through the settings model and asks the main window for everything else.
Rectangle {
    id: _top

    // IN
    required property var controlState
    required property var imageWriter
    required property var imageProcessor
    required property var maskController
    required property var currentImage
    required property string currentSource

    // OUT
    readonly property bool shouldShowSubject: autoPilotBox.subjectHovered || _state.sharpenSubjectHovered
                                              || _state.isEditingSubject
    readonly property bool shouldShowFaces: autoPilotBox.facesHovered || _state.isEditingFaces
    readonly property bool shouldShowCrop: _state.isCropping
    readonly property size currentCropRatio: cropControls.currentCropRatio
    readonly property bool controlsAreLocked: _state.isEditingSubject || _state.isEditingFaces || _state.isCropping
    readonly property bool busyGenerating: subjectControls.generatingMask || brushBox.generatingSuperpixels
    readonly property bool editingSubject: _state.isEditingSubject
    readonly property bool controlsModified: rawSection.modified || denoiseSection.modified || sharpenSection.modified
                                             || faceSection.modified || enhanceSection.modified
    readonly property var brushControls: brushBox

    signal openAutoPilotSettings()
    signal autoPilotRequested(bool soft)
    signal procRequested()
    signal procSuperpixels()
    signal cancelProcRequested()
    signal saveRequested()
    signal estimateFileSize()
    signal runFaceDetection()
    signal cropCanceled()
    signal cropApplied()
    signal resetCrop()

    // `fileSize`: the writer's estimate at the input's size; the box shows it at the output size the
    // current settings give, whenever they change.
    function updateFileSizeEstimate(fileSize) {
        _private.inputFileSize = fileSize
        scalingBox.fileSizeError = ""
    }

    function fileSizeEstimateError(error) {
        scalingBox.fileSizeError = error
    }

    function closeRefineMode() {
        if (_state.isEditingSubject)
            subjectControls.cancel()
        if (_state.isEditingFaces)
            faceControls.cancel()
        if (_state.isCropping) {
            _state.isCropping = false
            cropCanceled()
        }
    }

    function updateAutoScaling() {
        if (enhanceSection.loader.item)
            enhanceSection.loader.item.applyUpscaleLimitsToScaleControls()
    }

    color: baseTheme.color.base90

    QtObject {
        id: _state

        property bool isEditingSubject: false
        property bool isEditingFaces: false
        property bool isCropping: false
        property bool sharpenSubjectHovered: false

        readonly property var controls: _top.controlState.currentControls
        readonly property int autoPilotStatus: controls.autoPilot === undefined ? VImageSettings.Off : controls.autoPilot
        readonly property bool processing: autoPilotStatus === VImageSettings.Processing
        // Follows the current image, so switching images shows the right noise section.
        readonly property bool isRaw: _top.controlState.isRaw
        readonly property bool locked: _top.controlsAreLocked

        onIsEditingSubjectChanged: {
            if (!isEditingSubject)
                _top.autoPilotRequested(false)
        }
        onIsEditingFacesChanged: {
            if (!isEditingFaces)
                Qt.callLater(_private.requestProc)
        }
        onIsCroppingChanged: {
            if (isCropping)
                scroll.contentItem.contentY = 0
        }
    }

    // While the pointer rests on the scaling box, the box keeps its place in the panel: its
    // clicks change the sections above it (Enhance locks, Autopilot runs again), and the next
    // button must stay under the pointer. Room below the sections (`slack`) lets the place be
    // kept when they shrink; it goes once the pointer leaves.
    QtObject {
        id: _pin

        readonly property var view: scroll.contentItem
        property bool active: false
        property real viewY: 0
        property real slack: 0
        property bool moving: false

        function hold(hovered) {
            active = hovered
            if (hovered)
                viewY = scalingFrame.y - view.contentY
            else
                slack = 0
        }

        function keep() {
            if (!active || moving)
                return
            moving = true
            const target = Math.max(0, scalingFrame.y - viewY)
            slack = Math.max(0, target + scroll.availableHeight - sections.implicitHeight)
            view.contentY = target
            moving = false
        }

        // The user's own scrolling moves the box; any other change of place is undone.
        function scrolled() {
            if (!active || moving)
                return
            if (view.moving || view.dragging || scroll.ScrollBar.vertical.pressed)
                viewY = scalingFrame.y - view.contentY
            else
                keep()
        }
    }

    Connections {
        target: _pin.view
        function onContentYChanged() { _pin.scrolled() }
    }

    QtObject {
        id: _private

        property real inputFileSize: 0

        function requestProc() {
            _top.procRequested()
        }

        function openRefineMode(mode) {
            if (mode === "subject") {
                _top.procSuperpixels()
                _state.isEditingSubject = true
            } else if (mode === "faces") {
                _state.isEditingFaces = true
            }
        }

        function primaryRefineClicked() {
            _state.isEditingSubject = false
            if (_state.isEditingFaces) {
                const count = PanelRules.selectedFaceCount(_top.controlState.currentControls)
                _top.controlState.setParam("Face Recovery", "enabled", count > 0)
            }
            _state.isEditingFaces = false
            if (_state.isCropping) {
                _top.cropApplied()
                _state.isCropping = false
            }
        }

        function faceToggled() {
            const faces = PanelRules.facesAfterToggle(_top.controlState.currentControls, _top.imageProcessor.faceLandmarks)
            if (faces !== null)
                _top.controlState.setParam("Face Recovery", "selectedFaces", faces)
        }

        function outputSizeChanged(params) {
            if (!_top.controlState.setParams("Enhance", params))
                return
            if (_state.autoPilotStatus !== VImageSettings.Off)
                _top.autoPilotRequested(true)
            _top.estimateFileSize()
        }

        // Enhance is locked while the output is not 1x, so it must not be left switched off then.
        function keepEnhanceOn() {
            const controls = _top.controlState.currentControls
            if (_state.processing || !PanelRules.enhanceLocked(controls) || PanelRules.isEnabled(controls, "Enhance"))
                return
            _top.controlState.setParam("Enhance", "enabled", true)
        }
    }

    Connections {
        target: _top.controlState
        function onCurrentImageChanged() {
            _private.inputFileSize = 0
            scalingBox.fileSizeError = ""
        }
        function onCurrentControlsChanged() { Qt.callLater(_private.keepEnhanceOn) }
    }

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: bottomStrip.top
        anchors.margins: 12
        anchors.bottomMargin: 0
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 8

            VLabel {
                objectName: "modeTitle"
                type: VLabel.Type.RightPanelHeader
                text: PanelRules.modeTitle(_state.isEditingFaces, _state.isEditingSubject, _state.isCropping)
            }

            Rectangle {
                id: betaTag
                objectName: "betaTag"
                visible: _state.isCropping
                implicitWidth: 40
                implicitHeight: 15
                radius: 4
                color: baseTheme.color.base50

                VLabel {
                    anchors.centerIn: parent
                    type: VLabel.Type.Control
                    text: "BETA"
                    color: baseTheme.color.warning20
                }

                HoverHandler { id: betaHover }
            }

            Item { Layout.fillWidth: true }

            Item {
                objectName: "gear"
                visible: !_state.locked
                implicitWidth: 16
                implicitHeight: 16

                IconImage {
                    anchors.centerIn: parent
                    source: baseTheme.icon.gear
                    sourceSize: Qt.size(12, 12)
                    color: gearArea.containsMouse ? baseTheme.color.base10 : baseTheme.color.base30
                }

                MouseArea {
                    id: gearArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: _top.openAutoPilotSettings()
                }
            }
        }

        ScrollView {
            id: scroll
            objectName: "scroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            ScrollBar.vertical: VScrollBar {
                objectName: "panelScrollBar"
                parent: scroll
                x: scroll.width + 12 - width
                height: scroll.availableHeight
                policy: ScrollBar.AsNeeded
            }

            // The view scrolls over the sections' height; clicks anywhere below them land here too.
            MouseArea {
                implicitWidth: scroll.availableWidth
                implicitHeight: sections.implicitHeight + _pin.slack
                width: scroll.availableWidth
                height: Math.max(scroll.availableHeight, implicitHeight)
                onClicked: {
                    if (typeof globalFocus !== "undefined")
                        globalFocus.forceActiveFocus()
                }

                ColumnLayout {
                    id: sections
                    width: parent.width
                    spacing: 12

                    Rectangle {
                        id: infoBox
                        objectName: "infoBox"
                        Layout.fillWidth: true
                        Layout.preferredHeight: _state.isEditingFaces ? faceControls.implicitHeight
                                              : _state.isEditingSubject ? subjectControls.implicitHeight
                                              : _state.isCropping ? cropControls.implicitHeight
                                              : autoPilotBox.implicitHeight
                        radius: 4
                        color: baseTheme.color.base60
                        clip: !autoPilotBox.showingTooltip

                        Behavior on Layout.preferredHeight {
                            NumberAnimation { duration: 100 }
                        }

                        AutoPilotControls {
                            id: autoPilotBox
                            objectName: "autoPilotControls"
                            width: parent.width
                            visible: !_state.locked
                            controlState: _top.controlState
                            imageProcessor: _top.imageProcessor
                            modified: _top.controlsModified
                            onOpenRefineMode: mode => _private.openRefineMode(mode)
                            onRunFaceDetection: _top.runFaceDetection()
                            onCancelProcRequested: _top.cancelProcRequested()
                        }

                        SubjectControls {
                            id: subjectControls
                            objectName: "subjectControls"
                            width: parent.width
                            visible: _state.isEditingSubject
                            controlState: _top.controlState
                            imageProcessor: _top.imageProcessor
                            onDone: _state.isEditingSubject = false
                            onProcMask: _top.imageProcessor.editSubjectMask(_top.imageProcessor.inputImage,
                                                                            _top.controlState.subjectSettings)
                        }

                        FaceControls {
                            id: faceControls
                            objectName: "faceControls"
                            width: parent.width
                            visible: _state.isEditingFaces
                            controlState: _top.controlState
                            imageProcessor: _top.imageProcessor
                            onDone: _state.isEditingFaces = false
                        }

                        CropControls {
                            id: cropControls
                            objectName: "cropControls"
                            width: parent.width
                            visible: _state.isCropping
                            controlState: _top.controlState
                            currentImage: _top.currentImage
                            currentSource: _top.currentSource
                            onResetCrop: _top.resetCrop()
                        }
                    }

                    RowLayout {
                        objectName: "brushHeading"
                        visible: _state.isEditingSubject
                        Layout.fillWidth: true
                        Layout.topMargin: 12

                        VLabel {
                            type: VLabel.Type.RightPanelHeader
                            text: "Brush"
                            Layout.fillWidth: true
                        }

                        VButton {
                            objectName: "clearStrokes"
                            text: "Clear Strokes"
                            buttonStyle: VButton.Style.Secondary
                            buttonWidth: 80
                            buttonHeight: 18
                            font.pointSize: baseTheme.pointSize(10)
                            Layout.rightMargin: 8
                            enabled: {
                                const strokes = _top.controlState.subjectSettings.strokes
                                return !!strokes && strokes.length > 0
                            }
                            onClicked: _top.controlState.setSubjectSettings({ strokes: [] })
                        }
                    }

                    BrushControls {
                        id: brushBox
                        objectName: "brushControls"
                        visible: _state.isEditingSubject
                        Layout.fillWidth: true
                        controlState: _top.controlState
                        maskController: _top.maskController
                        currentImage: _top.currentImage
                        onProcSuperpixels: _top.procSuperpixels()
                    }

                    VLabel {
                        visible: !_state.locked
                        type: VLabel.Type.RightPanelHeader
                        text: "Image Quality"
                        Layout.topMargin: 12
                    }

                    CollapsibleEnhancement {
                        id: rawSection
                        objectName: "rawSection"
                        visible: _state.isRaw && !_state.locked
                        enabled: !_state.processing
                        Layout.fillWidth: true
                        Layout.bottomMargin: -6
                        controlState: _top.controlState
                        category: "RAW"
                        labelText: "Raw Remove Noise"
                        icon: baseTheme.icon.denoise
                        description: "<b>Raw Remove Noise</b> increases image quality by using raw image data to remove noise while preserving details.<br/><br/>Tip: this module will improve almost all raw images, not just noisy ones."

                        RAWEnhancement { controlState: _top.controlState }
                    }

                    CollapsibleEnhancement {
                        id: denoiseSection
                        objectName: "denoiseSection"
                        visible: !_state.isRaw && !_state.locked
                        enabled: !_state.processing
                        Layout.fillWidth: true
                        Layout.bottomMargin: -6
                        controlState: _top.controlState
                        category: "Denoise"
                        labelText: "Remove Noise"
                        icon: baseTheme.icon.denoise
                        description: "<b>Remove Noise</b> removes sensor noise while preserving detail. Works best on images with minimum processing already applied.<br/><br/>Tip: directly import your raw files to gain access to the Raw Remove Noise module, which offers even better results."

                        DenoiseEnhancement { controlState: _top.controlState }
                    }

                    CollapsibleEnhancement {
                        id: sharpenSection
                        objectName: "sharpenSection"
                        visible: !_state.locked
                        enabled: !_state.processing
                        Layout.fillWidth: true
                        Layout.bottomMargin: -6
                        controlState: _top.controlState
                        category: "Sharpen"
                        icon: baseTheme.icon.sharpen
                        description: "<b>Sharpen</b> removes softness issues caused by misfocus, motion blur, or camera shake.<br/><br/>Tip: Enable 'Subject Only' to selectively apply this module."
                        onSubjectHoveredChanged: _state.sharpenSubjectHovered = subjectHovered

                        SharpenEnhancement {
                            controlState: _top.controlState
                            imageProcessor: _top.imageProcessor
                            onIsSubjectHoveredChanged: hovered => _state.sharpenSubjectHovered = hovered
                        }
                    }

                    CollapsibleEnhancement {
                        id: faceSection
                        objectName: "faceSection"
                        visible: !_state.locked
                        enabled: !_state.processing
                        Layout.fillWidth: true
                        Layout.bottomMargin: -6
                        controlState: _top.controlState
                        category: "Face Recovery"
                        labelText: "Recover Faces"
                        icon: baseTheme.icon.faceRecovery
                        locked: PanelRules.faceLocked(_state.controls, _top.imageProcessor.faceLandmarks)
                        lockedText: PanelRules.faceLockedText(_state.controls)
                        description: "<b>Recover Faces</b> dramatically improves low-quality or low-resolution faces, and is especially impressive when upscaling your photo.<br/><br/>Tip: don't use on already high-quality faces."
                        onToggledEnabled: _private.faceToggled()

                        FaceEnhancement {
                            controlState: _top.controlState
                            onSelectFaces: _state.isEditingFaces = true
                        }
                    }

                    CollapsibleEnhancement {
                        id: enhanceSection
                        objectName: "enhanceSection"
                        visible: !_state.locked
                        enabled: !_state.processing
                        Layout.fillWidth: true
                        Layout.bottomMargin: -6
                        controlState: _top.controlState
                        category: "Enhance"
                        labelText: "Enhance Resolution"
                        icon: baseTheme.icon.enhance
                        locked: PanelRules.enhanceLocked(_state.controls)
                        lockedText: PanelRules.enhanceLockedText
                        description: "<b>Enhance Resolution</b> intelligently generates new pixels for high-quality upscaling. For best results, choose the type of input image in the selector.<br/><br/>Tip: You can also use this at 1x to improve general image quality."

                        ResolutionEnhancement {
                            controlState: _top.controlState
                            scaleControlsRef: scalingBox
                            currentImage: _top.currentImage
                        }
                    }

                    VLabel {
                        visible: !_state.locked
                        type: VLabel.Type.RightPanelHeader
                        text: "Upscale"
                        Layout.topMargin: 12
                    }

                    Rectangle {
                        id: scalingFrame
                        objectName: "scalingFrame"
                        visible: !_state.locked
                        onYChanged: _pin.keep()

                        HoverHandler {
                            onHoveredChanged: _pin.hold(hovered)
                        }

                        Layout.fillWidth: true
                        Layout.preferredHeight: scalingBox.implicitHeight + 20
                        radius: 4
                        color: scalingBox.enabled ? baseTheme.color.base60 : baseTheme.color.base80

                        ScalingEnhancement {
                            id: scalingBox
                            width: parent.width - 20
                            anchors.centerIn: parent
                            enabled: !_state.processing
                            controlState: _top.controlState
                            currentImage: _top.currentImage
                            fileSize: PanelRules.estimatedFileSize(_private.inputFileSize, _state.controls)
                            loading: {
                                const files = _top.imageWriter.filesBeingEstimated
                                return !!files && Array.from(files).indexOf(_top.controlState.currentImage) >= 0
                            }
                            originalFileSize: {
                                const size = _top.controlState.currentImageData.fileSize
                                return typeof size === "number" ? size : 0
                            }
                            onUpdate: params => _private.outputSizeChanged(params)
                            onCropClicked: _state.isCropping = true
                        }
                    }
                }
            }
        }
    }

    VTooltip {
        objectName: "betaTooltip"
        visible: _state.isCropping && betaHover.hovered
        text: "Crop is currently in public beta.<br><br>We will be adding more features like image straightening/rotation at a later date."
        anchors.right: parent.left
        anchors.rightMargin: 30
        y: content.y
    }

    Rectangle {
        id: bottomStrip
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 39 + 24
        color: baseTheme.color.base90

        VButton {
            objectName: "saveButton"
            visible: !_state.locked
            anchors.fill: parent
            anchors.margins: 12
            text: PanelRules.saveButtonText(_top.controlState.loadedImages.length, vIntegrations.isPluginMode,
                                            vIntegrations.pluginDisplayName)
            onClicked: _top.saveRequested()
            // A long host name makes the text smaller rather than reach the button's edges.
            horizontalPadding: 16
            contentItem: Text {
                text: parent.text
                // The host's name is shown as given, never read as markup.
                textFormat: Text.PlainText
                font: parent.font
                color: parent.palette.buttonText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                fontSizeMode: Text.HorizontalFit
                minimumPointSize: 6
                elide: Text.ElideRight
            }
        }

        RowLayout {
            visible: _state.locked
            anchors.fill: parent
            anchors.margins: 12
            spacing: 12

            VButton {
                objectName: "primaryRefineButton"
                text: _state.isCropping ? "Apply Crop" : "Done"
                buttonStyle: VButton.Style.Primary
                buttonHeight: 39
                Layout.fillWidth: true
                Layout.preferredWidth: 100
                onClicked: _private.primaryRefineClicked()
            }

            VButton {
                objectName: "cancelRefineButton"
                text: "Cancel"
                buttonStyle: VButton.Style.Secondary
                buttonHeight: 39
                Layout.fillWidth: true
                Layout.preferredWidth: 100
                onClicked: _top.closeRefineMode()
            }
        }
    }
}
