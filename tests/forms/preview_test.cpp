// The preview window around the report engine's viewer: produced once per showing, the page box
// and its keys, zoom, status line, find, PDF export, the printer dialog, Esc, and the print-form
// base's Preview. A screenshot is written when R13_FORMS_SHOTS names a folder.
#include "formtesting.h"
#include "privatecups.h"
#include "qtestregistry.h"

#include "forms/apperrors.h"
#include "forms/c_print_form7.h"
#include "forms/numedit.h"
#include "forms/previewfind.h"
#include "forms/printmessages.h"
#include "forms/u_preview7.h"
#include "reportengine/datapipeline.h"
#include "reportengine/report.h"
#include "reportengine/reportviewer.h"
#include "reportengine/textmeasurer.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProcess>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <chrono>
#include <unistd.h>

using namespace r13;
using namespace r13::forms;
using r13::reportengine::Report;
using r13::reportengine::ReportViewer;

namespace {

// A4 pages of 20 mm lines "Linha N": fourteen lines a page, so 60 lines make 5 pages.
const char *const kTemplate = R"json({"name": "preview",
 "settings": {"pipeline": "data",
   "texts": {"laying": "Gerando página %1...", "finished": "%1 página(s)", "viewerPage": "Página %1 de %2"}},
 "bands": [
  {"name": "detail", "kind": "detail", "height": 20, "elements": [
    {"name": "line", "kind": "dataText", "field": "TEXTO", "box": [10, 5, 80, 6]}]}]})json";

class Lines : public reportengine::DataPipeline {
public:
    explicit Lines(int rows = 60) : m_rows(rows) {}
    int rowCount() const override { return m_rows; }
    int fieldIndex(const QString &name) const override { return name.compare("TEXTO", Qt::CaseInsensitive) ? -1 : 0; }
    Variant value(int row, int) const override
    {
        if (m_rowDelayMicroseconds > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(m_rowDelayMicroseconds));
        return Variant::fromString(QStringLiteral("Linha %1").arg(row + 1));
    }
    // A slow data source: the layout takes long enough to act while it runs, on any machine.
    void setRowDelay(int microseconds) { m_rowDelayMicroseconds = microseconds; }

private:
    int m_rows;
    int m_rowDelayMicroseconds = 0;
};

// Whether `label`'s whole text fits in it.
bool fits(const QLabel *label)
{
    return label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width();
}

struct Fixture {
    Report report;
    Lines lines;
    TCF_Preview7 window;
    QStringList statuses;
    explicit Fixture(int rows = 60) : lines(rows)
    {
        report.loadTemplate(kTemplate, "preview.json");
        report.setPipeline("data", &lines);
        window.attach(&report);
        QObject::connect(window.ppViewer1, &ReportViewer::statusChanged,
                         [this](const QString &s) { statuses << s; });
        window.resize(900, 620);
    }
    // Shows the window and waits for the whole report.
    bool open()
    {
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        return QTest::qWaitFor([&] { return report.isFinished(); }, 10000);
    }
    int page() const { return window.ppViewer1->currentPage(); }
    QScrollBar *vertical() const { return window.ppViewer1->verticalScrollBar(); }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(window.NumEdit1, Qt::Key(k), m); }
};

} // namespace

class PreviewTest : public QObject {
    Q_OBJECT
private slots:
    void opensOnFirstPageProducedOnce()
    {
        Fixture f;
        QVERIFY(f.open());
        QCOMPARE(f.window.windowTitle(), QStringLiteral("Visualização"));
        QCOMPARE(f.window.productions(), 1);
        QVERIFY(f.window.NumEdit1->hasFocus());
        QCOMPARE(f.page(), 1);
        QCOMPARE(f.window.NumEdit1->value(), 1.0);
        QCOMPARE(f.window.ppViewer1->zoomSetting(), ReportViewer::ZoomSetting::PageWidth);
        QCOMPARE(f.window.AdrockComboBox1->currentText(), QStringLiteral("Largura da Página"));
        // The status line followed the engine's progress, then shows where we are.
        QVERIFY(!f.statuses.filter(QStringLiteral("Gerando página")).isEmpty());
        QCOMPARE(f.window.L_Status->text(), QStringLiteral("Página 1 de 5"));
        QCOMPARE(f.window.L_TotalPaginas->text(), QStringLiteral("de 5"));

        if (!qEnvironmentVariableIsEmpty("R13_FORMS_SHOTS"))
            f.window.grab().save(qEnvironmentVariable("R13_FORMS_SHOTS") + "/preview.png");
    }

    void pageBoxGoesToTypedPage()
    {
        Fixture f;
        QVERIFY(f.open());
        QCOMPARE(f.window.NumEdit1->selectedText(), QStringLiteral("1"));
        QTest::keyClicks(f.window.NumEdit1, QStringLiteral("4"));
        QCOMPARE(f.window.NumEdit1->text(), QStringLiteral("4"));
        f.key(Qt::Key_Return);
        QCOMPARE(f.page(), 4);
        QVERIFY(f.window.NumEdit1->hasFocus());
        // Leaving the box does the same.
        f.window.NumEdit1->selectAll();
        QTest::keyClicks(f.window.NumEdit1, QStringLiteral("2"));
        f.window.AdrockComboBox1->setFocus(Qt::MouseFocusReason);
        QCOMPARE(f.page(), 2);
        // Beyond the last page: the last page, and the box says so.
        f.window.NumEdit1->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(f.window.NumEdit1, QStringLiteral("99"));
        f.key(Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(f.page(), 5);
        QCOMPARE(f.window.NumEdit1->text(), QStringLiteral("5"));
        QCOMPARE(f.window.productions(), 1);
    }

    void pageKeysCrossPages()
    {
        Fixture f;
        QVERIFY(f.open());
        QVERIFY(f.vertical()->maximum() > 0);  // a page is taller than the view at page width
        f.window.ppViewer1->gotoPage(2);

        // Page Down inside a page scrolls by ten steps.
        f.key(Qt::Key_PageDown);
        QCOMPARE(f.vertical()->value(), 10 * f.vertical()->singleStep());
        QCOMPARE(f.page(), 2);
        // At the bottom of page 2: the top of page 3.
        f.vertical()->setValue(f.vertical()->maximum());
        f.key(Qt::Key_PageDown);
        QCOMPARE(f.page(), 3);
        QCOMPARE(f.vertical()->value(), 0);
        // At the top of page 3: the bottom of page 2.
        f.key(Qt::Key_PageUp);
        QCOMPARE(f.page(), 2);
        QCOMPARE(f.vertical()->value(), f.vertical()->maximum());

        // End alone only scrolls; Ctrl+End goes to the last page; Home and Ctrl+Home likewise.
        f.key(Qt::Key_Home);
        QCOMPARE(f.vertical()->value(), 0);
        f.key(Qt::Key_End);
        QCOMPARE(f.page(), 2);
        QCOMPARE(f.vertical()->value(), f.vertical()->maximum());
        f.key(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(f.page(), 5);
        QCOMPARE(f.window.NumEdit1->value(), 5.0);
        f.key(Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);  // not exactly Ctrl: scrolls
        QCOMPARE(f.page(), 5);
        QCOMPARE(f.vertical()->value(), 0);
        f.key(Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(f.page(), 1);

        // Arrows move one step.
        f.key(Qt::Key_Down);
        QCOMPARE(f.vertical()->value(), f.vertical()->singleStep());
        f.key(Qt::Key_Up);
        QCOMPARE(f.vertical()->value(), 0);
        // No page before the first: Page Up at its top stays where it is.
        f.key(Qt::Key_PageUp);
        QCOMPARE(f.page(), 1);
        QCOMPARE(f.vertical()->value(), 0);
    }

    void wholePageZoomDoesNotProduceAgain()
    {
        Fixture f;
        QVERIFY(f.open());
        QComboBox *zoom = f.window.AdrockComboBox1;
        zoom->setFocus(Qt::ShortcutFocusReason);
        QTest::keyClick(zoom, Qt::Key_Down);  // "Página Inteira"
        QCOMPARE(zoom->currentText(), QStringLiteral("Página Inteira"));
        QCOMPARE(f.window.ppViewer1->zoomSetting(), ReportViewer::ZoomSetting::WholePage);
        QVERIFY(f.window.NumEdit1->hasFocus());
        QCOMPARE(f.window.productions(), 1);
        QCOMPARE(f.vertical()->maximum(), 0);  // the whole page fits

        // Ctrl+Z, even from the page box, goes to the zoom list.
        QTest::keyClick(f.window.NumEdit1, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(zoom->hasFocus());
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(zoom, Qt::Key_Down);  // "75%"
        QCOMPARE(f.window.ppViewer1->zoomSetting(), ReportViewer::ZoomSetting::Percentage);
        QCOMPARE(f.window.ppViewer1->zoomPercentage(), 75);
        QCOMPARE(f.window.productions(), 1);
    }

    void escCloses()
    {
        Fixture f;
        QVERIFY(f.open());
        f.key(Qt::Key_Escape);
        QVERIFY(!f.window.isVisible());
    }

    void findsText()
    {
        Fixture f;
        QVERIFY(f.open());
        QTest::keyClick(f.window.NumEdit1, Qt::Key_F, Qt::ControlModifier);
        PreviewFindBar *bar = f.window.FindBar;
        QVERIFY(bar->isVisible());
        QVERIFY(bar->textBox()->hasFocus());
        QTest::keyClicks(bar->textBox(), QStringLiteral("linha 40"));
        QTest::keyClick(bar->textBox(), Qt::Key_Return);
        QCOMPARE(f.page(), 3);  // lines 29 to 42
        QCOMPARE(bar->hitPage(), 3);
        // The next hit is on a later page ("Linha 40" only once); it wraps to the same one.
        QTest::keyClick(bar->textBox(), Qt::Key_Return);
        QCOMPARE(bar->hitPage(), 3);
        bar->textBox()->setText(QStringLiteral("nada disso"));
        QVERIFY(!bar->findNext());
        // Esc closes the bar, not the window.
        QTest::keyClick(bar->textBox(), Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
        QVERIFY(f.window.isVisible());
    }

    // Find ignores case and accents both ways, and marks the characters printed, not the whole
    // text they are in.
    void findIgnoresCaseAndAccentsAndMarksThePrintedMatch()
    {
        struct Case {
            const char *needle;
            int start, length;  // in "Observação: AÇÃO e acao"; -1: not found
        } cases[] = {
            {"Observacao", 0, 10}, {"OBSERVAÇÃO", 0, 10}, {"ação", 6, 4},     {"acao", 6, 4},
            {"ÇÃO:", 7, 4},        {"ação e", 12, 6},     {"acão  e", -1, 0}, {"Obs ", -1, 0},
        };
        const QString text = QString::fromUtf8("Observação: AÇÃO e acao");
        for (const Case &c : cases) {
            const auto [start, length] = findFolded(text, QString::fromUtf8(c.needle));
            QCOMPARE(start, c.start);
            if (start >= 0)
                QCOMPARE(length, c.length);
        }
        // An accent typed as a mark of its own ("a" + combining tilde) is found and marked whole.
        const QString decomposed = QStringLiteral("ac") + QChar(u'a') + QChar(0x0303) + QStringLiteral("o!");
        QCOMPARE(findFolded(decomposed, QString::fromUtf8("ação")), std::make_pair(0, 5));

        struct Texts : reportengine::DataPipeline {
            int rowCount() const override { return 20; }
            int fieldIndex(const QString &) const override { return 0; }
            Variant value(int row, int) const override
            {
                return Variant::fromString(row == 17 ? QString::fromUtf8("Observação: AÇÃO final") : QStringLiteral("Linha"));
            }
        } texts;
        Report report;
        report.loadTemplate(kTemplate, "preview.json");
        report.setPipeline("data", &texts);
        QWidget window;
        auto *viewer = new ReportViewer(&window);
        viewer->resize(600, 400);
        auto *bar = new PreviewFindBar(viewer, &window);
        viewer->setReport(&report);
        window.resize(620, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        viewer->produce();
        QVERIFY(QTest::qWaitFor([&] { return report.isFinished(); }, 10000));
        bar->open();
        bar->textBox()->setText(QStringLiteral("acao fin"));
        QVERIFY(bar->findNext());
        QCOMPARE(bar->hitPage(), 2);
        // The mark starts after "Observação: " and is as wide as "AÇÃO fin" as printed.
        const reportengine::TextMeasurer measure;
        const reportengine::PagePtr page = report.page(1);
        const reportengine::DrawOp *op = nullptr;
        for (const auto &o : page->ops)
            if (o.kind == reportengine::DrawOp::Text && page->texts.at(o.index).startsWith("Obs"))
                op = &o;
        QVERIFY(op);
        const QRectF hit = bar->hitRectMm();
        QVERIFY(qAbs(hit.left() - (op->x + measure.advanceMm(op->face, op->size, QString::fromUtf8("Observação: ")))) < 1e-6);
        QVERIFY(qAbs(hit.width() - measure.advanceMm(op->face, op->size, QString::fromUtf8("AÇÃO fin"))) < 1e-6);
        bar->textBox()->setText(QStringLiteral("observacao: acao"));
        QVERIFY(bar->findNext());
        QVERIFY(qAbs(hit.left() - op->x) > 1);  // the earlier mark was inside the text
        QVERIFY(qAbs(bar->hitRectMm().left() - op->x) < 1e-6);
    }

    // The viewer goes before the find bar (as in the window, where it was made first): the bar
    // must neither reach into the viewer while it is being destroyed nor touch its marker after.
    void findBarOutlivesItsViewer()
    {
        Report report;
        Lines lines;
        report.loadTemplate(kTemplate, "preview.json");
        report.setPipeline("data", &lines);
        QWidget window;
        auto *viewer = new ReportViewer(&window);
        viewer->resize(600, 400);
        auto *bar = new PreviewFindBar(viewer, &window);
        viewer->setReport(&report);
        window.resize(620, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        viewer->produce();
        QVERIFY(QTest::qWaitFor([&] { return report.isFinished(); }, 10000));
        bar->open();
        bar->textBox()->setText(QStringLiteral("linha 20"));
        QVERIFY(bar->findNext());
        QCOMPARE(bar->hitPage(), 2);

        delete viewer;
        QVERIFY(!bar->findNext());
        QTest::keyClick(bar->textBox(), Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
    }

    void exportsPdf()
    {
        Fixture f;
        QVERIFY(f.open());
        QTemporaryDir dir;
        const QString path = dir.filePath("r.pdf");
        f.window.exportPdf(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(5), QByteArray("%PDF-"));
        QVERIFY(f.window.L_Status->text().contains(QStringLiteral("5 página(s)")));
    }

    // The PDF button follows the export's output rules: the ".pdf" a typed name gets is added
    // before the question about replacing a file, so the question is about the file written; a
    // pipe chosen by name is written into, never replaced by a file.
    void pdfButtonAsksAboutTheFileItWrites()
    {
        Fixture f;
        QVERIFY(f.open());
        QTemporaryDir dir;
        const QString keep = dir.filePath("keep.pdf");
        {
            QFile earlier(keep);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("an earlier report");
        }
        QString typed;
        QMessageBox::StandardButton answer = QMessageBox::No;
        QStringList seen;
        QString proposedAgain;  // the name the dialog offers when it comes back after "Não"
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *dialog = qobject_cast<QFileDialog *>(modal); dialog && dialog->isVisible()) {
                seen << QStringLiteral("dialog");
                if (seen.contains(QStringLiteral("ConfirmaSubstituir:No"))) {
                    // Back after "Não": the person sees the name they chose and gives up.
                    proposedAgain = dialog->selectedFiles().value(0);
                    dialog->reject();
                    return;
                }
                // selectFile() leaves the name box alone once it has the focus, as it has when
                // the dialog is active, so the name is typed into the box as a person would.
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                name->setText(typed);
                QMetaObject::invokeMethod(dialog, "accept");
            } else if (auto *box = qobject_cast<QMessageBox *>(modal); box && box->isVisible()) {
                QVERIFY2(box->text().contains(keep) || box->objectName() != QLatin1String("ConfirmaSubstituir"), qPrintable(box->text()));
                seen << box->objectName() + (answer == QMessageBox::Yes ? QStringLiteral(":Yes") : QStringLiteral(":No"));
                box->button(box->objectName() == QLatin1String("ConfirmaSubstituir") ? answer : QMessageBox::Ok)->click();
            }
        });
        poll.start();
        const auto click = [&](const QString &name, QMessageBox::StandardButton a) {
            typed = dir.filePath(name);
            answer = a;
            seen.clear();
            proposedAgain.clear();
            QTest::mouseClick(f.window.B_ExportaPdf, Qt::LeftButton);
        };

        // "keep" stands for keep.pdf, which exists: asked, and "Não" goes back to the dialog on
        // that file, and leaves it as it was.
        click(QStringLiteral("keep"), QMessageBox::No);
        QCOMPARE(seen, (QStringList{QStringLiteral("dialog"), QStringLiteral("ConfirmaSubstituir:No"), QStringLiteral("dialog")}));
        QCOMPARE(proposedAgain, keep);
        QFile file(keep);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("an earlier report"));
        file.close();
        // "Sim" replaces it.
        click(QStringLiteral("keep"), QMessageBox::Yes);
        QCOMPARE(seen, (QStringList{QStringLiteral("dialog"), QStringLiteral("ConfirmaSubstituir:Yes")}));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(5), QByteArray("%PDF-"));
        file.close();
        // A new name gets its suffix and no question.
        click(QStringLiteral("fresh"), QMessageBox::No);
        QCOMPARE(seen, QStringList{QStringLiteral("dialog")});
        QVERIFY(QFile::exists(dir.filePath("fresh.pdf")));

        // A pipe is written into as it is named, and stays a pipe.
        const QString fifo = dir.filePath("pipe");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QByteArray received;
        std::thread reader([&] {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_CLOEXEC);
            char buf[65536];
            ssize_t n;
            while (fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0)
                received.append(buf, n);
            if (fd >= 0)
                ::close(fd);
        });
        click(QStringLiteral("pipe"), QMessageBox::Yes);
        reader.join();
        poll.stop();
        QCOMPARE(seen, QStringList{QStringLiteral("dialog")});
        QVERIFY(received.startsWith("%PDF-"));
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
        QVERIFY(!QFile::exists(fifo + ".pdf"));
    }

    // "Planilha" is there only for a report that has a workbook writer, looks like the PDF
    // button, offers a .xlsx name and hands the chosen path to the writer.
    void spreadsheetButtonSavesThroughTheWorkbookWriter()
    {
        Fixture f;
        QVERIFY(f.open());
        QVERIFY(!f.window.B_ExportaPlanilha->isVisible());
        QStringList written;
        f.window.setWorkbookWriter([&](const QString &path) { written << path; });
        QVERIFY(f.window.B_ExportaPlanilha->isVisible());
        QCOMPARE(f.window.B_ExportaPlanilha->text().remove(QLatin1Char('&')), QStringLiteral("Planilha"));
        QCOMPARE(f.window.B_ExportaPlanilha->toolTip(), QStringLiteral("Salvar o relatório em planilha (XLSX)"));
        QCOMPARE(f.window.B_ExportaPlanilha->size(), f.window.B_ExportaPdf->size());
        QCOMPARE(f.window.B_ExportaPlanilha->x(), f.window.B_ExportaPdf->x() + f.window.B_ExportaPdf->width());
        QString offered;
        QTimer::singleShot(200, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible()) {
                    offered = d->selectedFiles().value(0);
                    QMetaObject::invokeMethod(d, "accept");
                }
            }
        });
        f.window.B_ExportaPlanilha->click();
        QVERIFY(offered.endsWith(QStringLiteral("/Report.xlsx")));
        QCOMPARE(written, QStringList{offered});
        QVERIFY(f.window.L_Status->text().contains(QStringLiteral("Planilha gravada em")));
    }

    // The page box and the count beside it are readable at any count up to 99.999 pages, and
    // show what is known while the pages are still being laid out; Ctrl+End then goes to the
    // last page laid out so far and the status line says that more follow.
    void pageCountWhileLayingOut()
    {
        Fixture f(14 * 1200);  // 1.200 pages
        f.window.show();
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QVERIFY(QTest::qWaitFor([&] { return f.window.ppViewer1->pageCount() >= 3; }, 10000));
        if (!f.report.isRunning())
            QSKIP("the machine laid out 1.200 pages before the first look");
        QVERIFY2(f.window.L_TotalPaginas->text().endsWith('+'), qPrintable(f.window.L_TotalPaginas->text()));
        f.key(Qt::Key_End, Qt::ControlModifier);
        const int reached = f.page();
        QVERIFY(reached >= 3);
        if (f.report.isRunning()) {
            QVERIFY2(f.window.L_Status->text().contains(QStringLiteral("mais páginas a seguir")),
                     qPrintable(f.window.L_Status->text()));
            QVERIFY(reached < 1200);
        }
        QVERIFY(QTest::qWaitFor([&] { return f.report.isFinished(); }, 60000));
        QCOMPARE(f.window.L_TotalPaginas->text(), QStringLiteral("de 1.200"));
        QVERIFY(fits(f.window.L_TotalPaginas));
        QVERIFY(!f.window.L_Status->text().contains(QStringLiteral("mais páginas")));
        f.key(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(f.page(), 1200);
        QCOMPARE(f.window.NumEdit1->displayText(), QStringLiteral("1.200"));

        // The largest counts, in the box's and the label's own fonts.
        f.window.L_TotalPaginas->setText(QStringLiteral("de 99.999+"));
        QVERIFY(fits(f.window.L_TotalPaginas));
        const QRect box = f.window.NumEdit1->contentsRect().marginsRemoved(f.window.NumEdit1->textMargins());
        QVERIFY(f.window.NumEdit1->fontMetrics().horizontalAdvance(QStringLiteral("99.999")) <= box.width() - 4);
        QVERIFY(f.window.Panel2->sizeHint().width() <= f.window.Panel2->width());
    }

    void printOpensPrinterDialogWithPageRange()
    {
        test::PrivateCups &cups = test::PrivateCups::instance();
        if (!cups.ok())
            QSKIP(qPrintable(cups.why()));
        Fixture f;
        QVERIFY(f.open());
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
            if (dialog) {
                seen = dialog->testOption(QPrintDialog::PrintPageRange) && dialog->maxPage() == 5;
                dialog->reject();
            }
        });
        QTest::keyClick(f.window.NumEdit1, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(seen);
        QVERIFY(f.window.isVisible());
    }

    // "Print to file" in the print dialog writes the chosen pages to that file and sends nothing
    // to a printer: with no lp on the PATH, any job would fail the print.
    void printToFileWritesTheChosenPagesAndPrintsNothing()
    {
        test::PrivateCups &cups = test::PrivateCups::instance();
        if (!cups.ok())
            QSKIP(qPrintable(cups.why()));
        Fixture f;
        QVERIFY(f.open());
        QVERIFY(QTest::qWaitFor([&] { return f.report.isFinished(); }, 10000));
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("pages.pdf"));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir.path()));
        auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
        QString found;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
            auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
            auto *from = dialog->findChild<QSpinBox *>(QStringLiteral("from"));
            auto *to = dialog->findChild<QSpinBox *>(QStringLiteral("to"));
            auto *range = dialog->findChild<QRadioButton *>(QStringLiteral("printRange"));
            found = QStringLiteral("%1%2%3%4%5").arg(int(!printers)).arg(int(!file)).arg(int(!from)).arg(int(!to)).arg(int(!range));
            if (found != QLatin1String("00000")) {
                dialog->reject();
                return;
            }
            // The file entry is the printer list's last one.
            printers->setCurrentIndex(printers->count() - 1);
            file->setText(target);
            range->setChecked(true);
            from->setValue(2);
            to->setValue(3);
            dialog->accept();
        });
        f.window.B_Imprime->click();
        restorePath.dismiss();
        qputenv("PATH", path);
        QCOMPARE(found, QStringLiteral("00000"));
        QVERIFY2(f.window.L_Status->text().startsWith(QStringLiteral("Relatório gravado em")), qPrintable(f.window.L_Status->text()));
        QVERIFY(QFile::exists(target));
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {target});
        QVERIFY(info.waitForFinished(10000));
        QVERIFY2(info.readAllStandardOutput().contains("Pages:           2"), "two pages, 2 and 3");
    }

    // The next export, PDF or workbook, starts in the folder the last one went to.
    void nextExportStartsInTheFolderLastUsed()
    {
        Fixture f;
        QVERIFY(f.open());
        f.window.setWorkbookWriter([](const QString &) {});
        QTemporaryDir dir;
        QStringList startedIn;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // The module's own dialog, whose words are Portuguese whatever the desktop's language
            // (dialogwords_test.cpp).
            QCOMPARE(dialog->objectName(), QStringLiteral("SalvarArquivo"));
            startedIn << dialog->directory().absolutePath();
            if (startedIn.size() == 1) {
                dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(dir.filePath(QStringLiteral("auditoria")));
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        });
        poll.start();
        f.window.B_ExportaPdf->click();
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("auditoria.pdf"))));
        f.window.B_ExportaPdf->click();
        f.window.B_ExportaPlanilha->click();
        poll.stop();
        const QString folder = QDir(dir.path()).absolutePath();
        QCOMPARE(startedIn, (QStringList{startedIn.value(0), folder, folder}));
    }

    // The context menu offers the workbook beside the PDF, only where the button is there, and
    // goes the button's way.
    void contextMenuOffersTheWorkbook()
    {
        Fixture f;
        QVERIFY(f.open());
        QAction *item = f.window.findChild<QAction *>(QStringLiteral("ExportaPlanilha1"));
        QVERIFY(item);
        QVERIFY(f.window.PopupMenu1->actions().contains(item));
        QVERIFY(!item->isVisible());
        QStringList written;
        f.window.setWorkbookWriter([&](const QString &path) { written << path; });
        QVERIFY(item->isVisible());
        const QList<QAction *> items = f.window.PopupMenu1->actions();
        QCOMPARE(items.indexOf(item), items.indexOf(f.window.ExportaPdf1) + 1);
        QVERIFY(item->text().contains(QStringLiteral("planilha"), Qt::CaseInsensitive));
        QTemporaryDir dir;
        QTimer::singleShot(200, [&] {
            if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(dir.filePath(QStringLiteral("menu")));
                QMetaObject::invokeMethod(d, "accept");
            }
        });
        item->trigger();
        QCOMPARE(written, QStringList{dir.filePath(QStringLiteral("menu.xlsx"))});
    }

    // Ctrl+End while pages are still being laid out: the last page laid out so far, and the end
    // once it is known, unless the person moved on meanwhile.
    void ctrlEndReachesTheEndOnceKnown_data()
    {
        QTest::addColumn<int>("moveAfter");  // a key pressed after Ctrl+End, or 0
        QTest::newRow("asked and waited") << 0;
        QTest::newRow("scrolled meanwhile") << int(Qt::Key_Up);
        QTest::newRow("went to the first page meanwhile") << int(Qt::Key_Home);
    }
    void ctrlEndReachesTheEndOnceKnown()
    {
        QFETCH(int, moveAfter);
        const int pages = 150;
        Fixture f(14 * pages);
        f.lines.setRowDelay(400);
        f.window.show();
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QVERIFY(QTest::qWaitFor([&] { return f.window.ppViewer1->pageCount() >= 3; }, 10000));
        QVERIFY(f.report.isRunning());
        f.key(Qt::Key_End, Qt::ControlModifier);
        const int reached = f.page();
        QVERIFY(reached >= 3 && reached < pages);
        if (moveAfter == Qt::Key_Up) {
            f.vertical()->setValue(f.vertical()->maximum());
            f.key(Qt::Key_Up);
        } else if (moveAfter == Qt::Key_Home) {
            f.key(Qt::Key_Home, Qt::ControlModifier);
        }
        const int before = f.page();
        QVERIFY(QTest::qWaitFor([&] { return f.report.isFinished() && !f.report.isRunning(); }, 60000));
        QTest::qWait(50);
        QCOMPARE(f.page(), moveAfter == 0 ? pages : before);
        QCOMPARE(f.window.NumEdit1->value(), double(f.page()));
        QVERIFY(!f.window.L_Status->text().contains(QStringLiteral("mais páginas")));
    }

    // No printer at all, asked from the preview: a warning, as on the form, that offers what the
    // preview can do instead (the PDF), not the form's "Visualiza".
    void printWithoutAnyPrinterInThePreview()
    {
        test::PrivateCups &cups = test::PrivateCups::instance();
        struct PutBack {
            test::PrivateCups &cups;
            bool removed = false;
            ~PutBack()
            {
                if (removed)
                    cups.addPrinter();
            }
        } putBack{cups};
        if (cups.ok())
            putBack.removed = cups.removePrinter();
        if (hasPrinter())
            QSKIP("a printer is installed on this machine");
        Fixture f;
        QVERIFY(f.open());
        test::ReportedErrors errors;
        QStringList seen;
        QTimer::singleShot(100, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                seen << QStringLiteral("%1 %2").arg(int(box->icon())).arg(box->text());
                box->button(QMessageBox::Ok)->click();
            }
        });
        f.window.B_Imprime->click();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first(), QStringLiteral("%1 %2").arg(int(QMessageBox::Warning)).arg(noPrinterMessage(PrintPlace::Preview)));
        QVERIFY(seen.first().contains(QStringLiteral("\"PDF\"")));
        QVERIFY(!seen.first().contains(QStringLiteral("Visualiza")));
        QVERIFY(errors.texts.isEmpty());
        QVERIFY(f.window.isVisible());
    }

    void cleanupTestCase() { test::PrivateCups::stopIfStarted(); }
};

R13_QTEST_CLASS(PreviewTest)
#include "preview_test.moc"
