// The print-form base: tool bar, printer dialog, context menu and the guard of the report
// buttons; see c_print_form7.h.
#include "forms/c_print_form7.h"

#include "core/error.h"
#include "forms/apperrors.h"
#include "forms/toolbarlook.h"
#include "forms/printmessages.h"
#include "reportengine/report.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolBar>
#include <QToolButton>

namespace r13::forms {

// Builds the report window's buttons and matching menu, and turns a button click into one guarded
// run of a derived form's action. A click goes through runHandler() to ExecutaVisualizaClick() or
// ExecutaImprimeClick(), then runGuarded(), then a stored function that calls the virtual
// B_VisualizaClick() or B_ImprimeClick(). Both report buttons share one busy flag, so neither
// action can start inside the other. An action that prints calls escolheImpressora() first and
// imprime() after it returns true, because the printer object edited by the dialog is the one
// imprime() reads its options from.
TCF_Print_Form7::TCF_Print_Form7(QWidget *parent) : TCF_Global_Form7(parent)
{
    setObjectName(QStringLiteral("CF_Print_Form7"));
    setWindowTitle(QStringLiteral("Relatorio"));
    // System menu only: no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setClientSize(481, 199);

    B_Visualiza = addToolButton(QStringLiteral("B_Visualiza"), QStringLiteral("&Visualiza"),
                                QStringLiteral("Exibir o relatório em vídeo"));
    B_Imprime = addToolButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                              QStringLiteral("Imprimir o relatório"));
    Template_Separator2 = new ToolBarDivider(ToolBar1);
    Template_Separator2->setObjectName(QStringLiteral("Template_Separator2"));
    ToolBar1->addWidget(Template_Separator2);
    B_Sair = addToolButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"));

    Print_PopupMenu = new QMenu(this);
    Print_PopupMenu->setObjectName(QStringLiteral("Print_PopupMenu"));
    Visualiza1 = Print_PopupMenu->addAction(QStringLiteral("&Visualiza"));
    Visualiza1->setObjectName(QStringLiteral("Visualiza1"));
    Visualiza1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    Imprime1 = Print_PopupMenu->addAction(QStringLiteral("&Imprime"));
    Imprime1->setObjectName(QStringLiteral("Imprime1"));
    Imprime1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    N2 = Print_PopupMenu->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    Sair1 = Print_PopupMenu->addAction(QStringLiteral("&Sair"));
    Sair1->setObjectName(QStringLiteral("Sair1"));
    Sair1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));

    // The stored slot catches whatever ExecutaVisualizaClick() raises, since an exception must not
    // travel through Qt's signal delivery.
    connect(B_Visualiza, &QToolButton::clicked, this,
            [this] { runHandler(this, [this] { ExecutaVisualizaClick(B_Visualiza); }); });
    connect(B_Imprime, &QToolButton::clicked, this,
            [this] { runHandler(this, [this] { ExecutaImprimeClick(B_Imprime); }); });
    connect(B_Sair, &QToolButton::clicked, this, [this] { runHandler(this, [this] { B_SairClick(B_Sair); }); });
    connect(Visualiza1, &QAction::triggered, this,
            [this] { runHandler(this, [this] { Visualiza1Click(Visualiza1); }); });
    connect(Imprime1, &QAction::triggered, this, [this] { runHandler(this, [this] { Imprime1Click(Imprime1); }); });
    connect(Sair1, &QAction::triggered, this, [this] { runHandler(this, [this] { Sair1Click(Sair1); }); });

    FormCreate();
}

// Defined here, where QPrinter is a complete type: the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
TCF_Print_Form7::~TCF_Print_Form7() = default;

QToolButton *TCF_Print_Form7::addToolButton(const QString &name, const QString &caption, const QString &hint)
{
    auto *button = new QToolButton(ToolBar1);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setAutoRaise(true);             // flat
    button->setFocusPolicy(Qt::NoFocus);    // a click leaves the focus in the field being edited
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFixedSize(65, 26);
    button->setFont(formFont(8, true));
    QPalette pal = button->palette();
    pal.setColor(QPalette::ButtonText, QColor(0, 0, 128));  // navy
    button->setPalette(pal);
    ToolBar1->addWidget(button);
    return button;
}

// Runs inside the constructor, when virtual calls still resolve to this class. The lambdas
// postpone the call until a click, by which time the derived form is complete.
void TCF_Print_Form7::FormCreate()
{
    // The clicks reach the derived form's actions only through the guard. The saved handlers
    // call the virtual placeholders, so a derived form's override is what runs.
    EventoVisualizaFilho = [this](QObject *sender) { B_VisualizaClick(sender); };
    EventoImprimeFilho = [this](QObject *sender) { B_ImprimeClick(sender); };
    BotaoClicado = false;
}

void TCF_Print_Form7::ExecutaVisualizaClick(QObject *Sender)
{
    runGuarded(EventoVisualizaFilho, Sender);
}

void TCF_Print_Form7::ExecutaImprimeClick(QObject *Sender)
{
    runGuarded(EventoImprimeFilho, Sender);
}

// The order matters: leave the field, test the flag, set it, run the action. An error from
// clearActiveControl() ends the click before the flag is touched, so the next click starts
// normally.
void TCF_Print_Form7::runGuarded(const std::function<void(QObject *)> &action, QObject *Sender)
{
    // The focused field is left first, so its exit handler validates what was typed before the
    // action reads it.
    clearActiveControl();
    // Example: a first click sets the flag and its action opens a window that pumps events; a
    // second click arrives here, finds true and is aborted. Release has not been constructed for
    // that second call, so its unwinding leaves the first click's flag set.
    if (BotaoClicado)
        abortSilently();
    BotaoClicado = true;
    // Released however the action ends. The action may close the form; deleting it is always
    // deferred past this call, but check anyway.
    struct Release {
        // Becomes null if the form is destroyed during the action, so the destructor then skips
        // the write to the dead form.
        QPointer<TCF_Print_Form7> form;
        ~Release()
        {
            if (form)
                form->BotaoClicado = false;
        }
    } release{this};
    action(Sender);
}

void TCF_Print_Form7::B_VisualizaClick(QObject *) {}

void TCF_Print_Form7::B_ImprimeClick(QObject *) {}

// Closes directly, without consulting BotaoClicado or calling clearActiveControl().
void TCF_Print_Form7::B_SairClick(QObject *)
{
    close();
}

QPrinter *TCF_Print_Form7::printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>();
    return m_printer.get();
}

// Parented to the form, which deletes it, so the member is a plain pointer. It stays bound to the
// object printer() returns, and choices accepted in one run are still there for the next.
QPrintDialog *TCF_Print_Form7::PrintDialog1()
{
    if (!m_printDialog) {
        m_printDialog = new QPrintDialog(printer(), this);
        m_printDialog->setObjectName(QStringLiteral("PrintDialog1"));
        m_printDialog->setOption(QAbstractPrintDialog::PrintPageRange, true);
    }
    return m_printDialog;
}

// False means only that the dialog was cancelled. With no printer the abort leaves by exception,
// so the dialog is never built or shown and the caller's remaining steps do not run.
bool TCF_Print_Form7::escolheImpressora()
{
    if (!hasPrinter()) {
        warnNoPrinter(this, PrintPlace::Form);
        abortSilently();
    }
    QPrintDialog *dialog = PrintDialog1();
    // The pages are counted only as the report is laid out, after this choice.
    dialog->setMinMax(1, kMaxPrintPages);
    return dialog->exec() == QDialog::Accepted;
}

// Takes the options from printer() at the moment of the call. If the dialog was never accepted,
// they are those of the QPrinter as it was created.
void TCF_Print_Form7::imprime(reportengine::Report &report)
{
    printWithMessages(report, reportengine::PrintOptions::fromPrinter(*printer()));
}

void TCF_Print_Form7::B_ConfiguraClick(QObject *)
{
    PrintDialog1()->exec();
}

// Going through click() makes the menu item obey the button's state: a disabled button ignores it.
// Errors are already handled by the button's own slot, so the outer runHandler() sees a normal
// end.
void TCF_Print_Form7::Visualiza1Click(QObject *)
{
    B_Visualiza->click();
}

void TCF_Print_Form7::Imprime1Click(QObject *)
{
    B_Imprime->click();
}

void TCF_Print_Form7::Sair1Click(QObject *)
{
    B_Sair->click();
}

void TCF_Print_Form7::attachPrintPopupMenu(QWidget *widget)
{
    // For the form itself the short-cuts work across the whole window; for a control, only while
    // it or one of its children has the focus. The context is stored in the shared actions, so the
    // latest call decides it for widgets attached earlier too.
    const Qt::ShortcutContext context = widget == this ? Qt::WindowShortcut : Qt::WidgetWithChildrenShortcut;
    for (QAction *action : Print_PopupMenu->actions())
        action->setShortcutContext(context);
    widget->addActions(Print_PopupMenu->actions());
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives a position local to the widget, while popup() expects screen coordinates.
    // With the menu as context object, the connection ends when the menu is destroyed.
    connect(widget, &QWidget::customContextMenuRequested, Print_PopupMenu,
            [this, widget](const QPoint &pos) { Print_PopupMenu->popup(widget->mapToGlobal(pos)); });
}

} // namespace r13::forms
