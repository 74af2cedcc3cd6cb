// The single-choice search dialog on a demo plant database: the row-identifier column, ordering
// by a column title together with the search, the dialog without search panel, an empty grid.
#include "qtestregistry.h"

#include "dialogfixture.h"

#include "dialogs/c_pesquisaglobal7.h"
#include "forms/apperrors.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

using namespace r13;
using namespace r13::dialogs;
using namespace dialogstest;

namespace {

const QString kFamilies = QStringLiteral("select id_familia \"ROWID\", codigo_familia \"Código\", descricao \"Descrição\" "
                                         "from talva_pcp.familia where codigo_familia between 100 and 599");

} // namespace

class PesquisaGlobal7Test : public DialogTest<TF_PesquisaGlobal7> {
    Q_OBJECT
private slots:
    // ROWID is neither shown nor offered, but DefaultField and ResultField still count it.
    void theRowIdentifierIsHiddenButCounted()
    {
        QStringList fields;
        QString field;
        bool hidden = false;
        whenShown(*dlg, [&] {
            for (int i = 0; i < dlg->ComboBox1->count(); ++i)
                fields << dlg->ComboBox1->itemText(i);
            field = dlg->ComboBox1->currentText();
            hidden = dlg->DBGrid1->isColumnHidden(0) && !dlg->DBGrid1->isColumnHidden(1);
            dlg->DBGrid1->setCurrentIndex(dlg->DBGrid1->model()->index(2, 1));
            screenshot(*dlg, QStringLiteral("pesquisaglobal7"));
            dlg->OK1Click();
        });
        const Variant chosen = dlg->Open(kFamilies, 2, 3, 3, pgWordSearch, QStringLiteral("Código"));
        QCOMPARE(fields, (QStringList{"Código", "Descrição"}));
        QCOMPARE(field, QStringLiteral("Descrição"));
        QVERIFY(hidden);
        QVERIFY(chosen.isInteger());  // a number stays a number
        QCOMPARE(chosen.toInt64(), qint64(201));
    }

    // Each rewrites only its own part of the query: ordering by "Descrição" keeps the search, and
    // a new search keeps that order.
    void orderingAndSearchKeepEachOther()
    {
        QStringList ordered, searched;
        // Driven through the handlers the events run, so the silent abort ends only the search.
        whenShown(*dlg, [&] {
            dlg->Word_Search->setText(QStringLiteral("EIRO"));
            forms::runHandler(dlg.get(), [&] { dlg->B_LocalizaClick(); });
            dlg->DBGrid1->horizontalHeader()->sectionClicked(2);
            ordered = columnTexts(*dlg, 2);
            dlg->Word_Search->setText(QStringLiteral("BOVINO"));
            forms::runHandler(dlg.get(), [&] { dlg->B_LocalizaClick(); });
            searched = columnTexts(*dlg, 1);
        });
        QVERIFY(dlg->Open(kFamilies, 2, 3, 3, pgWordSearch, QString()).isNull());
        QCOMPARE(ordered, (QStringList{"DIANTEIRO BOVINO", "DIANTEIRO VACA", "TRASEIRO BOVINO", "TRASEIRO EXPORTACAO"}));
        QCOMPARE(searched, (QStringList{"301", "101"}));  // by description, not by code
    }

    // Without search panel: F3 does nothing, Enter in the grid confirms the current row.
    void withoutTheSearchPanel()
    {
        int before = -1, after = -1;
        bool panel = true;
        whenShown(*dlg, [&] {
            panel = !dlg->Panel1->isHidden();
            before = dlg->DBGrid1->model()->rowCount();
            QTest::keyClick(dlg->DBGrid1, Qt::Key_F3);
            after = dlg->DBGrid1->model()->rowCount();
            QTest::keyClick(dlg->DBGrid1, Qt::Key_Down);
            QTest::keyClick(dlg->DBGrid1, Qt::Key_Return);
        });
        const Variant chosen = dlg->Open(kFamilies, 3, 2, 3, pgSingle, QString());
        QVERIFY(!panel);
        QCOMPARE(after, before);
        QCOMPARE(chosen.toString(), QStringLiteral("TRASEIRO EXPORTACAO"));
    }

    void okOnAnEmptyGridGivesNull()
    {
        whenShown(*dlg, [&] { dlg->B_OKClick(); });
        QVERIFY(dlg->Open(kFamilies + QStringLiteral(" and 1 = 0"), 2, 3, 3, pgWordSearch, QString()).isNull());
    }
};

R13_QTEST_CLASS(PesquisaGlobal7Test)
#include "pesquisaglobal7_test.moc"
