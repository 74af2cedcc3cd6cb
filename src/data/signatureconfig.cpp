// Reading the signature settings and the certificate's password; see signatureconfig.h.
#include "data/signatureconfig.h"

#include "core/error.h"
#include "core/outputfile.h"
#include "core/privatefile.h"
#include "data/moduleconfig.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace r13::data {

std::optional<SignatureSettings> signatureSettings()
{
    const QString path = moduleConfigPath();
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QSettings settings(path, QSettings::IniFormat);
    if (!settings.childGroups().contains(QStringLiteral("signature")))
        return std::nullopt;
    settings.beginGroup(QStringLiteral("signature"));
    SignatureSettings s;
    const QDir folder = QFileInfo(path).absoluteDir();
    const QString certificate = settings.value(QStringLiteral("certificate")).toString().trimmed();
    const QString passwordFile = settings.value(QStringLiteral("password_file")).toString().trimmed();
    if (certificate.isEmpty() || passwordFile.isEmpty())
        throw Error(QStringLiteral("A seção [signature] de %1 precisa de certificate= (o arquivo do certificado "
                                   "digital) e de password_file= (o arquivo com a sua senha).")
                        .arg(path));
    s.certificate = folder.absoluteFilePath(certificate);
    s.passwordFile = folder.absoluteFilePath(passwordFile);
    s.visible = settings.value(QStringLiteral("visible"), false).toBool();
    // A bought certificate may have no copy: no report is ever written over it or its password.
    protectInput(s.certificate, QStringLiteral("the signing certificate"));
    protectInput(s.passwordFile, QStringLiteral("the signing certificate's password file"));
    return s;
}

void protectSignatureFiles()
{
    try {
        signatureSettings();
    } catch (const Error &) {
        // An incomplete [signature] group names no file to protect; signing says what is missing.
    }
}

namespace {

// The rule of every file that holds a secret (core/privatefile.h), said in the plant's words.
// `what` starts the sentence: "O certificado digital".
void refuseUnlessPrivate(const QString &path, const QString &what)
{
    const std::optional<PrivateFileProblem> p = privateFileProblem(path);
    if (!p)
        return;
    const QString reason = QString::fromLocal8Bit(std::strerror(p->error));
    const QString mode = QString::number(p->mode, 8);
    switch (p->kind) {
    case PrivateFileProblem::CannotReach:
        if (p->error == ENOENT)
            throw Error(QStringLiteral("%1 %2 não existe.").arg(what, path));
        throw Error(QStringLiteral("%1 %2 não pode ser lido: %3.").arg(what, path, reason));
    case PrivateFileProblem::NotRegular:
        throw Error(QStringLiteral("%1 %2 não é um arquivo comum.").arg(what, path));
    case PrivateFileProblem::ForeignOwner:
        throw Error(QStringLiteral("%1 %2 pertence a outro usuário (uid %3) e guarda um segredo: só é aceito quando é "
                                   "seu (ou do root).")
                        .arg(what, path)
                        .arg(p->uid));
    case PrivateFileProblem::OpenToOthers:
        throw Error(QStringLiteral("%1 %2 está aberto a outros usuários (modo %3): torne-o privado do seu dono com "
                                   "chmod 600 %2.")
                        .arg(what, path, mode));
    case PrivateFileProblem::FolderCannotReach:
        throw Error(QStringLiteral("%1 %2 não pode ser lido: a pasta %3: %4.").arg(what, path, p->folder, reason));
    case PrivateFileProblem::FolderForeignOwner:
        throw Error(QStringLiteral("%1 %2 está na pasta %3, de outro usuário (uid %4), que poderia pôr outro arquivo "
                                   "no seu lugar: guarde-o numa pasta sua.")
                        .arg(what, path, p->folder)
                        .arg(p->uid));
    case PrivateFileProblem::FolderWritable:
        throw Error(QStringLiteral("%1 %2 está na pasta %3, em que outros usuários podem gravar (modo %4) e pôr outro "
                                   "arquivo no seu lugar: chmod go-w %3.")
                        .arg(what, path, p->folder, mode));
    }
}

const QString kPasswordFile = QStringLiteral("O arquivo de senha do certificado digital");

} // namespace

void checkCertificateFile(const QString &certificate)
{
    refuseUnlessPrivate(certificate, QStringLiteral("O certificado digital"));
}

QByteArray readSignaturePassword(const QString &passwordFile)
{
    // Its type, owner, rights and folders first: a FIFO or another user's file is refused before
    // it is opened.
    refuseUnlessPrivate(passwordFile, kPasswordFile);
    // Without blocking: should a FIFO take the file's place meanwhile, it is refused below, not
    // waited on.
    const int fd = ::open(QFile::encodeName(passwordFile).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw Error(QStringLiteral("%1 %2 não pode ser lido: %3.")
                        .arg(kPasswordFile, passwordFile, QString::fromLocal8Bit(std::strerror(errno))));
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close{fd};
    // The file actually opened, not whatever the name points to a moment later.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw Error(QStringLiteral("%1 %2 não é um arquivo comum.").arg(kPasswordFile, passwordFile));
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        throw Error(QStringLiteral("%1 %2 pertence a outro usuário (uid %3) e guarda um segredo: só é aceito quando é "
                                   "seu (ou do root).")
                        .arg(kPasswordFile, passwordFile)
                        .arg(st.st_uid));
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        throw Error(QStringLiteral("%1 %2 está aberto a outros usuários (modo %3): torne-o privado do seu dono com "
                                   "chmod 600 %2.")
                        .arg(kPasswordFile, passwordFile, QString::number(st.st_mode & 0777, 8)));
    // One buffer, read straight into: no copy of the secret is left anywhere else.
    constexpr qsizetype kMax = 4096;
    QByteArray password(kMax, '\0');
    qsizetype len = 0;
    for (;;) {
        const ssize_t n = ::read(fd, password.data() + len, std::size_t(kMax - len));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            std::memset(password.data(), 0, std::size_t(kMax));
            throw Error(QStringLiteral("O arquivo de senha do certificado digital %1 não pode ser lido: %2.")
                            .arg(passwordFile, QString::fromLocal8Bit(std::strerror(err))));
        }
        if (n == 0 || (len += n) == kMax)
            break;
    }
    if (len == kMax) {
        std::memset(password.data(), 0, std::size_t(kMax));
        throw Error(QStringLiteral("O arquivo de senha do certificado digital %1 é grande demais para conter só uma senha.")
                        .arg(passwordFile));
    }
    // Only the line end goes: spaces may be part of a password.
    while (len > 0 && (password[len - 1] == '\n' || password[len - 1] == '\r'))
        password[--len] = '\0';
    password.truncate(len);  // shrinks in place; the bytes beyond are zero
    if (password.isEmpty())
        throw Error(QStringLiteral("O arquivo de senha do certificado digital %1 está vazio.").arg(passwordFile));
    return password;
}

} // namespace r13::data
