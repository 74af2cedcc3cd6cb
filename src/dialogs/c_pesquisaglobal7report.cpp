// The search dialog with status filter and marking; see c_pesquisaglobal7report.h.
#include "dialogs/c_pesquisaglobal7report.h"

#include "core/error.h"
#include "dialogs/datasetmodel.h"
#include "forms/apperrors.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace r13::dialogs {

// Lets the user pick one row, or mark several, from a caller's query, with an optional active or
// inactive filter. The caller fills parametrosPesquisa and calls Open(), which opens the bare
// query to learn its fields, sets up the panels and runs the dialog. Each search then rebuilds the
// query from the caller's SQL, adds the search and status conditions and opens it again. The
// parameters last for one call: they are reset after confirming, cancelling or failing.
TF_PesquisaGlobal7Report *F_PesquisaGlobal7Report = nullptr;

namespace {

// Least width, in pixels, of the first data column when columns follow their contents.
constexpr int kFirstColumnWidth = 50;

} // namespace

TF_PesquisaGlobal7Report::TF_PesquisaGlobal7Report(QWidget *parent)
    : TSearchDialog(parent, QStringLiteral("F_PesquisaGlobal7Report"), QStringLiteral("cxGrid1"), QSize(526, 380), 57, true)
{
    cxGrid1 = m_grid;
    cxGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    cxGrid1->horizontalHeader()->setMinimumSectionSize(kCheckColumnWidth);

    ComboBox1->move(5, 5);
    ComboBox2->setGeometry(154, 5, 78, 21);
    Word_Search->move(236, 5);

    pnlAtivo = new QFrame(Panel1);
    pnlAtivo->setObjectName(QStringLiteral("pnlAtivo"));
    pnlAtivo->setGeometry(5, 31, 200, 22);
    chkAtivos = new QCheckBox(QStringLiteral("Ativos"), pnlAtivo);
    chkAtivos->setObjectName(QStringLiteral("chkAtivos"));
    chkAtivos->setGeometry(2, 2, 70, 18);
    // Set before the signals are connected below, so building the dialog starts no search.
    chkAtivos->setChecked(true);
    chkInativos = new QCheckBox(QStringLiteral("Inativos"), pnlAtivo);
    chkInativos->setObjectName(QStringLiteral("chkInativos"));
    chkInativos->setGeometry(76, 2, 80, 18);

    Panel3 = new QFrame(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setGeometry(437, 0, 89, 57);
    // All three buttons move together: Qt keeps radio buttons exclusive among those of one parent.
    // Their positions below are relative to Panel3.
    for (QRadioButton *r : {RadioMaiuscula, RadioMinuscula, RadioIdentico})
        r->setParent(Panel3);
    RadioMaiuscula->setGeometry(4, 3, 85, 17);
    RadioMinuscula->setGeometry(4, 20, 85, 17);
    RadioIdentico->setGeometry(4, 37, 85, 17);

    pnlMultiplasSelecao = new QFrame(this);
    pnlMultiplasSelecao->setObjectName(QStringLiteral("pnlMultiplasSelecao"));
    pnlMultiplasSelecao->setFixedHeight(25);
    auto *marks = new QHBoxLayout(pnlMultiplasSelecao);
    marks->setContentsMargins(2, 1, 2, 1);
    marks->setSpacing(1);
    addMarkButtons(pnlMultiplasSelecao, QSize(25, 23));
    marks->addWidget(b_SelecionarTodos);
    marks->addWidget(b_DesmarcarTodos);
    marks->addWidget(b_InverterSelecao);
    marks->addStretch(1);
    m_layout->addWidget(pnlMultiplasSelecao);
    pnlMultiplasSelecao->hide();

    connect(chkAtivos, &QCheckBox::toggled, this, [this] { run([this] { chkAtivosClick(); }); });
    connect(chkInativos, &QCheckBox::toggled, this, [this] { run([this] { chkInativosClick(); }); });
    connect(cxGrid1, &QTableView::doubleClicked, this, [this] { run([this] { cxGrid1DBTableView1DblClick(); }); });

    LimpaParametros();  // FormCreate
}

TF_PesquisaGlobal7Report::~TF_PesquisaGlobal7Report() = default;

QString TF_PesquisaGlobal7Report::situacaoMessage()
{
    return QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !");
}

// Puts back the defaults: single choice, no status field, no SQL, and a word search preset to
// field 2 and comparison 3, both counted from 1.
void TF_PesquisaGlobal7Report::LimpaParametros()
{
    parametrosPesquisa.utilizaMultiplasSelecao = false;
    parametrosPesquisa.nomeCampoAtivo.clear();
    parametrosPesquisa.ResultField = Variant::fromInt32(1);
    parametrosPesquisa.DefaultField = Variant::fromInt32(2);
    parametrosPesquisa.DefaultOperator = Variant::fromInt32(3);
    parametrosPesquisa.Style = pgWordSearch;
    parametrosPesquisa.Sql.clear();
}

int TF_PesquisaGlobal7Report::grdColunSelecionado() const
{
    return m_model->checkField();
}

void TF_PesquisaGlobal7Report::wrapBaseQuery()
{
    setWrappedQuery(QStringLiteral("SELECT T.*  FROM ("), parametrosPesquisa.Sql, QStringLiteral(") T "), QString());
}

// Opens the query without any condition, which is enough for Open() to read the field names; the
// filtered rows come with the search in FormShow().
void TF_PesquisaGlobal7Report::MontaConsultaBase()
{
    wrapBaseQuery();
    openDataSet();
}

// Gives no value when the user cancels and a list when the user confirms, which may be empty if
// nothing was marked. The result is declared outside the try block so that texts gathered before
// an error still reach the caller.
std::optional<QStringList> TF_PesquisaGlobal7Report::Open()
{
    std::optional<QStringList> result;
    try {
        // A reference, so the status field name filled in below is the one statusFieldName() later
        // writes into the query.
        TParametrosPesquisa &p = parametrosPesquisa;
        const bool multiple = p.utilizaMultiplasSelecao;
        pnlMultiplasSelecao->setVisible(multiple);
        if (p.nomeCampoAtivo.isEmpty() && p.Sql.toUpper().contains(QLatin1String("ATIVO")))
            p.nomeCampoAtivo = QStringLiteral("ATIVO");
        pnlAtivo->setVisible(!p.nomeCampoAtivo.isEmpty());
        // When marking, column 0 of the caller's query serves as the check column; -1 means there
        // is none, and the other methods test for that with >= 0.
        m_model->setCheckField(multiple ? 0 : -1);
        // Forgets the position found for the previous query. It stays -1 unless a field matches
        // below, and the comparison upper-cases only the field's name, so the caller must give
        // nomeCampoAtivo in capitals.
        m_statusField = -1;
        MontaConsultaBase();
        showLocalizar(true);
        Panel1->show();
        Pesquisar1->setEnabled(true);

        fillFieldList();
        const QStringList names = fieldNames();
        for (int i = 0; i < names.size(); ++i) {
            if (!p.nomeCampoAtivo.isEmpty() && names.at(i).toUpper() == p.nomeCampoAtivo)
                m_statusField = i;
        }
        m_model->setStatusField(m_statusField, statusFilterShown());
        if (m_statusField >= 0)
            ComboBox1->removeItem(m_statusField);
        // Counted after the status field has left the list but with SEL still in it: SEL, CODIGO,
        // NOME and ATIVO count as 3 and share the width.
        const int n = ComboBox1->count();
        // Few fields share the grid's width; more keep the width of their contents.
        m_autoWidth = n <= 3;
        // The layout depends on the status position and the width mode, which are known only now
        // that the dataset is open, so it is applied here.
        cdsMainAfterOpen();
        if (multiple) {
            const int sel = ComboBox1->findText(QStringLiteral("SEL"), Qt::MatchFixedString);
            if (sel >= 0)
                ComboBox1->removeItem(sel);
        }
        selectField(int(p.DefaultField.toInt64()) - 1);
        selectComparison(int(p.DefaultOperator.toInt64()) - 1);
        Word_SearchChange();
        setTag(1);

        if (exec() == QDialog::Accepted) {
            result = QStringList();
            // Moves the dataset to the row before reading. A bad field position throws, and the
            // catch below ends the call with the texts gathered so far.
            auto fieldText = [this](int row, int field) {
                if (field < 0 || field >= cdsMain->fieldCount())
                    throw Error(QStringLiteral("List index out of bounds (%1)").arg(field));
                cdsMain->moveTo(row);
                return cdsMain->field(field).asString();
            };
            if (multiple) {
                cdsMain->first();
                if (cdsMain->recordCount() == 1) {
                    // A single row is returned whether marked or not. The field lies one further
                    // on than in single choice because the check column stands first.
                    result->append(fieldText(0, ResultField + 1));
                } else {
                    const int sel = cdsMain->fieldByName(QStringLiteral("SEL")).index();
                    for (int row = 0; row < cdsMain->recordCount(); ++row) {
                        cdsMain->moveTo(row);
                        if (cdsMain->field(sel).asInteger() == 1)
                            result->append(fieldText(row, ResultField + 1));
                    }
                }
            } else {
                result->append(fieldText(cdsMain->recNo(), ResultField));
            }
            // Needed only after confirming; on cancel done() has already reset the parameters.
            LimpaParametros();
        }
        closeDataSet();
    } catch (...) {
        // Preparing the dialog failed: the caller gets what was built, the user no message.
        LimpaParametros();
    }
    return result;
}

// Lays out the columns in one of two ways. Few columns stretch to share the grid, with the check
// column fixed; otherwise each follows its contents, the last one fills the rest and the first
// data column gets a least width.
void TF_PesquisaGlobal7Report::cdsMainAfterOpen()
{
    QHeaderView *header = cxGrid1->horizontalHeader();
    const int check = m_model->checkField();
    for (int i = 0; i < cdsMain->fieldCount(); ++i)
        cxGrid1->setColumnHidden(i, i == m_statusField);
    if (m_autoWidth) {
        header->setStretchLastSection(false);
        for (int i = 0; i < cdsMain->fieldCount(); ++i)
            header->setSectionResizeMode(i, i == check ? QHeaderView::Fixed : QHeaderView::Stretch);
    } else {
        header->setSectionResizeMode(QHeaderView::Interactive);
        cxGrid1->resizeColumnsToContents();
        header->setStretchLastSection(true);
        // Skips the check column: with it at 0 the first data column is 1, without it 0.
        const int first = check >= 0 ? check + 1 : 0;
        if (first < cdsMain->fieldCount() && cxGrid1->columnWidth(first) < kFirstColumnWidth)
            cxGrid1->setColumnWidth(first, kFirstColumnWidth);
    }
    // Comes last because sizing to contents above also changes the check column.
    if (check >= 0)
        cxGrid1->setColumnWidth(check, kCheckColumnWidth);
}

bool TF_PesquisaGlobal7Report::statusFilterShown() const
{
    // Asks for the panel's own hidden flag: isVisible() would be false while the dialog is not yet
    // on screen, and Open() calls this before exec().
    return !pnlAtivo->isHidden();
}

// Refuses anything but capitals, digits and _ $ # after a first letter: ATIVO passes, while
// T.ATIVO throws because of the dot.
QString TF_PesquisaGlobal7Report::statusFieldName() const
{
    // The status column's name is written into the query: it must be one of the dataset's own
    // fields and a plain identifier.
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_$#]*$"));
    const QString &name = parametrosPesquisa.nomeCampoAtivo;
    if (m_statusField < 0 || !plain.match(name).hasMatch())
        throw DatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return name;
}

void TF_PesquisaGlobal7Report::FormShow()
{
    vAtualizandoCheck = false;
    chkAtivos->setChecked(true);     // a change of state runs the box's search
    chkInativos->setChecked(false);
    TSearchDialog::FormShow();
    // Needed even after the boxes are set, since a box already in the wanted state signals
    // nothing. The flag is false by now, so a lone row is accepted as soon as the dialog shows.
    B_LocalizaClick();
}

// Searches with the panel's condition and the status boxes. One ticked box adds its condition, so
// Ativos alone gives " AND ATIVO = 1 "; both add none; neither shows the message and leaves the
// rows as they are.
void TF_PesquisaGlobal7Report::B_LocalizaClick()
{
    const bool status = statusFilterShown();
    if (status && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        QMessageBox::information(this, forms::messageTitle(this), situacaoMessage());
        return;
    }
    {
        WaitCursor wait;
        // Every search starts again from the caller's query.
        wrapBaseQuery();
        // Must come before the status line, which starts with AND and needs the search's WHERE
        // clause ahead of it.
        prepareSearch();
        if (status) {
            // Follows the ORDER BY marker, a comment, so it continues the WHERE clause.
            QString line;
            if (chkAtivos->isChecked() && !chkInativos->isChecked())
                line = QStringLiteral(" AND ") + statusFieldName() + QStringLiteral(" = 1 ");
            else if (chkInativos->isChecked() && !chkAtivos->isChecked())
                line = QStringLiteral(" AND ") + statusFieldName() + QStringLiteral(" = 0 ");
            lines() << line;
        }
        openDataSet();
    }
    // A search started by a status box never confirms by itself, or ticking a box that leaves one
    // row would close the dialog.
    if (!vAtualizandoCheck && onlyOneRow())
        B_OKClick();
}

void TF_PesquisaGlobal7Report::runStatusSearch()
{
    vAtualizandoCheck = true;
    // Clears the flag on every way out, an exception included; left set, it would stop later
    // searches from accepting a lone row.
    struct Clear {
        bool &flag;
        ~Clear() { flag = false; }
    } clear{vAtualizandoCheck};
    B_LocalizaClick();
}

void TF_PesquisaGlobal7Report::chkAtivosClick()
{
    runStatusSearch();
}

void TF_PesquisaGlobal7Report::chkInativosClick()
{
    runStatusSearch();
}

void TF_PesquisaGlobal7Report::cxGrid1DBTableView1DblClick()
{
    if (!cdsMain->isActive() || cdsMain->isEmpty())
        return;
    if (m_model->checkField() >= 0) {
        // Marks the row with the 1 that Open() looks for, so it is returned together with the rows
        // marked before.
        cdsMain->setValueAt(cdsMain->recNo(), selField(), Variant::fromInt32(1));
        m_model->valuesChanged();
    }
    B_OKClick();
}

// Cancelling resets the parameters here, before exec() returns; after confirming, Open() does it
// once the result is built.
void TF_PesquisaGlobal7Report::done(int r)
{
    if (r != QDialog::Accepted)
        LimpaParametros();  // FormCloseQuery
    TSearchDialog::done(r);
}

} // namespace r13::dialogs
