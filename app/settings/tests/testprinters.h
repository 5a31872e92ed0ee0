/*
 * Gives GoogleTest failure messages the text of Qt values; the overloads are global because
 * argument-dependent lookup searches the namespace of QString, QVariant and QMap.
 */
#pragma once

// Readable GoogleTest output for Qt values.
#include <QDebug>
#include <QString>
#include <QVariant>

#include <ostream>

inline void PrintTo(const QString &value, std::ostream *os)
{
    *os << '"' << value.toStdString() << '"';
}

inline void PrintTo(const QVariant &value, std::ostream *os)
{
    QString text;
    QDebug(&text).nospace() << value;
    *os << text.toStdString();
}

inline void PrintTo(const QVariantMap &value, std::ostream *os)
{
    QString text;
    QDebug(&text).nospace() << value;
    *os << text.toStdString();
}
