// Where an export is saved: the module's own file dialog, in Portuguese whatever the desktop's
// language (its words through qttranslations.h, its sizes, file kinds and dates written here in
// the module's language), starting in the folder the last export of this program went to.
//
// The question about replacing a file is asked about the file that will be written (the name as
// typed may still get its suffix); "Não" goes back to the dialog with that name, so the person
// picks another one without starting over.
//
// Thread: user-interface thread only.
#pragma once

#include <QString>
#include <functional>

class QAbstractItemModel;
class QFileDialog;
class QWidget;

namespace r13::forms {

struct SaveFileRequest {
    QString title;          // the dialog's caption, also the question's
    QString suggestedName;  // the file name offered the first time
    QString filter;         // e.g. "PDF (*.pdf)"
    // The file a name typed in the dialog stands for (e.g. with the suffix added).
    std::function<QString(const QString &typed)> fileFor;
};

// Asks for the file; empty when the person cancelled. A chosen file becomes the folder the next
// export starts in.
QString chooseSaveFile(QWidget *parent, const SaveFileRequest &request);

// The folder the next export starts in: the last one chosen, else the home folder.
QString lastExportFolder();
void setLastExportFolder(const QString &folder);

// A file dialog of the module (object name "SalvarArquivo"), not yet shown: Qt's own dialog, whose
// words the module translates, with the file list's sizes, kinds and dates in Portuguese.
QFileDialog *makeSaveFileDialog(QWidget *parent, const QString &title, const QString &filter);

} // namespace r13::forms
