/*
 * Builds a VControls object from an inline QML document and reads the outcome back in C++. The
 * work happens inside create(): bindings are set up, then Component.onCompleted loads two images,
 * edits the first, switches to the second and saves two call results in QML properties. The
 * assertions compare those properties with expected values and with the same object's C++ getters.
 */
#include "vcontrols.h"

#include "qtprinters.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>

#include <memory>

namespace {

// The interface drives the model from QML: arrays, enum names, overloads with default arguments.
TEST(ControlsFromQml, InvokablesPropertiesAndEnumsWork)
{
    // Registration has to come before create(), because the imports in the document are resolved
    // against the registered modules.
    qmlRegisterType<VControls>("VControls", 1, 0, "VControls");
    qmlRegisterUncreatableMetaObject(VImageSettings::staticMetaObject, "VImageSettings", 1, 0,
                                     "VImageSettings", "Cannot create VImageSettings");
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQml
import VControls 1.0
import VImageSettings 1.0
VControls {
    property int maxPx: ENHANCE_MAX_PX
    property real minScale: ENHANCE_MIN_SCALE
    property string shown: currentImage
    property var firstControls
    property string tags
    autopilotUpscalingType: "none"
    autopilotUpscalingFactor: 2
    Component.onCompleted: {
        loadImages(["a.jpg", "b.jpg"])
        setModel("Face Recovery", "Standard")
        setParam("Face Recovery", "selectedFaces", [0, 2])
        setAutoPilotStatus(VImageSettings.On)
        setParams("Sharpen", { "enabled": true, "params": { "strength": 40 } })
        applyAutopilotToImage("b.jpg")
        currentIndex = 1
        firstControls = getControls(0)
        tags = getFilterNamesForFilename(0)
    }
}
)",
                      QUrl());
    // create() hands ownership to the caller. Declared after the engine and the component, the
    // object is destroyed before them.
    const std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto *controls = qobject_cast<VControls *>(object.get());
    ASSERT_NE(controls, nullptr);

    EXPECT_EQ(object->property("maxPx").toInt(), 32000);
    EXPECT_DOUBLE_EQ(object->property("minScale").toDouble(), 0.5);
    // The binding first evaluates before any image is loaded, so "b.jpg" proves that currentImage
    // notifies when currentIndex changes.
    EXPECT_EQ(object->property("shown").toString(), "b.jpg");
    EXPECT_EQ(controls->autopilotUpscalingFactor(), 2);
    EXPECT_EQ(controls->currentIndex(), 1);

    const QVariantMap first = object->property("firstControls").toMap();
    EXPECT_EQ(first, controls->getControls(0));
    // Face Recovery got a model and faces but was never enabled, so Sharpen alone gives a tag.
    EXPECT_EQ(object->property("tags").toString(), "-sharpen");
    const QVariant faces =
        first.value("Face Recovery").toMap().value("params").toMap().value("selectedFaces");
    EXPECT_EQ(faces.metaType().id(), QMetaType::QVariantList);
    EXPECT_EQ(faces.toList(), QVariantList({0, 2}));
    EXPECT_EQ(first.value("autoPilot").toInt(), VImageSettings::On);
    EXPECT_TRUE(first.value("Sharpen").toMap().value("enabled").toBool());
    EXPECT_EQ(first.value("Sharpen").toMap().value("params").toMap().value("strength").toInt(), 40);
}

} // namespace
