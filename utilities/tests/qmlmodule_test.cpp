/*
 * Loads a small QML document that uses both registered types and reads the results back as
 * properties of its root object. This covers what C++ callers can't: imports, overload choice from
 * QML arguments and conversion of the returned values.
 */
#include <pixkit/osutils.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSize>
#include <QVariant>

#include <memory>

namespace {

const char kDocument[] = R"(
import QtQml 2.15
import VImageUtils 1.0
import OSUtils 1.0

QtObject {
    property VImageUtils imageUtils: VImageUtils {}
    property OSUtils osUtils: OSUtils {}
    property bool raw: imageUtils.isRawFile("/photos/a.CR2")
    property string exportExtension: imageUtils.getExportExtension("cr2", "preserve")
    property string defaultExtension: imageUtils.getExportExtension("png")
    property int formatCount: imageUtils.supportedFileFormats().length
    property size fileSize: imageUtils.imageSize(path)
    property bool emptyRect: imageUtils.isEmpty(Qt.rect(0, 0, 0, 10))
    property string tempDir: osUtils.getTempDir()
    property var processors: osUtils.getAIProcessors()
    property string path
}
)";

TEST(QmlModule, CreatesBothTypesAndResolvesOverloads)
{
    // Has to come before the document is compiled, or its OSUtils import would not resolve.
    registerOSUtilsType();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(VARNEL_BINARY_DIR "/qml"));
    QQmlComponent component(&engine);
    component.setData(kDocument, QUrl());
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    const QString path =
        QStringLiteral(VARNEL_TESTDATA_DIR "/camera-jpeg/orientation/landscape_6.jpg");
    // The path is set before the bindings first run, so fileSize isn't worked out from an empty
    // path. The root is declared after the engine and so is destroyed before it.
    std::unique_ptr<QObject> root(component.createWithInitialProperties({{"path", path}}));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    // Loaded with the library, its qmldir is a resource.
    EXPECT_TRUE(QFile::exists(":/VImageUtils/qmldir"));
    // The named photo need not exist, as the check looks at the suffix alone.
    EXPECT_TRUE(root->property("raw").toBool());
    EXPECT_EQ(root->property("exportExtension").toString(), "dng");
    EXPECT_EQ(root->property("defaultExtension").toString(), "tiff");
    // An exact count: adding or removing a supported format means changing it here.
    EXPECT_EQ(root->property("formatCount").toInt(), 67);
    EXPECT_EQ(root->property("fileSize").toSize(), QSize(600, 450));
    EXPECT_TRUE(root->property("emptyRect").toBool());
    EXPECT_FALSE(root->property("tempDir").toString().isEmpty());
    const QStringList processors = root->property("processors").toStringList();
    ASSERT_GE(processors.size(), 2);
    EXPECT_EQ(processors.first(), "Auto");
}

} // namespace
