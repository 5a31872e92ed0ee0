# Interface utilities ("qrc:/pixelorn/utils/<file>").
pixelorn_qml_files(
    AutopilotMatch.js
    DebugConsole.qml
    FileNameValidator.qml
    Tracer.qml
    SINGLETONS
        PlatformChrome.qml
        WebLinks.qml
)
