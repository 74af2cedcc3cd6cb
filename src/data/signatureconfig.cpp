// Reading the signature settings and the certificate's password; see signatureconfig.h.
#include "data/signatureconfig.h"

#include "core/error.h"
#include "core/outputfile.h"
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

QByteArray readSignaturePassword(const QString &passwordFile)
{
    const int fd = ::open(QFile::encodeName(passwordFile).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            throw Error(QStringLiteral("O arquivo de senha do certificado digital %1 não existe.").arg(passwordFile));
        throw Error(QStringLiteral("O arquivo de senha do certificado digital %1 não pode ser lido: %2.")
                        .arg(passwordFile, QString::fromLocal8Bit(std::strerror(errno))));
    }
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close{fd};
    // The rights of the file actually opened, not of whatever the name points to a moment later.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw Error(QStringLiteral("O arquivo de senha do certificado digital %1 não é um arquivo comum.").arg(passwordFile));
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        throw Error(QStringLiteral("O arquivo de senha do certificado digital %1 está aberto a outros usuários "
                                   "(modo %2): torne-o privado do seu dono com chmod 600 %1.")
                        .arg(passwordFile, QString::number(st.st_mode & 0777, 8)));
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
