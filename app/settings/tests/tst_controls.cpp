/*
 * Checks the model behind the controls: the list of open images, the current one, each image's
 * settings, and the carrying of settings from one image to another. The fixture loads a small set
 * of model information and attaches a recorder, and each test then compares the exact sequence of
 * signals along with the resulting state. Tests therefore drain the recorder with takeNames()
 * after their preparation, or earlier signals would end up in the next comparison. Paths identify
 * images in some calls and list indexes in others, and an index shifts when an earlier image is
 * closed.
 */
#include "vcontrols.h"

#include "messagecapture.h"
#include "signalrecorder.h"
#include "qtprinters.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <string>

namespace {

// Sent when the current image is exchanged or its controls are set as a whole. The order is part
// of the expectation, since the recorded names are compared as a list.
const QStringList kFanOut = {"currentControlsChanged", "subjectSettingsChanged",
                             "currentImageDataChanged", "currentImageChanged",
                             "currentCategoryChanged", "currentModelChanged",
                             "currentGuiChanged", "hasS3UploadableImagesChanged",
                             "isRawChanged", "areFiltersEnabledChanged"};
// Built from the list above, so it has to stay below it.
const QStringList kIndexChange = QStringList{"currentIndexChanged"} + kFanOut;
// Sent where a change of the current settings can also alter whether a filter is on. A change of a
// parameter value alone sends only the first two.
const QStringList kControlsThree = {"currentControlsChanged", "hasS3UploadableImagesChanged",
                                    "areFiltersEnabledChanged"};

QVariantMap param(const QVariant &defaultValue)
{
    return {{"default", defaultValue}};
}

QVariantMap model(const QVariantMap &parameters)
{
    return {{"gui", QVariantMap{{"parameters", parameters}, {"label", "x"}}}};
}

// Model information as the engine describes it.
QVariantMap modelInfo()
{
    // Holds the irregular shapes on purpose: a model without "gui", a parameter without "default",
    // and a category that is not a map. The map sorts its keys, so Low Light is the first Denoise
    // model even though it is written second.
    const QVariantMap denoiseParams{{"auto", param(true)}, {"strength", param(0.5)}};
    return {
        {"Denoise", QVariantMap{{"Severe Noise", model(denoiseParams)},
                                {"Low Light", model(denoiseParams)}}},
        {"RAW", QVariantMap{{"RAW", model({{"auto", param(false)}, {"strength", param(0.5)}})},
                            {"RAW Strong", model({{"strength", param(0.8)}})},
                            {"Linear RAW", model({})}}},
        {"Sharpen", QVariantMap{{"Standard", model({{"strength", param(50)}})},
                                {"Strong", QVariantMap{{"note", "no gui"}}}}},
        {"Enhance", QVariantMap{{"Standard", model({{"scale", param(1.0)},
                                                    {"mode", param("scale")}})}}},
        {"Face Recovery", QVariantMap{{"Standard", model({{"blend", QVariantMap{}}})}}},
        {"Broken", QString("not a map")},
    };
}

class ControlsModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controls.setModelParamInfo(modelInfo());
        // Loading the model information sends signals of its own; they are dropped so that tests
        // start with an empty record.
        recorder.takeNames();
    }

    // Opens the paths and then makes each visit current in turn, which also builds up the history
    // used when an image is closed. Without visits, the first newly opened image is current. A
    // visit to a path that is not open gives index -1 and leaves no image current.
    void open(const QStringList &paths, const QStringList &visits = {})
    {
        controls.loadImages(paths);
        for (const QString &path : visits)
            controls.setCurrentIndex(controls.loadedImages().indexOf(path));
        recorder.takeNames();
    }

    VControls controls;
    // Has to be declared after the controls: members are built in this order, and the recorder
    // connects to the finished object. It is also destroyed first.
    SignalRecorder recorder{&controls};
};

// --- Open images ---------------------------------------------------------------------------

TEST_F(ControlsModel, LoadImagesSkipsDuplicatesAndSignalsInOrder)
{
    QSignalSpy opened(&controls, &VControls::imagesOpened);
    // The second "a.jpg" is dropped, so the list and the argument of imagesOpened both hold two
    // paths. The new index is announced before the list signals.
    controls.loadImages({"a.jpg", "b.jpg", "a.jpg"});
    EXPECT_EQ(controls.loadedImages(), QStringList({"a.jpg", "b.jpg"}));
    EXPECT_EQ(controls.currentIndex(), 0);
    EXPECT_EQ(controls.currentImage(), "a.jpg");
    EXPECT_EQ(recorder.takeNames(),
              kIndexChange + QStringList({"loadedImagesChanged", "imagesOpened"}));
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toStringList(), QStringList({"a.jpg", "b.jpg"}));

    // Both paths are already open, so nothing is sent and the current image stays, even though the
    // call names the other one first.
    controls.loadImages({"b.jpg", "a.jpg"});
    EXPECT_TRUE(recorder.takeNames().isEmpty());
    EXPECT_EQ(controls.currentIndex(), 0);
}

TEST_F(ControlsModel, PathsAreExactText)
{
    // Case, a "./" part and a trailing space all count: paths are compared as plain text and not
    // resolved, so these are four images.
    controls.loadImages({"/x/a.jpg", "/x/A.jpg", "/x/./a.jpg", "/x/a.jpg "});
    EXPECT_EQ(controls.loadedImages().size(), 4);
    EXPECT_EQ(controls.size(), 4u);
}

TEST_F(ControlsModel, LoadWithoutSwitchingKeepsCurrent)
{
    // The second argument keeps the current index as it is, even when that means no current image.
    controls.loadImages({"c.jpg"}, true);
    EXPECT_EQ(controls.currentIndex(), -1);
    EXPECT_EQ(recorder.takeNames(), QStringList({"loadedImagesChanged", "imagesOpened"}));

    // These are appended after c.jpg, so a.jpg gets index 1 and b.jpg index 2; d.jpg below then
    // becomes 3 without moving the current index from 1.
    open({"a.jpg", "b.jpg"}, {"b.jpg"});
    EXPECT_EQ(controls.currentIndex(), 2);
    controls.setCurrentIndex(1);
    recorder.takeNames();
    controls.loadImages({"d.jpg"}, true);
    EXPECT_EQ(controls.loadedImages().indexOf("d.jpg"), 3);
    EXPECT_EQ(controls.currentIndex(), 1);
    EXPECT_EQ(recorder.takeNames(), QStringList({"loadedImagesChanged", "imagesOpened"}));
}

TEST_F(ControlsModel, NewImageTakesFirstModelAndDefaults)
{
    // Set before loading, because a new image takes the default subject type when it is opened.
    controls.setDefaultSubjectType("Person");
    controls.loadImages({"a.jpg"});
    const QVariantMap c = controls.currentControls();
    // The first model in key order is Low Light. It starts with the defaults from the model
    // information and switched off.
    EXPECT_EQ(c.value("Denoise").toMap(),
              VCategorySettings::convertToMap("Denoise", "Low Light",
                                              {{"auto", true}, {"strength", 0.5}}, false));
    EXPECT_EQ(c.value("Sharpen").toMap().value("model").toString(), "Standard");
    // A parameter described without a default starts as 0 instead of being left out.
    EXPECT_EQ(c.value("Face Recovery").toMap().value("params").toMap(),
              QVariantMap({{"blend", 0}}));
    // A category whose description is no map still gets an entry, with an empty model and no
    // parameters, so that readers find all four keys.
    EXPECT_EQ(c.value("Broken").toMap(), VCategorySettings::convertToMap("Broken", "", {}, false));
    EXPECT_EQ(c.value("autoPilot").toInt(), VImageSettings::Processing);
    EXPECT_EQ(c.value("subjectSettings").toMap().value("model").toString(), "Person");

    const QVariantMap data = controls.getImageData(0);
    // The crop starts as the whole image in relative coordinates, from 0 to 1.
    EXPECT_EQ(data.value("cropRoi").toRectF(), QRectF(0, 0, 1, 1));
    EXPECT_EQ(data.value("cropRatio").toSizeF(), QSizeF(0, 0));
    EXPECT_EQ(data.value("fileSize").toLongLong(), 0);
    // This is what a default QSize holds, meaning that the size is not known yet; the crop ratio
    // starts at an explicit 0 by 0 instead.
    EXPECT_EQ(data.value("imageSize").toSize(), QSize(-1, -1));
}

TEST_F(ControlsModel, ModelNamesAndParameterDefaults)
{
    const QVariantMap names = controls.modelNames();
    // Names come in the sorted order of the map, not in the order in which modelInfo() writes
    // them.
    EXPECT_EQ(names.value("Denoise").toStringList(), QStringList({"Low Light", "Severe Noise"}));
    EXPECT_EQ(names.value("RAW").toStringList(), QStringList({"Linear RAW", "RAW", "RAW Strong"}));
    EXPECT_EQ(names.value("Broken").toList(), QVariantList());

    // A model without "gui" gives no parameters.
    open({"a.jpg"});
    // Also makes Sharpen the active category, so the next line has to switch back to Denoise
    // before its gui can be checked.
    controls.setModel("Sharpen", "Strong");
    controls.setActiveCategory("Denoise");
    EXPECT_EQ(controls.currentGui(),
              modelInfo().value("Denoise").toMap().value("Low Light").toMap().value("gui").toMap());
    // An unknown category is accepted and gives an empty gui, as does an object without any image.
    controls.setActiveCategory("Missing");
    EXPECT_TRUE(controls.currentGui().isEmpty());
    EXPECT_TRUE(VControls().currentGui().isEmpty());

    recorder.takeNames();
    // The same information is set twice, and both calls signal: the setter does not compare with
    // what it already holds.
    controls.setModelParamInfo(modelInfo());
    controls.setModelParamInfo(modelInfo());
    EXPECT_EQ(recorder.takeNames(), QStringList({"modelParamInfoChanged", "modelNamesChanged",
                                                 "modelParamInfoChanged", "modelNamesChanged"}));
}

TEST_F(ControlsModel, ImagesOpenedBeforeModelInformationHaveNoCategories)
{
    // A separate object is needed, since the fixture has loaded its model information already.
    // Categories come from that information, so without it an image has only the three general
    // entries.
    VControls bare;
    bare.loadImages({"a.jpg"});
    const QVariantMap c = bare.currentControls();
    EXPECT_EQ(c.keys(), QStringList({"autoPilot", "autoPilotSettings", "subjectSettings"}));
}

TEST_F(ControlsModel, SetCurrentIndexBoundsAndForce)
{
    open({"a.jpg", "b.jpg"});
    MessageCapture critical;
    // Two images allow the indexes -1 to 1, where -1 means no current image. Hence 2 and -2 are
    // logged and change nothing.
    controls.setCurrentIndex(2);
    controls.setCurrentIndex(-2);
    EXPECT_EQ(critical.messages(QtCriticalMsg),
              QStringList({"Attempted to set index out of range: 2 images loaded, but setting "
                           "index to 2",
                           "Attempted to set index out of range: 2 images loaded, but setting "
                           "index to -2"}));
    EXPECT_EQ(controls.currentIndex(), 0);
    EXPECT_TRUE(recorder.takeNames().isEmpty());

    controls.setCurrentIndex(0);
    EXPECT_TRUE(recorder.takeNames().isEmpty());
    // Setting the index again is silent, but forcing it sends the full sequence for an unchanged
    // index.
    controls.setCurrentIndex(0, true);
    EXPECT_EQ(recorder.takeNames(), kIndexChange);
    controls.setCurrentIndex(-1);
    EXPECT_EQ(recorder.takeNames(), kIndexChange);
    EXPECT_EQ(controls.currentImage(), "");
}

struct CloseCase {
    const char *name;
    QStringList visits; // the last one is current
    // Index in the list A, B, X, D before closing; expectedIndex is counted after it.
    int close;
    const char *expectedCurrent;
    int expectedIndex;
    // True when the current index moves, even if the current image stays the same.
    bool indexSignals;
};

// Closing B at index 1 after visiting A, D, B goes back to D, which moves from 3 to 2. Closing A
// while D is current also moves D to 2, so the index signals are sent although the image is the
// same. Closing D behind the current B moves nothing. With B as the only visit there is nothing to
// go back to, and the first image, A, is taken.
const CloseCase kCloseCases[] = {
    {"current_goes_back_in_history", {"A", "D", "B"}, 1, "D", 2, true},
    {"history_skips_closed_images", {"A", "X", "B"}, 1, "X", 1, true},
    {"closed_before_current", {"D"}, 0, "D", 2, true},
    {"closed_after_current", {"B"}, 3, "B", 1, false},
    {"history_exhausted_takes_first", {"B"}, 1, "A", 0, true},
};

class ControlsCloseImage : public ControlsModel,
                           public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ControlsCloseImage, ChoosesNextCurrent)
{
    const CloseCase &c = GetParam();
    // Loading without switching keeps the history down to the visits of the row.
    controls.loadImages({"A", "B", "X", "D"}, true);
    for (const QString &path : c.visits)
        controls.setCurrentIndex(controls.loadedImages().indexOf(path));
    recorder.takeNames();
    QSignalSpy closed(&controls, &VControls::imagesClosed);

    controls.closeImage(c.close);
    EXPECT_EQ(controls.currentImage(), c.expectedCurrent);
    EXPECT_EQ(controls.currentIndex(), c.expectedIndex);
    // The index is settled before the list signals are sent, the same order as in loading.
    const QStringList tail{"loadedImagesChanged", "imagesClosed"};
    EXPECT_EQ(recorder.takeNames(), c.indexSignals ? kIndexChange + tail : tail);
    ASSERT_EQ(closed.count(), 1);
    // imagesClosed carries the number of closed images, not an index or a path.
    EXPECT_EQ(closed.at(0).at(0).toInt(), 1);
    EXPECT_EQ(controls.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlsCloseImage, ::testing::ValuesIn(kCloseCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ControlsModel, CloseOnlyImageAndBadIndex)
{
    open({"a.jpg"});
    MessageCapture critical;
    // With one image open, 1 is already out of range; the call is logged and leaves the image
    // open.
    controls.closeImage(1);
    EXPECT_EQ(critical.messages(QtCriticalMsg),
              QStringList({"Attempted to close image index out of range: 1 images loaded, but "
                           "closing index 1"}));
    EXPECT_TRUE(recorder.takeNames().isEmpty());

    // Closing the last image leaves index -1 and sends the full index sequence, so that everything
    // showing the current image is refreshed.
    controls.closeImage(0);
    EXPECT_EQ(controls.currentIndex(), -1);
    EXPECT_EQ(recorder.takeNames(), kIndexChange + QStringList({"loadedImagesChanged", "imagesClosed"}));
    EXPECT_TRUE(controls.loadedImages().isEmpty());
    EXPECT_EQ(controls.size(), 0u);
}

TEST_F(ControlsModel, ResetClosesEverything)
{
    // Nothing is open yet, so there is nothing to announce.
    controls.reset();
    EXPECT_TRUE(recorder.takeNames().isEmpty());

    open({"a.jpg", "b.jpg", "c.jpg"});
    QSignalSpy closed(&controls, &VControls::imagesClosed);
    controls.reset();
    // Here the list signals come first and the index signals last, the reverse of closeImage(). A
    // listener to loadedImagesChanged must not assume one order for both.
    EXPECT_EQ(recorder.takeNames(), QStringList({"loadedImagesChanged", "imagesClosed"}) + kIndexChange);
    EXPECT_EQ(closed.at(0).at(0).toInt(), 3);
    EXPECT_EQ(controls.size(), 0u);
    EXPECT_EQ(controls.currentIndex(), -1);

    // Reopened images start fresh.
    controls.loadImages({"a.jpg"});
    EXPECT_FALSE(controls.isAutopilotCalculated("a.jpg"));
}

TEST_F(ControlsModel, CropDataOfCurrentImage)
{
    // Without a current image both crop setters do nothing and stay silent.
    controls.setCropRoi(QRectF(0, 0, 0.5, 0.5));
    controls.setCropRatio(QSizeF(3, 2));
    EXPECT_TRUE(recorder.takeNames().isEmpty());

    open({"a.jpg"});
    // This is the value a new image already has, and the signal is sent all the same: the crop
    // setters do not check for a change.
    controls.setCropRoi(QRectF(0, 0, 1, 1));
    EXPECT_EQ(recorder.takeNames(), QStringList{"currentImageDataChanged"});
    controls.setCropRatio(QSizeF(3, 2));
    EXPECT_EQ(controls.currentImageData().value("cropRatio").toSizeF(), QSizeF(3, 2));
    EXPECT_EQ(recorder.takeNames(), QStringList{"currentImageDataChanged"});
}

TEST_F(ControlsModel, BadIndexesAreLoggedAndAnsweredEmpty)
{
    open({"a.jpg"});
    MessageCapture critical;
    EXPECT_TRUE(controls.getImageData(-1).isEmpty());
    EXPECT_TRUE(controls.getControls(1).isEmpty());
    // A bad index is logged and leaves the open image as it was, which the empty signal record at
    // the end confirms.
    controls.setControls(5, {{"Sharpen", QVariantMap{{"enabled", true}}}});
    EXPECT_EQ(critical.messages(QtCriticalMsg),
              QStringList({"Getting data from an invalid index: 1 images loaded, but using index of -1",
                           "Getting controls from an invalid index: 1 images loaded, but using "
                           "index of 1",
                           "Attempting to set controls of an invalid index: 1 images loaded, but "
                           "using index of 5"}));
    EXPECT_EQ(controls.getFilterNamesForFilename(-1), "");
    EXPECT_EQ(controls.getFilterNamesForFilename(1), "");
    EXPECT_TRUE(recorder.takeNames().isEmpty());
}

// --- Current controls ----------------------------------------------------------------------

TEST(ControlsEmpty, CurrentControlsWithoutImage)
{
    VControls controls;
    // The three general entries exist even without an image, so a reader does not have to test for
    // the keys first.
    EXPECT_EQ(controls.currentControls(),
              QVariantMap({{"autoPilot", 1}, {"autoPilotSettings", QVariantMap()},
                           {"subjectSettings", QVariantMap()}}));
    EXPECT_FALSE(controls.areFiltersEnabled());
    EXPECT_FALSE(controls.isRaw());
    EXPECT_FALSE(controls.hasS3UploadableImages());
    // The same limits appear in the Enhance rows of tst_categorysettings.cpp, where scale 0.5 and
    // width 32000 match values beyond them. A change here has to be made there as well.
    EXPECT_DOUBLE_EQ(controls.property("ENHANCE_MIN_SCALE").toDouble(), 0.5);
    EXPECT_EQ(controls.property("ENHANCE_MAX_PX").toInt(), 32000);
}

TEST_F(ControlsModel, SetModelSignals)
{
    open({"a.jpg"});
    MessageCapture info;
    // An empty model name is ignored and does not make Enhance the active category either, as the
    // category signal of the next call shows.
    controls.setModel("Enhance", "");
    EXPECT_TRUE(recorder.takeNames().isEmpty());

    // Choosing a category changes which model is shown but no setting, so no controls signal
    // follows.
    controls.setActiveCategory("Enhance");
    EXPECT_EQ(recorder.takeNames(), QStringList({"currentCategoryChanged", "currentModelChanged"}));
    controls.setModel("Enhance", "Standard");
    EXPECT_TRUE(recorder.takeNames().isEmpty());
    EXPECT_TRUE(info.messages(QtInfoMsg).isEmpty());

    // Category and model both change here, so their signals are sent ahead of the two for the
    // controls.
    controls.setModel("Denoise", "Severe Noise");
    EXPECT_EQ(recorder.takeNames(),
              QStringList({"currentCategoryChanged", "currentModelChanged",
                           "currentControlsChanged", "hasS3UploadableImagesChanged"}));
    EXPECT_EQ(info.messages(QtInfoMsg), QStringList({"Controls changed"}));
    EXPECT_EQ(controls.currentModel(), "Severe Noise");

    // Category change alone still reports controls changed.
    controls.setModel("Sharpen", "Standard");
    // Sharpen already uses Standard, so currentModelChanged is left out.
    EXPECT_EQ(recorder.takeNames(),
              QStringList({"currentCategoryChanged", "currentControlsChanged",
                           "hasS3UploadableImagesChanged"}));
}

TEST_F(ControlsModel, SetParamSignalsOnlyOnChange)
{
    open({"a.jpg"});
    controls.setParam("Sharpen", "enabled", true);
    // The switch decides whether any filter is on, so the third signal joins in; the strength edit
    // below sends only two.
    EXPECT_EQ(recorder.takeNames(), kControlsThree);
    EXPECT_TRUE(controls.areFiltersEnabled());
    controls.setParam("Sharpen", "enabled", true);
    EXPECT_TRUE(recorder.takeNames().isEmpty());

    controls.setParam("Sharpen", "strength", 70);
    EXPECT_EQ(recorder.takeNames(),
              QStringList({"currentControlsChanged", "hasS3UploadableImagesChanged"}));
    // Command-line overrides arrive as text.
    controls.setParam("Sharpen", "strength", QString("70"));
    EXPECT_TRUE(recorder.takeNames().isEmpty());

    // setParams follows the same rule and also returns whether anything changed, false on the
    // repeat.
    EXPECT_TRUE(controls.setParams("Sharpen", {{"enabled", false}}));
    EXPECT_EQ(recorder.takeNames(), kControlsThree);
    EXPECT_FALSE(controls.setParams("Sharpen", {{"enabled", false}}));
    EXPECT_TRUE(recorder.takeNames().isEmpty());
}

TEST_F(ControlsModel, AutopilotFlowOnCurrentImage)
{
    open({"a.jpg", "b.jpg"});
    // A new image already has this status, so setting it is silent.
    controls.setAutoPilotStatus(VImageSettings::Processing);
    EXPECT_TRUE(recorder.takeNames().isEmpty());
    controls.setAutoPilotStatus(VImageSettings::On);
    EXPECT_EQ(recorder.takeNames(),
              QStringList({"currentControlsChanged", "hasS3UploadableImagesChanged"}));

    // Acts on the current image only, so b.jpg stays uncalculated; a path that is not open is
    // answered with false as well.
    controls.setAutopilotSettings({{"Sharpen", QVariantMap{{"enabled", true}}}});
    EXPECT_EQ(recorder.takeNames(), kControlsThree);
    EXPECT_TRUE(controls.isAutopilotCalculated("a.jpg"));
    EXPECT_FALSE(controls.isAutopilotCalculated("b.jpg"));
    EXPECT_FALSE(controls.isAutopilotCalculated("missing.jpg"));
    EXPECT_EQ(controls.currentControls().value("autoPilot").toInt(), VImageSettings::On);
    EXPECT_TRUE(controls.currentControls().value("Sharpen").toMap().value("enabled").toBool());
    EXPECT_EQ(controls.getFilterNamesForFilename(0), "-sharpen");

    // Autopilot named no strength, so a strength edit does not leave its choice.
    controls.setParam("Sharpen", "strength", 10);
    EXPECT_FALSE(controls.isModifiedFromAutopilot("a.jpg"));
    controls.setParam("Sharpen", "enabled", false);
    EXPECT_TRUE(controls.isModifiedFromAutopilot("a.jpg"));
    // With a category given, only that one is judged: Sharpen was switched off against Autopilot's
    // choice, and Denoise was not touched.
    EXPECT_TRUE(controls.isModifiedFromAutopilot("a.jpg", "Sharpen"));
    EXPECT_FALSE(controls.isModifiedFromAutopilot("a.jpg", "Denoise"));
    recorder.takeNames();
    // Puts Autopilot's choice back, which turns Sharpen on again. The second call finds nothing to
    // change and is silent.
    controls.applyAutopilotToImage();
    EXPECT_EQ(recorder.takeNames(), kControlsThree);
    EXPECT_TRUE(controls.areFiltersEnabled());
    EXPECT_FALSE(controls.isModifiedFromAutopilot("a.jpg"));
    controls.applyAutopilotToImage();
    EXPECT_TRUE(recorder.takeNames().isEmpty());

    // Path forms act on other images; emission is optional.
    controls.setCurrentIndex(1);
    controls.setParam("Enhance", "enabled", true);
    recorder.takeNames();
    // Autopilot has not run for b.jpg, so applying its choice switches Enhance off again. The
    // false argument holds the signals back until propagateControlChanges() sends them.
    controls.applyAutopilotToImage("b.jpg", false);
    EXPECT_TRUE(recorder.takeNames().isEmpty());
    EXPECT_FALSE(controls.areFiltersEnabled());
    controls.propagateControlChanges();
    EXPECT_EQ(recorder.takeNames(), kControlsThree);
}

TEST_F(ControlsModel, SubjectSettingsSignalAlone)
{
    open({"a.jpg"});
    QSignalSpy subject(&controls, &VControls::subjectSettingsChanged);
    // A new image has no strokes, so an empty list is no change.
    controls.setSubjectSettings({{"strokes", QVariantList()}});
    EXPECT_TRUE(recorder.takeNames().isEmpty());
    const QVariantList strokes{QVariantMap{{"x", 1}}};
    // The unknown key is dropped and does not appear in the signal's argument.
    controls.setSubjectSettings({{"strokes", strokes}, {"unknown", 1}});
    EXPECT_EQ(recorder.takeNames(), QStringList{"subjectSettingsChanged"});
    ASSERT_EQ(subject.count(), 1);
    EXPECT_EQ(subject.at(0).at(0).toMap().value("strokes").toList(), strokes);
    EXPECT_FALSE(subject.at(0).at(0).toMap().contains("unknown"));
    EXPECT_TRUE(controls.isSubjectModified("a.jpg"));
    // Taking the strokes away again makes the subject unmodified: the state is judged by its
    // contents, not by whether it was ever edited.
    controls.setSubjectSettings({{"strokes", QVariantList()}});
    EXPECT_FALSE(controls.isSubjectModified("a.jpg"));
    EXPECT_FALSE(controls.isSubjectModified("b.jpg"));
}

struct SetControlsCase {
    const char *name;
    int startStatus;
    const char *paramKey; // changed Sharpen parameter, or nullptr
    QVariant autoPilot;   // invalid: no "autoPilot" key
    bool force;
    int expectedStatus;
};

// The incoming status is not stored as given; only off or not off counts. Off, also as the text
// "0", always ends as off. Otherwise the result depends on the controls: a map equal to the
// image's own gives On, and a changed or forced one gives Processing, so 3 with a new strength
// ends as Processing. A missing status counts as not off.
const SetControlsCase kSetControlsCases[] = {
    {"own_map_becomes_on", VImageSettings::Processing, nullptr, 1, false, VImageSettings::On},
    {"own_map_off_stays_off", VImageSettings::On, nullptr, 0, false, VImageSettings::Off},
    {"changed_becomes_processing", VImageSettings::On, "strength", 3, false,
     VImageSettings::Processing},
    {"changed_off_is_off", VImageSettings::On, "strength", 0, false, VImageSettings::Off},
    {"forced_becomes_processing", VImageSettings::On, nullptr, 3, true,
     VImageSettings::Processing},
    {"absent_status_counts_as_not_off", VImageSettings::Off, nullptr, QVariant(), false,
     VImageSettings::On},
    {"text_zero_is_off", VImageSettings::On, nullptr, QString("0"), false, VImageSettings::Off},
};

class ControlsSetControls : public ControlsModel,
                            public ::testing::WithParamInterface<SetControlsCase> {};

TEST_P(ControlsSetControls, SetsStatusAndSignalsOnlyForCurrent)
{
    const SetControlsCase &c = GetParam();
    open({"a.jpg", "b.jpg"});
    // Status can be set on the current image only by this call, so both images are made current in
    // turn to get the same start.
    for (int index : {0, 1}) {
        controls.setCurrentIndex(index);
        controls.setAutoPilotStatus(static_cast<VImageSettings::AutoPilotStatus>(c.startStatus));
    }
    controls.setCurrentIndex(0);
    recorder.takeNames();

    // The image that is not current goes first and has to stay silent; the current one then gets
    // the same change and signals.
    for (int index : {1, 0}) {
        QVariantMap map = controls.getControls(index);
        if (c.paramKey) {
            QVariantMap sharpen = map.value("Sharpen").toMap();
            // Holds the changed parameter alone, since setControls merges and leaves the others as
            // they are.
            sharpen.insert("params", QVariantMap{{c.paramKey, 99}});
            map.insert("Sharpen", sharpen);
        }
        // Removed in every row, so that the row with an invalid status really tests a missing key.
        map.remove("autoPilot");
        if (c.autoPilot.isValid())
            map.insert("autoPilot", c.autoPilot);
        controls.setControls(index, map, c.force);
        EXPECT_EQ(controls.getControls(index).value("autoPilot").toInt(), c.expectedStatus);
        // A new parameter, force, or a status that ends up different each count as a change.
        const bool anyChange = c.paramKey || c.force || c.startStatus != c.expectedStatus;
        const QStringList expected = index == 0 && anyChange ? kFanOut : QStringList();
        EXPECT_EQ(recorder.takeNames(), expected) << "index " << index;
    }
}

TEST_F(ControlsModel, StatusOfAnImageByIndexSignalsOnlyForTheCurrent)
{
    open({"a.jpg", "b.jpg"});
    controls.setCurrentIndex(0);
    recorder.takeNames();

    // Takes an index and can reach an image that is not current. Only a change to the current
    // image concerns the current controls, so this one is silent.
    controls.setImageAutoPilotStatus(1, VImageSettings::Manual);
    EXPECT_EQ(controls.getControls(1).value("autoPilot").toInt(), VImageSettings::Manual);
    EXPECT_NE(controls.getControls(0).value("autoPilot").toInt(), VImageSettings::Manual);
    EXPECT_EQ(recorder.takeNames(), QStringList());

    controls.setImageAutoPilotStatus(0, VImageSettings::Manual);
    EXPECT_EQ(controls.currentControls().value("autoPilot").toInt(), VImageSettings::Manual);
    EXPECT_EQ(recorder.takeNames(), QStringList({"currentControlsChanged", "hasS3UploadableImagesChanged"}));

    MessageCapture messages;
    // Two images are open, so index 2 is one past the end and is only logged.
    controls.setImageAutoPilotStatus(2, VImageSettings::Manual);
    EXPECT_TRUE(messages.contains("invalid index"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlsSetControls, ::testing::ValuesIn(kSetControlsCases),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Carrying settings between images ------------------------------------------------------

TEST_F(ControlsModel, AnyImageModifiedOrDifferingFromTheCurrent)
{
    open({"a.jpg", "b.jpg"}, {"b.jpg"});
    EXPECT_FALSE(controls.anyModifiedFromAutopilot());
    EXPECT_FALSE(controls.anyDiffersFromCurrent());

    // Changes b.jpg, the current image, which now differs both from its Autopilot state and from
    // a.jpg. Copying it to a.jpg removes the second difference but not the first.
    controls.setParam("Denoise", "enabled", true);
    EXPECT_TRUE(controls.anyModifiedFromAutopilot());
    EXPECT_TRUE(controls.anyDiffersFromCurrent());
    controls.applyCurrentControlsToImage("a.jpg");
    EXPECT_FALSE(controls.anyDiffersFromCurrent());

    // The answer follows changes of any image and of the list.
    const QVariantMap off{{"Denoise", QVariantMap{{"enabled", false}}}};
    // Only b.jpg is switched off here. a.jpg still has the copied Denoise, so the answer stays
    // true until it is switched off too.
    controls.setControls(1, off);
    EXPECT_TRUE(controls.anyModifiedFromAutopilot());
    controls.setControls(0, off);
    EXPECT_FALSE(controls.anyModifiedFromAutopilot());
    controls.setParam("Denoise", "enabled", true);
    EXPECT_TRUE(controls.anyModifiedFromAutopilot());
    // Closes b.jpg, the only image that was still modified.
    controls.closeImage(1);
    EXPECT_FALSE(controls.anyModifiedFromAutopilot());
    controls.loadImages({"c.jpg"});
    EXPECT_FALSE(controls.anyModifiedFromAutopilot());
    controls.setParam("Denoise", "enabled", true);
    EXPECT_TRUE(controls.anyModifiedFromAutopilot());

    controls.reset();
    EXPECT_FALSE(controls.anyModifiedFromAutopilot());
}

TEST_F(ControlsModel, ConversionStrategyByFileKind)
{
    open({"a.dng", "b.jpg", "c.jpg"});
    using Map = QMap<int, QVariant>;
    // The current image is a.dng, so its RAW settings have to become Denoise settings for a JPEG
    // target; the opposite case follows after the switch to b.jpg. Two files of the same kind need
    // no conversion.
    EXPECT_EQ(controls.conversionStrategyFor("b.jpg"), Map({{VImageSettings::RawToDenoise, true}}));
    controls.setCurrentIndex(1);
    EXPECT_EQ(controls.conversionStrategyFor("a.dng"), Map({{VImageSettings::DenoiseToRaw, true}}));
    EXPECT_EQ(controls.conversionStrategyFor("c.jpg"), Map());

    controls.setCurrentIndex(2);
    // Gives the target, c.jpg, a face selection. The strategy carries that selection along, so
    // that the source's faces do not replace it.
    controls.setParam("Face Recovery", "selectedFaces", QVariantList{1});
    controls.setCurrentIndex(1);
    EXPECT_EQ(controls.conversionStrategyFor("c.jpg"),
              Map({{VImageSettings::SelectedFaces, QVariantList{1}}}));
}

TEST_F(ControlsModel, ConversionStrategyForLinearRaw)
{
    open({"a.dng", "b.dng"});
    // Target b has Autopilot's choice, with a visible RAW category.
    controls.setCurrentIndex(1);
    const QVariantMap rawChoice{{"model", "RAW Strong"}, {"enabled", true},
                                {"params", QVariantMap{{"auto", true}}}};
    controls.setAutopilotSettings({{"RAW", rawChoice}});
    // Source a uses a visible Linear RAW, switched off; Denoise on.
    controls.setCurrentIndex(0);
    controls.setModel("RAW", "Linear RAW");
    controls.setParam("RAW", "auto", true);
    controls.setParam("Denoise", "enabled", true);

    const QMap<int, QVariant> strategy = controls.conversionStrategyFor("b.dng");
    ASSERT_EQ(strategy.keys(), QList<int>({VImageSettings::FromLinearRaw}));
    // The entry combines both sides: the model comes from the target's Autopilot choice, and the
    // switch from whether the source has RAW or Denoise on.
    const QVariantMap map = strategy.value(VImageSettings::FromLinearRaw).toMap();
    EXPECT_EQ(map.value("model").toString(), "RAW Strong");
    EXPECT_TRUE(map.value("enabled").toBool()) << "source on through Denoise";

    // Reverse: the target uses a visible Linear RAW, the source does not.
    controls.setCurrentIndex(1);
    controls.setAutopilotSettings({{"RAW", QVariantMap{{"model", "Linear RAW"}, {"enabled", true},
                                                      {"params", QVariantMap{{"auto", true}}}}}});
    controls.setCurrentIndex(0);
    controls.setModel("RAW", "RAW");
    // With Denoise off as well, nothing is on in the source, so the switch comes out false
    // although the target's own choice is enabled.
    controls.setParam("Denoise", "enabled", false);
    const QMap<int, QVariant> reverse = controls.conversionStrategyFor("b.dng");
    ASSERT_EQ(reverse.keys(), QList<int>({VImageSettings::ToLinearRaw}));
    EXPECT_EQ(reverse.value(VImageSettings::ToLinearRaw).toMap().value("model").toString(),
              "Linear RAW");
    EXPECT_FALSE(reverse.value(VImageSettings::ToLinearRaw).toMap().value("enabled").toBool());
}

struct LinearTransferCase {
    const char *name;
    const char *source;
    const char *target;
};

// a.dng uses a visible Linear RAW; b.jpg's Autopilot chose Denoise and a hidden RAW.
const LinearTransferCase kLinearTransferCases[] = {
    {"from_linear_raw", "a.dng", "b.jpg"},
    {"to_linear_raw", "b.jpg", "a.dng"},
};

class ControlsLinearTransfer : public ControlsModel,
                               public ::testing::WithParamInterface<LinearTransferCase> {};

// Runs the conversion twice in a row. If a converted map were kept under the wrong name, or
// converted again from its own result, the second pass would give other settings than the first.
TEST_P(ControlsLinearTransfer, CategoriesKeepTheirNamesAndApplyingAgainChangesNothing)
{
    const LinearTransferCase &c = GetParam();
    open({"a.dng", "b.jpg"});
    controls.setAutopilotSettings({{"RAW", QVariantMap{{"enabled", true}, {"model", "Linear RAW"},
                                                      {"params", QVariantMap{{"auto", true}}}}}});
    controls.setCurrentIndex(1);
    controls.setAutopilotSettings(
        {{"Denoise", QVariantMap{{"enabled", true}, {"model", "Low Light"},
                                 {"params", QVariantMap{{"strength", 0.3}, {"auto", true}}}}},
         {"RAW", QVariantMap{{"enabled", false}, {"model", "RAW"},
                             {"params", QVariantMap{{"auto", false}}}}}});
    // The source has to be current, since the settings are taken from the current image.
    controls.setCurrentIndex(controls.loadedImages().indexOf(c.source));
    const qint64 target = controls.loadedImages().indexOf(c.target);

    controls.applyCurrentControlsToImage(c.target, false);
    const QVariantMap once = controls.getControls(target);
    controls.applyCurrentControlsToImage(c.target, false);
    EXPECT_EQ(controls.getControls(target), once);
    // Conversion renames categories, so each stored map has to name the same category as the key
    // it is kept under; a RAW map left under Denoise would fail here.
    for (const QString &name : VImageSettings::COMPARABLE_FILTERS)
        EXPECT_EQ(once.value(name).toMap().value("category").toString(), name);
    EXPECT_TRUE(controls.doCurrentControlsMatchImage(c.target));
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlsLinearTransfer, ::testing::ValuesIn(kLinearTransferCases),
                         [](const auto &info) { return std::string(info.param.name); });

QVariantMap faceChoice(const QVariant &faces)
{
    QVariantMap params{{"blend", 1}};
    // An invalid value leaves the key out, which differs from an empty selection.
    if (faces.isValid())
        params.insert("selectedFaces", faces);
    return {{"Face Recovery", QVariantMap{{"enabled", true}, {"params", params}}}};
}

QVariant selectedFaces(const QVariantMap &controls)
{
    // Missing levels read as empty maps, so a missing selection ends as an invalid QVariant.
    return controls.value("Face Recovery").toMap().value("params").toMap().value("selectedFaces");
}

struct FaceTransferCase {
    const char *name;
    bool cropped; // the target's own selection was forgotten and Autopilot runs again
};

const FaceTransferCase kFaceTransferCases[] = {
    {"no_autopilot_faces", false},
    {"faces_forgotten_after_crop", true},
};

class ControlsFaceTransfer : public ControlsModel,
                             public ::testing::WithParamInterface<FaceTransferCase> {};

TEST_P(ControlsFaceTransfer, TargetSelectsOnlyItsOwnFaces)
{
    open({"a.jpg", "b.jpg"});
    // The source selects faces 0 and 2. Those numbers refer to faces in a.jpg and mean nothing in
    // b.jpg.
    controls.setAutopilotSettings(faceChoice(QVariantList{0, 2}));
    controls.setCurrentIndex(1);
    if (GetParam().cropped) {
        controls.setAutopilotSettings(faceChoice(QVariantList{1}));
        // Drops the selection of face 1 that was just stored, leaving b.jpg without one while its
        // status says that Autopilot is to run again.
        controls.forgetSelectedFaces();
        controls.setAutoPilotStatus(VImageSettings::Processing);
    } else {
        controls.setAutopilotSettings(faceChoice(QVariant()));
    }
    controls.setCurrentIndex(0);

    controls.applyCurrentControlsToImage("b.jpg", false);
    // The key has to be absent, not filled with the source's 0 and 2. The images still count as
    // matching, so a difference in face selection alone is not reported.
    EXPECT_FALSE(selectedFaces(controls.getControls(1)).isValid());
    EXPECT_TRUE(controls.doCurrentControlsMatchImage("b.jpg"));

    controls.setCurrentIndex(1);
    // A later Autopilot result must still reach b.jpg: carrying settings over may not pin its face
    // selection.
    controls.setAutopilotSettings(faceChoice(QVariantList{3}));
    EXPECT_EQ(selectedFaces(controls.getControls(1)).toList(), QVariantList({3}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlsFaceTransfer, ::testing::ValuesIn(kFaceTransferCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ControlsModel, ApplyCurrentControlsFromRawToJpeg)
{
    open({"a.dng", "b.jpg"});
    // An empty path stands for no target: nothing is applied, and nothing is reported as
    // different.
    EXPECT_FALSE(controls.applyCurrentControlsToImage(""));
    EXPECT_TRUE(controls.doCurrentControlsMatchImage(""));

    controls.setModel("RAW", "RAW Strong");
    controls.setParam("RAW", "enabled", true);
    controls.setParam("Sharpen", "enabled", true);
    controls.setParam("Sharpen", "strength", 80);
    EXPECT_FALSE(controls.doCurrentControlsMatchImage("b.jpg"));
    recorder.takeNames();

    EXPECT_TRUE(controls.applyCurrentControlsToImage("b.jpg", false));
    EXPECT_TRUE(recorder.takeNames().isEmpty());
    const QVariantMap target = controls.getControls(1);
    // RAW Strong has been translated to Severe Noise. The switch moves along with it, so Denoise
    // is on and RAW is off in the JPEG, while Sharpen is carried over as it is.
    EXPECT_EQ(target.value("Denoise").toMap().value("model").toString(), "Severe Noise");
    EXPECT_TRUE(target.value("Denoise").toMap().value("enabled").toBool());
    EXPECT_FALSE(target.value("RAW").toMap().value("enabled").toBool());
    EXPECT_EQ(target.value("Sharpen").toMap().value("params").toMap().value("strength").toInt(), 80);
    EXPECT_EQ(target.value("autoPilot").toInt(), VImageSettings::Processing) << "status untouched";
    EXPECT_TRUE(controls.doCurrentControlsMatchImage("b.jpg"));

    // The converted settings already match, so the result is false and there is no signal,
    // although signals are allowed in this call.
    EXPECT_FALSE(controls.applyCurrentControlsToImage("b.jpg"));
    EXPECT_TRUE(recorder.takeNames().isEmpty());
    controls.setParam("Sharpen", "strength", 81);
    recorder.takeNames();
    EXPECT_TRUE(controls.applyCurrentControlsToImage("b.jpg"));
    // The signals are sent although the changed image is not the current one.
    EXPECT_EQ(recorder.takeNames(), kControlsThree);
}

TEST_F(ControlsModel, NoImageCurrentWorksOnEmptyPathEntry)
{
    // No image is open, so the edit goes into an entry of its own. size() counts it, but
    // areFiltersEnabled() does not look at it.
    controls.setParam("Sharpen", "enabled", true);
    EXPECT_EQ(controls.size(), 1u);
    EXPECT_FALSE(controls.areFiltersEnabled());
    open({"a.jpg"});
    // Opening an image adds to that entry and does not replace it, so size() can be larger than
    // the list of open images. reset() clears both.
    EXPECT_EQ(controls.size(), 2u);
    controls.reset();
    EXPECT_EQ(controls.size(), 0u);
}

} // namespace
