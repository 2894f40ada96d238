// The window's editor driven by random sequences of real key and mouse events, each step applied
// as well to a plain model: the text as a list of lines, the caret and the selection's fixed end,
// the x a vertical move aims at, and the texts undo and redo may bring back. Clicks, drags and
// vertical moves are placed by the model from the caret rectangles the editor gives for each
// place, so the editor's hit rule is checked against its own drawing. After every step the text,
// the line store's and the editor's audits, the caret, the selection and the modified flag must
// agree with the model; a failure names the seed and every step taken.

#include "memo.h"
#include "memo_model_text.h"
#include "tform1.h"
#include "window_test_support.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStyleHints>
#include <QtTest>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace sarvik;

namespace {

bool Before(TextPlace a, TextPlace b) {
    return a.line < b.line || (a.line == b.line && a.column < b.column);
}

// A state of the text for undo: its lines.
using Snapshot = std::vector<std::u16string>;

// The editor's text as lines, the caret and the selection's fixed end, and the undo history.
struct Model {
    std::vector<std::u16string> lines{u""};
    TextPlace caret, anchor;
    // The content x that vertical moves aim at, taken at the first vertical move after any other
    // step, as an editor keeps the caret's column over shorter lines.
    std::optional<int> goalX;
    // Whether the x is the toolkit's, not the caret's: a paste leaves the x of the caret before
    // it, so the next vertical moves go to the line the model says but their column is taken.
    bool goalStale = false;
    // Whether the last press without Shift was a double or triple click, or came soon after one:
    // Shift+click then extends by words or lines, so the model does not use it.
    bool wordPress = false;
    // Whether the last step was an undo that left the text as it was.
    bool emptyUndo = false;
    // Whether the text changed since it was opened: undo and redo change it too.
    bool modified = false;
    // The texts before each change, oldest first; redo's entries hold the text an undo left and
    // the states it took off the history.
    std::vector<Snapshot> history;
    struct Redo {
        Snapshot text;
        std::vector<Snapshot> taken;
    };
    std::vector<Redo> redo;

    void ResetGoal() {
        goalX.reset();
        goalStale = false;
    }

    bool Selected() const { return caret != anchor; }
    TextPlace Start() const { return Before(caret, anchor) ? caret : anchor; }
    TextPlace End() const { return Before(caret, anchor) ? anchor : caret; }
    TextPlace EndOfText() const { return {lines.size() - 1, lines.back().size()}; }

    std::u16string Text() const {
        std::u16string text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) text += u'\n';
            text += lines[i];
        }
        return text;
    }

    void Load(const std::u16string& text) {
        lines = {u""};
        for (const char16_t c : text) {
            if (c == u'\n')
                lines.emplace_back();
            else
                lines.back().push_back(c);
        }
        caret = anchor = {};
        ResetGoal();
        modified = false;
        history.clear();
        redo.clear();
    }

    std::u16string Range(TextPlace from, TextPlace to) const {
        if (from.line == to.line)
            return lines[from.line].substr(from.column, to.column - from.column);
        std::u16string text = lines[from.line].substr(from.column);
        for (std::size_t line = from.line + 1; line < to.line; ++line) text += u'\n' + lines[line];
        return text + u'\n' + lines[to.line].substr(0, to.column);
    }

    std::u16string Selection() const { return Range(Start(), End()); }

    // Replaces from..to by inserted ('\n' breaking lines) as one change, the caret after it.
    void ReplaceRange(TextPlace from, TextPlace to, std::u16string_view inserted) {
        history.push_back(lines);
        redo.clear();
        const std::u16string tail = lines[to.line].substr(to.column);
        std::vector<std::u16string> added{lines[from.line].substr(0, from.column)};
        for (const char16_t c : inserted) {
            if (c == u'\n')
                added.emplace_back();
            else
                added.back().push_back(c);
        }
        caret = {from.line + added.size() - 1, added.back().size()};
        added.back() += tail;
        lines.erase(lines.begin() + std::ptrdiff_t(from.line),
                    lines.begin() + std::ptrdiff_t(to.line) + 1);
        lines.insert(lines.begin() + std::ptrdiff_t(from.line), added.begin(), added.end());
        anchor = caret;
        ResetGoal();
        modified = true;
    }

    // Replaces the selection, or inserts at the caret.
    void Replace(std::u16string_view inserted) { ReplaceRange(Start(), End(), inserted); }

    TextPlace Left(TextPlace at) const {
        if (at.column > 0) return {at.line, at.column - 1};
        return at.line > 0 ? TextPlace{at.line - 1, lines[at.line - 1].size()} : at;
    }
    TextPlace Right(TextPlace at) const {
        if (at.column < lines[at.line].size()) return {at.line, at.column + 1};
        return at.line + 1 < lines.size() ? TextPlace{at.line + 1, 0} : at;
    }
};

QString Describe(TextPlace place) {
    return QStringLiteral("%1:%2").arg(place.line).arg(place.column);
}

bool IsWordCharacter(char16_t c) { return QChar(c).isLetterOrNumber(); }

}  // namespace

class MemoEventsDifferentialTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    void init() { StartWithNew(); }
    void cleanup() { Finish(); }

    void eventsKeepTheModelsText_data();
    void eventsKeepTheModelsText();

private:
    Memo* memo() const { return m_form->Memo1; }
    QWidget* viewport() const { return memo()->viewport(); }
    // One random step through the editor's events and the model; what it did, "FAILED: ..."
    // when the editor broke a rule that the model does not place by itself.
    QString Step(QRandomGenerator& random);

    QString TypeStep(QRandomGenerator& random);
    QString DeleteStep(QRandomGenerator& random);
    QString HorizontalStep(QRandomGenerator& random);
    QString VerticalStep(QRandomGenerator& random);
    QString TakenMoveStep(QRandomGenerator& random);
    QString MouseStep(QRandomGenerator& random);
    QString ClipboardStep(QRandomGenerator& random);
    QString UndoStep(QRandomGenerator& random);
    // One Ctrl+Z, taken into the model; afterEmptyUndo when the undo just before it left the
    // text as it was.
    QString Undo(bool afterEmptyUndo);

    // The caret's x in the editor's content, whatever the view scrolled sideways.
    int ContentX(TextPlace place) const {
        return memo()->PlaceRect(place).x() + memo()->horizontalScrollBar()->value();
    }
    // The columns of line whose content x is nearest x: one, or two when they lie within a pixel
    // of each other, since rectangles are rounded and either may then be the editor's.
    std::vector<std::size_t> NearestColumns(std::size_t line, int x) const;
    // The place a press at point puts the caret at, or nothing when the point lies too close to
    // the middle between two places or to a line's edge for the rounded rectangles to tell.
    std::optional<TextPlace> PlaceOfPoint(QPoint point) const;
    // A point of the view with a place the model can tell, away from the last double click, so
    // that a press there is no triple click; nothing when none was found.
    std::optional<std::pair<QPoint, TextPlace>> RandomPoint(QRandomGenerator& random) const;
    // Whether the last double click was so recent that the toolkit may still take presses as
    // going on with it.
    bool SoonAfterDoubleClick() const {
        return m_sinceDoubleClick.isValid() &&
               m_sinceDoubleClick.elapsed() <
                   2 * QGuiApplication::styleHints()->mouseDoubleClickInterval();
    }
    // The caret and anchor taken from the editor, after moves whose rule the toolkit sets.
    void TakeCaret() {
        m_model.caret = memo()->CaretPlace();
        m_model.anchor = memo()->AnchorPlace();
        m_model.ResetGoal();
    }

    Model m_model;
    // Where and when the last double click was: a press near it soon after is a triple click.
    QPoint m_doubleClickPoint;
    QElapsedTimer m_sinceDoubleClick;
    // Whether the step before this one was an undo that left the text as it was.
    bool m_afterEmptyUndo = false;
    // The text as opened, which undo all brings back.
    std::u16string m_opened;
};

std::vector<std::size_t> MemoEventsDifferentialTest::NearestColumns(std::size_t line, int x) const {
    const std::size_t length = m_model.lines[line].size();
    std::vector<std::pair<int, std::size_t>> distances;
    for (std::size_t column = 0; column <= length; ++column)
        distances.push_back({std::abs(ContentX({line, column}) - x), column});
    std::sort(distances.begin(), distances.end());
    std::vector<std::size_t> nearest{distances[0].second};
    if (distances.size() > 1 && distances[1].first - distances[0].first <= 1)
        nearest.push_back(distances[1].second);
    return nearest;
}

std::optional<TextPlace> MemoEventsDifferentialTest::PlaceOfPoint(QPoint point) const {
    const std::size_t last = m_model.lines.size() - 1;
    std::size_t line = last;
    for (std::size_t l = memo()->FirstLineInView(); l <= std::min(last, memo()->LastLineInView());
         ++l) {
        const QRect rect = memo()->PlaceRect({l, 0});
        if (std::abs(point.y() - rect.top()) <= 1 || std::abs(point.y() - rect.bottom()) <= 1)
            return std::nullopt;
        // Above the first line lies the view's margin, where editors differ on the place.
        if (point.y() < rect.top()) return std::nullopt;
        if (point.y() <= rect.bottom()) {
            line = l;
            break;
        }
        // Below the last line editors differ too: its end, or the place under the x.
        if (l == last) return std::nullopt;
    }
    const int x = point.x() + memo()->horizontalScrollBar()->value();
    const std::size_t length = m_model.lines[line].size();
    std::vector<std::pair<int, std::size_t>> distances;
    for (std::size_t column = 0; column <= length; ++column)
        distances.push_back({std::abs(ContentX({line, column}) - x), column});
    std::sort(distances.begin(), distances.end());
    if (distances.size() > 1 && distances[1].first - distances[0].first < 3) return std::nullopt;
    return TextPlace{line, distances[0].second};
}

std::optional<std::pair<QPoint, TextPlace>> MemoEventsDifferentialTest::RandomPoint(
    QRandomGenerator& random) const {
    const QRect area = viewport()->rect();
    const std::size_t first = memo()->FirstLineInView();
    const std::size_t last = std::min(m_model.lines.size() - 1, memo()->LastLineInView());
    for (int attempt = 0; attempt < 30; ++attempt) {
        QPoint point(random.bounded(area.width()), random.bounded(area.height()));
        // Every other point lies within 2 px of a place on a line in view, so that clicks hit
        // the text itself and not mostly the space after short lines.
        if (random.bounded(2) == 0) {
            const std::size_t line = first + std::size_t(random.bounded(int(last - first + 1)));
            const auto column = std::size_t(random.bounded(int(m_model.lines[line].size() + 1)));
            const QRect rect = memo()->PlaceRect({line, column});
            point = QPoint(rect.x() + random.bounded(-2, 3), rect.center().y());
            if (!area.contains(point)) continue;
        }
        if (SoonAfterDoubleClick() &&
            (point - m_doubleClickPoint).manhattanLength() < 3 * QApplication::startDragDistance())
            continue;
        if (const std::optional<TextPlace> place = PlaceOfPoint(point)) return {{point, *place}};
    }
    return std::nullopt;
}

QString MemoEventsDifferentialTest::TypeStep(QRandomGenerator& random) {
    switch (random.bounded(3)) {
        case 0: {
            const QString c = kAlphabet[random.bounded(int(kAlphabet.size()))];
            TypeText(memo(), c);
            m_model.Replace(U16(c));
            return "type " + c;
        }
        case 1: {
            // ASCII only: QTest types nothing else by itself.
            static const QString ascii = QStringLiteral("0123456789ABCDEF: ");
            QString run;
            for (int i = random.bounded(2, 6); i > 0; --i)
                run += ascii[random.bounded(int(ascii.size()))];
            QTest::keyClicks(memo(), run);
            m_model.Replace(U16(run));
            return "keys " + run;
        }
        default:
            QTest::keyClick(memo(), random.bounded(2) ? Qt::Key_Return : Qt::Key_Enter);
            m_model.Replace(u"\n");
            return QStringLiteral("Return");
    }
}

QString MemoEventsDifferentialTest::DeleteStep(QRandomGenerator& random) {
    const bool backwards = random.bounded(2) == 0;
    const TextPlace before = m_model.caret;
    if (random.bounded(3) > 0 || m_model.Selected()) {
        QTest::keyClick(memo(), backwards ? Qt::Key_Backspace : Qt::Key_Delete);
        if (!m_model.Selected()) {
            m_model.anchor = backwards ? m_model.Left(before) : m_model.Right(before);
            // Nothing to delete at either end of the text: the text stays unchanged.
            if (!m_model.Selected())
                return backwards ? "Backspace at the start" : "Delete at the end";
        }
        m_model.Replace(u"");
        return backwards ? QStringLiteral("Backspace") : QStringLiteral("Delete");
    }
    // A word deletion: its reach is the toolkit's word rule, so the model takes where the caret
    // stops and checks that exactly the characters between it and the old caret went.
    QTest::keyClick(memo(), backwards ? Qt::Key_Backspace : Qt::Key_Delete, Qt::ControlModifier);
    const TextPlace after = memo()->CaretPlace();
    const QString name =
        backwards ? QStringLiteral("Ctrl+Backspace") : QStringLiteral("Ctrl+Delete");
    if (after != memo()->AnchorPlace()) return "FAILED: " + name + " left a selection";
    if (backwards) {
        if (Before(before, after)) return "FAILED: Ctrl+Backspace moved the caret on";
        if (after == before) {
            if (before != TextPlace{}) return "FAILED: Ctrl+Backspace deleted nothing";
            return name + " at the start";
        }
        m_model.anchor = after;
    } else {
        if (after != before) return "FAILED: Ctrl+Delete moved the caret";
        const std::u16string text = memo()->LineList();
        const std::size_t gone = m_model.Text().size() - text.size();
        if (gone == 0) {
            if (before != m_model.EndOfText()) return "FAILED: Ctrl+Delete deleted nothing";
            return name + " at the end";
        }
        TextPlace end = before;
        for (std::size_t i = 0; i < gone; ++i) end = m_model.Right(end);
        m_model.anchor = end;
    }
    m_model.Replace(u"");
    return name;
}

QString MemoEventsDifferentialTest::HorizontalStep(QRandomGenerator& random) {
    static const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Left, Qt::NoModifier},      {Qt::Key_Right, Qt::NoModifier},
        {Qt::Key_Home, Qt::NoModifier},      {Qt::Key_End, Qt::NoModifier},
        {Qt::Key_Home, Qt::ControlModifier}, {Qt::Key_End, Qt::ControlModifier}};
    auto [key, modifiers] = keys[random.bounded(int(std::size(keys)))];
    const bool shift = random.bounded(2) == 0;
    QTest::keyClick(memo(), key, modifiers | (shift ? Qt::ShiftModifier : Qt::NoModifier));
    Model& m = m_model;
    TextPlace& at = m.caret;
    if (!shift && m.Selected() && modifiers == Qt::NoModifier && key == Qt::Key_Left)
        at = m.Start();
    else if (!shift && m.Selected() && modifiers == Qt::NoModifier && key == Qt::Key_Right)
        at = m.End();
    else if (modifiers == Qt::ControlModifier)
        at = key == Qt::Key_Home ? TextPlace{} : m.EndOfText();
    else if (key == Qt::Key_Left)
        at = m.Left(at);
    else if (key == Qt::Key_Right)
        at = m.Right(at);
    else if (key == Qt::Key_Home)
        at.column = 0;
    else
        at.column = m.lines[at.line].size();
    if (!shift) m.anchor = at;
    m.ResetGoal();
    return QStringLiteral("%1key %2 %3")
        .arg(shift ? "Shift+" : "")
        .arg(key, 0, 16)
        .arg(int(modifiers), 0, 16);
}

QString MemoEventsDifferentialTest::VerticalStep(QRandomGenerator& random) {
    const bool up = random.bounded(2) == 0, shift = random.bounded(2) == 0;
    Model& m = m_model;
    const QString name = QStringLiteral("%1%2").arg(shift ? "Shift+" : "", up ? "Up" : "Down");
    const bool atEdge = up ? m.caret.line == 0 : m.caret.line + 1 == m.lines.size();
    if (!m.goalX && !m.goalStale) m.goalX = ContentX(m.caret);
    const TextPlace caret = m.caret, anchor = m.anchor;
    QTest::keyClick(memo(), up ? Qt::Key_Up : Qt::Key_Down,
                    shift ? Qt::ShiftModifier : Qt::NoModifier);
    if (atEdge) {
        // With Shift the selection reaches the text's end; without, editors differ in whether
        // the caret stays or goes to that end, but either drops nothing else.
        const TextPlace end = up ? TextPlace{} : m.EndOfText();
        if (shift) {
            m.caret = end;
            m.ResetGoal();
        } else {
            const TextPlace now = memo()->CaretPlace(), fixed = memo()->AnchorPlace();
            const bool stayed = now == caret && fixed == anchor;
            const bool collapsed = now == fixed && (now == caret || now == end);
            if (!stayed && !collapsed) return "FAILED: " + name + " at the edge went elsewhere";
            m.caret = now;
            m.anchor = fixed;
        }
        return name + " at the edge";
    }
    const std::size_t line = up ? caret.line - 1 : caret.line + 1;
    const TextPlace now = memo()->CaretPlace();
    if (m.goalStale) {
        if (now.line != line) return "FAILED: " + name + " went to line " + Describe(now);
        m.caret = now;
        if (!shift) m.anchor = m.caret;
        return name + " to the toolkit's column";
    }
    const std::vector<std::size_t> columns = NearestColumns(line, *m.goalX);
    const auto hit = std::find_if(columns.begin(), columns.end(), [&](std::size_t column) {
        return now == TextPlace{line, column};
    });
    m.caret = {line, hit != columns.end() ? *hit : columns.front()};
    if (!shift) m.anchor = m.caret;
    return name;
}

QString MemoEventsDifferentialTest::TakenMoveStep(QRandomGenerator& random) {
    // Word and page moves follow the toolkit's own rules: the model takes where they stop and
    // checks only their direction and what Shift keeps.
    static const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown};
    const Qt::Key key = keys[random.bounded(4)];
    const bool shift = random.bounded(2) == 0;
    const bool word = key == Qt::Key_Left || key == Qt::Key_Right;
    const bool back = key == Qt::Key_Left || key == Qt::Key_PageUp;
    const TextPlace caret = m_model.caret, anchor = m_model.anchor;
    // A page moves by lines, so it keeps the x that vertical moves aim at.
    std::optional<int> goalX = m_model.goalX;
    const bool stale = m_model.goalStale;
    if (!word && !goalX && !stale) goalX = ContentX(caret);
    QTest::keyClick(memo(), key,
                    (word ? Qt::ControlModifier : Qt::NoModifier) |
                        (shift ? Qt::ShiftModifier : Qt::NoModifier));
    const QString name =
        QStringLiteral("%1%2 %3").arg(shift ? "Shift+" : "", word ? "Ctrl+" : "").arg(key, 0, 16);
    const TextPlace now = memo()->CaretPlace();
    // A page key with no page to go to may leave everything as it was.
    const bool stayed = now == caret && memo()->AnchorPlace() == anchor;
    if (shift ? memo()->AnchorPlace() != anchor : memo()->AnchorPlace() != now && !stayed)
        return "FAILED: " + name + " broke the selection's fixed end";
    if (shift || !m_model.Selected()) {
        if (back ? Before(caret, now) : Before(now, caret))
            return "FAILED: " + name + " went the wrong way";
    }
    TakeCaret();
    if (!word) {
        m_model.goalX = goalX;
        m_model.goalStale = stale;
    }
    return name;
}

QString MemoEventsDifferentialTest::MouseStep(QRandomGenerator& random) {
    const std::optional<std::pair<QPoint, TextPlace>> target = RandomPoint(random);
    if (!target) return QStringLiteral("no point to click");
    const auto [point, place] = *target;
    const QString at =
        QStringLiteral(" at (%1, %2) %3").arg(point.x()).arg(point.y()).arg(Describe(place));
    Model& m = m_model;
    switch (random.bounded(5)) {
        case 0:
            QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, point);
            if (!SoonAfterDoubleClick()) m.wordPress = false;
            m.caret = m.anchor = place;
            m.ResetGoal();
            return "click" + at;
        case 1:
            if (m.wordPress) return "no Shift+click after a double click";
            QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ShiftModifier, point);
            m.caret = place;
            m.ResetGoal();
            return "Shift+click" + at;
        case 2: {
            // A press inside the selection would start dragging the text away: not this step.
            if (m.Selected() && !Before(place, m.Start()) && !Before(m.End(), place))
                return "no drag from inside the selection";
            const std::optional<std::pair<QPoint, TextPlace>> end = RandomPoint(random);
            if (!end) return QStringLiteral("no point to drag to");
            QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, point);
            if (!SoonAfterDoubleClick()) m.wordPress = false;
            // The press may scroll the caret into view sideways; the end is placed as it is then.
            const std::optional<TextPlace> to = PlaceOfPoint(end->first);
            if (!to) {
                QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, point);
                m.caret = m.anchor = place;
                m.ResetGoal();
                return "press and release" + at;
            }
            QMouseEvent move(QEvent::MouseMove, QPointF(end->first),
                             viewport()->mapToGlobal(QPointF(end->first)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport(), &move);
            QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, end->first);
            m.anchor = place;
            m.caret = *to;
            m.ResetGoal();
            return "drag" + at + " to " + Describe(*to);
        }
        case 3: {
            QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, point);
            m_doubleClickPoint = point;
            m_sinceDoubleClick.start();
            m.wordPress = true;
            // The word's reach is the toolkit's word rule; the model takes it and checks that it
            // is the place's word, a run of letters and digits that goes no further, or one other
            // character, on the clicked line.
            const TextPlace from = memo()->AnchorPlace(), to = memo()->CaretPlace();
            TakeCaret();
            const QString name = "double click" + at;
            if (from.line != place.line || to.line != place.line || Before(to, from) ||
                Before(place, from) || Before(to, place))
                return "FAILED: " + name + " selected " + Describe(from) + "-" + Describe(to);
            const std::u16string& line = m.lines[place.line];
            const std::u16string word = line.substr(from.column, to.column - from.column);
            const bool letters =
                !word.empty() && std::all_of(word.begin(), word.end(), IsWordCharacter);
            const bool whole = (from.column == 0 || !IsWordCharacter(line[from.column - 1])) &&
                               (to.column == line.size() || !IsWordCharacter(line[to.column]));
            if (!(letters && whole) && word.size() > 1)
                return "FAILED: " + name + " selected " + QString::fromStdU16String(word);
            return name;
        }
        default:
            // A third press where the double click was selects the line with its break.
            QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, point);
            QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, point);
            m_doubleClickPoint = point;
            m_sinceDoubleClick.start();
            m.wordPress = true;
            m.anchor = {place.line, 0};
            m.caret =
                place.line + 1 < m.lines.size() ? TextPlace{place.line + 1, 0} : m.EndOfText();
            m.ResetGoal();
            return "triple click" + at;
    }
}

QString MemoEventsDifferentialTest::ClipboardStep(QRandomGenerator& random) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const bool secondKeys = random.bounded(2) == 0;
    switch (random.bounded(4)) {
        case 0:
        case 1: {
            const QString pasted = RandomText(random, 12);
            clipboard->setText(pasted);
            if (secondKeys)
                QTest::keyClick(memo(), Qt::Key_Insert, Qt::ShiftModifier);
            else
                QTest::keyClick(memo(), Qt::Key_V, Qt::ControlModifier);
            m_model.Replace(Plain(pasted));
            m_model.goalStale = true;
            return "paste " + pasted;
        }
        case 2: {
            clipboard->setText(QStringLiteral("unchanged"));
            if (secondKeys)
                QTest::keyClick(memo(), Qt::Key_Insert, Qt::ControlModifier);
            else
                QTest::keyClick(memo(), Qt::Key_C, Qt::ControlModifier);
            const std::u16string want = m_model.Selected() ? m_model.Selection() : u"unchanged";
            if (U16(clipboard->text()) != want)
                return "FAILED: copy gave the clipboard " + clipboard->text();
            return QStringLiteral("copy");
        }
        default: {
            clipboard->setText(QStringLiteral("unchanged"));
            if (secondKeys)
                QTest::keyClick(memo(), Qt::Key_Delete, Qt::ShiftModifier);
            else
                QTest::keyClick(memo(), Qt::Key_X, Qt::ControlModifier);
            const std::u16string want = m_model.Selected() ? m_model.Selection() : u"unchanged";
            if (U16(clipboard->text()) != want)
                return "FAILED: cut gave the clipboard " + clipboard->text();
            if (m_model.Selected()) m_model.Replace(u"");
            return QStringLiteral("cut");
        }
    }
}

QString MemoEventsDifferentialTest::Undo(bool afterEmptyUndo) {
    Model& m = m_model;
    // Undo brings back the latest earlier text it equals: typing may have been merged.
    const bool undoable = memo()->IsUndoAvailable();
    QTest::keyClick(memo(), Qt::Key_Z, Qt::ControlModifier);
    const std::u16string text = memo()->LineList();
    if (m.history.empty()) {
        if (text != m.Text()) return QStringLiteral("FAILED: undo with nothing to undo");
        // The toolkit may still hold a step that moves only the caret, which redo takes again.
        if (undoable) m.redo.push_back({m.lines, {}});
        TakeCaret();
        return undoable ? QStringLiteral("undo, the caret only")
                        : QStringLiteral("undo, nothing to undo");
    }
    // The toolkit's undo may take a step that only moves the caret back to where an edit
    // was; one such step is let through, two on end would be an undo that does nothing.
    if (text == m.Text() && !afterEmptyUndo) {
        m.emptyUndo = true;
        // Redo takes that step again, the text staying as it is.
        m.redo.push_back({m.lines, {}});
        TakeCaret();
        return QStringLiteral("undo, the caret only");
    }
    auto found = m.history.end();
    for (auto it = m.history.begin(); it != m.history.end(); ++it) {
        Model probe;
        probe.lines = *it;
        if (probe.Text() == text) found = it;
    }
    if (found == m.history.end()) return QStringLiteral("FAILED: undo gave a text never held");
    Model::Redo entry{m.lines, {}};
    entry.taken.assign(found + 1, m.history.end());
    m.lines = *found;
    m.modified = true;
    m.history.erase(found, m.history.end());
    m.redo.push_back(std::move(entry));
    TakeCaret();
    return QStringLiteral("undo");
}

QString MemoEventsDifferentialTest::UndoStep(QRandomGenerator& random) {
    Model& m = m_model;
    const int which = random.bounded(5);
    const bool emptyUndo = m_afterEmptyUndo;
    if (which == 0) {
        QTest::keyClick(memo(), Qt::Key_A, Qt::ControlModifier);
        m.anchor = {};
        m.caret = m.EndOfText();
        m.ResetGoal();
        return QStringLiteral("select all");
    }
    if (which == 1) return Undo(emptyUndo);
    if (which == 4) {
        // Undo until there is nothing left to undo: the text as opened comes back. The toolkit
        // may take steps that only move the caret on the way, so empty steps pass here, but
        // every text the model holds must come back in turn.
        for (int i = 0; i < 200 && memo()->IsUndoAvailable(); ++i) {
            const QString undone = Undo(false);
            if (undone.startsWith(QLatin1String("FAILED"))) return undone;
            m.emptyUndo = false;
        }
        if (memo()->IsUndoAvailable() || memo()->LineList() != m_opened)
            return QStringLiteral("FAILED: undo all did not go back to the text as opened");
        // Texts equal to the opened one may be left when the toolkit merged steps past them;
        // the last undo took them, so its redo brings them back.
        if (!m.history.empty()) {
            if (m.redo.empty()) return QStringLiteral("FAILED: undo all undid nothing");
            std::vector<Snapshot> before(m.history.begin() + 1, m.history.end());
            before.push_back(m.lines);
            m.redo.back().taken.insert(m.redo.back().taken.begin(), before.begin(), before.end());
            m.lines = m.history.front();
            m.history.clear();
        }
        return QStringLiteral("undo all");
    }
    // Redo: Ctrl+Y and Ctrl+Shift+Z alike bring back the text the last undo left.
    if (which == 2)
        QTest::keyClick(memo(), Qt::Key_Y, Qt::ControlModifier);
    else
        QTest::keyClick(memo(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    const std::u16string text = memo()->LineList();
    if (m.redo.empty()) {
        if (text != m.Text()) return QStringLiteral("FAILED: redo with nothing to redo");
        return QStringLiteral("redo, nothing to redo");
    }
    Model::Redo entry = std::move(m.redo.back());
    m.redo.pop_back();
    m.history.push_back(m.lines);
    m.history.insert(m.history.end(), entry.taken.begin(), entry.taken.end());
    m.lines = entry.text;
    m.modified = true;
    TakeCaret();
    return which == 2 ? QStringLiteral("redo Ctrl+Y") : QStringLiteral("redo Ctrl+Shift+Z");
}

QString MemoEventsDifferentialTest::Step(QRandomGenerator& random) {
    // A user acts on what the view has painted: the lines in view laid out with their formats.
    QCoreApplication::processEvents();
    m_afterEmptyUndo = std::exchange(m_model.emptyUndo, false);
    switch (random.bounded(12)) {
        case 0:
        case 1:
            return TypeStep(random);
        case 2:
            return DeleteStep(random);
        case 3:
            return HorizontalStep(random);
        case 4:
        case 5:
            return VerticalStep(random);
        case 6:
            return TakenMoveStep(random);
        case 7:
        case 8:
            return MouseStep(random);
        case 9:
            return ClipboardStep(random);
        default:
            return UndoStep(random);
    }
}

void MemoEventsDifferentialTest::eventsKeepTheModelsText_data() {
    QTest::addColumn<quint32>("seed");
    for (const quint32 seed : {11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u, 20u, 21u, 22u})
        QTest::addRow("seed %u", seed) << seed;
}

void MemoEventsDifferentialTest::eventsKeepTheModelsText() {
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    // A few screens of short lines and some wider than the view, so clicks and vertical moves
    // also meet a text scrolled down and sideways.
    QString start;
    for (int line = 0; line < 50; ++line)
        start += RandomText(random, random.bounded(8) == 0 ? 120 : 30) + QLatin1Char('\n');
    const std::u16string opened = Plain(start);
    m_opened = opened;
    m_model.Load(opened);
    // As Open leaves it: the text as opened is not modified.
    memo()->LoadText(QString::fromStdU16String(opened));
    memo()->ClearModified();
    memo()->setFocus();
    QCOMPARE(memo()->LineList(), m_model.Text());
    QStringList steps;
    const auto trail = [&] {
        QStringList numbered;
        for (qsizetype i = 0; i < steps.size(); ++i)
            numbered << QStringLiteral("%1. %2").arg(i + 1).arg(steps[i]);
        return QStringLiteral("seed %1, after step %2 (%3); the steps:\n%4")
            .arg(seed)
            .arg(steps.size())
            .arg(steps.back(), numbered.join('\n'));
    };
    for (int step = 0; step < 250; ++step) {
        steps << Step(random);
        QVERIFY2(!steps.back().startsWith(QLatin1String("FAILED")), qPrintable(trail()));
        QVERIFY2(memo()->LineList() == m_model.Text(), qPrintable("the text differs; " + trail()));
        const std::string lines = memo()->Lines().Audit();
        QVERIFY2(lines.empty(), qPrintable(QString::fromStdString(lines) + "; " + trail()));
        const std::string audit = memo()->Audit();
        QVERIFY2(audit.empty(), qPrintable(QString::fromStdString(audit) + "; " + trail()));
        QVERIFY2(memo()->CaretPlace() == m_model.caret,
                 qPrintable("the caret is at " + Describe(memo()->CaretPlace()) + ", not " +
                            Describe(m_model.caret) + "; " + trail()));
        QVERIFY2(memo()->AnchorPlace() == m_model.anchor,
                 qPrintable("the selection starts at " + Describe(memo()->AnchorPlace()) +
                            ", not " + Describe(m_model.anchor) + "; " + trail()));
        QVERIFY2(
            memo()->IsModified() == m_model.modified,
            qPrintable(QStringLiteral("modified is %1; ").arg(memo()->IsModified()) + trail()));
    }
}

QTEST_MAIN(MemoEventsDifferentialTest)
#include "memo_events_differential_test.moc"
