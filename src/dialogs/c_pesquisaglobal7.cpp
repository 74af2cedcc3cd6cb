// The single-choice search dialog; see c_pesquisaglobal7.h.
#include "dialogs/c_pesquisaglobal7.h"

#include "dialogs/datasetmodel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>

namespace r13::dialogs {

// Runs a caller's SELECT in a modal grid and returns one field of the chosen row. Open() wraps the
// SQL as a subquery, opens it, sets up the search panel if asked for, and waits in exec().
// Meanwhile a search or a click on a column title changes the query's lines and opens the dataset
// again, and cdsMainAfterOpen() lays out the columns. Field positions count every column, a hidden
// ROWID included.
TF_PesquisaGlobal7 *F_PesquisaGlobal7 = nullptr;

namespace {

// Widest a column may start, in pixels, so that one long text does not push the others out of
// view.
constexpr int kMaxColumnWidth = 260;

} // namespace

TF_PesquisaGlobal7::TF_PesquisaGlobal7(QWidget *parent)
    : TSearchDialog(parent, QStringLiteral("F_PesquisaGlobal7"), QStringLiteral("DBGrid1"), QSize(506, 360), 54, true)
{
    DBGrid1 = m_grid;
    ComboBox1->move(6, 6);
    ComboBox2->setGeometry(155, 6, 80, 21);
    Word_Search->move(239, 6);
    RadioMaiuscula->setGeometry(8, 31, 90, 19);
    RadioMinuscula->setGeometry(102, 31, 90, 19);
    RadioIdentico->setGeometry(196, 31, 90, 19);

    // The grid's row indicator and clickable, hot-tracked titles.
    DBGrid1->verticalHeader()->show();
    DBGrid1->verticalHeader()->setFixedWidth(14);
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { run([this, column] { DBGrid1TitleClick(column); }); });
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { run([this] { DBGrid1DblClick(); }); });
}

TF_PesquisaGlobal7::~TF_PesquisaGlobal7() = default;

Variant TF_PesquisaGlobal7::Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator,
                                 pgStyle Style, const QString &OrderField)
{
    closeDataSet();
    setWrappedQuery(QStringLiteral("SELECT * FROM ("), SQL, QStringLiteral(")"), OrderField);
    openDataSet();
    if (Style == pgWordSearch) {
        showLocalizar(true);
        Panel1->show();
        Pesquisar1->setEnabled(true);
        fillFieldList();
        int rowId = -1;
        for (int i = 0; i < fieldNames().size(); ++i) {
            if (fieldNames().at(i).toUpper() == QLatin1String("ROWID"))
                rowId = i;
        }
        // Selected before ROWID leaves the list, because DefaultField counts it. With ROWID,
        // CODIGO and NOME, a DefaultField of 2 gives index 1, CODIGO; after the removal index 1
        // would be NOME.
        selectField(DefaultField - 1);
        if (rowId >= 0)
            ComboBox1->removeItem(rowId);  // the preselected field stays selected
        selectComparison(DefaultOperator - 1);
        setTag(1);
    } else {
        showLocalizar(false);
        Panel1->hide();
        Pesquisar1->setEnabled(false);
        setTag(0);
    }
    Word_SearchChange();

    Variant result = Variant::null();
    // The value is taken before closeDataSet(), while the current row is still there. Cancelling
    // or confirming without rows leaves the null variant.
    if (exec() == QDialog::Accepted && cdsMain->isActive() && !cdsMain->isEmpty())
        result = cdsMain->value(ResultField - 1);
    closeDataSet();
    return result;
}

void TF_PesquisaGlobal7::cdsMainAfterOpen()
{
    // The row identifier travels with the rows (positions count it) but is no one's business.
    for (int i = 0; i < cdsMain->fieldCount(); ++i)
        DBGrid1->setColumnHidden(i, cdsMain->fieldDef(i).name.toUpper() == QLatin1String("ROWID"));
    DBGrid1->resizeColumnsToContents();
    for (int i = 0; i < cdsMain->fieldCount(); ++i) {
        if (DBGrid1->columnWidth(i) > kMaxColumnWidth)
            DBGrid1->setColumnWidth(i, kMaxColumnWidth);
    }
}

// The inner block ends the wait cursor before a single found row is accepted on the user's behalf.
void TF_PesquisaGlobal7::B_LocalizaClick()
{
    {
        WaitCursor wait;
        prepareSearch();
        openDataSet();
    }
    if (onlyOneRow())
        B_OKClick();
}

void TF_PesquisaGlobal7::DBGrid1DblClick()
{
    B_OKClick();
}

void TF_PesquisaGlobal7::DBGrid1TitleClick(int column)
{
    // Grid columns and field names share positions, as ROWID is hidden and not removed, so the
    // column number serves as the index.
    if (column < 0 || column >= fieldNames().size())
        return;
    WaitCursor wait;
    // Works on the present lines, not on the caller's SQL, which is how the search conditions stay
    // in force.
    applyOrder(lines(), fieldNames().at(column));
    openDataSet();
}

} // namespace r13::dialogs
