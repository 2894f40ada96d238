// The editor against a plain model of its text: random sequences of real key and mouse events
// (typing, Return, Backspace and Delete joins, caret moves, clicks, drags, double clicks, paste,
// cut, select all, undo and redo), and after every step the editor's text equals the model's,
// its kept lines agree with it, and the caret stands where the model says.

#include "memo.h"
#include "memo_model_text.h"
#include "tform1.h"
#include "window_test_support.h"

#include <QClipboard>
#include <QRandomGenerator>
#include <QtTest>

#include <set>
#include <string>

using namespace sarvik;

namespace {

// The text as a string with '\n' between lines, and the caret and the selection's other end as
// offsets into it.
struct Model {
    std::u16string text;
    std::size_t caret = 0;
    std::size_t anchor = 0;

    std::size_t Start() const { return std::min(caret, anchor); }
    std::size_t End() const { return std::max(caret, anchor); }

    // Replaces the selection by inserted, the caret after it.
    void Replace(const std::u16string& inserted) {
        // Erases the End() - Start() units at Start() and puts inserted there, so an empty
        // selection makes it a plain insert. For example, text "abc" with caret 3 and anchor 1 and
        // inserted "X" gives "aX", with caret and anchor both 2.
        text.replace(Start(), End() - Start(), inserted);
        caret = anchor = Start() + inserted.size();
    }

    TextPlace PlaceOf(std::size_t offset) const {
        TextPlace place;
        for (std::size_t i = 0; i < offset; ++i) {
            if (text[i] == u'\n') {
                ++place.line;
                place.column = 0;
            } else {
                ++place.column;
            }
        }
        return place;
    }

    // Does the reverse of PlaceOf. It jumps past place.line breaks with find, then adds the
    // column. For example, "ab\ncd" with {1, 1} finds the break at 2, so the line starts at 3 and
    // the result is 4. The place must lie within the text.
    std::size_t OffsetOf(TextPlace place) const {
        std::size_t offset = 0;
        for (std::size_t line = 0; line < place.line; ++line) offset = text.find(u'\n', offset) + 1;
        return offset + place.column;
    }

    // Searches backwards from the unit before offset, so a caret just after a break keeps its own
    // offset. For example, "ab\ncd" at 3 gives 3. Offset 0 is handled apart because offset - 1
    // would wrap.
    std::size_t LineStart(std::size_t offset) const {
        const std::size_t before =
            offset == 0 ? std::u16string::npos : text.rfind(u'\n', offset - 1);
        return before == std::u16string::npos ? 0 : before + 1;
    }

    // Returns the next break at or after offset, or the text's end when there is none. A caret
    // standing on a break therefore stays where it is.
    std::size_t LineEnd(std::size_t offset) const {
        const std::size_t end = text.find(u'\n', offset);
        return end == std::u16string::npos ? text.size() : end;
    }
};

}  // namespace

class MemoDifferentialTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    // QtTest calls init and cleanup around each data row, so every seed runs on a freshly started
    // window.
    void init() { StartWithNew(); }
    void cleanup() { Finish(); }

    void randomEditsKeepTheText_data();
    void randomEditsKeepTheText();

private:
    Memo* memo() const { return m_form->Memo1; }
    // One random step on the editor and the model; a description of it for the failure message.
    QString Step(QRandomGenerator& random);
    // The caret and the anchor as the editor has them, taken into the model after moves whose
    // rule is the toolkit's (clicks, drags, vertical and word moves).
    void TakeCaret();
    QPoint RandomPoint(QRandomGenerator& random) const;

    // Holds the editor's text as one '\n'-joined string, checked against the editor after every
    // step.
    Model m_model;
    // Holds the loaded text and every text that passed the checks after a step. Undo only has to
    // land on one of them, in any order, since the editor may merge edits into one undo step.
    std::set<std::u16string> m_history;
};

// Turns the editor's line and column places into offsets of the model text. This is only sound
// while the two texts agree, which the loop checks after every step.
void MemoDifferentialTest::TakeCaret() {
    m_model.caret = m_model.OffsetOf(memo()->CaretPlace());
    m_model.anchor = m_model.OffsetOf(memo()->AnchorPlace());
}

QPoint MemoDifferentialTest::RandomPoint(QRandomGenerator& random) const {
    const QRect area = memo()->viewport()->rect();
    // bounded(n) returns 0..n-1, so every point lies inside the viewport.
    return QPoint(random.bounded(area.width()), random.bounded(area.height()));
}

QString MemoDifferentialTest::Step(QRandomGenerator& random) {
    QWidget* viewport = memo()->viewport();
    // Taken before any event is sent, because Backspace, Delete and cut act differently with a
    // selection and the model has to follow the state the key met.
    const bool selected = m_model.caret != m_model.anchor;
    // Case 16 falls to default. Typing gets 3 of the 17 cases and paste gets 2.
    switch (random.bounded(17)) {
        case 0:
        case 1:
        case 2: {
            const QString c = kAlphabet[random.bounded(int(kAlphabet.size()))];
            TypeText(memo(), c);
            m_model.Replace(U16(c));
            return "type " + c;
        }
        case 3:
            QTest::keyClick(memo(), Qt::Key_Return);
            m_model.Replace(u"\n");
            return QStringLiteral("Return");
        case 4:
            QTest::keyClick(memo(), Qt::Key_Backspace);
            // Without a selection, the model selects the one unit before the caret and removes it.
            // At offset 0 the anchor stays on the caret, so Replace removes nothing, as the editor
            // should.
            if (!selected && m_model.caret > 0) m_model.anchor = m_model.caret - 1;
            m_model.Replace(u"");
            return QStringLiteral("Backspace");
        case 5:
            QTest::keyClick(memo(), Qt::Key_Delete);
            // The same as Backspace, but forwards: at the text's end nothing is selected and
            // nothing is removed.
            if (!selected && m_model.caret < m_model.text.size())
                m_model.anchor = m_model.caret + 1;
            m_model.Replace(u"");
            return QStringLiteral("Delete");
        case 6: {
            // Moves whose rule is plain: from a caret without a selection.
            if (selected) {
                // A selection is first collapsed by Right. Only the collapse is checked; the
                // caret's new place comes from the editor.
                QTest::keyClick(memo(), Qt::Key_Right);
                TakeCaret();
                if (m_model.caret != m_model.anchor)
                    return QStringLiteral("FAILED: Right kept the selection");
                return QStringLiteral("Right off a selection");
            }
            static const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
                {Qt::Key_Left, Qt::NoModifier},      {Qt::Key_Right, Qt::NoModifier},
                {Qt::Key_Home, Qt::NoModifier},      {Qt::Key_End, Qt::NoModifier},
                {Qt::Key_Home, Qt::ControlModifier}, {Qt::Key_End, Qt::ControlModifier}};
            const auto [key, modifiers] = keys[random.bounded(6)];
            QTest::keyClick(memo(), key, modifiers);
            std::size_t& at = m_model.caret;
            // Ctrl+Home and Ctrl+End go to the text's ends. Left and Right are clamped at 0 and at
            // size. Home and End stay on the caret's line.
            if (modifiers == Qt::ControlModifier)
                at = key == Qt::Key_Home ? 0 : m_model.text.size();
            else if (key == Qt::Key_Left)
                at = at > 0 ? at - 1 : 0;
            else if (key == Qt::Key_Right)
                at = std::min(at + 1, m_model.text.size());
            else if (key == Qt::Key_Home)
                at = m_model.LineStart(at);
            else
                at = m_model.LineEnd(at);
            // These keys carry no Shift, so the anchor follows the caret and no selection remains.
            m_model.anchor = at;
            // The key and its modifiers are shown in hex, for the failure trail.
            return QStringLiteral("key %1 %2").arg(key, 0, 16).arg(int(modifiers), 0, 16);
        }
        case 7: {
            // Vertical, Shift and word moves follow the toolkit's layout and word rules, so the
            // model only adopts where they stop.
            static const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
                {Qt::Key_Up, Qt::NoModifier},         {Qt::Key_Down, Qt::NoModifier},
                {Qt::Key_Left, Qt::ShiftModifier},    {Qt::Key_Right, Qt::ShiftModifier},
                {Qt::Key_Up, Qt::ShiftModifier},      {Qt::Key_Down, Qt::ShiftModifier},
                {Qt::Key_Right, Qt::ControlModifier}, {Qt::Key_Left, Qt::ControlModifier},
                {Qt::Key_End, Qt::ShiftModifier},     {Qt::Key_PageDown, Qt::NoModifier},
                {Qt::Key_PageUp, Qt::ShiftModifier}};
            const auto [key, modifiers] = keys[random.bounded(int(std::size(keys)))];
            QTest::keyClick(memo(), key, modifiers);
            TakeCaret();
            return QStringLiteral("move %1 %2").arg(key, 0, 16).arg(int(modifiers), 0, 16);
        }
        case 8: {
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, RandomPoint(random));
            TakeCaret();
            if (m_model.caret != m_model.anchor)
                return QStringLiteral("FAILED: a click left a selection");
            return QStringLiteral("click");
        }
        case 9: {
            const QPoint from = RandomPoint(random), to = RandomPoint(random);
            QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
            // Sent as a move with the left button held, so the editor extends the selection from
            // the press point to the release point.
            QMouseEvent move(QEvent::MouseMove, QPointF(to), viewport->mapToGlobal(QPointF(to)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
            TakeCaret();
            return QStringLiteral("drag");
        }
        case 10: {
            QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, RandomPoint(random));
            TakeCaret();
            return QStringLiteral("double click");
        }
        case 11:
        case 12: {
            const QString pasted = RandomText(random, 12);
            QGuiApplication::clipboard()->setText(pasted);
            QTest::keyClick(memo(), Qt::Key_V, Qt::ControlModifier);
            m_model.Replace(Plain(pasted));
            return "paste " + pasted;
        }
        case 13: {
            // Copied before the key, because Replace would drop the selection the clipboard is
            // compared with.
            const std::u16string cutText =
                m_model.text.substr(m_model.Start(), m_model.End() - m_model.Start());
            // Puts a known text on the clipboard first, so a cut that writes nothing cannot pass
            // on a leftover text that happens to match. Without a selection, the model and the
            // text must stay unchanged.
            if (selected) QGuiApplication::clipboard()->setText(QStringLiteral("unchanged"));
            QTest::keyClick(memo(), Qt::Key_X, Qt::ControlModifier);
            if (selected) {
                if (U16(QGuiApplication::clipboard()->text()) != cutText)
                    return QStringLiteral("FAILED: the clipboard holds another text than was cut");
                m_model.Replace(u"");
            }
            return QStringLiteral("cut");
        }
        case 14:
            QTest::keyClick(memo(), Qt::Key_A, Qt::ControlModifier);
            m_model.anchor = 0;
            // The caret goes to the end and the anchor to the start, matching where the editor
            // puts them.
            m_model.caret = m_model.text.size();
            return QStringLiteral("select all");
        case 15: {
            // Undo goes back to some earlier text; redo then brings this one back.
            const std::u16string before = m_model.text;
            QTest::keyClick(memo(), Qt::Key_Z, Qt::ControlModifier);
            const std::u16string undone = memo()->LineList();
            if (!m_history.count(undone))
                return QStringLiteral("FAILED: undo gave a text never held");
            // Checked at once, because the checks in the loop only see the state after redo.
            if (!memo()->Audit().empty()) return QStringLiteral("FAILED: undo broke the lines");
            QTest::keyClick(memo(), Qt::Key_Y, Qt::ControlModifier);
            if (memo()->LineList() != before) return QStringLiteral("FAILED: redo lost the text");
            TakeCaret();
            return QStringLiteral("undo and redo");
        }
        default: {
            QTest::keyClick(memo(), Qt::Key_Z, Qt::ControlModifier);
            // The model takes the editor's text as it is, then requires it to be a text once held,
            // then takes the caret from it.
            m_model.text = memo()->LineList();
            if (!m_history.count(m_model.text))
                return QStringLiteral("FAILED: undo gave a text never held");
            TakeCaret();
            return QStringLiteral("undo");
        }
    }
}

void MemoDifferentialTest::randomEditsKeepTheText_data() {
    QTest::addColumn<quint32>("seed");
    // Fixed seeds make each failing sequence repeat exactly.
    for (const quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u}) QTest::addRow("seed %u", seed) << seed;
}

void MemoDifferentialTest::randomEditsKeepTheText() {
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    // Starts from a text of a few screens, so clicks and page keys also meet scrolled views.
    QString start;
    // Sixty lines is more than one view holds, so clicks and page keys meet scrolled views.
    for (int line = 0; line < 60; ++line) start += RandomText(random, 30) + QLatin1Char('\n');
    // The caret and anchor start at 0, matching the editor after LoadText.
    m_model = Model{Plain(start), 0, 0};
    // As Open gives it, every break a '\n'.
    memo()->LoadText(QString::fromStdU16String(m_model.text));
    m_history = {m_model.text};
    QStringList steps;
    for (int step = 0; step < 400; ++step) {
        steps << Step(random);
        // Keeps the last eight step descriptions at most. After step 20, for example, it shows
        // steps 13 to 20.
        const QString trail = steps.mid(std::max<qsizetype>(0, steps.size() - 8)).join(" | ");
        QVERIFY2(!steps.back().startsWith(QLatin1String("FAILED")), qPrintable(trail));
        QVERIFY2(memo()->LineList() == m_model.text, qPrintable("the text differs after " + trail));
        const std::string audit = memo()->Audit();
        QVERIFY2(audit.empty(), qPrintable(QString::fromStdString(audit) + " after " + trail));
        // The model's offsets are turned into places with PlaceOf, so a wrong line count or column
        // shows here.
        QVERIFY2(memo()->CaretPlace() == m_model.PlaceOf(m_model.caret),
                 qPrintable("the caret moved elsewhere after " + trail));
        QVERIFY2(memo()->AnchorPlace() == m_model.PlaceOf(m_model.anchor),
                 qPrintable("the selection differs after " + trail));
        // Recorded only after every check passed, so undo is only ever matched against texts
        // already verified.
        m_history.insert(m_model.text);
    }
}

QTEST_MAIN(MemoDifferentialTest)
#include "memo_differential_test.moc"
