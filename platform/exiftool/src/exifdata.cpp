/*
 * Builds trees of data items and turns JSON text into them. parseExifJson gives the text to a
 * recursive reader that moves one position forward through it and creates items with the make
 * functions. Containers take over what append and insert hand them, so deleting the root frees the
 * whole tree. A hash keeps its pairs in a vector for order and a key index into that vector for
 * lookup, and the two must stay in step. In the reader a null pointer means malformed text,
 * whereas a JSON null becomes a real item of type ExifDataNone.
 */
#include "exifdata.h"

#include <cstring>

// Frees children without looking at their owner, so an item may sit in one container only; a
// second place would free it twice.
ExifData::~ExifData()
{
    for (ExifData *item : items)
        delete item;
    for (auto &entry : entries)
        delete entry.second;
}

// One static item for the whole process. Its owner stays null, so code that releases or appends
// items has to recognise it by its address.
ExifData *exifDataNoValue()
{
    static ExifData noValue;
    return &noValue;
}

// A fresh heap item of type ExifDataNone that its receiver must release, unlike the shared one
// from exifDataNoValue.
ExifData *ExifData::none()
{
    return new ExifData;
}

ExifData *ExifData::makeNumber(double value)
{
    auto *item = new ExifData;
    item->type = ExifDataNumber;
    item->number = value;
    return item;
}

ExifData *ExifData::makeString(const QByteArray &utf8)
{
    auto *item = new ExifData;
    item->type = ExifDataString;
    item->bytes = utf8;
    return item;
}

ExifData *ExifData::makeBinary(const QByteArray &data)
{
    auto *item = new ExifData;
    item->type = ExifDataBinary;
    item->bytes = data;
    return item;
}

ExifData *ExifData::makeList()
{
    auto *item = new ExifData;
    item->type = ExifDataList;
    return item;
}

ExifData *ExifData::makeHash()
{
    auto *item = new ExifData;
    item->type = ExifDataHash;
    return item;
}

void ExifData::append(ExifData *item)
{
    item->owner = this;
    items.push_back(item);
}

// Takes ownership of the value. Inserting a, b, a leaves the order a, b, with a still at position
// 0 and holding the last value.
void ExifData::insert(const QByteArray &key, ExifData *value)
{
    value->owner = this;
    const auto found = index.constFind(key);
    if (found != index.constEnd()) {
        // The old value is freed here, so a pointer obtained earlier through value() for this key
        // dangles afterwards.
        delete entries[*found].second;
        entries[*found].second = value;
        return;
    }
    // The size before the pair is added is the position the pair will get, so the index has to be
    // filled first.
    index.insert(key, entries.size());
    entries.emplace_back(key, value);
}

ExifData *ExifData::value(const QByteArray &key) const
{
    const auto found = index.constFind(key);
    return found == index.constEnd() ? exifDataNoValue() : entries[*found].second;
}

// Deep copy that shares no child with the source. The copy starts without an owner and with its
// key cursor at 0, so the caller can release it or put it into another container.
ExifData *ExifData::clone() const
{
    auto *copy = new ExifData;
    copy->type = type;
    copy->number = number;
    copy->bytes = bytes;
    for (const ExifData *item : items)
        copy->append(item->clone());
    for (const auto &entry : entries)
        copy->insert(entry.first, entry.second->clone());
    return copy;
}

namespace {

// Recursive reader over one text. Each parsing method starts at m_pos and, on success, leaves it
// just behind what it read.
class JsonReader
{
public:
    explicit JsonReader(const QByteArray &text) : m_text(text) {}

    // Text left over after the first value makes the whole document malformed, and the finished
    // tree is freed.
    ExifData *document()
    {
        ExifData *result = value(0);
        skipSpace();
        if (result && m_pos != m_text.size()) {
            delete result;
            return nullptr;
        }
        return result;
    }

private:
    // Bounds the recursion, and so the stack. The outermost value has depth 0; one at depth 256 is
    // still read, one at 257 fails the parse.
    static constexpr int kMaxDepth = 256;

    void skipSpace()
    {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                break;
            ++m_pos;
        }
    }

    // Moves on only when the whole word matches, so a failed try leaves the position for the next
    // one.
    bool consume(const char *word)
    {
        const auto length = qsizetype(std::strlen(word));
        if (m_text.mid(m_pos, length) != word)
            return false;
        m_pos += length;
        return true;
    }

    ExifData *value(int depth)
    {
        if (depth > kMaxDepth)
            return nullptr;
        skipSpace();
        if (m_pos >= m_text.size())
            return nullptr;
        const char c = m_text[m_pos];
        if (c == '{')
            return object(depth);
        if (c == '[')
            return array(depth);
        if (c == '"') {
            std::optional<QByteArray> text = string();
            if (!text)
                return nullptr;
            // Content behind the prefix that does not decode strictly is no error: the item then
            // becomes a string with the prefix kept.
            if (text->startsWith("base64:")) {
                const auto decoded = QByteArray::fromBase64Encoding(
                    text->mid(7), QByteArray::AbortOnBase64DecodingErrors);
                if (decoded)
                    return ExifData::makeBinary(*decoded);
            }
            return ExifData::makeString(*text);
        }
        if (consume("true"))
            return ExifData::makeNumber(1.0);
        if (consume("false"))
            return ExifData::makeNumber(0.0);
        if (consume("null"))
            return ExifData::none();
        return numberValue();
    }

    ExifData *numberValue()
    {
        const qsizetype start = m_pos;
        // strchr also finds the terminating zero of its search string, so a zero byte in the text
        // needs the separate test to end the number.
        while (m_pos < m_text.size() && std::strchr("+-0123456789.eE", m_text[m_pos]) != nullptr
               && m_text[m_pos] != '\0')
            ++m_pos;
        bool ok = false;
        const double number = m_text.mid(start, m_pos - start).toDouble(&ok);
        // An unknown character leaves an empty run, which fails the conversion; this is how stray
        // text is rejected.
        return ok ? ExifData::makeNumber(number) : nullptr;
    }

    ExifData *array(int depth)
    {
        ++m_pos; // [
        // The smart pointer frees the elements read so far on each early return; release() hands
        // the list over only at its closing bracket.
        std::unique_ptr<ExifData> list(ExifData::makeList());
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == ']') {
            ++m_pos;
            return list.release();
        }
        while (true) {
            // After a comma a value must follow, so "[1,]" fails here.
            ExifData *item = value(depth + 1);
            if (!item)
                return nullptr;
            list->append(item);
            skipSpace();
            if (m_pos >= m_text.size())
                return nullptr;
            const char c = m_text[m_pos++];
            if (c == ']')
                return list.release();
            if (c != ',')
                return nullptr;
        }
    }

    ExifData *object(int depth)
    {
        ++m_pos; // {
        std::unique_ptr<ExifData> hash(ExifData::makeHash());
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == '}') {
            ++m_pos;
            return hash.release();
        }
        while (true) {
            skipSpace();
            if (m_pos >= m_text.size() || m_text[m_pos] != '"')
                return nullptr;
            std::optional<QByteArray> key = string();
            skipSpace();
            if (!key || m_pos >= m_text.size() || m_text[m_pos] != ':')
                return nullptr;
            ++m_pos;
            ExifData *item = value(depth + 1);
            if (!item)
                return nullptr;
            hash->insert(*key, item);
            skipSpace();
            if (m_pos >= m_text.size())
                return nullptr;
            const char c = m_text[m_pos++];
            if (c == '}')
                return hash.release();
            if (c != ',')
                return nullptr;
        }
    }

    static void appendUtf8(QByteArray &out, char32_t code)
    {
        out.append(QString::fromUcs4(&code, 1).toUtf8());
    }

    // Reads four hexadecimal digits and leaves the position alone when it fails, so the caller
    // decides how to go on.
    std::optional<uint> hex4()
    {
        if (m_pos + 4 > m_text.size())
            return std::nullopt;
        bool ok = false;
        const uint code = m_text.mid(m_pos, 4).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        m_pos += 4;
        return code;
    }

    std::optional<QByteArray> string()
    {
        ++m_pos; // "
        QByteArray out;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"')
                return out;
            if (c != '\\') {
                out.append(c);
                continue;
            }
            if (m_pos >= m_text.size())
                return std::nullopt;
            const char e = m_text[m_pos++];
            switch (e) {
            case '"': out.append('"'); break;
            case '\\': out.append('\\'); break;
            case '/': out.append('/'); break;
            case 'b': out.append('\b'); break;
            case 'f': out.append('\f'); break;
            case 'n': out.append('\n'); break;
            case 'r': out.append('\r'); break;
            case 't': out.append('\t'); break;
            case 'u': {
                std::optional<uint> code = hex4();
                if (!code)
                    return std::nullopt;
                char32_t full = *code;
                if (*code >= 0xD800 && *code < 0xDC00 && m_text.mid(m_pos, 2) == "\\u") {
                    const qsizetype save = m_pos;
                    m_pos += 2;
                    std::optional<uint> low = hex4();
                    if (low && *low >= 0xDC00 && *low < 0xE000)
                        full = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                    else
                        m_pos = save;
                }
                appendUtf8(out, full);
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // Held by reference, so the text must outlive the reader; parseExifJson uses the reader within
    // one expression.
    const QByteArray &m_text;
    qsizetype m_pos = 0;
};

} // namespace

ExifData *parseExifJson(const QByteArray &json)
{
    return JsonReader(json).document();
}
