// Plays Apple Photos: loads the extension library, starts an edit of a photo with its principal
// controller, waits for the user's verdict in the extension's view and saves, once against the fake
// application and once against the real one.
#include <photokit/phcontentediting.h>

#include <fakeeditor.h>

#include <QFile>
#include <QLabel>
#include <QLibrary>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

namespace {

const QString kIdentifier = QStringLiteral(VARNEL_BUNDLE_IDENTIFIER);

class PhotosHost : public FakeEditorTest
{
protected:
    void SetUp() override
    {
        FakeEditorTest::SetUp();
        ASSERT_TRUE(library.load()) << library.errorString().toStdString();
        auto principalObject = reinterpret_cast<PHPrincipalObjectFunction>(library.resolve(PHPrincipalObjectSymbol));
        ASSERT_NE(principalObject, nullptr);
        controller.reset(principalObject());
        ASSERT_NE(controller, nullptr);
    }

    // Starts editing a photo and waits until the extension's view shows `status`; `whileWaiting` is
    // called at each look at the view.
    bool edit(const QByteArray &photoBytes, const QString &status, const std::function<void()> &whileWaiting = {})
    {
        QFile photo(folder.filePath("IMG_0001.JPG"));
        photo.open(QIODevice::WriteOnly);
        photo.write(photoBytes);
        photo.close();
        const auto input = std::make_shared<PHContentEditingInput>(QUrl::fromLocalFile(photo.fileName()),
                                                                   QUrl::fromLocalFile(folder.filePath("rendered")));
        EXPECT_FALSE(controller->canHandleAdjustmentData({}));
        controller->startContentEditing(input, QImage(8, 6, QImage::Format_RGB32));
        auto *object = dynamic_cast<QObject *>(controller.get());
        QWidget *view = object ? object->property("view").value<QWidget *>() : nullptr;
        EXPECT_NE(view, nullptr);
        return view && QTest::qWaitFor(
                   [&] {
                       if (whileWaiting)
                           whileWaiting();
                       const QList<QLabel *> labels = view->findChildren<QLabel *>();
                       return std::any_of(labels.begin(), labels.end(),
                                          [&](const QLabel *label) { return label->text() == status; });
                   },
                   60000);
    }

    QByteArray save()
    {
        std::atomic<bool> called{false};
        std::shared_ptr<PHContentEditingOutput> output;
        controller->finishContentEditing([&](std::shared_ptr<PHContentEditingOutput> o) {
            output = std::move(o);
            called = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return called.load(); }, 20000));
        if (!output)
            return "no output";
        QFile rendered(output->renderedContentUrl().toLocalFile());
        return rendered.open(QIODevice::ReadOnly) ? rendered.readAll() : QByteArray("nothing rendered");
    }

    QLibrary library{QStringLiteral(PHOTOS_EXTENSION)};
    std::unique_ptr<PHContentEditingController> controller;
};

TEST_F(PhotosHost, TakesBackTheImageTheFakeApplicationWrote)
{
    install(kIdentifier, {"--delay", "300"});
    ASSERT_TRUE(edit("original", "Image processed. Press save to commit changes."));
    EXPECT_TRUE(controller->shouldShowCancelConfirmation());
    EXPECT_TRUE(save().startsWith("\xff\xd8"));
}

// The real application takes the copy as the editor of Apple Photos and opens its window; the user
// closes it without saving (SIGTERM ends the window like a quit), leaving the copy as it was.
TEST_F(PhotosHost, TheApplicationTakesTheCopyAsApplePhotosEditor)
{
    install(kIdentifier, {}, QStringLiteral(LUMVEX_PROGRAM));
    const auto closeTheWindow = [] { closeWindowOnceShown(QStringLiteral(LUMVEX_PROGRAM)); };
    ASSERT_TRUE(edit("original", "Image is not changed.", closeTheWindow));
    EXPECT_FALSE(controller->shouldShowCancelConfirmation());
    EXPECT_EQ(save(), "original");

    const QString log = applicationLogText();
    EXPECT_TRUE(log.contains("Received URL: QUrl(\"varnel:/editor/Apple Photos\")")) << log.toStdString();
    EXPECT_TRUE(log.contains("External editor forced to \"Apple Photos\"")) << log.toStdString();
    EXPECT_TRUE(log.contains("Apple Photos Image.JPG")) << log.toStdString();
}

} // namespace
