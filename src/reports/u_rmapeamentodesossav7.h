// TF_RMapeamentoDesossaV7: the filter form of the report "R13 - Mapeamento de Quartos
// Desossados", the module's one report. The user picks the production line, yield family,
// slaughter and deboning ranges, qualification, production orders, observation, display options
// and order; "&Visualiza" shows the report in the preview window, "&Imprime" sends it to the
// printer, both through B_VisualizaClick. Files (PDF, workbook) are written by the report run,
// from the preview's buttons or from the doors without a window (export, command line).
//
// The report itself (its data, its parameters, the template and what shapes it while it prints)
// belongs to the report run (reports/reportrun.h); the form owns one run for its whole life,
// so changes a run makes to the template and the logo loaded once stay with the form.
//
// Messages. What the form tells the user goes through message(): a message box on screen; for a
// form nobody sees (setHeadless: the command line's screenshot of it) the text becomes an error,
// since nobody is there to read a box.
//
// Thread: user-interface thread only. Needs Global_Library (data/global_library.h) with an open
// connection for FormShow, the exit handlers and the runs.
#pragma once

#include "forms/c_print_form7.h"
#include "reports/reportfilters.h"

#include <QHash>
#include <QMessageBox>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;

namespace r13::forms {
class TDateEdit;
class TNumEdit;
}
namespace r13::dialogs {
class TF_PesquisaGlobal7Report;
}

namespace r13::reports {

class ReportRun;

class TF_RMapeamentoDesossaV7 : public forms::TCF_Print_Form7 {
    Q_OBJECT
public:
    explicit TF_RMapeamentoDesossaV7(QWidget *parent = nullptr);
    ~TF_RMapeamentoDesossaV7() override;

    // A form that nobody sees: every message becomes an r13::Error instead of a box.
    void setHeadless(bool on) { m_headless = on; }
    bool headless() const { return m_headless; }

    // The form's controls as the report run reads them: each row of the filter table read from
    // its control.
    ReportFilters filters() const;
    // Sets the controls from `f` as a user would type them, top to bottom (the family and
    // qualification labels follow through their exit handlers, the date pairs through their
    // switches). Throws RunError(LineNotOffered) when the line list does not offer f's line.
    void setFilters(const ReportFilters &f);

    // The line list as the combo offers it: (id, description) in order.
    QList<QPair<double, QString>> lineList() const;
    // The chosen line's id (the combo's key value); 0 when the list is empty.
    double selectedLine() const;
    // Chooses the line with this id; false when the list does not offer it.
    bool selectLine(double id);

    ReportRun &reportRun();

    // Handlers (public so the launch, the export and the tests call them as the events do).
    void FormShow(QObject *Sender);
    void edtFamiliaExit(QObject *Sender);
    void edtHabilitacaoExit(QObject *Sender);
    void edtOrdemProducaoExit(QObject *Sender);
    void btnFamíliaClick(QObject *Sender);
    void btnHabiitacaoClick(QObject *Sender);
    void btnOrdemProducaoClick(QObject *Sender);
    void cbFiltrarDataAbateClick(QObject *Sender);
    void cbFiltrarDataDesossaClick(QObject *Sender);
    // F3 (key code 114) in a code field runs its pick action; other keys pass.
    void edtFamiliaKeyDown(QObject *Sender, int Key);
    void edtHabilitacaoKeyDown(QObject *Sender, int Key);
    void edtOrdemProducaoKeyDown(QObject *Sender, int Key);

    // Shows `text` in a message box with OK and `icon` (or, headless, throws it as an error).
    void message(const QString &text, QMessageBox::Icon icon);

    // The SQL the production-order picker runs for the current deboning dates.
    QString productionOrderPickSql();

    // What the last run computed (ImprimiDataEmissao, referencia_rastreabilidade, filtrarOP,
    // listaOPFiltro) lives in reportRun().state(); the two date switches are the form's.
    qint16 filtrarDataAbate = 0;
    qint16 filtrarDataDesossa = 0;

    // Controls (owned by the form), top to bottom.
    QLabel *Label1 = nullptr;
    QComboBox *DBLookupComboBoxLinha = nullptr;
    QLabel *Label2 = nullptr;
    forms::TNumEdit *edtFamilia = nullptr;
    QToolButton *btnFamília = nullptr;
    QLabel *lblFamilia = nullptr;
    QLabel *Label4 = nullptr;
    forms::TDateEdit *cxDateEditDataAbate = nullptr;
    forms::TDateEdit *cxDateEditDataAbateFinal = nullptr;
    QCheckBox *cbFiltrarDataAbate = nullptr;
    QLabel *Label5 = nullptr;
    forms::TDateEdit *cxDateEditDataDesossaInicial = nullptr;
    forms::TDateEdit *cxDateEditDataDesossaFinal = nullptr;
    QCheckBox *cbFiltrarDataDesossa = nullptr;
    QLabel *Label3 = nullptr;
    forms::TNumEdit *edtHabilitacao = nullptr;
    QToolButton *btnHabiitacao = nullptr;
    QLabel *lblHabilitacao = nullptr;
    QLabel *lblOrdemProducao = nullptr;
    QPlainTextEdit *edtOrdemProducao = nullptr;
    QToolButton *btnOrdemProducao = nullptr;
    QLabel *txtOrdemProducao = nullptr;
    QLabel *Label6 = nullptr;
    QPlainTextEdit *edtObservacao = nullptr;
    QCheckBox *cbCamarasSequestro = nullptr;
    QCheckBox *ckbExibePeso = nullptr;
    QCheckBox *ckbExibeHorario = nullptr;
    QCheckBox *CkB_ExibirLegenda = nullptr;
    QCheckBox *chkExebirCamara = nullptr;
    QLabel *Label7 = nullptr;
    QGroupBox *rgOrdenacao = nullptr;
    QRadioButton *rgOrdenacaoItem0 = nullptr;  // "Sequência Abate"
    QRadioButton *rgOrdenacaoItem1 = nullptr;  // "Horário da Desossa"

    int rgOrdenacaoItemIndex() const;
    void setRgOrdenacaoItemIndex(int index);

protected:
    void B_VisualizaClick(QObject *Sender) override;
    void B_ImprimeClick(QObject *Sender) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    // The code, date and memo rows from `firstTop` down; returns where the next row starts.
    int buildInputRows(int firstTop);
    // The display options and the order, from `firstTop` down.
    void buildOptionRows(int firstTop);
    // Tab order, exit and click handlers.
    void connectControls();
    void HabilitaDataAbate(bool Flag);
    void HabilitaDataDesossa(bool Flag);
    // Opens the shared code search with `sql`; the chosen code, or nothing on cancel.
    std::optional<double> pickCode(const QString &sql);
    // Opens the production-order picker with `sql`; the marked numbers (possibly none), or
    // nothing on cancel.
    std::optional<QStringList> pickProductionOrders(const QString &sql);

    // The control of a row of the filter table; throws r13::Error when the form has none.
    template <typename Control>
    Control *control(const FilterField &field) const;
    // What setting a control runs after it, by control name, as leaving it or clicking it does.
    QHash<QString, std::function<void()>> m_afterSet;

    std::unique_ptr<ReportRun> m_reportRun;
    std::unique_ptr<dialogs::TF_PesquisaGlobal7Report> m_codeSearch;
    QList<QPair<double, QString>> m_lines;
    bool m_headless = false;
};

} // namespace r13::reports
