import QtQuick
import QtTest
import pixelorn

// The writer's estimates in flight, against a writer that records what it is asked.
TestCase {
    id: testCase
    name: "FileSizeEstimates"

    Component {
        id: writerComponent
        QtObject {
            property var asked: []
            function estimateFileSize(imageData, extension, options) {
                asked.push([imageData.filepath, extension, options])
            }
        }
    }

    Component {
        id: utilsComponent
        QtObject {
            function getExtension(path) { return path.slice(path.lastIndexOf(".") + 1) }
            function getExportExtension(extension, format) { return extension === "cr2" ? "dng" : extension }
        }
    }

    Component {
        id: estimatesComponent
        FileSizeEstimates {}
    }

    function createEstimates(properties) {
        return createTemporaryObject(estimatesComponent, testCase, Object.assign({
            imageWriter: createTemporaryObject(writerComponent, testCase),
            imageUtils: createTemporaryObject(utilsComponent, testCase)
        }, properties || {}))
    }

    function test_eachPathWaitsOnceAndLeavesOnAnyAnswer() {
        const estimates = createEstimates()
        estimates.request({ filepath: "/a.jpg" })
        estimates.request({ filepath: "/a.jpg" })
        estimates.request({ filepath: "/b.cr2" })
        estimates.request({})
        compare(estimates.paths, ["/a.jpg", "/b.cr2"])
        compare(estimates.imageWriter.asked, [["/a.jpg", "jpg", {}], ["/a.jpg", "jpg", {}], ["/b.cr2", "dng", {}]])

        // One answer settles the path, however many requests it had.
        verify(estimates.settle("/a.jpg"))
        compare(estimates.paths, ["/b.cr2"])
        verify(!estimates.settle("/a.jpg"))
        // A save error for a path that was not estimated is no estimate's answer.
        verify(!estimates.settle("/out/c.jpg"))
        compare(estimates.paths, ["/b.cr2"])
    }

    function test_answersAreCheckedAgainstTheCurrentFormatAndOptions() {
        const estimates = createEstimates({ exportFormat: "png", optionsFor: extension => ({ compression: 2 }) })
        estimates.request({ filepath: "/a.jpg" })
        compare(estimates.imageWriter.asked, [["/a.jpg", "png", { compression: 2 }]])
        verify(estimates.matchesCurrentSettings("/a.jpg", "png", { compression: 2 }))
        // The writer echoes the options with its keys sorted.
        estimates.optionsFor = extension => ({ "png:compressionLevel": 2, "compression": "huffman" })
        verify(estimates.matchesCurrentSettings("/a.jpg", "png", { "compression": "huffman", "png:compressionLevel": 2 }))
        estimates.optionsFor = extension => ({ compression: 2 })
        verify(!estimates.matchesCurrentSettings("/a.jpg", "png", { compression: 9 }))
        verify(!estimates.matchesCurrentSettings("/a.jpg", "jpg", { compression: 2 }))

        // In plug-in mode the image's own format is kept whatever the dialog shows.
        estimates.pluginMode = true
        verify(estimates.matchesCurrentSettings("/a.jpg", "jpg", { compression: 2 }))
    }
}
