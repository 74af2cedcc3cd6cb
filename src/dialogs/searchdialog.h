// What the three search dialogs share: the white tool-bar strip with "&OK", "&Cancela" and
// "&Localizar", the one-field search panel (field list, comparison list, search box, letter-case
// options), the grid over the rows of the wrapped query, the two context menus and the keyboard
// (Enter searches in the search box and confirms elsewhere, Esc cancels, F3 searches), and for
// the dialogs with a tick column the three marking buttons.
//
// Each dialog lays the panel out its own way and runs its own search (B_LocalizaClick); this
// class keeps the wrapped query's text, runs it into cdsMain with the search value bound, and
// offers the steps the searches have in common.
//
// Handlers the user starts run as the message loop runs them (forms/apperrors.h): an error gets
// the standard error message and the dialog stays open; the silent abort shows nothing.
//
// Thread: user-interface thread only. Queries run on the module's connection
// (data::mainConnection()), which must exist when a dialog opens its query.
#pragma once

#include "db/clientdataset.h"
#include "db/query.h"
#include "dialogs/searchquery.h"

#include <QDialog>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QLineEdit;
class QMenu;
class QRadioButton;
class QTableView;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace r13::dialogs {

class DataSetModel;

// Shows the hourglass cursor until the end of the scope, however the scope ends.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

class TSearchDialog : public QDialog {
    Q_OBJECT
public:
    ~TSearchDialog() override;

    // Public state that the dialogs' callers may set. WordSearch and TableForm are not used.
    int ResultField = 0;
    bool WordSearch = false;
    QWidget *TableForm = nullptr;

    // Components (owned by the dialog).
    QFrame *Panel_ToolBar = nullptr;
    QFrame *Panel_TopToolBar = nullptr;
    QFrame *Bevel_Panel = nullptr;
    QToolBar *ToolBar2 = nullptr;  // null where the buttons sit on the strip itself
    QToolButton *B_OK = nullptr;
    QToolButton *B_Cancela = nullptr;
    QWidget *ToolButton2 = nullptr;  // divider
    QToolButton *B_Localiza = nullptr;
    QToolButton *B_Tabela = nullptr;
    QFrame *Panel1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QLineEdit *Word_Search = nullptr;
    QRadioButton *RadioMaiuscula = nullptr;
    QRadioButton *RadioMinuscula = nullptr;
    QRadioButton *RadioIdentico = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Pesquisar1 = nullptr;
    QAction *N1 = nullptr;
    QAction *OK1 = nullptr;
    QAction *Cancela1 = nullptr;
    QMenu *PopupMenu2 = nullptr;
    QAction *Localizar1 = nullptr;
    // The marking buttons of a dialog with a tick column (addMarkButtons()); null in the others.
    QToolButton *b_SelecionarTodos = nullptr;
    QToolButton *b_DesmarcarTodos = nullptr;
    QToolButton *b_InverterSelecao = nullptr;

    // The grid and its data.
    QTableView *grid() const { return m_grid; }
    db::ClientDataSet &dataSet() { return *cdsMain; }
    DataSetModel *model() const { return m_model; }
    // The lines of the wrapped query as they stand.
    const QStringList &queryLines() const { return m_lines; }
    // What the search condition binds to :VALOR_PESQUISA (null: no search or an empty value).
    const Variant &searchBinding() const { return m_searchValue; }

    // The form's tag: 1 focuses the search box when the dialog shows, 0 the grid.
    int tag() const { return m_tag; }

    // Handlers, as the events run them.
    void B_OKClick();
    void B_CancelaClick();
    virtual void B_LocalizaClick() = 0;
    void Word_SearchChange();
    void Word_SearchKeyDown(int key);
    void Localizar1Click();
    void Pesquisar1Click();
    void OK1Click();
    void Cancela1Click();
    void b_SelecionarTodosClick();
    void b_DesmarcarTodosClick();
    void b_InverterSelecaoClick();

protected:
    // formName: the objectName; the grid is named gridName; ToolBar2 exists when withToolBar.
    TSearchDialog(QWidget *parent, const QString &formName, const QString &gridName, QSize clientSize, int panel1Height,
                  bool withToolBar);

    // Makes the strip's top margin a line of this colour and height (the buttons' row takes the
    // rest of the strip).
    void setTopLine(const QColor &colour, int height);
    // Shows or hides the "&Localizar" button.
    void showLocalizar(bool visible);

    void setVisible(bool visible) override;

    // Hook run after every opening of cdsMain (before the grid is placed on the first row).
    virtual void cdsMainAfterOpen() {}
    // Runs when the dialog is shown, once the window is up: the focus goes to the search box
    // when tag() is 1, to the grid otherwise.
    virtual void FormShow();

    // Replaces the query text by the caller's SELECT wrapped between prefix and suffix lines.
    void setWrappedQuery(const QString &prefix, const QString &sql, const QString &suffix, const QString &orderField);
    QStringList &lines() { return m_lines; }
    // Runs the query text into cdsMain (binding the search value) and puts the grid on its
    // first row. closeDataSet() empties the grid.
    void openDataSet();
    void closeDataSet();

    // Puts the condition of the search panel's current field, comparison, case option and text
    // between the markers and computes the value it binds.
    void prepareSearch();
    CaseOption caseOption() const;
    // Field names of the last opening, in select-list order.
    const QStringList &fieldNames() const { return m_fieldNames; }
    // Refills the field list with fieldNames().
    void fillFieldList();
    // Selects the field list's item at index; an index out of range selects no item (the list is
    // then left without a current field rather than raising).
    void selectField(int index);
    void selectComparison(int index);

    // The automatic pick after a search: no rows, nothing; two or more, the grid goes back to
    // the first row and the search ends with the silent abort; exactly one: true.
    bool onlyOneRow();

    // The tick column's width, in pixels.
    static constexpr int kCheckColumnWidth = 41;
    // Makes the three marking buttons ("Selecionar Todos", "Desmarcar Todos", "Inverter
    // Seleção") on `parent`, each `size` big and wired to its handler; the caller places them.
    void addMarkButtons(QWidget *parent, QSize size);
    // Marking of every row's "SEL" field: to 1, to 0 or inverted; the current row stays.
    enum class Mark { All, None, Invert };
    void markRows(Mark mark);
    // The "SEL" field's index; raises the dataset's field-not-found error without one.
    int selField();

    // Puts the grid on the dataset's current record.
    void syncCurrentRow();
    void focusGrid();
    void focusSearchBox();
    void setTag(int tag) { m_tag = tag; }
    // Runs a handler the way the message loop does; false when it ended with an error or abort.
    bool run(const std::function<void()> &handler);

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    std::unique_ptr<db::Query> query;
    std::unique_ptr<db::ClientDataSet> cdsMain;
    QTableView *m_grid = nullptr;
    DataSetModel *m_model = nullptr;
    QVBoxLayout *m_layout = nullptr;  // strip, Panel1, grid; a dialog may add below

private:
    void buildStrip(bool withToolBar);
    void buildPanel1(int height);
    void buildMenus();
    void gridRowChanged(const QModelIndex &current);

    QWidget *m_buttonRow = nullptr;
    QStringList m_lines;
    QStringList m_fieldNames;
    QList<db::DataType> m_fieldTypes;
    Variant m_searchValue;
    int m_tag = 0;
    bool m_showPending = false;
};

} // namespace r13::dialogs
