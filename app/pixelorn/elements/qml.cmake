# The styled controls ("qrc:/pixelorn/elements/<file>").
pixelorn_qml_files(
    VAlertSwitch.qml
    VAutoPilotIndicator.qml
    VButton.qml
    VCloseButton.qml
    VLabel.qml
    VRoundedRectangle.qml
    VSwitch.qml
    VToggleButton.qml
    VToggleIcon.qml
)
