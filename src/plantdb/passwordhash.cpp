// PBKDF2-HMAC-SHA256 (RFC 8018) on QMessageAuthenticationCode, and checking a stored hash text.
#include "plantdb/passwordhash.h"

#include <QList>
#include <QMessageAuthenticationCode>

namespace r13::plantdb {

// Turns a clear password into a derived key and checks it against a stored hash text.
// verifyPassword splits the stored text, repeats the derivation with its salt and count, and
// compares the bytes; spendVerificationTime runs the same derivation and drops the result.
QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations)
{
    // One block is enough: the derived key is as long as the hash (32 bytes).
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    QByteArray block = salt;
    // The salt is followed by the block number 1 as four big-endian bytes, 00 00 00 01.
    block.append(char(0)).append(char(0)).append(char(0)).append(char(1));
    mac.addData(block);
    QByteArray u = mac.result();
    QByteArray out = u;
    for (int i = 1; i < iterations; ++i) {
        // reset() clears the message but keeps the key, so the password is set only once.
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (int k = 0; k < out.size(); ++k)
            out[k] = char(out[k] ^ u[k]);
    }
    return out;
}

bool verifyPassword(const QString &password, const QString &stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // The cap bounds how long a stored text can keep a logon busy.
    if (!ok || iterations <= 0 || iterations > 10'000'000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    const QByteArray actual = pbkdf2Sha256(password.toUtf8(), salt, iterations);
    // Equal lengths keep expected[i] in range below.
    if (actual.size() != expected.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < actual.size(); ++i)
        diff |= static_cast<unsigned char>(actual[i] ^ expected[i]);
    return diff == 0;
}

void spendVerificationTime(const QString &password)
{
    pbkdf2Sha256(password.toUtf8(), QByteArray(16, 'x'), kDefaultHashIterations);
}

} // namespace r13::plantdb
