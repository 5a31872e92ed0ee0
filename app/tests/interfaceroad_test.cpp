// The interface road: the first instance opens the main window and runs until it is told to end,
// and a later launch that the running instance takes over ends with 0 without the closing line.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

class InterfaceRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Each launch gets this test's own run-time, data and socket folders.
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
            const QString path = home.filePath(QString::fromLatin1(name));
            QDir().mkpath(path);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            environment.insert(QString::fromLatin1(name), path);
        }
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    }

    int launch(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(LUMVEX_PROGRAM, arguments);
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            return -1000;
        }
        output = QString::fromUtf8(process.readAll());
        return static_cast<signed char>(process.exitCode());
    }

    // Text of every log file the launches wrote.
    QString logs() const
    {
        QString text;
        QDirIterator it(home.path(), {"*.log", "*.txt"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            file.open(QIODevice::ReadOnly);
            text += QString::fromUtf8(file.readAll());
        }
        return text + output;
    }

    // Starts the program, waits until its log holds `line`, then sends it SIGTERM; returns its exit
    // code, or -1000 when the line never came or the program did not end.
    int launchUntil(const QStringList &arguments, const QString &line)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(LUMVEX_PROGRAM, arguments);
        bool seen = false;
        for (int waited = 0; waited < 30000 && !seen && process.state() != QProcess::NotRunning; waited += 50) {
            process.waitForReadyRead(50);
            output += QString::fromUtf8(process.readAll());
            seen = logs().contains(line);
        }
        process.terminate();
        const bool ended = process.waitForFinished(30000);
        output += QString::fromUtf8(process.readAll());
        if (!seen || !ended) {
            process.kill();
            process.waitForFinished();
            return -1000;
        }
        return static_cast<signed char>(process.exitCode());
    }

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString output;
};

TEST_F(InterfaceRoad, FirstInstanceOpensTheMainWindowAndEndsOnTermination)
{
    EXPECT_EQ(launchUntil({}, "Main window loaded"), 0) << output.toStdString();
    const QString text = logs();
    EXPECT_TRUE(text.contains("QML engine loaded")) << text.toStdString();
    EXPECT_TRUE(text.contains("Quitting on signal 15")) << text.toStdString();
    EXPECT_TRUE(text.contains("Exiting app: 0")) << text.toStdString();
}

TEST_F(InterfaceRoad, LaunchTakenOverByTheRunningInstanceEndsWithZero)
{
    const QString image = home.filePath("a.png");
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB888).save(image));

    // A running instance serving the key this launch will have.
    QProcess server;
    server.setProcessEnvironment(environment);
    server.start(INTERCOM_PEER, {"--key", "External Editor"});
    ASSERT_TRUE(server.waitForReadyRead(10000));
    ASSERT_TRUE(server.readLine().startsWith("role server"));

    EXPECT_EQ(launch({image}), 0) << output.toStdString();
    ASSERT_TRUE(server.waitForReadyRead(10000));
    EXPECT_EQ(QString::fromUtf8(server.readLine()).trimmed(), "merge " + image);
    const QString text = logs();
    EXPECT_FALSE(text.contains("Exiting app:")) << text.toStdString();
    EXPECT_FALSE(text.contains("Initializing QML engine"));

    server.write("exit\n");
    server.closeWriteChannel();
    server.waitForFinished(10000);
}

// Thousands of photos in one launch: a SIGTERM that comes while they are being opened still ends the
// window like a quit.
TEST_F(InterfaceRoad, TerminationWhileThousandsOfPhotosOpenEndsTheWindow)
{
    const QString folder = home.filePath("photos");
    ASSERT_TRUE(QDir().mkpath(folder));
    QImage photo(8, 6, QImage::Format_RGB888);
    photo.fill(Qt::darkCyan);
    QStringList photos;
    for (int i = 0; i < 4000; ++i) {
        photos << QStringLiteral("%1/photo%2.png").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        ASSERT_TRUE(photo.save(photos.last()));
    }
    EXPECT_EQ(launchUntil(photos, "Images handed over"), 0) << output.right(2000).toStdString();
    const QString text = logs();
    EXPECT_TRUE(text.contains("Quitting on signal 15")) << text.right(2000).toStdString();
    EXPECT_TRUE(text.contains("Exiting app: 0"));
}

} // namespace
