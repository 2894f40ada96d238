#pragma once

#include "incremental_checker.h"
#include "map_view.h"
#include "memo.h"
#include "message_model.h"
#include "message_view.h"
#include "occupancy_map.h"
#include "text_search.h"
#include "user_dialogs.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QScreen;
class QShowEvent;
class QCloseEvent;
class QKeyEvent;
class QMenu;
class QLabel;
class QMouseEvent;
class QMoveEvent;
class QScrollArea;
class QToolButton;

namespace sarvik {

class MapViewMenu;
class RecordFormats;

// Where the window's controls that follow the screen stand, and the client's size. The form's own
// places hold wherever they fit; on a smaller screen the editor, the list and the map frame give
// way as FitForm says.
struct FormLayout {
    QSize client;
    QRect memo;
    QRect list;
    QRect scrollBox;
    QRect checkBox;
    QRect staticText;
    QPoint addressLabel;
};

// The layout for a client area of at most room, with the message list shown or hidden. Too
// narrow, the editor and the list narrow and the controls right of them move left, then the map
// frame narrows too; too low, the editor shortens (alike whether the list is shown, so it does not
// jump as the list comes and goes), then the list, and the map frame ends at the client's bottom.
// Past the controls' least sizes the client is larger than room.
FormLayout FitForm(QSize room, bool listShown);

// The program's one window: a HEX text editor, its message list, the occupancy map and the
// readouts. It owns all its controls for the whole run of the program.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // The client sizes with the message list hidden and shown, wherever the screen has room.
    static constexpr QSize ClientSizeWithoutList{705, 577};
    static constexpr QSize ClientSizeWithList{705, 593};
    // The map frame's width with the map's full width in it.
    static constexpr int ScrollBoxWidth = 273;

    // Builds the window in its start-up state; every modal question goes through dialogs.
    explicit TForm1(UserDialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // The controls, in the order the window declares them.
    Memo* Memo1 = nullptr;
    FileDialog OpenDialog1;
    QLabel* Label1 = nullptr;
    MessageView* ListBox1 = nullptr;
    FileDialog SaveDialog1;
    QToolButton* SaveButton = nullptr;
    QToolButton* LoadButton = nullptr;
    QToolButton* NewButton = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QLabel* Label2 = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    MapView* Image2 = nullptr;
    QLabel* StaticText2 = nullptr;
    FontDialog FontDialog1;
    QToolButton* FontButton = nullptr;

    // The map the check paints and Image2 shows.
    const OccupancyMap& Map() const { return m_map; }
    // The messages of the last check run, as ListBox1 shows them.
    const MessageModel& Messages() const { return *m_messages; }
    // The kept result of the check runs, with the view the map shows.
    const IncrementalChecker& Check() const { return m_check; }

    // Handlers, named after the control and the event they serve.
    void FormCreate();
    void Memo1Change();
    void CheckBox1Click();
    // File commands and the save prompt.
    void QuerySave();
    void NewButtonClick();
    void LoadButtonClick();
    void SaveButtonClick();
    void FormClose(QCloseEvent* event);
    // A file dropped on the window: opened as Open opens the file chosen in its dialog.
    void FormDragDrop(const QString& path);
    // Readouts and the font command.
    void Memo1KeyDown();
    void Memo1MouseMove();
    void Image2MouseMove(int x, int y);
    void FormMouseMove();
    void FontButtonClick();
    void FontDialog1Apply(const QFont& font);
    // From the messages and the map back to the text.
    void ListBox1DblClick(const QModelIndex& index);
    void ListBox1ContextPopup(const QPoint& position);
    void Image2MouseDown(int x, int y, Qt::MouseButton button);
    void Image2ContextPopup(const QPoint& position);

    // Puts the caret where the message in row points: at the offending character of a
    // non-hexadecimal-character message, at its line's start otherwise.
    void JumpToMessage(int row);
    // The context menu for the message in row, or null when no action applies to it; the menu
    // deletes itself when closed.
    QMenu* MessageMenu(int row);
    // Replaces the checksum of record line (1-based) by checksum, as one undoable edit.
    void FixChecksum(std::uint32_t line, std::uint8_t checksum);
    // The map's context menu of views, or null while the text has no extended segment or linear
    // address record: the records' 16-bit addresses, then each 64 KiB window of linear addresses
    // that holds data. The menu deletes itself when closed.
    QMenu* MapMenu();
    // Shows window's linear addresses on the map, or the records' 16-bit addresses for nothing.
    void ShowMapView(std::optional<std::uint16_t> window);

    // Find and go to, on their standard keys and in the editor's context menu: ask for a text and
    // select its next place after the caret; the next and the previous place of the text last
    // asked for; ask for a line and put the caret on it; ask for an address and put the caret on
    // the first record that writes it, and on the next one when asked again, as map clicks do.
    void FindTextAsked();
    void FindNext();
    void FindPrevious();
    void GoToLine();
    void GoToAddress();
    // The editor's context menu: its own editing entries, then find and go to. It deletes itself
    // when closed.
    QMenu* EditorMenu();
    // Replaces the checksum of every record whose checksum is wrong by the right one, as one
    // undoable edit, and gives the editor the focus.
    void FixAllChecksums();

    // Brings the message list and the map up to date with the editor text, re-checking the lines
    // changed since the last run, unless checking is off.
    void CheckRun();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void CreateControls();
    void Wire();
    void FitClientArea();
    // The room the screen's available area leaves for the client, past the window's frame.
    QSize ClientRoom() const;
    void FollowScreen(QScreen* screen);
    void MapVisibilityChanged(bool visible);
    void WireReadouts();
    void ShowCaretPosition();
    void FollowCaret();
    void MouseMovedOver(const QWidget* control);
    void WireNavigation();
    void WireAccess();
    // Tells a screen reader how many messages the list holds, and which addresses the map shows
    // and the one under the mouse.
    void AnnounceMessageCount();
    void AnnounceMapAddress();
    // Handles Enter on the message list; true when the key was used.
    bool ListBox1KeyDown(const QKeyEvent* event);
    // The message selected in ListBox1, if one is.
    std::optional<Message> SelectedMessage() const;
    // Selects in ListBox1 the row that shows selected after edit, the same message on the same
    // line, or none when it is gone.
    void KeepSelection(const std::optional<Message>& selected, const LineEdit& edit);
    // Puts the caret on line (1-based) before the character at code-point index column, scrolls
    // its line to the middle of the editor and gives the editor the focus.
    void PlaceCaret(std::uint32_t line, int column);
    // Puts each record line (1-based) its checksum, as one undoable edit.
    void ReplaceChecksums(const std::vector<std::pair<std::uint32_t, std::uint8_t>>& fixes);
    void WireFind();
    void WireRecordView();
    // The editor's hovers and palette changes; true when the event was used.
    bool RecordViewEvent(QObject* watched, QEvent* event);
    // What the editor says of place: the messages about its character, then its field decoded.
    QStringList PlaceTexts(TextPlace place) const;
    // PlaceTexts of the caret's place.
    QStringList CaretTexts() const;
    // Tells a screen reader the caret's field through the editor's description.
    void DescribeCaret();
    // Shows the caret's field in a tooltip at the caret.
    void ShowCaretField();
    void Find(bool forward);
    // Puts the caret on the first record that writes address (a linear one when linear), or on
    // the next one when the last jump went to the same address; false when no record writes it.
    bool JumpToWriter(std::uint32_t address, bool linear);

    // What the save prompt came to; a failed save ends the command that asked.
    enum class SaveOutcome { NotSaved, Saved, Failed };
    SaveOutcome AskAndSave();
    // Open's steps from the chosen file in OpenDialog1.FileName on.
    void OpenChosenFile();
    void WireFileDrops();
    // Loads the file into the editor, or shows why it cannot and returns false.
    bool LoadFile(const QString& path);
    void Memo1CapacityRefused();
    void Memo1LongLineRefused(qsizetype line);
    // Shows a failure's text in the error box as a sentence.
    void ShowFailure(const QString& error);

    UserDialogs& m_dialogs;
    OccupancyMap m_map;
    IncrementalChecker m_check{m_map};
    // Whether m_check holds the editor's text: not after an edit made while checking is off.
    bool m_checkCurrent = false;
    // The window re-fits when the available area of the screen it is on changes.
    QMetaObject::Connection m_screenArea;
    MessageModel* m_messages = nullptr;
    // The records that write address, a linear one when linear, in the text as it is now.
    std::vector<std::uint32_t> LinesWriting(std::uint32_t address, bool linear) const;
    // Tells the user of the map's other views while the text has extended address records.
    void ShowMapViewsHint();

    // The map address last clicked (a linear one in a window view) in the view it was clicked
    // in, and which of its records the caret went to.
    std::optional<std::uint32_t> m_jumpAddress;
    bool m_jumpLinear = false;
    std::size_t m_jumpIndex = 0;
    // The map's menu of views, kept between check runs, and the words that name the view shown.
    MapViewMenu* m_mapViewMenu = nullptr;
    QLabel* m_mapViewHint = nullptr;
    // The text find looks for, the address last gone to, and the find and go-to entries.
    QString m_findText;
    std::optional<TextMatch> m_found;
    QString m_goToAddress;
    QList<QAction*> m_editorActions;
    // The editor's colours and underlines, drawn from m_check.
    std::unique_ptr<RecordFormats> m_recordFormats;
};

// The editor font the window starts with: Courier, 13 pixels high, a fixed-pitch face that also
// has Cyrillic letters.
QFont EditorFont();

}  // namespace sarvik
