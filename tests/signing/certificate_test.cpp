// A certificate that cannot sign is refused with a message a plant's operator can act on, in
// Portuguese, before anything is written; the password is gone from memory whatever happens; the
// password file must be private to its owner.
#include "signingtest.h"

#include "data/signatureconfig.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimeZone>
#include <sys/stat.h>
#include <unistd.h>

using namespace r13;
using namespace r13::test;

namespace {

// Formats in the machine's local time, so the dates expected in the messages fit whatever time
// zone the tests run in. It goes down to the minute, leaving out the seconds.
QString dateText(const QDateTime &utc)
{
    return utc.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// Makes one file for each reason to refuse, with the rest of the certificate left in order, and
// runs them all through the same loop. Certificates that must be accepted come last, to show that
// the refusals are not simply a refusal of everything.
TEST(Certificate, EachUnusableCertificateIsRefusedWithItsReason)
{
    QTemporaryDir dir;
    // Taken once, so that the validity periods and the dates expected in the messages come from
    // the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime expiredFrom(QDate(2020, 1, 1), QTime(12, 0), QTimeZone::utc());
    const QDateTime expiredTo = now.addDays(-2);
    const QDateTime laterFrom = now.addDays(10), laterTo = now.addDays(400);

    // Starts from the default options and applies one change, so each certificate below differs
    // from the good one just in what its lambda sets.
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
    // What a validating reader would refuse later: a certificate whose keyUsage does not allow
    // signing, a weak key, a chain whose authority has expired.
    const Certificate caOnly = makeCertificate(dir, QStringLiteral("soautoridade"),
                                               with([](auto &o) { o.keyUsage = "critical,keyCertSign"; }));
    const Certificate weak = makeCertificate(dir, QStringLiteral("fraco"), with([](auto &o) { o.keyBits = 1024; }));
    const Certificate oldChain = makeCertificate(dir, QStringLiteral("cadeiavencida"), with([](auto &o) {
        o.withAuthority = true;
        // Only the authority's end is moved into the past. The holder's own dates keep their
        // defaults, so the chain has to be the reason for the refusal.
        o.authorityNotAfter = QDateTime(QDate(2021, 6, 30), QTime(12, 0), QTimeZone::utc());
    }));
    // A certificate is a few KB: a 2 GiB file (sparse, it takes no room) is refused unread, and a
    // FIFO is refused, not waited on.
    const QString huge = dir.filePath(QStringLiteral("enorme.p12"));
    // truncate needs an existing file, so an empty one is created first.
    putFile(huge, "");
    // 2 << 30 is 2,147,483,648 bytes, the 2048 MB expected in the message. The cast comes before
    // the shift because the result does not fit in a 32-bit int.
    ASSERT_EQ(::truncate(QFile::encodeName(huge).constData(), off_t(2) << 30), 0);
    const QString fifo = dir.filePath(QStringLiteral("fifo.p12"));
    // Mode 0600 keeps it private to its owner, so its kind and not its rights must be what gets it
    // refused.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const struct {
        const char *name;
        QString path;
        QByteArray password;
        // Dates are escaped before they go into the pattern. In the "expired" row %1 is the end of
        // the validity and %2 its start; in the "not yet valid" row it is the other way round, as
        // that message opens with the start.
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
        {"keyUsage keyCertSign only", caOnly.path, caOnly.password,
         QStringLiteral("^O certificado digital de .* não serve para assinar documentos: .*\\(keyUsage\\)")},
        {"RSA of 1024 bits", weak.path, weak.password,
         QStringLiteral("^A chave do certificado digital de .* é fraca demais para assinar \\(RSA de 1024 bits\\)")},
        {"expired authority", oldChain.path, oldChain.password,
         QStringLiteral("^O certificado AUTORIDADE CERTIFICADORA DE DEMONSTRACAO, da cadeia do certificado digital de "
                        ".*, venceu em %1").arg(QRegularExpression::escape(dateText(QDateTime(QDate(2021, 6, 30), QTime(12, 0), QTimeZone::utc()))))},
        {"2 GiB", huge, "senha-qualquer", QStringLiteral("^O arquivo .*enorme\\.p12 tem 2048 MB e não é um certificado digital PKCS#12")},
        {"FIFO", fifo, "senha-qualquer", QStringLiteral("^O certificado digital .*fifo\\.p12 não pode ser lido: não é um arquivo comum\\.$")},
    };
    for (const auto &c : cases) {
        QByteArray password = c.password;
        // QByteArray copies share one buffer until one of them is written to. A buffer of its own
        // lets the signer wipe this password while the one in the table stays intact for the check
        // on the message.
        password.detach();
        QElapsedTimer clock;
        clock.start();
        try {
            // The refusal has to come from the constructor, before there is anything to sign. An
            // exception of another type is not caught here and fails the test.
            reportengine::PdfSigner signer(c.path, password);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const reportengine::SignatureError &e) {
            EXPECT_TRUE(QRegularExpression(c.expected).match(e.message()).hasMatch())
                << c.name << ": " << e.message().toStdString();
            // The message may be shown or logged, so the password must not be part of it, even
            // when it is the wrong one.
            EXPECT_FALSE(e.message().contains(QString::fromLatin1(c.password))) << c.name << ": the password shows";
        }
        // Checked after a refusal as much as after success: the signer empties the caller's own
        // variable, not a copy.
        EXPECT_TRUE(password.isEmpty()) << c.name << ": the password was not wiped";
        // A generous limit for a slow machine, far above what a refusal without reading needs.
        EXPECT_LT(clock.elapsed(), 10000) << c.name << ": refused at once, nothing read whole";
    }
    // An authority that is valid, as a plant's is, signs.
    const Certificate withAuthority = makeCertificate(dir, QStringLiteral("comautoridade"), with([](auto &o) { o.withAuthority = true; }));
    // The same kind of chain as oldChain with the authority still valid, which shows that having
    // an authority is not itself a reason to refuse.
    EXPECT_NO_THROW(openSigner(withAuthority));

    // The good one opens, names its holder, and has the password wiped too.
    QByteArray password = good.password;
    password.detach();
    reportengine::PdfSigner signer(good.path, password);
    EXPECT_EQ(signer.signerName(), QStringLiteral("FRIGORIFICO MODELO S/A:00000000000191"));
    EXPECT_TRUE(password.isEmpty());
    EXPECT_GT(signer.maxSignatureSize(), 1000);
}

// One file goes through several sets of rights. The private ones must give the password and the
// others an error that explains itself without quoting the content.
TEST(SignaturePassword, FileMustBePrivateToItsOwner)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("senha"));
    // Written once, before the loop, because one of the cases takes the owner's right to write
    // away. The space before the line end is part of the password and has to survive.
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
        // Replaces all the rights, so nothing is left over from the case before.
        QFile::setPermissions(file, c.rights);
        try {
            const QByteArray password = data::readSignaturePassword(file);
            // Reached only if nothing was thrown. Together with the check in the catch block it
            // makes both mistakes fail: accepting an open file and refusing a private one.
            EXPECT_TRUE(c.accepted) << int(c.rights);
            EXPECT_EQ(password, QByteArray("segredo com espaço ")) << "only the line end goes";
        } catch (const Error &e) {
            EXPECT_FALSE(c.accepted) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("está aberto a outros usuários"))) << e.message().toStdString();
            // The operator is told the command that puts it right, not just what is wrong.
            EXPECT_TRUE(e.message().contains(QStringLiteral("chmod 600")));
            EXPECT_FALSE(e.message().contains(QStringLiteral("segredo")));
        }
    }
    const QString empty = dir.filePath(QStringLiteral("vazia"));
    putFile(empty, "\n");
    // Private to its owner, so the refusal must come from the missing password: a line end alone
    // is not accepted as an empty one.
    QFile::setPermissions(empty, QFileDevice::ReadOwner);
    EXPECT_THROW(data::readSignaturePassword(empty), Error);
    EXPECT_THROW(data::readSignaturePassword(dir.filePath(QStringLiteral("nenhuma"))), Error);
}

// The certificate's password file and the certificate itself pass the configuration's rule: a
// regular file (a FIFO is refused at once, never waited on), private to its owner, in folders
// nobody else may write into.
TEST(SignaturePassword, TheFilesAndTheirFoldersFollowTheConfigurationsRule)
{
    // QTemporaryDir creates a folder that only its owner can enter, so any folder problem found
    // below comes from the one opened up on purpose.
    QTemporaryDir dir;
    const QString open = dir.filePath(QStringLiteral("aberta")), shared = dir.filePath(QStringLiteral("aberta/senha"));
    ASSERT_TRUE(QDir().mkpath(open));
    // Set with chmod because the umask would trim the mode given when the folder is created.
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);  // every user may write, no sticky bit
    putFile(shared, "segredo\n");
    // The file itself is private, which leaves its folder as the reason to refuse it.
    QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString readable = dir.filePath(QStringLiteral("legivel.p12"));
    putFile(readable, "x");
    // Owner read and write plus read for others is mode 604, the number expected in the message.
    QFile::setPermissions(readable, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    const QString privateOne = dir.filePath(QStringLiteral("privado.p12"));
    // One letter is no certificate, yet this file has to be accepted: checkCertificateFile judges
    // the kind of file, its rights and its folders, not its content.
    putFile(privateOne, "x");
    QFile::setPermissions(privateOne, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const struct {
        const char *name;
        // The same folder and FIFO are given to both functions, so the two are held to one rule.
        bool certificate;  // checkCertificateFile, else readSignaturePassword
        QString path;
        QString expected;  // empty: accepted
    } cases[] = {
        {"a password file in a folder anyone may write", false, shared, QStringLiteral("em que outros usuários podem gravar (modo 777)")},
        {"a FIFO as the password file", false, fifo, QStringLiteral("não é um arquivo comum")},
        {"a certificate others may read", true, readable, QStringLiteral("está aberto a outros usuários (modo 604)")},
        {"a certificate in a folder anyone may write", true, shared, QStringLiteral("em que outros usuários podem gravar")},
        {"a FIFO as the certificate", true, fifo, QStringLiteral("não é um arquivo comum")},
        {"a private certificate", true, privateOne, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer clock;
        clock.start();
        try {
            if (c.certificate)
                data::checkCertificateFile(c.path);
            else
                data::readSignaturePassword(c.path);
            // Reached only when the call threw nothing, which is right just for the case with no
            // expected message.
            EXPECT_TRUE(c.expected.isEmpty()) << "accepted";
        } catch (const Error &e) {
            EXPECT_FALSE(c.expected.isEmpty()) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.expected)) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(QStringLiteral("segredo")));
        }
        EXPECT_LT(clock.elapsed(), 10000) << "a FIFO is never waited on";
    }
    // Changing a file's owner takes root, so this part is skipped in an ordinary run.
    if (::geteuid() == 0) {
        // Root can give a file away: one of another user is refused, as the configuration is.
        const QString foreign = dir.filePath(QStringLiteral("alheia"));
        putFile(foreign, "segredo\n");
        QFile::setPermissions(foreign, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The file keeps its private rights and changes only its owner. Root can read it all the
        // same, so the refusal must come from comparing owners and not from a failed open.
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        try {
            data::readSignaturePassword(foreign);
            ADD_FAILURE() << "another user's password file accepted";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("pertence a outro usuário (uid 65534)"))) << e.message().toStdString();
        }
    }
}

} // namespace
