// The desktop entry offers the application for the formats it opens, by the types the shared MIME
// database gives their file names: "Open With" lists it for each, and for nothing else.
#include <pixkit/imageformats.h>

#include <QFile>
#include <QMimeDatabase>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QSet<QString> listedTypes()
{
    QFile entry(QStringLiteral(VARNEL_SOURCE_DIR "/app/varnel-lumvex.desktop.in"));
    EXPECT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString prefix = QStringLiteral("MimeType=");
    for (const QString &line : QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix)) {
            EXPECT_TRUE(line.endsWith(QLatin1Char(';'))) << line.toStdString();
            const QStringList types = line.mid(prefix.size()).split(QLatin1Char(';'), Qt::SkipEmptyParts);
            return QSet<QString>(types.cbegin(), types.cend());
        }
    }
    return {};
}

TEST(DesktopEntry, OffersEveryFormatTheReaderOpensAndNoOther)
{
    const QSet<QString> listed = listedTypes();
    ASSERT_FALSE(listed.isEmpty());
    const QStringList extensions = imageformats::supported();
    const QMimeDatabase database;
    for (const QString &extension : extensions) {
        for (const QMimeType &type : database.mimeTypesForFileName(QStringLiteral("photo.") + extension)) {
            if (type.name().startsWith(QLatin1String("image/"))) {
                EXPECT_TRUE(listed.contains(type.name())) << extension.toStdString() << " " << type.name().toStdString();
            }
        }
    }
    // The camera RAW types' common parent stands for the RAW formats the database has no type for.
    const QString rawParent = QStringLiteral("image/x-dcraw");
    for (const QString &name : listed) {
        const QMimeType type = database.mimeTypeForName(name);
        ASSERT_TRUE(type.isValid()) << name.toStdString();
        EXPECT_EQ(type.name(), name) << "an alias";
        if (name == rawParent)
            continue;
        bool opened = false;
        for (const QString &suffix : type.suffixes())
            opened = opened || extensions.contains(suffix.toLower());
        EXPECT_TRUE(opened) << name.toStdString() << " names no format the reader opens";
    }
}

} // namespace
