#pragma once

#include "fake_dialogs.h"
#include "tform1.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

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

// A fresh window for each test, with scripted dialogs and a temporary folder of its own. A suite
// derives from it after QObject and calls Start() in init() and Finish() in cleanup().
class WindowFixture {
protected:
    // Makes the folder, the dialogs and the window, shows the window and waits until it is
    // active; fails the running test when any of that fails.
    void Start() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
        m_dialogs = std::make_unique<FakeDialogs>();
        m_form = std::make_unique<TForm1>(*m_dialogs);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }

    // Start(), then a click on New, for the tests that begin from the empty text a user starts
    // with.
    void StartWithNew() {
        Start();
        if (!QTest::currentTestFailed()) QTest::mouseClick(m_form->NewButton, Qt::LeftButton);
    }

    // Fails the running test on a question it did not script, a scripted reply it left unused or
    // an error box it never looked at, then destroys the window, the dialogs and the folder.
    void Finish() {
        if (m_dialogs) CheckDialogs();
        m_form.reset();
        m_dialogs.reset();
        m_dir.reset();
    }

    // The path of name in the test's temporary folder.
    QString Path(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<TForm1> m_form;

private:
    void CheckDialogs() {
        QVERIFY2(m_dialogs->unexpected.isEmpty(), qPrintable("questions with no scripted reply: " +
                                                             m_dialogs->unexpected.join(", ")));
        QVERIFY2(m_dialogs->AllRepliesUsed(), "a scripted reply was left unused");
        const QStringList unseen = m_dialogs->UnseenErrors();
        QVERIFY2(unseen.isEmpty(),
                 qPrintable("error boxes the test never looked at: " + unseen.join(" | ")));
    }
};

}  // namespace sarvik
