/*
 * Builds the map's menu of address views and keeps it in step with the view shown. Menu rebuilds
 * only when no menu exists yet or the window list differs from the kept copy; otherwise it just
 * runs Check. Build makes a fresh QMenu with one exclusive action group for the records entry and
 * every window entry. Fill then lays the windows out flat or in nested submenus keyed by
 * hexadecimal digits, recording each window's action in m_entries and each submenu's range in
 * m_groups. Check marks the shown view's entry and every submenu that holds it.
 */
#include "map_view_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace sarvik {

namespace {

// Zero-padded to at least four upper-case hexadecimal digits.
QString Hex4(std::uint32_t value) {
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

// "0800 0000 – 08FF FFFF: N байт" for the windows first to last.
QString RangeText(std::uint16_t first, std::uint16_t last, std::uint64_t bytes) {
    // first and last are window numbers, the upper 16 bits of a linear address, so the text runs
    // from first's lowest address to last's highest.
    return QStringLiteral("%1 0000 – %2 FFFF: %3").arg(Hex4(first), Hex4(last), BytesText(bytes));
}

}  // namespace

QString BytesText(std::uint64_t bytes) {
    QString digits = QString::number(bytes);
    // Spaces go in from the right every three digits: for 1234567, at is 4 and then 1, giving "1
    // 234 567".
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(' '));
    const std::uint64_t last = bytes % 10;
    // The genitive singular follows a last digit of 2 to 4, except 12 to 14: 3 gives "3 байта", 13
    // gives "13 байт", 22 gives "22 байта". Every other count, 1 and 21 among them, takes "байт".
    const bool few = last >= 2 && last <= 4 && (bytes % 100 < 12 || bytes % 100 > 14);
    return digits + (few ? QStringLiteral(" байта") : QStringLiteral(" байт"));
}

QString LinearText(std::uint32_t address) {
    // The upper and lower halves, each as four digits: 0x08001234 gives "0800 1234".
    return Hex4(address >> 16) + QLatin1Char(' ') + Hex4(address & 0xFFFFu);
}

QString WindowText(const WindowBytes& window) {
    // One window is a range that starts and ends at itself.
    return RangeText(window.window, window.window, window.bytes);
}

MapViewMenu::MapViewMenu(QWidget* parent, std::function<void(std::optional<std::uint16_t>)> choose)
    : QObject(parent), m_parent(parent), m_choose(std::move(choose)) {}

MapViewMenu::~MapViewMenu() = default;

QMenu* MapViewMenu::Menu(const std::vector<WindowBytes>& windows,
                         std::optional<std::uint16_t> shown) {
    // The windows are compared by value, so an equal list keeps the built actions and only the
    // check marks change.
    if (!m_menu || windows != m_windows) Build(windows);
    Check(shown);
    return m_menu.get();
}

void MapViewMenu::Build(const std::vector<WindowBytes>& windows) {
    m_entries.clear();
    m_groups.clear();
    // Replacing m_menu deletes the old menu along with its child group, actions and submenus, so
    // the pointers in m_entries and m_groups are dropped first.
    m_menu = std::make_unique<QMenu>(m_parent);
    m_group = new QActionGroup(m_menu.get());
    m_group->setExclusive(true);
    // The records entry shares the exclusive group with the windows, so checking it unchecks any
    // window.
    m_records = m_menu->addAction(QStringLiteral("Адреса записей (16 бит)"), this,
                                  [this] { m_choose(std::nullopt); });
    m_records->setCheckable(true);
    m_group->addAction(m_records);
    m_windows = windows;
    // A shift of 12 starts at the top hexadecimal digit of the 16-bit window number.
    Fill(m_menu.get(), m_windows.data(), m_windows.data() + m_windows.size(), 12);
}

void MapViewMenu::Fill(QMenu* menu, const WindowBytes* first, const WindowBytes* last, int shift) {
    // A range of at most kFlatEntries windows is listed directly, with no further submenus.
    if (std::size_t(last - first) <= kFlatEntries) {
        for (const WindowBytes* w = first; w != last; ++w) {
            const std::uint16_t window = w->window;
            QAction* action =
                menu->addAction(WindowText(*w), this, [this, window] { m_choose(window); });
            action->setCheckable(true);
            m_group->addAction(action);
            m_entries.emplace(window, action);
        }
        return;
    }
    // The highest digit at which the windows differ: windows that share the digits above it
    // stand in one submenu, at most 16 of them.
    while (shift > 0 && (first->window >> shift) == ((last - 1)->window >> shift)) shift -= 4;
    for (const WindowBytes* part = first; part != last;) {
        const int key = part->window >> shift;
        const WindowBytes* end = part;
        std::uint64_t bytes = 0;
        // This gathers the run of windows that share the key and sums their bytes for the
        // submenu's label.
        for (; end != last && (end->window >> shift) == key; ++end) bytes += end->bytes;
        const auto low = std::uint16_t(key << shift);
        // The key covers windows low to high: key 0x81 at shift 4 covers 0x0810 to 0x081F.
        const auto high = std::uint16_t(low | ((1u << shift) - 1));
        QMenu* sub = menu->addMenu(RangeText(low, high, bytes));
        // The submenu's action is checkable but outside the exclusive group, so Check can mark
        // every branch on the path to the shown window.
        sub->menuAction()->setCheckable(true);
        m_groups.push_back({sub->menuAction(), low, high});
        // The next level down groups by the next lower digit.
        Fill(sub, part, end, shift - 4);
        part = end;
    }
}

void MapViewMenu::Check(std::optional<std::uint16_t> shown) {
    // When no view is shown, or the shown window has no entry, the records entry is checked.
    const auto entry = shown ? m_entries.find(*shown) : m_entries.end();
    (entry != m_entries.end() ? entry->second : m_records)->setChecked(true);
    // A submenu's own entry is checked while the view shown lies within it.
    for (const Group& group : m_groups)
        group.action->setChecked(shown && *shown >= group.first && *shown <= group.last);
}

}  // namespace sarvik
