// The module's save-file dialog; see savefiledialog.h.
#include "forms/savefiledialog.h"

#include "forms/qttranslations.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QMessageBox>
#include <QTreeView>
#include <algorithm>
#include <memory>

namespace r13::forms {

namespace {

QString &rememberedFolder()
{
    static QString folder;
    return folder;
}

// The dialog's file list as the module speaks. Qt writes a file's size and date in the
// process's own locale (English under the C locale: "18 Dec 2026") and its kind from the
// desktop's file-type names; the list shows them in Portuguese instead.
class PortugueseFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QFileInfo info = files->fileInfo(source);
        switch (index.column()) {
        case 1:  // size
            return info.isDir() ? QString() : moduleLocale().formattedDataSize(info.size());
        case 2:  // kind
            if (info.isRoot())
                return QStringLiteral("Unidade");
            if (info.isDir())
                return QStringLiteral("Pasta");
            return info.suffix().isEmpty() ? QStringLiteral("Arquivo")
                                           : QStringLiteral("Arquivo %1").arg(info.suffix().toUpper());
        case 3:  // modified
            return moduleLocale().toString(files->lastModified(source), QStringLiteral("dd/MM/yyyy HH:mm"));
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }
};

} // namespace

QString lastExportFolder()
{
    const QString &folder = rememberedFolder();
    return folder.isEmpty() || !QFileInfo(folder).isDir() ? QDir::homePath() : folder;
}

void setLastExportFolder(const QString &folder)
{
    rememberedFolder() = folder;
}

QFileDialog *makeSaveFileDialog(QWidget *parent, const QString &title, const QString &filter)
{
    installQtTranslations();
    auto *dialog = new QFileDialog(parent, title, QString(), filter);
    dialog->setObjectName(QStringLiteral("SalvarArquivo"));
    // The desktop's own dialog would speak the desktop's language; Qt's speaks the module's.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // The question is asked here, about the file that will be written.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setLocale(moduleLocale());
    dialog->setProxyModel(new PortugueseFileList(dialog));
    // The kind and date columns wide enough for the words and the whole date they now show.
    if (auto *list = dialog->findChild<QTreeView *>(QStringLiteral("treeView"))) {
        const auto widen = [list](int column, const QString &widest) {
            const int width = list->fontMetrics().horizontalAdvance(widest) + 24;
            list->header()->resizeSection(column, std::max(list->header()->sectionSize(column), width));
        };
        widen(2, QStringLiteral("Arquivo XLSX"));
        widen(3, QStringLiteral("00/00/0000 00:00"));
        // And the window wide enough to show them beside the names.
        dialog->resize(std::max(dialog->width(), 800), std::max(dialog->height(), 440));
    }
    return dialog;
}

QString chooseSaveFile(QWidget *parent, const SaveFileRequest &request)
{
    QString proposed = QDir(lastExportFolder()).filePath(request.suggestedName);
    for (;;) {
        QFileDialog *dialog = makeSaveFileDialog(parent, request.title, request.filter);
        std::unique_ptr<QFileDialog> owner(dialog);
        dialog->setDirectory(QFileInfo(proposed).absolutePath());
        dialog->selectFile(QFileInfo(proposed).fileName());
        if (dialog->exec() != QDialog::Accepted)
            return QString();
        const QString typed = dialog->selectedFiles().value(0);
        if (typed.isEmpty())
            return QString();
        const QString path = request.fileFor ? request.fileFor(typed) : typed;
        setLastExportFolder(QFileInfo(path).absolutePath());
        if (!QFileInfo(path).isFile())
            return path;
        QMessageBox box(QMessageBox::Question, request.title,
                        QStringLiteral("O arquivo %1 já existe. Deseja substituí-lo?").arg(QDir::toNativeSeparators(path)),
                        QMessageBox::Yes | QMessageBox::No, parent);
        box.setObjectName(QStringLiteral("ConfirmaSubstituir"));
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() == QMessageBox::Yes)
            return path;
        proposed = path;  // back to the dialog, on the name that was refused
    }
}

} // namespace r13::forms
