// Pick statements of the report form; see pickqueries.h.
#include "reports/pickqueries.h"

#include "core/formats.h"
#include "reports/reportresources.h"

namespace r13::reports {

namespace {

// A date bound as a text literal in the module's short date format, quotes doubled.
QString dateLiteral(DateTime value)
{
    // Only the date part goes into the literal, so a time of day in the bound has no effect. The
    // text has to agree with the 'DD/MM/YYYY' mask that productionOrderPickSql gives to to_date.
    QString text = formatDate(dateOf(value));
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

} // namespace

QString familyPickSql()
{
    return sqlText(QStringLiteral("Q_Familia"));
}

QString qualificationPickSql()
{
    // The union takes its column headers from the first select, so the extra row needs just three
    // matching values: code 0, the caption and 0 for ATIVO.
    return QStringLiteral("select ID_DESTINO_ABATE \"Código\",\n"
                          "       SIGLA || ' - ' || DESCRICAO \"Descrição\",\n"
                          "       ATIVO\n"
                          "  from TALVA_PEC.DESTINO_ABATE\n"
                          "union all\n"
                          "select 0, '< Todos >', 0 from dual");
}

QString productionOrderPickSql(DateTime start, DateTime end)
{
    // The end bound adds 0.99999 of a day, 86399.136 seconds, to midnight, which takes in the last
    // day up to 23:59:59. Weighings are tested with IN, so an order weighed many times does not
    // repeat its row; the join to the orders can. Both literals go into one arg call, so the
    // second cannot land inside the first.
    return QStringLiteral("select 0 sel,\n"
                          "       p.id_tabela_pcp \"Ordem Produção\",\n"
                          "       p.descricao \"Descrição\",\n"
                          "       p.data_abertura \"Data Abertura\"\n"
                          "  from TALVA_PCP.TABELA_PCP p,\n"
                          "       TALVA_PCP.ORDEM_PRODUCAO op,\n"
                          "       TALVA_PCP.LINHA_PRODUCAO lp\n"
                          " where lp.id_linha_producao = p.id_linha_producao\n"
                          "   and lp.tipo_processo = 'D'\n"
                          "   and p.id_tabela_pcp = op.id_tabela_pcp\n"
                          "   and op.id_ordem_producao in\n"
                          "       (select pd.id_ordem_producao\n"
                          "          from TALVA_PEC.PESAGEM_DESOSSA pd\n"
                          "         where pd.data_movimento BETWEEN to_date(%1, 'DD/MM/YYYY') AND to_date(%2,'DD/MM/YYYY') + 0.99999)\n"
                          " ORDER BY p.id_tabela_pcp ASC")
        .arg(dateLiteral(start), dateLiteral(end));
}

} // namespace r13::reports
