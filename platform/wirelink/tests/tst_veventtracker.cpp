#include <wirelink/veventtracker.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {

QString eventsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/events.jsonl");
}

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

class EventTracker : public ::testing::Test
{
protected:
    void SetUp() override { QFile::remove(eventsFile()); }
};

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

TEST_F(EventTracker, DisabledTrackerRecordsNothing)
{
    VEventTracker tracker;
    tracker.setEnabled(false);
    tracker.track(QStringLiteral("Ignored"));
    EXPECT_FALSE(QFile::exists(eventsFile()));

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
    EXPECT_EQ(QFile::permissions(eventsFile()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
}

} // namespace
