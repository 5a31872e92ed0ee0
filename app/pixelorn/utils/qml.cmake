# Interface utilities ("qrc:/pixelorn/utils/<file>").
pixelorn_qml_files(
    SINGLETONS
        PlatformChrome.qml
)
