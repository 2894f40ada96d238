// Ways from what the check found back to the text: a message to its line, a map pixel to the
// records that write it, and the checksum fix offered on a checksum message; and the map's views.

#include "tform1.h"

#include "map_view_menu.h"
#include "text_rules.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>

namespace sarvik {

namespace {

// The UTF-16 offset within line of the character at 0-based code-point index column.
std::size_t Utf16Offset(LineText line, int column) {
    std::size_t offset = 0;
    for (int c = 0; c < column && offset < line.Size(); ++c)
        offset += QChar::isHighSurrogate(line[offset]) && offset + 1 < line.Size() &&
                          QChar::isLowSurrogate(line[offset + 1])
                      ? 2
                      : 1;
    return offset;
}

std::size_t TrimmedLength(LineText line) {
    std::u16string units;
    line.AppendTo(units);
    return text::TrimmedLength(units.data(), units.size());
}

// The map's tooltip; rich text, so that it wraps to fit the screen.
const QString kMapViewsHint = QStringLiteral(
    "<p>Правая кнопка мыши, клавиша контекстного меню или Shift+F10: адреса записей (16 бит) "
    "или одно окно линейных адресов в 64 КиБ</p>");

}  // namespace

void TForm1::WireNavigation() {
    connect(ListBox1, &QAbstractItemView::doubleClicked, this, &TForm1::ListBox1DblClick);
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListBox1, &QWidget::customContextMenuRequested, this, &TForm1::ListBox1ContextPopup);
    connect(Image2, &MapView::MousePressed, this, &TForm1::Image2MouseDown);
    Image2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image2, &QWidget::customContextMenuRequested, this, &TForm1::Image2ContextPopup);

    // The keyboard reaches the map through its frame; the cursor stays in view and the readout
    // follows it as it follows the mouse.
    ScrollBox1->setFocusProxy(Image2);
    connect(Image2, &MapView::CursorMoved, this, [this](int x, int y) {
        ScrollBox1->ensureVisible(x, y + 1, 16, 8);
        Image2MouseMove(x, y);
    });
    connect(Image2, &MapView::CursorActivated, this,
            [this](int x, int y) { Image2MouseDown(x, y, Qt::LeftButton); });
    connect(Image2, &MapView::KeyboardMenuRequested, this, [this](QPoint position) {
        const QRect visible = Image2->visibleRegion().boundingRect();
        if (!visible.contains(position)) position = visible.topLeft();
        Image2ContextPopup(position);
    });
    m_mapViewMenu =
        new MapViewMenu(this, [this](std::optional<std::uint16_t> window) { ShowMapView(window); });
    m_mapViewHint = new QLabel(this);
    m_mapViewHint->setObjectName(QStringLiteral("MapViewHint"));
    m_mapViewHint->setGeometry(152, 0, 553, 22);
    m_mapViewHint->hide();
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
    if (line < 1 || line > Memo1->Lines().Count()) return;
    const LineText text = Memo1->Lines().Line(line - 1);
    Memo1->GoTo({line - 1, Utf16Offset(text, column)}, true);
    Memo1->setFocus();
}

void TForm1::Image2MouseDown(int x, int y, Qt::MouseButton button) {
    const std::optional<std::uint16_t> pixel = OccupancyMap::AddressAt(x, y);
    if (button != Qt::LeftButton || !pixel || m_map.Pixel(x, y) == m_map.FreeColor()) return;
    const std::optional<std::uint16_t> view = m_check.View();
    JumpToWriter(view ? std::uint32_t(*view) << 16 | *pixel : *pixel, view.has_value());
}

bool TForm1::JumpToWriter(std::uint32_t address, bool linear) {
    // Each further jump to the same address moves on to the next record that writes it.
    const std::vector<std::uint32_t> lines = LinesWriting(address, linear);
    if (lines.empty()) return false;
    const bool again = m_jumpAddress == address && m_jumpLinear == linear;
    m_jumpIndex = again ? (m_jumpIndex + 1) % lines.size() : 0;
    m_jumpAddress = address;
    m_jumpLinear = linear;
    PlaceCaret(lines[m_jumpIndex], 0);
    return true;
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
    const bool views = m_check.HasAddressRecords();
    Image2->setToolTip(views ? kMapViewsHint : QString());
    // Said at once in words, not only in a tooltip: a 32-bit image folds onto itself in the
    // 16-bit view and would otherwise look like one overlap.
    if (views) {
        const std::optional<std::uint16_t> shown = m_check.View();
        const QString view = shown ? QStringLiteral("окно %1 – %2")
                                         .arg(LinearText(std::uint32_t(*shown) << 16),
                                              LinearText(std::uint32_t(*shown) << 16 | 0xFFFFu))
                                   : QStringLiteral("адреса записей (16 бит)");
        const QString text = QStringLiteral(
                                 "Карта: %1. Линейные адреса — в меню карты (правая кнопка, "
                                 "Shift+F10)")
                                 .arg(view);
        if (m_mapViewHint->text() != text) m_mapViewHint->setText(text);
    }
    m_mapViewHint->setVisible(views);
}

QMenu* TForm1::MapMenu() {
    if (!m_check.HasAddressRecords()) return nullptr;
    return m_mapViewMenu->Menu(m_check.Windows(), m_check.View());
}

void TForm1::Image2ContextPopup(const QPoint& position) {
    if (QMenu* menu = MapMenu()) menu->popup(Image2->mapToGlobal(position));
}

void TForm1::ShowMapView(std::optional<std::uint16_t> window) {
    Image2->UpdatePixels(m_check.ShowView(window));
    ShowMapViewsHint();
    AnnounceMapAddress();
}

QMenu* TForm1::MessageMenu(int row) {
    if (row < 0 || row >= m_messages->rowCount()) return nullptr;
    const Message m = m_messages->At(row);
    if (m.kind != MessageKind::ChecksumMismatch) return nullptr;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Исправить контрольную сумму"), this,
                    [this, m] { FixChecksum(m.line, std::uint8_t(m.value)); });
    menu->addAction(QStringLiteral("Исправить все контрольные суммы"), this,
                    &TForm1::FixAllChecksums);
    return menu;
}

void TForm1::ListBox1ContextPopup(const QPoint& position) {
    if (QMenu* menu = MessageMenu(ListBox1->indexAt(position).row()))
        menu->popup(ListBox1->viewport()->mapToGlobal(position));
}

void TForm1::FixChecksum(std::uint32_t line, std::uint8_t checksum) {
    ReplaceChecksums({{line, checksum}});
}

void TForm1::FixAllChecksums() {
    std::vector<std::pair<std::uint32_t, std::uint8_t>> fixes;
    for (std::size_t row = 0; row < m_check.RowCount(); ++row) {
        const Message m = m_check.At(row);
        if (m.kind == MessageKind::ChecksumMismatch)
            fixes.emplace_back(m.line, std::uint8_t(m.value));
    }
    ReplaceChecksums(fixes);
}

void TForm1::ReplaceChecksums(const std::vector<std::pair<std::uint32_t, std::uint8_t>>& fixes) {
    // The checksum is the record's last two characters; trailing blanks are no part of it.
    const LineStore& lines = Memo1->Lines();
    struct Place {
        std::size_t line;    // 0-based
        std::size_t column;  // where the checksum starts
        std::uint8_t checksum;
    };
    std::vector<Place> places;
    for (const auto& [line, checksum] : fixes) {
        if (line < 1 || line > lines.Count()) continue;
        const std::size_t end = TrimmedLength(lines.Line(line - 1));
        if (end >= 2) places.push_back({line - 1, end - 2, checksum});
    }
    if (places.empty()) return;
    // One replacement from the first checksum to the last is one undo step and one change
    // notification, however many records it mends.
    std::u16string text;
    for (std::size_t k = 0; k < places.size(); ++k) {
        if (k > 0) {
            // The text between the previous checksum's end and this one's start, as it is.
            const std::size_t previousLine = places[k - 1].line;
            for (std::size_t line = previousLine; line <= places[k].line; ++line) {
                const LineText whole = lines.Line(line);
                std::u16string units;
                whole.AppendTo(units);
                const std::size_t begin = line == previousLine ? places[k - 1].column + 2 : 0;
                const std::size_t end = line == places[k].line ? places[k].column : units.size();
                text.append(units, begin, end - begin);
                if (line != places[k].line) text.push_back(u'\n');
            }
        }
        const QString fixed =
            QStringLiteral("%1").arg(places[k].checksum, 2, 16, QLatin1Char('0')).toUpper();
        text.append(Utf16View(fixed));
    }
    Memo1->ReplaceRange({places.front().line, places.front().column},
                        {places.back().line, places.back().column + 2},
                        QString::fromStdU16String(text));
    // The user goes on in the text, where Undo takes the fix back.
    Memo1->setFocus();
}

}  // namespace sarvik
