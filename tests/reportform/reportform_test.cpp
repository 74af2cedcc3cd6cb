// The report's filter form on a demo plant, driven as a person drives it: what it shows when it
// opens, the code fields' exit handlers, the production-order memo, the deboning-range check,
// the preview window and the print button through a virtual PDF printer. A picture of the form is
// written when R13_FORM_SHOTS names a folder.
#include "formfixture.h"
#include "formtesting.h"
#include "pdftext.h"
#include "privatecups.h"
#include "xlsxread.h"

#include "core/error.h"
#include "db/clientdataset.h"
#include "db/query.h"
#include "dialogs/c_pesquisaglobal7report.h"
#include "dialogs/c_pesquisamultiplaselecao7.h"
#include "forms/apperrors.h"
#include "forms/dateedit.h"
#include "forms/numedit.h"
#include "forms/u_preview7.h"
#include "reportengine/report.h"
#include "reports/reportrun.h"
#include "reports/reportworkbook.h"
#include "reports/u_rmapeamentodesossav7.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QTableView>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace r13;
using namespace r13::reports;
using r13::test::pdfText;
using r13::test::ReportedErrors;
using r13::test::showActive;
using r13::test::Connected;
using r13::test::ModalWatcher;

namespace {

const QString kTodas = QStringLiteral("<Todas>");
const QString kWarning = QStringLiteral("box %1: ").arg(int(QMessageBox::Warning));
const QString kCritical = QStringLiteral("box %1: ").arg(int(QMessageBox::Critical));
const QString kPlain = QStringLiteral("box %1: ").arg(int(QMessageBox::NoIcon));

// The form as the user meets it: shown (FormShow done) and active.
struct OpenForm {
    Connected connected;
    TF_RMapeamentoDesossaV7 form;
    OpenForm() { showActive(form); }
};

QList<qint64> scratchRows(db::Connection &c)
{
    db::Query q(c);
    q.setSql(QStringLiteral("SELECT NUMERO FROM TALVA.CLAUSULA_IN WHERE CHAVE = 1 ORDER BY NUMERO"));
    q.open();
    QList<qint64> out;
    for (; !q.eof(); q.next())
        out << q.fieldByName(QStringLiteral("NUMERO")).asInteger();
    return out;
}

// A family and a qualification that exist, with their descriptions.
QPair<int, QString> first(db::Connection &c, const QString &sql)
{
    db::Query q(c);
    q.setSql(sql);
    q.open();
    return {int(q.value(0).toDouble()), q.value(1).toString()};
}

QString shown(DateTime value)
{
    return toQDateTime(value).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

void wheel(QWidget *target, int notches)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// Types `text` into a code field the way a person does: focus, select all, type.
void typeInto(QWidget *field, const QString &text)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

} // namespace

class ReportFormTest : public QObject {
    Q_OBJECT
private slots:
    void opensWithItsDefaults()
    {
        Connected connected;
        TF_RMapeamentoDesossaV7 form;
        form.edtObservacao->setPlainText(QStringLiteral("left from before"));
        showActive(form);
        if (const QString shots = qEnvironmentVariable("R13_FORM_SHOTS"); !shots.isEmpty())
            form.grab().save(QDir(shots).filePath(QStringLiteral("filter-form.png")));

        QCOMPARE(form.windowTitle(), QStringLiteral("R13 - Mapeamento de Quartos Desossados"));
        QCOMPARE(form.size(), QSize(505, 543));
        const struct {
            QWidget *control;
            const char *text;
            int width;  // 0: not checked
        } controls[] = {
            {form.Label1, "Linha Produção", 0}, {form.DBLookupComboBoxLinha, "DESOSSA 01 - BOVINOS", 353},
            {form.Label2, "Familia", 0}, {form.edtFamilia, "0", 70}, {form.lblFamilia, "<Todas>", 0},
            {form.Label4, "Data do Abate", 0}, {form.cxDateEditDataAbate, "14/12/2026", 0},
            {form.cxDateEditDataAbateFinal, "14/12/2026", 0}, {form.Label5, "Entrada Desossa", 0},
            {form.cxDateEditDataDesossaInicial, "14/12/2026 10:30:00", 0},
            {form.cxDateEditDataDesossaFinal, "14/12/2026 10:30:00", 0}, {form.Label3, "Habilitação", 0},
            {form.edtHabilitacao, "0", 81}, {form.lblHabilitacao, "<Todas>", 244},
            {form.lblOrdemProducao, "Ordem Produção", 0}, {form.edtOrdemProducao, "", 81},
            {form.txtOrdemProducao, "<Todas>", 0}, {form.Label6, "Observação", 0}, {form.edtObservacao, "", 353},
            {form.cbCamarasSequestro, "Imprimir Carcaças contidas em Câmaras de Sequestro", 0},
            {form.ckbExibePeso, "Exibir Peso da Desossa", 0}, {form.ckbExibeHorario, "Exibir Horário da Desossa", 0},
            {form.CkB_ExibirLegenda, "Exibir Quadro Legenda", 0}, {form.chkExebirCamara, "Exibir a Coluna Câmara", 0},
            {form.Label7, "Ordenação", 0}, {form.rgOrdenacaoItem0, "Sequência Abate", 0},
            {form.rgOrdenacaoItem1, "Horário da Desossa", 0},
        };
        for (const auto &c : controls) {
            QString text;
            if (auto *l = qobject_cast<QLabel *>(c.control)) text = l->text();
            else if (auto *b = qobject_cast<QAbstractButton *>(c.control)) text = b->text();
            else if (auto *e = qobject_cast<QLineEdit *>(c.control)) text = e->text();
            else if (auto *d = qobject_cast<QDateTimeEdit *>(c.control)) text = d->text();
            else if (auto *m = qobject_cast<QPlainTextEdit *>(c.control)) text = m->toPlainText();
            else if (auto *cb = qobject_cast<QComboBox *>(c.control)) text = cb->currentText();
            QCOMPARE(text, QString::fromUtf8(c.text));
            if (c.width)
                QCOMPARE(c.control->width(), c.width);
            // Labels end at x 109, inputs start at x 115.
            if (c.control->objectName().startsWith(QLatin1String("Label")))
                QCOMPARE(c.control->geometry().right() + 1, 109);
        }
        QCOMPARE(form.edtOrdemProducao->size(), QSize(81, 72));
        QCOMPARE(form.edtObservacao->size(), QSize(353, 82));
        QCOMPARE(form.DBLookupComboBoxLinha->x(), 115);

        // The line list: the session's active deboning and mixed lines, its company's first.
        QCOMPARE(form.selectedLine(), 1.0);
        QStringList lines;
        for (const auto &l : form.lineList())
            lines << QString::number(l.first);
        QCOMPARE(lines.join(QLatin1Char(',')), QStringLiteral("1,2,5,6,7"));

        // The switches: slaughter pair on, deboning pair off, each pair follows its box.
        QVERIFY(form.cbFiltrarDataAbate->isChecked() && form.cxDateEditDataAbate->isEnabled() &&
                form.cxDateEditDataAbateFinal->isEnabled());
        QVERIFY(!form.cbFiltrarDataDesossa->isChecked() && !form.cxDateEditDataDesossaInicial->isEnabled() &&
                !form.cxDateEditDataDesossaFinal->isEnabled());
        QCOMPARE(form.filtrarDataAbate, qint16(1));
        QCOMPARE(form.filtrarDataDesossa, qint16(0));
        QCOMPARE(form.cxDateEditDataDesossaInicial->palette().color(QPalette::Base), QColor(240, 240, 240));
        QTest::mouseClick(form.cbFiltrarDataDesossa, Qt::LeftButton);
        QVERIFY(form.cxDateEditDataDesossaInicial->isEnabled() && form.cxDateEditDataDesossaFinal->isEnabled());
        QCOMPARE(form.cxDateEditDataDesossaInicial->palette().color(QPalette::Base), QColor(Qt::white));
        QCOMPARE(form.filtrarDataDesossa, qint16(1));
        QTest::mouseClick(form.cbFiltrarDataAbate, Qt::LeftButton);
        QVERIFY(!form.cxDateEditDataAbate->isEnabled());
        QCOMPARE(form.cxDateEditDataAbate->text(), QStringLiteral("14/12/2026"));  // the values stay
        QCOMPARE(form.filtrarDataAbate, qint16(0));

        for (QCheckBox *box : {form.cbCamarasSequestro, form.ckbExibePeso, form.ckbExibeHorario, form.CkB_ExibirLegenda,
                               form.chkExebirCamara})
            QVERIFY2(box->isChecked(), qPrintable(box->objectName()));
        QCOMPARE(form.rgOrdenacaoItemIndex(), 0);
    }

    void familyCodeOnLeaving()
    {
        OpenForm f;
        const auto family = first(f.connected.connection(),
                                  QStringLiteral("SELECT CODIGO_FAMILIA, DESCRICAO FROM TALVA_PCP.FAMILIA "
                                                 "WHERE REFERENCIA_RASTREABILIDADE IN (1,2,3) ORDER BY 1"));
        ModalWatcher watcher;
        typeInto(f.form.edtFamilia, QString::number(family.first));
        f.form.edtHabilitacao->setFocus();  // Tab away
        QTest::qWait(50);
        QCOMPARE(f.form.lblFamilia->text(), family.second);
        QVERIFY(watcher.seen.isEmpty());

        // Not found: the warning, the code back to 0, and the click that left the field stops
        // there: no preview window opens.
        typeInto(f.form.edtFamilia, QStringLiteral("987654"));
        QTest::mouseClick(f.form.B_Visualiza, Qt::LeftButton);
        QTest::qWait(100);
        QCOMPARE(watcher.seen, QStringList{kWarning + QStringLiteral("Família de Rendimento não encontrada no Sistema!")});
        QCOMPARE(f.form.edtFamilia->value(), 0.0);
        QCOMPARE(f.form.lblFamilia->text(), kTodas);
        QVERIFY(!f.form.reportRun().rows().isActive());
        QVERIFY(!f.form.isActionRunning());
    }

    void qualificationCodeOnLeaving()
    {
        OpenForm f;
        const auto destination = first(f.connected.connection(),
                                       QStringLiteral("SELECT ID_DESTINO_ABATE, DESCRICAO FROM TALVA_PEC.DESTINO_ABATE ORDER BY 1"));
        ModalWatcher watcher;
        typeInto(f.form.edtHabilitacao, QString::number(destination.first));
        f.form.edtFamilia->setFocus();
        QTest::qWait(50);
        QCOMPARE(f.form.lblHabilitacao->text(), destination.second);

        // Not found: the error box, the code back to 0, and the run goes on with every
        // qualification: the preview window opens.
        typeInto(f.form.edtHabilitacao, QStringLiteral("987654"));
        QTest::mouseClick(f.form.B_Visualiza, Qt::LeftButton);
        QTRY_COMPARE(watcher.seen.size(), 2);
        QCOMPARE(watcher.seen[0], kCritical + QStringLiteral("Habilitação não encontrada!"));
        QCOMPARE(watcher.seen[1], QStringLiteral("window CF_Preview7"));
        QCOMPARE(f.form.edtHabilitacao->value(), 0.0);
        QCOMPARE(f.form.lblHabilitacao->text(), kTodas);
        QVERIFY(f.form.reportRun().rows().isActive());
    }

    void productionOrderMemo()
    {
        OpenForm f;
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("r13.pdf"));
        f.form.setPdfTarget(pdf);
        ReportedErrors errors;

        // Blank lines are skipped; the caption keeps the lines as typed.
        f.form.edtOrdemProducao->setPlainText(QStringLiteral("10\n\n20"));
        QTest::mouseClick(f.form.B_Visualiza, Qt::LeftButton);
        QVERIFY2(errors.texts.isEmpty(), qPrintable(errors.texts.join(QLatin1Char('\n'))));
        QCOMPARE(scratchRows(f.connected.connection()), (QList<qint64>{10, 20}));
        QCOMPARE(f.form.reportRun().state().listaOPFiltro, QStringLiteral("10, 20"));
        QCOMPARE(f.form.reportRun().state().filtrarOP, qint16(1));

        // Two orders of the line that have weighings: the report holds them and names them.
        const QList<qint64> orders = [&] {
            db::Query q(f.connected.connection());
            q.setSql(QStringLiteral("SELECT DISTINCT OP.ID_TABELA_PCP FROM TALVA_PEC.PESAGEM_DESOSSA PD, "
                                    "TALVA_PCP.ORDEM_PRODUCAO OP, TALVA_PCP.TABELA_PCP T WHERE PD.ID_ORDEM_PRODUCAO = "
                                    "OP.ID_ORDEM_PRODUCAO AND OP.ID_TABELA_PCP = T.ID_TABELA_PCP AND T.ID_LINHA_PRODUCAO = 1 "
                                    "ORDER BY 1"));
            q.open();
            QList<qint64> out;
            for (; !q.eof() && out.size() < 2; q.next())
                out << qint64(q.value(0).toDouble());
            return out;
        }();
        QCOMPARE(orders.size(), 2);
        QTest::mouseClick(f.form.cbFiltrarDataAbate, Qt::LeftButton);
        f.form.edtOrdemProducao->setPlainText(QStringLiteral("%1\n \n%2").arg(orders[0]).arg(orders[1]));
        QTest::mouseClick(f.form.B_Visualiza, Qt::LeftButton);
        QVERIFY2(errors.texts.isEmpty(), qPrintable(errors.texts.join(QLatin1Char('\n'))));
        QCOMPARE(scratchRows(f.connected.connection()), orders);
        QVERIFY(f.form.reportRun().rows().recordCount() > 0);
        QVERIFY(pdfText(pdf).contains(QStringLiteral("Ordem Produção: %1, %2").arg(orders[0]).arg(orders[1])));

        // Two numbers on one line do not convert: the error, and no run.
        QFile::remove(pdf);
        f.form.edtOrdemProducao->setPlainText(QStringLiteral("10, 20"));
        QTest::mouseClick(f.form.B_Visualiza, Qt::LeftButton);
        QCOMPARE(errors.texts.size(), 1);
        QVERIFY2(errors.texts[0].contains(QStringLiteral("10, 20")), qPrintable(errors.texts[0]));
        QVERIFY(!QFile::exists(pdf));
        QVERIFY(scratchRows(f.connected.connection()).isEmpty());

        // Blank only: every order, "<Todas>" once the memo is left.
        f.form.edtOrdemProducao->setPlainText(QStringLiteral("  \n\n"));
        f.form.edtOrdemProducao->setFocus();
        f.form.edtObservacao->setFocus();
        QCOMPARE(f.form.txtOrdemProducao->text(), kTodas);
        f.form.edtOrdemProducao->setPlainText(QStringLiteral("7"));
        f.form.edtOrdemProducao->setFocus();
        f.form.edtObservacao->setFocus();
        QCOMPARE(f.form.txtOrdemProducao->text(), QString());
    }

    void deboningRange_data()
    {
        QTest::addColumn<bool>("filterOn");
        QTest::addColumn<int>("endMinusStartSeconds");
        QTest::addColumn<bool>("runs");
        QTest::newRow("start after end, filter on") << true << -60 << false;
        QTest::newRow("start after end, filter off") << false << -60 << true;
        QTest::newRow("start equal to end, filter on") << true << 0 << true;
    }
    void deboningRange()
    {
        QFETCH(bool, filterOn);
        QFETCH(int, endMinusStartSeconds);
        QFETCH(bool, runs);
        OpenForm f;
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("r13.pdf"));
        f.form.setPdfTarget(pdf);
        const QDateTime start(QDate(2026, 12, 14), QTime(8, 0));
        f.form.cxDateEditDataDesossaInicial->setDateTime(start);
        f.form.cxDateEditDataDesossaFinal->setDateTime(start.addSecs(endMinusStartSeconds));
        if (filterOn)
            QTest::mouseClick(f.form.cbFiltrarDataDesossa, Qt::LeftButton);
        ModalWatcher watcher;
        QTest::mouseClick(f.form.B_Visualiza, Qt::LeftButton);
        QTest::qWait(50);
        QCOMPARE(QFile::exists(pdf), runs);
        if (!runs) {
            QCOMPARE(watcher.seen, QStringList{kPlain + QStringLiteral("Data Final maior do que a data Inicial !")});
            QCOMPARE(f.form.focusWidget(), static_cast<QWidget *>(f.form.cxDateEditDataDesossaInicial));
        } else {
            QVERIFY(watcher.seen.isEmpty());
        }
    }

    void previewShowsTheReport()
    {
        OpenForm f;
        f.form.edtObservacao->setPlainText(QStringLiteral("Auditoria de dezembro"));
        int pages = 0;
        QString shot;
        ModalWatcher watcher([&](QWidget *w) {
            auto *preview = qobject_cast<forms::TCF_Preview7 *>(w);
            QVERIFY(preview);
            // Looked at once the report is complete, as a person would.
            QTRY_VERIFY_WITH_TIMEOUT(preview->executed() && !f.form.reportRun().report().isRunning(), 30000);
            pages = f.form.reportRun().report().pageCount();
            preview->reject();
        });
        QTest::mouseClick(f.form.B_Visualiza, Qt::LeftButton);
        QCOMPARE(watcher.seen, QStringList{QStringLiteral("window CF_Preview7")});
        QVERIFY(pages >= 1);
        QVERIFY(!f.form.isActionRunning());
        // The preview window belonged to this run only.
        QVERIFY(f.form.findChildren<forms::TCF_Preview7 *>().isEmpty());
    }

    void printButtonSendsTheReportToThePrinter()
    {
        test::PrivateCups &cups = test::PrivateCups::instance();
        if (!cups.ok())
            QSKIP(qPrintable(cups.why()));
        OpenForm f;
        const QString title = QStringLiteral("r13-form-print-%1").arg(QCoreApplication::applicationPid());
        f.form.printer()->setPrinterName(cups.printer());
        f.form.printer()->setDocName(title);
        QTest::mouseClick(f.form.cbFiltrarDataAbate, Qt::LeftButton);  // the whole month: several pages
        // The printer dialog comes first (printer, pages, copies); the person confirms it.
        ModalWatcher watcher([](QWidget *w) {
            auto *dialog = qobject_cast<QPrintDialog *>(w);
            QVERIFY(dialog);
            QVERIFY(dialog->testOption(QAbstractPrintDialog::PrintPageRange));
            dialog->accept();
        });
        ReportedErrors errors;
        QTest::mouseClick(f.form.B_Imprime, Qt::LeftButton);
        QVERIFY2(errors.texts.isEmpty(), qPrintable(errors.texts.join(QLatin1Char('\n'))));
        QCOMPARE(watcher.seen, QStringList{QStringLiteral("window PrintDialog1")});  // no preview window
        const QString printed = cups.waitForPrintedFile(title);
        QVERIFY2(!printed.isEmpty(), "nothing came out of the virtual printer");
        // The backend may still be writing: read it once it is a whole PDF.
        int printedPages = 0;
        for (int i = 0; i < 100 && printedPages == 0; ++i) {
            QProcess info;
            info.start(QStringLiteral("pdfinfo"), {printed});
            info.waitForFinished(10000);
            printedPages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                               .match(QString::fromUtf8(info.readAllStandardOutput()))
                               .captured(1)
                               .toInt();
            if (printedPages == 0)
                QTest::qWait(300);
        }
        QFile::remove(printed);
        // The print system turns the text into outlines; the pages are the report's.
        QTemporaryDir dir;
        const int pages = f.form.reportRun().report().exportPdf(dir.filePath(QStringLiteral("same.pdf")));
        QVERIFY(pages > 1);
        QCOMPARE(printedPages, pages);
    }

    // "&Imprime" runs the form's checks, with their messages, before it asks for a printer: an
    // inverted deboning range is said at once, with or without a printer, and no printer dialog
    // (or no-printer warning) follows.
    void printChecksTheFiltersBeforeThePrinter()
    {
        OpenForm f;
        const QDateTime start(QDate(2026, 12, 14), QTime(8, 0));
        f.form.cxDateEditDataDesossaInicial->setDateTime(start);
        f.form.cxDateEditDataDesossaFinal->setDateTime(start.addSecs(-60));
        QTest::mouseClick(f.form.cbFiltrarDataDesossa, Qt::LeftButton);
        f.form.edtOrdemProducao->setPlainText(QStringLiteral("7"));
        ModalWatcher watcher;
        ReportedErrors errors;
        QTest::mouseClick(f.form.B_Imprime, Qt::LeftButton);
        QTest::qWait(50);
        QCOMPARE(watcher.seen, QStringList{kPlain + QStringLiteral("Data Final maior do que a data Inicial !")});
        QCOMPARE(f.form.focusWidget(), static_cast<QWidget *>(f.form.cxDateEditDataDesossaInicial));
        QVERIFY(errors.texts.isEmpty());
        QVERIFY(scratchRows(f.connected.connection()).isEmpty());  // no data step ran
        QVERIFY(!f.form.isActionRunning());

        // A production order that is no number: the conversion error, and no printer either.
        f.form.cxDateEditDataDesossaFinal->setDateTime(start);
        f.form.edtOrdemProducao->setPlainText(QStringLiteral("10, 20"));
        watcher.seen.clear();
        QTest::mouseClick(f.form.B_Imprime, Qt::LeftButton);
        QTest::qWait(50);
        QCOMPARE(errors.texts.size(), 1);
        QVERIFY2(errors.texts.first().contains(QStringLiteral("10, 20")), qPrintable(errors.texts.first()));
        QVERIFY2(watcher.seen.isEmpty(), qPrintable(watcher.seen.join(QLatin1Char('\n'))));
    }

    // A session without a company (VISITANTE) is offered no line: the page header says nothing
    // after "Linha Produção:", not "(0)".
    void noLineIsNoZeroInTheHeader()
    {
        Connected connected(QStringLiteral("VISITANTE"), QStringLiteral("visitante"), QStringLiteral("0"));
        TF_RMapeamentoDesossaV7 form;
        showActive(form);
        QCOMPARE(form.selectedLine(), 0.0);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("visitante.pdf"));
        form.setPdfTarget(pdf, false);
        ReportedErrors errors;
        QTest::mouseClick(form.B_Visualiza, Qt::LeftButton);
        QVERIFY2(errors.texts.isEmpty(), qPrintable(errors.texts.join(QLatin1Char('\n'))));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Linha Produção:")), qPrintable(text.left(800)));
        QVERIFY2(!text.contains(QStringLiteral("(0)")), qPrintable(text.left(800)));
    }

    // Cancel in the printer dialog: nothing is read, nothing is sent, nothing is said.
    void printCancelledSendsNothing()
    {
        test::PrivateCups &cups = test::PrivateCups::instance();
        if (!cups.ok())
            QSKIP(qPrintable(cups.why()));
        OpenForm f;
        const QString title = QStringLiteral("r13-form-cancel-%1").arg(QCoreApplication::applicationPid());
        f.form.printer()->setPrinterName(cups.printer());
        f.form.printer()->setDocName(title);
        f.form.edtOrdemProducao->setPlainText(QStringLiteral("7"));
        ModalWatcher watcher;  // rejects the printer dialog
        ReportedErrors errors;
        QTest::mouseClick(f.form.B_Imprime, Qt::LeftButton);
        QCOMPARE(watcher.seen, QStringList{QStringLiteral("window PrintDialog1")});
        QVERIFY(errors.texts.isEmpty());
        QVERIFY(scratchRows(f.connected.connection()).isEmpty());  // the run never started
        QTest::qWait(1500);
        QVERIFY(QDir(QDir::homePath() + QStringLiteral("/PDF")).entryList({title + QStringLiteral("*")}).isEmpty());
        QVERIFY(!f.form.isActionRunning());
    }

    // No printer at all: said in Portuguese before any data is read, and no dialog.
    void printWithoutAnyPrinterSaysSo()
    {
        test::PrivateCups &cups = test::PrivateCups::instance();
        if (!cups.ok())
            QSKIP(qPrintable(cups.why()));
        QVERIFY(cups.removePrinter());
        struct PutBack {
            test::PrivateCups &cups;
            ~PutBack() { cups.addPrinter(); }
        } putBack{cups};
        OpenForm f;
        f.form.edtOrdemProducao->setPlainText(QStringLiteral("7"));
        ModalWatcher watcher;
        ReportedErrors errors;
        QTest::mouseClick(f.form.B_Imprime, Qt::LeftButton);
        QCOMPARE(watcher.seen.size(), 1);
        QVERIFY2(watcher.seen.first().startsWith(kWarning + QStringLiteral("Não há nenhuma impressora instalada")),
                 qPrintable(watcher.seen.first()));
        QVERIFY(errors.texts.isEmpty());
        QVERIFY(scratchRows(f.connected.connection()).isEmpty());
        QVERIFY(!f.form.isActionRunning());
    }

    void familyPickThroughTheSearchDialog()
    {
        OpenForm f;
        // F3 in the code field opens the search; cancelling it changes nothing.
        {
            ModalWatcher cancel;
            f.form.edtFamilia->setFocus();
            QTest::keyClick(f.form.edtFamilia, Qt::Key_F3);
            QCOMPARE(cancel.seen, QStringList{QStringLiteral("window F_PesquisaGlobal7Report")});
        }
        QCOMPARE(f.form.edtFamilia->value(), 0.0);
        QCOMPARE(f.form.lblFamilia->text(), kTodas);

        // The user stands on family 101 and confirms: code and description follow.
        ModalWatcher choose([](QWidget *w) {
            auto *dialog = qobject_cast<dialogs::TF_PesquisaGlobal7Report *>(w);
            QVERIFY(dialog);
            QAbstractItemModel *model = dialog->grid()->model();
            for (int row = 0; row < model->rowCount(); ++row)
                for (int column = 0; column < model->columnCount(); ++column)
                    if (model->index(row, column).data().toString() == QLatin1String("101"))
                        dialog->grid()->setCurrentIndex(model->index(row, column));
            dialog->B_OK->click();
        });
        QTest::mouseClick(f.form.btnFamília, Qt::LeftButton);
        QCOMPARE(choose.seen, QStringList{QStringLiteral("window F_PesquisaGlobal7Report")});
        QCOMPARE(f.form.edtFamilia->value(), 101.0);
        QCOMPARE(f.form.lblFamilia->text(), QStringLiteral("TRASEIRO BOVINO"));
    }

    void productionOrderPicker()
    {
        OpenForm f;
        // The date window: five years back from the server's date with the deboning box clear,
        // the deboning dates (without their times) with it ticked.
        QString sql = f.form.productionOrderPickSql();
        QVERIFY2(sql.contains(QStringLiteral("'14/12/2021'")) && sql.contains(QStringLiteral("'14/12/2026'")), qPrintable(sql));
        QTest::mouseClick(f.form.cbFiltrarDataDesossa, Qt::LeftButton);
        f.form.cxDateEditDataDesossaInicial->setDateTime(QDateTime(QDate(2026, 12, 1), QTime(6, 0)));
        f.form.cxDateEditDataDesossaFinal->setDateTime(QDateTime(QDate(2026, 12, 5), QTime(18, 0)));
        sql = f.form.productionOrderPickSql();
        QVERIFY2(sql.contains(QStringLiteral("'01/12/2026'")) && sql.contains(QStringLiteral("'05/12/2026'")), qPrintable(sql));

        // Cancelled: the memo stays, the scratch rows were rewritten from it.
        f.form.edtOrdemProducao->setPlainText(QStringLiteral("7\n\n8"));
        {
            ModalWatcher cancel;
            QTest::mouseClick(f.form.btnOrdemProducao, Qt::LeftButton);
            QCOMPARE(cancel.seen, QStringList{QStringLiteral("window F_PesquisaMultiplaSelecao7")});
        }
        QCOMPARE(f.form.edtOrdemProducao->toPlainText(), QStringLiteral("7\n\n8"));
        QCOMPARE(scratchRows(f.connected.connection()), (QList<qint64>{7, 8}));

        // Everything ticked and confirmed: the numbers come after the lines already there.
        QStringList offered;
        ModalWatcher choose([&](QWidget *w) {
            auto *dialog = qobject_cast<dialogs::TF_PesquisaMultiplaSelecao7 *>(w);
            QVERIFY(dialog);
            QAbstractItemModel *model = dialog->grid()->model();
            for (int row = 0; row < model->rowCount(); ++row)
                offered << model->index(row, 1).data().toString();
            dialog->b_SelecionarTodos->click();
            dialog->B_OK->click();
        });
        QTest::mouseClick(f.form.btnOrdemProducao, Qt::LeftButton);
        QVERIFY(!offered.isEmpty());
        QCOMPARE(f.form.edtOrdemProducao->toPlainText(), QStringLiteral("7\n\n8\n") + offered.join(QLatin1Char('\n')));
        QCOMPARE(f.form.txtOrdemProducao->text(), QString());
        QCOMPARE(f.form.focusWidget(), static_cast<QWidget *>(f.form.edtOrdemProducao));
    }

    // A date or date-time typed as a person types it (Ctrl+A, the whole value, Tab) is exactly
    // what the report is asked for, and Tab goes on to the next box.
    void typedDatesAreWhatTheReportGets_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("value");  // as the run reads it
        QTest::addColumn<QString>("next");   // where Tab goes
        const QString end = QStringLiteral("cxDateEditDataDesossaFinal");
        const QString start = QStringLiteral("cxDateEditDataDesossaInicial");
        QTest::newRow("end 21:45:30") << end << "14/12/2026 21:45:30" << "14/12/2026 21:45:30" << "cbFiltrarDataDesossa";
        QTest::newRow("end 06:30:00") << end << "14/12/2026 06:30:00" << "14/12/2026 06:30:00" << "cbFiltrarDataDesossa";
        QTest::newRow("end 23:59:59") << end << "14/12/2026 23:59:59" << "14/12/2026 23:59:59" << "cbFiltrarDataDesossa";
        QTest::newRow("end, digits only") << end << "14122026235959" << "14/12/2026 23:59:59" << "cbFiltrarDataDesossa";
        QTest::newRow("start, no seconds") << start << "01/12/2026 06:00" << "01/12/2026 06:00:00" << end;
        QTest::newRow("slaughter date") << "cxDateEditDataAbate" << "25/11/2026" << "25/11/2026 00:00:00"
                                        << "cxDateEditDataAbateFinal";
        QTest::newRow("slaughter date, digits") << "cxDateEditDataAbateFinal" << "17112026" << "17/11/2026 00:00:00"
                                                << "cbFiltrarDataAbate";
    }
    void typedDatesAreWhatTheReportGets()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, value);
        QFETCH(QString, next);
        OpenForm f;
        QTest::mouseClick(f.form.cbFiltrarDataDesossa, Qt::LeftButton);
        auto *edit = f.form.findChild<QWidget *>(box);
        QVERIFY(edit);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
        const ReportFilters got = f.form.filters();
        const DateTime read = box == QLatin1String("cxDateEditDataAbate")          ? got.slaughterFrom
                              : box == QLatin1String("cxDateEditDataAbateFinal")   ? got.slaughterTo
                              : box == QLatin1String("cxDateEditDataDesossaInicial") ? got.entryFrom
                                                                                     : got.entryTo;
        QCOMPARE(shown(read), value);
    }

    // A date that cannot be is never read as another one: the keys go in as typed, leaving the
    // box says that this text is no date (quoting it whole) and keeps the focus there, and no
    // report runs on a date nobody typed.
    void impossibleDateIsKeptAndRefusedOnLeaving_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::newRow("31 November") << "cxDateEditDataAbateFinal" << "31/11/2026";
        QTest::newRow("31 November, with a time") << "cxDateEditDataDesossaFinal" << "31/11/2026 10:00:00";
        QTest::newRow("hour 24") << "cxDateEditDataDesossaFinal" << "15/12/2026 24:00:00";
        QTest::newRow("all nines") << "cxDateEditDataAbate" << "99/99/9999";
    }
    void impossibleDateIsKeptAndRefusedOnLeaving()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        OpenForm f;
        QTest::mouseClick(f.form.cbFiltrarDataDesossa, Qt::LeftButton);
        const QString pdf = QDir::temp().filePath(QStringLiteral("r13-refused-%1.pdf").arg(QCoreApplication::applicationPid()));
        QFile::remove(pdf);
        f.form.setPdfTarget(pdf);
        const ReportFilters before = f.form.filters();
        auto *edit = f.form.findChild<forms::TDateEdit *>(box);
        QVERIFY(edit);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), typed);
        ReportedErrors errors;
        QTest::keyClick(edit, Qt::Key_Tab);
        QTest::qWait(20);
        QCOMPARE(errors.texts, QStringList{forms::TDateEdit::invalidDateMessage(typed, edit->kind())});
        QVERIFY(errors.texts.first().startsWith(QLatin1Char('"') + typed + QStringLiteral("\" não é uma data válida.")));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(edit));
        QCOMPARE(edit->text(), typed);
        QTest::mouseClick(f.form.B_Visualiza, Qt::LeftButton);
        QCOMPARE(errors.texts.size(), 2);
        QVERIFY(!QFile::exists(pdf));
        const ReportFilters after = f.form.filters();
        QCOMPARE(shown(after.slaughterFrom), shown(before.slaughterFrom));
        QCOMPARE(shown(after.slaughterTo), shown(before.slaughterTo));
        QCOMPARE(shown(after.entryTo), shown(before.entryTo));
    }

    // The wheel over a control that does not have the focus changes nothing; over the focused
    // control it does what it always did.
    void wheelChangesOnlyTheFocusedControl()
    {
        OpenForm f;
        f.form.edtObservacao->setFocus();
        QComboBox *line = f.form.DBLookupComboBoxLinha;
        wheel(line, -1);
        wheel(f.form.cxDateEditDataAbate, 2);
        wheel(f.form.cxDateEditDataAbateFinal, -2);
        QCOMPARE(line->currentText(), QStringLiteral("DESOSSA 01 - BOVINOS"));
        QCOMPARE(f.form.cxDateEditDataAbate->text(), QStringLiteral("14/12/2026"));
        QCOMPARE(f.form.cxDateEditDataAbateFinal->text(), QStringLiteral("14/12/2026"));
        for (QWidget *w : f.form.findChildren<QWidget *>())
            QVERIFY2(w->focusPolicy() != Qt::WheelFocus, qPrintable(w->objectName()));
        line->setFocus();
        wheel(line, -1);
        QCOMPARE(line->currentText(), QStringLiteral("DESOSSA 02 - EXPORTACAO"));
    }

    // Clicks on the top and bottom rows of a date box place the caret; nothing steps.
    void clickOnADateBoxDoesNotStep()
    {
        OpenForm f;
        for (QWidget *box : {static_cast<QWidget *>(f.form.cxDateEditDataAbate), static_cast<QWidget *>(f.form.cxDateEditDataAbateFinal)}) {
            for (int i = 0; i < 4; ++i) {
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, 1));
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() - 2));
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 30, 2));
            }
        }
        QCOMPARE(f.form.cxDateEditDataAbate->text(), QStringLiteral("14/12/2026"));
        QCOMPARE(f.form.cxDateEditDataAbateFinal->text(), QStringLiteral("14/12/2026"));
    }

    // Type-ahead in the line box finds a line by its text, the space included, without opening
    // the list; in the open list, Tab keeps the choice, closes it and moves on.
    void lineBoxTypeAheadAndTab()
    {
        OpenForm f;
        QComboBox *line = f.form.DBLookupComboBoxLinha;
        line->setFocus();
        QTest::keyClicks(line, QStringLiteral("DESOSSA 02"));
        QCOMPARE(line->currentText(), QStringLiteral("DESOSSA 02 - EXPORTACAO"));
        QVERIFY(!line->view()->isVisible());
        QCOMPARE(f.form.selectedLine(), 2.0);

        line->showPopup();
        QTRY_VERIFY(line->view()->isVisible());
        QTest::keyClick(line->view(), Qt::Key_Down);
        QTest::keyClick(line->view(), Qt::Key_Tab);
        QTRY_VERIFY(!line->view()->isVisible());
        QCOMPARE(f.form.selectedLine(), 5.0);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.form.edtFamilia));
    }

    // A workbook read on its own must say what was asked in the words the person chose it by:
    // its "Filtros" sheet lists the form's filters top to bottom under the form's own captions
    // (a caption changed on one side only would leave an auditor guessing), and the order by
    // under the text of the chosen item.
    void workbookFiltersSheetSpeaksTheFormsCaptions()
    {
        Connected connected;
        TF_RMapeamentoDesossaV7 form;
        QStringList formCaptions;
        for (QWidget *w : std::initializer_list<QWidget *>{
                 form.Label1, form.Label2, form.Label4, form.Label5, form.Label3, form.lblOrdemProducao, form.Label6,
                 form.cbCamarasSequestro, form.ckbExibePeso, form.ckbExibeHorario, form.CkB_ExibirLegenda,
                 form.chkExebirCamara, form.Label7}) {
            const auto *label = qobject_cast<QLabel *>(w);
            formCaptions << (label ? label->text() : qobject_cast<QAbstractButton *>(w)->text());
        }

        for (int order : {0, 1}) {
            reports::ReportFilters f = reports::ReportFilters::atShow(encodeDateTime(2026, 12, 14, 10, 30, 0), 1);
            f.orderBy = order;
            reports::ReportRun run(connected.connection());
            run.prepare(f);
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("r13.xlsx"));
            reports::ReportWorkbook(run).write(path);
            QString error;
            const QJsonArray rows = test::sheetOf(test::readXlsx(path, &error), QStringLiteral("Filtros"))
                                        .value(QStringLiteral("rows")).toArray();
            QVERIFY2(rows.size() > formCaptions.size(), qPrintable(error));
            QStringList sheetCaptions;
            for (int r = 1; r <= formCaptions.size(); ++r)
                sheetCaptions << rows.at(r).toArray().at(0).toObject().value(QStringLiteral("value")).toString();
            QCOMPARE(sheetCaptions, formCaptions);
            const QJsonArray orderRow = rows.at(formCaptions.size()).toArray();
            QCOMPARE(orderRow.at(1).toObject().value(QStringLiteral("value")).toString(),
                     (order ? form.rgOrdenacaoItem1 : form.rgOrdenacaoItem0)->text());
        }
    }

    void cleanupTestCase() { test::PrivateCups::stopIfStarted(); }
};

QTEST_MAIN(ReportFormTest)
#include "reportform_test.moc"
