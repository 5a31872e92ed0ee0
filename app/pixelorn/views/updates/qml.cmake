# The update dialogs, download panel and title-bar indicator ("qrc:/pixelorn/views/updates/<file>").
pixelorn_qml_files(
    UpdateAvailableDialog.qml
    UpdateDownloadProgressBar.qml
    UpdateIndicator.qml
    UpdateListDelegate.qml
    UpdateNotAvailableDialog.qml
    UpdateRules.js
)
