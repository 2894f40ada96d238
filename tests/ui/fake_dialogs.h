#pragma once

#include "user_dialogs.h"

#include <QFont>
#include <QStringList>
#include <QtTest>

#include <deque>
#include <functional>
#include <optional>

namespace sarvik {

// Answers the window's questions from scripted replies and records what was asked. A question
// with no scripted reply fails the running test at once, naming the question, and is then
// answered as No or Cancel. Error boxes are only recorded, so that a test can tell the ones it
// looked at from the ones it never saw.
class FakeDialogs : public UserDialogs {
public:
    // Replies, used in order.
    std::deque<bool> confirmReplies;
    std::deque<std::optional<QString>> openReplies;  // nullopt: the user cancels
    std::deque<std::optional<QString>> saveReplies;  // nullopt: the user cancels
    // A font reply: fonts applied one after another while open, then the confirmed font or
    // nullopt for Cancel.
    struct FontReply {
        QList<QFont> applied;
        std::optional<QFont> confirmed;
    };
    std::deque<FontReply> fontReplies;
    std::deque<std::optional<QString>> textReplies;  // nullopt: the user cancels
    // Called after each applied font has been handed to the window, while the dialog is open.
    std::function<void()> afterFontApplied;

    // What was asked.
    QStringList confirmTexts;
    QStringList saveDialogStartNames;
    QList<QFont> fontDialogStartFonts;
    int openDialogCount = 0;
    // The label of each text question, and the text its field started with.
    QStringList textLabels;
    QStringList textStarts;
    // The information boxes' texts.
    QStringList informations;

    bool Confirm(QWidget*, const QString& text) override {
        confirmTexts << text;
        if (confirmReplies.empty()) return Unexpected("confirmation");
        const bool reply = confirmReplies.front();
        confirmReplies.pop_front();
        return reply;
    }

    bool RunOpenDialog(QWidget*, FileDialog& dialog) override {
        ++openDialogCount;
        return Answer(openReplies, dialog, "open dialog");
    }

    bool RunSaveDialog(QWidget*, FileDialog& dialog) override {
        saveDialogStartNames << dialog.FileName;
        return Answer(saveReplies, dialog, "save dialog");
    }

    bool RunFontDialog(QWidget*, FontDialog& dialog,
                       const std::function<void(const QFont&)>& apply) override {
        fontDialogStartFonts << dialog.Font;
        if (fontReplies.empty()) return Unexpected("font dialog");
        const FontReply reply = fontReplies.front();
        fontReplies.pop_front();
        for (const QFont& font : reply.applied) {
            apply(font);
            if (afterFontApplied) afterFontApplied();
        }
        if (!reply.confirmed) return false;
        dialog.Font = *reply.confirmed;
        return true;
    }

    void ShowError(QWidget*, const QString& text) override { m_errors << text; }

    std::optional<QString> AskText(QWidget*, const QString&, const QString& label,
                                   const QString& text) override {
        textLabels << label;
        textStarts << text;
        if (textReplies.empty()) {
            Unexpected("text question");
            return std::nullopt;
        }
        const std::optional<QString> reply = textReplies.front();
        textReplies.pop_front();
        return reply;
    }

    void Inform(QWidget*, const QString& text) override { informations << text; }

    // The error texts shown so far, in order; from now on they count as seen by the test.
    QStringList Errors() {
        m_errorsSeen = m_errors.size();
        return m_errors;
    }

    // The error texts shown since the test last looked at Errors().
    QStringList UnseenErrors() const { return m_errors.mid(m_errorsSeen); }

    // True when every scripted reply was used.
    bool AllRepliesUsed() const {
        return confirmReplies.empty() && openReplies.empty() && saveReplies.empty() &&
               fontReplies.empty() && textReplies.empty();
    }

    // The questions that had no scripted reply.
    QStringList unexpected;

private:
    QStringList m_errors;
    qsizetype m_errorsSeen = 0;

    bool Unexpected(const char* what) {
        unexpected << QString::fromLatin1(what);
        QTest::qFail(qPrintable(QStringLiteral("unexpected %1").arg(QString::fromLatin1(what))),
                     __FILE__, __LINE__);
        return false;
    }

    bool Answer(std::deque<std::optional<QString>>& replies, FileDialog& dialog, const char* what) {
        if (replies.empty()) return Unexpected(what);
        const std::optional<QString> reply = replies.front();
        replies.pop_front();
        if (!reply) return false;
        dialog.FileName = *reply;
        return true;
    }
};

}  // namespace sarvik
