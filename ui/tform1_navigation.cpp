// Ways from what the check found back to the text: a message to its line, a map pixel to the
// records that write it, and the checksum fix offered on a checksum message; and the map's views.

#include "tform1.h"

#include "text_rules.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QTextBlock>

namespace sarvik {

namespace {

// The UTF-16 offset within text of the character at 0-based code-point index column.
int Utf16Offset(const QString& text, int column) {
    int offset = 0;
    for (int c = 0; c < column && offset < text.size(); ++c)
        offset += text[offset].isHighSurrogate() && offset + 1 < text.size() &&
                          text[offset + 1].isLowSurrogate()
                      ? 2
                      : 1;
    return offset;
}

int TrimmedLength(const QString& line) {
    const std::u16string_view units = Utf16View(line);
    return int(text::TrimmedLength(units.data(), units.size()));
}

const QString kMapViewsHint = QStringLiteral(
    "Правая кнопка мыши: адреса записей (16 бит) или одно окно линейных адресов в 64 КиБ");

QString Hex4(std::uint32_t value) {
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

// A count as Russian writes it: groups of three digits apart, then the word in its form.
QString BytesText(std::uint32_t bytes) {
    QString digits = QString::number(bytes);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(' '));
    const std::uint32_t last = bytes % 10;
    const bool few = last >= 2 && last <= 4 && (bytes % 100 < 12 || bytes % 100 > 14);
    return digits + (few ? QStringLiteral(" байта") : QStringLiteral(" байт"));
}

// "0800 0000 – 0800 FFFF: 65 536 байт".
QString WindowText(const WindowBytes& window) {
    const QString upper = Hex4(window.window);
    return QStringLiteral("%1 0000 – %1 FFFF: %2").arg(upper, BytesText(window.bytes));
}

}  // namespace

void TForm1::WireNavigation() {
    connect(ListBox1, &QAbstractItemView::doubleClicked, this, &TForm1::ListBox1DblClick);
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListBox1, &QWidget::customContextMenuRequested, this, &TForm1::ListBox1ContextPopup);
    connect(Image2, &MapView::MousePressed, this, &TForm1::Image2MouseDown);
    Image2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image2, &QWidget::customContextMenuRequested, this, &TForm1::Image2ContextPopup);
}

void TForm1::ListBox1DblClick(const QModelIndex& index) { JumpToMessage(index.row()); }

bool TForm1::ListBox1KeyDown(const QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || !ListBox1->currentIndex().isValid()) return false;
    JumpToMessage(ListBox1->currentIndex().row());
    return true;
}

void TForm1::JumpToMessage(int row) {
    if (row < 0 || row >= m_messages->rowCount()) return;
    const Message m = m_messages->At(row);
    const int column = m.kind == MessageKind::NotHexDigit ? int(m.position) - 1 : 0;
    PlaceCaret(m.line, column);
}

void TForm1::PlaceCaret(std::uint32_t line, int column) {
    const QTextBlock block = Memo1->document()->findBlockByNumber(int(line) - 1);
    if (!block.isValid()) return;
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + Utf16Offset(block.text(), column));
    Memo1->setTextCursor(cursor);
    Memo1->ensureCursorVisible();
    Memo1->setFocus();
}

void TForm1::Image2MouseDown(int x, int y, Qt::MouseButton button) {
    const std::optional<std::uint16_t> pixel = OccupancyMap::AddressAt(x, y);
    if (button != Qt::LeftButton || !pixel || m_map.Pixel(x, y) == m_map.FreeColor()) return;
    const std::optional<std::uint16_t> view = m_check.View();
    const std::uint32_t address = view ? std::uint32_t(*view) << 16 | *pixel : *pixel;
    // Each further click on the same address moves on to the next record that writes it.
    const std::vector<std::uint32_t> lines = LinesWriting(address, view.has_value());
    if (lines.empty()) return;
    const bool again = m_jumpAddress == address && m_jumpView == view;
    m_jumpIndex = again ? (m_jumpIndex + 1) % lines.size() : 0;
    m_jumpAddress = address;
    m_jumpView = view;
    PlaceCaret(lines[m_jumpIndex], 0);
}

std::vector<std::uint32_t> TForm1::LinesWriting(std::uint32_t address, bool linear) const {
    if (m_checkCurrent) return m_check.LinesWriting(address, linear);
    // While checking is off the kept check lags behind the text: check it afresh aside.
    OccupancyMap scratch;
    IncrementalChecker check(scratch);
    LineStore::Reader lines(Memo1->Lines(), 0);
    check.Reset(Memo1->LineCount(), lines);
    return check.LinesWriting(address, linear);
}

void TForm1::ShowMapViewsHint() {
    Image2->setToolTip(m_check.HasAddressRecords() ? kMapViewsHint : QString());
}

QMenu* TForm1::MapMenu() {
    if (!m_check.HasAddressRecords()) return nullptr;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const std::optional<std::uint16_t> shown = m_check.View();
    QAction* records = menu->addAction(QStringLiteral("Адреса записей (16 бит)"), this,
                                       [this] { ShowMapView(std::nullopt); });
    records->setCheckable(true);
    records->setChecked(!shown);
    for (const WindowBytes& window : m_check.Windows()) {
        const std::uint16_t upper = window.window;
        QAction* action =
            menu->addAction(WindowText(window), this, [this, upper] { ShowMapView(upper); });
        action->setCheckable(true);
        action->setChecked(shown == upper);
    }
    return menu;
}

void TForm1::Image2ContextPopup(const QPoint& position) {
    if (QMenu* menu = MapMenu()) menu->popup(Image2->mapToGlobal(position));
}

void TForm1::ShowMapView(std::optional<std::uint16_t> window) {
    Image2->UpdatePixels(m_check.ShowView(window));
}

QMenu* TForm1::MessageMenu(int row) {
    if (row < 0 || row >= m_messages->rowCount()) return nullptr;
    const Message m = m_messages->At(row);
    if (m.kind != MessageKind::ChecksumMismatch) return nullptr;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Исправить контрольную сумму"), this,
                    [this, m] { FixChecksum(m.line, std::uint8_t(m.value)); });
    return menu;
}

void TForm1::ListBox1ContextPopup(const QPoint& position) {
    if (QMenu* menu = MessageMenu(ListBox1->indexAt(position).row()))
        menu->popup(ListBox1->viewport()->mapToGlobal(position));
}

void TForm1::FixChecksum(std::uint32_t line, std::uint8_t checksum) {
    const QTextBlock block = Memo1->document()->findBlockByNumber(int(line) - 1);
    if (!block.isValid()) return;
    // The checksum is the record's last two characters; trailing blanks are no part of it.
    const int end = TrimmedLength(block.text());
    if (end < 2) return;
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + end - 2);
    cursor.setPosition(block.position() + end, QTextCursor::KeepAnchor);
    // One insertion over the selection is one undo step and one change notification.
    cursor.insertText(QStringLiteral("%1").arg(checksum, 2, 16, QLatin1Char('0')).toUpper());
}

}  // namespace sarvik
