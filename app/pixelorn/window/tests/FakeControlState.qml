import QtQuick

// A settings model that records what the commands and menus ask of it. `modified` and `differs`
// list the paths whose settings differ from Autopilot's and from the current image's.
QtObject {
    property var loadedImages: []
    property int currentIndex: loadedImages.length > 0 ? 0 : -1
    property string currentImage: currentIndex >= 0 ? loadedImages[currentIndex] : ""
    property var currentControls: ({})
    property var subjectSettings: ({})
    property bool areFiltersEnabled: true
    property var modified: []
    property var differs: []
    property var calls: []

    function record(call) { calls = calls.concat([call]) }
    function isModifiedFromAutopilot(path) { return modified.indexOf(path) >= 0 }
    function doCurrentControlsMatchImage(path) { return differs.indexOf(path) < 0 }
    function anyModifiedFromAutopilot() { return loadedImages.some(isModifiedFromAutopilot) }
    function anyDiffersFromCurrent() { return loadedImages.some(path => !doCurrentControlsMatchImage(path)) }
    function applyAutopilotToImage(path, allowEmit) { record("autopilot " + path + (allowEmit === false ? " quiet" : "")) }
    function applyCurrentControlsToImage(path, allowEmit) { record("current " + path + (allowEmit === false ? " quiet" : "")) }
    function propagateControlChanges() { record("propagate") }
    function closeImage(index) { record("close " + index) }
    function reset() { record("reset") }
    function loadImages(paths) { record("load " + paths.join(",")) }
}
