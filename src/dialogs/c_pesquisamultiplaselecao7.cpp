// The multiple-selection search dialog; see c_pesquisamultiplaselecao7.h.
#include "dialogs/c_pesquisamultiplaselecao7.h"

#include "core/error.h"
#include "dialogs/datasetmodel.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>

namespace r13::dialogs {

// Runs a modal pick of several rows whose ticks live in the in-memory dataset, not in the grid.
// Open wraps the caller's SELECT, loads it, preselects the search and then blocks in exec();
// meanwhile B_LocalizaClick reloads the rows with the search applied, and cdsMainAfterOpen sizes
// the columns after each load. On confirmation Open walks the dataset and collects one field of
// the rows whose SEL is 1. The tick column must be the first field, since the constructor ties the
// check boxes to column 0.
TF_PesquisaMultiplaSelecao7::TF_PesquisaMultiplaSelecao7(QWidget *parent)
    : TSearchDialog(parent, QStringLiteral("F_PesquisaMultiplaSelecao7"), QStringLiteral("cxGrid1"), QSize(516, 368), 63,
                    false)
{
    cxGrid1 = m_grid;
    cxGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    cxGrid1->horizontalHeader()->setStretchLastSection(true);

    // This dialog's strip: a light-blue line across its top and no divider.
    setTopLine(QColor(157, 157, 255), 2);
    ToolButton2->hide();

    ComboBox1->move(5, 5);
    ComboBox2->setGeometry(154, 5, 78, 21);
    Word_Search->move(236, 5);
    RadioMaiuscula->setGeometry(438, 5, 78, 17);
    RadioMinuscula->setGeometry(438, 23, 78, 17);
    RadioIdentico->setGeometry(438, 41, 78, 17);
    addMarkButtons(Panel1, QSize(25, 25));
    b_SelecionarTodos->move(5, 33);
    b_DesmarcarTodos->move(31, 33);
    b_InverterSelecao->move(57, 33);

    m_model->setCheckField(0);
}

TF_PesquisaMultiplaSelecao7::~TF_PesquisaMultiplaSelecao7() = default;

std::optional<QStringList> TF_PesquisaMultiplaSelecao7::Open(const QString &SQL, int ResultField, int DefaultField,
                                                             int DefaultOperator, const QString &OrderField)
{
    closeDataSet();
    setWrappedQuery(QStringLiteral("SELECT * FROM ("), SQL, QStringLiteral(")"), OrderField);
    openDataSet();
    showLocalizar(true);
    Panel1->show();
    Pesquisar1->setEnabled(true);
    fillFieldList();
    int sel = -1;
    for (int i = 0; i < fieldNames().size(); ++i) {
        if (fieldNames().at(i).toUpper() == QLatin1String("SEL"))
            sel = i;
    }
    // DefaultField counts SEL, so the choice is made while SEL is still listed: with SEL, A, B and
    // DefaultField 2, B is chosen at index 2 and ends at index 1 once SEL is gone.
    selectField(DefaultField);
    if (sel >= 0)
        ComboBox1->removeItem(sel);  // the preselected field stays selected
    selectComparison(DefaultOperator - 1);
    Word_SearchChange();
    setTag(1);

    std::optional<QStringList> result;
    if (exec() == QDialog::Accepted) {
        result = QStringList();
        const int selIndex = cdsMain->fieldByName(QStringLiteral("SEL")).index();
        // Checked before the loop, so a bad position raises the error even when no row is ticked.
        if (ResultField < 0 || ResultField >= cdsMain->fieldCount())
            throw Error(QStringLiteral("List index out of bounds (%1)").arg(ResultField));
        for (int row = 0; row < cdsMain->recordCount(); ++row) {
            cdsMain->moveTo(row);
            if (cdsMain->field(selIndex).asInteger() == 1)
                result->append(cdsMain->field(ResultField).asString());
        }
    }
    closeDataSet();
    return result;
}

void TF_PesquisaMultiplaSelecao7::cdsMainAfterOpen()
{
    cxGrid1->resizeColumnsToContents();
    cxGrid1->setColumnWidth(0, kCheckColumnWidth);
}

void TF_PesquisaMultiplaSelecao7::B_LocalizaClick()
{
    {
        WaitCursor wait;
        closeDataSet();
        prepareSearch();
        openDataSet();  // the ticks start at 0 again
    }
    // With several rows onlyOneRow() leaves by a silent abort, so marking all here ticks just the
    // single row found; an empty result leaves the dialog open.
    if (onlyOneRow()) {
        b_SelecionarTodosClick();
        B_OKClick();
    }
}

} // namespace r13::dialogs
