#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>

// Maps addresses of a crashed process to module, file offset and function name, from the text of
// its /proc/<pid>/maps and the symbol tables of the mapped ELF files.
class Symbolizer
{
public:
    struct Frame
    {
        uint64_t address = 0;
        QString module;
        uint64_t offset = 0;   // in the module file
        QString function;      // demangled, empty when unknown
        uint64_t functionOffset = 0;
    };

    explicit Symbolizer(const QByteArray &maps);
    ~Symbolizer();

    Frame resolve(uint64_t address, bool isReturnAddress) const;

private:
    struct Mapping
    {
        uint64_t start;
        uint64_t end;
        uint64_t fileOffset;
        QString path;
    };
    struct ElfSymbols;

    const ElfSymbols *symbolsFor(const QString &path) const;

    QList<Mapping> mappings;
    mutable std::map<QString, std::unique_ptr<ElfSymbols>> cache;
};
