// Printing messages in Portuguese; see printmessages.h.
#include "forms/printmessages.h"

#include "core/error.h"
#include "forms/apperrors.h"
#include "reportengine/report.h"

#include <QMessageBox>
#include <QPrinterInfo>

namespace r13::forms {

// Checks for a printer, words the warning shown when there is none, and turns a failed print run
// into an error a person can act on. The check and the warning are separate steps:
// printWithMessages() does not call hasPrinter(), so the caller decides when to ask.
bool hasPrinter()
{
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

QString noPrinterMessage(PrintPlace where)
{
    const QString instead = where == PrintPlace::Form ? QStringLiteral("para ver o relatório na tela, use \"Visualiza\"")
                                                      : QStringLiteral("para guardar o relatório, use \"PDF\"");
    return QStringLiteral("Não há nenhuma impressora instalada neste computador, por isso o relatório não pode ser "
                          "impresso. Instale uma impressora (ou peça ao suporte que instale) e tente de novo; %1.")
        .arg(instead);
}

// exec() blocks until the box is closed.
void warnNoPrinter(QWidget *parent, PrintPlace where)
{
    QMessageBox box(QMessageBox::Warning, messageTitle(parent), noPrinterMessage(where), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("SemImpressora"));
    box.exec();
}

void printWithMessages(reportengine::Report &report, const reportengine::PrintOptions &options)
{
    try {
        report.print(options);
    } catch (const Error &e) {
        // A file name in the options means the run was writing a file, so the advice is about the
        // path and no printer is named. Both values go into one arg() call, so a "%1" inside a
        // file name is not taken for a placeholder.
        if (!options.outputFile.isEmpty())
            throw Error(QStringLiteral("O relatório não foi gravado em %1 (%2). Escolha outro arquivo ou outra pasta e "
                                       "tente de novo.")
                            .arg(options.outputFile, e.message()));
        // An empty name stands for the default printer and is worded that way in the message.
        const QString printer = options.printerName.isEmpty() ? QStringLiteral("padrão") : options.printerName;
        throw Error(QStringLiteral("O relatório não foi impresso: a impressora \"%1\" ou o sistema de impressão "
                                   "recusou o trabalho (%2). Verifique se a impressora está instalada, ligada e "
                                   "disponível, e tente imprimir de novo.")
                        .arg(printer, e.message()));
    }
}

} // namespace r13::forms
