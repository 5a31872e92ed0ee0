import QtQuick
import QtTest
import pixelorn

Item {
    ExportHarness { id: harness }
    TestCase { name: "ExportDialog" }
}
