import QtQuick
import QtTest
import VControls
import pixelorn

Item {
    id: root
    width: 600
    height: 400

    BaseTheme {
        id: baseTheme
        needScaling: false
    }

    VControls {
        id: controlState
    }

    QtObject {
        id: imageProcessor
        property var inputImage: ({})
    }

    Component {
        id: consoleComponent
        DebugConsole {
            anchors.fill: parent
            controlStateRef: controlState
            procResult: ({ scale: 2 })
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "DebugConsole"
        when: windowShown

        readonly property var metadata: ({
            "EXIF:Make": "Canon",
            "EXIF:Model": "Canon EOS RP",
            "make": "lower-case entry",
            "XMP:Description": "x".repeat(150),
        })

        function initTestCase() {
            controlState.loadImages(["/photos/first.jpg"])
            controlState.setModel("Denoise", "Low Light")
        }

        function cleanup() {
            imageProcessor.inputImage = {}
        }

        function open() {
            const console = createTemporaryObject(consoleComponent, root)
            verify(findChild(console, "input").activeFocus, "the command line takes the focus")
            return console
        }

        function run(console, command) {
            const input = findChild(console, "input")
            input.text = command
            keyClick(Qt.Key_Return)
            compare(input.text, "", "the command line is cleared")
        }

        function resultsOf(console) {
            return findChild(console, "results").text
        }

        function test_panes() {
            const console = open()
            const settings = findChild(console, "settingsText").text
            verify(settings.startsWith("Current Index: 0\nCategory: "), settings)
            verify(settings.includes("\nControls: {\n    \""), settings)
            verify(settings.includes("\nImage Path: /photos/first.jpg\n"), settings)
            verify(settings.endsWith("\n"))
            compare(findChild(console, "procText").text, "Last Proc: {\n    \"scale\": 2\n}")
        }

        function test_commands_data() {
            return [
                { tag: "param with too few words", command: "param Denoise", echo: "Usage: param <category> <param> <float value>" },
                { tag: "param with too many words", command: "param Denoise strength 5 6", echo: "Usage: param <category> <param> <float value>" },
                { tag: "param with an unknown category", command: "param Blur strength 5",
                  echo: "Invalid category: 'Blur'. Valid categories are: " },
                { tag: "param sets the value", command: "param Denoise strength 0.25", echo: "" },
                { tag: "exit", command: "exit", echo: "" },
            ]
        }

        function test_commands(data) {
            const console = open()
            run(console, data.command)
            const lines = resultsOf(console).split("\n")
            compare(lines[0], data.command)
            verify(lines[1].startsWith("> " + data.echo), lines[1])
        }

        function test_invalidCategoryListsTheCategories() {
            const console = open()
            run(console, "param Blur strength 5")
            const listed = resultsOf(console).split("Valid categories are: ")[1].split(", ")
            compare(listed.sort(), Object.keys(controlState.currentControls).sort())
            verify(listed.indexOf("Denoise") >= 0)
        }

        function test_paramReachesTheModel() {
            const console = open()
            run(console, "param Denoise strength 0.25")
            compare(controlState.currentControls["Denoise"]["params"]["strength"], 0.25)
        }

        function test_exitClosesAfterTheEcho() {
            const console = open()
            const closed = createTemporaryObject(spyComponent, root, { target: console, signalName: "close" })
            run(console, "exit")
            compare(closed.count, 1)
            compare(resultsOf(console), "exit\n> ")
        }

        function test_clear() {
            const console = open()
            run(console, "param")
            run(console, "clear")
            compare(resultsOf(console), "")
            keyClick(Qt.Key_Up)
            compare(findChild(console, "input").text, "param", "clear is not in the history")
        }

        function test_exifWholeMapCutsLongLines() {
            imageProcessor.inputImage = { metadata: metadata }
            const console = open()
            run(console, "exif")
            const text = resultsOf(console)
            verify(text.includes("\"EXIF:Make\": \"Canon\""))
            const cut = text.split("\n").filter(line => line.includes("XMP:Description"))[0]
            compare(cut.length, 100)
            verify(cut.endsWith("..."))
        }

        // A key in any case: an entry under exactly the lower-case key wins, else matching lines.
        function test_exifByKey_data() {
            return [
                { tag: "exact lower-case entry", word: "MAKE", echo: ["> lower-case entry"] },
                { tag: "lines containing the name", word: "Model", echo: ["> " + "    \"EXIF:Model\": \"Canon EOS RP\","] },
            ]
        }

        function test_exifByKey(data) {
            imageProcessor.inputImage = { metadata: metadata }
            const console = open()
            run(console, "exif " + data.word)
            compare(resultsOf(console).split("\n").slice(1), data.echo)
        }

        function test_exifWithoutImageAddsNothing() {
            const console = open()
            run(console, "exif Make")
            compare(resultsOf(console), "")
            keyClick(Qt.Key_Up)
            compare(findChild(console, "input").text, "", "not in the history")
        }

        function test_setEndsWithoutEcho() {
            const console = open()
            run(console, "set debugOverlay true")
            compare(resultsOf(console), "")
        }

        function test_history() {
            const console = open()
            const input = findChild(console, "input")
            run(console, "param one")
            run(console, "param two")
            keyClick(Qt.Key_Up)
            compare(input.text, "param two")
            keyClick(Qt.Key_Up)
            compare(input.text, "param one")
            keyClick(Qt.Key_Up)
            compare(input.text, "param one", "stops at the oldest")
            keyClick(Qt.Key_Down)
            compare(input.text, "param two")
            keyClick(Qt.Key_Down)
            compare(input.text, "param two", "one past the newest keeps the text")
        }
    }
}
