// TF_PesquisaMultiplaSelecao7: the multiple-selection search dialog. The caller's SELECT starts
// with the tick column SEL (0 for every row); the user ticks rows (by clicking, or with the
// three marking buttons), may narrow them with the one-field search (each search starts the
// ticks afresh) and gets back one field of every ticked row as text. The caller creates the
// dialog for one call of Open and deletes it afterwards.
//
// Thread: user-interface thread only; needs the module's connection (data::mainConnection()).
#pragma once

#include "dialogs/searchdialog.h"

#include <QStringList>
#include <optional>

namespace r13::dialogs {

class TF_PesquisaMultiplaSelecao7 : public TSearchDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaMultiplaSelecao7(QWidget *parent = nullptr);
    ~TF_PesquisaMultiplaSelecao7() override;

    // Shows the rows of `SQL`. Returns nothing unless the user confirms; otherwise the field at
    // 0-based position ResultField (SEL being 0) of every ticked row, in the rows' order, as
    // text (an empty list when nothing is ticked). DefaultField (0-based, SEL counted) and
    // DefaultOperator (1-based; 3 = "Contendo") preselect the search; OrderField, when not empty,
    // orders the rows. Errors reach the caller.
    std::optional<QStringList> Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator,
                                    const QString &OrderField);

    // Components beyond the common ones (owned by the dialog).
    QTableView *cxGrid1 = nullptr;

    // Handlers, as the events run them.
    void B_LocalizaClick() override;

protected:
    void cdsMainAfterOpen() override;
};

} // namespace r13::dialogs
