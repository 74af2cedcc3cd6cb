// The signed PDF as others read it: poppler's pdfsig finds the signature valid and the whole
// document covered, and sees any change made after signing; the openssl command line verifies the
// same CMS over the same byte ranges and finds the signed attributes a CAdES signature carries.
#include "signingtest.h"

#include "reportengine/datapipeline.h"
#include "reportengine/report.h"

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
    for (auto w = words.begin(); w != words.end(); ++w) {
        if (w < first || w >= last) {
            EXPECT_FALSE(w->first.intersects(line)) << w->second.toStdString();
        }
    }
    // Only the last page has it.
    const Tool page1 = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-l"), QStringLiteral("2"), pdf, QStringLiteral("-")});
    EXPECT_FALSE(page1.out.contains(QStringLiteral("Assinado")));
}

// A report whose pages are full from edge to edge down to the footer, which fills the bottom of
// the page: 53 lines of 5 mm fill the 265.65 mm between header and footer exactly, every line
// and the footer's first row run across the page, so no place for the signature's line is left.
const char kFullPages[] = R"json({"name": "cheio", "settings": {"pipeline": "linhas", "margins": [6.35, 6.35, 6.35, 2],
 "caption": "Relatório de teste"},
 "bands": [
  {"name": "cabecalho", "kind": "pageHeader", "height": 15, "elements": [
    {"name": "titulo", "kind": "label", "box": [0, 2, 120, 6], "text": "Cabeçalho do relatório", "font": {"size": 12}}]},
  {"name": "detalhe", "kind": "detail", "height": 5, "elements": [
    {"name": "linha", "kind": "label", "box": [0, 0.5, 197, 4], "font": {"size": 9},
     "text": "Linha do relatório com texto de uma margem à outra da página, para que não sobre nenhum espaço livre ao lado"}]},
  {"name": "rodape", "kind": "pageFooter", "height": 8, "elements": [
    {"name": "nota", "kind": "label", "box": [0, 0.3, 197, 3.5], "font": {"size": 8},
     "text": "Rodapé do relatório de teste, também de uma margem à outra da página, sem deixar espaço livre nenhum ao lado"},
    {"name": "pagina", "kind": "systemValue", "value": "pageNumber", "box": [150, 4.3, 40, 3.5], "font": {"size": 8}}]}]})json";

class Rows : public reportengine::DataPipeline {
public:
    explicit Rows(int count) : m_count(count) {}
    int rowCount() const override { return m_count; }
    int fieldIndex(const QString &) const override { return -1; }
    Variant value(int, int) const override { return Variant(); }

private:
    int m_count;
};

QString pdfText(const QString &pdf, int first, int last)
{
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(first), QStringLiteral("-l"),
                                                 QString::number(last), pdf, QStringLiteral("-")})
        .out;
}

// With the last page full, the signed PDF is still written: one more page carries the page
// header, the visible line and the footer; an invisible signature adds no page.
TEST_F(SignedPdf, FullLastPageGetsOneMorePageForTheVisibleLine)
{
    reportengine::Report report;
    report.loadTemplate(kFullPages, QStringLiteral("cheio.json"));
    Rows rows(2 * 53);
    report.setPipeline(QStringLiteral("linhas"), &rows);

    const QString unsignedPdf = dir.filePath(QStringLiteral("sem-linha.pdf"));
    EXPECT_EQ(report.exportPdf(unsignedPdf, signer.get()), 2) << "an invisible signature needs no room";
    EXPECT_EQ(pdfText(unsignedPdf, 2, 2).count(QStringLiteral("Linha do relatório")), 53) << "page 2 is not full";

    signer->visible = true;
    EXPECT_EQ(report.exportPdf(pdf, signer.get()), 3);
    EXPECT_TRUE(pdfsig(pdf).contains(QStringLiteral("Signature is Valid."))) << pdfsig(pdf).toStdString();
    const QString last = pdfText(pdf, 3, 3);
    EXPECT_TRUE(last.contains(QStringLiteral("Cabeçalho do relatório"))) << last.toStdString();
    EXPECT_TRUE(last.contains(QStringLiteral("Assinado digitalmente por FRIGORIFICO MODELO S/A"))) << last.toStdString();
    EXPECT_TRUE(last.contains(QStringLiteral("Rodapé do relatório de teste"))) << last.toStdString();
    EXPECT_TRUE(last.contains(QStringLiteral("Page 3"))) << last.toStdString();
    EXPECT_FALSE(last.contains(QStringLiteral("Linha do relatório"))) << last.toStdString();
    EXPECT_FALSE(pdfText(pdf, 1, 2).contains(QStringLiteral("Assinado")));
    // The document is named after the report.
    EXPECT_TRUE(runTool(QStringLiteral("pdfinfo"), {pdf}).out.contains(QStringLiteral("Relatório de teste")));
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
