// The certificate checks and the CMS signature of a PDF; see pdfsigner.h.
#include "reportengine/pdfsigner.h"

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <ctime>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

namespace r13::reportengine {

namespace {

// Room beyond a trial signature's size: the signature is the same size every time but for an
// ECDSA value's few bytes, so this is far more than enough.
constexpr qsizetype kSignatureMargin = 512;

QString dateText(const QDateTime &utc)
{
    return utc.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QDateTime fromAsn1(const ASN1_TIME *t)
{
    std::tm tm {};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return {};
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                     QTimeZone::utc());
}

QString nameText(X509_NAME *name)
{
    const int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (at >= 0) {
        unsigned char *utf8 = nullptr;
        const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
        if (n >= 0) {
            QString s = QString::fromUtf8(reinterpret_cast<const char *>(utf8), n);
            OPENSSL_free(utf8);
            return s;
        }
    }
    char *line = X509_NAME_oneline(name, nullptr, 0);
    QString s = line ? QString::fromUtf8(line) : QString();
    OPENSSL_free(line);
    return s;
}

// The whole file; `why` says what went wrong, empty when it was read.
QByteArray readWhole(const QString &path, QString &why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        why = f.errorString();
        return {};
    }
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError)
        why = f.errorString();
    return data;
}

} // namespace

struct PdfSigner::Keys {
    X509 *cert = nullptr;
    EVP_PKEY *key = nullptr;
    STACK_OF(X509) *chain = nullptr;
    CMS_ContentInfo *cms = nullptr;
    BIO *digest = nullptr;  // the CMS's digest chain while a signature is under way

    void dropSignature()
    {
        BIO_free_all(digest);
        digest = nullptr;
        CMS_ContentInfo_free(cms);
        cms = nullptr;
    }
    ~Keys()
    {
        dropSignature();
        EVP_PKEY_free(key);
        X509_free(cert);
        sk_X509_pop_free(chain, X509_free);
    }
};

PdfSigner::PdfSigner(const QString &pkcs12Path, QByteArray &password) : m_keys(std::make_unique<Keys>())
{
    // Whatever happens below, the password is gone when the constructor ends.
    struct Wipe {
        QByteArray &p;
        ~Wipe()
        {
            if (!p.isEmpty())
                OPENSSL_cleanse(p.data(), std::size_t(p.size()));
            p.clear();
        }
    } wipe{password};
    password.detach();  // a shared copy would be wiped in someone else's hands, or not at all

    const QFileInfo fi(pkcs12Path);
    if (pkcs12Path.isEmpty())
        throw SignatureError(QStringLiteral("Nenhum certificado digital foi indicado para assinar o PDF."));
    if (!fi.exists())
        throw SignatureError(QStringLiteral("O certificado digital %1 não existe.").arg(pkcs12Path));
    QString why;
    const QByteArray der = fi.isFile() ? readWhole(pkcs12Path, why) : QByteArray();
    if (!fi.isFile() || !why.isEmpty())
        throw SignatureError(QStringLiteral("O certificado digital %1 não pode ser lido%2.")
                                 .arg(pkcs12Path, why.isEmpty() ? QString() : QStringLiteral(": ") + why));

    ERR_clear_error();
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    PKCS12 *p12 = d2i_PKCS12(nullptr, &p, long(der.size()));
    if (!p12) {
        ERR_clear_error();
        throw SignatureError(
            QStringLiteral("O arquivo %1 não é um certificado digital PKCS#12 (.pfx ou .p12).").arg(pkcs12Path));
    }
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> hold(p12, PKCS12_free);
    const char *pass = password.constData();  // never null: an empty password is "" to OpenSSL
    const int passLen = int(password.size());
    if (PKCS12_mac_present(p12) && !PKCS12_verify_mac(p12, pass, passLen)) {
        ERR_clear_error();
        throw SignatureError(QStringLiteral("A senha do certificado digital %1 está incorreta.").arg(pkcs12Path));
    }
    Keys &k = *m_keys;
    if (!PKCS12_parse(p12, pass, &k.key, &k.cert, &k.chain)) {
        // Older certificate files are encrypted with ciphers OpenSSL keeps apart (RC2, 3DES under
        // SHA-1); they only add algorithms, so they are loaded on demand and the file read again.
        ERR_clear_error();
        if (!OSSL_PROVIDER_available(nullptr, "legacy") && OSSL_PROVIDER_try_load(nullptr, "legacy", 1) &&
            PKCS12_parse(p12, pass, &k.key, &k.cert, &k.chain)) {
            // read with the legacy ciphers
        } else {
            ERR_clear_error();
            throw SignatureError(QStringLiteral("O certificado digital %1 não pôde ser aberto: a senha está incorreta "
                                                "ou o arquivo usa uma cifra desconhecida.")
                                     .arg(pkcs12Path));
        }
    }
    ERR_clear_error();

    if (!k.key)
        throw SignatureError(QStringLiteral("O arquivo %1 não contém a chave privada do certificado: é preciso o "
                                            "certificado A1 completo, com a chave.")
                                 .arg(pkcs12Path));
    if (!k.cert) {
        // PKCS12_parse takes as the signer's certificate only one that matches the key; the
        // others it gives as the chain.
        if (k.chain && sk_X509_num(k.chain) > 0)
            throw SignatureError(
                QStringLiteral("A chave privada do arquivo %1 não corresponde a nenhum certificado do arquivo.")
                    .arg(pkcs12Path));
        throw SignatureError(QStringLiteral("O arquivo %1 não contém nenhum certificado.").arg(pkcs12Path));
    }
    if (X509_check_private_key(k.cert, k.key) != 1) {
        ERR_clear_error();
        throw SignatureError(
            QStringLiteral("A chave privada do arquivo %1 não corresponde ao certificado.").arg(pkcs12Path));
    }

    m_signerName = nameText(X509_get_subject_name(k.cert));
    m_notBefore = fromAsn1(X509_get0_notBefore(k.cert));
    m_notAfter = fromAsn1(X509_get0_notAfter(k.cert));
    const QString validity =
        QStringLiteral("válido de %1 a %2").arg(dateText(m_notBefore), dateText(m_notAfter));
    if (X509_cmp_current_time(X509_get0_notAfter(k.cert)) < 0)
        throw SignatureError(QStringLiteral("O certificado digital de %1 venceu em %2 (%3): não pode mais assinar.")
                                 .arg(m_signerName, dateText(m_notAfter), validity));
    if (X509_cmp_current_time(X509_get0_notBefore(k.cert)) > 0)
        throw SignatureError(QStringLiteral("O certificado digital de %1 ainda não é válido: vale a partir de %2 (%3).")
                                 .arg(m_signerName, dateText(m_notBefore), validity));

    // A trial signature: proves the key signs, and tells how much room a signature needs.
    begin();
    m_maxSize = finish().size() + kSignatureMargin;
}

PdfSigner::~PdfSigner() = default;

void PdfSigner::begin()
{
    Keys &k = *m_keys;
    k.dropSignature();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    m_signingTime = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()),
                              QTimeZone::utc());
    const unsigned flags = CMS_PARTIAL | CMS_DETACHED | CMS_BINARY;
    k.cms = CMS_sign(nullptr, nullptr, k.chain, nullptr, flags);
    // CMS_CADES adds the signing-certificate-v2 attribute (the certificate's SHA-256 hash), which
    // ties the signature to this certificate; S/MIME capabilities mean nothing in a PDF.
    CMS_SignerInfo *si =
        k.cms ? CMS_add1_signer(k.cms, k.cert, k.key, EVP_sha256(), flags | CMS_CADES | CMS_NOSMIMECAP) : nullptr;
    bool ok = si != nullptr;
    if (ok) {
        ASN1_TIME *t = ASN1_TIME_set(nullptr, time_t(m_signingTime.toSecsSinceEpoch()));
        ok = t && CMS_signed_add1_attr_by_NID(si, NID_pkcs9_signingTime, t->type, t, -1);
        ASN1_TIME_free(t);
    }
    if (ok)
        k.digest = CMS_dataInit(k.cms, nullptr);
    if (!ok || !k.digest) {
        k.dropSignature();
        ERR_clear_error();
        throw SignatureError(QStringLiteral("Não foi possível preparar a assinatura digital com o certificado de %1.")
                                 .arg(m_signerName));
    }
}

void PdfSigner::update(const char *data, qint64 size)
{
    BIO *bio = m_keys->digest;
    while (bio && size > 0) {
        const int n = BIO_write(bio, data, int(std::min<qint64>(size, 1 << 30)));
        if (n <= 0)
            break;  // finish() sees the digest chain in error and refuses to sign
        data += n;
        size -= n;
    }
}

QByteArray PdfSigner::finish()
{
    Keys &k = *m_keys;
    QByteArray der;
    if (k.cms && k.digest && CMS_dataFinal(k.cms, k.digest)) {
        unsigned char *out = nullptr;
        const int n = i2d_CMS_ContentInfo(k.cms, &out);
        if (n > 0)
            der = QByteArray(reinterpret_cast<const char *>(out), n);
        OPENSSL_free(out);
    }
    k.dropSignature();
    if (der.isEmpty()) {
        ERR_clear_error();
        throw SignatureError(
            QStringLiteral("Não foi possível assinar o PDF com o certificado de %1.").arg(m_signerName));
    }
    return der;
}

} // namespace r13::reportengine
