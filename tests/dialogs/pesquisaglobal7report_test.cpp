// The search dialog with status filter and marking on a demo plant database, driven while its
// Open() waits: the first search as it shows, the automatic pick, the status boxes, searches on
// text and number columns, multiple selection and the parameters reset after every call.
#include "qtestregistry.h"

#include "dialogfixture.h"

#include "dialogs/c_pesquisaglobal7report.h"
#include "dialogs/datasetmodel.h"
#include "forms/apperrors.h"
#include "reports/pickqueries.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>

using namespace r13;
using namespace r13::dialogs;
using namespace dialogstest;

namespace {

const QString kFamilies = QStringLiteral("select codigo_familia \"Código\", descricao \"Descrição\", ativo from talva_pcp.familia");

QStringList items(QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

} // namespace

class PesquisaGlobal7ReportTest : public DialogTest<TF_PesquisaGlobal7Report> {
    Q_OBJECT
public:
    PesquisaGlobal7ReportTest() : DialogTest(ErrorsAfterATest::Allowed) {}

private:
    bool parametersAreReset() const
    {
        const TParametrosPesquisa &p = dlg->parametrosPesquisa;
        return p.Sql.isEmpty() && p.nomeCampoAtivo.isEmpty() && !p.utilizaMultiplasSelecao && p.ResultField.toInt64() == 1 &&
               p.DefaultField.toInt64() == 2 && p.DefaultOperator.toInt64() == 3 && p.Style == pgWordSearch;
    }

private slots:
    void aQueryOfOneRowIsPickedAsSoonAsTheDialogShows()
    {
        dlg->parametrosPesquisa.Sql = kFamilies + QStringLiteral(" where codigo_familia = 301");
        bool shown = true;
        whenShown(*dlg, [] {}, &shown);
        const auto chosen = dlg->Open();
        QVERIFY(chosen);
        QCOMPARE(*chosen, QStringList{"301"});
        QVERIFY(!shown);
        QVERIFY(parametersAreReset());
    }

    // The family list as the report form hands it over: only Sql set. "Contendo" with an empty
    // text lists every active row whose description is not null.
    void theFamilyListStaysOpenOnItsActiveRows()
    {
        dlg->parametrosPesquisa.Sql = reports::familyPickSql();
        QStringList fields, codes;
        QString field, op;
        bool statusHidden = false, shown = false;
        whenShown(*dlg, [&] {
            fields = items(dlg->ComboBox1);
            field = dlg->ComboBox1->currentText();
            op = dlg->ComboBox2->currentText();
            codes = columnTexts(*dlg, 0);
            statusHidden = dlg->cxGrid1->isColumnHidden(dlg->grdAtivo()) && !dlg->pnlAtivo->isHidden();
            QCOMPARE(dlg->Word_Search->hasFocus(), true);
            dlg->B_CancelaClick();
        }, &shown);
        QVERIFY(!dlg->Open());
        QVERIFY(shown);
        QCOMPARE(fields, (QStringList{"Código", "Descrição"}));
        QCOMPARE(field, QStringLiteral("Descrição"));
        QCOMPARE(op, QStringLiteral("Contendo"));
        QCOMPARE(codes, (QStringList{"101", "102", "201", "301", "601", "602"}));  // 603 has no description
        QVERIFY(statusHidden);
        QVERIFY(parametersAreReset());
    }

    void statusBoxesHideShowAndPaintInactiveRows()
    {
        dlg->parametrosPesquisa.Sql = reports::familyPickSql();
        QStringList both, inactiveOnly, afterMessage;
        QList<bool> red;
        QString message;
        whenShown(*dlg, [&] {
            dlg->chkInativos->setChecked(true);
            both = columnTexts(*dlg, 0);
            for (int r = 0; r < dlg->model()->rowCount(); ++r)
                red << (dlg->model()->index(r, 1).data(Qt::ForegroundRole).value<QColor>() == QColor(Qt::red));
            screenshot(*dlg, QStringLiteral("pesquisaglobal7report"));
            dlg->chkAtivos->setChecked(false);
            inactiveOnly = columnTexts(*dlg, 0);
            answerNextMessageBox(&message);
            dlg->chkInativos->setChecked(false);
            afterMessage = columnTexts(*dlg, 0);
            QVERIFY(dlg->isVisible());
        });
        QVERIFY(!dlg->Open());
        QCOMPARE(both, (QStringList{"0", "101", "102", "201", "301", "302", "601", "602"}));
        QCOMPARE(red, (QList<bool>{true, false, false, false, false, true, false, false}));
        QCOMPARE(inactiveOnly, (QStringList{"0", "302"}));
        QCOMPARE(message, TF_PesquisaGlobal7Report::situacaoMessage());
        QCOMPARE(afterMessage, inactiveOnly);
        QVERIFY(errors.isEmpty());
    }

    // The typed text is bound, never written into the query: an apostrophe matches an apostrophe
    // in the data, and a text shaped like SQL finds nothing.
    void anApostropheIsSearchedLiterally()
    {
        dlg->Word_Search->setText(QStringLiteral("D'ÁGUA"));  // the first search uses the box's text
        dlg->parametrosPesquisa.Sql = reports::familyPickSql();
        const auto chosen = dlg->Open();
        QVERIFY(chosen);
        QCOMPARE(*chosen, QStringList{"601"});

        dlg->Word_Search->setText(QStringLiteral("X' OR 'A' = 'A"));
        dlg->parametrosPesquisa.Sql = reports::familyPickSql();
        int rows = -1;
        QStringList lines;
        whenShown(*dlg, [&] {
            rows = dlg->model()->rowCount();
            lines = dlg->queryLines();
        });
        QVERIFY(!dlg->Open());
        QCOMPARE(rows, 0);
        QVERIFY2(!lines.join(QLatin1Char('\n')).contains(QLatin1String("OR 'A'")), qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(errors.isEmpty());
    }

    // The code column searched with "=" as typed: the text meets the number as a number; a text
    // that is no number gets the database's error and the dialog stays open.
    void aNumberColumnSearchedWithEqualsAndIdenticalCase()
    {
        dlg->RadioIdentico->setChecked(true);
        dlg->Word_Search->setText(QStringLiteral(" 201 "));
        dlg->parametrosPesquisa.Sql = reports::familyPickSql();
        dlg->parametrosPesquisa.DefaultField = Variant::fromInt32(1);
        dlg->parametrosPesquisa.DefaultOperator = Variant::fromInt32(4);
        const auto chosen = dlg->Open();
        QVERIFY(chosen);
        QCOMPARE(*chosen, QStringList{"201"});

        dlg->Word_Search->setText(QStringLiteral("dois"));
        dlg->parametrosPesquisa.Sql = reports::familyPickSql();
        dlg->parametrosPesquisa.DefaultField = Variant::fromInt32(1);
        dlg->parametrosPesquisa.DefaultOperator = Variant::fromInt32(4);
        bool shown = false;
        whenShown(*dlg, [] {}, &shown);
        QVERIFY(!dlg->Open());
        QVERIFY(shown);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QLatin1String("ORA-01722")), qPrintable(errors.first()));
    }

    void noRowsLeaveTheDialogOpen()
    {
        dlg->Word_Search->setText(QStringLiteral("NADA DISSO"));
        dlg->parametrosPesquisa.Sql = reports::qualificationPickSql();
        int rows = -1;
        whenShown(*dlg, [&] { rows = dlg->model()->rowCount(); });
        QVERIFY(!dlg->Open());
        QCOMPARE(rows, 0);
    }

    // Multiple selection: OK with nothing ticked is an empty list, not nothing; ticked rows come
    // back in the rows' order; Cancel is nothing.
    void multipleSelectionResults()
    {
        const QString sql = QStringLiteral("select 0 sel, codigo_familia \"Código\", descricao \"Descrição\" "
                                           "from talva_pcp.familia where codigo_familia in (101, 102, 201)");
        auto openMultiple = [&](std::function<void()> act) {
            dlg->parametrosPesquisa.Sql = sql;
            dlg->parametrosPesquisa.utilizaMultiplasSelecao = true;
            whenShown(*dlg, act);
            return dlg->Open();
        };
        QStringList fields;
        auto none = openMultiple([&] {
            QVERIFY(!dlg->pnlMultiplasSelecao->isHidden());
            QVERIFY(dlg->pnlAtivo->isHidden());
            fields = items(dlg->ComboBox1);
            dlg->B_OKClick();
        });
        QVERIFY(none);
        QVERIFY(none->isEmpty());
        QCOMPARE(fields, (QStringList{"Código", "Descrição"}));

        auto two = openMultiple([&] {
            DataSetModel *m = dlg->model();
            m->setData(m->index(1, 0), Qt::Checked, Qt::CheckStateRole);
            dlg->b_InverterSelecaoClick();
            dlg->B_OKClick();
        });
        QVERIFY(two);
        QCOMPARE(*two, (QStringList{"101", "201"}));

        QVERIFY(!openMultiple([&] { dlg->b_SelecionarTodosClick(); dlg->B_CancelaClick(); }));
        QVERIFY(parametersAreReset());
    }

    // A statement the database refuses: nothing comes back, no message, parameters reset.
    void aFailingQueryReturnsNothingSilently()
    {
        dlg->parametrosPesquisa.Sql = QStringLiteral("select codigo from lugar_nenhum");
        dlg->parametrosPesquisa.utilizaMultiplasSelecao = true;
        QVERIFY(!dlg->Open());
        QVERIFY(errors.isEmpty());
        QVERIFY(parametersAreReset());
    }
};

R13_QTEST_CLASS(PesquisaGlobal7ReportTest)
#include "pesquisaglobal7report_test.moc"
