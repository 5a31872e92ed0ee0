/*
 * Checks that the Roboto faces are present in the resources and that the start-up call makes
 * Roboto the application font. One test goes through that call and its log messages, the other
 * reads the font files directly, so a wrong face shows even when the call succeeds.
 */
#include <gtest/gtest.h>

#include "messagecapture.h"
#include "qtprinters.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QRawFont>

#include "appstyle.h"

namespace {

TEST(AppFont, LoadsTheRegularFaceFromTheResources)
{
    QStringList critical;
    QStringList info;
    {
        MessageCapture log;
        setAppFont();
        critical = log.messages(QtCriticalMsg);
        info = log.messages(QtInfoMsg);
    }
    EXPECT_TRUE(critical.isEmpty()) << critical.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Loaded Roboto font from resources")));
    EXPECT_EQ(QGuiApplication::font().family(), QStringLiteral("Roboto"));
    EXPECT_EQ(QGuiApplication::font().pointSize(), 12);
}

// The weights and styles the interface asks for, each a face of its own rather than one the
// renderer synthesises or takes from another family.
TEST(AppFont, ResourcesHoldEveryFaceTheInterfaceDrawsWith)
{
    struct Face {
        const char *file;
        const char *style;
    };
    // Kept in file name order, because the list built from it is compared with a listing sorted by
    // name. An extra file in the folder fails that comparison too.
    const Face faces[] = {
        {"Roboto-Bold.ttf", "Bold"},
        {"Roboto-Italic.ttf", "Italic"},
        {"Roboto-Medium.ttf", "Medium"},
        {"Roboto-Regular.ttf", "Regular"},
    };
    QStringList expected;
    for (const Face &face : faces)
        expected << QString::fromLatin1(face.file);
    EXPECT_EQ(QDir(QStringLiteral(":/fonts")).entryList(QDir::Files, QDir::Name), expected);

    for (const Face &face : faces) {
        SCOPED_TRACE(face.file);
        QFile file(QStringLiteral(":/fonts/") + QString::fromLatin1(face.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Built from the file's own bytes, so the names below come from that face and no
        // substitute font can stand in.
        const QRawFont raw(file.readAll(), 12);
        ASSERT_TRUE(raw.isValid());
        EXPECT_EQ(raw.familyName(), QStringLiteral("Roboto"));
        EXPECT_EQ(raw.styleName(), QString::fromLatin1(face.style));
    }
}

} // namespace
