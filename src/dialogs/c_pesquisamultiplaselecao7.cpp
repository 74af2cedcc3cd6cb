// The multiple-selection search dialog; see c_pesquisamultiplaselecao7.h.
#include "dialogs/c_pesquisamultiplaselecao7.h"

#include "core/error.h"
#include "dialogs/datasetmodel.h"
#include "dialogs/dialogglyphs.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>

namespace r13::dialogs {

namespace {

constexpr int kCheckColumnWidth = 41;

QToolButton *glyphButton(QWidget *parent, const QString &name, const QString &hint, DialogGlyph glyph)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setIcon(dialogGlyph(glyph, 16));
    b->setIconSize(QSize(16, 16));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(25, 25);
    return b;
}

} // namespace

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
    b_SelecionarTodos = glyphButton(Panel1, QStringLiteral("b_SelecionarTodos"), QStringLiteral("Selecionar Todos"),
                                    DialogGlyph::SelectAll);
    b_DesmarcarTodos = glyphButton(Panel1, QStringLiteral("b_DesmarcarTodos"), QStringLiteral("Desmarcar Todos"),
                                   DialogGlyph::UnselectAll);
    b_InverterSelecao = glyphButton(Panel1, QStringLiteral("b_InverterSelecao"), QStringLiteral("Inverter Seleção"),
                                    DialogGlyph::InvertSelection);
    b_SelecionarTodos->move(5, 33);
    b_DesmarcarTodos->move(31, 33);
    b_InverterSelecao->move(57, 33);

    m_model->setCheckField(0);

    connect(b_SelecionarTodos, &QToolButton::clicked, this, [this] { run([this] { b_SelecionarTodosClick(); }); });
    connect(b_DesmarcarTodos, &QToolButton::clicked, this, [this] { run([this] { b_DesmarcarTodosClick(); }); });
    connect(b_InverterSelecao, &QToolButton::clicked, this, [this] { run([this] { b_InverterSelecaoClick(); }); });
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

void TF_PesquisaMultiplaSelecao7::FormShow()
{
    if (tag() == 1)
        focusSearchBox();
    else
        focusGrid();
}

void TF_PesquisaMultiplaSelecao7::B_LocalizaClick()
{
    {
        WaitCursor wait;
        closeDataSet();
        prepareSearch();
        openDataSet();  // the ticks start at 0 again
    }
    if (onlyOneRow()) {
        b_SelecionarTodosClick();
        B_OKClick();
    }
}

void TF_PesquisaMultiplaSelecao7::b_SelecionarTodosClick()
{
    markRows(Mark::All);
}

void TF_PesquisaMultiplaSelecao7::b_DesmarcarTodosClick()
{
    markRows(Mark::None);
}

void TF_PesquisaMultiplaSelecao7::b_InverterSelecaoClick()
{
    markRows(Mark::Invert);
}

} // namespace r13::dialogs
