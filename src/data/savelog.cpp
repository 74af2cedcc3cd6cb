// Writing entries of the daily text log.
#include "data/savelog.h"

#include "data/ansitext.h"
#include "core/datetime.h"
#include "core/error.h"
#include "core/formats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace r13::data {

QString hostExecutableFolder()
{
    // The host, not this module: /proc/self/exe names the program the process runs.
    QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    QString folder = exe.isEmpty() ? QCoreApplication::applicationDirPath() : QFileInfo(exe).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void saveLogEntry(const QString &folder, const QString &msg, const QString &Nome, const QDateTime &now)
{
    const DateTime stamp = fromQDateTime(now);
    const QString day = formatDateTime(QStringLiteral("yymmdd"), stamp);
    const QString fileName = (Nome.isEmpty() ? QStringLiteral("Notificacoes_") : Nome) + day + QStringLiteral(".txt");

    if (!QDir().mkpath(folder))
        return;  // no log folder, no log: the caller's work goes on

    QString text;
    if (msg.contains(QLatin1String("INICIO")))
        text = msg + QStringLiteral("\r\n");
    else if (msg.contains(QLatin1String("FIM")))
        text = msg + QStringLiteral("\r\n\r\n");
    else
        text = formatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), stamp) + QStringLiteral(" - ") + msg + QStringLiteral("\r\n");

    // Appending creates the day's file when it is missing and never truncates an existing one.
    QFile file(QDir(folder).filePath(fileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw Error(QStringLiteral("Cannot open the log file %1: %2").arg(file.fileName(), file.errorString()));
    const QByteArray bytes = toLocale8Bit(text);
    if (file.write(bytes) != bytes.size())
        throw Error(QStringLiteral("Cannot write the log file %1: %2").arg(file.fileName(), file.errorString()));
    if (!file.flush())
        throw Error(QStringLiteral("Cannot write the log file %1: %2").arg(file.fileName(), file.errorString()));
    file.close();
}

} // namespace r13::data
