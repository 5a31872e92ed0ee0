#include <pixkit/osutils.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

TEST(TempDir, IsTheCreatedAppDataFolder)
{
    const QString expected =
        QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0);
    ASSERT_FALSE(expected.isEmpty());
    QDir(expected).removeRecursively();
    const QString first = OSUtils::getTempDir();
    EXPECT_EQ(first, expected);
    EXPECT_TRUE(QFileInfo(first).isDir());
    EXPECT_EQ(OSUtils::getTempDir(), first);
}

} // namespace
