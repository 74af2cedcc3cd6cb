// Placeholder until the dialect translator lands: passes the text through unchanged.
#include "db/oracle/translator.h"

namespace r13::oracle {

TranslateResult translate(const QString &oracleSql, const Catalog &)
{
    TranslateResult r;
    r.ok = true;
    r.translation.sql = oracleSql;
    return r;
}

void registerFunctions(sqlite3 *) {}

} // namespace r13::oracle
