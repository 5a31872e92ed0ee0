import QtQuick
import QtQuick.Layouts
import QtTest
import pixelorn

Item {
    id: root
    width: 400
    height: 500

    BaseTheme {
        id: baseTheme
        needScaling: false
    }

    readonly property var sizes: [
        { text: "1x", value: 1 }, { text: "2x", value: 2 }, { text: "4x", value: 4 },
        { text: "6x", value: 6 }, { text: "Width", value: "width" }, { text: "Height", value: "height" },
    ]

    Component {
        id: comboComponent
        VComboBox {
            width: 150
            height: 30
            model: root.sizes
        }
    }

    Component {
        id: multiComponent
        VMultiComboBox {
            width: 150
            height: 30
            model: [{ text: "Low", value: "low" }, { text: "Medium", value: "medium" }, { text: "High", value: "high" }]
        }
    }

    Component {
        id: listComponent
        VListSelect {
            width: 300
            model: root.sizes
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "Lists"
        when: windowShown

        function cellsOf(list) {
            const grid = findChild(list, "grid")
            grid.forceLayout()
            const cells = []
            const children = grid.contentItem.children
            for (let i = 0; i < children.length; ++i) {
                const child = children[i]
                if (child.modelData !== undefined)
                    cells[child.index] = child
            }
            return cells
        }

        // The caret turns; the list still opens below the box when there is room.
        function test_comboPopupBelowWhateverTheCaret() {
            const combo = createTemporaryObject(comboComponent, root, { popupDirection: VComboBox.Direction.Up })
            combo.popup.open()
            tryCompare(combo.popup, "opened", true)
            verify(combo.popup.y >= combo.height - 1)
            compare(combo.popup.width, combo.width)
            compare(combo.popup.contentItem.contentHeight, root.sizes.length * combo.height)
            compare(combo.background.color, baseTheme.color.base50)
            combo.popup.close()
            tryCompare(combo.popup, "visible", false)
            compare(combo.background.color, baseTheme.color.base80)
        }

        function test_comboRichTextIsNotElided() {
            const combo = createTemporaryObject(comboComponent, root, {
                enableRichText: true, displayText: "<b>A very long rich text that cannot fit the box at all</b>" })
            const label = findChild(combo, "currentLabel")
            compare(label.textFormat, Text.RichText)
            compare(label.elide, Text.ElideNone)
            const plain = createTemporaryObject(comboComponent, root)
            compare(findChild(plain, "currentLabel").textFormat, Text.PlainText)
            compare(findChild(plain, "currentLabel").elide, Text.ElideMiddle)
            compare(findChild(plain, "currentLabel").text, "1x")
        }

        function test_comboPicksByRoles() {
            const combo = createTemporaryObject(comboComponent, root)
            combo.currentIndex = combo.indexOfValue("width")
            compare(combo.currentText, "Width")
            compare(combo.currentValue, "width")
        }

        function test_multiShownText() {
            const multi = createTemporaryObject(multiComponent, root)
            compare(multi.displayText, "None selected")
            multi.currentItems = ["high", "low"]
            compare(multi.displayText, "High, Low")
        }

        // Ticking keeps the list open and the values in model order, one notification per click.
        function test_multiTicksInModelOrder() {
            const multi = createTemporaryObject(multiComponent, root)
            const changed = createTemporaryObject(spyComponent, root, { target: multi, signalName: "currentItemsChanged" })
            multi.popup.open()
            tryCompare(multi.popup, "opened", true)
            const list = multi.popup.contentItem
            list.forceLayout()
            const rowY = index => multi.popup.y + index * multi.height + multi.height / 2
            mouseClick(multi, 40, rowY(2))
            mouseClick(multi, 40, rowY(0))
            compare(multi.currentItems, ["low", "high"])
            compare(changed.count, 2)
            verify(multi.popup.visible, "the list stays open")
            compare(multi.displayText, "Low, High")
            mouseClick(multi, 40, rowY(2))
            compare(multi.currentItems, ["low"])
            multi.popup.close()
        }

        function test_listHeight_data() {
            return [
                { tag: "six entries cut at four", count: 6, twoColumn: false, height: 4.3 * 42 + 4 },
                { tag: "four entries", count: 4, twoColumn: false, height: 4 * 42 + 4 },
                { tag: "two columns of four", count: 4, twoColumn: true, height: 2 * 36 + 4 },
                { tag: "two columns of six", count: 6, twoColumn: true, height: 4.3 * 36 + 4 },
                { tag: "empty", count: 0, twoColumn: false, height: 4 },
            ]
        }

        function test_listHeight(data) {
            const list = createTemporaryObject(listComponent, root,
                                               { model: root.sizes.slice(0, data.count), twoColumn: data.twoColumn })
            const frame = findChild(list, "frame")
            fuzzyCompare(frame.height, data.height, 0.001)
            verify(!findChild(list, "grid").interactive)
            compare(frame.color, data.twoColumn ? Qt.color("transparent") : baseTheme.color.base80)
        }

        function test_listSelection() {
            const list = createTemporaryObject(listComponent, root)
            compare(list.currentIndex, -1)
            compare(list.currentValue, "")
            compare(list.currentText, "")
            mouseClick(list, 100, 42 + 21)
            compare(list.currentIndex, 1)
            compare(list.currentValue, 2)
            compare(list.value, 2)
            compare(list.currentText, "2x")
        }

        function test_listSetters_data() {
            return [
                { tag: "value", call: "setValue", arg: 4, index: 2 },
                { tag: "text value", call: "setValue", arg: "width", index: 4 },
                { tag: "value not in the model", call: "setValue", arg: 3, index: -1 },
                { tag: "value of another type", call: "setValue", arg: "2", index: -1 },
                { tag: "text", call: "setText", arg: "Height", index: 5 },
                { tag: "text of another case", call: "setText", arg: "height", index: -1 },
            ]
        }

        function test_listSetters(data) {
            const list = createTemporaryObject(listComponent, root, { currentIndex: 0 })
            list[data.call](data.arg)
            compare(list.currentIndex, data.index)
            if (data.index < 0) {
                compare(list.currentValue, "")
                compare(list.currentText, "")
            }
        }

        function test_listWithoutModel() {
            const list = createTemporaryObject(listComponent, root, { model: undefined, currentIndex: 2 })
            list.setValue(1)
            list.setText("1x")
            compare(list.currentIndex, 2)
            verify(!list.hasValue(1))
        }

        function test_hasValueIsStrict() {
            const list = createTemporaryObject(listComponent, root)
            verify(list.hasValue(2))
            verify(!list.hasValue("2"))
        }

        function test_listMarks() {
            const list = createTemporaryObject(listComponent, root, { autoValue: 2, currentIndex: 1 })
            const cells = cellsOf(list)
            const mark = findChild(cells[1], "autoPilotIndicator")
            verify(mark.visible)
            verify(!mark.modified)
            verify(!findChild(cells[0], "autoPilotIndicator").visible)
            list.currentIndex = 0
            verify(mark.modified)
            compare(findChild(cells[0], "tick").opacity, 1)
            compare(findChild(cells[1], "tick").opacity, 0)
        }

        function test_listSeparators() {
            const list = createTemporaryObject(listComponent, root, { model: root.sizes.slice(0, 3) })
            const cells = cellsOf(list)
            verify(findChild(cells[0], "separator").visible)
            verify(findChild(cells[1], "separator").visible)
            verify(!findChild(cells[2], "separator").visible)
            list.twoColumn = true
            verify(!findChild(cellsOf(list)[0], "separator").visible)
        }

        function test_listProcessingAndHiddenTick() {
            const list = createTemporaryObject(listComponent, root, { currentIndex: 0, processing: true })
            const cells = cellsOf(list)
            verify(findChild(cells[0], "busyIndicator").visible)
            verify(!findChild(cells[0], "tick").visible)
            verify(!findChild(cells[1], "busyIndicator").visible)
            list.processing = false
            list.hideCheck = true
            const tick = findChild(cells[0], "tick")
            verify(tick.visible, "keeps its place")
            compare(tick.opacity, 0)
        }

        function test_listTextColours() {
            const c = baseTheme.color
            const list = createTemporaryObject(listComponent, root, { currentIndex: 0 })
            const cells = cellsOf(list)
            const selected = findChild(cells[0], "entryText")
            const other = findChild(cells[2], "entryText")
            compare(selected.color, c.base10)
            compare(selected.font.weight, 600)
            compare(other.color, c.base30)
            mouseMove(cells[2], 50, 20)
            tryCompare(other, "color", c.base20)
            list.enabled = false
            compare(other.color, c.base50)
            compare(selected.color, c.base10)
        }
    }
}
