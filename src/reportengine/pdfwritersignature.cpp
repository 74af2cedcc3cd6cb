// The signed PDF's incremental update: catalog with the signature field, the last page with the
// field's widget, the visible line's appearance when there is one, and the signature dictionary,
// whose /Contents hole is filled once every other byte has been signed. See pdfwriter.h.
#include "reportengine/pdfsigner.h"
#include "reportengine/pdfwriter.h"
#include "reportengine/textmeasurer.h"
#include "reportengine/truetypefont.h"

#include "core/error.h"

#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace r13::reportengine {

namespace {
constexpr double kPtPerMm = 72.0 / 25.4;
constexpr double kLinePt = 7;          // the visible line's size
constexpr double kEdgeMm = 10;         // kept from the paper's left and right edges
constexpr double kFooterMm = 30;       // how far up from the bottom edge the line may go
constexpr double kClearMm = 0.8;       // free space kept around it

QByteArray pdfText(const QString &s)
{
    QByteArray out = "<FEFF";
    for (QChar c : s)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out + ">";
}

QByteArray pt(double v)
{
    return QByteArray::number(std::round(v * 100) / 100, 'f', 2);
}

// A number in a field of fixed width, so the text around it does not move when it is filled in.
QByteArray fixed(qint64 v, int width = 10)
{
    return QByteArray::number(v).leftJustified(width, ' ');
}

QByteArray xrefEntry(qint64 offset)
{
    return QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
}
} // namespace

bool PdfWriter::placeSignatureLine()
{
    const Page blank;
    const Page &page = m_lastPage ? *m_lastPage : blank;
    const TrueTypeFont &font = fontFile(FontFace::Regular);
    const QString text = QStringLiteral("Assinado digitalmente por %1 em %2")
                             .arg(m_signer->signerName(),
                                  m_signer->signingTime().toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    const double em = kLinePt / font.unitsPerEm();  // points per font unit
    double widthPt = 0;
    for (QChar ch : text)
        widthPt += font.charAdvance(ch.unicode()) * em;
    const double ascentMm = font.ascent() * em / kPtPerMm, descentMm = font.descent() * em / kPtPerMm;
    const double widthMm = widthPt / kPtPerMm;

    // Every text of the page, as the box its glyphs may cover.
    std::vector<QRectF> taken;
    for (const DrawOp &op : page.ops) {
        if (op.kind != DrawOp::Text)
            continue;
        const double mmPerPt = 1 / kPtPerMm;
        taken.emplace_back(op.x, op.y - op.size * 0.95 * mmPerPt, op.w, op.size * 1.25 * mmPerPt);
    }
    const double pageW = page.sizeMm.width(), pageH = page.sizeMm.height();
    // From the bottom edge up through the footer area, right, left or centre: the first place
    // where the line and its margin touch no text.
    QRectF place;
    for (double base = pageH - 4; base > pageH - kFooterMm && place.isNull(); base -= 0.5) {
        for (double x : {pageW - kEdgeMm - widthMm, kEdgeMm, (pageW - widthMm) / 2}) {
            const QRectF box(x, base - ascentMm, widthMm, ascentMm + descentMm);
            const QRectF clear = box.adjusted(-kClearMm, -kClearMm, kClearMm, kClearMm);
            if (std::none_of(taken.begin(), taken.end(), [&](const QRectF &t) { return t.intersects(clear); })) {
                place = box;
                break;
            }
        }
    }
    if (place.isNull())
        return false;

    // The appearance draws the line with the document's own font, so its glyphs join the subset.
    const QByteArray glyphs = hexCodes(FontFace::Regular, text);
    m_signatureRect = QRectF(place.x() * kPtPerMm, (pageH - place.bottom()) * kPtPerMm, widthPt,
                             place.height() * kPtPerMm);
    m_signatureLine = "BT /F0 " + pt(kLinePt) + " Tf 0 0 0 rg 0 " + pt(descentMm * kPtPerMm) + " Td <" + glyphs +
                      "> Tj ET\n";
    return true;
}

void PdfWriter::writeSignature(qint64 bodyXref)
{
    // Objects the update replaces: the catalog (1) and the last page; new ones: the field with its
    // widget, the appearance, the signature value (last, so that all after its hole is known).
    const int pageId = m_pageIds.back();
    const int firstNew = int(m_xref.size());
    const int fieldId = reserveObject();
    const int appearanceId = m_signatureLine.isEmpty() ? 0 : reserveObject();
    const int sigId = reserveObject();

    beginObject(1);
    write("<< /Type /Catalog /Pages " + QByteArray::number(m_pagesId) +
          " 0 R /Version /1.7 /Extensions << /ESIC << /BaseVersion /1.7 /ExtensionLevel 2 >> >> /AcroForm << /Fields [" +
          QByteArray::number(fieldId) + " 0 R] /SigFlags 3 >> >>\nendobj\n");

    QByteArray page = m_lastPageDict;
    page.insert(page.lastIndexOf(">>"), "/Annots [" + QByteArray::number(fieldId) + " 0 R] ");
    beginObject(pageId);
    write(page);

    // Print and Locked: the line prints with the page, and no one moves it.
    QByteArray rect = "[0 0 0 0]";
    if (appearanceId) {
        const QRectF &r = m_signatureRect;
        rect = "[" + pt(r.left()) + " " + pt(r.top()) + " " + pt(r.right()) + " " + pt(r.bottom()) + "]";
    }
    beginObject(fieldId);
    write("<< /Type /Annot /Subtype /Widget /FT /Sig /T (Assinatura1) /F 132 /P " + QByteArray::number(pageId) +
          " 0 R /Rect " + rect + " /V " + QByteArray::number(sigId) + " 0 R" +
          (appearanceId ? " /AP << /N " + QByteArray::number(appearanceId) + " 0 R >>" : QByteArray()) +
          " >>\nendobj\n");
    if (appearanceId)
        writeStream(appearanceId,
                    "/Type /XObject /Subtype /Form /BBox [0 0 " + pt(m_signatureRect.width()) + " " +
                        pt(m_signatureRect.height()) + "] /Resources " + QByteArray::number(m_resourcesId) + " 0 R",
                    m_signatureLine, false);

    // The signature dictionary: head (signed), the hole (not signed), tail (signed). The byte
    // ranges sit in the head in fields of fixed width, so they can be worked out before it is
    // written.
    const qint64 sigOffset = m_offset;
    const qsizetype holeLen = 2 * m_signer->maxSignatureSize() + 2;  // hex digits and the < >
    const QDateTime when = m_signer->signingTime();
    auto head = [&](qint64 a, qint64 b, qint64 c) {
        return QByteArray::number(sigId) +
               " 0 obj\n<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached /ByteRange [0 " +
               fixed(a) + " " + fixed(b) + " " + fixed(c) + "] /Contents ";
    };
    const qint64 a = sigOffset + head(0, 0, 0).size();
    const qint64 b = a + holeLen;
    QByteArray tail = " /M (D:" + when.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "+00'00') /Name " +
                      pdfText(m_signer->signerName()) + " /Reason " + pdfText(m_signer->reason) + " /Location " +
                      pdfText(m_signer->location) + " >>\nendobj\n";
    const qint64 xref = b + tail.size();
    QByteArray table = "xref\n0 1\n0000000000 65535 f \n1 1\n" + xrefEntry(m_xref[1]) + QByteArray::number(pageId) +
                       " 1\n" + xrefEntry(m_xref[pageId]) + QByteArray::number(firstNew) + " " +
                       QByteArray::number(sigId - firstNew + 1) + "\n";
    for (int id = firstNew; id < sigId; ++id)
        table += xrefEntry(m_xref[id]);
    table += xrefEntry(sigOffset);
    table += "trailer\n<< /Size " + QByteArray::number(sigId + 1) + " /Root 1 0 R /Info " +
             QByteArray::number(m_infoId) + " 0 R /Prev " + QByteArray::number(bodyXref) + " >>\nstartxref\n" +
             QByteArray::number(xref) + "\n%%EOF\n";
    tail += table;
    const qint64 c = tail.size();

    m_xref[sigId] = sigOffset;
    write(head(a, b, c));
    m_hashing = false;
    write(QByteArray("<") + QByteArray(holeLen - 2, '0') + ">");
    m_hashing = true;
    write(tail);
    m_hashing = false;

    const QByteArray signature = m_signer->finish().toHex().toUpper();
    if (signature.size() > holeLen - 2)
        throw SignatureError(QStringLiteral("A assinatura digital não coube no espaço reservado no PDF."));
    const qint64 end = m_offset;
    if (!m_out->seek(a + 1))
        throw Error(QStringLiteral("Cannot write the PDF file: %1").arg(m_out->errorString()));
    write(signature);
    m_offset = end;
    m_out->seek(end);  // the device's end again, for whoever writes next
}

} // namespace r13::reportengine
