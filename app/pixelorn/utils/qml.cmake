# Interface utilities ("qrc:/pixelorn/utils/<file>").
pixelorn_qml_files(
    AutopilotMatch.js
    SINGLETONS
        PlatformChrome.qml
)
