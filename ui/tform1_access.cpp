// Keyboard and screen-reader access: the Tab order, the map frame's focus mark, the names a
// screen reader speaks for the controls, and the message count and the map's view and address it
// hears change.

#include "tform1.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QRegion>
#include <QScrollArea>
#include <QTableView>
#include <QToolButton>

#include <array>

namespace sarvik {

namespace {

// Shows that the map has the keyboard focus by a ring around its frame, drawn in the window
// outside the frame: the map fills its frame edge to edge, and a ring inside would hide the
// bytes of its first columns and rows. Where the frame meets the window's edge the ring is cut.
class FocusMark : public QWidget {
public:
    FocusMark(QWidget* frame, QWidget* focused) : QWidget(frame->parentWidget()), m_frame(frame) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
        frame->installEventFilter(this);
        focused->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::FocusIn:
                if (watched != m_frame) {
                    Follow();
                    raise();
                    show();
                }
                break;
            case QEvent::FocusOut:
                if (watched != m_frame) hide();
                break;
            case QEvent::Move:
            case QEvent::Resize:
                if (watched == m_frame) Follow();
                break;
            default:
                break;
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), m_frame->palette().color(QPalette::Highlight));
    }

private:
    // The ring's width and its distance from the frame.
    static constexpr int kWidth = 3;
    static constexpr int kGap = 1;

    void Follow() {
        const QRect frame = m_frame->geometry();
        const QRect outer =
            frame.adjusted(-kGap - kWidth, -kGap - kWidth, kGap + kWidth, kGap + kWidth);
        setGeometry(outer);
        const QRect inner = frame.adjusted(-kGap, -kGap, kGap, kGap).translated(-outer.topLeft());
        setMask(QRegion(rect()).subtracted(QRegion(inner)));
    }

    QWidget* m_frame;
};

// "N сообщений", the noun in the form Russian gives it after N.
QString MessageCountText(std::size_t count) {
    const std::size_t lastTwo = count % 100;
    const std::size_t last = count % 10;
    const bool teen = lastTwo >= 11 && lastTwo <= 14;
    const QString noun = !teen && last == 1                ? QStringLiteral("сообщение")
                         : !teen && last >= 2 && last <= 4 ? QStringLiteral("сообщения")
                                                           : QStringLiteral("сообщений");
    return QStringLiteral("%1 %2").arg(count).arg(noun);
}

// The addresses the map shows: the records' own 16-bit ones, or one window of linear addresses.
QString MapViewText(std::optional<std::uint16_t> window) {
    if (!window) return QStringLiteral("Адреса записей (16 бит)");
    const QString upper = QStringLiteral("%1").arg(*window, 4, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("Линейные адреса %1 0000 – %1 FFFF").arg(upper);
}

}  // namespace

void TForm1::WireAccess() {
    // Tab follows the layout, left to right and top to bottom.
    const std::array<QWidget*, 8> order{NewButton, LoadButton, SaveButton, FontButton,
                                        CheckBox1, Memo1,      ScrollBox1, ListBox1};
    for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    // Tab leaves the editor as it leaves every other control; a record never holds a tab.
    new FocusMark(ScrollBox1, Image2);

    // A picture button's only words are its hint.
    for (QToolButton* button : {NewButton, LoadButton, SaveButton})
        button->setAccessibleName(button->toolTip());
    Memo1->setAccessibleName(QStringLiteral("Текст HEX-файла"));
    ListBox1->setAccessibleName(QStringLiteral("Сообщения"));
    ScrollBox1->setAccessibleName(QStringLiteral("Карта занятости"));
    Image2->setAccessibleName(QStringLiteral("Карта занятости"));
    AnnounceMessageCount();
    AnnounceMapAddress();
}

void TForm1::AnnounceMessageCount() {
    // A screen reader hears a change of the description, so a fault that appears or goes away
    // while the user types is heard as a new count; the same count is not told again.
    const QString count = MessageCountText(m_check.RowCount());
    if (ListBox1->accessibleDescription() != count) ListBox1->setAccessibleDescription(count);
}

void TForm1::AnnounceMapAddress() {
    // The picture's only words: which addresses it shows, then the one under the mouse.
    QString description = MapViewText(m_check.View());
    // The address label shows its eight blanks from start-up on; the readout's caption shows only
    // while the label holds an address.
    if (StaticText2->isVisibleTo(this))
        description +=
            QStringLiteral(". ") + StaticText2->text() + QLatin1Char(' ') + Label2->text();
    if (Image2->accessibleDescription() == description) return;
    ScrollBox1->setAccessibleDescription(description);
    Image2->setAccessibleDescription(description);
}

}  // namespace sarvik
