// The certificate checks and the CMS signature of a PDF; see pdfsigner.h.
#include "reportengine/pdfsigner.h"

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A PKCS#12 file holds a certificate, its chain and a key: a few KB. Far larger is not one, and is
// refused before it is read rather than read whole into memory.
constexpr qint64 kMaxCertificateBytes = 1 << 20;

QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// The whole certificate file; `why` says what went wrong (empty when it was read). Opened without
// blocking, so that a FIFO or a device by that name is refused instead of waited on; refused
// beyond kMaxCertificateBytes without reading it.
QByteArray readCertificate(const QString &path, QString &why, qint64 &size)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = systemReason(errno);
        return {};
    }
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = systemReason(errno);
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? QStringLiteral("é uma pasta") : QStringLiteral("não é um arquivo comum");
        return {};
    }
    size = st.st_size;
    if (size > kMaxCertificateBytes)
        return {};
    // One byte more than the bound: a file that grew meanwhile is seen as too large.
    QByteArray data(qsizetype(kMaxCertificateBytes + 1), Qt::Uninitialized);
    qint64 got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, std::size_t(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = systemReason(errno);
            return {};
        }
        if (n == 0)
            break;
        got += n;
    }
    size = got;
    data.truncate(qsizetype(got));
    return got > kMaxCertificateBytes ? QByteArray() : data;
}

QString bytesText(qint64 bytes)
{
    return bytes >= (1 << 20) ? QStringLiteral("%1 MB").arg(bytes >> 20) : QStringLiteral("%1 KB").arg((bytes + 1023) >> 10);
}

// The certificate file's bytes, or the reason there are none that could be a certificate.
QByteArray certificateFile(const QString &path)
{
    if (path.isEmpty())
        throw SignatureError(QStringLiteral("Nenhum certificado digital foi indicado para assinar o PDF."));
    if (!QFileInfo::exists(path))
        throw SignatureError(QStringLiteral("O certificado digital %1 não existe.").arg(path));
    QString why;
    qint64 size = 0;
    QByteArray der = readCertificate(path, why, size);
    if (!why.isEmpty())
        throw SignatureError(QStringLiteral("O certificado digital %1 não pode ser lido: %2.").arg(path, why));
    if (size > kMaxCertificateBytes)
        throw SignatureError(QStringLiteral("O arquivo %1 tem %2 e não é um certificado digital PKCS#12 (.pfx ou .p12), "
                                            "que tem poucos KB; o limite é %3.")
                                 .arg(path, bytesText(size), bytesText(kMaxCertificateBytes)));
    return der;
}

// A certificate in its validity that a validating reader would still refuse is refused now, with
// the reason: a key not meant for signing, a weak key, a chain that no longer vouches for it.
void refuseWhatCannotSign(X509 *cert, EVP_PKEY *key, STACK_OF(X509) *chain, const QString &signer)
{
    const uint32_t usage = X509_get_key_usage(cert);  // UINT32_MAX: no keyUsage, any use allowed
    if (usage != UINT32_MAX && !(usage & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)))
        throw SignatureError(QStringLiteral("O certificado digital de %1 não serve para assinar documentos: o seu uso de "
                                            "chave (keyUsage) não inclui assinatura digital (digitalSignature) nem "
                                            "não repúdio (nonRepudiation).")
                                 .arg(signer));
    // 112 bits of security: RSA of 2048 bits, an elliptic curve of 224.
    if (EVP_PKEY_get_security_bits(key) < 112) {
        const char *type = EVP_PKEY_get0_type_name(key);
        throw SignatureError(QStringLiteral("A chave do certificado digital de %1 é fraca demais para assinar (%2 de %3 "
                                            "bits): é preciso uma chave RSA de 2048 bits ou mais.")
                                 .arg(signer, QString::fromLatin1(type ? type : "chave"))
                                 .arg(EVP_PKEY_get_bits(key)));
    }
    // The certificates of the chain vouch for this one: the signature holds only while they do.
    for (int i = 0; chain && i < sk_X509_num(chain); ++i) {
        X509 *link = sk_X509_value(chain, i);
        const QString name = nameText(X509_get_subject_name(link));
        if (X509_cmp_current_time(X509_get0_notAfter(link)) < 0)
            throw SignatureError(QStringLiteral("O certificado %1, da cadeia do certificado digital de %2, venceu em %3: "
                                                "uma assinatura feita agora não seria aceita.")
                                     .arg(name, signer, dateText(fromAsn1(X509_get0_notAfter(link)))));
        if (X509_cmp_current_time(X509_get0_notBefore(link)) > 0)
            throw SignatureError(QStringLiteral("O certificado %1, da cadeia do certificado digital de %2, ainda não é "
                                                "válido: vale a partir de %3.")
                                     .arg(name, signer, dateText(fromAsn1(X509_get0_notBefore(link)))));
    }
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

    const QByteArray der = certificateFile(pkcs12Path);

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

    refuseWhatCannotSign(k.cert, k.key, k.chain, m_signerName);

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
