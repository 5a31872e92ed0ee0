# Documents at the module's root ("qrc:/pixelorn/<file>").
pixelorn_qml_files(
    BaseTheme.qml
    main.qml
)
