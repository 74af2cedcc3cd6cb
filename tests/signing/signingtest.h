// What the signing tests share: certificates made on the spot, a PDF signed by the engine's
// writer from a few hand-made pages, and the independent checkers (poppler's pdfsig, the openssl
// command line) run as a person would run them.
#pragma once

#include "plantdb/builder/democertificate.h"
#include "reportengine/page.h"
#include "reportengine/pdfsigner.h"
#include "reportengine/pdfwriter.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace r13::test {

struct Tool {
    int exitCode = -1;
    QString out;  // standard output and error together
};

inline Tool runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Tool t;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        t.out = QStringLiteral("timed out");
        return t;
    }
    t.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    t.out = QString::fromUtf8(p.readAll());
    return t;
}

inline bool haveCheckers()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdfsig")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty();
}

// pdfsig's report; -nocert: the demo certificates are trusted by nobody, and what is checked
// here is the signature over the bytes, not the plant's certificate authority.
inline QString pdfsig(const QString &pdf)
{
    return runTool(QStringLiteral("pdfsig"), {QStringLiteral("-nocert"), pdf}).out;
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void putFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(data);
}

// A certificate file with its password, in dir.
struct Certificate {
    QString path;
    QByteArray password;
};

inline Certificate makeCertificate(const QTemporaryDir &dir, const QString &name,
                                   const plantdb::CertificateOptions &options = plantdb::CertificateOptions())
{
    Certificate c{dir.filePath(name + QStringLiteral(".p12")), plantdb::randomCertificatePassword()};
    plantdb::writeDemoCertificate(c.path, c.password, options);
    return c;
}

inline std::unique_ptr<reportengine::PdfSigner> openSigner(const Certificate &c)
{
    QByteArray password = c.password;
    password.detach();
    return std::make_unique<reportengine::PdfSigner>(c.path, password);
}

// Pages with text from top to bottom and a footer line, as a report's are.
inline std::shared_ptr<reportengine::Page> samplePage(int number, int lines = 40)
{
    auto page = std::make_shared<reportengine::Page>();
    page->number = number;
    for (int i = 0; i < lines; ++i)
        page->addText(reportengine::FontFace::Regular, 9, 0xff000000, 15, 20 + i * 6, 60,
                      QStringLiteral("Linha %1 da página %2").arg(i + 1).arg(number));
    page->addText(reportengine::FontFace::Bold, 8, 0xff000000, 160, 285, 30, QStringLiteral("Página %1").arg(number));
    return page;
}

// Writes a PDF of `pages` sample pages, signed by signer (unsigned when null).
inline void writeSamplePdf(const QString &path, reportengine::PdfSigner *signer, int pages = 3)
{
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    reportengine::PdfWriter writer(&file, QStringLiteral("Teste"), signer);
    for (int i = 1; i <= pages; ++i)
        writer.addPage(samplePage(i));
    writer.finish();
    ASSERT_TRUE(file.commit());
}

// The last signature's /ByteRange of a PDF, and its /Contents as bytes.
struct SignatureParts {
    qint64 range[4] = {0, 0, 0, 0};
    QByteArray signedBytes;
    QByteArray cms;
};

inline SignatureParts signatureParts(const QByteArray &pdf)
{
    SignatureParts s;
    static const QRegularExpression re(QStringLiteral("/ByteRange\\s*\\[\\s*(\\d+)\\s+(\\d+)\\s+(\\d+)\\s+(\\d+)\\s*\\]"));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(pdf));
    if (!m.hasMatch())
        return s;
    for (int i = 0; i < 4; ++i)
        s.range[i] = m.captured(i + 1).toLongLong();
    s.signedBytes = pdf.mid(s.range[0], s.range[1]) + pdf.mid(s.range[2], s.range[3]);
    const QByteArray hole = pdf.mid(s.range[1], s.range[2] - s.range[1]);
    s.cms = QByteArray::fromHex(hole.mid(1, hole.size() - 2));
    // The hole is larger than the signature; the zeros after its DER encoding are not part of it.
    const auto b = [&](int i) { return int(quint8(s.cms.at(i))); };
    if (s.cms.size() > 4 && b(0) == 0x30 && b(1) > 0x80) {
        qint64 len = 0;
        const int n = b(1) & 0x7f;
        for (int i = 0; i < n; ++i)
            len = len * 256 + b(2 + i);
        s.cms.truncate(2 + n + len);
    }
    return s;
}

} // namespace r13::test
