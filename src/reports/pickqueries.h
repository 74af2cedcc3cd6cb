// The statements behind the report form's pick buttons, kept in one place so the form and the
// command line open the search dialogs on the same texts: the yield families (the family list's
// own text, Q_Familia), the market qualifications and the production orders weighed in a
// deboning date window.
#pragma once

#include "core/datetime.h"

#include <QString>

namespace r13::reports {

// The family list's SQL (Q_Familia): "Código", "Descrição", ativo.
QString familyPickSql();

// The slaughter destinations as "Código", "Descrição" (SIGLA - DESCRICAO) and ATIVO, with one more
// row, code 0 "< Todos >", for "all qualifications". No ORDER BY.
QString qualificationPickSql();

// The production-order headers of deboning lines (any company, any line) with an order weighed
// from the midnight of `start` through 23:59:59 of `end`; the first column is the tick column
// SEL (0), then "Ordem Produção", "Descrição" and "Data Abertura", by header number. Only the
// date parts of the bounds count. A header with several matching orders comes once per order.
QString productionOrderPickSql(DateTime start, DateTime end);

} // namespace r13::reports
