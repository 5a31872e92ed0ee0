pixelorn_qml_files(
    CropHandles.qml
    CropMath.js
    CropOverlay.qml
)
