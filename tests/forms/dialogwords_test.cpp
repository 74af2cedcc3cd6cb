// The dialogs the module shows speak Portuguese whatever the desktop's language: every text a
// person reads in the file dialog of the exports (labels, buttons, hints, the file list's kinds,
// sizes and dates), the printer dialog and the question boxes, under the C locale (the test
// program runs with LC_ALL=C), holds no English word.
#include "qtestregistry.h"

#include "forms/qttranslations.h"
#include "forms/savefiledialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace r13::forms;

namespace {

// Words of Qt's own English dialogs, and English month and day names as dates show them.
const QRegularExpression kEnglish(QStringLiteral(
    "\\b(Folder|File|Files|Drive|Name|Size|Type|Kind|Date|Modified|Look|Save|Cancel|Open|Back|Forward|Parent|"
    "Directory|Create|New|List|Detail|View|Computer|Recent|Places|Print|Printer|Properties|Options|Copies|"
    "Pages|Range|Current|Selection|Collate|Reverse|Color|Colour|Grayscale|Duplex|Orientation|Portrait|"
    "Landscape|Paper|Source|Margins|Yes|No|Close|Delete|Rename|Show|Hidden|"
    "Jan|Feb|Apr|Jun|Jul|Aug|Sep|Oct|Dec|Mon|Tue|Wed|Thu|Fri|Sat|Sun)\\b"));

// Every text of `root` and its children that a person can read: captions, hints, list items and
// the rows and column titles of its views.
QStringList readableTexts(QWidget *root)
{
    QStringList out;
    const auto add = [&out](const QString &text) {
        const QString t = QString(text).remove(QLatin1Char('&')).trimmed();
        if (!t.isEmpty())
            out << t;
    };
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        add(w->toolTip());
        if (auto *label = qobject_cast<QLabel *>(w))
            add(label->text());
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            add(button->text());
        if (auto *group = qobject_cast<QGroupBox *>(w))
            add(group->title());
        if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                add(tabs->tabText(i));
        }
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            for (int i = 0; i < combo->count(); ++i)
                add(combo->itemText(i));
        }
        for (QAction *action : w->actions())
            add(action->text());
        if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->model()) {
            QAbstractItemModel *model = view->model();
            const QModelIndex root = view->rootIndex();
            for (int c = 0; c < model->columnCount(root); ++c)
                add(model->headerData(c, Qt::Horizontal).toString());
            for (int r = 0; r < model->rowCount(root); ++r) {
                for (int c = 0; c < model->columnCount(root); ++c)
                    add(model->index(r, c, root).data().toString());
            }
        }
    }
    return out;
}

QStringList english(const QStringList &texts)
{
    QStringList found;
    for (const QString &t : texts) {
        if (kEnglish.match(t).hasMatch())
            found << t;
    }
    return found;
}

} // namespace

class DialogWordsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The desktop's language must be C (as ctest runs this program): what is not the
        // module's own then shows in English.
        if (QLocale::system().name() != QLatin1String("C"))
            QSKIP("run with LC_ALL=C");
    }

    void fileDialogOfTheExports()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("lotes")));
        QFile file(dir.filePath(QStringLiteral("mapa.pdf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.setFileTime(QDateTime(QDate(2026, 12, 18), QTime(9, 15)), QFileDevice::FileModificationTime));
        file.close();

        std::unique_ptr<QFileDialog> dialog(makeSaveFileDialog(nullptr, QStringLiteral("Exportar PDF"), QStringLiteral("PDF (*.pdf)")));
        dialog->setViewMode(QFileDialog::Detail);
        dialog->setDirectory(dir.path());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        auto *tree = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(tree);
        QTRY_COMPARE(tree->model()->rowCount(tree->rootIndex()), 2);
        // The file list: the kind of a folder and of a file, the size and the date as the module
        // writes them.
        QStringList rows;
        for (int r = 0; r < 2; ++r) {
            QStringList cells;
            for (int c = 0; c < 4; ++c)
                cells << tree->model()->index(r, c, tree->rootIndex()).data().toString();
            rows << cells.join(QStringLiteral(" | "));
        }
        rows.sort();
        QCOMPARE(rows.first(), QStringLiteral("lotes |  | Pasta | ") + rows.first().section(QStringLiteral(" | "), 3));
        QCOMPARE(rows.last(), QStringLiteral("mapa.pdf | 9 bytes | Arquivo PDF | 18/12/2026 09:15"));
        const QStringList found = english(readableTexts(dialog.get()));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(" / "))));
    }

    void printerDialog()
    {
        installQtTranslations();
        QPrinter printer;
        QPrintDialog dialog(&printer);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QStringList found = english(readableTexts(&dialog));
        dialog.reject();
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(" / "))));
    }

    void questionBoxButtons()
    {
        installQtTranslations();
        QMessageBox box(QMessageBox::Question, QStringLiteral("Exportar PDF"), QStringLiteral("Deseja substituí-lo?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QStringList found = english(readableTexts(&box));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(" / "))));
    }
};

R13_QTEST_CLASS(DialogWordsTest)
#include "dialogwords_test.moc"
