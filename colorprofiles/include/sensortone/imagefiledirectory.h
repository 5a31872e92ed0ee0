#pragma once

#include <sensortone/sensortone_export.h>

#include <QByteArray>

class QDataStream;

// One entry of a TIFF image file directory.
class SENSORTONE_EXPORT ImageFileDirectory
{
public:
    enum Type : unsigned short {
        BYTE = 1,
        ASCII = 2,
        SHORT = 3,
        LONG = 4,
        RATIONAL = 5,
        SBYTE = 6,
        UNDEFINED = 7,
        SSHORT = 8,
        SLONG = 9,
        SRATIONAL = 10,
        FLOAT = 11,
        DOUBLE = 12,
    };

    ImageFileDirectory() = default;

    unsigned short tag() const;
    // The stored type, or UNDEFINED for a number outside 1 to 12.
    Type type() const;
    unsigned int count() const;
    // The value field: the value itself when it takes at most four bytes, else its offset.
    unsigned int offset() const;
    // Bytes of one value (1 for an unknown type).
    unsigned int typeSize() const;
    // Bytes of all values, in 32-bit arithmetic.
    unsigned int totalSize() const;

    friend SENSORTONE_EXPORT QDataStream &operator>>(QDataStream &stream, ImageFileDirectory &entry);

private:
    unsigned short m_tag = 0;
    unsigned short m_type = 0;
    unsigned int m_count = 0;
    unsigned int m_offset = 0;
};

// An entry with its value bytes.
struct ImageFileDirectoryData
{
    ImageFileDirectory entry;
    QByteArray data;
};
