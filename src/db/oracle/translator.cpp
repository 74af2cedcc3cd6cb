// The translator's entry point: tokens, tree, analysis, the dialect's text. Every stage reports
// an unsupported or invalid construct as SqlError; nothing is passed through untranslated.
#include "db/oracle/translator.h"

#include "db/oracle/analyzer.h"
#include "db/oracle/lexer.h"
#include "db/oracle/parser.h"
#include "db/oracle/printer.h"
#include "db/oracle/sqlerror.h"

namespace r13::oracle {

TranslateResult translate(const QString &oracleSql, const Catalog &catalog, Dialect dialect)
{
    TranslateResult r;
    if (dialect == Dialect::Oracle) {
        r.translation.sql = oracleSql;
        r.ok = true;
        return r;
    }
    try {
        Statement st = parse(oracleSql);
        analyze(st, catalog, oracleSql);
        r.translation = dialect == Dialect::MariaDB ? printMariaDb(st) : print(st);
        r.ok = true;
    } catch (const SqlError &e) {
        r.ok = false;
        r.error = e.message;
        r.position = e.position;
    }
    return r;
}

bool returnsRows(const QString &sql)
{
    for (const Token &t : scan(sql)) {
        if (t.isSymbol("("))
            continue;
        return t.isWord("SELECT") || t.isWord("WITH");
    }
    return false;
}

} // namespace r13::oracle
