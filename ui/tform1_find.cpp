// Find and go to: a text, a line, and an address written by the records; each on its standard
// key and in the editor's context menu.

#include "tform1.h"

#include "text_search.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

namespace sarvik {

namespace {

// An address as the user types it: up to 4 hexadecimal digits for a record's 16-bit address,
// 5 to 8 for a linear one; blanks between the digits and a leading "0x" are allowed.
struct TypedAddress {
    std::uint32_t value;
    bool linear;
};

std::optional<TypedAddress> ParseAddress(QString text) {
    text.remove(QLatin1Char(' '));
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) text.remove(0, 2);
    if (text.isEmpty() || text.size() > 8) return std::nullopt;
    bool ok = false;
    const std::uint32_t value = text.toUInt(&ok, 16);
    // toUInt takes a sign; an address does not.
    if (!ok || text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-'))
        return std::nullopt;
    return TypedAddress{value, text.size() > 4};
}

QString AddressText(const TypedAddress& address) {
    const QString upper = QStringLiteral("%1").arg(address.value >> 16, 4, 16, QLatin1Char('0'));
    const QString lower =
        QStringLiteral("%1").arg(address.value & 0xFFFFu, 4, 16, QLatin1Char('0'));
    return (address.linear ? upper + QLatin1Char(' ') + lower : lower).toUpper();
}

}  // namespace

void TForm1::WireFind() {
    const QKeySequence goToLine(Qt::CTRL | Qt::Key_G);
    const QKeySequence goToAddress(Qt::CTRL | Qt::SHIFT | Qt::Key_G);
    // Some desktops give find next and previous Ctrl+G and Ctrl+Shift+G as well; here those go to a
    // line and an address, as in most editors, and find keeps its other standard keys (F3).
    const auto standard = [&](QKeySequence::StandardKey key) {
        QList<QKeySequence> keys = QKeySequence::keyBindings(key);
        keys.removeAll(goToLine);
        keys.removeAll(goToAddress);
        return keys;
    };
    struct Entry {
        QString text;
        QList<QKeySequence> keys;
        void (TForm1::*handler)();
    };
    const Entry entries[] = {
        {QStringLiteral("Найти…"), standard(QKeySequence::Find), &TForm1::FindTextAsked},
        {QStringLiteral("Найти далее"), standard(QKeySequence::FindNext), &TForm1::FindNext},
        {QStringLiteral("Найти ранее"), standard(QKeySequence::FindPrevious),
         &TForm1::FindPrevious},
        {QStringLiteral("Перейти к строке…"), {goToLine}, &TForm1::GoToLine},
        {QStringLiteral("Перейти к адресу…"), {goToAddress}, &TForm1::GoToAddress},
    };
    for (const Entry& entry : entries) {
        auto* action = new QAction(entry.text, this);
        action->setShortcuts(entry.keys);
        // The keys work wherever the focus is in the window, once there is a text to go over.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, entry.handler);
        addAction(action);
        m_editorActions << action;
    }
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo1, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        QMenu* menu = EditorMenu();
        menu->popup(Memo1->viewport()->mapToGlobal(position));
    });
}

QMenu* TForm1::EditorMenu() {
    QMenu* menu = Memo1->CreateContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    menu->addActions(m_editorActions);
    return menu;
}

void TForm1::FindTextAsked() {
    if (!Memo1->isVisible()) return;
    const std::optional<QString> text = m_dialogs.AskText(
        this, QStringLiteral("Найти"), QStringLiteral("Найти текст:"), m_findText);
    if (!text || text->isEmpty()) return;
    m_findText = *text;
    Find(true);
}

void TForm1::FindNext() {
    if (m_findText.isEmpty()) return FindTextAsked();
    Find(true);
}

void TForm1::FindPrevious() {
    if (m_findText.isEmpty()) return FindTextAsked();
    Find(false);
}

void TForm1::Find(bool forward) {
    if (!Memo1->isVisible()) return;
    // From the place found last, while the caret still stands at its end, on past it: the next
    // find starts after it, the previous one before it.
    TextPlace from = Memo1->CaretPlace();
    if (m_found && from == TextPlace{m_found->line, m_found->end})
        from.column = forward ? m_found->end : m_found->begin;
    m_found = FindText(Memo1->Lines(), Utf16View(m_findText), from.line, from.column, forward);
    if (!m_found) {
        m_dialogs.Inform(this, QStringLiteral("Текст «%1» не найден.").arg(m_findText));
        return;
    }
    Memo1->SelectRange({m_found->line, m_found->begin}, {m_found->line, m_found->end});
    Memo1->setFocus();
}

void TForm1::GoToLine() {
    if (!Memo1->isVisible()) return;
    const std::size_t lines = std::max<std::size_t>(Memo1->LineCount(), 1);
    const std::size_t current = Memo1->CaretPlace().line + 1;
    const std::optional<QString> text = m_dialogs.AskText(
        this, QStringLiteral("Перейти к строке"), QStringLiteral("Номер строки (1–%1):").arg(lines),
        QString::number(current));
    if (!text) return;
    bool ok = false;
    const qulonglong line = text->trimmed().toULongLong(&ok);
    if (!ok || line < 1 || line > lines) {
        m_dialogs.Inform(this, QStringLiteral("Нет строки «%1»: в тексте строки с 1 по %2.")
                                   .arg(text->trimmed())
                                   .arg(lines));
        return;
    }
    PlaceCaret(std::uint32_t(line), 0);
}

void TForm1::GoToAddress() {
    if (!Memo1->isVisible()) return;
    const std::optional<QString> text = m_dialogs.AskText(
        this, QStringLiteral("Перейти к адресу"),
        QStringLiteral("Адрес: 4 цифры — адрес записи (16 бит), 8 цифр — линейный адрес:"),
        m_goToAddress);
    if (!text) return;
    const std::optional<TypedAddress> address = ParseAddress(*text);
    if (!address) {
        m_dialogs.Inform(this,
                         QStringLiteral("«%1» — не адрес: нужны шестнадцатеричные цифры, до 4 "
                                        "для адреса записи или до 8 для линейного.")
                             .arg(text->trimmed()));
        return;
    }
    m_goToAddress = text->trimmed();
    if (!JumpToWriter(address->value, address->linear))
        m_dialogs.Inform(
            this, QStringLiteral("Адрес %1 не пишет ни одна запись.").arg(AddressText(*address)));
}

}  // namespace sarvik
