import QtQuick
import QtQuick.Layouts
import pixelorn

// The "General" preferences tab: processor, lens correction, closing after saving, help prompts.
// Edits a working copy; applyChanges() stores it.
PreferencesLayout {
    id: _top

    // IN
    property var deviceList: []

    signal reloadImage()

    function resetChanges() {
        working.deviceId = mainSettings.deviceId
        working.lensCorrectionEnabled = mainSettings.lensCorrectionEnabled
        working.autoCloseImages = mainSettings.autoCloseImages
        working.promptRawLRC = mainSettings.promptRawLRC
    }

    function applyChanges() {
        mainSettings.deviceId = working.deviceId
        mainSettings.autoCloseImages = working.autoCloseImages
        mainSettings.promptRawLRC = working.promptRawLRC
        if (working.lensCorrectionEnabled !== mainSettings.lensCorrectionEnabled) {
            mainSettings.lensCorrectionEnabled = working.lensCorrectionEnabled
            _top.reloadImage()
        }
    }

    Item {
        id: working
        objectName: "working"
        visible: false
        Layout.bottomMargin: -10

        property int deviceId: -2
        property bool lensCorrectionEnabled: true
        property bool autoCloseImages: false
        property bool promptRawLRC: true
        readonly property bool changed: deviceId !== -2 || !lensCorrectionEnabled || autoCloseImages || !promptRawLRC
    }

    component Description: VLabel {
        Layout.fillWidth: true
        color: baseTheme.color.base20
        textFormat: Text.RichText
        wrapMode: Text.WordWrap
    }

    ConfigurePanel {
        titleText: "AI Processor"
        showIcon: false

        VComboBox {
            objectName: "processorBox"
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            Layout.bottomMargin: 12
            model: _top.deviceList.map((name, i) => ({ "text": name, "value": i }))
            currentIndex: working.deviceId + 2
            onActivated: index => working.deviceId = index - 2
        }
    }

    ConfigurePanel {
        objectName: "lensCard"
        titleText: "Lens Correction"
        showIcon: false
        toggleable: true
        toggled: working.lensCorrectionEnabled
        onToggle: working.lensCorrectionEnabled = !working.lensCorrectionEnabled

        Description {
            text: working.lensCorrectionEnabled
                  ? "Lens correction is " + baseTheme.bold("enabled") + ". For supported lenses, RAW images will be corrected for optical distortions introduced by camera lenses, such as vignetting and geometric distortions, to create a more accurate and vibrant image."
                  : "Lens correction is " + baseTheme.bold("disabled") + "."
        }
    }

    ConfigurePanel {
        objectName: "closeCard"
        titleText: "Close Images After Saving"
        showIcon: false
        toggleable: true
        toggled: working.autoCloseImages
        onToggle: working.autoCloseImages = !working.autoCloseImages

        Description {
            objectName: "closeDescription"
            text: working.autoCloseImages
                  ? "Images will " + baseTheme.bold("close") + " after they are saved."
                  : "Images will " + baseTheme.bold("remain open") + " after they are saved."
        }
    }

    ConfigurePanel {
        objectName: "promptCard"
        titleText: "Show Help Prompts"
        showIcon: false
        toggleable: true
        toggled: working.promptRawLRC
        onToggle: working.promptRawLRC = !working.promptRawLRC

        Description {
            text: working.promptRawLRC
                  ? "Help prompts are " + baseTheme.bold("enabled") + ". When relevant, prompts will appear with workflow suggestions."
                  : "Help prompts are " + baseTheme.bold("disabled") + "."
        }
    }

    ResetRow {
        objectName: "resetRow"
        changed: working.changed
        onReset: {
            working.deviceId = -2
            working.lensCorrectionEnabled = true
            working.autoCloseImages = false
            working.promptRawLRC = true
        }
    }
}
