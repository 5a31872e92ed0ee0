#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// Evaluates a line of the developer console as script in the console's own QML scope. Only a
// development build carries the evaluation; elsewhere every line answers that it is not available.
class ConsoleScript : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The value of `code` evaluated with `scope` as its scope object, or the text of the error it
    // raised.
    Q_INVOKABLE QVariant evaluate(QObject *scope, const QString &code) const;
};
