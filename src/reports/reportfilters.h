// The filters and display options of the R13 report: every control of the filter form
// TF_RMapeamentoDesossaV7 as one value, and one table, filterFields(), with a row per filter.
// A row says everything about its filter: its key in the filter text, its command-line option,
// the ReportFilters member it sets, the form's caption and control, and the kind of value, which
// brings its parser and its check. Everything that lists the filters reads that table: the
// filter text and the command-line options below, the form's filters()/setFilters(), the
// workbook's "Filtros" sheet and the tests. A new filter is one member and one row.
//
// The two texts that carry the filters outside a window:
//
//  - filter text (headless export): lines Name=Value with the rules of the connection-parameter
//    text (CR LF, CR or LF end a line; the name is everything before the first "=", the value
//    everything after it, neither trimmed; names compare without regard to letter case; the first
//    occurrence wins). The two memo keys, ORDEM_PRODUCAO and OBSERVACAO, are the exception: each
//    occurrence is one more line of the memo, in the order given. A missing key keeps the value
//    the form shows at start (see atShow).
//  - command-line options (r13 query, legend, render, preview): the same items under the names
//    of column `option`; `--NAME VALUE`, memo options repeatable.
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
#include <functional>
#include <variant>

namespace r13::reports {

// The caption of a code or list that restricts nothing, on the form and in the report.
inline const QString kTodas = QStringLiteral("<Todas>");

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

// What a filter's value is: how it is written, parsed and checked, and which control holds it.
enum class FilterKind {
    Line,            // the production line's id (the line combo's key)
    Code,            // a code, 0 = all (numeric edit)
    Date,            // dd/mm/yyyy (date box)
    DateTime,        // dd/mm/yyyy[ hh:nn[:ss]] (date-and-time box)
    Switch,          // 0 or 1 (check box)
    Choice,          // an item index, 0 or 1 (radio group)
    OrderLines,      // memo of production orders: each value one line, blank or a whole number
    TextLines,       // memo of free text: each value one line (or several, split at line feeds)
};

// The ReportFilters member a row sets; its type follows the kind (Line, Code, Date, DateTime:
// double; Switch: bool; Choice: int; the two memos: QStringList).
using FilterMember = std::variant<double ReportFilters::*, bool ReportFilters::*, int ReportFilters::*,
                                  QStringList ReportFilters::*>;

// One row of the table: one filter.
struct FilterField {
    QString key;        // "DATA_ABATE": its name in the filter text
    QString option;     // "slaughter-from": its command-line option, without the leading dashes
    QString valueHelp;  // "DATE"
    QString help;       // one line for usage texts
    QString caption;    // the form's caption of its row ("Data do Abate"); the two limits and the
                        // switch of a range share their row's
    QString control;    // the form's control (its objectName)
    FilterKind kind;
    FilterMember member;
    // A range limit: the range's switch, which giving the limit turns on.
    bool ReportFilters::*rangeSwitch = nullptr;
    QStringList choices;  // Choice: the items' captions, by index

    bool repeatable() const { return kind == FilterKind::OrderLines || kind == FilterKind::TextLines; }
    bool isSwitch() const { return kind == FilterKind::Switch; }

    // The member's value in `f`, by type.
    double number(const ReportFilters &f) const { return f.*std::get<double ReportFilters::*>(member); }
    bool on(const ReportFilters &f) const { return f.*std::get<bool ReportFilters::*>(member); }
    int index(const ReportFilters &f) const { return f.*std::get<int ReportFilters::*>(member); }
    const QStringList &lines(const ReportFilters &f) const { return f.*std::get<QStringList ReportFilters::*>(member); }
    void setNumber(ReportFilters &f, double v) const { f.*std::get<double ReportFilters::*>(member) = v; }
    void setOn(ReportFilters &f, bool v) const { f.*std::get<bool ReportFilters::*>(member) = v; }
    void setIndex(ReportFilters &f, int v) const { f.*std::get<int ReportFilters::*>(member) = v; }
    void setLines(ReportFilters &f, const QStringList &v) const { f.*std::get<QStringList ReportFilters::*>(member) = v; }
};

// The table, in the form's top-to-bottom order.
const QList<FilterField> &filterFields();
// The row of a key (any letter case), or null.
const FilterField *findFilterField(const QString &key);

// Applies a filter text over `base` (normally ReportFilters::atShow). Throws FilterError for an
// unknown key, a bad value, or a line without "=" that is not blank.
ReportFilters parseFilterText(const QString &text, const ReportFilters &base);

// Checks one value of filter `key` (a key of the table); `shown` is the key or option as the user
// wrote it, for the message. Throws FilterError.
void checkFilterValue(const QString &key, const QString &shown, const QString &value);

// Applies checked (key, value) pairs in order over base, as a filter text does: a scalar key takes
// its first value, the memo keys take every value as lines; with the date-range rule above.
ReportFilters applyFilterValues(const QList<QPair<QString, QString>> &keyValues, const ReportFilters &base);

// The form's rows as a reader of the report sees them: one (caption, value) per caption, in the
// table's order. A range is "from à to", or "<Todas>" with its switch off; a switch "Sim" or
// "Não"; a choice its item's caption; a text memo its lines. What the line, the code and the
// production-order rows show comes from `describe` (the descriptions as the page prints them).
QList<QPair<QString, QString>> filterCaptions(const ReportFilters &filters,
                                              const std::function<QString(const FilterField &)> &describe);

} // namespace r13::reports
