// Files dragged onto the window from a file manager: one local file is opened, like Open does;
// a drag of text is left to the editor.

#include "tform1.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace sarvik {

namespace {

// The local files a drag carries, as full paths.
QStringList DraggedFiles(const QMimeData* data) {
    QStringList files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files << QFileInfo(url.toLocalFile()).absoluteFilePath();
    return files;
}

// Takes the drags that carry files wherever on the window they arrive, before the editor can
// paste their names as text. One file is accepted and opened when dropped; several are refused,
// since the window holds one file.
class FileDropFilter : public QObject {
public:
    explicit FileDropFilter(TForm1* form) : QObject(form), m_form(form) {}

    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return false;
        auto* drag = static_cast<QDropEvent*>(event);
        const QStringList files = DraggedFiles(drag->mimeData());
        if (files.isEmpty()) return false;
        if (files.size() != 1) {
            drag->ignore();
            return true;
        }
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        if (type == QEvent::Drop) m_form->FormDragDrop(files.front());
        return true;
    }

private:
    TForm1* m_form;
};

}  // namespace

void TForm1::WireFileDrops() {
    // Drops on the list, the map or bare background reach the window; the editor's own go to its
    // viewport.
    setAcceptDrops(true);
    auto* filter = new FileDropFilter(this);
    for (QObject* target : {static_cast<QObject*>(this), static_cast<QObject*>(Memo1),
                            static_cast<QObject*>(Memo1->viewport())})
        target->installEventFilter(filter);
}

}  // namespace sarvik
