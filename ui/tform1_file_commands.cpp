// The file commands New, Open and Save, the save prompt, and what closing the window asks.

#include "tform1.h"

#include "file_writer.h"
#include "free_memory.h"
#include "line_length.h"
#include "text_file_reader.h"
#include "text_file_writer.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringList>
#include <QToolButton>

#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pthread.h>

namespace sarvik {

namespace {

const QString kCapacityError = QStringLiteral("Text exceeds memo capacity");

// The file's text if the editor can take it; the text is never smaller than its file, so a file
// bigger than the capacity is refused without being read.
std::optional<FileText> ReadEditorText(const QString& path, QString* error) {
    std::optional<std::string> bytes = ReadFileBytes(path, error, kMemoCapacity, kCapacityError);
    if (!bytes) return std::nullopt;
    FileText text(std::move(*bytes));
    if (text.Size() > kMemoCapacity || text.Breaks() > kMemoLineBreaks) {
        *error = kCapacityError;
        return std::nullopt;
    }
    if (const std::optional<qsizetype> line = text.FirstOverlongLine()) {
        *error = OverlongLineError(*line);
        return std::nullopt;
    }
    return text;
}

// The address space the window takes for each character of a text, at the peak of taking it, with
// room to spare: the file's bytes the editor keeps, its line ends, the check, the map.
constexpr qsizetype kEditorBytesPerCharacter = 16;

// Whether bytes of memory can be had now, asked before the editor and the check take a text, so
// that a text memory cannot hold fails the Open rather than the window.
bool MemoryLeft(qsizetype bytes) {
    void* volatile probe = std::malloc(std::size_t(bytes));
    const bool got = probe != nullptr;
    std::free(probe);
    return got;
}

// Whether a thread can start now: Open's dialog reads the folder on one of its own and, when it
// cannot start it, lists nothing.
bool ThreadCanStart() {
    pthread_t thread;
    if (pthread_create(
            &thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr) != 0)
        return false;
    pthread_join(thread, nullptr);
    return true;
}

QString OutOfMemoryError(const QString& path) {
    return QStringLiteral("Недостаточно памяти, чтобы открыть файл %1")
        .arg(QFileInfo(path).absoluteFilePath());
}

// What an interrupted save of the file at path left, naming the copies of its old text; empty when
// it left none.
QString InterruptedSaveNotice(const QString& path) {
    const std::vector<std::string> copies =
        InterruptedSaveCopies(QFile::encodeName(path).toStdString());
    if (copies.empty()) return {};
    QStringList names;
    for (const std::string& copy : copies) names << QFile::decodeName(copy.c_str());
    const QString file = QFileInfo(path).absoluteFilePath();
    if (names.size() == 1)
        return QStringLiteral(
                   "Сохранение файла %1 было прервано: прежний текст файла остался в копии %2. "
                   "Sarvik её не восстанавливает и не удаляет")
            .arg(file, names.front());
    return QStringLiteral(
               "Сохранение файла %1 было прервано: прежний текст файла остался в копиях %2. "
               "Sarvik их не восстанавливает и не удаляет")
        .arg(file, names.join(QStringLiteral(", ")));
}

}  // namespace

void TForm1::QuerySave() { AskAndSave(); }

TForm1::SaveOutcome TForm1::AskAndSave() {
    if (!m_dialogs.Confirm(this, QStringLiteral("Сохранить файл"))) return SaveOutcome::NotSaved;
    SaveDialog1.FileName = OpenDialog1.FileName;
    if (!m_dialogs.RunSaveDialog(this, SaveDialog1)) return SaveOutcome::NotSaved;
    QString error;
    if (!WriteTextFile(SaveDialog1.FileName, Memo1->Lines(), &error)) {
        ShowFailure(error);
        return SaveOutcome::Failed;
    }
    SaveButton->setEnabled(false);
    Memo1->ClearModified();
    return SaveOutcome::Saved;
}

void TForm1::NewButtonClick() {
    if (Memo1->IsModified() && AskAndSave() == SaveOutcome::Failed) return;
    Image2->hide();
    Memo1->Empty();
    ReturnFreeMemory();
    Memo1->show();
    Memo1->setFocus();
    SaveButton->setEnabled(false);
    FontButton->setEnabled(true);
}

void TForm1::LoadButtonClick() {
    if (Memo1->IsModified() && AskAndSave() == SaveOutcome::Failed) return;
    if (!ThreadCanStart()) {
        ShowFailure(QStringLiteral("Недостаточно памяти, чтобы показать окно открытия файла"));
        return;
    }
    if (!m_dialogs.RunOpenDialog(this, OpenDialog1)) return;
    OpenChosenFile();
}

void TForm1::FormDragDrop(const QString& path) {
    if (Memo1->IsModified() && AskAndSave() == SaveOutcome::Failed) return;
    OpenDialog1.FileName = path;
    OpenChosenFile();
}

void TForm1::OpenChosenFile() {
    setWindowTitle(QStringLiteral("Sarvik {") + OpenDialog1.FileName + QLatin1Char('}'));
    Image2->hide();
    // What the load leaves free (the text read, the old text, its check, the first layout of the
    // new one) goes back to the system, so reopening a file does not grow the process.
    const auto returned = qScopeGuard([] { ReturnFreeMemory(); });
    const bool loaded = LoadFile(OpenDialog1.FileName);
    // Said whether or not the file could be loaded: a cut file may be what failed.
    if (const QString notice = InterruptedSaveNotice(OpenDialog1.FileName); !notice.isEmpty())
        ShowFailure(notice);
    if (!loaded) return;
    Memo1->show();
    Memo1->setFocus();
    SaveButton->setEnabled(false);
    FontButton->setEnabled(true);
}

bool TForm1::LoadFile(const QString& path) {
    QString error;
    // Memory that runs out while the file is read, or that the editor could not have to take it,
    // fails the Open with the error box, as a file the editor cannot hold does; an editor left
    // with part of the text (memory running out in our own code as it takes it) is emptied, once
    // the text is let go.
    bool loading = false;
    try {
        std::optional<FileText> text = ReadEditorText(path, &error);
        if (!text) {
            ShowFailure(error);
            return false;
        }
        // An identical text raises no change notification and keeps the modified flag.
        if (Memo1->Holds(*text)) return true;
        if (!MemoryLeft(text->Size() * kEditorBytesPerCharacter)) {
            ShowFailure(OutOfMemoryError(path));
            return false;
        }
        loading = true;
        Memo1->Load(std::move(*text));
        Memo1->ClearModified();
        return true;
    } catch (const std::bad_alloc&) {
    }
    if (loading) Memo1->Empty();
    ShowFailure(OutOfMemoryError(path));
    return false;
}

void TForm1::SaveButtonClick() { QuerySave(); }

void TForm1::FormClose(QCloseEvent* event) {
    const bool saveFailed = Memo1->IsModified() && AskAndSave() == SaveOutcome::Failed;
    event->setAccepted(!saveFailed);
}

void TForm1::closeEvent(QCloseEvent* event) { FormClose(event); }

void TForm1::Memo1CapacityRefused() { ShowFailure(kCapacityError); }

void TForm1::Memo1LongLineRefused(qsizetype line) { ShowFailure(OverlongLineError(line)); }

void TForm1::ShowFailure(const QString& error) {
    m_dialogs.ShowError(this, error + QLatin1Char('.'));
}

}  // namespace sarvik
