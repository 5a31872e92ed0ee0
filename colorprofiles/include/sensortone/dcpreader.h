#pragma once

#include <sensortone/imagefiledirectory.h>
#include <sensortone/rationalvalue.h>
#include <sensortone/sensortone_export.h>

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QMap>
#include <QString>

// Reads the tags of a DNG camera-profile file (gzip-compressed or not): the first image file
// directory with each entry's value bytes. Interprets no tag; a reader is meant for one file.
class SENSORTONE_EXPORT DCPReader
{
public:
    DCPReader();

    // False (nothing kept) for a missing file, a wrong marker or version, and a directory or
    // value reaching beyond the file.
    bool load(const QString &path);
    static QByteArray gzipUncompress(const QByteArray &data);

    bool tagInfo(unsigned short tag, unsigned int &count, ImageFileDirectory::Type &type) const;
    // Typed readers: count values of the reader's width in the file's byte order; values beyond
    // the tag's bytes read as 0. False, out untouched, when the tag is absent.
    bool tagData(unsigned short tag, QByteArray *out) const;
    bool tagData(unsigned short tag, float *out) const;
    bool tagData(unsigned short tag, unsigned int *out) const;
    bool tagData(unsigned short tag, unsigned short *out) const;
    bool rationalTagData(unsigned short tag, impl::RationalValue<unsigned int> *out) const;
    bool rationalTagData(unsigned short tag, impl::RationalValue<int> *out) const;

private:
    template<typename T>
    bool readValues(unsigned short tag, T *out) const;

    QList<ImageFileDirectory> entries;
    QMap<unsigned short, ImageFileDirectoryData> tags;
    QDataStream::ByteOrder byteOrder = QDataStream::LittleEndian;
};
