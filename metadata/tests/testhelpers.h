// Helpers shared by the metadata tests: a log recorder and real metadata read with exiftool.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "messagecapture.h"
#include "qtprinters.h"

// The metadata library's own messages, logged while it lives; Qt's categories (such as
// "qt.gui.icc") are not ours to check.
class MetadataLog : public MessageCapture
{
public:
    MetadataLog() : MessageCapture("varnel.metadata") {}
};

// The metadata of files under the shared exiftool test folder, read as the ExifTool bridge stores
// it ("Group:Tag" keys, numbers as qlonglong or double), keyed by file name.
QMap<QString, QVariantMap> readExifTool(const QStringList &fileNames);
