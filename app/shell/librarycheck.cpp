/*
 * Reads 64-bit ELF files directly, without loading them, to find out whether their segments lie
 * within the file. libraryDefect checks the header, then the program header table, then the
 * segments; each step relies on the one before, and only then does neededNames follow the dynamic
 * section to the names of dependencies. ownLibraryDefect repeats this over the dependencies found
 * in the same folder.
 */
#include "librarycheck.h"

#include <QFile>
#include <QSet>

#include <elf.h>

#include <cstring>

namespace {

// The file offset of a virtual address, through the loadable segment that holds it; -1 when none does.
qint64 fileOffsetOf(const QList<Elf64_Phdr> &segments, Elf64_Addr address)
{
    // The lower bound is tested first so that the unsigned subtraction cannot wrap. With p_vaddr
    // 0x1000, p_offset 0x400 and p_filesz 0x200, address 0x1100 gives 0x500 and 0x1200 gives no
    // match. p_filesz is used because memory beyond it has no bytes in the file.
    for (const Elf64_Phdr &segment : segments) {
        if (segment.p_type == PT_LOAD && address >= segment.p_vaddr
            && address - segment.p_vaddr < segment.p_filesz)
            return qint64(segment.p_offset + (address - segment.p_vaddr));
    }
    return -1;
}

// Bytes of the file from offset on; shorter when the file ends first.
QByteArray readAt(QFile &file, qint64 offset, qint64 length)
{
    return file.seek(offset) ? file.read(length) : QByteArray();
}

// The DT_NEEDED names of a dynamic section that lies within the file.
QStringList neededNames(QFile &file, const QList<Elf64_Phdr> &segments, const Elf64_Phdr &dynamic)
{
    const QByteArray section = readAt(file, qint64(dynamic.p_offset), qint64(dynamic.p_filesz));
    // Entries are collected first and names resolved later, because a DT_NEEDED entry may stand
    // before the DT_STRTAB entry that its offset refers to.
    QList<Elf64_Dyn> entries;
    Elf64_Addr stringTable = 0;
    Elf64_Xword stringTableSize = 0;
    for (qsizetype at = 0; at + qsizetype(sizeof(Elf64_Dyn)) <= section.size(); at += sizeof(Elf64_Dyn)) {
        Elf64_Dyn entry;
        std::memcpy(&entry, section.constData() + at, sizeof entry);
        if (entry.d_tag == DT_NULL)
            break;
        if (entry.d_tag == DT_STRTAB)
            stringTable = entry.d_un.d_ptr;
        else if (entry.d_tag == DT_STRSZ)
            stringTableSize = entry.d_un.d_val;
        entries.append(entry);
    }
    // DT_STRTAB holds a virtual address, not a file offset, so it has to be mapped through the
    // segments.
    const qint64 offset = fileOffsetOf(segments, stringTable);
    if (offset < 0)
        return {};
    const QByteArray strings = readAt(file, offset, qint64(stringTableSize));
    QStringList names;
    for (const Elf64_Dyn &entry : std::as_const(entries)) {
        if (entry.d_tag != DT_NEEDED || entry.d_un.d_val >= Elf64_Xword(strings.size()))
            continue;
        // The offset was checked against the bytes really read, and QByteArray ends its data with
        // a zero, so a name without a terminator stops at the end of the table.
        names.append(QString::fromUtf8(strings.constData() + entry.d_un.d_val));
    }
    return names;
}

} // namespace

QString libraryDefect(const QString &path, QStringList *needed)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const qint64 size = file.size();
    const QByteArray start = readAt(file, 0, sizeof(Elf64_Ehdr));
    Elf64_Ehdr header;
    if (start.size() < qsizetype(sizeof header) || !start.startsWith(ELFMAG))
        return QStringLiteral("not a shared library");
    std::memcpy(&header, start.constData(), sizeof header);
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_type != ET_DYN
        || header.e_phentsize != sizeof(Elf64_Phdr))
        return QStringLiteral("not a shared library of this system");
    const quint64 fileSize = quint64(size);
    // Written as a subtraction so that a huge e_phoff cannot overflow a sum. In a file of 1000
    // bytes with e_phoff 64, 936 bytes remain: 16 headers of 56 bytes (896) fit, 17 (952) do not.
    if (header.e_phoff > fileSize || quint64(header.e_phnum) * sizeof(Elf64_Phdr) > fileSize - header.e_phoff)
        return QStringLiteral("truncated (%1 bytes)").arg(size);

    const QByteArray table = readAt(file, qint64(header.e_phoff), header.e_phnum * qint64(sizeof(Elf64_Phdr)));
    QList<Elf64_Phdr> segments(header.e_phnum);
    std::memcpy(segments.data(), table.constData(), size_t(table.size()));
    const Elf64_Phdr *dynamic = nullptr;
    for (const Elf64_Phdr &segment : std::as_const(segments)) {
        if ((segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC)
            && (segment.p_offset > fileSize || segment.p_filesz > fileSize - segment.p_offset))
            return QStringLiteral("truncated (%1 bytes, a segment ends at %2)")
                .arg(size)
                .arg(segment.p_offset + segment.p_filesz);
        if (segment.p_type == PT_DYNAMIC)
            dynamic = &segment;
    }
    if (!dynamic)
        return QStringLiteral("not a shared library");
    if (needed)
        *needed = neededNames(file, segments, *dynamic);
    return {};
}

QString ownLibraryDefect(const QString &folder, const QString &name)
{
    QStringList pending{name};
    QSet<QString> checked;
    while (!pending.isEmpty()) {
        const QString current = pending.takeFirst();
        const QString path = folder + QLatin1Char('/') + current;
        // Skipping checked names ends the loop when libraries depend on each other. A dependency
        // absent from the folder is passed over, but the library asked for is checked even then,
        // so that its absence is reported.
        if (checked.contains(current) || (current != name && !QFile::exists(path)))
            continue;
        checked.insert(current);
        QStringList needed;
        const QString defect = libraryDefect(path, &needed);
        if (!defect.isEmpty())
            return QStringLiteral("%1: %2").arg(path, defect);
        pending.append(needed);
    }
    return {};
}
