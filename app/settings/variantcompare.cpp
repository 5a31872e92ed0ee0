/*
 * Lets setting values compare equal when one side is text and the other the number or bool it
 * spells. sameValue() tries plain QVariant equality first. If that fails and one side is text
 * while the other is a number or bool, it parses the text in the kind of the typed side and
 * compares again. No state is kept.
 */
#include "variantcompare.h"

namespace settings {
namespace {

bool isText(const QVariant &v)
{
    const int type = v.metaType().id();
    return type == QMetaType::QString || type == QMetaType::QByteArray;
}

bool isNumber(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A number or bool written as text, read in the type of `like`; an invalid variant when the
// text does not read as that kind of value.
QVariant textAs(const QVariant &text, const QVariant &like)
{
    const QString s = text.toString().trimmed();
    if (like.metaType().id() == QMetaType::Bool) {
        const QString lower = s.toLower();
        if (lower == QLatin1String("true") || lower == QLatin1String("1"))
            return true;
        if (lower == QLatin1String("false") || lower == QLatin1String("0"))
            return false;
        return {};
    }
    bool ok = false;
    if (holdsReal(like)) {
        const double d = s.toDouble(&ok);
        return ok ? QVariant(d) : QVariant();
    }
    // Integers are tried first because a double holds whole numbers exactly only up to 2^53, so a
    // long one could lose digits.
    const qlonglong i = s.toLongLong(&ok);
    if (ok)
        return i;
    // "50.0" against an int: compare as real numbers.
    const double d = s.toDouble(&ok);
    return ok ? QVariant(d) : QVariant();
}

} // namespace

bool holdsReal(const QVariant &v)
{
    const int type = v.metaType().id();
    return type == QMetaType::Double || type == QMetaType::Float;
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a == b)
        return true;
    const bool aScalar = isNumber(a) || a.metaType().id() == QMetaType::Bool;
    const bool bScalar = isNumber(b) || b.metaType().id() == QMetaType::Bool;
    // "50" against the int 50 reads as a 64-bit 50, and Qt compares numbers of different types by
    // value, so they match. "abc" gives an invalid variant and never matches.
    if (isText(a) && bScalar) {
        const QVariant converted = textAs(a, b);
        return converted.isValid() && converted == b;
    }
    if (isText(b) && aScalar) {
        const QVariant converted = textAs(b, a);
        return converted.isValid() && converted == a;
    }
    return false;
}

} // namespace settings
