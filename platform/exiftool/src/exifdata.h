#pragma once

#include <exiftoolif/exiftool.h>

#include <QByteArray>
#include <QHash>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// One data item. Containers own their elements; `owner` marks an element so that releasing it
// by mistake does not free it twice.
struct ExifData {
    int type = ExifDataNone;
    double number = 0.0;
    QByteArray bytes; // string (UTF-8) or binary content
    std::vector<ExifData *> items;
    std::vector<std::pair<QByteArray, ExifData *>> entries; // hash, in insertion order
    QHash<QByteArray, std::size_t> index;
    std::size_t keyCursor = 0;
    const ExifData *owner = nullptr;

    ExifData() = default;
    ExifData(const ExifData &) = delete;
    ExifData &operator=(const ExifData &) = delete;
    ~ExifData();

    static ExifData *none();
    static ExifData *makeNumber(double value);
    static ExifData *makeString(const QByteArray &utf8);
    static ExifData *makeBinary(const QByteArray &data);
    static ExifData *makeList();
    static ExifData *makeHash();

    void append(ExifData *item);
    // Sets or replaces the value of a key; the hash keeps the first position of the key.
    void insert(const QByteArray &key, ExifData *value);
    ExifData *value(const QByteArray &key) const;
    ExifData *clone() const;
};

// The shared "no value" item, returned for absent keys; releasing it does nothing.
ExifData *exifDataNoValue();

// Parses one JSON value as ExifTool writes it: numbers become numbers, "base64:" strings binary
// items, other strings strings, arrays lists and objects hashes in document order.
// Returns null on malformed text.
ExifData *parseExifJson(const QByteArray &json);
