// PDF objects: 1 catalog, then the page tree, the shared resources and the document information
// (reserved first, written last), then per page its content stream and page object, and at the
// end the fonts (Type0 / CIDFontType2 with Identity-H, so text is written as glyph numbers),
// the pictures and the cross-reference table.
#include "reportengine/pdfwriter.h"

#include "core/error.h"
#include "reportengine/truetypefont.h"
#include "reportengine/textmeasurer.h"

#include <QBuffer>
#include <QDateTime>
#include <cmath>

namespace r13::reportengine {

namespace {
constexpr double kPtPerMm = 72.0 / 25.4;

// Appends a number with at most two decimals (hundredths of a point are far below what any
// device shows), the common case without any allocation.
void num(QByteArray &b, double v)
{
    long long n = std::llround(v * 100);
    if (n < 0) {
        b.append('-');
        n = -n;
    }
    char buf[24];
    int len = 0;
    long long ip = n / 100;
    const int fp = int(n % 100);
    do {
        buf[len++] = char('0' + ip % 10);
        ip /= 10;
    } while (ip);
    while (len)
        b.append(buf[--len]);
    if (fp) {
        b.append('.');
        b.append(char('0' + fp / 10));
        if (fp % 10)
            b.append(char('0' + fp % 10));
    }
}

void color(QByteArray &b, QRgb c, const char *op)
{
    num(b, qRed(c) / 255.0);
    b.append(' ');
    num(b, qGreen(c) / 255.0);
    b.append(' ');
    num(b, qBlue(c) / 255.0);
    b.append(' ');
    b.append(op);
    b.append('\n');
}

QByteArray deflate(const QByteArray &data)
{
    // qCompress prefixes the zlib stream with its length; PDF wants the bare zlib stream.
    return qCompress(data, 1).mid(4);
}

QByteArray pdfString(const QString &s)
{
    // UTF-16BE with a byte-order mark, as hex: safe for any character.
    QByteArray out = "<FEFF";
    for (QChar c : s)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out + ">";
}
} // namespace

PdfWriter::PdfWriter(QIODevice *out, const QString &title) : m_out(out), m_title(title)
{
    m_xref.push_back(0);
    write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    const int catalog = reserveObject();
    m_pagesId = reserveObject();
    m_resourcesId = reserveObject();
    m_infoId = reserveObject();
    // Fallback faces get their objects when a page first uses them.
    for (int face = 0; face < kPrimaryFaceCount; ++face)
        m_fontIds[face] = reserveObject();
    beginObject(catalog);
    write("<< /Type /Catalog /Pages " + QByteArray::number(m_pagesId) + " 0 R >>\nendobj\n");
    m_content.reserve(1 << 20);
}

PdfWriter::~PdfWriter() = default;

int PdfWriter::reserveObject()
{
    m_xref.push_back(0);
    return int(m_xref.size()) - 1;
}

void PdfWriter::beginObject(int id)
{
    m_xref[id] = m_offset;
    write(QByteArray::number(id) + " 0 obj\n");
}

void PdfWriter::write(const QByteArray &data)
{
    if (m_out->write(data) != data.size())
        throw Error(QStringLiteral("Cannot write the PDF file: %1").arg(m_out->errorString()));
    m_offset += data.size();
}

void PdfWriter::writeStream(int id, const QByteArray &dict, const QByteArray &data, bool compress)
{
    const QByteArray body = compress ? deflate(data) : data;
    beginObject(id);
    write("<< " + dict + (compress ? " /Filter /FlateDecode" : "") + " /Length " + QByteArray::number(body.size()) +
          " >>\nstream\n");
    write(body);
    write("\nendstream\nendobj\n");
}

int PdfWriter::imageObject(const QImage &image)
{
    if (auto it = m_images.constFind(image.cacheKey()); it != m_images.constEnd())
        return *it;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray pixels;
    pixels.reserve(rgb.width() * rgb.height() * 3);
    for (int y = 0; y < rgb.height(); ++y)
        pixels.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);
    int smask = 0;
    if (image.hasAlphaChannel()) {
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        QByteArray alpha;
        alpha.reserve(argb.width() * argb.height());
        for (int y = 0; y < argb.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x)
                alpha.append(char(qAlpha(line[x])));
        }
        smask = reserveObject();
        writeStream(smask,
                    "/Type /XObject /Subtype /Image /Width " + QByteArray::number(argb.width()) + " /Height " +
                        QByteArray::number(argb.height()) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                    alpha, true);
    }
    const int id = reserveObject();
    QByteArray dict = "/Type /XObject /Subtype /Image /Width " + QByteArray::number(rgb.width()) + " /Height " +
                      QByteArray::number(rgb.height()) + " /ColorSpace /DeviceRGB /BitsPerComponent 8";
    if (smask)
        dict += " /SMask " + QByteArray::number(smask) + " 0 R";
    writeStream(id, dict, pixels, true);
    m_images.insert(image.cacheKey(), id);
    return id;
}

void PdfWriter::addPage(const Page &page)
{
    const double pageHeight = page.sizeMm.height() * kPtPerMm;
    QByteArray &c = m_content;
    c.clear();
    bool inText = false;
    int font = -1;
    float fontSize = -1;
    QRgb fill = 0xff000000, stroke = 0xff000000;
    float lineWidth = -1;
    auto endText = [&] {
        if (inText) {
            c.append("ET\n");
            inText = false;
        }
    };
    auto setFill = [&](QRgb rgb) {
        if (rgb != fill) {
            color(c, rgb, "rg");
            fill = rgb;
        }
    };
    auto setStroke = [&](QRgb rgb, float width) {
        if (rgb != stroke) {
            color(c, rgb, "RG");
            stroke = rgb;
        }
        if (width != lineWidth) {
            num(c, width * kPtPerMm);
            c.append(" w\n");
            lineWidth = width;
        }
    };
    static const char hex[] = "0123456789ABCDEF";
    for (const DrawOp &op : page.ops) {
        switch (op.kind) {
        case DrawOp::Text: {
            const QString &text = page.texts.at(op.index);
            const int face = int(op.face);
            const TrueTypeFont &f = fontFile(op.face);
            FaceUse &use = m_faces[face];
            use.used = true;
            if (!m_fontIds[face])
                m_fontIds[face] = reserveObject();
            if (!inText) {
                c.append("BT\n");
                inText = true;
            }
            setFill(op.color);
            if (face != font || op.size != fontSize) {
                c.append("/F");
                c.append(char('0' + face));
                c.append(' ');
                num(c, op.size);
                c.append(" Tf\n");
                font = face;
                fontSize = op.size;
            }
            c.append("1 0 0 1 ");
            num(c, op.x * kPtPerMm);
            c.append(' ');
            num(c, pageHeight - op.y * kPtPerMm);
            c.append(" Tm <");
            for (QChar ch : text) {
                const quint16 g = f.glyph(ch.unicode());
                if (!use.glyphs->test(g)) {
                    use.glyphs->set(g);
                    use.unicode.insert(g, ch.unicode());
                }
                c.append(hex[g >> 12]);
                c.append(hex[(g >> 8) & 15]);
                c.append(hex[(g >> 4) & 15]);
                c.append(hex[g & 15]);
            }
            c.append("> Tj\n");
            break;
        }
        case DrawOp::Rect: {
            endText();
            const bool filled = qAlpha(op.color) != 0;
            const bool outlined = op.size > 0;
            if (!filled && !outlined)
                break;
            if (filled)
                setFill(op.color);
            if (outlined)
                setStroke(0xff000000, op.size);
            num(c, op.x * kPtPerMm);
            c.append(' ');
            num(c, pageHeight - (op.y + op.h) * kPtPerMm);
            c.append(' ');
            num(c, op.w * kPtPerMm);
            c.append(' ');
            num(c, op.h * kPtPerMm);
            c.append(filled && outlined ? " re B\n" : filled ? " re f\n" : " re S\n");
            break;
        }
        case DrawOp::Line:
            endText();
            setStroke(op.color, op.size);
            num(c, op.x * kPtPerMm);
            c.append(' ');
            num(c, pageHeight - op.y * kPtPerMm);
            c.append(" m ");
            num(c, op.x2 * kPtPerMm);
            c.append(' ');
            num(c, pageHeight - op.y2 * kPtPerMm);
            c.append(" l S\n");
            break;
        case DrawOp::Image: {
            endText();
            const int id = imageObject(page.images.at(op.index));
            c.append("q ");
            num(c, op.w * kPtPerMm);
            c.append(" 0 0 ");
            num(c, op.h * kPtPerMm);
            c.append(' ');
            num(c, op.x * kPtPerMm);
            c.append(' ');
            num(c, pageHeight - (op.y + op.h) * kPtPerMm);
            c.append(" cm /Im");
            c.append(QByteArray::number(id));
            c.append(" Do Q\n");
            break;
        }
        case DrawOp::Box:
            break;
        }
    }
    endText();

    const int contentId = reserveObject();
    writeStream(contentId, QByteArray(), c, true);
    const int pageId = reserveObject();
    beginObject(pageId);
    QByteArray dict = "<< /Type /Page /Parent " + QByteArray::number(m_pagesId) + " 0 R /MediaBox [0 0 ";
    num(dict, page.sizeMm.width() * kPtPerMm);
    dict += ' ';
    num(dict, pageHeight);
    dict += "] /Resources " + QByteArray::number(m_resourcesId) + " 0 R /Contents " + QByteArray::number(contentId) +
            " 0 R >>\nendobj\n";
    write(dict);
    m_pageIds.push_back(pageId);
}

void PdfWriter::writeFont(int face)
{
    const TrueTypeFont &f = fontFile(FontFace(face));
    const FaceUse &use = m_faces[face];
    std::set<quint16> glyphs;
    for (int g = 0; g < 65536; ++g)
        if (use.glyphs->test(g))
            glyphs.insert(quint16(g));
    const double scale = 1000.0 / f.unitsPerEm();
    // Subset fonts carry a six-letter tag before their name.
    QByteArray tag(6, 'A');
    for (int i = 0; i < 6; ++i)
        tag[i] = char('A' + (face * 7 + i * 3 + int(glyphs.size())) % 26);
    const QByteArray name = tag + "+" + f.postScriptName().toLatin1();

    const int fileId = reserveObject();
    const QByteArray fontData = f.subset(glyphs);
    writeStream(fileId, "/Length1 " + QByteArray::number(fontData.size()), fontData, true);

    const int descId = reserveObject();
    beginObject(descId);
    int flags = 32;  // non-symbolic
    if (f.italicAngle() != 0)
        flags |= 64;
    QByteArray d = "<< /Type /FontDescriptor /FontName /" + name + " /Flags " + QByteArray::number(flags) +
                   " /FontBBox [" + QByteArray::number(int(f.bboxXMin() * scale)) + " " +
                   QByteArray::number(int(f.bboxYMin() * scale)) + " " + QByteArray::number(int(f.bboxXMax() * scale)) +
                   " " + QByteArray::number(int(f.bboxYMax() * scale)) + "] /ItalicAngle " +
                   QByteArray::number(f.italicAngle()) + " /Ascent " + QByteArray::number(int(f.ascent() * scale)) +
                   " /Descent " + QByteArray::number(-int(f.descent() * scale)) + " /CapHeight " +
                   QByteArray::number(int(f.capHeight() * scale)) + " /StemV " + QByteArray(f.isBold() ? "120" : "80") +
                   " /FontFile2 " + QByteArray::number(fileId) + " 0 R >>\nendobj\n";
    write(d);

    QByteArray widths = "[";
    for (quint16 g : glyphs) {
        widths += QByteArray::number(g) + " [" + QByteArray::number(qRound(f.advance(g) * scale)) + "] ";
    }
    widths += "]";
    const int cidId = reserveObject();
    beginObject(cidId);
    write("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
          " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
          QByteArray::number(descId) + " 0 R /CIDToGIDMap /Identity /DW 1000 /W " + widths + " >>\nendobj\n");

    QByteArray cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    QList<quint16> mapped;
    for (auto it = use.unicode.begin(); it != use.unicode.end(); ++it)
        mapped << it.key();
    std::sort(mapped.begin(), mapped.end());
    for (int i = 0; i < mapped.size(); i += 100) {
        const int n = std::min<int>(100, mapped.size() - i);
        cmap += QByteArray::number(n) + " beginbfchar\n";
        for (int k = i; k < i + n; ++k)
            cmap += "<" + QByteArray::number(mapped[k], 16).rightJustified(4, '0') + "> <" +
                    QByteArray::number(use.unicode.value(mapped[k]), 16).rightJustified(4, '0') + ">\n";
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    const int toUnicodeId = reserveObject();
    writeStream(toUnicodeId, QByteArray(), cmap, true);

    beginObject(m_fontIds[face]);
    write("<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [" +
          QByteArray::number(cidId) + " 0 R] /ToUnicode " + QByteArray::number(toUnicodeId) + " 0 R >>\nendobj\n");
}

int PdfWriter::finish()
{
    if (m_pageIds.empty()) {
        // A document needs a page; an empty report is one blank A4 page.
        Page blank;
        addPage(blank);
    }
    QByteArray fonts, images;
    for (int face = 0; face < kFontFaceCount; ++face)
        if (m_faces[face].used) {
            writeFont(face);
            fonts += "/F" + QByteArray::number(face) + " " + QByteArray::number(m_fontIds[face]) + " 0 R ";
        }
    for (auto it = m_images.begin(); it != m_images.end(); ++it)
        images += "/Im" + QByteArray::number(*it) + " " + QByteArray::number(*it) + " 0 R ";
    beginObject(m_resourcesId);
    write("<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font << " + fonts + ">> /XObject << " + images + ">> >>\nendobj\n");

    beginObject(m_pagesId);
    QByteArray kids;
    kids.reserve(int(m_pageIds.size()) * 10);
    for (int id : m_pageIds)
        kids += QByteArray::number(id) + " 0 R ";
    write("<< /Type /Pages /Count " + QByteArray::number(qsizetype(m_pageIds.size())) + " /Kids [" + kids + "] >>\nendobj\n");

    beginObject(m_infoId);
    write("<< /Title " + pdfString(m_title) + " /Producer (r13) /CreationDate (D:" +
          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + ") >>\nendobj\n");

    const qint64 xref = m_offset;
    QByteArray table = "xref\n0 " + QByteArray::number(qsizetype(m_xref.size())) + "\n0000000000 65535 f \n";
    for (std::size_t id = 1; id < m_xref.size(); ++id) {
        if (m_xref[id])
            table += QByteArray::number(m_xref[id]).rightJustified(10, '0') + " 00000 n \n";
        else
            table += "0000000000 65535 f \n";
    }
    table += "trailer\n<< /Size " + QByteArray::number(qsizetype(m_xref.size())) + " /Root 1 0 R /Info " +
             QByteArray::number(m_infoId) + " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    write(table);
    return int(m_pageIds.size());
}

} // namespace r13::reportengine
