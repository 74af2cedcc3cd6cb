// The multiple-selection search dialog on a demo plant database, opened as the report form
// opens it for production orders, and on a small family query for the marking buttons.
#include "qtestregistry.h"

#include "dialogfixture.h"

#include "dialogs/c_pesquisamultiplaselecao7.h"
#include "dialogs/datasetmodel.h"
#include "forms/apperrors.h"
#include "reports/pickqueries.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

using namespace r13;
using namespace r13::dialogs;
using namespace dialogstest;

namespace {

// Ordering by the second column, the code, fixes the rows as 101, 201, 301 at indexes 0, 1 and 2,
// which the tests below rely on. The field numbers given to Open() leave `sel` out, so ResultField
// 1 is the code and DefaultField 2 the description.
const QString kThree = QStringLiteral("select 0 sel, codigo_familia \"Código\", descricao \"Descrição\" "
                                      "from talva_pcp.familia where codigo_familia in (101, 201, 301) order by 2");

// Reads the tick of each row from the check state of column 0, in grid order; a row without a
// check state counts as not ticked.
QList<bool> ticks(TSearchDialog &d)
{
    QList<bool> out;
    for (int r = 0; r < d.model()->rowCount(); ++r)
        out << (d.model()->index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked);
    return out;
}

} // namespace

// Uses the fixture's default, ErrorsAfterATest::Fail, so an error message left by any of these
// tests fails it in cleanup().
class PesquisaMultiplaSelecao7Test : public DialogTest<TF_PesquisaMultiplaSelecao7> {
    Q_OBJECT
private slots:
    // The production-order picker: ResultField 1, DefaultField 2, DefaultOperator 3.
    void productionOrdersOfferTheirFieldsWithoutTheTick()
    {
        QStringList fields;
        QString field, op;
        int rows = 0;
        // Has to come before Open(): it only starts a timer, and the lambda runs inside Open()'s
        // wait, filling the locals that are checked afterwards.
        whenShown(*dlg, [&] {
            for (int i = 0; i < dlg->ComboBox1->count(); ++i)
                fields << dlg->ComboBox1->itemText(i);
            field = dlg->ComboBox1->currentText();
            op = dlg->ComboBox2->currentText();
            rows = dlg->model()->rowCount();
            DataSetModel *m = dlg->model();
            m->setData(m->index(0, 0), Qt::Checked, Qt::CheckStateRole);
            m->setData(m->index(2, 0), Qt::Checked, Qt::CheckStateRole);
            screenshot(*dlg, QStringLiteral("pesquisamultiplaselecao7"));
            dlg->B_OKClick();
        });
        // The demo data is generated with 14 December 2026 as today, so the range covers that day
        // and the one before.
        const auto chosen = dlg->Open(reports::productionOrderPickSql(fromQDate(QDate(2026, 12, 13)), fromQDate(QDate(2026, 12, 14))),
                                      1, 2, 3, QString());
        QCOMPARE(fields, (QStringList{"Ordem Produção", "Descrição", "Data Abertura"}));
        QCOMPARE(field, QStringLiteral("Descrição"));
        QCOMPARE(op, QStringLiteral("Contendo"));
        QVERIFY(rows > 3);
        QVERIFY(chosen);
        QCOMPARE(chosen->size(), 2);
        // toInt() gives 0 for text that is no number, so this also shows that the order number
        // came back and not the description.
        for (const QString &order : *chosen)
            QVERIFY2(order.toInt() > 0, qPrintable(order));
    }

    void okWithNothingTickedIsAnEmptyListCancelIsNothing()
    {
        whenShown(*dlg, [&] { dlg->B_OKClick(); });
        const auto none = dlg->Open(kThree, 1, 2, 3, QString());
        QVERIFY(none);
        QVERIFY(none->isEmpty());

        // The first dialog has already served its one call. Every row is ticked before Cancel, to
        // show that ticks alone return nothing.
        auto other = std::make_unique<TF_PesquisaMultiplaSelecao7>();
        whenShown(*other, [&] {
            other->b_SelecionarTodosClick();
            other->B_CancelaClick();
        });
        QVERIFY(!other->Open(kThree, 1, 2, 3, QString()));
    }

    // Rows 1 and 3 ticked, "Inverter Seleção": only row 2, and the current row stays.
    void invertingKeepsTheCurrentRow()
    {
        QList<bool> after;
        int currentBefore = -1, currentAfter = -1;
        whenShown(*dlg, [&] {
            DataSetModel *m = dlg->model();
            m->setData(m->index(0, 0), Qt::Checked, Qt::CheckStateRole);
            m->setData(m->index(2, 0), Qt::Checked, Qt::CheckStateRole);
            dlg->cxGrid1->setCurrentIndex(m->index(2, 1));
            // recNo() follows the grid's current row and counts from 0 here: index 2 gives 2.
            currentBefore = dlg->dataSet().recNo();
            dlg->b_InverterSelecaoClick();
            after = ticks(*dlg);
            currentAfter = dlg->cxGrid1->currentIndex().row();
            dlg->B_OKClick();
        });
        const auto chosen = dlg->Open(kThree, 1, 2, 3, QString());
        QCOMPARE(after, (QList<bool>{false, true, false}));
        QCOMPARE(currentBefore, 2);
        QCOMPARE(currentAfter, 2);
        QVERIFY(chosen);
        QCOMPARE(*chosen, QStringList{"201"});
    }

    // Each search reloads the rows: ticks made before it are gone. A search that finds one row
    // ticks it and closes the dialog.
    void aSearchLosesTheTicksAndOneRowIsPicked()
    {
        QList<bool> afterSearch;
        whenShown(*dlg, [&] {
            dlg->b_SelecionarTodosClick();
            dlg->Word_Search->setText(QStringLiteral("bovino"));
            // runHandler keeps a silent abort of the search inside this call, so the steps after
            // it still run. "bovino" matches 101 and 301.
            forms::runHandler(dlg.get(), [&] { dlg->Pesquisar1Click(); });  // two rows: stays open
            afterSearch = ticks(*dlg);
            dlg->Word_Search->setText(QStringLiteral("agulha"));
            // No OK click follows: whenShown would cancel a dialog still open, so a result of 201
            // proves that the search itself closed it.
            dlg->Localizar1Click();
        });
        const auto chosen = dlg->Open(kThree, 1, 2, 3, QString());
        QCOMPARE(afterSearch, (QList<bool>{false, false}));
        QVERIFY(chosen);
        QCOMPARE(*chosen, QStringList{"201"});
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in a source file, not in a
// header.
R13_QTEST_CLASS(PesquisaMultiplaSelecao7Test)
#include "pesquisamultiplaselecao7_test.moc"
