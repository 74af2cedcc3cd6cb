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

// The password in passwordFile, without its line end. Throws r13::Error (Portuguese, never
// quoting the file's contents) when the file is missing, unreadable, empty, or open to other
// users (group or others have any right on it; as with the role password, chmod 600). The caller
// owns the only copy: wipe it when done (PdfSigner does).
QByteArray readSignaturePassword(const QString &passwordFile);

} // namespace r13::data
