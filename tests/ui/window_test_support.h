#pragma once

#include <QAbstractItemModel>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace sarvik {

// Types text key by key: '\n' as the Return key, other characters as key events carrying them,
// since QTest can only type ASCII by itself.
inline void TypeText(QWidget* widget, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n')) {
            QTest::keyClick(widget, Qt::Key_Return);
            continue;
        }
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        i += length - 1;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, character);
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

// The texts the list shows, in order.
inline QStringList ListTexts(const QAbstractItemView* list) {
    QStringList texts;
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, 0).data().toString();
    return texts;
}

// Calls answer with the next modal widget once it is up; exec() blocks the test, so a timer
// polls for it. Deleting the returned timer gives up waiting.
inline QPointer<QTimer> WhenModal(const std::function<void(QWidget*)>& answer) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
    return timer;
}

}  // namespace sarvik
