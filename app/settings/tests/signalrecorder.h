/*
 * Connects one slot to the signals of a source object and names each call by the sender's signal
 * index, so a test can check the order across different signals.
 */
#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QStringList>

// Records the names of every signal an object emits, in emission order.
class SignalRecorder : public QObject
{
    Q_OBJECT

public:
    explicit SignalRecorder(QObject *source)
    {
        const QMetaObject *meta = source->metaObject();
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("record()"));
        // Starting past QObject's own methods leaves out destroyed() and objectNameChanged().
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                connect(source, method, this, slot);
        }
    }

    QStringList takeNames()
    {
        QStringList names;
        // Swapping empties the record, so the next call returns only later signals.
        names.swap(m_names);
        return names;
    }

public slots:
    void record()
    {
        m_names << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name());
    }

private:
    QStringList m_names;
};
