#pragma once

#include <QObject>
#include <QString>

// Stands in for `vIntercom` in QML tests: the elected instance; raising the window is counted.
class FakeIntercom : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isServer MEMBER isServer NOTIFY isServerChanged)
    Q_PROPERTY(int raiseCount MEMBER raiseCount NOTIFY raiseCountChanged)

public:
    using QObject::QObject;

    bool isServer = true;
    int raiseCount = 0;

public slots:
    void raiseToFront()
    {
        ++raiseCount;
        emit raiseCountChanged();
    }

signals:
    void isServerChanged(bool isServer);
    void raiseCountChanged();
    void mergeInstance(QString data);
    void setExternalEditor(QString externalEditor);
};
