// TF_PesquisaGlobal7: the single-choice search dialog. The caller hands it a SELECT and gets back
// one field of the row the user picks. The rows show in a grid whose column titles order them
// (in the database); with pgWordSearch the one-field search panel narrows them. The module keeps
// one instance, F_PesquisaGlobal7, for its whole life.
//
// Thread: user-interface thread only; needs the module's connection (data::mainConnection()).
#pragma once

#include "core/variant.h"
#include "dialogs/searchdialog.h"

namespace r13::dialogs {

class TF_PesquisaGlobal7 : public TSearchDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal7(QWidget *parent = nullptr);
    ~TF_PesquisaGlobal7() override;

    // Shows the rows of `SQL` and returns, when the user confirms, the value of the field at
    // 1-based position ResultField of the current row, with the field's own type (null when there
    // is no row); otherwise the null variant. DefaultField (1-based, counting every field) and
    // DefaultOperator (1-based in the comparison list; 3 = "Contendo") preselect the search;
    // pgSingle hides the search panel. OrderField, when not empty, orders the rows at first.
    // Errors (an invalid SQL) reach the caller.
    Variant Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                 const QString &OrderField);

    QTableView *DBGrid1 = nullptr;

    // Handlers, as the events run them.
    void B_LocalizaClick() override;
    void DBGrid1DblClick();
    // Orders the rows by the field of the grid column `column`, keeping the search.
    void DBGrid1TitleClick(int column);

protected:
    void cdsMainAfterOpen() override;
};

// The module's instance; created at start-up and freed by LibExit.
extern TF_PesquisaGlobal7 *F_PesquisaGlobal7;

} // namespace r13::dialogs
