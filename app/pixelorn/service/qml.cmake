# The export queue ("qrc:/pixelorn/service/<file>").
pixelorn_qml_files(
    ExportNaming.js
    ImageExporter.qml
)
