// The signer of a PDF: a certificate, its chain and its private key from a PKCS#12 file (the
// plant's A1 certificate), and the detached CMS signature (CAdES: SHA-256, the signing time and
// the signing-certificate-v2 attribute signed) over the bytes the PDF writer feeds it. OpenSSL
// does all the cryptography; this class only holds its objects and says in Portuguese what is
// wrong with a certificate that cannot sign.
//
// One signature at a time: begin(), update() with every signed byte in file order, finish().
// The PdfWriter drives it (see PdfWriter's constructor); nothing else needs to.
#pragma once

#include "core/error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>

namespace r13::reportengine {

// A certificate that cannot sign, or a signature that could not be made. The message is
// Portuguese and fit to show as it is; it never holds the password.
class SignatureError : public Error {
public:
    using Error::Error;
};

class PdfSigner {
public:
    // Opens the PKCS#12 file with `password` and checks that it can sign now: the file is a
    // regular file of sane size (a few KB; far larger is refused unread) and can be read, the
    // password opens it, it holds a certificate and its private key, the key belongs to the
    // certificate, today lies within the validity of the certificate and of every certificate of
    // its chain, its keyUsage (when it has one) allows signing, and its key is strong enough
    // (112 bits of security: RSA of 2048 bits). The password's bytes
    // are wiped (and `password` emptied) before this returns, whatever happens: hand over the
    // only copy. Throws SignatureError.
    PdfSigner(const QString &pkcs12Path, QByteArray &password);
    ~PdfSigner();
    PdfSigner(const PdfSigner &) = delete;
    PdfSigner &operator=(const PdfSigner &) = delete;

    // The certificate's subject (its common name; the whole subject when it has none).
    QString signerName() const { return m_signerName; }
    QDateTime notBefore() const { return m_notBefore; }
    QDateTime notAfter() const { return m_notAfter; }

    // What the PDF signature shows beside the cryptography.
    QString reason = QStringLiteral("Mapeamento de Quartos Desossados");
    QString location;
    // A line "Assinado digitalmente por … em …" in the last page's footer area (on one more page
    // when the last one has no room left); without it the signature is a field with no appearance.
    bool visible = false;

    // --- one signature ------------------------------------------------------------------------
    // Starts a signature dated now (whole seconds, UTC). Throws SignatureError.
    void begin();
    QDateTime signingTime() const { return m_signingTime; }
    // Feeds signed bytes, in file order.
    void update(const char *data, qint64 size);
    // The signature (CMS SignedData, DER) over the bytes fed since begin(). Throws SignatureError.
    QByteArray finish();
    // Room to reserve for finish()'s result: at least its size, whatever the bytes signed.
    qsizetype maxSignatureSize() const { return m_maxSize; }

private:
    struct Keys;
    std::unique_ptr<Keys> m_keys;
    QString m_signerName;
    QDateTime m_notBefore, m_notAfter, m_signingTime;
    qsizetype m_maxSize = 0;
};

} // namespace r13::reportengine
