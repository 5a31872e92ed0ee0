# The styled controls ("qrc:/pixelorn/elements/<file>").
pixelorn_qml_files(
    VAlertSwitch.qml
    VAutoPilotIndicator.qml
    VButton.qml
    VCloseButton.qml
    VLabel.qml
    VLabelledTextField.qml
    VRoundedRectangle.qml
    VScaleTextField.qml
    VSlider.qml
    VSwitch.qml
    VTextField.qml
    VToggleButton.qml
    VToggleIcon.qml
    VTooltip.qml
)
