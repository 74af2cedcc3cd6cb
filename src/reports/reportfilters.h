// The filters and display options of the R13 report: every control of the filter form
// TF_RMapeamentoDesossaV7 as one value, and the two texts that carry it outside a window:
//
//  - filter text (headless export): lines Name=Value with the rules of the connection-parameter
//    text (CR LF, CR or LF end a line; the name is everything before the first "=", the value
//    everything after it, neither trimmed; names compare without regard to letter case; the first
//    occurrence wins). The two memo keys, ORDEM_PRODUCAO and OBSERVACAO, are the exception: each
//    occurrence is one more line of the memo, in the order given. A missing key keeps the value
//    the form shows at start (see atShow).
//  - command-line options (r13 query, legend, render, preview): the same items under the names
//    of column `option` in filterKeys(); `--NAME VALUE`, memo options repeatable.
//
// Keys, their command-line options and values (numbers are plain decimals with "." or ","; dates
// dd/mm/yyyy, date-times dd/mm/yyyy hh:nn[:ss]; switches 0 or 1):
//
//   LINHA                 --line ID              production line id (the line combo's key)
//   FAMILIA               --family CODE          yield-family code, 0 = all
//   DATA_ABATE            --slaughter-from DATE  first slaughter date
//   DATA_ABATE_FINAL      --slaughter-to DATE    last slaughter date
//   FILTRAR_DATA_ABATE    --slaughter-filter 0|1 slaughter-date box
//   DATA_DESOSSA_INICIAL  --entry-from DT        first deboning entry date-time
//   DATA_DESOSSA_FINAL    --entry-to DT          last deboning entry date-time
//   FILTRAR_DATA_DESOSSA  --entry-filter 0|1     deboning-date box
//   HABILITACAO           --qualification ID     market qualification (slaughter destination), 0 = all
//   ORDEM_PRODUCAO        --production-order N   one line of the production-order memo, as typed
//   OBSERVACAO            --observation TEXT     one line of the observation memo
//   CAMARAS_SEQUESTRO     --sequestration 0|1    "Imprimir Carcaças contidas em Câmaras de Sequestro"
//   EXIBE_PESO            --weight 0|1           "Exibir Peso da Desossa"
//   EXIBE_HORARIO         --time 0|1             "Exibir Horário da Desossa"
//   EXIBIR_LEGENDA        --legend 0|1           "Exibir Quadro Legenda"
//   EXIBIR_CAMARA         --chill-room 0|1       "Exibir a Coluna Câmara"
//   ORDENACAO             --order-by 0|1         0 "Sequência Abate", 1 "Horário da Desossa"
//
// Giving a date of a range (either limit) switches that range's filter on, as ticking its box
// does, unless the same text or command line also sets its switch explicitly (either order).
// Every value is checked when it is read; a bad one throws FilterError naming the key (or the
// option) and the value.
#pragma once

#include "core/datetime.h"
#include "core/error.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace r13::reports {

struct ReportFilters {
    double line = 0;                    // DBLookupComboBoxLinha key value; 0: none chosen
    double family = 0;                  // edtFamilia, 0 = all families
    DateTime slaughterFrom = 0;         // cxDateEditDataAbate (date only)
    DateTime slaughterTo = 0;           // cxDateEditDataAbateFinal (date only)
    bool filterSlaughterDate = true;    // cbFiltrarDataAbate
    DateTime entryFrom = 0;             // cxDateEditDataDesossaInicial (date and time)
    DateTime entryTo = 0;               // cxDateEditDataDesossaFinal (date and time)
    bool filterEntryDate = false;       // cbFiltrarDataDesossa
    double qualification = 0;           // edtHabilitacao, 0 = all qualifications
    QStringList productionOrders;       // edtOrdemProducao lines, as typed (blank ones included)
    QStringList observation;            // edtObservacao lines, as typed (blank ones included)
    bool sequestrationRooms = true;     // cbCamarasSequestro
    bool showWeight = true;             // ckbExibePeso
    bool showTime = true;               // ckbExibeHorario
    bool showLegend = true;             // CkB_ExibirLegenda
    bool showChillRoom = true;          // chkExebirCamara
    int orderBy = 0;                    // rgOrdenacao item index, 0 or 1

    // The form's values right after FormShow for a server clock `now` and the first line of the
    // line list: both slaughter dates the date of now, both deboning limits now itself, the
    // slaughter box ticked and the deboning box clear, every display option ticked, order 0.
    static ReportFilters atShow(DateTime now, double firstLine);

    // The observation as the memo holds it (lines joined by line feeds).
    QString observationText() const { return observation.join(QLatin1Char('\n')); }

    bool operator==(const ReportFilters &) const = default;
};

// A filter key or option that is unknown, or a value it cannot take. message() names both.
class FilterError : public Error {
public:
    FilterError(const QString &name, const QString &value, const QString &message)
        : Error(message), m_name(name), m_value(value) {}
    const QString &name() const { return m_name; }    // the key or the option as written
    const QString &value() const { return m_value; }

private:
    QString m_name, m_value;
};

// One item of the table above.
struct FilterKey {
    QString key;        // "DATA_ABATE"
    QString option;     // "slaughter-from" (without the leading dashes)
    QString valueHelp;  // "DATE"
    QString help;       // one line for usage texts
    bool repeatable = false;  // a memo line: each occurrence adds one
    bool isSwitch = false;    // value 0 or 1
};

// The table, in the form's top-to-bottom order.
const QList<FilterKey> &filterKeys();

// Applies a filter text over `base` (normally ReportFilters::atShow). Throws FilterError for an
// unknown key, a bad value, or a line without "=" that is not blank.
ReportFilters parseFilterText(const QString &text, const ReportFilters &base);

// Checks one value of filter `key` (a key of the table); `shown` is the key or option as the user
// wrote it, for the message. Throws FilterError.
void checkFilterValue(const QString &key, const QString &shown, const QString &value);

// Applies checked (key, value) pairs in order over base, as a filter text does: a scalar key takes
// its first value, the memo keys take every value as lines; with the date-range rule above.
ReportFilters applyFilterValues(const QList<QPair<QString, QString>> &keyValues, const ReportFilters &base);

} // namespace r13::reports
