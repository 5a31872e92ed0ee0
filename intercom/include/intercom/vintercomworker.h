#pragma once

#include <intercom/intercom_export.h>

#include <QObject>
#include <QString>

class VIntercom;

// Base of the server and client workers; lives on the VIntercom worker thread.
class INTERCOM_EXPORT VIntercomWorker : public QObject
{
    Q_OBJECT

public:
    explicit VIntercomWorker(VIntercom *intercom);

    virtual void setExternalEditor(QString externalEditor);

    bool quitReceived() const { return m_quitReceived; }
    // The answer "quit" as received: it names the instance that took this launch over.
    QString quitAnswer() const { return m_quitAnswer; }

public slots:
    virtual void send(const QString &message, int timeout = 5000) = 0;

signals:
    void mergeInstance(QString data);
    void raiseToFront();
    void quit();
    void cont();

protected:
    VIntercom *m_intercom = nullptr;
    bool m_quitReceived = false;
    QString m_quitAnswer;
};
