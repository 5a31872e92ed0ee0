import QtQuick
import QtTest
import pixelorn

// Which update dialog follows a check, what the download panel shows, and which installer
// addresses reach the checker.
Item {
    id: root
    width: 800
    height: 600

    BaseTheme { id: baseTheme; needScaling: false }

    QtObject {
        id: checker
        property var updateVersions: []
        property var started: []
        signal updateAvailable(bool manual)
        signal noUpdateAvailable(bool manual)
        signal updateDownloadProgressChanged(int read, int total)
        function startUpdate(url) { started = started.concat([url]) }
    }
    QtObject { id: windowState; property bool checkingUpdates: true }
    QtObject { id: settings; property date snoozeUpdateDialogUntil: new Date(1970, 0, 1) }
    Item { id: availableLoader; property bool active: false }
    Item { id: notAvailableLoader; property bool active: false }
    UpdateDownloadProgressBar { id: progressBar }

    UpdateFlow {
        id: flow
        updateChecker: checker
        windowState: windowState
        settings: settings
        availableLoader: availableLoader
        notAvailableLoader: notAvailableLoader
        downloadProgress: progressBar
    }

    TestCase {
        name: "UpdateFlow"

        function entries(compatible, incompatible) {
            const list = []
            for (let i = 0; i < compatible; ++i)
                list.push({ is_compatible: true, app_version: "2." + i })
            for (let i = 0; i < incompatible; ++i)
                list.push({ is_compatible: false, app_version: "3." + i })
            return list
        }

        function init() {
            availableLoader.active = false
            notAvailableLoader.active = false
            windowState.checkingUpdates = true
            checker.started = []
        }

        function test_answers_data() {
            const past = new Date(Date.now() - 60000)
            const ahead = new Date(Date.now() + 86400000)
            return [
                { tag: "automatic, 5 compatible", available: true, manual: false, versions: entries(5, 3), snooze: past, shows: "none" },
                { tag: "automatic, 6 compatible", available: true, manual: false, versions: entries(6, 0), snooze: past, shows: "available" },
                { tag: "automatic, 6 compatible, snoozed", available: true, manual: false, versions: entries(6, 0), snooze: ahead, shows: "none" },
                { tag: "manual, 1 compatible, snoozed", available: true, manual: true, versions: entries(1, 0), snooze: ahead, shows: "available" },
                { tag: "automatic, none", available: false, manual: false, versions: [], snooze: past, shows: "none" },
                { tag: "manual, none", available: false, manual: true, versions: [], snooze: past, shows: "notAvailable" },
            ]
        }

        function test_answers(data) {
            checker.updateVersions = data.versions
            settings.snoozeUpdateDialogUntil = data.snooze
            if (data.available)
                checker.updateAvailable(data.manual)
            else
                checker.noUpdateAvailable(data.manual)
            verify(!windowState.checkingUpdates)
            compare(availableLoader.active, data.shows === "available")
            compare(notAvailableLoader.active, data.shows === "notAvailable")
        }

        function test_downloadProgress() {
            checker.updateDownloadProgressChanged(150, 300)
            verify(progressBar.visible)
            compare(findChild(progressBar, "amount").text, "150MB / 300MB")
            compare(findChild(progressBar, "bar").value, 0.5)
            checker.updateDownloadProgressChanged(300, 300)
            verify(!progressBar.visible)
            checker.updateDownloadProgressChanged(0, 0)
            verify(!progressBar.visible)
        }

        // Only a web address is handed over as the installer to fetch.
        function test_installerAddresses_data() {
            return [
                { tag: "https", url: "https://downloads.example.org/lumvex.run", started: true },
                { tag: "http", url: "http://downloads.example.org/lumvex.run", started: true },
                { tag: "local file", url: "file:///tmp/evil.sh", started: false },
                { tag: "no scheme", url: "/tmp/evil.sh", started: false },
                { tag: "other scheme", url: "smb://host/share/evil.exe", started: false },
                { tag: "missing", url: undefined, started: false },
            ]
        }

        function test_installerAddresses(data) {
            flow.startUpdate({ is_compatible: true, inapp_installer_url: data.url })
            compare(checker.started, data.started ? [data.url] : [])
        }
    }
}
