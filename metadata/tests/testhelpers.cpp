/*
 * Runs the exiftool program once over the named test files and turns its JSON into one tag map per
 * file, adding a test failure when the run does not finish or the file count differs.
 */
#include "testhelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

QMap<QString, QVariantMap> readExifTool(const QStringList &fileNames)
{
    const QDir folder(QStringLiteral(VARNEL_TESTDATA_DIR "/exiftool"));
    // -G puts the group before each tag name, and -n keeps values numeric instead of formatting
    // them as text.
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
        // Keyed by bare name, so equal names from two folders would share one entry.
        const QString file = QFileInfo(object.value(QStringLiteral("SourceFile")).toString()).fileName();
        result.insert(file, object.toVariantMap());
    }
    if (result.size() != fileNames.size())
        ADD_FAILURE() << "exiftool read " << result.size() << " of " << fileNames.size() << " files";
    return result;
}
