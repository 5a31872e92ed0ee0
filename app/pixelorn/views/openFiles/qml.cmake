pixelorn_qml_files(
    OpenFileDelegate.qml
    OpenFileSummary.js
    OpenFileTooltip.qml
    OpenFilesView.qml
)
