#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ownlaunches.h"

// The fake application (fakeeditor/main.cpp) installed as the application `identifier`: a desktop
// entry in the test's private data folder that starts it with `options` before the host's arguments.
// Returns the entry's path.
inline QString installFakeEditor(const QString &identifier, const QStringList &options,
                                 const QString &program = QStringLiteral(FAKE_EDITOR))
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QDir().mkpath(folder);
    QStringList exec{program};
    exec << options;
    for (QString &word : exec)
        word = QLatin1Char('"') + word + QLatin1Char('"');
    const QString path = folder + QLatin1Char('/') + identifier + QStringLiteral(".desktop");
    QFile entry(path);
    if (!entry.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    entry.write("[Desktop Entry]\nType=Application\nName=Fake editor\nExec=" + exec.join(QLatin1Char(' ')).toUtf8()
                + " %F\n");
    return path;
}

// The arguments a fake application recorded with "--record", one per line.
inline QStringList recordedArguments(const QString &recordFile)
{
    QFile file(recordFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Removes the application `identifier` installed by installFakeEditor.
inline void uninstallFakeEditor(const QString &identifier)
{
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) + QLatin1Char('/')
                  + identifier + QStringLiteral(".desktop"));
}

// Text of every log file the real application wrote in the test's private data folder.
inline QString applicationLogText()
{
    QString text;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    for (QDirIterator it(data, {QStringLiteral("*.vxlog")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile log(it.next());
        if (log.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(log.readAll());
    }
    return text;
}

// What a user who closes the real application's window without saving does: once its log shows the
// main window, ends `program` with SIGTERM (a quit). Called again and again while a host waits.
inline void closeWindowOnceShown(const QString &program)
{
    if (applicationLogText().contains(QStringLiteral("Main window loaded")))
        terminateOwnLaunches(program);
}

// Fixture of tests that start the fake application: a private folder with the files it records to
// and waits for, and a clean-up that lets every fake still waiting end and removes what `install`
// installed.
class FakeEditorTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    void TearDown() override
    {
        QFile(stopFile).open(QIODevice::WriteOnly);
        for (const QString &identifier : std::as_const(installed))
            uninstallFakeEditor(identifier);
    }

    QString path(const QString &name) const { return folder.filePath(name); }

    void install(const QString &identifier, const QStringList &options,
                 const QString &program = QStringLiteral(FAKE_EDITOR))
    {
        ASSERT_FALSE(installFakeEditor(identifier, options, program).isEmpty());
        installed << identifier;
    }

    QTemporaryDir folder;
    QString record = path(QStringLiteral("arguments.txt"));
    QString stopFile = path(QStringLiteral("stop"));

private:
    QStringList installed;
};
