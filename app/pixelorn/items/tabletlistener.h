#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Follows every tablet-pen release on a watched object with a left-button mouse release, for
// items that only react to mouse events.
class TabletListener : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    Q_INVOKABLE void listenTo(QObject *object);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
