#pragma once

#include <QObject>
#include <QString>

// Text formatters the interface calls for file sizes and scale factors.
class VFormat : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE QString formatMemoryString(float bytes, int numDecimals = 1) const;
    Q_INVOKABLE QString format(double number, double bottom, double top, int decimals = 2) const;
};
