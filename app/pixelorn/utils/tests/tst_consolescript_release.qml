import QtQuick
import QtTest
import pixelorn

// Release builds carry no script evaluation: any other line answers that it is not available.
Item {
    id: root
    property int secret: 42

    TestCase {
        name: "ConsoleScriptRelease"

        function test_noEvaluation() {
            compare(ConsoleScript.evaluate(root, "secret + 1"), "Script evaluation is available only in development builds")
            compare(ConsoleScript.evaluate(root, "root.secret = 0"), "Script evaluation is available only in development builds")
            compare(root.secret, 42)
        }
    }
}
