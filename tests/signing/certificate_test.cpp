// A certificate that cannot sign is refused with a message a plant's operator can act on, in
// Portuguese, before anything is written; the password is gone from memory whatever happens; the
// password file must be private to its owner.
#include "signingtest.h"

#include "data/signatureconfig.h"

#include <QDateTime>
#include <QTimeZone>

using namespace r13;
using namespace r13::test;

namespace {

QString dateText(const QDateTime &utc)
{
    return utc.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

TEST(Certificate, EachUnusableCertificateIsRefusedWithItsReason)
{
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime expiredFrom(QDate(2020, 1, 1), QTime(12, 0), QTimeZone::utc());
    const QDateTime expiredTo = now.addDays(-2);
    const QDateTime laterFrom = now.addDays(10), laterTo = now.addDays(400);

    auto with = [](auto change) {
        plantdb::CertificateOptions o;
        change(o);
        return o;
    };
    const Certificate good = makeCertificate(dir, QStringLiteral("bom"));
    const Certificate expired = makeCertificate(dir, QStringLiteral("vencido"), with([&](auto &o) {
        o.notBefore = expiredFrom;
        o.notAfter = expiredTo;
    }));
    const Certificate notYet = makeCertificate(dir, QStringLiteral("futuro"), with([&](auto &o) {
        o.notBefore = laterFrom;
        o.notAfter = laterTo;
    }));
    const Certificate noKey = makeCertificate(dir, QStringLiteral("semchave"), with([](auto &o) { o.withKey = false; }));
    const Certificate otherKey = makeCertificate(dir, QStringLiteral("outrachave"), with([](auto &o) { o.otherKey = true; }));
    const QString garbage = dir.filePath(QStringLiteral("lixo.p12"));
    putFile(garbage, "isto não é um certificado");
    const QString missing = dir.filePath(QStringLiteral("nao-existe.p12"));

    const struct {
        const char *name;
        QString path;
        QByteArray password;
        QString expected;  // a regular expression over the message
    } cases[] = {
        {"missing", missing, "senha-qualquer", QStringLiteral("^O certificado digital .*nao-existe\\.p12 não existe\\.$")},
        {"folder", dir.path(), "senha-qualquer", QStringLiteral("^O certificado digital .* não pode ser lido")},
        {"not PKCS#12", garbage, "senha-qualquer", QStringLiteral("não é um certificado digital PKCS#12")},
        {"wrong password", good.path, "errada", QStringLiteral("^A senha do certificado digital .*bom\\.p12 está incorreta\\.$")},
        {"expired", expired.path, expired.password,
         QStringLiteral("^O certificado digital de FRIGORIFICO MODELO S/A:00000000000191 venceu em %1 \\(válido de %2 a %1\\)")
             .arg(QRegularExpression::escape(dateText(expiredTo)), QRegularExpression::escape(dateText(expiredFrom)))},
        {"not yet valid", notYet.path, notYet.password,
         QStringLiteral("ainda não é válido: vale a partir de %1 \\(válido de %1 a %2\\)")
             .arg(QRegularExpression::escape(dateText(laterFrom)), QRegularExpression::escape(dateText(laterTo)))},
        {"no private key", noKey.path, noKey.password, QStringLiteral("não contém a chave privada do certificado")},
        {"another key", otherKey.path, otherKey.password, QStringLiteral("A chave privada do arquivo .* não corresponde")},
    };
    for (const auto &c : cases) {
        QByteArray password = c.password;
        password.detach();
        try {
            reportengine::PdfSigner signer(c.path, password);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const reportengine::SignatureError &e) {
            EXPECT_TRUE(QRegularExpression(c.expected).match(e.message()).hasMatch())
                << c.name << ": " << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(QString::fromLatin1(c.password))) << c.name << ": the password shows";
        }
        EXPECT_TRUE(password.isEmpty()) << c.name << ": the password was not wiped";
    }

    // The good one opens, names its holder, and has the password wiped too.
    QByteArray password = good.password;
    password.detach();
    reportengine::PdfSigner signer(good.path, password);
    EXPECT_EQ(signer.signerName(), QStringLiteral("FRIGORIFICO MODELO S/A:00000000000191"));
    EXPECT_TRUE(password.isEmpty());
    EXPECT_GT(signer.maxSignatureSize(), 1000);
}

TEST(SignaturePassword, FileMustBePrivateToItsOwner)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("senha"));
    putFile(file, "segredo com espaço \r\n");
    const struct {
        QFileDevice::Permissions rights;
        bool accepted;
    } cases[] = {
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner, true},
        {QFileDevice::ReadOwner, true},
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup, false},
        {QFileDevice::ReadOwner | QFileDevice::ReadOther, false},
        {QFileDevice::ReadOwner | QFileDevice::WriteGroup, false},
    };
    for (const auto &c : cases) {
        QFile::setPermissions(file, c.rights);
        try {
            const QByteArray password = data::readSignaturePassword(file);
            EXPECT_TRUE(c.accepted) << int(c.rights);
            EXPECT_EQ(password, QByteArray("segredo com espaço ")) << "only the line end goes";
        } catch (const Error &e) {
            EXPECT_FALSE(c.accepted) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("está aberto a outros usuários"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("chmod 600")));
            EXPECT_FALSE(e.message().contains(QStringLiteral("segredo")));
        }
    }
    const QString empty = dir.filePath(QStringLiteral("vazia"));
    putFile(empty, "\n");
    QFile::setPermissions(empty, QFileDevice::ReadOwner);
    EXPECT_THROW(data::readSignaturePassword(empty), Error);
    EXPECT_THROW(data::readSignaturePassword(dir.filePath(QStringLiteral("nenhuma"))), Error);
}

} // namespace
