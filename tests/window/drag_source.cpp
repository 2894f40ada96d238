// Another X client for the window tests to drag from: a small window that starts a drag the
// moment the left button goes down on it, carrying a local file (as a file manager's drag does,
// its URL also as text) or a plain text, and prints what the drop did. It then stays until
// ended, as a file manager does, since the target reads the dragged data after the drop.
// Usage: sarvik_drag_source --file PATH | --text TEXT

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class DragSource : public QWidget {
public:
    explicit DragSource(QMimeData* data) : m_data(data) {
        setWindowTitle(QStringLiteral("Sarvik drag source"));
        setFixedSize(120, 60);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !m_data) return;
        auto* drag = new QDrag(this);
        drag->setMimeData(m_data);
        m_data = nullptr;
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf("%s\n", action == Qt::CopyAction ? "copied" : "refused");
        std::fflush(stdout);
    }

private:
    QMimeData* m_data;  // handed to the drag, which owns it from then on
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3 || (args[1] != u"--file" && args[1] != u"--text")) {
        std::fprintf(stderr, "usage: sarvik_drag_source --file PATH | --text TEXT\n");
        return 2;
    }
    auto* data = new QMimeData;
    if (args[1] == u"--file") {
        const QUrl url = QUrl::fromLocalFile(args[2]);
        data->setUrls({url});
        data->setText(url.toString());
    } else {
        data->setText(args[2]);
    }
    DragSource source(data);
    source.move(0, 0);
    source.show();
    return app.exec();
}
