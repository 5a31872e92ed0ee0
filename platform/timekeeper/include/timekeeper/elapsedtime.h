#pragma once

#include <QString>

#include <cstdint>

namespace benchmark {

// A measured duration in nanoseconds with a short text form ("1.5 s", "250 μs").
class ElapsedTime
{
public:
    constexpr ElapsedTime(std::uint64_t nanoseconds = 0) : m_nanoseconds(nanoseconds) {}

    constexpr std::uint64_t nanoseconds() const { return m_nanoseconds; }

    // fixed: the value with two decimals in a 6-wide field and the unit in a 2-wide field,
    // so that log lines align; otherwise the shortest form of the value.
    QString toString(bool fixed) const
    {
        struct Unit { std::uint64_t limit; double divisor; const char16_t *name; };
        static constexpr Unit kUnits[] = {
            {1000ULL, 1.0, u"ns"},
            {1000000ULL, 1e3, u"\u03bcs"},
            {1000000000ULL, 1e6, u"ms"},
            {60000000000ULL, 1e9, u"s"},
            {3600000000000ULL, 6e10, u"m"},
            {86400000000000ULL, 3.6e12, u"h"},
        };
        double divisor = 8.64e13;
        const char16_t *unit = u"d";
        for (const Unit &u : kUnits) {
            if (m_nanoseconds < u.limit) {
                divisor = u.divisor;
                unit = u.name;
                break;
            }
        }
        const double value = static_cast<double>(m_nanoseconds) / divisor;
        const QString unitText = QString::fromUtf16(unit);
        if (fixed)
            return QStringLiteral("%1 %2").arg(value, 6, 'f', 2, QLatin1Char(' ')).arg(unitText, 2, QLatin1Char(' '));
        return QStringLiteral("%1 %2").arg(value).arg(unitText);
    }

private:
    std::uint64_t m_nanoseconds;
};

} // namespace benchmark
