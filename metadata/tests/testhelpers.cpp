#include "testhelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QProcess>

namespace {

QMutex g_mutex;
QList<LogLine> g_lines;

} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Only the library's own lines; Qt's categories (such as "qt.gui.icc") are not ours to check.
    if (context.category && qstrcmp(context.category, "default") != 0)
        return;
    QMutexLocker lock(&g_mutex);
    g_lines.append({type, message});
}

QList<LogLine> LogCapture::lines() const
{
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

QStringList LogCapture::texts() const
{
    QStringList result;
    for (const LogLine &line : lines())
        result.append(line.text);
    return result;
}

bool LogCapture::has(QtMsgType type, const QString &prefix) const
{
    for (const LogLine &line : lines()) {
        if (line.type == type && line.text.startsWith(prefix))
            return true;
    }
    return false;
}

QMap<QString, QVariantMap> readExifTool(const QStringList &fileNames)
{
    const QDir folder(QStringLiteral(VARNEL_TESTDATA_DIR "/exiftool"));
    QStringList arguments = {QStringLiteral("-j"), QStringLiteral("-G"), QStringLiteral("-n")};
    for (const QString &name : fileNames)
        arguments.append(folder.filePath(name));

    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), arguments);
    if (!exiftool.waitForFinished(60000)) {
        ADD_FAILURE() << "exiftool did not finish: " << exiftool.errorString();
        return {};
    }
    const QJsonDocument document = QJsonDocument::fromJson(exiftool.readAllStandardOutput());
    QMap<QString, QVariantMap> result;
    for (const QJsonValue &entry : document.array()) {
        const QJsonObject object = entry.toObject();
        const QString file = QFileInfo(object.value(QStringLiteral("SourceFile")).toString()).fileName();
        result.insert(file, object.toVariantMap());
    }
    if (result.size() != fileNames.size())
        ADD_FAILURE() << "exiftool read " << result.size() << " of " << fileNames.size() << " files";
    return result;
}

std::ostream &operator<<(std::ostream &out, const QString &text)
{
    return out << text.toStdString();
}
