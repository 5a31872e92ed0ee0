import QtQuick
import QtQuick.Layouts
import pixelorn

// A strength of a category, stored from 0.01 to 1.00 and shown from 1 to 100. The slider follows
// the stored value and writes back only a value that differs from it by more than half a step.
VSlider {
    id: _top

    // IN
    required property var controlState
    required property string category
    required property string key
    // Read while `key` holds no value, as the engine does; edits are stored under `key`.
    property string fallbackKey: ""

    readonly property var storedValue: {
        const entry = controlState.currentControls[category]
        const params = entry && entry.params ? entry.params : {}
        const value = typeof params[key] === "number" || fallbackKey === "" ? params[key] : params[fallbackKey]
        return typeof value === "number" ? value : undefined
    }

    from: 1
    to: 100
    defaultValue: _private.shown()
    Layout.fillWidth: true
    Layout.leftMargin: 10
    Layout.rightMargin: 10

    onStoredValueChanged: value = _private.shown()
    onKeyChanged: value = _private.shown()
    onValueChanged: _private.writeBack()

    QtObject {
        id: _private

        function shown() {
            return Math.round((_top.storedValue === undefined ? 0 : _top.storedValue) * 100)
        }

        // A value the stored one shows is never written back, so a missing or zero strength is not
        // turned into the lowest step.
        function writeBack() {
            if (_top.value === Math.max(_top.from, Math.min(_top.to, shown())))
                return
            const stored = _top.storedValue === undefined ? 0 : _top.storedValue
            const wanted = _top.value / 100
            if (Math.abs(stored - wanted) > 0.005)
                _top.controlState.setParam(_top.category, _top.key, wanted)
        }
    }
}
