#include "integrationslog.h"

#include <fileidentity/fileidentity.h>
#include <integrations/launchrequest.h>
#include <pixkit/imageformats.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcIntegrations, "varnel.integrations")

namespace {

QString readProcFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

LaunchRequest::LaunchRequest(const QStringList &arguments) : supportedFormats(imageformats::supported())
{
    // After "--" every argument names a file, even one that reads like an option or the URL.
    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        qCInfo(lcIntegrations) << "Processing argument" << argument;
        if (optionsEnded) {
            addNamedFile(argument);
        } else if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (&argument != &arguments.first() && QFileInfo(argument).isFile()) {
            // A photo whose name reads like the editor option or the URL (as a shell's "*.jpg"
            // hands it on) is a photo of the user's own, never a request to write over the others.
            addNamedFile(argument);
        } else if (argument.startsWith(QLatin1String("--editor"))) {
            forcedEditor = argument.size() > 8 && argument.at(8) == QLatin1Char('=') ? argument.mid(9) : argument;
            if (forcedEditor.startsWith(QLatin1Char('"')) || forcedEditor.startsWith(QLatin1Char('\'')))
                forcedEditor.remove(0, 1);
            if (forcedEditor.endsWith(QLatin1Char('"')) || forcedEditor.endsWith(QLatin1Char('\'')))
                forcedEditor.chop(1);
            qCInfo(lcIntegrations) << "Set external editor from CLI argument:" << forcedEditor;
        } else if (argument.startsWith(QLatin1String("varnel:"), Qt::CaseInsensitive)) {
            // On Linux the URL event arrives as an argument.
            const QUrl url(argument);
            qCInfo(lcIntegrations) << "Received URL:" << url;
            const QString editor = editorFromUrl(url);
            if (!editor.isNull())
                forcedEditor = editor;
        } else if (&argument == &arguments.first()) {
            addFile(argument); // the program's own name
        } else {
            addNamedFile(argument);
        }
    }
    parentPid = readParentPid();
    processName = processNameOf(parentPid);
    detectExternalEditor();
    qCInfo(lcIntegrations) << "Parent process ID:" << parentPid << processName << externalEditor;
    if (files.isEmpty()) {
        qCInfo(lcIntegrations) << "No valid files passed, not running as external editor mode.";
        externalEditor.clear();
    }
}

LaunchRequest::Intake LaunchRequest::addFile(const QString &name)
{
    if (name.isEmpty())
        return Intake::Unsupported;
    // Resolved here: a name handed to another process must not depend on its working folder, and
    // one file reached by two spellings opens once, under one name in this and later launches.
    const QString path = fileidentity::resolved(QDir::current().absoluteFilePath(name));
    // A name that was not valid text (decoded with replacement characters) names no file.
    if (path.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(path))
        return Intake::Missing;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (!supportedFormats.contains(suffix))
        return Intake::Unsupported;
    if (fileSet.contains(path))
        return Intake::AlreadyPending;
    // A FIFO, socket or device is no photo: reading one waits for a writer or reads a stream.
    const QFileInfo info(path);
    if (!info.isFile() && !info.isDir())
        return Intake::Missing;
    files.append(path);
    fileSet.insert(path);
    return Intake::Taken;
}

void LaunchRequest::addNamedFile(const QString &name)
{
    if (addFile(name) != Intake::Missing)
        return;
    const QString path = QDir::current().absoluteFilePath(name);
    if (!invalidFiles.contains(path))
        invalidFiles.append(path);
}

void LaunchRequest::addHandedOverFile(const QString &name)
{
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        addNamedFile(name);
    else if (!invalidFiles.contains(name))
        invalidFiles.append(name);
}

bool LaunchRequest::isHostPluginLaunch(const QStringList &arguments)
{
    return !arguments.isEmpty() && arguments.first() == QLatin1String("Varnel_Lumvex_PS_Plugin");
}

quint64 LaunchRequest::readParentPid()
{
    const QString stat = readProcFile(QStringLiteral("/proc/self/stat"));
    const int close = stat.lastIndexOf(QLatin1Char(')'));
    if (close < 0)
        return 0;
    const QStringList fields = stat.mid(close + 2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // After the command name: state, ppid, pgrp, session, ... nice is the 17th.
    if (fields.size() < 17)
        return 0;
    const int open = stat.indexOf(QLatin1Char('('));
    const QString comm = stat.mid(open + 1, close - open - 1);
    const quint64 ppid = fields.at(1).toULongLong();
    qCInfo(lcIntegrations).noquote() << "Proc PID Info:"
                                     << "\nPID:" << getpid() << "\nParent PID:" << ppid
                                     << "\nComm:" << comm << "\nName:" << processNameOf(getpid())
                                     << "\nGID:" << getgid() << "\nPGID:" << fields.at(2)
                                     << "\nNice:" << fields.at(16);
    return ppid;
}

QString LaunchRequest::processNameOf(quint64 pid)
{
    const QString base = QStringLiteral("/proc/%1/").arg(pid);
    QString exe = QFileInfo(base + QStringLiteral("exe")).symLinkTarget();
    exe.remove(QStringLiteral(" (deleted)"));
    if (!exe.isEmpty())
        return QFileInfo(exe).fileName();
    const QString cmdline = readProcFile(base + QStringLiteral("cmdline"));
    const QString first = cmdline.section(QChar(0), 0, 0);
    if (!first.isEmpty())
        return QFileInfo(first).fileName();
    return readProcFile(base + QStringLiteral("comm")).trimmed();
}

void LaunchRequest::detectExternalEditor()
{
    if (!forcedEditor.isEmpty()) {
        qCInfo(lcIntegrations) << "External editor forced to" << forcedEditor;
        externalEditor = forcedEditor;
        return;
    }
    // Whatever started this process, only a launch that names its host writes over the files it
    // was given: a parent process proves nothing about who asked.
    qCInfo(lcIntegrations) << "No external editor named, not running in external editor mode.";
}

QString LaunchRequest::editorFromUrl(const QUrl &url)
{
    const QString prefix = QStringLiteral("/editor/");
    if (url.scheme() != QLatin1String("varnel"))
        return {};
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(prefix))
        return {};
    return path.mid(prefix.size());
}
