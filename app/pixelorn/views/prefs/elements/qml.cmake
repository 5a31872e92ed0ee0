# Cards and page layout of the preferences ("qrc:/pixelorn/views/prefs/elements/<file>").
pixelorn_qml_files(
    ConfigurePanel.qml
    PreferencesLayout.qml
    ResetRow.qml
)
