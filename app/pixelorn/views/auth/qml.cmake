# The welcome screen ("qrc:/pixelorn/views/auth/<file>").
pixelorn_qml_files(
    WelcomeScreen.qml
)
