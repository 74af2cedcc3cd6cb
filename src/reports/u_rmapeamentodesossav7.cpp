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
#include "reportengine/pdfsigner.h"
#include "reportengine/report.h"
#include "reports/pdfsigning.h"
#include "reports/pickqueries.h"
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

// Shown by the result labels while their field sets no restriction; edtHabilitacaoExit pairs it
// with code 0, edtOrdemProducaoExit with a blank memo.
const QString kTodas = QStringLiteral("<Todas>");
constexpr int kF3 = 114;  // the key code of F3 as the code fields' key handlers receive it

// Field labels are right-aligned in a column that ends at x 109; inputs start at x 115.
constexpr int kLabelRight = 109;
constexpr int kInputLeft = 115;

// The label is 21 high like the one-line inputs, so a caption given the same `top` as its input is
// centred on the same line.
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
    // Starts as "no restriction", which matches the 0 in a new code field and an empty memo; from
    // then on the exit handlers set the text.
    auto *label = new QLabel(kTodas, parent);
    label->setObjectName(name);
    label->setFont(forms::formFont(8, true));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 128));
    label->setPalette(pal);
    label->setGeometry(left, top, width, 21);
    return label;
}

// NoFocus means a click does not pull the focus out of the field being edited. The click handlers
// move the focus themselves, and the button stays out of the Tab chain.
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

// The value is a double, but with no decimals and no separator it reads as a plain whole code. It
// starts at 0, the value the form also falls back to when a code is refused.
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

// One entry per line of the memo, blank lines included: "101\n\n102" gives "101", "" and "102".
// The empty memo is handled apart because split() on an empty text would give a list holding one
// empty string instead of an empty list.
QStringList memoLines(const QPlainTextEdit *memo)
{
    const QString text = memo->toPlainText();
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('\n'));
}

// The edit's colour follows its switch: white when on, the button-face grey when off.
void paintEnabled(QWidget *edit, bool on)
{
    // The base colour is set for all three palette groups because a disabled widget paints from
    // Disabled and an enabled one from Active or Inactive, depending on whether its window has the
    // focus. With one group missing, the box would fall back to the theme's colour in that state.
    edit->setEnabled(on);
    QPalette pal = edit->palette();
    const QColor colour = on ? QColor(Qt::white) : QColor(240, 240, 240);
    pal.setColor(QPalette::Active, QPalette::Base, colour);
    pal.setColor(QPalette::Inactive, QPalette::Base, colour);
    pal.setColor(QPalette::Disabled, QPalette::Base, colour);
    edit->setPalette(pal);
}

} // namespace

// Builds the controls with fixed starting values and asks the report run for nothing. Whatever
// depends on the database (dates, line list, family) is filled in by FormShow.
TF_RMapeamentoDesossaV7::TF_RMapeamentoDesossaV7(QWidget *parent) : TCF_Print_Form7(parent)
{
    setObjectName(QStringLiteral("F_RMapeamentoDesossaV7"));
    setWindowTitle(QStringLiteral("R13 - Mapeamento de Quartos Desossados"));
    setClientSize(505, 543);
    buildControls();
}

// Defined here because the header only forward-declares ReportRun and the search dialog; their
// unique_ptr members need the complete types when they are destroyed.
TF_RMapeamentoDesossaV7::~TF_RMapeamentoDesossaV7() = default;

// Creates the controls from top to bottom, then sets the tab order and connects the handlers.
// Those last steps use the control pointers, so a new control must be created before them.
void TF_RMapeamentoDesossaV7::buildControls()
{
    Label1 = fieldLabel(this, QStringLiteral("Label1"), QStringLiteral("Linha Produção"), 50);
    // The combo is created empty; FormShow fills it together with m_lines.
    DBLookupComboBoxLinha = new forms::TLookupComboBox(this);
    DBLookupComboBoxLinha->setObjectName(QStringLiteral("DBLookupComboBoxLinha"));
    DBLookupComboBoxLinha->setGeometry(kInputLeft, 50, 353, 21);

    Label2 = fieldLabel(this, QStringLiteral("Label2"), QStringLiteral("Familia"), 80);
    edtFamilia = codeEdit(this, QStringLiteral("edtFamilia"), 80, 70);
    // The row is laid out from x 115: the field ends at 185, the button runs from 188 to 211, and
    // the label starts at 216 and ends at 468, the right edge of the line combo. The button is one
    // pixel higher and taller than the field.
    btnFamília = pickButton(this, QStringLiteral("btnFamília"), kInputLeft + 73, 79);
    lblFamilia = resultLabel(this, QStringLiteral("lblFamilia"), kInputLeft + 101, 80, 252);

    Label4 = fieldLabel(this, QStringLiteral("Label4"), QStringLiteral("Data do Abate"), 110);
    const auto day = forms::TDateEdit::Kind::Date;
    cxDateEditDataAbate = dateBox(this, QStringLiteral("cxDateEditDataAbate"), day, QRect(kInputLeft, 110, 100, 21));
    cxDateEditDataAbateFinal = dateBox(this, QStringLiteral("cxDateEditDataAbateFinal"), day,
                                       QRect(kInputLeft + 106, 110, 100, 21));
    cbFiltrarDataAbate = checkBox(this, QStringLiteral("cbFiltrarDataAbate"), QString(), kInputLeft + 214, 112, 17);
    // setChecked does not emit clicked(), so this neither colours the date boxes nor sets
    // filtrarDataAbate. FormShow calls the click handler to bring them into step.
    cbFiltrarDataAbate->setChecked(true);

    Label5 = fieldLabel(this, QStringLiteral("Label5"), QStringLiteral("Entrada Desossa"), 140);
    const auto dayAndTime = forms::TDateEdit::Kind::DateTime;
    cxDateEditDataDesossaInicial = dateBox(this, QStringLiteral("cxDateEditDataDesossaInicial"), dayAndTime,
                                           QRect(kInputLeft, 140, 150, 21));
    cxDateEditDataDesossaFinal = dateBox(this, QStringLiteral("cxDateEditDataDesossaFinal"), dayAndTime,
                                         QRect(kInputLeft + 156, 140, 150, 21));
    // Starts off, unlike the slaughter switch, so the first FormShow greys the two deboning boxes.
    cbFiltrarDataDesossa = checkBox(this, QStringLiteral("cbFiltrarDataDesossa"), QString(), kInputLeft + 314, 142, 17);

    Label3 = fieldLabel(this, QStringLiteral("Label3"), QStringLiteral("Habilitação"), 170);
    edtHabilitacao = codeEdit(this, QStringLiteral("edtHabilitacao"), 170, 81);
    btnHabiitacao = pickButton(this, QStringLiteral("btnHabiitacao"), kInputLeft + 84, 169);
    lblHabilitacao = resultLabel(this, QStringLiteral("lblHabilitacao"), kInputLeft + 112, 170, 244);

    lblOrdemProducao = fieldLabel(this, QStringLiteral("lblOrdemProducao"), QStringLiteral("Ordem Produção"), 200);
    edtOrdemProducao = memoBox(this, QStringLiteral("edtOrdemProducao"), QRect(kInputLeft, 200, 81, 72),
                               Qt::ScrollBarAlwaysOff);
    btnOrdemProducao = pickButton(this, QStringLiteral("btnOrdemProducao"), kInputLeft + 84, 199);
    txtOrdemProducao = resultLabel(this, QStringLiteral("txtOrdemProducao"), kInputLeft + 112, 200, 200);

    Label6 = fieldLabel(this, QStringLiteral("Label6"), QStringLiteral("Observação"), 280);
    edtObservacao = memoBox(this, QStringLiteral("edtObservacao"), QRect(kInputLeft, 280, 353, 82), Qt::ScrollBarAlwaysOn);

    cbCamarasSequestro = checkBox(this, QStringLiteral("cbCamarasSequestro"),
                                  QStringLiteral("Imprimir Carcaças contidas em Câmaras de Sequestro"), kInputLeft, 372, 353);
    ckbExibePeso = checkBox(this, QStringLiteral("ckbExibePeso"), QStringLiteral("Exibir Peso da Desossa"), kInputLeft, 392, 353);
    ckbExibeHorario = checkBox(this, QStringLiteral("ckbExibeHorario"), QStringLiteral("Exibir Horário da Desossa"),
                               kInputLeft, 412, 353);
    CkB_ExibirLegenda = checkBox(this, QStringLiteral("CkB_ExibirLegenda"), QStringLiteral("Exibir Quadro Legenda"),
                                 kInputLeft, 432, 353);
    CkB_ExibirLegenda->setChecked(true);
    chkExebirCamara = checkBox(this, QStringLiteral("chkExebirCamara"), QStringLiteral("Exibir a Coluna Câmara"),
                               kInputLeft, 452, 353);
    chkExebirCamara->setChecked(true);

    Label7 = fieldLabel(this, QStringLiteral("Label7"), QStringLiteral("Ordenação"), 482);
    rgOrdenacao = new QGroupBox(this);
    rgOrdenacao->setObjectName(QStringLiteral("rgOrdenacao"));
    rgOrdenacao->setFlat(true);
    rgOrdenacao->setStyleSheet(QStringLiteral("QGroupBox#rgOrdenacao { border: none; margin: 0px; padding: 0px; }"));
    rgOrdenacao->setGeometry(kInputLeft, 480, 353, 25);
    // Radio buttons with the same parent exclude one another, so the two items must both stay
    // children of rgOrdenacao for one choice to clear the other.
    rgOrdenacaoItem0 = new QRadioButton(QStringLiteral("Sequência Abate"), rgOrdenacao);
    rgOrdenacaoItem0->setObjectName(QStringLiteral("rgOrdenacaoItem0"));
    rgOrdenacaoItem0->setGeometry(0, 4, 170, 17);
    rgOrdenacaoItem0->setChecked(true);
    rgOrdenacaoItem1 = new QRadioButton(QStringLiteral("Horário da Desossa"), rgOrdenacao);
    rgOrdenacaoItem1->setObjectName(QStringLiteral("rgOrdenacaoItem1"));
    rgOrdenacaoItem1->setGeometry(177, 4, 170, 17);
    // A style sheet on the group would otherwise give its items the application's font.
    for (QRadioButton *item : {rgOrdenacaoItem0, rgOrdenacaoItem1})
        item->setFont(forms::formFont());

    // Tab order: top to bottom, as the controls are laid out.
    QWidget *order[] = {DBLookupComboBoxLinha, edtFamilia, cxDateEditDataAbate, cxDateEditDataAbateFinal,
                        cbFiltrarDataAbate, cxDateEditDataDesossaInicial, cxDateEditDataDesossaFinal,
                        cbFiltrarDataDesossa, edtHabilitacao, edtOrdemProducao, edtObservacao, cbCamarasSequestro,
                        ckbExibePeso, ckbExibeHorario, CkB_ExibirLegenda, chkExebirCamara, rgOrdenacaoItem0};
    // Links neighbours pair by pair, so the 17 controls take 16 calls. A control added to the form
    // needs a place in the array to be reached in its visual order; the pick buttons are absent
    // because they take no focus.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // These handlers refresh the label beside a field when the user leaves it. Code that sets a
    // field itself calls the handler directly, as setFilters and the pick buttons do.
    setExitHandler(edtFamilia, [this] { edtFamiliaExit(edtFamilia); });
    setExitHandler(edtHabilitacao, [this] { edtHabilitacaoExit(edtHabilitacao); });
    setExitHandler(edtOrdemProducao, [this] { edtOrdemProducaoExit(edtOrdemProducao); });
    // Routes the three fields' key presses through eventFilter, which handles F3. The casts give
    // the braced list a single element type, since the fields are of different classes.
    for (QWidget *field : {static_cast<QWidget *>(edtFamilia), static_cast<QWidget *>(edtHabilitacao),
                           static_cast<QWidget *>(edtOrdemProducao)})
        field->installEventFilter(this);

    // The pick can throw, for instance from pickCode when the chosen text is no number, so the
    // click goes through forms::runHandler instead of calling the handler directly.
    connect(btnFamília, &QToolButton::clicked, this, [this] { forms::runHandler(this, [this] { btnFamíliaClick(btnFamília); }); });
    connect(btnHabiitacao, &QToolButton::clicked, this,
            [this] { forms::runHandler(this, [this] { btnHabiitacaoClick(btnHabiitacao); }); });
    connect(btnOrdemProducao, &QToolButton::clicked, this,
            [this] { forms::runHandler(this, [this] { btnOrdemProducaoClick(btnOrdemProducao); }); });
    // clicked() fires for the user's click but not for setChecked(). Code that sets a date switch
    // must therefore call its click handler afterwards, as setFilters does.
    connect(cbFiltrarDataAbate, &QCheckBox::clicked, this,
            [this] { forms::runHandler(this, [this] { cbFiltrarDataAbateClick(cbFiltrarDataAbate); }); });
    connect(cbFiltrarDataDesossa, &QCheckBox::clicked, this,
            [this] { forms::runHandler(this, [this] { cbFiltrarDataDesossaClick(cbFiltrarDataDesossa); }); });
}

// Creates the run at the first call, so the form can be constructed without touching the
// connection. The same object is returned from then on, and the reference stays valid for as long
// as the form lives.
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
    // A spontaneous show event comes from the window system, for example when a minimised window
    // is restored. Running FormShow then would overwrite the filters the user has already entered.
    if (!event->spontaneous())
        forms::runHandler(this, [this] { FormShow(this); });
}

// Runs again whenever the program shows the form after hiding it, and puts back the dates, line,
// family, observation and three of the check boxes. The qualification, production orders, date
// switches, legend and chill-room options and the order are not reset and keep what they had.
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

    // m_lines and the combo are cleared and filled together, so that combo index i is m_lines[i].
    // selectedLine and selectLine depend on this; sorting or filtering one of the two alone would
    // return the wrong line's id.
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
    // Called directly to colour the date boxes and set the two flags from the switches as they
    // stand. The handlers ignore their sender, so nullptr will do.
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
    // The index is -1 when nothing is chosen; that, like an index beyond m_lines, gives 0.
    const int i = DBLookupComboBoxLinha->currentIndex();
    return i >= 0 && i < m_lines.size() ? m_lines[i].first : 0;
}

// The comparison of doubles is exact, so `id` must equal a value FormShow loaded. Before FormShow
// the list is empty and every id is refused. A failed search leaves the current choice alone.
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

// The result goes into ReportFilters::orderBy: 0 for slaughter sequence, 1 for deboning time, and
// -1 if neither button is checked.
int TF_RMapeamentoDesossaV7::rgOrdenacaoItemIndex() const
{
    if (rgOrdenacaoItem0->isChecked())
        return 0;
    return rgOrdenacaoItem1->isChecked() ? 1 : -1;
}

void TF_RMapeamentoDesossaV7::setRgOrdenacaoItemIndex(int index)
{
    (index == 1 ? rgOrdenacaoItem1 : rgOrdenacaoItem0)->setChecked(true);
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

// Keeps the look of the two date boxes and the public flag in step with the switch. filters()
// reads the check box itself, not this flag.
void TF_RMapeamentoDesossaV7::HabilitaDataAbate(bool Flag)
{
    paintEnabled(cxDateEditDataAbate, Flag);
    paintEnabled(cxDateEditDataAbateFinal, Flag);
    filtrarDataAbate = Flag ? 1 : 0;
}

// Switching off disables the boxes but keeps their dates. filters() still copies them, with
// filterEntryDate false beside them, and switching on again brings back the same range.
void TF_RMapeamentoDesossaV7::HabilitaDataDesossa(bool Flag)
{
    paintEnabled(cxDateEditDataDesossaInicial, Flag);
    paintEnabled(cxDateEditDataDesossaFinal, Flag);
    filtrarDataDesossa = Flag ? 1 : 0;
}

// ---- the code fields -------------------------------------------------------------------------

bool TF_RMapeamentoDesossaV7::eventFilter(QObject *watched, QEvent *event)
{
    // Translates Qt's key into the code the KeyDown handlers expect. `pick` stays empty for an
    // object that is not one of the three fields, and the event then goes on to the base class
    // like any other.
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
            // Marks the key as handled, so the field itself does not receive the F3 that opened
            // the search.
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

// On screen this blocks until the user presses OK and then returns. Headless it throws, so
// whatever a caller does after the call, such as putting a field back to 0, does not run.
void TF_RMapeamentoDesossaV7::message(const QString &text, QMessageBox::Icon icon)
{
    if (m_headless)
        throw Error(text);
    QMessageBox box(icon, windowTitle(), text, QMessageBox::Ok, this);
    box.exec();
}

// Looks up the caption for the typed family and shows it beside the field. On a RunError the user
// is told first, then field and label go back to "all"; other exceptions pass through untouched.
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

// On screen, a refused qualification is reported and replaced by 0, and the method returns
// normally. That is the difference from edtFamiliaExit: setFilters goes on to the remaining
// controls after this refusal, but not after a refused family.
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
    // No lookup is made here. The label shows "<Todas>" for a memo that is empty or holds only
    // white space, and is blank as soon as there is any other text.
    txtOrdemProducao->setText(edtOrdemProducao->toPlainText().trimmed().isEmpty() ? kTodas : QString());
}

// ---- the pick buttons ------------------------------------------------------------------------

void TF_RMapeamentoDesossaV7::btnFamíliaClick(QObject *)
{
    // The button takes no focus of its own, so the field is given it before the search opens and
    // the user comes back to the field whether or not a code is picked.
    edtFamilia->setFocus();
    if (const auto code = pickCode(familyPickSql())) {
        edtFamilia->setValue(*code);
        // Run by hand so that the caption matches the picked code at once instead of when the user
        // next leaves the field. On cancel, code and caption stay as they were.
        edtFamiliaExit(edtFamilia);
    }
}

void TF_RMapeamentoDesossaV7::btnHabiitacaoClick(QObject *)
{
    edtHabilitacao->setFocus();
    const QString sql = qualificationPickSql();
    if (const auto code = pickCode(sql)) {
        edtHabilitacao->setValue(*code);
        // A picked code passes the same check as a typed one, so a refused pick also ends at 0 and
        // "<Todas>".
        edtHabilitacaoExit(edtHabilitacao);
    }
}

QString TF_RMapeamentoDesossaV7::productionOrderPickSql()
{
    return reportRun().productionOrderPickSql(filters());
}

void TF_RMapeamentoDesossaV7::btnOrdemProducaoClick(QObject *)
{
    // The orders already in the memo are handed to the run before the pick's SQL is built and
    // executed; keep this order.
    reportRun().writeProductionOrders(memoLines(edtOrdemProducao));
    const std::optional<QStringList> chosen = pickProductionOrders(productionOrderPickSql());
    // Cancel changes nothing. An empty selection is not a cancel: it appends no line but still
    // moves the focus and refreshes the label.
    if (!chosen)
        return;
    // Picked numbers go below what the memo already holds: "101" with 102 and 103 picked becomes
    // three lines. On an empty memo the first number takes the first line.
    for (const QString &n : *chosen)
        edtOrdemProducao->appendPlainText(n);
    edtOrdemProducao->setFocus();
    edtOrdemProducaoExit(edtOrdemProducao);
}

// ---- filters in and out ----------------------------------------------------------------------

ReportFilters TF_RMapeamentoDesossaV7::filters() const
{
    // A snapshot of the controls as they stand, without database access or checks. The codes are
    // the typed values, even when their exit handler has not run yet, and both date ranges are
    // copied whether or not their switch is on.
    ReportFilters f;
    f.line = selectedLine();
    f.family = edtFamilia->value();
    f.slaughterFrom = dateValue(cxDateEditDataAbate);
    f.slaughterTo = dateValue(cxDateEditDataAbateFinal);
    f.filterSlaughterDate = cbFiltrarDataAbate->isChecked();
    f.entryFrom = dateTimeValue(cxDateEditDataDesossaInicial);
    f.entryTo = dateTimeValue(cxDateEditDataDesossaFinal);
    f.filterEntryDate = cbFiltrarDataDesossa->isChecked();
    f.qualification = edtHabilitacao->value();
    f.productionOrders = memoLines(edtOrdemProducao);
    f.observation = memoLines(edtObservacao);
    f.sequestrationRooms = cbCamarasSequestro->isChecked();
    f.showWeight = ckbExibePeso->isChecked();
    f.showTime = ckbExibeHorario->isChecked();
    f.showLegend = CkB_ExibirLegenda->isChecked();
    f.showChillRoom = chkExebirCamara->isChecked();
    f.orderBy = rgOrdenacaoItemIndex();
    return f;
}

void TF_RMapeamentoDesossaV7::setFilters(const ReportFilters &f)
{
    // The line comes first because it can be refused: nothing else has been changed when the error
    // is thrown. It needs the list that FormShow loads, so the form must have been through
    // FormShow before.
    if (!selectLine(f.line))
        throw RunError::lineNotOffered(f.line);
    edtFamilia->setValue(f.family);
    // An unknown family stops here through the handler's abort, leaving the controls below it
    // unset.
    edtFamiliaExit(edtFamilia);
    cxDateEditDataAbate->setDate(toQDate(f.slaughterFrom));
    cxDateEditDataAbateFinal->setDate(toQDate(f.slaughterTo));
    cbFiltrarDataAbate->setChecked(f.filterSlaughterDate);
    // setChecked emits no clicked(), so the handler is called to enable or grey the date boxes and
    // update the flag.
    cbFiltrarDataAbateClick(cbFiltrarDataAbate);
    cxDateEditDataDesossaInicial->setDateTime(toQDateTime(f.entryFrom));
    cxDateEditDataDesossaFinal->setDateTime(toQDateTime(f.entryTo));
    cbFiltrarDataDesossa->setChecked(f.filterEntryDate);
    cbFiltrarDataDesossaClick(cbFiltrarDataDesossa);
    edtHabilitacao->setValue(f.qualification);
    edtHabilitacaoExit(edtHabilitacao);
    // The reverse of memoLines: "101" and "102" are joined as two lines and filters() reads the
    // same two entries back. An empty list clears the memo and comes back empty.
    edtOrdemProducao->setPlainText(f.productionOrders.join(QLatin1Char('\n')));
    edtOrdemProducaoExit(edtOrdemProducao);
    edtObservacao->setPlainText(f.observationText());
    cbCamarasSequestro->setChecked(f.sequestrationRooms);
    ckbExibePeso->setChecked(f.showWeight);
    ckbExibeHorario->setChecked(f.showTime);
    CkB_ExibirLegenda->setChecked(f.showLegend);
    chkExebirCamara->setChecked(f.showChillRoom);
    // Any index other than 1 selects the first item, so a -1 from rgOrdenacaoItemIndex becomes
    // slaughter sequence.
    setRgOrdenacaoItemIndex(f.orderBy);
}

// ---- the run ---------------------------------------------------------------------------------

void TF_RMapeamentoDesossaV7::B_ImprimeClick(QObject *Sender)
{
    // Both buttons share one path, and the sender is what tells them apart: B_VisualizaClick
    // prints when it is B_Imprime, so it must be passed on unchanged.
    B_VisualizaClick(Sender);
}

// One path with three outcomes: a PDF file when m_pdfTarget is set, whoever the sender is; the
// printer when the sender is B_Imprime; the preview window otherwise. All three use the report
// that run.prepare builds.
void TF_RMapeamentoDesossaV7::B_VisualizaClick(QObject *Sender)
{
    TCF_Print_Form7::B_VisualizaClick(Sender);
    ReportRun &run = reportRun();
    // Taken once, so that the checks made before the printer choice and the later prepare work on
    // the same values.
    const ReportFilters f = filters();
    // The check that the form answers with its own message box and focus.
    const auto withFormMessages = [&](const std::function<void()> &step) {
        try {
            step();
        } catch (const RunError &e) {
            // Other refusals are rethrown unchanged for the caller to report. For an inverted
            // deboning range the user gets the message, the focus goes to the start date, and the
            // abort ends the whole click, not just this step.
            if (e.kind() != RunError::Kind::DeboningRangeInverted)
                throw;
            message(e.message(), QMessageBox::NoIcon);
            cxDateEditDataDesossaInicial->setFocus();
            abortSilently();
        }
    };
    if (Sender == B_Imprime && m_pdfTarget.isEmpty()) {
        // The filters are checked, in the run's order, before the printer is asked for: nobody
        // should choose a printer to hear then that a date is wrong. No scratch row is written and
        // no report data read until the printer is chosen; a cancelled choice sends and says nothing.
        withFormMessages([&] {
            // Called here for its check alone; the result is not kept.
            parseProductionOrders(f.productionOrders);
            ReportRun::checkDeboningRange(f);
            run.readFamilyReference(f.family);
        });
        if (!escolheImpressora())
            return;
    }
    // A certificate that cannot sign stops the export before the report runs.
    std::unique_ptr<reportengine::PdfSigner> signer;
    // Without a PDF target or a request to sign, signer stays null, and writeTo receives that null
    // pointer.
    if (!m_pdfTarget.isEmpty() && m_pdfSigned)
        signer = configuredPdfSigner();
    // The page header takes the captions as the labels show them, so these must already have been
    // refreshed by the exit handlers. They are set before prepare.
    run.setHeaderCaptions(lblFamilia->text(), lblHabilitacao->text());
    withFormMessages([&] { run.prepare(f); });

    if (!m_pdfTarget.isEmpty()) {
        run.writeTo(m_pdfTarget, OutputFormat::Pdf, signer.get());
        return;
    }
    if (Sender == B_Imprime) {
        // The print system's refusals come back in Portuguese through the print-form base.
        imprime(run.report());
        return;
    }
    reportengine::Report &report = run.report();
    // The preview is a local object and is destroyed when Execute returns. The report and the run
    // that its callbacks use belong to the form and outlive it.
    forms::TCF_Preview7 preview(this);
    // Passed as a function, so no signer is created merely by opening the preview.
    preview.setPdfSignerSource([] { return configuredPdfSigner(); });
    // The workbook of the run on screen: the same rows and layout as the pages.
    preview.setWorkbookWriter([&run](const QString &path) { run.writeTo(path, OutputFormat::Xlsx); });
    preview.Execute(&report);
}

// ---- the search dialogs ----------------------------------------------------------------------

std::optional<double> TF_RMapeamentoDesossaV7::pickCode(const QString &sql)
{
    // The module's shared instance; a form opened outside the module (the command line, tests)
    // keeps one of its own.
    dialogs::TF_PesquisaGlobal7Report *dialog = dialogs::F_PesquisaGlobal7Report;
    if (!dialog) {
        // Made at the first pick and then kept, so later picks of either code reuse the same
        // dialog with a different SQL.
        if (!m_codeSearch)
            m_codeSearch = std::make_unique<dialogs::TF_PesquisaGlobal7Report>();
        dialog = m_codeSearch.get();
    }
    dialog->parametrosPesquisa.Sql = sql;
    const std::optional<QStringList> chosen = dialog->Open();
    // A cancelled search and an empty result are treated alike: no code, and the calling button
    // leaves its field alone.
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    // The first string returned is taken as the code. If it does not parse as a number the pick
    // ends in an error that quotes the text, so a query used here must return its code first.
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
