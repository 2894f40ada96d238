#include "tform1.h"

#include "fonts.h"
#include "memo_accessible.h"
#include "record_formats.h"

#include <QCheckBox>
#include <QEvent>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMoveEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QToolButton>
#include <QWindow>

// Resources of a static library must be registered by hand, outside any namespace.
static void RegisterIcons() { Q_INIT_RESOURCE(icons); }

namespace sarvik {

namespace {

// The vertical scroll bar of the width the form was laid out for: with it the frame's viewport is
// exactly as wide as the map, so the picture starts at the frame's left edge.
class FormScrollBar : public QScrollBar {
public:
    static constexpr int Width = 17;
    FormScrollBar() : QScrollBar(Qt::Vertical) {}
    QSize sizeHint() const override { return QSize(Width, QScrollBar::sizeHint().height()); }
};

// The desktop theme's picture where it has one, else the bundled SVG drawing, which is drawn anew
// for each size and screen scale rather than enlarged from a 16 px bitmap.
QIcon ButtonIcon(const QString& themeName) {
    return QIcon::fromTheme(themeName, QIcon(QStringLiteral(":/icons/%1.svg").arg(themeName)));
}

QToolButton* PictureButton(QWidget* parent, const QString& themeName, const QString& hint,
                           const QRect& geometry) {
    auto* button = new QToolButton(parent);
    button->setIcon(ButtonIcon(themeName));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(hint);
    button->setGeometry(geometry);
    return button;
}

QLabel* AutoSizedLabel(QWidget* parent, const QString& text, const QPoint& at) {
    auto* label = new QLabel(text, parent);
    label->move(at);
    label->adjustSize();
    return label;
}

}  // namespace

QFont EditorFont() {
    QFont font(QStringLiteral("COURIER"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(13);
    return font;
}

TForm1::TForm1(UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_dialogs(dialogs) {
    RegisterIcons();
    // Before any control exists, as assistive tools may read each one as it is made.
    InstallMemoAccessible();
    CreateControls();
    Wire();
    FormCreate();
}

TForm1::~TForm1() {
    // The editor paints with the formats until it goes, with the window's other children.
    Memo1->SetLineFormats(nullptr);
}

void TForm1::CreateControls() {
    setWindowTitle(QStringLiteral("Sarvik v.1.1"));
    QIcon icon(QStringLiteral(":/icons/sarvik.png"));
    for (const int size : {16, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/sarvik-%1.png").arg(size));
    setWindowIcon(icon);
    PinFontSubstitutions();
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setMouseTracking(true);
    setFixedSize(ClientSizeWithList);

    Memo1 = new Memo(this);
    Memo1->setGeometry(0, 48, 425, 425);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setFont(EditorFont());
    Memo1->LoadText(QStringLiteral("Memo1"));

    OpenDialog1.Filter = QStringLiteral("HEX-файлы (*.hex)|*.hex");

    Label1 = AutoSizedLabel(this, QString(8, QLatin1Char(' ')), QPoint(8, 28));

    m_messages = new MessageModel(m_check, this);
    ListBox1 = new MessageView(this);
    ListBox1->setGeometry(0, 480, 425, 113);
    ListBox1->setModel(m_messages);
    ListBox1->setTabKeyNavigation(false);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->setTextElideMode(Qt::ElideNone);
    ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    SaveDialog1.Filter = QStringLiteral("HEX-файл (*.hex)|*.hex");
    SaveDialog1.DefaultExt = QStringLiteral("hex");

    SaveButton = PictureButton(this, QStringLiteral("document-save"),
                               QStringLiteral("Сохранить HEX-файл"), QRect(48, 0, 23, 22));
    SaveButton->setAutoFillBackground(true);
    LoadButton = PictureButton(this, QStringLiteral("document-open"),
                               QStringLiteral("Открыть HEX-файл"), QRect(24, 0, 23, 22));
    NewButton = PictureButton(this, QStringLiteral("document-new"),
                              QStringLiteral("Создать новый HEX-файл"), QRect(0, 0, 23, 22));

    CheckBox1 = new QCheckBox(QStringLiteral("Не проверять"), this);
    CheckBox1->setGeometry(288, 24, 137, 17);

    Label2 = AutoSizedLabel(this, QString(8, QLatin1Char(' ')), QPoint(552, 24));

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setGeometry(432, 48, 273, 529);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setVerticalScrollBar(new FormScrollBar);
    ScrollBox1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ScrollBox1->setWidgetResizable(false);

    Image2 = new MapView(m_map);
    Image2->resize(256, 245);
    ScrollBox1->setWidget(Image2);

    StaticText2 = new QLabel(QStringLiteral("Адрес байта (слова):"), this);
    StaticText2->setGeometry(432, 24, 109, 17);
    StaticText2->hide();

    FontDialog1.Font = QFont(QStringLiteral("MS Sans Serif"), 8);

    FontButton = new QToolButton(this);
    FontButton->setText(QStringLiteral("Шрифт"));
    FontButton->setGeometry(96, 0, 49, 22);
    FontButton->setEnabled(false);

    // The standard keys click the file buttons at once (a button's own shortcut clicks only
    // after its press animation); a click does nothing while the button is disabled.
    new QShortcut(QKeySequence::New, this, NewButton, &QToolButton::click);
    new QShortcut(QKeySequence::Open, this, LoadButton, &QToolButton::click);
    new QShortcut(QKeySequence::Save, this, SaveButton, &QToolButton::click);
}

void TForm1::Wire() {
    connect(Memo1, &Memo::textChanged, this, &TForm1::Memo1Change);
    connect(CheckBox1, &QCheckBox::clicked, this, &TForm1::CheckBox1Click);
    connect(NewButton, &QToolButton::clicked, this, &TForm1::NewButtonClick);
    connect(LoadButton, &QToolButton::clicked, this, &TForm1::LoadButtonClick);
    connect(SaveButton, &QToolButton::clicked, this, &TForm1::SaveButtonClick);
    connect(Memo1, &Memo::CapacityRefused, this, &TForm1::Memo1CapacityRefused);
    connect(Memo1, &Memo::LongLineRefused, this, &TForm1::Memo1LongLineRefused);
    ListBox1->installEventFilter(this);
    Image2->installEventFilter(this);
    WireReadouts();
    WireNavigation();
    WireFind();
    WireRecordView();
    WireFileDrops();
    WireAccess();
}

void TForm1::FormCreate() {
    Image2->resize(256, 1024);
    // The map sampled its free colour from its fresh white picture when it was created.
    Image2->hide();
    Memo1->setFont(EditorFont());
    Memo1->Empty();
    Memo1->hide();
    ListBox1->hide();
    SaveButton->setEnabled(false);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // The window follows the visibility of the list and the map however they were shown or
    // hidden, so no handler has to remember to re-fit it.
    const bool shown = event->type() == QEvent::ShowToParent;
    const bool hidden = event->type() == QEvent::HideToParent;
    if (shown || hidden) {
        if (watched == ListBox1) FitClientArea();
        if (watched == Image2) MapVisibilityChanged(shown);
    }
    if (watched == ListBox1 && event->type() == QEvent::KeyPress &&
        ListBox1KeyDown(static_cast<QKeyEvent*>(event)))
        return true;
    if (RecordViewEvent(watched, event)) return true;
    return QWidget::eventFilter(watched, event);
}

FormLayout FitForm(QSize room, bool listShown) {
    // The least sizes: a record of 16 data bytes in the editor, three messages in the list, a
    // quarter of the map's width in its frame.
    constexpr int kLeastEditorWidth = 300;
    constexpr int kLeastEditorHeight = 104;
    constexpr int kLeastListHeight = 3 * MessageView::RowHeight;
    constexpr int kLeastFrameWidth = 64;
    FormLayout layout{listShown ? TForm1::ClientSizeWithList : TForm1::ClientSizeWithoutList,
                      QRect(0, 48, 425, 425),
                      QRect(0, 480, 425, 113),
                      QRect(432, 48, TForm1::ScrollBoxWidth, 529),
                      QRect(288, 24, 137, 17),
                      QRect(432, 24, 109, 17),
                      QPoint(552, 24)};

    const int narrower = std::max(0, TForm1::ClientSizeWithList.width() - room.width());
    const int editorCut = std::min(narrower, layout.memo.width() - kLeastEditorWidth);
    const int frameCut =
        std::min(narrower - editorCut, layout.scrollBox.width() - kLeastFrameWidth);
    layout.memo.setWidth(layout.memo.width() - editorCut);
    layout.list.setWidth(layout.list.width() - editorCut);
    layout.checkBox.translate(-editorCut, 0);
    layout.staticText.translate(-editorCut, 0);
    layout.addressLabel.rx() -= editorCut;
    layout.scrollBox.translate(-editorCut, 0);
    layout.scrollBox.setWidth(layout.scrollBox.width() - frameCut);
    layout.client.setWidth(layout.scrollBox.right() + 1);

    const int lower = std::max(0, TForm1::ClientSizeWithList.height() - room.height());
    const int editorLower = std::min(lower, layout.memo.height() - kLeastEditorHeight);
    const int listLower = std::min(lower - editorLower, layout.list.height() - kLeastListHeight);
    layout.memo.setHeight(layout.memo.height() - editorLower);
    layout.list.moveTop(layout.list.top() - editorLower);
    layout.list.setHeight(layout.list.height() - listLower);
    layout.client.setHeight(listShown ? layout.list.bottom() + 1
                                      : std::max(std::min(layout.client.height(), room.height()),
                                                 layout.memo.bottom() + 1));
    layout.scrollBox.setHeight(
        std::min(layout.scrollBox.height(), layout.client.height() - layout.scrollBox.top()));
    return layout;
}

void TForm1::FitClientArea() {
    const FormLayout layout = FitForm(ClientRoom(), ListBox1->isVisibleTo(this));
    Memo1->setGeometry(layout.memo);
    ListBox1->setGeometry(layout.list);
    ScrollBox1->setGeometry(layout.scrollBox);
    CheckBox1->setGeometry(layout.checkBox);
    StaticText2->setGeometry(layout.staticText);
    Label2->move(layout.addressLabel);
    MapVisibilityChanged(Image2->isVisibleTo(ScrollBox1));
    setFixedSize(layout.client);
}

QSize TForm1::ClientRoom() const {
    const QScreen* on = screen();
    if (!on) return ClientSizeWithList;
    QSize room = on->availableGeometry().size();
    // The frame is known once the window is shown, and only where the window system tells it.
    if (const QWindow* window = windowHandle()) {
        const QMargins frame = window->frameMargins();
        room -= QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    }
    return room;
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The native window exists from the first show on.
    connect(windowHandle(), &QWindow::screenChanged, this, &TForm1::FollowScreen,
            Qt::UniqueConnection);
    FollowScreen(screen());
}

void TForm1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // A window manager tells the frame's size as it places the window.
    if (isVisible()) FitClientArea();
}

void TForm1::FollowScreen(QScreen* on) {
    disconnect(m_screenArea);
    if (on)
        m_screenArea =
            connect(on, &QScreen::availableGeometryChanged, this, &TForm1::FitClientArea);
    FitClientArea();
}

void TForm1::MapVisibilityChanged(bool visible) {
    ScrollBox1->setVerticalScrollBarPolicy(visible ? Qt::ScrollBarAsNeeded
                                                   : Qt::ScrollBarAlwaysOff);
    // Narrower than the map, the frame scrolls sideways as well.
    ScrollBox1->setHorizontalScrollBarPolicy(visible && ScrollBox1->width() < ScrollBoxWidth
                                                 ? Qt::ScrollBarAsNeeded
                                                 : Qt::ScrollBarAlwaysOff);
    if (!visible) ScrollBox1->verticalScrollBar()->setValue(0);
}

void TForm1::Memo1Change() {
    SaveButton->setEnabled(true);
    CheckRun();
}

void TForm1::CheckBox1Click() {
    if (CheckBox1->isChecked()) {
        ListBox1->hide();
        return;
    }
    CheckRun();
}

void TForm1::CheckRun() {
    if (CheckBox1->isChecked()) {
        m_checkCurrent = false;
        m_recordFormats->SetCheckCurrent(false);
        return;
    }
    // The kept check gives exactly what checking the whole text afresh gives, so only the lines
    // the edits replaced since the last run, while checking was off too, are checked again.
    const LineEdit edit = Memo1->TakeEdit();
    const std::optional<Message> selected = SelectedMessage();
    CheckUpdate update;
    if (edit.first + edit.removed <= m_check.LineCount()) {
        LineStore::Reader lines(Memo1->Lines(), edit.first);
        update = m_check.Replace(edit, lines);
    } else {
        LineStore::Reader lines(Memo1->Lines(), 0);
        update = m_check.Reset(Memo1->LineCount(), lines);
    }
    m_checkCurrent = true;
    m_recordFormats->SetCheckCurrent(true);
    Memo1->RefreshFormats();
    ShowMapViewsHint();
    m_messages->Apply(update.rows);
    KeepSelection(selected, edit);
    AnnounceMessageCount();
    ListBox1->setVisible(m_check.RowCount() > 0);
    // Adding does not scroll: after a run the list shows its first items.
    ListBox1->scrollToTop();
    Image2->show();
    Image2->UpdatePixels(update.pixels);
    // The check may have left the window the map showed.
    AnnounceMapAddress();
}

std::optional<Message> TForm1::SelectedMessage() const {
    const QModelIndexList rows = ListBox1->selectionModel()->selectedIndexes();
    if (rows.isEmpty()) return std::nullopt;
    return m_messages->At(rows.front().row());
}

void TForm1::KeepSelection(const std::optional<Message>& selected, const LineEdit& edit) {
    // The selected message's line as the edit moved it: lines after the edit move by the lines it
    // added, lines it edited in place stay, and lines it split or joined are gone.
    std::optional<int> row;
    if (selected) {
        const std::size_t line = selected->line - 1;
        const bool after = line >= edit.first + edit.removed;
        if (after || line < edit.first || edit.removed == edit.added) {
            Message moved = *selected;
            if (after) moved.line = std::uint32_t(line - edit.removed + edit.added + 1);
            row = m_messages->RowOf(moved);
        }
    }
    QItemSelectionModel* selection = ListBox1->selectionModel();
    if (row)
        selection->setCurrentIndex(m_messages->index(*row), QItemSelectionModel::ClearAndSelect);
    else if (selection->hasSelection() || selection->currentIndex().isValid())
        selection->clear();
}

}  // namespace sarvik
