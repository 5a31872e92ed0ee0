/*
 * Checks that the list model of open images stays in step with the VControls object that provides
 * it. The fixture attaches a consistency tester and a signal recorder to the model before any
 * image is opened. The tests then act on the controls alone and compare what the model reports,
 * through its rows and its signals, with what the controls return.
 */
#include "vcontrols.h"

#include "qtprinters.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QImage>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>

namespace {

// Every structural and data signal of a model, as "inserted 0-2", "removed 1-1", "reset",
// "changed 2-2" and so on.
class ModelRecorder : public QObject
{
public:
    // The recorder is the context object of the connections, so Qt drops them when it is
    // destroyed. The model is not owned.
    explicit ModelRecorder(QAbstractItemModel *model)
    {
        // Builds a slot for a signal that carries a parent index and a row range. The name is
        // captured as a pointer, so it has to be a string literal or otherwise outlive the
        // connection.
        const auto range = [this](const char *name) {
            return [this, name](const QModelIndex &, int first, int last) {
                m_events << QStringLiteral("%1 %2-%3").arg(QLatin1String(name)).arg(first).arg(last);
            };
        };
        connect(model, &QAbstractItemModel::rowsInserted, this, range("inserted"));
        connect(model, &QAbstractItemModel::rowsRemoved, this, range("removed"));
        connect(model, &QAbstractItemModel::rowsMoved, this, [this] { m_events << "moved"; });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { m_events << "reset"; });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { m_events << "layout"; });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &first, const QModelIndex &last) {
                    m_events << QStringLiteral("changed %1-%2").arg(first.row()).arg(last.row());
                });
    }

    // Swapping with an empty list clears the record, so each call returns what happened since the
    // one before.
    QStringList take()
    {
        QStringList events;
        events.swap(m_events);
        return events;
    }

private:
    QStringList m_events;
};

// Parameter defaults sit at the nesting the controls are given them in: kind, model name, "gui",
// "parameters", parameter name, "default".
QVariantMap modelInfo()
{
    const auto model = [](const QVariantMap &parameters) {
        return QVariantMap{{"gui", QVariantMap{{"parameters", parameters}}}};
    };
    const QVariantMap strength{{"strength", QVariantMap{{"default", 0.5}}}};
    return {
        {"Denoise", QVariantMap{{"Low Light", model(strength)}}},
        {"Sharpen", QVariantMap{{"Standard", model(strength)}}},
        {"Enhance", QVariantMap{{"Standard", model({{"scale", QVariantMap{{"default", 1.0}}}})}}},
    };
}

class OpenImagesRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Upscaling starts at "none", so the later switch to "scale" has a change to make on the
        // photo's row.
        controls.setModelParamInfo(modelInfo());
        controls.setAutoUpscalingType("none");
    }

    // Reads through the model's public interface and not from the controls, so comparing it with
    // loadedImages() sets two independent answers side by side.
    QStringList paths() const
    {
        QStringList list;
        for (int row = 0; row < model->rowCount(); ++row)
            list << model->index(row).data(OpenImagesModel::FilepathRole).toString();
        return list;
    }

    QVariantMap rowControls(int row) const
    {
        return model->index(row).data(OpenImagesModel::ControlsRole).toMap();
    }

    // Members are built in this order and destroyed in reverse. The model pointer comes from the
    // controls, and tester and recorder attach to it, so the controls have to come first and go
    // last.
    VControls controls;
    OpenImagesModel *model = controls.openImagesModel();
    // Checks the model's consistency after every signal; a broken rule aborts the test.
    QAbstractItemModelTester tester{model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    ModelRecorder recorder{model};
};

TEST_F(OpenImagesRows, RolesAreThePathAndTheControlsOfEachOpenImage)
{
    EXPECT_EQ(model->roleNames().value(OpenImagesModel::FilepathRole), "filepath");
    EXPECT_EQ(model->roleNames().value(OpenImagesModel::ControlsRole), "controls");
    controls.loadImages({"a.jpg", "b.jpg"});
    // The first image is current after opening, so this edit belongs to row 0 and row 1 must not
    // show it.
    controls.setParam("Sharpen", "enabled", true);
    EXPECT_EQ(paths(), controls.loadedImages());
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(rowControls(row), controls.getControls(row));
    EXPECT_TRUE(rowControls(0).value("Sharpen").toMap().value("enabled").toBool());
    EXPECT_FALSE(rowControls(1).value("Sharpen").toMap().value("enabled").toBool());
}

// Each change reaches the model as the rows it touched, never as a reset of the whole list.
TEST_F(OpenImagesRows, EachChangeTouchesOnlyItsRows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A real picture, because the upscaling step works from the picture's size. The other names
    // are mere paths in this test.
    const QString photo = dir.filePath("small.png");
    ASSERT_TRUE(QImage(40, 30, QImage::Format_RGB32).save(photo));

    struct Step
    {
        const char *what;
        std::function<void()> act;
        QStringList expected;
    };
    // The steps share one set of controls, so their order matters. After the second step the rows
    // are a, b, photo, d, and "switch" makes row 1 current, which is why the next edits report
    // 1-1. Closing row 0 moves b to row 0, so closing the current image reports 0-0 as well.
    const Step steps[] = {
        {"open three", [&] { controls.loadImages({"a.jpg", "b.jpg", photo}); }, {"inserted 0-2"}},
        {"open one more and one already open", [&] { controls.loadImages({"b.jpg", "d.jpg"}); },
         {"inserted 3-3"}},
        {"open only images already open", [&] { controls.loadImages({"a.jpg", "d.jpg"}); }, {}},
        {"switch", [&] { controls.setCurrentIndex(1); }, {}},
        {"a parameter of the current image", [&] { controls.setParam("Denoise", "strength", 0.9); },
         {"changed 1-1"}},
        {"its model", [&] { controls.setModel("Sharpen", "Other"); }, {"changed 1-1"}},
        {"its subject", [&] { controls.setSubjectSettings({{"strokes", QVariantList{1}}}); },
         {"changed 1-1"}},
        {"the controls of another image",
         [&] { controls.setControls(3, {{"Denoise", QVariantMap{{"enabled", true}}}}); }, {"changed 3-3"}},
        {"the status of another image",
         [&] { controls.setImageAutoPilotStatus(0, VImageSettings::Manual); }, {"changed 0-0"}},
        {"the upscaling of another image",
         [&] {
             // Changing the preference must record nothing by itself. The one event comes from
             // updating the photo in row 2, while row 1 is current.
             controls.setAutoUpscalingType("scale");
             controls.setAutoUpscalingFactor(2);
             controls.updateAutoUpscaling(photo);
         },
         {"changed 2-2"}},
        {"settings applied to every image",
         [&] {
             // The step has to end in a single change over rows 0 to 3, not in one event for each
             // image.
             for (const QString &path : controls.loadedImages())
                 controls.applyCurrentControlsToImage(path, false);
             controls.propagateControlChanges();
         },
         {"changed 0-3"}},
        {"closing an image before the current one", [&] { controls.closeImage(0); }, {"removed 0-0"}},
        {"closing the current image", [&] { controls.closeImage(controls.currentIndex()); },
         {"removed 0-0"}},
        {"closing everything", [&] { controls.reset(); }, {"reset"}},
    };
    for (const Step &step : steps) {
        step.act();
        EXPECT_EQ(recorder.take(), step.expected) << step.what;
        EXPECT_EQ(paths(), controls.loadedImages()) << step.what;
    }
}

TEST_F(OpenImagesRows, RowsFollowClosingAndTheirControlsStayTheirs)
{
    controls.loadImages({"a.jpg", "b.jpg", "c.jpg"});
    controls.setCurrentIndex(2);
    controls.setParam("Sharpen", "enabled", true);
    // Closing row 1 moves c.jpg from row 2 to row 1, and its enabled Sharpen has to move with it.
    // Two rows remain, so index 2 is no longer valid.
    controls.closeImage(1);
    EXPECT_EQ(paths(), QStringList({"a.jpg", "c.jpg"}));
    EXPECT_TRUE(rowControls(1).value("Sharpen").toMap().value("enabled").toBool());
    EXPECT_FALSE(rowControls(0).value("Sharpen").toMap().value("enabled").toBool());
    EXPECT_FALSE(model->index(2).isValid());
}

} // namespace
