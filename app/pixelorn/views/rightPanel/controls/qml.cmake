# The right panel's Autopilot and brush controls ("qrc:/pixelorn/views/rightPanel/controls/<file>").
pixelorn_qml_files(
    AutoPilotControls.qml
    AutopilotFindings.js
    BrushControls.qml
    BrushSizes.js
    CropControls.qml
)
