// TF_PesquisaGlobal7Report: the pick-a-code dialog of the report filters. The caller puts its
// SELECT (and, if it likes, the other search parameters) in parametrosPesquisa and calls Open();
// the dialog runs the first search as it shows, lets the user search one field, filter on an
// active/inactive status column and, in multiple-selection mode, tick rows; it returns the
// chosen values as text. After every call the parameters are back at their reset values. The
// module keeps one instance, F_PesquisaGlobal7Report, for its whole life.
//
// Thread: user-interface thread only; needs the module's connection (data::mainConnection()).
#pragma once

#include "core/variant.h"
#include "dialogs/searchdialog.h"

#include <QStringList>
#include <optional>

class QCheckBox;

namespace r13::dialogs {

// The calling parameters, with the values LimpaParametros() sets.
struct TParametrosPesquisa {
    QString Sql;                                           // the caller's SELECT
    Variant ResultField = Variant::fromInt32(1);           // not read by Open
    Variant DefaultField = Variant::fromInt32(2);          // 1-based, in the searchable fields
    Variant DefaultOperator = Variant::fromInt32(3);       // 1-based, in the comparisons (3 = "Contendo")
    QString nomeCampoAtivo;                                // status column (1 active, 0 inactive), upper case
    pgStyle Style = pgWordSearch;                          // not read: the search panel always shows
    bool utilizaMultiplasSelecao = false;                  // tick column and several results
};

class TF_PesquisaGlobal7Report : public TSearchDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal7Report(QWidget *parent = nullptr);
    ~TF_PesquisaGlobal7Report() override;

    TParametrosPesquisa parametrosPesquisa;

    // Shows the rows of parametrosPesquisa.Sql. Returns nothing when the user cancels or closes
    // the dialog, or when preparing the dialog fails (no message); otherwise a list with one text
    // per chosen row: the field at position ResultField of the current row (single choice), or the
    // field after the tick column of every ticked row (multiple selection; the only row when there
    // is exactly one, ticked or not). The parameters are reset in every case.
    std::optional<QStringList> Open();

    // Resets parametrosPesquisa.
    void LimpaParametros();

    // Components beyond the common ones (owned by the dialog).
    QTableView *cxGrid1 = nullptr;
    QFrame *Panel3 = nullptr;
    QFrame *pnlAtivo = nullptr;
    QCheckBox *chkAtivos = nullptr;
    QCheckBox *chkInativos = nullptr;
    QFrame *pnlMultiplasSelecao = nullptr;

    // The grid's tick column and status column: dataset field indexes (-1 while unbound).
    int grdColunSelecionado() const;
    int grdAtivo() const { return m_statusField; }

    // Handlers, as the events run them.
    void B_LocalizaClick() override;
    void chkAtivosClick();
    void chkInativosClick();
    void cxGrid1DBTableView1DblClick();

    // The message of a search with neither status box ticked.
    static QString situacaoMessage();

protected:
    void FormShow() override;
    void cdsMainAfterOpen() override;
    void done(int r) override;

private:
    void MontaConsultaBase();
    void wrapBaseQuery();
    void runStatusSearch();
    bool statusFilterShown() const;
    QString statusFieldName() const;

    bool vAtualizandoCheck = false;
    int m_statusField = -1;
    bool m_autoWidth = true;
};

// The module's instance; created at start-up and freed by LibExit.
extern TF_PesquisaGlobal7Report *F_PesquisaGlobal7Report;

} // namespace r13::dialogs
