#pragma once

#include "linear_occupancy.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;
class QWidget;

namespace sarvik {

// The map's menu of views: the records' 16-bit addresses, then each 64 KiB window of linear
// addresses that holds data. It is built once for each list of windows and kept while the list
// stays the same; only the check mark follows the view shown. Up to kFlatEntries windows stand
// in one list; more are grouped in submenus by their leading hexadecimal digits, at most 16 to a
// level, so that hundreds of windows stay a short walk apart.
class MapViewMenu : public QObject {
public:
    static constexpr std::size_t kFlatEntries = 24;

    // choose is called with the window the user picks, or nothing for the 16-bit addresses.
    MapViewMenu(QWidget* parent, std::function<void(std::optional<std::uint16_t>)> choose);
    ~MapViewMenu() override;

    // The menu for windows (in address order) with the entry of shown checked.
    QMenu* Menu(const std::vector<WindowBytes>& windows, std::optional<std::uint16_t> shown);

private:
    void Build(const std::vector<WindowBytes>& windows);
    void Fill(QMenu* menu, const WindowBytes* first, const WindowBytes* last, int shift);
    void Check(std::optional<std::uint16_t> shown);

    QWidget* m_parent;
    std::function<void(std::optional<std::uint16_t>)> m_choose;
    std::unique_ptr<QMenu> m_menu;
    std::vector<WindowBytes> m_windows;
    QActionGroup* m_group = nullptr;
    QAction* m_records = nullptr;
    // Each window's entry, and each submenu's own entry with the windows it holds.
    std::map<std::uint16_t, QAction*> m_entries;
    struct Group {
        QAction* action;
        std::uint16_t first;
        std::uint16_t last;
    };
    std::vector<Group> m_groups;
};

// A 64 KiB window as the menu names it: "0800 0000 – 0800 FFFF: 65 536 байт".
QString WindowText(const WindowBytes& window);

// The 32-bit address as two groups of four digits: "0800 1234".
QString LinearText(std::uint32_t address);

// A count of bytes as Russian writes it: groups of three digits apart, the noun in its form.
QString BytesText(std::uint64_t bytes);

}  // namespace sarvik
