/*
 * Checks the GIF writer by round trip: synthetic indexed frames are written to a temporary folder,
 * read back through Qt's own GIF reader and compared pixel by pixel. Further tests cover input the
 * writer must refuse and the spinner animation, which is inspected in memory without being
 * written. The round trip needs Qt's GIF image plugin at run time.
 */
#include <gtest/gtest.h>

#include "drawings.h"
#include "gifwriter.h"

#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

// Entry 0 is transparent and the others all differ, as green falls while red rises: entry 10 is
// (10, 245, 5). A wrongly decoded index therefore shows up as a wrong colour.
QList<QRgb> greyTable(int size)
{
    QList<QRgb> table{qRgba(0, 0, 0, 0)};
    for (int i = 1; i < size; ++i)
        table.append(qRgb(i, 255 - i, i / 2));
    return table;
}

// Calls indexAt once per pixel, row by row, so a function with state such as a random generator
// gives repeatable frames.
QImage indexedFrame(QSize size, const QList<QRgb> &table, const std::function<int(int, int)> &indexAt)
{
    QImage frame(size, QImage::Format_Indexed8);
    frame.setColorTable(table);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            frame.scanLine(y)[x] = uchar(indexAt(x, y));
    return frame;
}

// Where the written pixel is transparent only alpha is compared, because its colour carries no
// meaning. A failed ASSERT leaves just this helper; the calling test goes on to the next frame.
void expectSameColours(const QImage &written, const QImage &read, int frameNumber)
{
    ASSERT_EQ(read.size(), written.size());
    const QImage expected = written.convertToFormat(QImage::Format_ARGB32);
    const QImage actual = read.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb want = expected.pixel(x, y);
            const QRgb got = actual.pixel(x, y);
            if (qAlpha(want) == 0) {
                ASSERT_EQ(qAlpha(got), 0) << "frame " << frameNumber << " at " << x << "," << y;
            } else {
                ASSERT_EQ(got, want) << "frame " << frameNumber << " at " << x << "," << y;
            }
        }
    }
}

// Noise fills the code table several times over (restarts), flat areas make long runs (wide
// codes); a one-pixel frame ends right after its first code.
TEST(AnimatedGif, DecodesToTheFramesWritten)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QList<QRgb> table = greyTable(256);
    // The fixed seed repeats the same noise in every run.
    QRandomGenerator random(7);
    struct Case {
        const char *name;
        QSize size;
        std::function<int(int, int)> indexAt;
    };
    // The noise function draws on from the shared generator, so its two frames differ; the other
    // cases repeat one picture. Bands use indices 0, 60, 120 and 180, making every fourth band
    // transparent, while outside its corner the third case stays within 1 to 255.
    const Case cases[] = {
        {"noise", {173, 91}, [&](int, int) { return int(random.bounded(256)); }},
        {"bands", {200, 200}, [](int x, int y) { return ((x / 7 + y / 5) % 4) * 60; }},
        {"transparent_corner", {64, 48}, [](int x, int y) { return x < 20 && y < 20 ? 0 : 1 + (x * y) % 255; }},
        {"single_pixel", {1, 1}, [](int, int) { return 9; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QImage> frames = {indexedFrame(c.size, table, c.indexAt), indexedFrame(c.size, table, c.indexAt)};
        const QString path = folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".gif"));
        ASSERT_TRUE(writeAnimatedGif(path, frames, 4));

        QImageReader reader(path);
        ASSERT_TRUE(reader.supportsAnimation());
        EXPECT_EQ(reader.loopCount(), -1); // for ever
        for (int i = 0; i < frames.size(); ++i) {
            const QImage read = reader.read();
            ASSERT_FALSE(read.isNull()) << reader.errorString().toStdString();
            // The writer was given 4 centiseconds; Qt reports milliseconds.
            EXPECT_EQ(reader.nextImageDelay(), 40);
            expectSameColours(frames[i], read, i);
        }
        // Nothing may follow the two frames.
        EXPECT_FALSE(reader.canRead());
    }
}

// Covers an empty list, a first frame that is not indexed, and a second frame of another size,
// which is noticed only after the first has been encoded.
TEST(AnimatedGif, RefusesFramesItCannotWrite)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("bad.gif"));
    const QList<QRgb> table = greyTable(16);
    const QImage small = indexedFrame({4, 4}, table, [](int, int) { return 1; });
    EXPECT_FALSE(writeAnimatedGif(path, {}, 4));
    EXPECT_FALSE(writeAnimatedGif(path, {small.convertToFormat(QImage::Format_ARGB32)}, 4));
    EXPECT_FALSE(writeAnimatedGif(path, {small, indexedFrame({5, 4}, table, [](int, int) { return 1; })}, 4));
}

TEST(Spinner, TurnsFromFrameToFrame)
{
    const Animation spinner = drawAnimation(QStringLiteral("dual-spinner-20"), {200, 200});
    ASSERT_GE(spinner.frames.size(), 2);
    EXPECT_EQ(spinner.frames[0].size(), QSize(200, 200));
    EXPECT_NE(spinner.frames[0], spinner.frames[1]);
    EXPECT_TRUE(drawAnimation(QStringLiteral("unknown"), {200, 200}).frames.isEmpty());
}

} // namespace
