// The report's filter form; see u_rmapeamentodesossav7.h.
#include "reports/u_rmapeamentodesossav7.h"

#include "core/error.h"
#include "core/formats.h"
#include "data/global_library.h"
#include "dialogs/c_pesquisaglobal7report.h"
#include "dialogs/c_pesquisamultiplaselecao7.h"
#include "db/clientdataset.h"
#include "db/query.h"
#include "forms/apperrors.h"
#include "forms/dateedit.h"
#include "forms/lookupcombo.h"
#include "forms/numedit.h"
#include "forms/u_preview7.h"
#include "reportengine/report.h"
#include "reports/pickqueries.h"
#include "reports/reportpreview.h"
#include "reports/reportresources.h"
#include "reports/reportrun.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolButton>

namespace r13::reports {

namespace {

constexpr int kF3 = 114;  // the key code of F3 as the code fields' key handlers receive it

// Field labels are right-aligned in a column that ends at x 109; inputs start at x 115.
constexpr int kLabelRight = 109;
constexpr int kInputLeft = 115;

// The form's rows from top to bottom: each row starts where the one above it ends, so a new row
// moves the rows below it and renumbers none of them.
class FormRows {
public:
    explicit FormRows(int top) : m_top(top) {}
    // The top of the next row, `height` pixels high (its gap to the next row included).
    int next(int height)
    {
        const int top = m_top;
        m_top += height;
        return top;
    }

private:
    int m_top;
};

// The filter table's row of `key`; the form is built from the table, so a missing row is a fault
// of the program.
const FilterField &filterField(const char *key)
{
    const FilterField *field = findFilterField(QLatin1String(key));
    if (!field)
        throw Error(QStringLiteral("The report has no filter %1").arg(QLatin1String(key)));
    return *field;
}

QString captionOf(const char *key)
{
    return filterField(key).caption;
}

QLabel *fieldLabel(QWidget *parent, const QString &name, const QString &caption, int top)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(0, top, kLabelRight, 21);
    return label;
}

// The three result labels: bold navy.
QLabel *resultLabel(QWidget *parent, const QString &name, int left, int top, int width)
{
    auto *label = new QLabel(kTodas, parent);
    label->setObjectName(name);
    label->setFont(forms::formFont(8, true));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 128));
    label->setPalette(pal);
    label->setGeometry(left, top, width, 21);
    return label;
}

QToolButton *pickButton(QWidget *parent, const QString &name, int left, int top)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(QStringLiteral("..."));
    button->setAutoRaise(true);  // flat
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(left, top, 23, 22);
    return button;
}

forms::TNumEdit *codeEdit(QWidget *parent, const QString &name, int top, int width)
{
    auto *edit = new forms::TNumEdit(parent);
    edit->setObjectName(name);
    edit->setDecimals(0);  // display format "0"
    edit->setShowSeparator(false);
    edit->setValue(0);
    edit->setGeometry(kInputLeft, top, width, 21);
    return edit;
}

QCheckBox *checkBox(QWidget *parent, const QString &name, const QString &caption, int left, int top, int width)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setGeometry(left, top, width, 17);
    return box;
}

// A date box or date-and-time box of the form, with its calendar.
forms::TDateEdit *dateBox(QWidget *parent, const QString &name, forms::TDateEdit::Kind kind, const QRect &geometry)
{
    auto *edit = new forms::TDateEdit(kind, parent);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    return edit;
}

// A multi-line box that keeps each line whole (no wrapping) and leaves Tab to the focus chain.
QPlainTextEdit *memoBox(QWidget *parent, const QString &name, const QRect &geometry, Qt::ScrollBarPolicy horizontal)
{
    auto *memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setGeometry(geometry);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(horizontal);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setTabChangesFocus(true);
    return memo;
}

// The date edits keep the module's day counts; what they show is dd/mm/yyyy[ hh:nn:ss].
DateTime dateValue(const forms::TDateEdit *edit)
{
    return fromQDate(edit->date());
}

DateTime dateTimeValue(const forms::TDateEdit *edit)
{
    return fromQDateTime(edit->dateTime());
}

QStringList memoLines(const QPlainTextEdit *memo)
{
    const QString text = memo->toPlainText();
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('\n'));
}

// A radio group's items in their order; the checked one's index, -1 when none is.
int choiceIndex(const QGroupBox *group)
{
    const QList<QRadioButton *> items = group->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly);
    for (int i = 0; i < items.size(); ++i)
        if (items[i]->isChecked())
            return i;
    return -1;
}

// Checks item `index`; an index the group does not have checks the first item.
void setChoiceIndex(QGroupBox *group, int index)
{
    const QList<QRadioButton *> items = group->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly);
    if (!items.isEmpty())
        items.value(index, items.first())->setChecked(true);
}

// The edit's colour follows its switch: white when on, the button-face grey when off.
void paintEnabled(QWidget *edit, bool on)
{
    edit->setEnabled(on);
    QPalette pal = edit->palette();
    const QColor colour = on ? QColor(Qt::white) : QColor(240, 240, 240);
    pal.setColor(QPalette::Active, QPalette::Base, colour);
    pal.setColor(QPalette::Inactive, QPalette::Base, colour);
    pal.setColor(QPalette::Disabled, QPalette::Base, colour);
    edit->setPalette(pal);
}

} // namespace

TF_RMapeamentoDesossaV7::TF_RMapeamentoDesossaV7(QWidget *parent) : TCF_Print_Form7(parent)
{
    setObjectName(QStringLiteral("F_RMapeamentoDesossaV7"));
    setWindowTitle(QStringLiteral("R13 - Mapeamento de Quartos Desossados"));
    setClientSize(505, 543);
    buildControls();
}

TF_RMapeamentoDesossaV7::~TF_RMapeamentoDesossaV7() = default;

void TF_RMapeamentoDesossaV7::buildControls()
{
    buildOptionRows(buildInputRows(50));
    connectControls();
}

int TF_RMapeamentoDesossaV7::buildInputRows(int firstTop)
{
    // Rows top to bottom, each as high as its tallest control plus the gap below it.
    FormRows rows(firstTop);
    int top = rows.next(30);
    Label1 = fieldLabel(this, QStringLiteral("Label1"), captionOf("LINHA"), top);
    DBLookupComboBoxLinha = new forms::TLookupComboBox(this);
    DBLookupComboBoxLinha->setObjectName(QStringLiteral("DBLookupComboBoxLinha"));
    DBLookupComboBoxLinha->setGeometry(kInputLeft, top, 353, 21);

    top = rows.next(30);
    Label2 = fieldLabel(this, QStringLiteral("Label2"), captionOf("FAMILIA"), top);
    edtFamilia = codeEdit(this, QStringLiteral("edtFamilia"), top, 70);
    btnFamília = pickButton(this, QStringLiteral("btnFamília"), kInputLeft + 73, top - 1);
    lblFamilia = resultLabel(this, QStringLiteral("lblFamilia"), kInputLeft + 101, top, 252);

    top = rows.next(30);
    Label4 = fieldLabel(this, QStringLiteral("Label4"), captionOf("DATA_ABATE"), top);
    const auto day = forms::TDateEdit::Kind::Date;
    cxDateEditDataAbate = dateBox(this, QStringLiteral("cxDateEditDataAbate"), day, QRect(kInputLeft, top, 100, 21));
    cxDateEditDataAbateFinal = dateBox(this, QStringLiteral("cxDateEditDataAbateFinal"), day,
                                       QRect(kInputLeft + 106, top, 100, 21));
    cbFiltrarDataAbate = checkBox(this, QStringLiteral("cbFiltrarDataAbate"), QString(), kInputLeft + 214, top + 2, 17);
    cbFiltrarDataAbate->setChecked(true);

    top = rows.next(30);
    Label5 = fieldLabel(this, QStringLiteral("Label5"), captionOf("DATA_DESOSSA_INICIAL"), top);
    const auto dayAndTime = forms::TDateEdit::Kind::DateTime;
    cxDateEditDataDesossaInicial = dateBox(this, QStringLiteral("cxDateEditDataDesossaInicial"), dayAndTime,
                                           QRect(kInputLeft, top, 150, 21));
    cxDateEditDataDesossaFinal = dateBox(this, QStringLiteral("cxDateEditDataDesossaFinal"), dayAndTime,
                                         QRect(kInputLeft + 156, top, 150, 21));
    cbFiltrarDataDesossa = checkBox(this, QStringLiteral("cbFiltrarDataDesossa"), QString(), kInputLeft + 314, top + 2, 17);

    top = rows.next(30);
    Label3 = fieldLabel(this, QStringLiteral("Label3"), captionOf("HABILITACAO"), top);
    edtHabilitacao = codeEdit(this, QStringLiteral("edtHabilitacao"), top, 81);
    btnHabiitacao = pickButton(this, QStringLiteral("btnHabiitacao"), kInputLeft + 84, top - 1);
    lblHabilitacao = resultLabel(this, QStringLiteral("lblHabilitacao"), kInputLeft + 112, top, 244);

    top = rows.next(80);
    lblOrdemProducao = fieldLabel(this, QStringLiteral("lblOrdemProducao"), captionOf("ORDEM_PRODUCAO"), top);
    edtOrdemProducao = memoBox(this, QStringLiteral("edtOrdemProducao"), QRect(kInputLeft, top, 81, 72),
                               Qt::ScrollBarAlwaysOff);
    btnOrdemProducao = pickButton(this, QStringLiteral("btnOrdemProducao"), kInputLeft + 84, top - 1);
    txtOrdemProducao = resultLabel(this, QStringLiteral("txtOrdemProducao"), kInputLeft + 112, top, 200);

    top = rows.next(92);
    Label6 = fieldLabel(this, QStringLiteral("Label6"), captionOf("OBSERVACAO"), top);
    edtObservacao = memoBox(this, QStringLiteral("edtObservacao"), QRect(kInputLeft, top, 353, 82), Qt::ScrollBarAlwaysOn);

    return rows.next(0);
}

void TF_RMapeamentoDesossaV7::buildOptionRows(int firstTop)
{
    FormRows rows(firstTop);
    // The display options: one check box a row, under the inputs, captioned as the table says.
    const auto option = [&](const char *key) {
        const FilterField &field = filterField(key);
        return checkBox(this, field.control, field.caption, kInputLeft, rows.next(20), 353);
    };
    cbCamarasSequestro = option("CAMARAS_SEQUESTRO");
    ckbExibePeso = option("EXIBE_PESO");
    ckbExibeHorario = option("EXIBE_HORARIO");
    CkB_ExibirLegenda = option("EXIBIR_LEGENDA");
    CkB_ExibirLegenda->setChecked(true);
    chkExebirCamara = option("EXIBIR_CAMARA");
    chkExebirCamara->setChecked(true);

    rows.next(8);
    const int top = rows.next(25);
    const FilterField &ordering = filterField("ORDENACAO");
    Label7 = fieldLabel(this, QStringLiteral("Label7"), ordering.caption, top + 2);
    rgOrdenacao = new QGroupBox(this);
    rgOrdenacao->setObjectName(ordering.control);
    rgOrdenacao->setFlat(true);
    rgOrdenacao->setStyleSheet(QStringLiteral("QGroupBox#rgOrdenacao { border: none; margin: 0px; padding: 0px; }"));
    rgOrdenacao->setGeometry(kInputLeft, top, 353, 25);
    rgOrdenacaoItem0 = new QRadioButton(ordering.choices.value(0), rgOrdenacao);
    rgOrdenacaoItem0->setObjectName(QStringLiteral("rgOrdenacaoItem0"));
    rgOrdenacaoItem0->setGeometry(0, 4, 170, 17);
    rgOrdenacaoItem0->setChecked(true);
    rgOrdenacaoItem1 = new QRadioButton(ordering.choices.value(1), rgOrdenacao);
    rgOrdenacaoItem1->setObjectName(QStringLiteral("rgOrdenacaoItem1"));
    rgOrdenacaoItem1->setGeometry(177, 4, 170, 17);
    // A style sheet on the group would otherwise give its items the application's font.
    for (QRadioButton *item : {rgOrdenacaoItem0, rgOrdenacaoItem1})
        item->setFont(forms::formFont());

}

void TF_RMapeamentoDesossaV7::connectControls()
{
    // Tab order: top to bottom, as the controls are laid out.
    QWidget *order[] = {DBLookupComboBoxLinha, edtFamilia, cxDateEditDataAbate, cxDateEditDataAbateFinal,
                        cbFiltrarDataAbate, cxDateEditDataDesossaInicial, cxDateEditDataDesossaFinal,
                        cbFiltrarDataDesossa, edtHabilitacao, edtOrdemProducao, edtObservacao, cbCamarasSequestro,
                        ckbExibePeso, ckbExibeHorario, CkB_ExibirLegenda, chkExebirCamara, rgOrdenacaoItem0};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    m_afterSet = {
        {edtFamilia->objectName(), [this] { edtFamiliaExit(edtFamilia); }},
        {cbFiltrarDataAbate->objectName(), [this] { cbFiltrarDataAbateClick(cbFiltrarDataAbate); }},
        {cbFiltrarDataDesossa->objectName(), [this] { cbFiltrarDataDesossaClick(cbFiltrarDataDesossa); }},
        {edtHabilitacao->objectName(), [this] { edtHabilitacaoExit(edtHabilitacao); }},
        {edtOrdemProducao->objectName(), [this] { edtOrdemProducaoExit(edtOrdemProducao); }},
    };
    setExitHandler(edtFamilia, [this] { edtFamiliaExit(edtFamilia); });
    setExitHandler(edtHabilitacao, [this] { edtHabilitacaoExit(edtHabilitacao); });
    setExitHandler(edtOrdemProducao, [this] { edtOrdemProducaoExit(edtOrdemProducao); });
    for (QWidget *field : {static_cast<QWidget *>(edtFamilia), static_cast<QWidget *>(edtHabilitacao),
                           static_cast<QWidget *>(edtOrdemProducao)})
        field->installEventFilter(this);

    connect(btnFamília, &QToolButton::clicked, this, [this] { forms::runHandler(this, [this] { btnFamíliaClick(btnFamília); }); });
    connect(btnHabiitacao, &QToolButton::clicked, this,
            [this] { forms::runHandler(this, [this] { btnHabiitacaoClick(btnHabiitacao); }); });
    connect(btnOrdemProducao, &QToolButton::clicked, this,
            [this] { forms::runHandler(this, [this] { btnOrdemProducaoClick(btnOrdemProducao); }); });
    connect(cbFiltrarDataAbate, &QCheckBox::clicked, this,
            [this] { forms::runHandler(this, [this] { cbFiltrarDataAbateClick(cbFiltrarDataAbate); }); });
    connect(cbFiltrarDataDesossa, &QCheckBox::clicked, this,
            [this] { forms::runHandler(this, [this] { cbFiltrarDataDesossaClick(cbFiltrarDataDesossa); }); });
}

ReportRun &TF_RMapeamentoDesossaV7::reportRun()
{
    if (!m_reportRun)
        m_reportRun = std::make_unique<ReportRun>(data::mainConnection());
    return *m_reportRun;
}

// ---- showing the form ------------------------------------------------------------------------

void TF_RMapeamentoDesossaV7::showEvent(QShowEvent *event)
{
    TCF_Print_Form7::showEvent(event);
    if (!event->spontaneous())
        forms::runHandler(this, [this] { FormShow(this); });
}

void TF_RMapeamentoDesossaV7::FormShow(QObject *)
{
    // The defaults are the report's: the server clock, the line list, the family list.
    const OpeningState opening = reportRun().opening();
    const ReportFilters &f = opening.filters;
    edtObservacao->clear();
    cxDateEditDataAbate->setDate(toQDate(f.slaughterFrom));
    cxDateEditDataAbateFinal->setDate(toQDate(f.slaughterTo));
    cxDateEditDataDesossaFinal->setDateTime(toQDateTime(f.entryTo));
    cxDateEditDataDesossaInicial->setDateTime(toQDateTime(f.entryFrom));

    m_lines.clear();
    DBLookupComboBoxLinha->clear();
    for (const ProductionLine &line : opening.lines) {
        m_lines.append({line.id, line.description});
        DBLookupComboBoxLinha->addItem(line.description, line.id);
    }
    // The first line of the list; an empty list leaves the key at 0.
    DBLookupComboBoxLinha->setCurrentIndex(m_lines.isEmpty() ? -1 : 0);
    edtFamilia->setValue(f.family);

    cbCamarasSequestro->setChecked(true);
    cbFiltrarDataAbateClick(nullptr);
    cbFiltrarDataDesossaClick(nullptr);
    ckbExibePeso->setChecked(true);
    ckbExibeHorario->setChecked(true);
}

QList<QPair<double, QString>> TF_RMapeamentoDesossaV7::lineList() const
{
    return m_lines;
}

double TF_RMapeamentoDesossaV7::selectedLine() const
{
    const int i = DBLookupComboBoxLinha->currentIndex();
    return i >= 0 && i < m_lines.size() ? m_lines[i].first : 0;
}

bool TF_RMapeamentoDesossaV7::selectLine(double id)
{
    for (int i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].first == id) {
            DBLookupComboBoxLinha->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

int TF_RMapeamentoDesossaV7::rgOrdenacaoItemIndex() const
{
    return choiceIndex(rgOrdenacao);
}

void TF_RMapeamentoDesossaV7::setRgOrdenacaoItemIndex(int index)
{
    setChoiceIndex(rgOrdenacao, index);
}

// ---- the date switches -----------------------------------------------------------------------

void TF_RMapeamentoDesossaV7::cbFiltrarDataAbateClick(QObject *)
{
    HabilitaDataAbate(cbFiltrarDataAbate->isChecked());
}

void TF_RMapeamentoDesossaV7::cbFiltrarDataDesossaClick(QObject *)
{
    HabilitaDataDesossa(cbFiltrarDataDesossa->isChecked());
}

void TF_RMapeamentoDesossaV7::HabilitaDataAbate(bool Flag)
{
    paintEnabled(cxDateEditDataAbate, Flag);
    paintEnabled(cxDateEditDataAbateFinal, Flag);
    filtrarDataAbate = Flag ? 1 : 0;
}

void TF_RMapeamentoDesossaV7::HabilitaDataDesossa(bool Flag)
{
    paintEnabled(cxDateEditDataDesossaInicial, Flag);
    paintEnabled(cxDateEditDataDesossaFinal, Flag);
    filtrarDataDesossa = Flag ? 1 : 0;
}

// ---- the code fields -------------------------------------------------------------------------

bool TF_RMapeamentoDesossaV7::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F3) {
        std::function<void()> pick;
        if (watched == edtFamilia)
            pick = [this] { edtFamiliaKeyDown(edtFamilia, kF3); };
        else if (watched == edtHabilitacao)
            pick = [this] { edtHabilitacaoKeyDown(edtHabilitacao, kF3); };
        else if (watched == edtOrdemProducao)
            pick = [this] { edtOrdemProducaoKeyDown(edtOrdemProducao, kF3); };
        if (pick) {
            forms::runHandler(this, pick);
            return true;
        }
    }
    return TCF_Print_Form7::eventFilter(watched, event);
}

void TF_RMapeamentoDesossaV7::edtFamiliaKeyDown(QObject *, int Key)
{
    if (Key == kF3)
        btnFamíliaClick(btnFamília);
}

void TF_RMapeamentoDesossaV7::edtHabilitacaoKeyDown(QObject *, int Key)
{
    if (Key == kF3)
        btnHabiitacaoClick(btnHabiitacao);
}

void TF_RMapeamentoDesossaV7::edtOrdemProducaoKeyDown(QObject *, int Key)
{
    if (Key == kF3)
        btnOrdemProducaoClick(btnOrdemProducao);
}

void TF_RMapeamentoDesossaV7::message(const QString &text, QMessageBox::Icon icon)
{
    if (m_headless)
        throw Error(text);
    QMessageBox box(icon, windowTitle(), text, QMessageBox::Ok, this);
    box.exec();
}

void TF_RMapeamentoDesossaV7::edtFamiliaExit(QObject *)
{
    try {
        lblFamilia->setText(reportRun().familyCaption(edtFamilia->value()));
    } catch (const RunError &e) {
        message(e.message(), QMessageBox::Warning);
        edtFamilia->setText(QStringLiteral("0"));
        lblFamilia->setText(kTodas);
        // Whatever made the field lose the focus (a pick, a preview or print run) stops here.
        abortSilently();
    }
}

void TF_RMapeamentoDesossaV7::edtHabilitacaoExit(QObject *)
{
    try {
        lblHabilitacao->setText(reportRun().qualificationCaption(edtHabilitacao->value()));
    } catch (const RunError &e) {
        // No abort: a run started from the tool bar goes on with every qualification.
        message(e.message(), QMessageBox::Critical);
        lblHabilitacao->setText(kTodas);
        edtHabilitacao->setValue(0);
    }
}

void TF_RMapeamentoDesossaV7::edtOrdemProducaoExit(QObject *)
{
    txtOrdemProducao->setText(edtOrdemProducao->toPlainText().trimmed().isEmpty() ? kTodas : QString());
}

// ---- the pick buttons ------------------------------------------------------------------------

void TF_RMapeamentoDesossaV7::btnFamíliaClick(QObject *)
{
    edtFamilia->setFocus();
    if (const auto code = pickCode(familyPickSql())) {
        edtFamilia->setValue(*code);
        edtFamiliaExit(edtFamilia);
    }
}

void TF_RMapeamentoDesossaV7::btnHabiitacaoClick(QObject *)
{
    edtHabilitacao->setFocus();
    const QString sql = qualificationPickSql();
    if (const auto code = pickCode(sql)) {
        edtHabilitacao->setValue(*code);
        edtHabilitacaoExit(edtHabilitacao);
    }
}

QString TF_RMapeamentoDesossaV7::productionOrderPickSql()
{
    return reportRun().productionOrderPickSql(filters());
}

void TF_RMapeamentoDesossaV7::btnOrdemProducaoClick(QObject *)
{
    reportRun().writeProductionOrders(memoLines(edtOrdemProducao));
    const std::optional<QStringList> chosen = pickProductionOrders(productionOrderPickSql());
    if (!chosen)
        return;
    for (const QString &n : *chosen)
        edtOrdemProducao->appendPlainText(n);
    edtOrdemProducao->setFocus();
    edtOrdemProducaoExit(edtOrdemProducao);
}

// ---- filters in and out ----------------------------------------------------------------------

template <typename Control>
Control *TF_RMapeamentoDesossaV7::control(const FilterField &field) const
{
    auto *c = findChild<Control *>(field.control);
    if (!c)
        throw Error(QStringLiteral("The form has no control %1 for the filter %2").arg(field.control, field.key));
    return c;
}

ReportFilters TF_RMapeamentoDesossaV7::filters() const
{
    ReportFilters f;
    for (const FilterField &field : filterFields()) {
        switch (field.kind) {
        case FilterKind::Line:
            field.setNumber(f, selectedLine());
            break;
        case FilterKind::Code:
            field.setNumber(f, control<forms::TNumEdit>(field)->value());
            break;
        case FilterKind::Date:
            field.setNumber(f, dateValue(control<forms::TDateEdit>(field)));
            break;
        case FilterKind::DateTime:
            field.setNumber(f, dateTimeValue(control<forms::TDateEdit>(field)));
            break;
        case FilterKind::Switch:
            field.setOn(f, control<QCheckBox>(field)->isChecked());
            break;
        case FilterKind::Choice:
            field.setIndex(f, choiceIndex(control<QGroupBox>(field)));
            break;
        case FilterKind::OrderLines:
        case FilterKind::TextLines:
            field.setLines(f, memoLines(control<QPlainTextEdit>(field)));
            break;
        }
    }
    return f;
}

void TF_RMapeamentoDesossaV7::setFilters(const ReportFilters &f)
{
    for (const FilterField &field : filterFields()) {
        switch (field.kind) {
        case FilterKind::Line:
            if (!selectLine(field.number(f)))
                throw RunError::lineNotOffered(field.number(f));
            break;
        case FilterKind::Code:
            control<forms::TNumEdit>(field)->setValue(field.number(f));
            break;
        case FilterKind::Date:
            control<forms::TDateEdit>(field)->setDate(toQDate(field.number(f)));
            break;
        case FilterKind::DateTime:
            control<forms::TDateEdit>(field)->setDateTime(toQDateTime(field.number(f)));
            break;
        case FilterKind::Switch:
            control<QCheckBox>(field)->setChecked(field.on(f));
            break;
        case FilterKind::Choice:
            setChoiceIndex(control<QGroupBox>(field), field.index(f));
            break;
        case FilterKind::OrderLines:
        case FilterKind::TextLines:
            control<QPlainTextEdit>(field)->setPlainText(field.lines(f).join(QLatin1Char('\n')));
            break;
        }
        // What a person's typing or click would have run: the code's caption, the date pair's
        // switch, the memo's caption.
        if (const auto handler = m_afterSet.find(field.control); handler != m_afterSet.end())
            (*handler)();
    }
}

// ---- the run ---------------------------------------------------------------------------------

void TF_RMapeamentoDesossaV7::B_ImprimeClick(QObject *Sender)
{
    B_VisualizaClick(Sender);
}

void TF_RMapeamentoDesossaV7::B_VisualizaClick(QObject *Sender)
{
    TCF_Print_Form7::B_VisualizaClick(Sender);
    ReportRun &run = reportRun();
    const ReportFilters f = filters();
    // The check that the form answers with its own message box and focus.
    const auto withFormMessages = [&](const std::function<void()> &step) {
        try {
            step();
        } catch (const RunError &e) {
            if (e.kind() != RunError::Kind::DeboningRangeInverted)
                throw;
            message(e.message(), QMessageBox::NoIcon);
            cxDateEditDataDesossaInicial->setFocus();
            abortSilently();
        }
    };
    if (Sender == B_Imprime) {
        // The filters are checked, in the run's order, before the printer is asked for: nobody
        // should choose a printer to hear then that a date is wrong. No scratch row is written and
        // no report data read until the printer is chosen; a cancelled choice sends and says nothing.
        withFormMessages([&] {
            parseProductionOrders(f.productionOrders);
            ReportRun::checkDeboningRange(f);
            run.readFamilyReference(f.family);
        });
        if (!choosePrinter())
            return;
    }
    run.setHeaderCaptions(lblFamilia->text(), lblHabilitacao->text());
    withFormMessages([&] { run.prepare(f); });

    if (Sender == B_Imprime) {
        // The print system's refusals come back in Portuguese through the print-form base.
        printOnChosenPrinter([&run](const reportengine::PrintOptions &options) { run.print(options); });
        return;
    }
    forms::TCF_Preview7 preview(this);
    // Its print, PDF and workbook buttons write this run as every other door does.
    connectPreview(preview, run);
    preview.Execute(&run.report());
}

// ---- the search dialogs ----------------------------------------------------------------------

std::optional<double> TF_RMapeamentoDesossaV7::pickCode(const QString &sql)
{
    // The module's shared instance; a form opened outside the module (the command line, tests)
    // keeps one of its own.
    dialogs::TF_PesquisaGlobal7Report *dialog = dialogs::F_PesquisaGlobal7Report;
    if (!dialog) {
        if (!m_codeSearch)
            m_codeSearch = std::make_unique<dialogs::TF_PesquisaGlobal7Report>();
        dialog = m_codeSearch.get();
    }
    dialog->parametrosPesquisa.Sql = sql;
    const std::optional<QStringList> chosen = dialog->Open();
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    const std::optional<double> code = parseFloat(chosen->first());
    if (!code)
        throw Error(QStringLiteral("'%1' não é um valor de ponto flutuante válido").arg(chosen->first()));
    return code;
}

std::optional<QStringList> TF_RMapeamentoDesossaV7::pickProductionOrders(const QString &sql)
{
    // Made for this one pick and released however it ends.
    dialogs::TF_PesquisaMultiplaSelecao7 dialog;
    return dialog.Open(sql, 1, 2, 3, QString());
}

} // namespace r13::reports
