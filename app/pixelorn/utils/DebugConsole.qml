import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VControls
import pixelorn

// The developer console over the preview: the current image's settings and the last processing
// result above, a results area and a command line below. Commands: "exit", "clear",
// "param <category> <param> <value>", "exif [key]", "set <key> <value>"; anything else is script,
// evaluated in this scope in development builds.
Item {
    id: _top

    // IN
    required property VControls controlStateRef
    required property var procResult

    // OUT
    signal close()

    Component.onCompleted: input.forceActiveFocus()

    QtObject {
        id: _state

        readonly property int currentIndex: _top.controlStateRef.currentIndex
        readonly property string currentCategory: _top.controlStateRef.currentCategory
        readonly property string currentModel: _top.controlStateRef.currentModel
        readonly property var currentControls: _top.controlStateRef.currentControls

        readonly property string settingsText: "Current Index: " + currentIndex + "\n"
            + "Category: " + currentCategory + "\n"
            + "Model: " + currentModel + "\n"
            + "Controls: " + JSON.stringify(currentControls, null, 4) + "\n"
            + "Image Path: " + _top.controlStateRef.currentImage + "\n"
            + "Image Data: " + JSON.stringify(_top.controlStateRef.currentImageData, null, 4) + "\n"
        readonly property string procText: "Last Proc: " + JSON.stringify(_top.procResult, null, 4)
    }

    QtObject {
        id: _private

        property var history: []
        property int historyIndex: -1

        function run(command) {
            input.text = ""
            let result = ""
            try {
                if (command === "clear") {
                    results.text = ""
                    historyIndex = history.length
                    return
                }
                if (command === "exit")
                    result = ""
                else if (command.startsWith("set"))
                    return setFlag(command)
                else if (command.startsWith("param"))
                    result = param(command)
                else if (command.startsWith("exif"))
                    result = exif(command)
                else
                    result = ConsoleScript.evaluate(_top, command)
            } catch (error) {
                console.error("Console command failed:", command, error)
                return
            }
            console.debug("Type of result:", typeof result)
            if (typeof result !== "string")
                result = JSON.stringify(result)
            results.append(command)
            results.append("> " + result)
            results.cursorPosition = results.length - 1
            history = history.concat([command])
            historyIndex = history.length
            if (command === "exit")
                _top.close()
        }

        function param(command) {
            const words = command.split(" ").slice(1)
            if (words.length !== 3)
                return "Usage: param <category> <param> <float value>"
            const [category, name, value] = words
            const controls = _state.currentControls
            if (controls[category] === undefined)
                return "Invalid category: '" + category + "'. Valid categories are: " + Object.keys(controls).join(", ")
            console.debug("Setting param directly:", category, name, value)
            _top.controlStateRef.setParam(category, name, parseFloat(value))
            return ""
        }

        function exif(command) {
            const metadata = imageProcessor.inputImage ? imageProcessor.inputImage["metadata"] : undefined
            if (metadata === undefined || metadata === null)
                throw new Error("no metadata: no input image")
            const lines = JSON.stringify(metadata, null, 4).split("\n")
                              .map(line => line.length > 100 ? line.substring(0, 97) + "..." : line)
            const word = command.split(" ")[1]
            if (word === undefined || word === "")
                return lines.join("\n")
            const key = word.toLowerCase()
            if (metadata[key] !== undefined)
                return metadata[key]
            return lines.filter(line => line.toLowerCase().includes(key)).join("\n")
        }

        // The settings model keeps no flags for the console, so the command ends once it is read.
        function setFlag(command) {
            const words = command.split(" ")
            const value = words[2] === "true" ? true : words[2] === "false" ? false : words[2]
            console.log("No flag store for the console:", words[1], value)
        }

        function showHistory(step) {
            if (step < 0 && historyIndex > 0) {
                --historyIndex
                input.text = history[historyIndex]
            } else if (step > 0 && historyIndex < history.length) {
                ++historyIndex
                if (historyIndex < history.length)
                    input.text = history[historyIndex]
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: _top.height / 2
            spacing: 0

            Repeater {
                model: [
                    { name: "settingsText", text: _state.settingsText },
                    { name: "procText", text: _state.procText },
                ]

                Rectangle {
                    required property var modelData

                    Layout.preferredWidth: _top.width / 2
                    Layout.fillHeight: true
                    color: baseTheme.color.base90
                    opacity: 0.75

                    ScrollView {
                        anchors.fill: parent

                        TextArea {
                            objectName: modelData.name
                            readOnly: true
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            color: baseTheme.color.base10
                            background: null
                            text: modelData.text
                        }
                    }
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: _top.height / 2
            spacing: 0

            ScrollView {
                id: resultsView
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true

                TextArea {
                    id: results
                    objectName: "results"
                    width: resultsView.width
                    readOnly: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    selectByMouse: true
                    focus: true
                    color: baseTheme.color.base10

                    background: Rectangle {
                        color: baseTheme.color.base90
                        opacity: 0.75
                    }
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 30

                Rectangle {
                    anchors.fill: parent
                    color: baseTheme.color.base90
                    opacity: 0.75
                }

                TextInput {
                    id: input
                    objectName: "input"
                    anchors.fill: parent
                    anchors.leftMargin: 4
                    verticalAlignment: TextInput.AlignVCenter
                    color: baseTheme.color.base10

                    Keys.onReturnPressed: _private.run(text)
                    Keys.onEnterPressed: _private.run(text)
                    Keys.onUpPressed: _private.showHistory(-1)
                    Keys.onDownPressed: _private.showHistory(1)
                }
            }
        }
    }
}
