import QtQuick
import QtTest
import pixelorn

Item {
    id: root
    width: 800
    height: 600

    BaseTheme { id: baseTheme; needScaling: false }

    Item {
        width: 800
        height: 600
        WelcomeScreen { id: welcome }
    }

    SignalSpy { id: browseSpy; target: welcome; signalName: "browseImages" }

    TestCase {
        name: "WelcomeScreen"
        when: windowShown

        function test_browse() {
            browseSpy.clear()
            mouseClick(welcome, 30, 30)
            compare(browseSpy.count, 1, "a click around the column asks to browse")
            mouseClick(findChild(welcome, "browseButton"))
            compare(browseSpy.count, 2)
        }

        function test_guideOpensTheArticle() {
            testSupport.clearOpenedUrls()
            mouseClick(findChild(welcome, "guideLink"))
            compare(testSupport.openedUrls.length, 1)
            verify(testSupport.openedUrls[0].endsWith("/article/124-varnel-lumvex-quick-start"))
        }

        function test_idleColour() {
            compare(findChild(welcome, "dropFrame").color, baseTheme.color.base80)
        }
    }
}
