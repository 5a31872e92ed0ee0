import QtQuick
import QtTest
import VControls
import pixelorn

// Development builds evaluate any other console line in the console's scope.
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
            procResult: ({})
        }
    }

    TestCase {
        name: "ConsoleScriptDev"
        when: windowShown

        function run(command) {
            const console = createTemporaryObject(consoleComponent, root)
            findChild(console, "input").text = command
            keyClick(Qt.Key_Return)
            return findChild(console, "results").text
        }

        function test_evaluation_data() {
            return [
                { tag: "arithmetic", command: "1 + 2", echo: "> 3" },
                { tag: "text", command: "\"a\" + \"b\"", echo: "> ab" },
                { tag: "ids of the scope", command: "controlStateRef.currentIndex", echo: "> -1" },
                { tag: "ids of the window", command: "baseTheme.radius", echo: "> 4" },
                { tag: "object as JSON", command: "({ a: [1, 2] })", echo: "> {\"a\":[1,2]}" },
                { tag: "no value", command: "void 0", echo: "> undefined" },
            ]
        }

        function test_evaluation(data) {
            compare(run(data.command), data.command + "\n" + data.echo)
        }

        function test_thrownErrorBecomesTheResult() {
            const text = run("noSuchName.field")
            verify(text.startsWith("noSuchName.field\n> "), text)
            verify(text.includes("ReferenceError"), text)
        }
    }
}
