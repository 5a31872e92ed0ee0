import QtQuick
import QtTest
import pixelorn

Item {
    id: root
    width: 400
    height: 300

    BaseTheme {
        id: baseTheme
        needScaling: false
    }

    Component {
        id: labelComponent
        VLabel { text: "Denoise" }
    }

    Component {
        id: tooltipComponent
        VTooltip { text: "Width of the output" }
    }

    TestCase {
        name: "Labels"
        when: windowShown

        function test_styles_data() {
            const c = baseTheme.color
            return [
                { tag: "base", type: VLabel.Type.Base, color: c.base10, disabled: c.base30, size: 12,
                  weight: 400, spacing: 0, capitals: Font.MixedCase, wrap: Text.NoWrap, align: Text.AlignLeft },
                { tag: "control", type: VLabel.Type.Control, color: c.base20, disabled: c.base20, size: 9,
                  weight: 700, spacing: 0.54, capitals: Font.AllUppercase, wrap: Text.NoWrap, align: Text.AlignLeft },
                { tag: "enhancement header", type: VLabel.Type.EnhancementHeader, color: c.base10, disabled: c.base20,
                  size: 13, weight: 400, spacing: 0, capitals: Font.MixedCase, wrap: Text.NoWrap, align: Text.AlignLeft },
                { tag: "right panel header", type: VLabel.Type.RightPanelHeader, color: c.base20, disabled: c.base20,
                  size: 11, weight: 700, spacing: 0.66, capitals: Font.AllUppercase, wrap: Text.NoWrap, align: Text.AlignLeft },
                { tag: "login text", type: VLabel.Type.LoginText, color: c.base20, disabled: c.base20, size: 12,
                  weight: 400, spacing: 0, capitals: Font.MixedCase, wrap: Text.Wrap, align: Text.AlignHCenter },
            ]
        }

        function test_styles(data) {
            const label = createTemporaryObject(labelComponent, root, { type: data.type })
            compare(label.color, data.color)
            compare(label.font.pointSize, data.size)
            compare(label.font.weight, data.weight)
            fuzzyCompare(label.font.letterSpacing, data.spacing, 0.02) // kept in 1/64 pixel
            compare(label.font.capitalization, data.capitals)
            compare(label.wrapMode, data.wrap)
            compare(label.horizontalAlignment, data.align)
            compare(label.linkColor, baseTheme.color.primary20)
            label.enabled = false
            compare(label.color, data.disabled)
        }

        function test_pointSizeFollowsTheScaling() {
            baseTheme.needScaling = true
            const label = createTemporaryObject(labelComponent, root, { type: VLabel.Type.EnhancementHeader })
            fuzzyCompare(label.font.pointSize, 9.1, 0.001)
            baseTheme.needScaling = false
            compare(label.font.pointSize, 13)
        }

        // Capitals come from the font, so the text keeps its case and the shown width that of capitals.
        function test_controlShowsCapitals() {
            const lower = createTemporaryObject(labelComponent, root, { type: VLabel.Type.Control, text: "width" })
            const upper = createTemporaryObject(labelComponent, root, { type: VLabel.Type.Control, text: "WIDTH" })
            const mixed = createTemporaryObject(labelComponent, root, { type: VLabel.Type.Base, text: "width" })
            compare(lower.text, "width")
            compare(lower.implicitWidth, upper.implicitWidth)
            mixed.font.pointSize = lower.font.pointSize
            mixed.font.weight = lower.font.weight
            mixed.font.letterSpacing = lower.font.letterSpacing
            verify(mixed.implicitWidth < lower.implicitWidth)
        }

        function test_callerOverridesWin() {
            const label = createTemporaryObject(labelComponent, root, { type: VLabel.Type.Control, color: "red" })
            compare(label.color, Qt.color("red"))
            label.enabled = false
            compare(label.color, Qt.color("red"))
        }

        function test_tooltipSizing() {
            const single = createTemporaryObject(tooltipComponent, root, { mode: VTooltip.Mode.SingleLine })
            const label = single.children[0]
            compare(single.margin, 8)
            compare(single.width, label.implicitWidth + 16)
            compare(single.height, label.height + 16)
            compare(single.visible, false)
            compare(single.color, baseTheme.color.base90)

            const multi = createTemporaryObject(tooltipComponent, root)
            compare(multi.margin, 16)
            compare(multi.width, 270)
            const oneLine = multi.height
            multi.text = "A long explanation that cannot possibly fit on one line of a tooltip two hundred and seventy pixels wide."
            verify(multi.height > oneLine, "grows with the wrapped text")
            compare(multi.height, multi.children[0].height + 32)
        }
    }
}
