// Switches given as text (a category's "enabled", a parameter such as "mask"), read by one rule
// wherever the batch options, the settings and the engine meet them.
#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace SwitchText {

// true/false, 1/0, on/off or yes/no in any case, spaces around ignored; none for any other text.
inline std::optional<bool> read(const QString &text)
{
    const QString word = text.trimmed().toLower();
    for (const char *on : {"true", "1", "on", "yes"}) {
        if (word == QLatin1String(on))
            return true;
    }
    for (const char *off : {"false", "0", "off", "no"}) {
        if (word == QLatin1String(off))
            return false;
    }
    return std::nullopt;
}

// Text by the rule above; a value of another kind (a bool, a number) as it converts to bool.
inline std::optional<bool> read(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return read(value.toString());
    return value.toBool();
}

} // namespace SwitchText
