#include "tform1.h"

#include "map_view_menu.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <utility>

namespace sarvik {

namespace {

// Runs a handler for every event of one type that reaches the watched object, and lets the
// event go on as if nobody had looked.
class EventTap : public QObject {
public:
    EventTap(QObject* watched, QEvent::Type type, std::function<void()> handler)
        : QObject(watched), m_type(type), m_handler(std::move(handler)) {
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == m_type) m_handler();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_handler;
};

// The caret readout's text for the editor's caret and selection: the line of the selection's
// end, and the characters from the start of the caret's line to it.
QString CaretText(const Memo& memo, TextPlace caret, TextPlace anchor) {
    const TextPlace end = std::max(caret, anchor);
    // Characters, not UTF-16 units: a surrogate pair is one character, as the messages count.
    // A line break in between is the CR LF pair the text is saved with, so it counts two.
    qsizetype characters = 0;
    const LineStore& lines = memo.Lines();
    for (std::size_t line = std::min(caret.line, end.line); line <= end.line; ++line) {
        const LineText text = lines.Line(line);
        const std::size_t stop = line == end.line ? std::min(end.column, text.Size()) : text.Size();
        if (text.IsNarrow())
            characters += qsizetype(stop);
        else
            characters += std::count_if(text.Wide().begin(), text.Wide().begin() + stop,
                                        [](char16_t c) { return !QChar::isLowSurrogate(c); });
        if (line < end.line) characters += 2;
    }
    return QStringLiteral("Строка %1, символ %2").arg(end.line + 1).arg(characters);
}

QString AddressText(std::uint16_t address) {
    return QStringLiteral("%1 (%2)")
        .arg(address, 4, 16, QLatin1Char('0'))
        .arg(address / 2, 4, 16, QLatin1Char('0'))
        .toUpper();
}

// The byte's linear address and that of its 16-bit word: "0800 1234 (0400 091A)".
QString LinearAddressText(std::uint32_t address) {
    return LinearText(address) + QStringLiteral(" (") + LinearText(address / 2) + QLatin1Char(')');
}

void SetAutoSizedText(QLabel* label, const QString& text) {
    // A key raises several notifications that all show the same position; measuring the label's
    // text again for each would cost more than the key itself.
    if (label->text() == text) return;
    label->setText(text);
    label->adjustSize();
}

}  // namespace

void TForm1::WireReadouts() {
    // The readout must follow the caret after every key, click, edit and programmatic move, not
    // only when a key goes down or the mouse moves.
    connect(Memo1, &Memo::cursorPositionChanged, this, &TForm1::FollowCaret);
    connect(Memo1, &Memo::selectionChanged, this, &TForm1::FollowCaret);
    connect(Memo1, &Memo::textChanged, this, &TForm1::FollowCaret);
    new EventTap(Memo1, QEvent::Show, [this] { FollowCaret(); });
    new EventTap(Memo1, QEvent::KeyPress, [this] { Memo1KeyDown(); });
    // Moves over the editor without a button held reach only widgets that track the mouse.
    Memo1->viewport()->setMouseTracking(true);
    new EventTap(Memo1->viewport(), QEvent::MouseMove, [this] { Memo1MouseMove(); });

    connect(Image2, &MapView::MouseMoved, this, &TForm1::Image2MouseMove);
    // A disabled button swallows its mouse moves, and gets them at all only if it tracks the
    // mouse, yet counts as bare background.
    for (QToolButton* button : {NewButton, LoadButton, SaveButton, FontButton}) {
        button->setMouseTracking(true);
        new EventTap(button, QEvent::MouseMove, [this, button] { MouseMovedOver(button); });
    }

    connect(FontButton, &QToolButton::clicked, this, &TForm1::FontButtonClick);
}

void TForm1::ShowCaretPosition() {
    SetAutoSizedText(Label1, CaretText(*Memo1, Memo1->CaretPlace(), Memo1->AnchorPlace()));
}

void TForm1::FollowCaret() {
    // A hidden editor has no caret to show, and start-up leaves the readout empty.
    if (Memo1->isVisible()) ShowCaretPosition();
}

void TForm1::Memo1KeyDown() { ShowCaretPosition(); }

void TForm1::Memo1MouseMove() { ShowCaretPosition(); }

void TForm1::Image2MouseMove(int x, int y) {
    // Outside the map (a drag that left it) the readout keeps the last address on the map.
    const std::optional<std::uint16_t> address = OccupancyMap::AddressAt(x, y);
    if (!address) return;
    StaticText2->show();
    Label2->show();
    const std::optional<std::uint16_t> window = m_check.View();
    SetAutoSizedText(Label2, window ? LinearAddressText(std::uint32_t(*window) << 16 | *address)
                                    : AddressText(*address));
    AnnounceMapAddress();
}

void TForm1::mouseMoveEvent(QMouseEvent* event) {
    MouseMovedOver(childAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void TForm1::MouseMovedOver(const QWidget* control) {
    // A disabled tool button counts as bare background, and so does a hidden label, which
    // childAt already skips.
    const bool disabledButton = qobject_cast<const QToolButton*>(control) && !control->isEnabled();
    if (!control || disabledButton) FormMouseMove();
}

void TForm1::FormMouseMove() {
    Label2->hide();
    StaticText2->hide();
    AnnounceMapAddress();
}

void TForm1::FontButtonClick() {
    const auto apply = [this](const QFont& font) { FontDialog1Apply(font); };
    if (m_dialogs.RunFontDialog(this, FontDialog1, apply)) Memo1->setFont(FontDialog1.Font);
}

void TForm1::FontDialog1Apply(const QFont& font) {
    FontDialog1.Font = font;
    Memo1->setFont(FontDialog1.Font);
}

}  // namespace sarvik
