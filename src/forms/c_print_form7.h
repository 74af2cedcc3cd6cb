// The ancestor of every report form: a tool bar with "&Visualiza", "&Imprime" and "&Sair", a
// printer dialog, a context menu that mirrors the buttons, and the guard around the two report
// buttons.
//
// A derived report form supplies its "show" and "print" actions by overriding B_VisualizaClick
// and B_ImprimeClick (one override may serve both, telling them apart by the sender, which is the
// button). It must not connect anything else to the buttons' clicked signals: every click goes
// through ExecutaVisualizaClick / ExecutaImprimeClick, which
//   1. take the focus off the focused field, running its exit handler first (an error there ends
//      the click: nothing else happens);
//   2. drop, without a trace, a click that arrives while an action of either button is still
//      running (the action may pump messages, e.g. while a preview window is open);
//   3. run the action and release the guard however it ends; errors travel on to the message
//      loop's handling (apperrors.h), the silent abort shows nothing.
#pragma once

#include "forms/c_global_form7.h"
#include "forms/printmessages.h"

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QPrintDialog;
class QPrinter;
class QToolButton;

namespace r13::reportengine {
class Report;
}

namespace r13::forms {

class TCF_Print_Form7 : public TCF_Global_Form7 {
    Q_OBJECT
public:
    explicit TCF_Print_Form7(QWidget *parent = nullptr);
    ~TCF_Print_Form7() override;

    // The guarded click handlers installed on B_Visualiza and B_Imprime. They raise what the
    // exit handler or the action raises, and the silent abort for a click dropped by the guard.
    void ExecutaVisualizaClick(QObject *Sender);
    void ExecutaImprimeClick(QObject *Sender);

    // True exactly while the action of a report button runs.
    bool isActionRunning() const { return BotaoClicado; }

    void B_SairClick(QObject *Sender);      // closes the form
    void B_ConfiguraClick(QObject *Sender); // opens PrintDialog1 (for a printer set-up button)
    // The context menu's items click the buttons, so they go through the same guard.
    void Visualiza1Click(QObject *Sender);
    void Imprime1Click(QObject *Sender);
    void Sair1Click(QObject *Sender);

    // Makes Print_PopupMenu the context menu of `widget` (the form itself or one of its
    // controls) and its short-cuts active there. The base attaches it nowhere.
    void attachPrintPopupMenu(QWidget *widget);

    // Before a print run reads any data: with no printer installed at all, says so and ends the
    // action (silent abort); otherwise shows PrintDialog1 (printer, pages, copies). False when
    // the person cancelled it: then nothing is sent and nothing is said.
    bool choosePrinter();
    // Sends the report through `send` (the report's own print path) to the printer chosen in
    // PrintDialog1. A refusal of the print system comes back as an error in Portuguese that says
    // what failed and what to do.
    void printOnChosenPrinter(const PrintSender &send);

    // The printer the dialog edits; made on first use.
    QPrinter *printer();
    // The printer dialog, page-range selection enabled; made on first use.
    QPrintDialog *PrintDialog1();

    // Components (owned by the form).
    QToolButton *B_Visualiza = nullptr;
    QToolButton *B_Imprime = nullptr;
    QWidget *Template_Separator2 = nullptr;
    QToolButton *B_Sair = nullptr;
    QMenu *Print_PopupMenu = nullptr;
    QAction *Visualiza1 = nullptr;
    QAction *Imprime1 = nullptr;
    QAction *N2 = nullptr;
    QAction *Sair1 = nullptr;

protected:
    // Placeholders for the derived form's actions; the base's do nothing.
    virtual void B_VisualizaClick(QObject *Sender);
    virtual void B_ImprimeClick(QObject *Sender);

private:
    void FormCreate();
    void runGuarded(const std::function<void(QObject *)> &action, QObject *Sender);
    QToolButton *addToolButton(const QString &name, const QString &caption, const QString &hint);

    bool BotaoClicado = false;
    std::function<void(QObject *)> EventoVisualizaFilho;
    std::function<void(QObject *)> EventoImprimeFilho;
    std::unique_ptr<QPrinter> m_printer;
    QPrintDialog *m_printDialog = nullptr;
};

} // namespace r13::forms
