# The about dialog ("qrc:/pixelorn/views/about/<file>").
pixelorn_qml_files(
    AboutDialog.qml
)
