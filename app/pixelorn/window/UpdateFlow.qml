import QtQuick
import pixelorn

// The window's answers to the update checker: which update dialog shows after a check, and what
// the download panel reports.
QtObject {
    id: _top

    // IN
    required property QtObject updateChecker
    // The window's assignable state: `checkingUpdates`.
    required property QtObject windowState
    required property QtObject settings
    required property Item availableLoader
    required property Item notAvailableLoader
    required property Item downloadProgress

    // The user chose to install `entry`: only a web address is handed to the checker.
    function startUpdate(entry) {
        const url = entry ? entry.inapp_installer_url : ""
        if (!WebLinks.isWebLink(url)) {
            console.warn("Refusing an update installer that is not an http or https address:", url)
            return
        }
        updateChecker.startUpdate(url)
    }

    readonly property Connections _answers: Connections {
        target: _top.updateChecker

        function onUpdateAvailable(manual) {
            _top.windowState.checkingUpdates = false
            if (!UpdateRules.showsDialog(manual, _top.updateChecker.updateVersions, new Date(),
                                         _top.settings.snoozeUpdateDialogUntil))
                return
            _top.notAvailableLoader.active = false
            _top.availableLoader.active = true
        }

        function onNoUpdateAvailable(manual) {
            _top.windowState.checkingUpdates = false
            console.info("No update available")
            if (!manual)
                return
            _top.availableLoader.active = false
            _top.notAvailableLoader.active = true
        }

        function onUpdateDownloadProgressChanged(read, total) {
            _top.downloadProgress.isDownloading = read < total
            _top.downloadProgress.currDownloadAmount = read
            _top.downloadProgress.fullDownloadAmount = total
        }
    }
}
