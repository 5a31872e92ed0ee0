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
            function rawFileFormats() { return ["cr2"] }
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

        // DNG is written for RAW pictures only: another picture is estimated as the TIFF it becomes.
        const dng = createEstimates({ exportFormat: "dng", optionsFor: extension => ({ format: extension }) })
        dng.request({ filepath: "/a.jpg" })
        dng.request({ filepath: "/b.cr2" })
        compare(dng.imageWriter.asked, [["/a.jpg", "tiff", { format: "tiff" }], ["/b.cr2", "dng", { format: "dng" }]])
        verify(dng.matchesCurrentSettings("/a.jpg", "tiff", { format: "tiff" }))
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // A read image is encoded once per format and options; its answer serves the later requests.
    function test_aReadImageIsEstimatedOncePerSettings() {
        const estimates = createEstimates({ exportFormat: "png", optionsFor: extension => ({ compression: 2 }) })
        const again = createTemporaryObject(spyComponent, testCase, { target: estimates, signalName: "answeredAgain" })
        const read = { filepath: "/a.jpg", uid: "u1" }
        estimates.request(read)
        estimates.request(read)  // while the first is on its way
        compare(estimates.imageWriter.asked.length, 1)
        verify(estimates.settle("/a.jpg", { extension: "png", options: { compression: 2 }, fileSize: 1234 }))

        estimates.request(read)
        compare(estimates.imageWriter.asked.length, 1)
        compare(again.count, 1)
        compare(Array.from(again.signalArguments[0]), ["/a.jpg", "png", { compression: 2 }, 1234])
        compare(estimates.paths, [])

        // Another read of the file, other options: asked anew.
        estimates.request({ filepath: "/a.jpg", uid: "u2" })
        estimates.optionsFor = extension => ({ compression: 9 })
        estimates.request({ filepath: "/a.jpg", uid: "u2" })
        compare(estimates.imageWriter.asked.length, 3)
        // Of two answers on their way, only the last one's is kept: the first may be of another read.
        estimates.settle("/a.jpg", { extension: "png", options: { compression: 2 }, fileSize: 99 })
        estimates.settle("/a.jpg", { extension: "png", options: { compression: 9 }, fileSize: 98 })
        estimates.request({ filepath: "/a.jpg", uid: "u2" })
        compare(estimates.imageWriter.asked.length, 3, "the last answer is of the last request")
        compare(Array.from(again.signalArguments[1]), ["/a.jpg", "png", { compression: 9 }, 98])

        // An error is no answer to keep.
        estimates.request({ filepath: "/b.jpg", uid: "u3" })
        verify(estimates.settle("/b.jpg"))
        estimates.request({ filepath: "/b.jpg", uid: "u3" })
        compare(estimates.imageWriter.asked.length, 5)
        compare(again.count, 2)
    }

    function test_heldRequestsAreAskedOnRelease() {
        const estimates = createEstimates({ held: true })
        estimates.request({ filepath: "/a.jpg", uid: "u1" })
        estimates.request({ filepath: "/a.jpg", uid: "u2" })
        estimates.request({ filepath: "/b.cr2", uid: "u3" })
        compare(estimates.imageWriter.asked, [])
        compare(estimates.paths, ["/a.jpg", "/b.cr2"], "held requests are awaited")

        estimates.held = false
        compare(estimates.imageWriter.asked, [["/a.jpg", "jpg", {}], ["/b.cr2", "dng", {}]])
        verify(estimates.settle("/a.jpg", { extension: "jpg", options: {}, fileSize: 10 }))
        estimates.request({ filepath: "/a.jpg", uid: "u2" })
        compare(estimates.imageWriter.asked.length, 2, "the one asked was the last")
    }
}
