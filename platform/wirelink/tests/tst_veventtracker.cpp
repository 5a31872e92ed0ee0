/*
 * Runs a real VEventTracker against the events file in the application data folder and reads the
 * outcome back from disk, as parsed JSON lines and as mode bits. The tests share that one path, so
 * the fixture removes the current and the earlier file before each of them. They cover the modes
 * of file and folder, a linked folder, the content of records, the turn to a new file and the
 * disabled state.
 */
#include <wirelink/veventtracker.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Must build the same path as VEventTracker::track, or the tests would look at a file the tracker
// does not write.
QString eventsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/events.jsonl");
}

// A missing file gives an empty list. A line that is not valid JSON fails the test but still adds
// an empty object, so the size is the number of lines.
QList<QJsonObject> readEvents()
{
    QList<QJsonObject> events;
    QFile file(eventsFile());
    if (!file.open(QIODevice::ReadOnly))
        return events;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.constData();
        events.append(doc.object());
    }
    return events;
}

// stat follows links, so a linked folder gives the mode of its target. Failure gives -1, which
// matches no expected mode.
int modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

class EventTracker : public ::testing::Test
{
protected:
    // The folder itself stays, with the mode the previous test left it.
    void SetUp() override
    {
        QFile::remove(eventsFile());
        QFile::remove(eventsFile() + QStringLiteral(".1"));
    }
};

TEST_F(EventTracker, FileAndFolderAreForTheOwnerOnly)
{
    const QString folder = QFileInfo(eventsFile()).absolutePath();
    QDir().mkpath(folder);
    // Opens the folder to others, for example 0700 to 0705, so that the 0700 expected below can
    // only come from track.
    QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ReadOther | QFile::ExeOther);
    // One left by an earlier version, readable by everyone.
    QFile old(eventsFile());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    old.setPermissions(old.permissions() | QFile::ReadGroup | QFile::ReadOther);

    VEventTracker tracker;
    tracker.track(QStringLiteral("First"), {});
    EXPECT_EQ(modeOf(eventsFile()), 0600);
    EXPECT_EQ(modeOf(folder), 0700);

    // With the file gone, the next event tests the mode given at creation, where the first one
    // tested the narrowing of an existing file.
    QFile::remove(eventsFile());
    tracker.track(QStringLiteral("Second"), {});
    EXPECT_EQ(modeOf(eventsFile()), 0600);
    EXPECT_EQ(readEvents().size(), 1);
}

// A data folder that is a link may lead to a folder shared on purpose: it keeps its mode.
TEST_F(EventTracker, LinkedFolderKeepsItsMode)
{
    const QString folder = QFileInfo(eventsFile()).absolutePath();
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    // The link needs the folder's name, so the folder goes first, with everything in it.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QDir().mkpath(QFileInfo(folder).path());
    ASSERT_TRUE(QFile::link(shared.path(), folder));
    // A temporary folder starts out private to its owner; the wider mode lets the test notice if
    // track narrows it.
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 0775), 0);

    VEventTracker tracker;
    tracker.track(QStringLiteral("First"), {});
    EXPECT_EQ(modeOf(shared.path()), 0775);
    EXPECT_EQ(modeOf(eventsFile()), 0600);
    // Removes the link, not its target, so the next test gets a real folder again. The checks just
    // above are EXPECT, so this runs even when they fail.
    QFile::remove(folder);
}

TEST_F(EventTracker, AppendsOneJsonLinePerEventWithItsData)
{
    VEventTracker tracker;
    tracker.setUniqueId(QStringLiteral("abc-123"));
    tracker.setDev(true);
    tracker.track(QStringLiteral("CLI Started"),
                  {{"files_total", qint64(3)}, {"output_format", "JPEG"}, {"overwrite", false}});
    tracker.track(QStringLiteral("Second"), {{"text", "line\nbreak \"quoted\""}});

    const QList<QJsonObject> events = readEvents();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0]["event"].toString(), "CLI Started");
    EXPECT_EQ(events[0]["uniqueId"].toString(), "abc-123");
    EXPECT_TRUE(events[0]["isDev"].toBool());
    const QJsonObject data = events[0]["data"].toObject();
    EXPECT_EQ(data["files_total"].toInt(), 3);
    EXPECT_EQ(data["output_format"].toString(), "JPEG");
    EXPECT_FALSE(data["overwrite"].toBool());
    // A newline inside a value must not split the record.
    EXPECT_EQ(events[1]["data"].toObject()["text"].toString(), "line\nbreak \"quoted\"");
}

TEST_F(EventTracker, AFullFileBecomesTheEarlierOneAndANewOneBegins)
{
    QDir().mkpath(QFileInfo(eventsFile()).absolutePath());
    // A line is 16 bytes: the earlier file, asked for 10, gets one line, and the current one ends
    // at the first multiple of 16 that reaches the limit.
    const QByteArray line = R"({"event":"Old"})" "\n";
    for (const auto &[name, size] : {std::pair{eventsFile() + QStringLiteral(".1"), qint64(10)},
                                     std::pair{eventsFile(), VEventTracker::kEventsFileLimit}}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        while (file.size() < size)
            file.write(line);
    }
    // Taken before tracking, to recognise the full file under its new name by its size.
    const qint64 fullSize = QFileInfo(eventsFile()).size();

    VEventTracker tracker;
    tracker.track(QStringLiteral("New"), {});
    // A second event shows that the new file is appended to and not turned over again.
    tracker.track(QStringLiteral("Newer"), {});

    const QList<QJsonObject> events = readEvents();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].value("event").toString(), "New");
    EXPECT_EQ(QFileInfo(eventsFile() + QStringLiteral(".1")).size(), fullSize);
    // The full file was made above with default permissions, so this mode comes from the turn
    // itself.
    EXPECT_EQ(modeOf(eventsFile() + QStringLiteral(".1")), 0600);
}

TEST_F(EventTracker, DisabledTrackerRecordsNothing)
{
    VEventTracker tracker;
    tracker.setEnabled(false);
    tracker.track(QStringLiteral("Ignored"));
    EXPECT_FALSE(QFile::exists(eventsFile()));

    // The same tracker goes on, which shows that the switch takes effect at the next event.
    tracker.setEnabled(true);
    tracker.track(QStringLiteral("Kept"));
    const QList<QJsonObject> events = readEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0]["event"].toString(), "Kept");
}

TEST_F(EventTracker, FileIsPrivateToItsOwner)
{
    VEventTracker tracker;
    tracker.track(QStringLiteral("Any"));
    // Looks only at the read bits of group and others; the exact mode is checked in
    // FileAndFolderAreForTheOwnerOnly.
    EXPECT_EQ(QFile::permissions(eventsFile()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
}

} // namespace
