import QtQuick
import QtQuick.Controls
import QtTest
import pixelorn

Item {
    id: root
    width: 400
    height: 400

    BaseTheme {
        id: baseTheme
        needScaling: false
    }

    Component {
        id: menuComponent
        VMenu {
            Action { text: "Close"; shortcut: "Ctrl+W" }
            Action { text: "Zoom to fit"; checkable: true; checked: true }
            VMenu { title: "Recent" }
        }
    }

    Component {
        id: menuBarComponent
        VMenuBar {
            width: 300
            Menu { title: "&File" }
            Menu { title: "&Edit" }
        }
    }

    Component {
        id: itemComponent
        VMenuItem { text: "Hidden" }
    }

    Component {
        id: flickComponent
        Flickable {
            width: 200
            height: 100
            contentHeight: 100
            ScrollBar.vertical: VScrollBar { policy: ScrollBar.AsNeeded }
        }
    }

    Component {
        id: alwaysComponent
        Flickable {
            width: 200
            height: 100
            contentWidth: 400
            ScrollBar.horizontal: VScrollBar { orientation: Qt.Horizontal }
        }
    }

    TestCase {
        name: "Menus"
        when: windowShown

        function test_menuItems() {
            const menu = createTemporaryObject(menuComponent, root)
            menu.open()
            tryCompare(menu, "opened", true)
            compare(menu.width, 200)
            compare(menu.background.color, baseTheme.color.base70)
            const close = menu.itemAt(0)
            const zoom = menu.itemAt(1)
            const recent = menu.itemAt(2)
            compare(close.height, 30)
            compare(findChild(close, "shortcutText").text, "Ctrl+W")
            compare(findChild(close, "checkMark").text, "")
            // Linux has no Windows icon font: the tick comes from PlatformChrome's stand-in.
            compare(findChild(zoom, "checkMark").text, "\u2713")
            compare(findChild(zoom, "checkMark").font.family, "DejaVu Sans")
            compare(findChild(zoom, "shortcutText").text, "")
            verify(recent.subMenu !== null)
            verify(recent.arrow.visible)
            verify(!close.arrow.visible)
            compare(findChild(recent, "shortcutText").anchors.rightMargin, 30)
            menu.close()
        }

        function test_hiddenItemTakesNoHeight() {
            const item = createTemporaryObject(itemComponent, root)
            compare(item.implicitHeight, 30)
            item.visible = false
            compare(item.implicitHeight, 0)
        }

        function test_highlightedItem() {
            const item = createTemporaryObject(itemComponent, root)
            compare(item.background.color, Qt.color("transparent"))
            item.highlighted = true
            compare(item.background.color, baseTheme.color.base50)
            verify(!item.background.topLeftRounded)
            compare(item.background.radius, 0)
        }

        function test_menuBarTitles() {
            const bar = createTemporaryObject(menuBarComponent, root)
            const file = bar.itemAt(0)
            const edit = bar.itemAt(1)
            compare(findChild(file, "title").text, "File")
            compare(findChild(edit, "title").text, "Edit")
            compare(findChild(file, "title").opacity, 1)
            edit.enabled = false
            compare(findChild(edit, "title").opacity, 0.3)
            compare(edit.background.opacity, 0.3)
            compare(bar.background.color, baseTheme.color.base90)
        }

        function test_scrollBarPlacement() {
            const flick = createTemporaryObject(flickComponent, root)
            const bar = flick.ScrollBar.vertical
            compare(bar.width, 12)
            compare(bar.height, 100)
            compare(bar.x, 188)
            compare(bar.y, 0)
            const wide = createTemporaryObject(alwaysComponent, root)
            const horizontal = wide.ScrollBar.horizontal
            compare(horizontal.height, 12)
            compare(horizontal.width, 200)
            compare(horizontal.y, 88)
            compare(horizontal.contentItem.opacity, 0.75)
            compare(horizontal.contentItem.implicitHeight, 6)
        }

        // As needed over content that fits: the handle fades out; content that overflows shows it.
        function test_scrollBarFades() {
            const flick = createTemporaryObject(flickComponent, root)
            const handle = flick.ScrollBar.vertical.contentItem
            tryCompare(handle, "opacity", 0)
            flick.contentHeight = 300
            tryCompare(handle, "opacity", 0.75)
            flick.contentHeight = 100
            verify(handle.opacity > 0, "fades rather than jumps")
            tryCompare(handle, "opacity", 0)
        }
    }
}
