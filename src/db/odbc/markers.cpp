// Named bind parameters turned into ODBC's positional markers, quoted texts and names left as
// they are; see markers.h.
#include "db/odbc/markers.h"

namespace r13::db::odbc {

namespace {
// Decides both whether a colon opens a parameter and where its name ends; a digit may come first,
// so ":1" counts as a name.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
}
} // namespace

// One pass in which each branch copies or replaces a piece and moves i past it. "a = :X OR b = :x
// OR c = :Y" gives "a = ? OR b = ? OR c = ?", names X and Y, markers 0, 0, 1.
Markers toMarkers(const QString &sql)
{
    Markers out;
    out.sql.reserve(sql.size());
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A quoted text or name runs to its closing quote; a doubled quote stays inside.
            int j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Takes in the closing quote; without one j is already n, and the minimum keeps it
            // there.
            j = qMin(j + 1, n);
            out.sql += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            int j = sql.indexOf(QLatin1Char('\n'), i);
            j = j < 0 ? n : j;
            out.sql += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out.sql += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && (sql[i + 1] == QLatin1Char(':') || sql[i + 1] == QLatin1Char('='))) {
            // Both characters go together: left for the next pass, the second colon of "a::int"
            // would open a parameter "int".
            out.sql += QStringView(sql).mid(i, 2);
            i += 2;
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameChar(sql[i + 1])) {
            int j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            int index = -1;
            for (int k = 0; k < out.names.size() && index < 0; ++k)
                if (out.names[k].compare(name, Qt::CaseInsensitive) == 0)
                    index = k;
            if (index < 0) {
                index = int(out.names.size());
                out.names.append(name);
            }
            // Repeated names are recorded too, keeping one entry for each "?".
            out.markers.append(index);
            out.sql += QLatin1Char('?');
            i = j;
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

} // namespace r13::db::odbc
