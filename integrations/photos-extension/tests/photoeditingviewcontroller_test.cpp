/*
 * Runs a photo editing controller through whole edits and checks the temporary copy, the labels
 * and images shown, and the bytes saved. An edit test settles how the editor behaves with
 * install(), or installs none, and starts an edit on a small file. Tests of an outcome then wait
 * for the label that announces it before they save or cancel. Results arrive while the test
 * processes events, and the copy must be read before the edit ends, because its folder goes with
 * it.
 */
#include <photosextension/photoeditingview.h>
#include <photosextension/photoeditingviewcontroller.h>

#include <casenames.h>
#include <fakeeditor.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

const QString kIdentifier = QStringLiteral(VARNEL_BUNDLE_IDENTIFIER);

// Records what the controller shows, and whether it ever did so off the main thread.
class RecordingView : public PhotoEditingView
{
public:
    void setImage(const QImage &image) override
    {
        checkThread();
        images << image;
    }
    void setLabelText(const QString &text) override
    {
        checkThread();
        labels << text;
    }
    // Before the first label the index is -1, for which QList::value returns an empty string.
    QString label() const { return labels.value(labels.size() - 1); }

    QList<QImage> images;
    QStringList labels;
    bool offMainThread = false;

private:
    // The flag is only or-ed, so a single call from another thread stays recorded.
    void checkThread() { offMainThread |= QThread::currentThread() != qApp->thread(); }
};

// A file that cannot be opened reads as empty, so a match with non-empty bytes also proves that it
// exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(PhotosHashFile, HashesContentsAsLowerCaseHex)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_EQ(PhotoEditingViewController::hashFile(folder.filePath("missing")), "d41d8cd98f00b204e9800998ecf8427e");

    QFile small(folder.filePath("abc"));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.write("abc");
    small.close();
    EXPECT_EQ(PhotoEditingViewController::hashFile(small.fileName()), "900150983cd24fb0d6963f7d28e17f72");

    // Larger than one read.
    QByteArray bytes(300000, '\0');
    // Values wrap at 256: index 36 gives 252, index 37 gives 259 and is stored as 3.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    QFile large(folder.filePath("large"));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    large.write(bytes);
    // Closing flushes the buffered bytes; hashing earlier could see a shorter file.
    large.close();
    EXPECT_EQ(PhotoEditingViewController::hashFile(large.fileName()),
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
}

class PhotosEdit : public FakeEditorTest
{
protected:
    // A photo of the library and the edit's input for it.
    std::shared_ptr<PHContentEditingInput> input(const QString &name, const QByteArray &bytes = "original photo")
    {
        // The destructor closes and flushes the photo on return, so its bytes are on disk before
        // the controller receives the input.
        QFile photo(path(name));
        photo.open(QIODevice::WriteOnly);
        photo.write(bytes);
        return std::make_shared<PHContentEditingInput>(QUrl::fromLocalFile(photo.fileName()),
                                                       QUrl::fromLocalFile(path("rendered.jpg")));
    }

    // Finishes the edit and waits for the completion.
    std::shared_ptr<PHContentEditingOutput> finish()
    {
        // The output is stored before the flag is raised, so a waiter that sees the flag also sees
        // the output, even if the completion runs on another thread.
        std::atomic<bool> called{false};
        std::shared_ptr<PHContentEditingOutput> output;
        controller.finishContentEditing([&](std::shared_ptr<PHContentEditingOutput> o) {
            output = std::move(o);
            called = true;
        });
        // Waiting this way keeps the event loop running, which work queued to the main thread
        // needs.
        EXPECT_TRUE(QTest::qWaitFor([&] { return called.load(); }, 20000));
        return output;
    }

    bool waitForLabel(const QString &text)
    {
        return QTest::qWaitFor([&] { return view.label() == text; }, 20000);
    }

    // Declared before the controller, so it is built first and destroyed last, and the pointer the
    // controller holds stays valid.
    RecordingView view;
    PhotoEditingViewController controller{&view};
};

struct NameCase
{
    // Becomes part of the test's name, so only letters, digits and underscores fit here.
    const char *name;
    const char *photo;
    const char *tempName;
};

// The extension keeps its case, and a photo without one still gets the trailing dot.
const NameCase kNameCases[] = {
    {"upper_case_extension", "IMG_0001.HEIC", "Apple Photos Image.HEIC"},
    {"lower_case_extension", "photo.jpeg", "Apple Photos Image.jpeg"},
    {"no_extension", "photo", "Apple Photos Image."},
};

class PhotosTempFile : public PhotosEdit, public ::testing::WithParamInterface<NameCase> {};

TEST_P(PhotosTempFile, CopiesThePhotoUnderTheNameOfItsExtension)
{
    // No editor is installed here: the copy is expected as soon as the call returns, whatever
    // becomes of the launch.
    controller.startContentEditing(input(QString::fromUtf8(GetParam().photo)), {});
    const QString temp = controller.tempFile().toLocalFile();
    EXPECT_EQ(QFileInfo(temp).fileName(), QString::fromUtf8(GetParam().tempName));
    EXPECT_EQ(readAll(temp), "original photo");
}

INSTANTIATE_TEST_SUITE_P(Cases, PhotosTempFile, ::testing::ValuesIn(kNameCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PhotosEdit, EachEditHasAFolderOfItsOwnRemovedWhenItEnds)
{
    controller.startContentEditing(input("a.jpg"), {});
    const QString first = QFileInfo(controller.tempFile().toLocalFile()).path();
    // Starting again without cancelling must end the first edit and remove its folder.
    controller.startContentEditing(input("b.jpg"), {});
    const QString second = QFileInfo(controller.tempFile().toLocalFile()).path();
    EXPECT_NE(first, second);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(second));
    controller.cancelContentEditing();
    EXPECT_FALSE(QFileInfo::exists(second));
}

TEST_F(PhotosEdit, AnIdenticalRewriteLeavesTheImageUnchanged)
{
    install(kIdentifier, {"--record", record, "--identical"});
    controller.startContentEditing(input("photo.jpg"), QImage(4, 3, QImage::Format_RGB32));
    const QString temp = controller.tempFile().toLocalFile();

    ASSERT_TRUE(waitForLabel("Image is not changed."));
    // The editor gets the copy's path first and then the URL, with the space in the name encoded
    // as %20.
    EXPECT_EQ(recordedArguments(record), QStringList({temp, "varnel:/editor/Apple%20Photos"}));
    EXPECT_FALSE(controller.shouldShowCancelConfirmation());
    ASSERT_EQ(view.images.size(), 1); // the placeholder only
    EXPECT_EQ(view.images.first().size(), QSize(4, 3));
    EXPECT_FALSE(view.offMainThread);
}

TEST_F(PhotosEdit, AChangedImageIsShownAndSavedWithItsAdjustmentData)
{
    install(kIdentifier, {"--delay", "200"});
    controller.startContentEditing(input("photo.HEIC"), {});
    const QString temp = controller.tempFile().toLocalFile();

    ASSERT_TRUE(waitForLabel("Image processed. Press save to commit changes."));
    EXPECT_TRUE(controller.shouldShowCancelConfirmation());
    ASSERT_EQ(view.images.size(), 2);
    EXPECT_EQ(view.images.last().size(), QSize(16, 12));
    // Read now, because a successful finish() removes the folder; the rendered file is compared
    // with these bytes below.
    const QByteArray edited = readAll(temp);
    EXPECT_TRUE(edited.startsWith("\xff\xd8")) << "JPEG data under the photo's own name";

    const auto output = finish();
    ASSERT_TRUE(output);
    EXPECT_EQ(readAll(path("rendered.jpg")), edited);
    ASSERT_TRUE(output->adjustmentData.has_value());
    EXPECT_EQ(output->adjustmentData->formatIdentifier, kIdentifier + ".PhotosExtension");
    EXPECT_EQ(output->adjustmentData->formatVersion, "1.0");
    EXPECT_EQ(output->adjustmentData->data, QByteArray(4, '\0'));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(temp).path()));
    EXPECT_FALSE(view.offMainThread);
}

TEST_F(PhotosEdit, SavingIsRefusedWhileTheApplicationRuns)
{
    install(kIdentifier, {"--outputs", "0", "--until", stopFile});
    controller.startContentEditing(input("photo.jpg"), {});
    const QString temp = controller.tempFile().toLocalFile();

    // A refused save completes with a null output. It must keep the copy and write nothing, so
    // that the same edit can still be saved later.
    EXPECT_FALSE(finish());
    EXPECT_EQ(view.label(), "Varnel Lumvex is still running. Quit it before saving.");
    EXPECT_TRUE(QFileInfo::exists(temp));
    EXPECT_FALSE(QFileInfo::exists(path("rendered.jpg")));

    // Creating the file is what lets the fake application end; the temporary QFile closes at once
    // and leaves it empty.
    QFile(stopFile).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitForLabel("Image is not changed."));
    ASSERT_TRUE(finish());
    EXPECT_EQ(readAll(path("rendered.jpg")), "original photo");
}

TEST_F(PhotosEdit, AFailedLaunchSavesTheUnchangedCopy)
{
    // Nothing was installed before this edit, which is what makes the launch fail.
    controller.startContentEditing(input("photo.jpg"), {});
    ASSERT_TRUE(waitForLabel("Failed to start Varnel Lumvex."));
    EXPECT_FALSE(controller.shouldShowCancelConfirmation());
    ASSERT_TRUE(finish());
    EXPECT_EQ(readAll(path("rendered.jpg")), "original photo");
}

TEST_F(PhotosEdit, CancellingEndsTheObservationAndRemovesTheCopy)
{
    install(kIdentifier, {"--until", stopFile});
    controller.startContentEditing(input("photo.jpg"), {});
    const QString temp = controller.tempFile().toLocalFile();
    // Cancelled once the application has written its result and waits: a folder it is still
    // writing into could not be removed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(temp).startsWith("\xff\xd8"); }, 20000));

    controller.cancelContentEditing();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(temp).path()));
    // The application ends later; nobody listens any more.
    QFile(stopFile).open(QIODevice::WriteOnly);
    // Leaves half a second of event processing in which a late notification would still reach the
    // view and add a label.
    QTest::qWait(500);
    EXPECT_TRUE(view.labels.isEmpty()) << view.labels.join(", ").toStdString();
}

} // namespace
