// The report's SQL texts and template read from the module's resources; see reportresources.h.
#include "reports/reportresources.h"

#include "core/error.h"

#include <QFile>

namespace r13::reports {

namespace {
QByteArray readResource(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("The module carries no resource '%1'").arg(path));
    return f.readAll();
}
} // namespace

QString sqlText(const QString &name)
{
    return QString::fromUtf8(readResource(QStringLiteral(":/r13/sql/%1.sql").arg(name)));
}

QByteArray templateData(const QString &name)
{
    return readResource(QStringLiteral(":/r13/template/%1.json").arg(name));
}

} // namespace r13::reports
