import QtQuick
import QtTest
import pixelorn

Item {
    id: root
    width: 200
    height: 100

    Component {
        id: tracedComponent
        Item {
            x: 10
            width: 50
            height: 40
            Tracer {}
        }
    }

    TestCase {
        name: "Tracer"

        function cleanup() {
            appContext.isDev = false
        }

        function test_developmentBuildsOnly() {
            const tracer = createTemporaryObject(tracedComponent, root).children[0]
            compare(tracer.objectName, "tracer")
            compare(tracer.width, 50)
            compare(tracer.height, 40)
            compare(tracer.color, Qt.color("red"))
            compare(tracer.opacity, 0.25)
            verify(!tracer.visible)
            appContext.isDev = true
            verify(tracer.visible)
        }
    }
}
