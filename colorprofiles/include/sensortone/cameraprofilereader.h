#pragma once

#include <sensortone/cameraprofiledata.h>
#include <sensortone/sensortone_export.h>

#include <QByteArray>
#include <QString>

class QDataStream;

// Reads camera-profile files: a gzip stream (or plain content) beginning with "VRNL", a version,
// and the offsets and lengths of a JSON section, a look-table section and two unused sections.
class SENSORTONE_EXPORT CameraProfileReader
{
public:
    // Largest content accepted, inflated or plain.
    static constexpr qint64 kMaxContentSize = 32 * 1024 * 1024;

    CameraProfileReader();

    // A file or resource path; an unreadable or malformed file gives an invalid profile.
    CameraProfileData load(QString path);
    // Inflates a complete gzip or zlib stream; empty on any error, on a truncated stream and on
    // output beyond kMaxContentSize.
    static QByteArray gzipUncompress(const QByteArray &data);
    // Decodes decompressed content; sections reaching beyond the content make it invalid.
    CameraProfileData parse(QByteArray &data);
    // One section; empty when offset or length is 0 or the section reaches beyond the stream.
    QByteArray readData(QDataStream &stream, unsigned int offset, unsigned int length);
};
