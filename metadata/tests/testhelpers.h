// Helpers shared by the metadata tests: a log recorder and real metadata read with exiftool.
#ifndef METADATA_TESTS_TESTHELPERS_H
#define METADATA_TESTS_TESTHELPERS_H

#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <ostream>

struct LogLine
{
    QtMsgType type;
    QString text;
};

// Records the messages of the "default" category while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<LogLine> lines() const;
    QStringList texts() const;
    // Whether some line of this type starts with the prefix.
    bool has(QtMsgType type, const QString &prefix) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    QtMessageHandler m_previous = nullptr;
};

// The metadata of files under the shared exiftool test folder, read as the ExifTool bridge stores
// it ("Group:Tag" keys, numbers as qlonglong or double), keyed by file name.
QMap<QString, QVariantMap> readExifTool(const QStringList &fileNames);

std::ostream &operator<<(std::ostream &out, const QString &text);

#endif // METADATA_TESTS_TESTHELPERS_H
