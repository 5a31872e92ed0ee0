#pragma once

// Readable GoogleTest output for Qt values and named cases.
#include <QString>
#include <QStringList>

#include <ostream>
#include <type_traits>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
QT_END_NAMESPACE

// Any case struct with a `name` member prints as its name (the cases live in each test file's
// unnamed namespace, which this one is).
namespace {
template <typename Case, typename = decltype(std::declval<const Case &>().name)>
std::ostream &operator<<(std::ostream &os, const Case &c)
{
    return os << c.name;
}
} // namespace
