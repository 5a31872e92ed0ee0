// The front: bridge choice, relays across the worker thread, the shown image and its crop.
#include <integrations/cliplugindata.h>
#include <integrations/vintegrations.h>
#include <pixbuffer/imagemap.h>

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace {

TEST(VIntegrationsFront, OnlyTheExactPluginNameChoosesTheImageEditorBridge)
{
    // The image-editor name in another case, or later in the list, is an ordinary launch.
    VIntegrations front({"varnel_lumvex_ps_plugin", "Varnel_Lumvex_PS_Plugin"});
    EXPECT_EQ(front.pluginType(), VIntegrations::CLI);
    // The reported type and the object actually created are checked separately, as one could be
    // right without the other.
    EXPECT_NE(dynamic_cast<CLIPluginData *>(front.plugin), nullptr);
    // The bridge belongs to another thread than the test's, which is why the tests below send it
    // requests by signal and wait for the answers.
    EXPECT_EQ(front.plugin->thread() == QThread::currentThread(), false);
    EXPECT_TRUE(front.resizingSupported());
    EXPECT_FALSE(front.isPluginMode());
}

TEST(VIntegrationsFront, RequestsReachTheBridgeOnItsThreadAndAnswersComeBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.png");
    QImage(20, 10, QImage::Format_RGB888).save(path);
    VIntegrations front({"prog", path});
    QSignalSpy added(&front, &VIntegrations::pluginImagesAdded);
    QSignalSpy loaded(&front, &VIntegrations::pluginImageLoaded);
    QSignalSpy changed(&front, &VIntegrations::imagedataChanged);
    front.start();
    // Waiting runs this thread's event loop, without which answers queued from the bridge's thread
    // would not be delivered. It returns false once the time is up.
    ASSERT_TRUE(added.wait(5000));
    EXPECT_EQ(added.at(0).at(0).toStringList(), QStringList{path});

    // Loaded for another id than the shown one: relayed, not kept.
    front.setCurrentImage("other");
    // The request is itself a signal of the front, so emitting it is all a caller does; the bridge
    // picks it up on its own thread.
    emit front.loadImage(path);
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_TRUE(loaded.at(0).at(1).toMap().value("applyCameraProfile").toBool());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(front.imagedata().isEmpty());

    // The same request again, now for the current image: this time the record is kept and can be
    // queried.
    front.setCurrentImage(path);
    emit front.loadImage(path);
    ASSERT_TRUE(changed.wait(20000));
    EXPECT_EQ(front.imagedata().value("filepath").toString(), path);
    EXPECT_EQ(front.imageSize(path), QSize(20, 10));
}

TEST(VIntegrationsFront, LargeJpegShowsAReducedCopyBeforeTheImageUntilAnotherImageIsCurrent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("large.jpg");
    QImage photo(2048, 1536, QImage::Format_RGB888);
    photo.fill(Qt::darkCyan);
    ASSERT_TRUE(photo.save(path, "JPG"));
    VIntegrations front({"prog", path});
    QSignalSpy added(&front, &VIntegrations::pluginImagesAdded);
    // Both handlers append to one list, so it records the order in which the two signals came,
    // which two separate spies could not show.
    QStringList order;
    QObject::connect(&front, &VIntegrations::previewChanged, [&] { order << "preview"; });
    QObject::connect(&front, &VIntegrations::imagedataChanged, [&] { order << "image"; });
    QSignalSpy changed(&front, &VIntegrations::imagedataChanged);
    front.start();
    ASSERT_TRUE(added.wait(5000));

    front.setCurrentImage(path);
    emit front.loadImage(path);
    ASSERT_TRUE(changed.wait(20000));
    // Comparing the whole list also proves that each signal came exactly once.
    EXPECT_EQ(order, QStringList({"preview", "image"}));
    const auto preview = front.preview().value<std::shared_ptr<ImageData>>();
    ASSERT_TRUE(preview);
    // Half of 2048 x 1536 on each side.
    EXPECT_EQ(preview->size(), QSize(1024, 768));

    // Making another image current is enough to drop the reduced copy; no load of that image is
    // needed.
    front.setCurrentImage("other");
    EXPECT_FALSE(front.preview().isValid());
}

TEST(VIntegrationsFront, CropAppliesToTheShownImageAndZeroSizeMeansWholeFrame)
{
    VIntegrations front({"prog"});
    QSignalSpy changed(&front, &VIntegrations::imagedataChanged);
    front.setCropRect(QRectF(0, 0, 0.5, 0.5)); // nothing shown: nothing happens
    EXPECT_EQ(changed.count(), 0);

    // OpenCV takes rows before columns: this is an image 200 wide and 100 high, which QSize gives
    // as (200, 100).
    auto image = std::make_shared<ImageData>(cv::Mat(100, 200, CV_16UC3, cv::Scalar::all(0)));
    front.setCurrentImage("x");
    // The load's answer is handed in directly, so the test needs neither a file nor a started
    // bridge. The id must match the current image for the record to be shown.
    front.handleImageLoaded("x", {{"image", QVariant::fromValue(image)}, {"uid", "x1"}});
    front.setCropRect(QRectF(0.5, 0.5, 0.5, 0.25));
    // The rectangle is in fractions of the frame: 0.5 of 200 columns gives 100 and 0.25 of 100
    // rows gives 25.
    EXPECT_EQ(imageOf(front.imagedata())->size(), QSize(100, 25));
    // The cropped image carries a uid of its own, so anything keyed by uid cannot take it for the
    // whole frame.
    EXPECT_NE(front.imagedata().value("uid").toString(), "x1");
    EXPECT_EQ(image->size(), QSize(200, 100)) << "the record handed out is left alone";
    // One side of zero is enough to mean the whole frame, even though the height is still 0.25.
    front.setCropRect(QRectF(0.5, 0.5, 0, 0.25));
    EXPECT_EQ(imageOf(front.imagedata())->size(), QSize(200, 100));
    front.setCropRect(QRectF(0, 0, 1, 1));
    // The three changes are the load, the crop and the return to the whole frame. The full
    // rectangle set last shows the same frame again and adds none.
    EXPECT_EQ(changed.count(), 3);

    // Another image made current before its load: its crop does not reach the shown one.
    front.setCurrentImage("y");
    front.setCropRect(QRectF(0, 0, 0.5, 0.5));
    EXPECT_EQ(imageOf(front.imagedata())->size(), QSize(200, 100));
    EXPECT_EQ(changed.count(), 3);
}

TEST(VIntegrationsFront, WithoutABridgeEveryQueryIsNeutral)
{
    VIntegrations front({"prog"});
    PluginData *bridge = front.plugin;
    // The pointer is only taken away for the queries and put back at the end, so that the front is
    // destroyed with the bridge it created.
    front.plugin = nullptr;
    // (-1, -1) is Qt's invalid size, which a caller can tell apart from an empty image.
    EXPECT_EQ(front.imageSize("x"), QSize(-1, -1));
    EXPECT_TRUE(front.loadSettings("x").isEmpty());
    EXPECT_TRUE(front.resizingSupported());
    EXPECT_FALSE(front.isSilent());
    EXPECT_FALSE(front.loading());
    front.plugin = bridge;
}

} // namespace
