import QtQuick
import QtQuick.Layouts
import pixelorn

// The model choice of a category: the current row follows the stored model, a row chosen by the
// user is stored, and Autopilot's model is marked while Autopilot has the category on.
VListSelect {
    id: _top

    // IN
    required property var controlState
    required property string category
    property string defaultModel: ""

    // OUT
    readonly property string storedModel: {
        const entry = controlState.currentControls[category]
        return entry && typeof entry.model === "string" && entry.model !== "" ? entry.model : defaultModel
    }
    readonly property var autoEntry: {
        const settings = controlState.currentControls.autoPilotSettings
        const entry = settings ? settings[category] : undefined
        return entry && typeof entry === "object" ? entry : {}
    }

    // A model the user chose was stored.
    signal modelStored(string model)

    // Autopilot's value of a strength while Autopilot chose the model shown; a missing value counts
    // as -1, which marks the lowest step. -1 means no mark.
    function sliderMark(key) {
        if (autoEntry.enabled !== true || autoEntry.model !== currentValue)
            return -1
        const value = autoEntry.params && typeof autoEntry.params[key] === "number" ? autoEntry.params[key] : -1
        return Math.max(1, Math.min(100, Math.round(value * 100)))
    }

    Layout.fillWidth: true
    Layout.leftMargin: 10
    Layout.rightMargin: 10
    autoValue: autoEntry.enabled === true ? autoEntry.model : null

    onStoredModelChanged: setValue(storedModel)
    Component.onCompleted: setValue(storedModel)
    onCurrentValueChanged: {
        if (currentValue === "" || currentValue === storedModel)
            return
        controlState.setModel(category, currentValue)
        modelStored(currentValue)
    }
}
