// Where the module finds the certificate that signs its PDFs: the [signature] group of the
// module configuration file (see moduleconfig.h).
//
//   [signature]
//   certificate=/etc/r13/empresa.p12     the PKCS#12 file (certificate, chain and private key)
//   password_file=/etc/r13/empresa.senha  a file holding only its password, private to its owner
//   visible=false                         true: a line "Assinado digitalmente por … em …" in the
//                                         last page's footer area
//
// Relative paths are taken from the configuration file's folder. Without the group, PDFs are not
// signed. The password lives in its own file so that the configuration never holds it, and it is
// read only when a PDF is about to be signed (readSignaturePassword()).
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace r13::data {

struct SignatureSettings {
    QString certificate;
    QString passwordFile;
    bool visible = false;
};

// The [signature] group; nothing when the configuration file or the group does not exist.
// Throws r13::Error (Portuguese) when the group lacks either path.
// The certificate and its password file are added to the files no report may be written onto
// (core/outputfile.h: protectInput).
std::optional<SignatureSettings> signatureSettings();

// Adds the certificate and its password file of the configuration to the files no report may be
// written onto, whether or not this run signs; called when the configuration is first read, so
// that every door refuses them before it runs. A configuration without them: nothing.
void protectSignatureFiles();

// Throws r13::Error (Portuguese) unless the certificate file is private to its owner as the
// configuration is (core/privatefile.h): a regular file of the user (or root), no rights for
// group or others, in folders nobody else may write into. Never opens the file.
void checkCertificateFile(const QString &certificate);

// The password in passwordFile, without its line end. Throws r13::Error (Portuguese, never
// quoting the file's contents) when the file is missing, unreadable, empty, not a regular file
// (a FIFO is refused, never waited on), or not private to its owner under the same rule as the
// configuration (another user's file, rights for group or others — chmod 600 — or a folder
// someone else may write into). The caller owns the only copy: wipe it when done (PdfSigner does).
QByteArray readSignaturePassword(const QString &passwordFile);

} // namespace r13::data
