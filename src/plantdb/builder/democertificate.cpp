// Demo and test certificates; see democertificate.h.
#include "plantdb/builder/democertificate.h"

#include "core/error.h"

#include <QFile>
#include <algorithm>
#include <memory>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace r13::plantdb {

namespace {

// Turns an OpenSSL free function into a deleter type, so Key and Cert release their object on
// every way out, including when fail() throws.
template <typename T, void (*Free)(T *)>
struct Freer {
    void operator()(T *p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Freer<X509, X509_free>>;

// Puts the oldest queued OpenSSL error into the message, then empties the queue so that a later
// failure does not report leftovers from this one.
[[noreturn]] void fail(const QString &what)
{
    char buf[256] = {};
    ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
    ERR_clear_error();
    throw Error(QStringLiteral("Cannot make the demo certificate: %1 (%2)").arg(what, QString::fromLatin1(buf)));
}

Key newKey(int bits = 2048)
{
    Key key(EVP_RSA_gen(unsigned(bits)));
    if (!key)
        fail(QStringLiteral("no RSA key"));
    return key;
}

// Builds the extension from OpenSSL's configuration text. The context supplies both certificates
// because "hash" is computed from the subject's public key, which must therefore be set before
// this call.
void addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext || !X509_add_ext(cert, ext, -1))
        fail(QStringLiteral("an extension"));
    // X509_add_ext stored a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
}

// A certificate for key's public half, issued by issuer (itself when null) with issuerKey.
Cert makeCertificate(EVP_PKEY *key, const QString &commonName, const QDateTime &from, const QDateTime &to,
                     bool authority, X509 *issuer, EVP_PKEY *issuerKey, const char *keyUsage = nullptr)
{
    Cert cert(X509_new());
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    std::unique_ptr<BIGNUM, Freer<BIGNUM, BN_free>> serial(BN_new());
    BN_rand(serial.get(), 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get()));
    ASN1_TIME_set(X509_getm_notBefore(cert.get()), time_t(from.toSecsSinceEpoch()));
    ASN1_TIME_set(X509_getm_notAfter(cert.get()), time_t(to.toSecsSinceEpoch()));
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    const QByteArray cn = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("BR"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn.constData()),
                               -1, -1, 0);
    // Copies the name as it stands now, so a self-signed certificate needs its subject entries
    // added first.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509 *signer = issuer ? issuer : cert.get();
    addExtension(cert.get(), signer, NID_basic_constraints, authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    // An authority gets fixed usages, and the keyUsage argument counts only for the other
    // certificates.
    addExtension(cert.get(), signer, NID_key_usage, authority ? "critical,keyCertSign,cRLSign" : keyUsage);
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    // The signature covers all the fields above, so it comes last. Without an issuer key the
    // certificate signs itself with its own key.
    if (!X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()))
        fail(QStringLiteral("signing the certificate"));
    return cert;
}

} // namespace

void writeDemoCertificate(const QString &path, const QByteArray &password, const CertificateOptions &o)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime from = o.notBefore.isValid() ? o.notBefore : now.addDays(-1);
    const QDateTime to = o.notAfter.isValid() ? o.notAfter : now.addDays(365);
    Key key = newKey(o.keyBits);
    Key caKey;
    Cert ca;
    if (o.withAuthority) {
        caKey = newKey();
        const QDateTime caTo = o.authorityNotAfter.isValid() ? o.authorityNotAfter : now.addDays(3650);
        // The start must precede the end even for an expired authority. With the default end, ten
        // years ahead, it is 30 days ago; with an end 10 days ago it is 375 days ago.
        ca = makeCertificate(caKey.get(), QStringLiteral("AUTORIDADE CERTIFICADORA DE DEMONSTRACAO"),
                             std::min(now.addDays(-30), caTo.addDays(-365)), caTo, true, nullptr, nullptr);
    }
    // Without an authority both issuer pointers are null, which makes the certificate self-signed.
    Cert cert = makeCertificate(key.get(), o.commonName, from, to, false, ca.get(), caKey.get(), o.keyUsage);

    STACK_OF(X509) *chain = sk_X509_new_null();
    if (ca)
        sk_X509_push(chain, ca.get());
    PKCS12 *p12 = nullptr;
    const QByteArray name = o.commonName.toUtf8();
    // otherKey is decided first: when it is set, neither withKey nor the chain affects the file.
    if (!o.otherKey) {
        // The defaults of OpenSSL 3: AES-256 and a SHA-256 MAC.
        p12 = PKCS12_create(password.constData(), name.constData(), o.withKey ? key.get() : nullptr, cert.get(), chain,
                            0, 0, 0, 0, 0);
    } else {
        // PKCS12_create refuses a key that does not match; the bags are put together by hand.
        Key other = newKey();
        STACK_OF(PKCS12_SAFEBAG) *bags = nullptr;
        STACK_OF(PKCS7) *safes = nullptr;
        // The first call creates the bag stack, and a failure skips the rest. The key is encrypted
        // inside its own bag; the -1 adds no further encryption around the safe.
        const bool ok = PKCS12_add_cert(&bags, cert.get()) &&
                        PKCS12_add_key(&bags, other.get(), 0, PKCS12_DEFAULT_ITER, NID_aes_256_cbc, password.constData()) &&
                        PKCS12_add_safe(&safes, bags, -1, 0, nullptr);
        // The safe holds its own encoding of the bags, so they are freed whether or not the calls
        // succeeded.
        sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
        if (ok)
            p12 = PKCS12_add_safes(safes, 0);
        sk_PKCS7_pop_free(safes, PKCS7_free);
        // The MAC is what lets a reader check the password. If it cannot be set, the null p12
        // leads to the common failure below.
        if (p12 && !PKCS12_set_mac(p12, password.constData(), -1, nullptr, 0, PKCS12_DEFAULT_ITER, EVP_sha256())) {
            PKCS12_free(p12);
            p12 = nullptr;
        }
    }
    // Frees the stack alone: the authority certificate in it still belongs to ca.
    sk_X509_free(chain);
    if (!p12)
        fail(QStringLiteral("the PKCS#12 file"));
    unsigned char *der = nullptr;
    // With der null, OpenSSL allocates the buffer itself; it is released once its bytes are copied
    // into data.
    const int n = i2d_PKCS12(p12, &der);
    PKCS12_free(p12);
    if (n <= 0)
        fail(QStringLiteral("encoding the PKCS#12 file"));
    const QByteArray data(reinterpret_cast<const char *>(der), n);
    OPENSSL_free(der);

    QFile f(path);
    // The flush belongs to the test because buffered bytes may only fail when they reach the file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        f.write(data) != data.size() || !f.flush())
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()));
    // The mode given to open applies only to a newly created file; this call also covers one that
    // already existed.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QByteArray randomCertificatePassword()
{
    // Leaves out I, O, l, 0 and 1, which are easily mistaken for one another when read or typed.
    static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw Error(QStringLiteral("No random bytes for the certificate's password"));
    QByteArray out;
    // The array size counts the closing null, so the divisor is 57, the number of characters: byte
    // 60 gives index 3, "D".
    for (unsigned char b : bytes)
        out += kAlphabet[b % (sizeof kAlphabet - 1)];
    // An ordinary memset on an array about to go out of scope could be optimized away; this one is
    // not.
    OPENSSL_cleanse(bytes, sizeof bytes);
    return out;
}

} // namespace r13::plantdb
