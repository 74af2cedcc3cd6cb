// Reading the connection-parameter text.
#include "library/paramtext.h"

namespace r13::library {

ParamText::ParamText(const QString &text)
{
    // CR LF, CR and LF each end a line; a terminator at the very end adds no empty line.
    const int n = int(text.size());
    int start = 0;
    int i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            m_lines.append(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < n)
        m_lines.append(text.mid(start));
}

QString ParamText::value(const QString &name) const
{
    for (const QString &line : m_lines) {
        const int eq = int(line.indexOf(QLatin1Char('=')));
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

void ParamText::applyTo(db::Connection &connection) const
{
    connection.setDatabase(value(QStringLiteral("SERVER NAME")));
    connection.setUserName(value(QStringLiteral("USER NAME")));
    connection.setPassword(value(QStringLiteral("PASSWORD")));
    const QString company = value(QStringLiteral("DEFAULT COMPANY"));
    if (company.isEmpty())
        connection.params().remove(QStringLiteral("DEFAULT COMPANY"));
    else
        connection.params().setValue(QStringLiteral("DEFAULT COMPANY"), company);
}

} // namespace r13::library
