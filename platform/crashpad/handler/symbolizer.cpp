/*
 * Turns addresses of a crashed process into module, file offset and function name. The constructor
 * parses the maps text into mappings; resolve finds the mapping around an address, converts the
 * address to a file offset and then, through the ELF load segments, to the virtual address used by
 * the symbol table. Symbols are read from the mapped files on first use and cached by path. The
 * cache changes inside const methods, so one instance must not be used from several threads at
 * once.
 */
#include "symbolizer.h"

#include <QFile>

#include <cxxabi.h>
#include <elf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

struct Symbolizer::ElfSymbols
{
    struct Symbol
    {
        uint64_t value;
        uint64_t size;
        QByteArray name;
    };
    struct Segment
    {
        uint64_t offset;
        uint64_t vaddr;
        // The size in the file, not in memory, because resolve matches segments by file offset.
        uint64_t size;
    };
    std::vector<Symbol> symbols; // sorted by value
    std::vector<Segment> segments;

    bool load(const QString &path);
    const Symbol *find(uint64_t vaddr) const;
};

namespace {

// Subtracting instead of adding keeps a huge offset from wrapping around: with 100 bytes of data
// and offset 90, 10 remain, so a 16-byte T is refused. The copy avoids reading T from an unaligned
// address.
template <typename T>
bool readAt(const QByteArray &data, uint64_t offset, T *out)
{
    if (offset > uint64_t(data.size()) || uint64_t(data.size()) - offset < sizeof(T))
        return false;
    std::memcpy(out, data.constData() + offset, sizeof(T));
    return true;
}

QString demangle(const QByteArray &name)
{
    // When demangling fails the name is returned as it stands. On success the text was allocated
    // with malloc and belongs to the caller, hence the free.
    int status = 0;
    char *text = abi::__cxa_demangle(name.constData(), nullptr, nullptr, &status);
    if (status != 0 || !text)
        return QString::fromUtf8(name);
    QString result = QString::fromUtf8(text);
    std::free(text);
    return result;
}

} // namespace

bool Symbolizer::ElfSymbols::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    Elf64_Ehdr header;
    if (!readAt(data, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64)
        return false;

    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr program;
        if (readAt(data, header.e_phoff + uint64_t(i) * header.e_phentsize, &program) && program.p_type == PT_LOAD)
            segments.push_back({program.p_offset, program.p_vaddr, program.p_filesz});
    }

    // Prefer the full symbol table; stripped files still have the dynamic one.
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    for (int i = 0; i < header.e_shnum; ++i) {
        // With segments but no complete section table the file still counts as loaded; it just has
        // no symbols.
        if (!readAt(data, header.e_shoff + uint64_t(i) * header.e_shentsize, &sections[size_t(i)]))
            return !segments.empty();
    }
    for (uint32_t wanted : {uint32_t(SHT_SYMTAB), uint32_t(SHT_DYNSYM)}) {
        for (const Elf64_Shdr &section : sections) {
            if (section.sh_type != wanted || section.sh_link >= sections.size() || section.sh_entsize == 0)
                continue;
            const Elf64_Shdr &strings = sections[section.sh_link];
            for (uint64_t offset = 0; offset + sizeof(Elf64_Sym) <= section.sh_size; offset += section.sh_entsize) {
                Elf64_Sym symbol;
                if (!readAt(data, section.sh_offset + offset, &symbol))
                    break;
                // Imported functions usually have value 0 because their code is in another file,
                // so they would match nothing here.
                if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_value == 0
                    || symbol.st_name >= strings.sh_size)
                    continue;
                const char *name = data.constData() + strings.sh_offset + symbol.st_name;
                const size_t room = size_t(strings.sh_size - symbol.st_name);
                symbols.push_back({symbol.st_value, symbol.st_size, QByteArray(name, int(strnlen(name, room)))});
            }
        }
        // Stops at the first kind of table that gave a function, so the two are not mixed.
        if (!symbols.empty())
            break;
    }
    std::sort(symbols.begin(), symbols.end(),
              [](const Symbol &a, const Symbol &b) { return a.value < b.value; });
    return true;
}

const Symbolizer::ElfSymbols::Symbol *Symbolizer::ElfSymbols::find(uint64_t vaddr) const
{
    // This gives the first symbol above vaddr, so candidates lie before it. With symbols at 0x100
    // (size 0x20) and 0x200, 0x110 finds the first, while 0x130 lies past its end and gives null.
    // A symbol of size 0 covers one byte and is otherwise stepped over to try the one before.
    auto it = std::upper_bound(symbols.begin(), symbols.end(), vaddr,
                               [](uint64_t value, const Symbol &symbol) { return value < symbol.value; });
    while (it != symbols.begin()) {
        --it;
        if (vaddr < it->value + std::max<uint64_t>(it->size, 1))
            return &*it;
        if (it->size != 0)
            return nullptr;
    }
    return nullptr;
}

Symbolizer::Symbolizer(const QByteArray &maps)
{
    for (const QByteArray &line : maps.split('\n')) {
        // start-end perms offset dev inode path
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Anonymous memory and entries such as [stack] have no file path, so addresses in them
        // resolve without a module.
        if (fields.size() < 6 || !fields[5].startsWith('/'))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        if (range.size() != 2)
            continue;
        bool ok1 = false, ok2 = false, ok3 = false;
        // The path is cut from the original line, because splitting would break it at spaces.
        Mapping mapping{range[0].toULongLong(&ok1, 16), range[1].toULongLong(&ok2, 16),
                        fields[2].toULongLong(&ok3, 16),
                        QString::fromUtf8(line.mid(line.indexOf(fields[5])).trimmed())};
        if (ok1 && ok2 && ok3)
            mappings.append(mapping);
    }
}

// Defined here because deleting the cached ElfSymbols needs the complete type.
Symbolizer::~Symbolizer() = default;

const Symbolizer::ElfSymbols *Symbolizer::symbolsFor(const QString &path) const
{
    auto found = cache.find(path);
    if (found == cache.end()) {
        auto symbols = std::make_unique<ElfSymbols>();
        if (!symbols->load(path))
            symbols.reset();
        // A failed load is stored as null, so later frames in that module do not read the file
        // again. The cache owns the returned object.
        found = cache.emplace(path, std::move(symbols)).first;
    }
    return found->second.get();
}

Symbolizer::Frame Symbolizer::resolve(uint64_t address, bool isReturnAddress) const
{
    Frame frame;
    frame.address = address;
    // A return address points behind the call; the call itself is one byte earlier.
    const uint64_t lookup = isReturnAddress && address > 0 ? address - 1 : address;
    for (const Mapping &mapping : mappings) {
        if (lookup < mapping.start || lookup >= mapping.end)
            continue;
        frame.module = mapping.path;
        // Take a mapping at 0x7000 with file offset 0x1000 and the return address 0x7250. The
        // offset is 0x1250 and the lookup offset 0x124f; a segment with offset 0x1000 and vaddr
        // 0x2000 turns that into 0x224f. For a function at 0x2200 the function offset is 0x50,
        // with the subtracted byte added back.
        frame.offset = address - mapping.start + mapping.fileOffset;
        const ElfSymbols *elf = symbolsFor(mapping.path);
        if (!elf)
            break;
        const uint64_t fileOffset = lookup - mapping.start + mapping.fileOffset;
        for (const auto &segment : elf->segments) {
            if (fileOffset < segment.offset || fileOffset >= segment.offset + segment.size)
                continue;
            const uint64_t vaddr = fileOffset - segment.offset + segment.vaddr;
            if (const auto *symbol = elf->find(vaddr)) {
                frame.function = demangle(symbol->name);
                frame.functionOffset = vaddr + (address - lookup) - symbol->value;
            }
            break;
        }
        break;
    }
    return frame;
}
