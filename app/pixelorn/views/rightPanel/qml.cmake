# The right panel, its section frame, its refine controls (controls/) and its sections
# (enhancements/), listed here so that the sub-folders stay free for the other documents hosted there.
pixelorn_qml_files(
    CollapsibleEnhancement.qml
    EnhancementLabel.qml
    PanelRules.js
    RightPanel.qml
    SectionMatch.js
    controls/FaceControls.qml
    controls/SubjectControls.qml
    enhancements/DenoiseEnhancement.qml
    enhancements/FaceEnhancement.qml
    enhancements/ModelList.qml
    enhancements/RAWEnhancement.qml
    enhancements/ResolutionEnhancement.qml
    enhancements/ScalingEnhancement.qml
    enhancements/SharpenBlur.js
    enhancements/SharpenEnhancement.qml
    enhancements/StrengthSlider.qml
    enhancements/UpscaleMath.js
)
