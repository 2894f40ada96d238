// What the editor shows of the records beside their text: each field's colour, each message's
// place underlined, what a field is when the mouse rests on it, and where the caret stands, told
// in words from the keyboard and to screen readers.

#include "tform1.h"

#include "record_formats.h"

#include <QAction>
#include <QEvent>
#include <QHelpEvent>
#include <QToolTip>

namespace sarvik {

namespace {

// A tooltip's text as rich text, which the toolkit wraps to fit the screen.
QString ToolTipText(const QStringList& lines) {
    QStringList escaped;
    for (const QString& line : lines) escaped << line.toHtmlEscaped();
    return QStringLiteral("<p>") + escaped.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
}

}  // namespace

void TForm1::WireRecordView() {
    m_recordFormats = std::make_unique<RecordFormats>(m_check);
    m_recordFormats->SetPalette(Memo1->palette());
    Memo1->SetLineFormats(m_recordFormats.get());
    Memo1->viewport()->installEventFilter(this);
    Memo1->installEventFilter(this);
    connect(Memo1, &Memo::cursorPositionChanged, this, &TForm1::DescribeCaret);
    // Shift+F1, the desktop's key for "what is this", tells the field under the caret.
    auto* whatsThis = new QAction(Memo1);
    whatsThis->setShortcuts(QKeySequence::WhatsThis);
    whatsThis->setShortcutContext(Qt::WidgetShortcut);
    connect(whatsThis, &QAction::triggered, this, &TForm1::ShowCaretField);
    Memo1->addAction(whatsThis);
}

bool TForm1::RecordViewEvent(QObject* watched, QEvent* event) {
    if (watched == Memo1 && event->type() == QEvent::PaletteChange) {
        m_recordFormats->SetPalette(Memo1->palette());
        Memo1->RefreshFormats();
        return false;
    }
    if (watched != Memo1->viewport() || event->type() != QEvent::ToolTip) return false;
    auto* help = static_cast<QHelpEvent*>(event);
    const std::optional<TextPlace> place = Memo1->PlaceAt(help->pos());
    const QStringList lines = place ? PlaceTexts(*place) : QStringList();
    if (lines.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), ToolTipText(lines), Memo1->viewport());
    return true;
}

QStringList TForm1::PlaceTexts(TextPlace place) const {
    QStringList texts;
    if (place.line >= Memo1->Lines().Count()) return texts;
    std::u16string units;
    Memo1->Lines().Line(place.line).AppendTo(units);
    const QStringView line(units.data(), qsizetype(units.size()));
    // The messages about this character first, as the underline under it says.
    for (const Message& message : m_recordFormats->LineMessages(place.line)) {
        const std::optional<record::Span> span = RecordFormats::UnderlineSpan(message, line);
        if (span && span->Contains(place.column))
            texts << QString::fromStdU16String(MessageText(message));
    }
    // The records' linear addresses while the text has extended address records and the check
    // is current; their 16-bit addresses otherwise.
    const std::optional<AddressBase> base =
        m_checkCurrent && m_check.HasAddressRecords() && place.line < m_check.LineCount()
            ? std::optional<AddressBase>(m_check.BaseFor(place.line))
            : std::nullopt;
    const QString field = DescribeField(line, place.column, base);
    if (!field.isEmpty()) texts << field;
    return texts;
}

QStringList TForm1::CaretTexts() const {
    TextPlace place = Memo1->CaretPlace();
    // At the end of a record the caret tells of its last character.
    if (place.column > 0 && place.line < Memo1->Lines().Count() &&
        place.column >= Memo1->Lines().Line(place.line).Size())
        --place.column;
    return PlaceTexts(place);
}

void TForm1::DescribeCaret() {
    if (!Memo1->isVisible()) return;
    // A screen reader hears the field under the caret as the editor's description changes.
    const QString description = CaretTexts().join(QStringLiteral(". "));
    if (Memo1->accessibleDescription() != description) Memo1->setAccessibleDescription(description);
}

void TForm1::ShowCaretField() {
    const QStringList texts = CaretTexts();
    const QRect caret = Memo1->CaretRect();
    QToolTip::showText(
        Memo1->viewport()->mapToGlobal(caret.bottomLeft()),
        ToolTipText(texts.isEmpty() ? QStringList{QStringLiteral("Не запись")} : texts),
        Memo1->viewport());
}

}  // namespace sarvik
