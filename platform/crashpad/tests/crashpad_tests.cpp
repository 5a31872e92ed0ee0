#include <crashpad/crashreportdatabase.h>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Whether a process whose command line mentions text is still running.
bool processMentions(const QString &text)
{
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text.toUtf8()))
            return true;
    }
    return false;
}

bool waitUntilGone(const QString &text)
{
    QDeadlineTimer deadline(5000);
    while (processMentions(text)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

struct CrashCase
{
    const char *name;
    const char *mode;
    const char *signalName;
    const char *function;
};

const CrashCase kCrashCases[] = {
    {"null_write", "segv", "SIGSEGV", "crashWithNullWrite"},
    {"abort", "abort", "SIGABRT", "crashWithAbort"},
};

class CrashReport : public ::testing::TestWithParam<CrashCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        database = dir.filePath(QStringLiteral("Logs/../crashpad"));
        attachment = dir.filePath(QStringLiteral("run.vxlog"));
        QFile log(attachment);
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write("[2024-01-01 00:00:00.000,   0.00 ns] [1] Info  | last line before the crash \n");
    }

    int run(const char *mode, QProcess::ExitStatus *status)
    {
        QProcess client;
        client.start(QStringLiteral(CRASHING_CLIENT),
                     {QStringLiteral(CRASHPAD_HANDLER), database, attachment, QString::fromLatin1(mode)});
        EXPECT_TRUE(client.waitForFinished(30000));
        *status = client.exitStatus();
        return client.exitCode();
    }

    QTemporaryDir dir;
    QString database;
    QString attachment;
};

TEST_P(CrashReport, CrashWritesReportWithStackAnnotationsAndLog)
{
    const CrashCase &crash = GetParam();
    QProcess::ExitStatus status{};
    run(crash.mode, &status);
    EXPECT_EQ(status, QProcess::CrashExit);

    const auto db = crashpad::CrashReportDatabase::Initialize(base::FilePath(database.toStdString()));
    ASSERT_TRUE(db);
    const auto reports = db->Reports();
    ASSERT_EQ(reports.size(), 1u);
    const QString folder = QString::fromStdString(reports.front().value());
    const QJsonObject report = readJson(folder + QStringLiteral("/report.json"));

    EXPECT_EQ(report.value(QStringLiteral("signalName")).toString(), QLatin1String(crash.signalName));
    QStringList functions;
    for (const QJsonValue &frame : report.value(QStringLiteral("frames")).toArray())
        functions.append(frame.toObject().value(QStringLiteral("function")).toString());
    EXPECT_TRUE(functions.join(QLatin1Char('\n')).contains(QLatin1String(crash.function)))
        << functions.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(functions.join(QLatin1Char('\n')).contains(QLatin1String("main+")));

    const QJsonObject annotations = report.value(QStringLiteral("annotations")).toObject();
    EXPECT_EQ(annotations.value(QStringLiteral("appName")).toString(), QStringLiteral("Crash Test"));
    EXPECT_EQ(annotations.value(QStringLiteral("format")).toString(), QStringLiteral("minidump"));
    EXPECT_FALSE(annotations.contains(QStringLiteral("token")));

    QFile copy(folder + QStringLiteral("/attachments/run.vxlog"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().contains("last line before the crash"));
    EXPECT_TRUE(waitUntilGone(database));
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashReport, ::testing::ValuesIn(kCrashCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CrashReport, NormalExitLeavesNoReportAndEndsHandler)
{
    QProcess::ExitStatus status{};
    EXPECT_EQ(run("exit", &status), 0);
    EXPECT_EQ(status, QProcess::NormalExit);
    EXPECT_TRUE(waitUntilGone(database));
    const auto db = crashpad::CrashReportDatabase::Initialize(base::FilePath(database.toStdString()));
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->Reports().empty());
}

TEST(CrashReportDatabase, FolderThatCannotBeCreatedGivesNoDatabase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(crashpad::CrashReportDatabase::Initialize(base::FilePath(blocker.fileName().toStdString() + "/db")));

    const auto db = crashpad::CrashReportDatabase::Initialize(base::FilePath(dir.filePath(QStringLiteral("db")).toStdString()));
    ASSERT_TRUE(db);
    bool enabled = true;
    ASSERT_TRUE(db->GetSettings()->GetUploadsEnabled(&enabled));
    EXPECT_FALSE(enabled);
    ASSERT_TRUE(db->GetSettings()->SetUploadsEnabled(true));
    ASSERT_TRUE(db->GetSettings()->GetUploadsEnabled(&enabled));
    EXPECT_TRUE(enabled);
}

} // namespace
