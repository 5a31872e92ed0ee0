# The export dialog and its rows ("qrc:/pixelorn/views/exports/<file>").
pixelorn_qml_files(
    ExportDialog.qml
    ExportFileDelegate.qml
    ExportSettings.qml
    ExportSettingsPanel.qml
)
