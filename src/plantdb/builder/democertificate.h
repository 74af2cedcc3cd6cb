// Certificates made on the spot, for the demo and for tests: a fresh RSA key, a certificate for
// it (self-signed, or signed by a certificate authority made alongside) and both in a PKCS#12
// file, as a plant's A1 certificate comes. Nothing here is a fixed key: each call makes a new one.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace r13::plantdb {

struct CertificateOptions {
    QString commonName = QStringLiteral("FRIGORIFICO MODELO S/A:00000000000191");
    QDateTime notBefore;   // invalid: a day ago
    QDateTime notAfter;    // invalid: a year from now
    bool withKey = true;   // false: the certificate alone, no private key in the file
    bool otherKey = false; // true: the file holds another key than the certificate's
    bool withAuthority = false;  // true: signed by a demo authority, which the file carries as the chain
    QDateTime authorityNotAfter;  // with withAuthority; invalid: ten years from now
    int keyBits = 2048;           // the RSA key's size
    const char *keyUsage = "critical,digitalSignature,nonRepudiation";  // the certificate's keyUsage
};

// Writes a PKCS#12 file at path (mode 600), encrypted with password. Throws r13::Error.
void writeDemoCertificate(const QString &path, const QByteArray &password,
                          const CertificateOptions &options = CertificateOptions());

// A new random password fit for a certificate file (letters and digits).
QByteArray randomCertificatePassword();

} // namespace r13::plantdb
