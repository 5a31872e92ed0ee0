/*
 * Describes one 12-byte TIFF directory entry, read in on-disk field order through a stream whose
 * byte order the caller has already set.
 */
#include <sensortone/imagefiledirectory.h>

#include <QDataStream>

unsigned short ImageFileDirectory::tag() const
{
    return m_tag;
}

ImageFileDirectory::Type ImageFileDirectory::type() const
{
    return m_type >= BYTE && m_type <= DOUBLE ? static_cast<Type>(m_type) : UNDEFINED;
}

unsigned int ImageFileDirectory::count() const
{
    return m_count;
}

unsigned int ImageFileDirectory::offset() const
{
    return m_offset;
}

unsigned int ImageFileDirectory::typeSize() const
{
    switch (m_type) {
    case SHORT:
    case SSHORT:
        return 2;
    case LONG:
    case SLONG:
    case FLOAT:
        return 4;
    case RATIONAL:
    case SRATIONAL:
    case DOUBLE:
        return 8;
    default:
        // Unknown types count as single bytes, like BYTE.
        return 1;
    }
}

unsigned int ImageFileDirectory::totalSize() const
{
    // The product is 32-bit and wraps for huge counts; DCPReader::load multiplies in 64 bits
    // instead.
    return typeSize() * m_count;
}

QDataStream &operator>>(QDataStream &stream, ImageFileDirectory &entry)
{
    return stream >> entry.m_tag >> entry.m_type >> entry.m_count >> entry.m_offset;
}
