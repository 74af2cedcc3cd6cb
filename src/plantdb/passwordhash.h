// Salted, deliberately slow password hashes for the plant database's users and its role:
// PBKDF2-HMAC-SHA256 with a random 16-byte salt, stored as one text
// "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>". The clear password is never stored.
// The server only checks hashes; making them is the builder's (plantdb/builder/hashpassword.h).
#pragma once

#include <QByteArray>
#include <QString>

namespace r13::plantdb {

// Iterations for new hashes: slow enough to make guessing expensive, fast enough that opening a
// connection stays around 10 to 30 ms (each iteration costs two HMAC rounds, about 2 to 3 us
// here). The count is stored with each hash, so a file made with more keeps them.
inline constexpr int kDefaultHashIterations = 8000;

// PBKDF2-HMAC-SHA256 of password and salt, 32 bytes.
QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations);

// True when password matches the stored hash; false for a malformed stored text. Compares in
// constant time.
bool verifyPassword(const QString &password, const QString &stored);

// Spends the time of one verification without a stored hash, so that an unknown user name takes
// as long to refuse as a wrong password.
void spendVerificationTime(const QString &password);

} // namespace r13::plantdb
