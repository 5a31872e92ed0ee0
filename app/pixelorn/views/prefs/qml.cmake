# The preferences dialog ("qrc:/pixelorn/views/prefs/<file>").
pixelorn_qml_files(
    PreferencesDialog.qml
)
