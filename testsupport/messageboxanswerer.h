#pragma once

// Answers the next modal message box of a test: presses the button with the given text, or Escape
// when the text is empty. Keep the object alive across the call that shows the box.
//
//     MessageBoxAnswerer answerer("Cancel");
//     EXPECT_EQ(macUtils.askExitConfirm("Save?"), 1002);
//     EXPECT_EQ(answerer.seen().text, "Save?");

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>

class MessageBoxAnswerer
{
public:
    // What the answerer saw of the box it answered.
    struct Seen
    {
        bool shown = false;
        bool pressed = false; // false when no button had the text
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString text;
        QString informativeText;
        QStringList buttonsLeftToRight;
    };

    explicit MessageBoxAnswerer(QString press) : m_press(std::move(press))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tryAnswer(); });
        m_timer.start();
    }

    const Seen &seen() const { return m_seen; }

private:
    void tryAnswer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        m_timer.stop();
        m_seen.shown = true;
        m_seen.icon = box->icon();
        m_seen.text = box->text();
        m_seen.informativeText = box->informativeText();
        QList<QAbstractButton *> buttons = box->buttons();
        std::sort(buttons.begin(), buttons.end(), [box](QAbstractButton *a, QAbstractButton *b) {
            return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
        });
        for (QAbstractButton *button : buttons)
            m_seen.buttonsLeftToRight << button->text();
        if (m_press.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            m_seen.pressed = true;
            return;
        }
        for (QAbstractButton *button : buttons) {
            if (button->text() == m_press) {
                m_seen.pressed = true;
                button->click();
                return;
            }
        }
        box->done(0); // never leave a test hanging in a modal loop
    }

    QString m_press;
    QTimer m_timer;
    Seen m_seen;
};
