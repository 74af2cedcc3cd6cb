// Printing messages in Portuguese; see printmessages.h.
#include "forms/printmessages.h"

#include "core/error.h"
#include "forms/apperrors.h"
#include "forms/qttranslations.h"
#include "reportengine/report.h"

#include <QMessageBox>
#include <QPrinterInfo>

namespace r13::forms {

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

void warnNoPrinter(QWidget *parent, PrintPlace where)
{
    QMessageBox box(QMessageBox::Warning, messageTitle(parent), noPrinterMessage(where), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("SemImpressora"));
    box.exec();
}

namespace {

// The range was typed in the printer dialog before the report's end was known: say what the
// report has, in the words and numbers of the range typed.
QString pageRangeMessage(const reportengine::PageRangeError &e, bool toFile)
{
    const QLocale locale = moduleLocale();
    const int pages = e.pageCount();
    const QString has = pages == 1 ? QStringLiteral("só 1 página") : QStringLiteral("só %1 páginas").arg(locale.toString(pages));
    QString missing;
    if (e.toPage() <= 0)
        missing = QStringLiteral("as páginas a partir da %1 não existem").arg(locale.toString(e.fromPage()));
    else if (e.toPage() == e.fromPage())
        missing = QStringLiteral("a página %1 não existe").arg(locale.toString(e.fromPage()));
    else
        missing = QStringLiteral("as páginas de %1 a %2 não existem").arg(locale.toString(e.fromPage()), locale.toString(e.toPage()));
    const QString choose = pages == 1 ? QStringLiteral("Escolha a página 1")
                                      : QStringLiteral("Escolha páginas de 1 a %1").arg(locale.toString(pages));
    return QStringLiteral("O relatório tem %1: %2, e nada foi %3. %4 e tente de novo.")
        .arg(has, missing, toFile ? QStringLiteral("gravado") : QStringLiteral("impresso"), choose);
}

} // namespace

void printWithMessages(reportengine::Report &report, const reportengine::PrintOptions &options)
{
    printWithMessages([&report](const reportengine::PrintOptions &o) { report.print(o); }, options);
}

void printWithMessages(const PrintSender &send, const reportengine::PrintOptions &options)
{
    try {
        send(options);
    } catch (const reportengine::PageRangeError &e) {
        throw Error(pageRangeMessage(e, !options.outputFile.isEmpty()));
    } catch (const Error &e) {
        if (!options.outputFile.isEmpty())
            throw Error(QStringLiteral("O relatório não foi gravado em %1 (%2). Escolha outro arquivo ou outra pasta e "
                                       "tente de novo.")
                            .arg(options.outputFile, e.message()));
        const QString printer = options.printerName.isEmpty() ? QStringLiteral("padrão") : options.printerName;
        throw Error(QStringLiteral("O relatório não foi impresso: a impressora \"%1\" ou o sistema de impressão "
                                   "recusou o trabalho (%2). Verifique se a impressora está instalada, ligada e "
                                   "disponível, e tente imprimir de novo.")
                        .arg(printer, e.message()));
    }
}

} // namespace r13::forms
