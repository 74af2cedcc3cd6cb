// The signed PDF as others read it: poppler's pdfsig finds the signature valid and the whole
// document covered, and sees any change made after signing; the openssl command line verifies the
// same CMS over the same byte ranges and finds the signed attributes a CAdES signature carries.
#include "signingtest.h"

#include <QDateTime>
#include <QDir>

using namespace r13;
using namespace r13::test;

namespace {

class SignedPdf : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveCheckers())
            GTEST_SKIP() << "pdfsig or openssl missing";
        plantdb::CertificateOptions o;
        o.withAuthority = true;  // the chain must travel in the signature too
        cert = makeCertificate(dir, QStringLiteral("empresa"), o);
        signer = openSigner(cert);
        signer->location = QStringLiteral("FRIGORIFICO MODELO S/A");
        pdf = dir.filePath(QStringLiteral("assinado.pdf"));
    }
    QTemporaryDir dir;
    Certificate cert;
    std::unique_ptr<reportengine::PdfSigner> signer;
    QString pdf;
};

TEST_F(SignedPdf, PdfsigFindsItValidAndCoveringTheWholeDocument)
{
    writeSamplePdf(pdf, signer.get());
    const QString report = pdfsig(pdf);
    EXPECT_TRUE(report.contains(QStringLiteral("Signature Validation: Signature is Valid."))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Total document signed"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Signature Type: ETSI.CAdES.detached"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Signing Hash Algorithm: SHA-256"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Signer Certificate Common Name: FRIGORIFICO MODELO S/A:00000000000191")))
        << report.toStdString();
    EXPECT_EQ(report.count(QStringLiteral("Signature #")), 1) << report.toStdString();

    // The document still reads as before, and qpdf finds its structure sound, update included.
    const Tool text = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.out.contains(QStringLiteral("Linha 40 da página 3"))) << text.out.toStdString();
    const Tool check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    // Invisible by default: the widget has no size and no appearance.
    const QByteArray bytes = readFile(pdf);
    EXPECT_TRUE(bytes.contains("/FT /Sig")) << "no signature field";
    EXPECT_TRUE(bytes.contains("/Rect [0 0 0 0]"));
    EXPECT_FALSE(bytes.contains("/AP <<"));
    EXPECT_FALSE(text.out.contains(QStringLiteral("Assinado digitalmente")));
}

TEST_F(SignedPdf, OpensslVerifiesTheSameSignatureOverTheByteRanges)
{
    writeSamplePdf(pdf, signer.get());
    const QByteArray bytes = readFile(pdf);
    const SignatureParts parts = signatureParts(bytes);
    // The ranges cover everything but the hole, from the first byte to the last.
    ASSERT_EQ(parts.range[0], 0);
    EXPECT_EQ(parts.range[2] + parts.range[3], bytes.size());
    EXPECT_EQ(bytes.at(parts.range[1]), '<');
    EXPECT_EQ(bytes.at(parts.range[2] - 1), '>');

    const QString data = dir.filePath(QStringLiteral("assinado.bin")), cms = dir.filePath(QStringLiteral("assinatura.der"));
    putFile(data, parts.signedBytes);
    putFile(cms, parts.cms);
    // -noverify: the signature over the bytes is checked, not the demo authority's trust.
    const Tool verify = runTool(QStringLiteral("openssl"),
                                {QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-binary"),
                                 QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"), cms,
                                 QStringLiteral("-content"), data, QStringLiteral("-noverify"), QStringLiteral("-out"),
                                 dir.filePath(QStringLiteral("out.bin"))});
    EXPECT_EQ(verify.exitCode, 0) << verify.out.toStdString();
    EXPECT_TRUE(verify.out.contains(QStringLiteral("Verification successful"))) << verify.out.toStdString();

    // A byte of the signed data changed: openssl refuses it too.
    QByteArray changed = parts.signedBytes;
    changed[changed.size() / 2] = char(changed.at(changed.size() / 2) ^ 0x01);
    putFile(data, changed);
    const Tool refused = runTool(QStringLiteral("openssl"),
                                 {QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-binary"),
                                  QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"), cms,
                                  QStringLiteral("-content"), data, QStringLiteral("-noverify"), QStringLiteral("-out"),
                                  dir.filePath(QStringLiteral("out.bin"))});
    EXPECT_NE(refused.exitCode, 0) << refused.out.toStdString();

    // What the CMS carries: SHA-256, the signing time and the signing-certificate-v2 attribute
    // signed, the signer's certificate and the authority's (the chain as the file gives it).
    const Tool printed = runTool(QStringLiteral("openssl"), {QStringLiteral("cms"), QStringLiteral("-cmsout"),
                                                             QStringLiteral("-print"), QStringLiteral("-inform"),
                                                             QStringLiteral("DER"), QStringLiteral("-in"), cms});
    const QString p = printed.out;
    EXPECT_TRUE(p.contains(QStringLiteral("sha256"))) << p.toStdString();
    EXPECT_TRUE(p.contains(QStringLiteral("signingTime"))) << p.toStdString();
    EXPECT_TRUE(p.contains(QStringLiteral("id-smime-aa-signingCertificateV2"))) << p.toStdString();
    EXPECT_TRUE(p.contains(QStringLiteral("messageDigest"))) << p.toStdString();
    EXPECT_TRUE(p.contains(QStringLiteral("AUTORIDADE CERTIFICADORA DE DEMONSTRACAO"))) << "chain missing";
    EXPECT_TRUE(p.contains(QStringLiteral("eContent: <ABSENT>"))) << "the content must be detached";
}

// Every change after signing shows: a byte flipped in a page's content (the signature no longer
// matches), and an incremental update that replaces a page (the signature no longer covers the
// whole document).
TEST_F(SignedPdf, PdfsigReportsAnyChangeAfterSigning)
{
    writeSamplePdf(pdf, signer.get());
    const QByteArray signedPdf = readFile(pdf);

    // A byte inside the first page's compressed content stream.
    QByteArray flipped = signedPdf;
    const qsizetype stream = flipped.indexOf("stream\n");
    ASSERT_GT(stream, 0);
    const qsizetype at = stream + 7 + 20;
    flipped[at] = char(flipped.at(at) ^ 0x20);
    const QString flippedPdf = dir.filePath(QStringLiteral("alterado.pdf"));
    putFile(flippedPdf, flipped);
    const QString r1 = pdfsig(flippedPdf);
    EXPECT_FALSE(r1.contains(QStringLiteral("Signature is Valid."))) << r1.toStdString();
    EXPECT_TRUE(r1.contains(QStringLiteral("Signature is Invalid")) || r1.contains(QStringLiteral("Digest Mismatch")))
        << r1.toStdString();

    // An update that gives page 1 new content ("ALTERADO"), appended as any editor would.
    const qsizetype startxref = signedPdf.lastIndexOf("startxref\n");
    const qint64 prevXref = signedPdf.mid(startxref + 10, signedPdf.indexOf('\n', startxref + 10) - startxref - 10).toLongLong();
    static const QRegularExpression pageObj(QStringLiteral("(\\d+) 0 obj\\n<< /Type /Page /Parent (\\d+) 0 R /MediaBox (\\[[^\\]]*\\]) /Resources (\\d+) 0 R"));
    const QRegularExpressionMatch m = pageObj.match(QString::fromLatin1(signedPdf));
    ASSERT_TRUE(m.hasMatch());
    static const QRegularExpression sizeRe(QStringLiteral("/Size (\\d+)"));
    QRegularExpressionMatchIterator sizes = sizeRe.globalMatch(QString::fromLatin1(signedPdf));
    int size = 0;
    while (sizes.hasNext())
        size = sizes.next().captured(1).toInt();
    const int contentId = size, pageId = m.captured(1).toInt();
    QByteArray update;
    const qint64 base = signedPdf.size();
    const QByteArray content = "BT /F0 24 Tf 1 0 0 1 100 700 Tm (ALTERADO) Tj ET";
    const qint64 contentAt = base + update.size();
    update += QByteArray::number(contentId) + " 0 obj\n<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" +
              content + "\nendstream\nendobj\n";
    const qint64 pageAt = base + update.size();
    update += QByteArray::number(pageId) + " 0 obj\n<< /Type /Page /Parent " + m.captured(2).toLatin1() + " 0 R /MediaBox " +
              m.captured(3).toLatin1() + " /Resources " + m.captured(4).toLatin1() + " 0 R /Contents " +
              QByteArray::number(contentId) + " 0 R >>\nendobj\n";
    const qint64 xrefAt = base + update.size();
    update += "xref\n" + QByteArray::number(pageId) + " 1\n" + QByteArray::number(pageAt).rightJustified(10, '0') +
              " 00000 n \n" + QByteArray::number(contentId) + " 1\n" +
              QByteArray::number(contentAt).rightJustified(10, '0') + " 00000 n \ntrailer\n<< /Size " +
              QByteArray::number(contentId + 1) + " /Root 1 0 R /Prev " + QByteArray::number(prevXref) +
              " >>\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    const QString updatedPdf = dir.filePath(QStringLiteral("atualizado.pdf"));
    putFile(updatedPdf, signedPdf + update);
    ASSERT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), updatedPdf}).exitCode, 0);
    const QString r2 = pdfsig(updatedPdf);
    EXPECT_FALSE(r2.contains(QStringLiteral("Total document signed"))) << r2.toStdString();
    EXPECT_TRUE(r2.contains(QStringLiteral("Not total document signed"))) << r2.toStdString();
}

// The visible line sits in the last page's footer area, on that page only, clear of every word
// poppler finds there.
TEST_F(SignedPdf, VisibleLineIsOnTheLastPageClearOfEveryOtherText)
{
    signer->visible = true;
    writeSamplePdf(pdf, signer.get());
    EXPECT_TRUE(pdfsig(pdf).contains(QStringLiteral("Signature is Valid.")));
    const Tool bbox = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("3"),
                                                            QStringLiteral("-l"), QStringLiteral("3"), pdf, QStringLiteral("-")});
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    std::vector<std::pair<QRectF, QString>> words;
    for (auto it = word.globalMatch(bbox.out); it.hasNext();) {
        const auto m = it.next();
        words.push_back({QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                         m.captured(5)});
    }
    // The line's words: from "Assinado" to the time at its end.
    const auto first = std::find_if(words.begin(), words.end(), [](const auto &w) { return w.second == "Assinado"; });
    ASSERT_NE(first, words.end()) << bbox.out.toStdString();
    const qsizetype lineWords = QStringLiteral("Assinado digitalmente por FRIGORIFICO MODELO S/A:00000000000191 em d h")
                                    .split(' ').size();
    const auto last = first + lineWords;
    ASSERT_LE(last, words.end());
    QRectF line;
    for (auto w = first; w != last; ++w)
        line = line.united(w->first);
    const QString expected = QStringLiteral("Assinado digitalmente por FRIGORIFICO MODELO S/A:00000000000191 em %1")
                                 .arg(signer->signingTime().toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    QStringList shown;
    for (auto w = first; w != last; ++w)
        shown << w->second;
    EXPECT_EQ(shown.join(' '), expected);
    EXPECT_GT(line.top(), 842 - 30 * 72 / 25.4) << "not in the footer area";
    for (auto w = words.begin(); w != words.end(); ++w)
        if (w < first || w >= last)
            EXPECT_FALSE(w->first.intersects(line)) << w->second.toStdString();
    // Only the last page has it.
    const Tool page1 = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-l"), QStringLiteral("2"), pdf, QStringLiteral("-")});
    EXPECT_FALSE(page1.out.contains(QStringLiteral("Assinado")));
}

// A device it cannot go back in (a pipe) is refused before anything is written: the signature
// is patched in at the end.
TEST_F(SignedPdf, SequentialDeviceIsRefused)
{
    QProcess cat;
    cat.start(QStringLiteral("cat"), {});
    ASSERT_TRUE(cat.waitForStarted());
    EXPECT_THROW(reportengine::PdfWriter(&cat, QStringLiteral("x"), signer.get()), Error);
    cat.closeWriteChannel();
    cat.waitForFinished();
    EXPECT_TRUE(cat.readAll().isEmpty());
}

} // namespace
