// The file commands New, Open and Save, the save prompt, and what closing the window asks.

#include "tform1.h"

#include "line_length.h"
#include "text_file_reader.h"
#include "text_file_writer.h"

#include <QCloseEvent>
#include <QToolButton>

#include <optional>
#include <string_view>

namespace sarvik {

namespace {

const QString kCapacityError = QStringLiteral("Text exceeds memo capacity");

// The file's text if the editor can take it; the text is never smaller than its file, so a file
// bigger than the capacity is refused without being read.
std::optional<QString> ReadEditorText(const QString& path, QString* error) {
    std::optional<QString> text = ReadTextFile(path, error, kMemoCapacity, kCapacityError);
    if (text && (TextSize(Utf16View(*text)) > kMemoCapacity ||
                 LineBreaks(Utf16View(*text)) > kMemoLineBreaks)) {
        *error = kCapacityError;
        return std::nullopt;
    }
    if (const std::optional<qsizetype> line =
            text ? FirstOverlongLine(Utf16View(*text)) : std::nullopt) {
        *error = OverlongLineError(*line);
        return std::nullopt;
    }
    return text;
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
    if (Memo1->document()->isModified() && AskAndSave() == SaveOutcome::Failed) return;
    Image2->hide();
    Memo1->Empty();
    Memo1->show();
    Memo1->setFocus();
    SaveButton->setEnabled(false);
    FontButton->setEnabled(true);
}

void TForm1::LoadButtonClick() {
    if (Memo1->document()->isModified() && AskAndSave() == SaveOutcome::Failed) return;
    if (!m_dialogs.RunOpenDialog(this, OpenDialog1)) return;
    OpenChosenFile();
}

void TForm1::FormDragDrop(const QString& path) {
    if (Memo1->document()->isModified() && AskAndSave() == SaveOutcome::Failed) return;
    OpenDialog1.FileName = path;
    OpenChosenFile();
}

void TForm1::OpenChosenFile() {
    setWindowTitle(QStringLiteral("Sarvik {") + OpenDialog1.FileName + QLatin1Char('}'));
    Image2->hide();
    if (!LoadFile(OpenDialog1.FileName)) return;
    Memo1->show();
    Memo1->setFocus();
    SaveButton->setEnabled(false);
    FontButton->setEnabled(true);
}

bool TForm1::LoadFile(const QString& path) {
    QString error;
    const std::optional<QString> text = ReadEditorText(path, &error);
    if (!text) {
        ShowFailure(error);
        return false;
    }
    // An identical text raises no change notification and keeps the modified flag.
    if (Memo1->Holds(Utf16View(*text))) return true;
    Memo1->LoadText(*text);
    Memo1->ClearModified();
    return true;
}

void TForm1::SaveButtonClick() { QuerySave(); }

void TForm1::FormClose(QCloseEvent* event) {
    const bool saveFailed = Memo1->document()->isModified() && AskAndSave() == SaveOutcome::Failed;
    event->setAccepted(!saveFailed);
}

void TForm1::closeEvent(QCloseEvent* event) { FormClose(event); }

void TForm1::Memo1CapacityRefused() { ShowFailure(kCapacityError); }

void TForm1::Memo1LongLineRefused(qsizetype line) { ShowFailure(OverlongLineError(line)); }

void TForm1::ShowFailure(const QString& error) {
    m_dialogs.ShowError(this, error + QLatin1Char('.'));
}

}  // namespace sarvik
