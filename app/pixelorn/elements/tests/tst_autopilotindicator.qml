import QtQuick
import QtQuick.Layouts
import QtTest
import pixelorn

Item {
    id: root
    width: 100
    height: 100

    BaseTheme {
        id: baseTheme
        needScaling: false
    }

    Component {
        id: indicatorComponent
        VAutoPilotIndicator {}
    }

    TestCase {
        name: "AutoPilotIndicator"
        when: windowShown

        function test_size_data() {
            return [
                { tag: "regular", size: VAutoPilotIndicator.Size.Regular, outer: 6 },
                { tag: "small", size: VAutoPilotIndicator.Size.Small, outer: 4 },
                { tag: "unknown", size: 7, outer: 6 },
            ]
        }

        function test_size(data) {
            const mark = createTemporaryObject(indicatorComponent, root, { size: data.size })
            compare(mark.width, data.outer)
            compare(mark.height, data.outer)
            compare(mark.radius, data.outer / 2)
            compare(mark.Layout.preferredWidth, data.outer)
            const inner = findChild(mark, "innerDisc")
            compare(inner.width, data.outer - 2)
            compare(inner.color, baseTheme.color.base60)
        }

        // The outer opacity jumps; the inner disc fades in.
        function test_modified() {
            const mark = createTemporaryObject(indicatorComponent, root)
            const inner = findChild(mark, "innerDisc")
            compare(mark.color, baseTheme.color.auto50)
            compare(mark.opacity, 1)
            compare(inner.opacity, 0)
            mark.modified = true
            compare(mark.opacity, 0.7)
            verify(inner.opacity < 1, "the inner disc fades")
            tryCompare(inner, "opacity", 1)
        }
    }
}
