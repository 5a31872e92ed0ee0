# The styled controls ("qrc:/pixelorn/elements/<file>").
pixelorn_qml_files(
    VRoundedRectangle.qml
)
