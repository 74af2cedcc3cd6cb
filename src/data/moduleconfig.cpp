// Reading the module's configuration file.
#include "data/moduleconfig.h"

#include "core/error.h"
#include "core/outputfile.h"
#include "core/privatefile.h"
#include "data/signatureconfig.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace r13::data {

QString moduleConfigPath()
{
    const QString explicitPath = qEnvironmentVariable("R13_CONFIG");
    if (!explicitPath.isEmpty())
        return explicitPath;
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/r13/r13.conf");
}

QString rolePassword()
{
    const QString path = moduleConfigPath();
    // No report may be written over the file that holds the role password.
    protectInput(path, QStringLiteral("the module configuration"));
    // Nor over the certificate it names, even by a run that does not sign.
    protectSignatureFiles();
    const QFileInfo fi(path);
    if (!fi.exists())
        throw Error(QStringLiteral("The module configuration file %1 does not exist: it must hold the database "
                                   "role password as role_password in group [database]").arg(path));
    if (!fi.isFile() || !fi.isReadable())
        throw Error(QStringLiteral("The module configuration file %1 cannot be read").arg(path));
    // It holds a secret: like a private key, it is refused while another user may read it or put
    // another file in its place.
    checkPrivateFile(path, QStringLiteral("The module configuration file"));

    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        throw Error(QStringLiteral("The module configuration file %1 is not a valid settings file").arg(path));
    const QString password = settings.value(QStringLiteral("database/role_password")).toString();
    if (password.isEmpty())
        throw Error(QStringLiteral("The module configuration file %1 has no role_password in group [database]").arg(path));
    if (!isPlainRolePassword(password))
        throw Error(QStringLiteral("The role_password in %1 may hold only letters, digits, '_', '$' and '#'").arg(path));
    return password;
}

int databaseTimeout()
{
    const QString path = moduleConfigPath();
    if (!QFileInfo(path).isFile())
        return 30;
    QSettings settings(path, QSettings::IniFormat);
    const QVariant value = settings.value(QStringLiteral("database/timeout"));
    if (!value.isValid())
        return 30;
    bool ok = false;
    const int seconds = value.toString().trimmed().toInt(&ok);
    if (!ok || seconds < 0 || seconds > 86400)
        throw Error(QStringLiteral("The timeout in group [database] of %1 must be a whole number of seconds from 0 to 86400")
                        .arg(path));
    return seconds;
}

bool isPlainRolePassword(const QString &password)
{
    // The password is written into the SET ROLE statement; only a plain password may go there.
    for (QChar c : password) {
        const bool plain = (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('_') ||
                           c == QLatin1Char('$') || c == QLatin1Char('#');
        if (!plain)
            return false;
    }
    return !password.isEmpty();
}

} // namespace r13::data
