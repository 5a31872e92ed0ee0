pixelorn_qml_files(
    FacesPreview.qml
)
