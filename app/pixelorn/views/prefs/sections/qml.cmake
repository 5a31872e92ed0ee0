# The preferences tabs ("qrc:/pixelorn/views/prefs/sections/<file>").
pixelorn_qml_files(
    AutoPilotPreferences.qml
    GeneralPreferences.qml
)
