#pragma once

#include "vcategorysettings.h"

#include <QJSValue>

// For code that links Qt Qml: script values from QML (arrays, objects) are stored as the variants
// they stand for.
inline void acceptScriptValues()
{
    VCategorySettings::setScriptValueConversion([](const QVariant &value) {
        return value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
    });
}
