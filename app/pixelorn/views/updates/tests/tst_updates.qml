import QtQuick
import QtTest
import pixelorn
import "../UpdateRules.js" as UpdateRules

// The update dialog, its list, the indicator and the links they open.
Item {
    id: root
    width: 900
    height: 700

    BaseTheme { id: baseTheme; needScaling: false }
    QtObject { id: mainSettings; property date snoozeUpdateDialogUntil: new Date(1970, 0, 1) }
    Item { id: updateAvailableLoader; property bool active: false }

    Component {
        id: dialogComponent
        UpdateAvailableDialog { appName: "Varnel Lumvex" }
    }
    Component {
        id: indicatorComponent
        UpdateIndicator {}
    }
    Component {
        id: delegateComponent
        UpdateListDelegate { width: 600 }
    }
    Component {
        id: updaterComponent
        QtObject {
            property var updateVersions: []
            property bool isUpdateAvailable: false
        }
    }

    SignalSpy { id: spy }

    TestCase {
        name: "Updates"
        when: windowShown

        property var opened: []

        function entries(compatible, incompatible) {
            const list = []
            for (let i = 0; i < incompatible; ++i)
                list.push({ is_compatible: false, app_version: "9." + i, inapp_installer_file_size_bytes: 1 })
            for (let i = 0; i < compatible; ++i)
                list.push({ is_compatible: true, app_version: "2." + i, release_datetime: "2026-03-10T12:00:00Z",
                            inapp_installer_file_size_bytes: 152300000 + i, inapp_installer_url: "https://example.org/" + i })
            return list
        }

        function init() {
            opened = []
            WebLinks.opener = url => { opened = opened.concat([url]) }
        }

        function cleanup() {
            WebLinks.opener = url => Qt.openUrlExternally(url)
        }

        function test_indicator_data() {
            return [
                { tag: "one", compatible: 1, incompatible: 4, text: "Update Available", color: baseTheme.color.primary70 },
                { tag: "two", compatible: 2, incompatible: 0, text: "2 Updates Available", color: baseTheme.color.primary70 },
                { tag: "three", compatible: 3, incompatible: 0, text: "3 Updates Available", color: baseTheme.color.alert70 },
                { tag: "seven", compatible: 7, incompatible: 0, text: "7 Updates Available", color: baseTheme.color.alert70 },
                { tag: "ten", compatible: 10, incompatible: 0, text: "9+ Updates Available", color: baseTheme.color.alert70 },
            ]
        }

        function test_indicator(data) {
            const updater = createTemporaryObject(updaterComponent, root,
                                                  { updateVersions: entries(data.compatible, data.incompatible),
                                                    isUpdateAvailable: true })
            const indicator = createTemporaryObject(indicatorComponent, root, { updater: updater })
            const label = findChild(indicator, "label")
            compare(label.text, data.text)
            verify(Qt.colorEqual(indicator.color, data.color))
            compare(indicator.implicitWidth, label.implicitWidth + 10)

            updateAvailableLoader.active = false
            mouseClick(label)
            verify(updateAvailableLoader.active)
        }

        function test_indicatorFollowsTheChecker() {
            const updater = createTemporaryObject(updaterComponent, root)
            const indicator = createTemporaryObject(indicatorComponent, root, { updater: updater })
            verify(Qt.colorEqual(indicator.color, "transparent"))
            updater.updateVersions = entries(1, 0)
            updater.isUpdateAvailable = true
            compare(findChild(indicator, "label").text, "Update Available")
            verify(Qt.colorEqual(indicator.color, baseTheme.color.primary70))
        }

        function test_dialogCounts_data() {
            return [
                { tag: "five", compatible: 5, remindMe: false, title: "Varnel Lumvex - Update Available", size: " | Update Size - 152.3MB" },
                { tag: "six", compatible: 6, remindMe: true, title: "Varnel Lumvex - Update Available", size: " | Update Size - 152.3MB" },
                { tag: "none compatible", compatible: 0, remindMe: false, title: "Varnel Lumvex - Up to Date", size: "" },
            ]
        }

        function test_dialogCounts(data) {
            const before = new Date()
            const dialog = createTemporaryObject(dialogComponent, root, { appUpdates: entries(data.compatible, 2) })
            compare(findChild(dialog, "remindMe").visible, data.remindMe)
            compare(findChild(dialog, "title").text, data.title)
            compare(findChild(dialog, "subtitle").text, "Varnel Labs" + data.size)
            compare(findChild(dialog, "updatesSection").visible, data.compatible > 0)
            // Opening always writes the current moment, shown or not.
            verify(mainSettings.snoozeUpdateDialogUntil >= before)
            verify(mainSettings.snoozeUpdateDialogUntil <= new Date())
            if (data.compatible > 0) {
                compare(findChild(dialog, "updateList").count, data.compatible)
                compare(findChild(dialog, "updateCount").text, "• " + data.compatible + " Updates")
            }
        }

        function test_snoozeMoment() {
            const tenthOfMarch = new Date(2026, 2, 10, 15, 0, 0)
            compare(UpdateRules.snoozeMoment(7, tenthOfMarch).getTime(), new Date(2026, 2, 17, 0, 0, 0, 0).getTime())
            compare(UpdateRules.snoozeMoment(0, tenthOfMarch).getTime(), new Date(2026, 2, 10, 0, 0, 0, 0).getTime())
            compare(UpdateRules.snoozeMoment(30, new Date(2026, 11, 20, 9, 30)).getTime(),
                    new Date(2027, 0, 19, 0, 0, 0, 0).getTime())
        }

        function test_snoozeChoice() {
            const dialog = createTemporaryObject(dialogComponent, root, { appUpdates: entries(6, 0) })
            const choice = findChild(dialog, "snoozeChoice")
            compare(choice.currentText, "Next Session")
            choice.currentIndex = 2
            choice.activated(2)
            const today = new Date()
            compare(mainSettings.snoozeUpdateDialogUntil.getTime(),
                    new Date(today.getFullYear(), today.getMonth(), today.getDate() + 7).getTime())
            choice.currentIndex = 0
            choice.activated(0)
            compare(mainSettings.snoozeUpdateDialogUntil.getTime(),
                    new Date(today.getFullYear(), today.getMonth(), today.getDate()).getTime())
        }

        function test_updateChoosesTheFirstAvailableEntryAndCloses() {
            const dialog = createTemporaryObject(dialogComponent, root, { appUpdates: entries(3, 2) })
            const updates = signalSpy(dialog, "update")
            const closes = signalSpy(dialog, "close")
            mouseClick(findChild(dialog, "sectionToggle"))
            verify(!findChild(dialog, "updateList").visible)
            mouseClick(findChild(dialog, "updateButton"))
            compare(updates.count, 1)
            compare(updates.signalArguments[0][0].app_version, "2.0")
            compare(closes.count, 1)
        }

        function test_escapeAndBackdropClose() {
            const dialog = createTemporaryObject(dialogComponent, root, { appUpdates: entries(1, 0) })
            const closes = signalSpy(dialog, "close")
            keyClick(Qt.Key_Escape)
            compare(closes.count, 1)
            const panel = findChild(dialog, "panel")
            mouseClick(panel, 200, panel.height - 5)
            compare(closes.count, 1)
            mouseClick(dialog, 5, 5)
            compare(closes.count, 2)
        }

        function test_listEntry() {
            const entry = createTemporaryObject(delegateComponent, root, { modelData: entries(1, 0)[0] })
            compare(findChild(entry, "version").text, "2.0")
            const expected = new Date("2026-03-10T12:00:00Z").toLocaleDateString(Qt.locale(), "MMMM d, yyyy").toUpperCase()
            compare(findChild(entry, "releaseDate").text, expected)
        }

        // Links from the feed open only when they are web links.
        function test_feedLinks_data() {
            return [
                { tag: "https", url: "https://example.org/notes", opens: true },
                { tag: "http", url: "http://example.org/notes", opens: true },
                { tag: "local file", url: "file:///etc/passwd", opens: false },
                { tag: "script", url: "javascript:alert(1)", opens: false },
                { tag: "custom scheme", url: "varnel://install?file=/tmp/x", opens: false },
                { tag: "missing", url: undefined, opens: false },
            ]
        }

        function test_feedLinks(data) {
            const entry = createTemporaryObject(delegateComponent, root, {
                modelData: { is_compatible: true, app_version: "2.0", release_datetime: "2026-03-10T12:00:00Z",
                             release_notes_url: data.url,
                             release_highlights: "<a href=\"" + data.url + "\">details</a>" }
            })
            mouseClick(findChild(entry, "releaseNotesLink"))
            findChild(entry, "highlights").linkActivated(String(data.url))
            compare(opened, data.opens ? [data.url, data.url] : [])
        }

        // Highlights from the feed load nothing by being shown: no image, no styled background.
        function test_highlightsLoadNothing() {
            const html = "<p style=\"background-image:url(http://127.0.0.1:9/a.png)\">New <img src=\"http://127.0.0.1:9/pixel.png\">"
                         + "<IMG SRC='file:///etc/hosts'/></p><table background=http://127.0.0.1:9/b.png><tr><td>"
                         + "<a href=\"https://example.org/notes\">details</a></td></tr></table>"
            const entry = createTemporaryObject(delegateComponent, root, {
                modelData: { is_compatible: true, app_version: "2.0", release_datetime: "2026-03-10T12:00:00Z",
                             release_highlights: html }
            })
            const shown = findChild(entry, "highlights").text
            compare(shown.indexOf("127.0.0.1"), -1, shown)
            compare(shown.toLowerCase().indexOf("<img"), -1, shown)
            verify(shown.indexOf("<a href=\"https://example.org/notes\">details</a>") >= 0, shown)
        }

        function signalSpy(target, name) {
            const created = createTemporaryObject(spyComponent, root, { target: target, signalName: name })
            return created
        }

        Component {
            id: spyComponent
            SignalSpy {}
        }
    }
}
