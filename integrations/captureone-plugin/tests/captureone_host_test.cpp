// Plays Capture One: loads the plug-in library, asks its principal object for the editing action,
// makes the task for a selection and runs it, once against the fake application and once against
// the real one.
#include <captureone/coeditingplugin.h>

#include <fakeeditor.h>

#include <QFile>
#include <QLibrary>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kIdentifier = QStringLiteral(VARNEL_BUNDLE_IDENTIFIER);

class CaptureOneHost : public FakeEditorTest
{
protected:
    void SetUp() override
    {
        FakeEditorTest::SetUp();
        ASSERT_TRUE(library.load()) << library.errorString().toStdString();
        auto principalObject = reinterpret_cast<COPrincipalObjectFunction>(library.resolve(COPrincipalObjectSymbol));
        ASSERT_NE(principalObject, nullptr);
        base.reset(principalObject());
        plugin = dynamic_cast<COEditingPlugin *>(base.get());
        ASSERT_NE(plugin, nullptr);
    }

    QString file(const QString &name, const QByteArray &bytes = "input")
    {
        QFile out(folder.filePath(name));
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return out.fileName();
    }

    // Runs the plug-in's action on `files`; the last progress report lands in `lastDone`. Each
    // progress report (one per polling pass) first calls `onProgress`.
    QStringList runAction(const QStringList &files, const std::function<void()> &onProgress = {})
    {
        const QList<COPluginAction> actions = plugin->editingActionsWithFileInfo({}, nullptr);
        EXPECT_EQ(actions.size(), 1);
        const auto tasks = plugin->tasksForAction(actions.value(0), files, nullptr);
        EXPECT_EQ(tasks.size(), 1);
        const auto result = plugin->startEditingTask(
            *tasks.first(), nullptr, [&](const COPluginTask &, int done, int, const QString &) {
                if (onProgress)
                    onProgress();
                lastDone = done;
            });
        return result ? result->files : QStringList{QStringLiteral("no result")};
    }

    QLibrary library{QStringLiteral(CAPTUREONE_PLUGIN)};
    std::unique_ptr<COPluginBase> base;
    COEditingPlugin *plugin = nullptr;
    int lastDone = -1;
};

TEST_F(CaptureOneHost, CollectsTheResultsOfTheFakeApplication)
{
    install(kIdentifier, {"--delay", "400"});
    const QStringList files{file("a.tif"), file("b.NEF"), file("A.JPG")};
    EXPECT_EQ(runAction(files), QStringList({files[0], folder.filePath("b.dng"), files[2]}));
    EXPECT_EQ(lastDone, 3);
}

// The real application takes the files as external editor of Capture One and opens its window; the
// user closes it without saving (SIGTERM ends the window like a quit), so the wait ends with its
// termination and the raster input comes back unchanged.
TEST_F(CaptureOneHost, TheApplicationTakesTheFilesAsCaptureOnesEditor)
{
    install(kIdentifier, {}, QStringLiteral(LUMVEX_PROGRAM));
    const QString raster = file("a b.tif", "input");
    const auto closeTheWindow = [] { closeWindowOnceShown(QStringLiteral(LUMVEX_PROGRAM)); };
    EXPECT_EQ(runAction({raster, file("b.NEF")}, closeTheWindow), QStringList{raster});
    EXPECT_EQ(lastDone, 0);

    const QString log = applicationLogText();
    EXPECT_TRUE(log.contains("Set external editor from CLI argument: \"Capture One\"")) << log.toStdString();
    EXPECT_TRUE(log.contains("External editor forced to \"Capture One\"")) << log.toStdString();
    EXPECT_TRUE(log.contains(raster)) << log.toStdString();
}

} // namespace
