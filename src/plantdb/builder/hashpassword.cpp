// New stored password hashes: a fresh random salt, then PBKDF2 as the server checks it.
#include "plantdb/builder/hashpassword.h"

#include "plantdb/passwordhash.h"

#include <QRandomGenerator>

namespace r13::plantdb {

QString hashPassword(const QString &password, int iterations)
{
    if (iterations <= 0)
        iterations = kDefaultHashIterations;
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(salt.data()),
                                         reinterpret_cast<quint32 *>(salt.data() + salt.size()));
    const QByteArray hash = pbkdf2Sha256(password.toUtf8(), salt, iterations);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

} // namespace r13::plantdb
