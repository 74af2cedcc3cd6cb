// Reading the connection-parameter text.
#include "library/paramtext.h"

#include "core/formats.h"

namespace r13::library {

ParamText::ParamText(const QString &text) : m_lines(splitLines(text)) {}

QString ParamText::value(const QString &name) const
{
    for (const QString &line : m_lines) {
        // The search stops at the first "=", so a value may hold more of them: "PASSWORD=a=b"
        // gives eq 8 and the value "a=b". A line with no "=" gives -1 and is skipped.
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
    // DBSyncXE reuses one connection for every call, so a company left by an earlier call must be
    // removed here.
    if (company.isEmpty())
        connection.params().remove(QStringLiteral("DEFAULT COMPANY"));
    else
        connection.params().setValue(QStringLiteral("DEFAULT COMPANY"), company);
}

} // namespace r13::library
