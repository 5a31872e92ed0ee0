/*
 * Turns numbers into display text in the default locale: byte counts get a decimal unit, other
 * numbers pass through a validator's fixup.
 */
#include "vformat.h"

#include <QDoubleValidator>
#include <QLocale>

#include <cmath>

QString VFormat::formatMemoryString(float bytes, int numDecimals) const
{
    const QLocale locale;
    if (bytes == 0.0f)
        return QStringLiteral("0B");
    if (bytes < 1000.0f)
        return locale.toString(std::round(double(bytes)), 'f', 0) + QStringLiteral("B");
    // Steps are powers of 1000, not 1024: 1536 bytes with one decimal gives 1.5KB, with the
    // locale's decimal separator.
    if (bytes < 1000000.0f)
        return locale.toString(double(bytes) / 1e3, 'f', numDecimals) + QStringLiteral("KB");
    if (bytes < 1000000000.0f)
        return locale.toString(double(bytes) / 1e6, 'f', numDecimals) + QStringLiteral("MB");
    return locale.toString(double(bytes) / 1e9, 'f', numDecimals) + QStringLiteral("GB");
}

QString VFormat::format(double number, double bottom, double top, int decimals) const
{
    QString text = QLocale().toString(number, 'g', 6);
    QDoubleValidator validator(bottom, top, decimals);
    validator.setNotation(QDoubleValidator::StandardNotation);
    // Edits text in place; the bounds act only through the validator, with no clamping here.
    validator.fixup(text);
    return text;
}
