/*
 * Supplies the overloads that GoogleTest looks up to print Qt values in failure messages.
 */
#pragma once

// Readable GoogleTest output for Qt values.
#include <QDebug>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <ostream>

// GoogleTest finds PrintTo through the argument's namespace, so the overloads must sit in Qt's
// own, if it was built with one.
QT_BEGIN_NAMESPACE
// For messages streamed into assertions.
inline std::ostream &operator<<(std::ostream &os, const QString &text)
{
    return os << text.toStdString();
}

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Elements are not quoted: {"a, b"} and {"a", "b"} both print as [a, b].
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

inline void PrintTo(const QRect &rect, std::ostream *os)
{
    *os << "QRect(" << rect.x() << ", " << rect.y() << ", " << rect.width() << ", " << rect.height() << ')';
}

inline void PrintTo(const QVariant &value, std::ostream *os)
{
    QString text;
    // The temporary QDebug ends with this statement, so `text` is complete on the next line.
    QDebug(&text).nospace() << value;
    *os << text.toStdString();
}

inline void PrintTo(const QVariantMap &value, std::ostream *os)
{
    QString text;
    QDebug(&text).nospace() << value;
    *os << text.toStdString();
}
QT_END_NAMESPACE
